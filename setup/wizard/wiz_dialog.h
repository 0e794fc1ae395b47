// The wizard's small dialog-class layer: a dialog object bound to its window, with virtual handlers for the
// messages the wizard's windows answer, and the switch parser of the program's command line.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "windows.h"

namespace wiz {

class Dialog {
 public:
  explicit Dialog(UINT idd = 0) : idd_(idd) {}
  virtual ~Dialog();
  Dialog(const Dialog &) = delete;
  Dialog &operator=(const Dialog &) = delete;

  // Runs the dialog modally from the program's template `idd_`, or from `tmpl` when one is given (a copy the
  // caller changed). -1 when the template is missing.
  INT_PTR RunModal(HWND owner, const DLGTEMPLATE *tmpl = nullptr);
  // Creates the dialog modeless (a child of `parent` when its template says WS_CHILD); null on failure.
  HWND CreateModeless(HWND parent, const DLGTEMPLATE *tmpl = nullptr);
  void EndDialog(INT_PTR result);
  void Destroy();

  HWND hwnd() const { return hwnd_; }
  HWND Item(int id) const { return hwnd_ ? GetDlgItem(hwnd_, id) : nullptr; }
  UINT idd() const { return idd_; }
  bool is_modal() const { return modal_; }
  // The dialog object a window belongs to, or null.
  static Dialog *FromHandle(HWND window);

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  // WM_COMMAND: IDOK goes to OnOK, IDCANCEL to OnCancel; TRUE when handled.
  virtual BOOL OnCommand(WORD id, WORD code, HWND control);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Sees every message first; true (with the dialog procedure's answer in *result) when it handled it.
  virtual bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result);
  // Called once the window is gone.
  virtual void OnDestroyed() {}

  HWND hwnd_ = nullptr;
  UINT idd_;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool modal_ = false;
};

// The program's own module: where its templates, strings, icons and bitmaps are.
HINSTANCE ResourceModule();
// A string resource of the program; empty when missing.
std::u16string LoadResString(UINT id);

// Walks a command line as the class library's parser does: the program's own name is skipped, a parameter
// beginning with '/' or '-' is a switch (passed without that character), everything else a plain parameter.
using ParamHandler = std::function<void(const std::u16string &param, bool is_switch, bool is_last)>;
void ParseCommandLine(std::u16string_view command_line, const ParamHandler &handler);
// The parameters of a command line, program name first (quotes and backslashes as Windows reads them).
std::vector<std::u16string> SplitCommandLine(std::u16string_view command_line);

}  // namespace wiz
