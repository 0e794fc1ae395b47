/*
 * Binds a dialog object to its window and hands the window's messages to virtual methods; it also
 * splits a command line into switches and plain parameters. RunModal and CreateModeless pass the
 * object as the init parameter, and Procedure stores it in a window property at WM_INITDIALOG and
 * drops it at WM_NCDESTROY. In between, a message goes to WindowProc first, then to the wizard's
 * own control, then to the handlers. modal_ decides how the window is closed.
 */
#include "wizard/wiz_dialog.h"

#include "qv/process.h"
#include "wizard/custom_controls.h"

namespace wiz {
namespace {

constexpr WCHAR kObjectProp[] = u"QvWizardDialog";

}  // namespace

// The derived part is already gone, so the WM_NCDESTROY this may cause reaches Dialog::OnDestroyed
// and not an override.
Dialog::~Dialog() { Destroy(); }

Dialog *Dialog::FromHandle(HWND window) {
  return window ? static_cast<Dialog *>(GetPropW(window, kObjectProp)) : nullptr;
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Dialog *self = FromHandle(window);
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog *>(lparam);
    if (!self) return FALSE;
    self->hwnd_ = window;
    SetPropW(window, kObjectProp, self);
  }
  // Messages that arrive before WM_INITDIALOG have no object yet and get the default handling.
  if (!self) return FALSE;
  INT_PTR result = 0;
  if (self->WindowProc(message, wparam, lparam, &result)) return result;
  // The wizard's own controls answer their colour and notification messages first.
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORBTN ||
      message == WM_COMMAND) {
    if (Control *control = Control::FromHandle(reinterpret_cast<HWND>(lparam))) {
      LRESULT answer = 0;
      // A colour message returns its brush straight from the procedure, while WM_COMMAND only
      // reports that it was handled.
      if (control->OnReflect(message, wparam, lparam, &answer)) return message == WM_COMMAND ? TRUE : answer;
    }
  }
  switch (message) {
    case WM_INITDIALOG:
      return self->OnInitDialog();
    case WM_COMMAND:
      return self->OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
    case WM_NCDESTROY:
      RemovePropW(window, kObjectProp);
      self->hwnd_ = nullptr;
      self->OnDestroyed();
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL Dialog::OnCommand(WORD id, WORD, HWND) {
  if (id == IDOK) return OnOK(), TRUE;
  if (id == IDCANCEL) return OnCancel(), TRUE;
  return FALSE;
}

bool Dialog::WindowProc(UINT, WPARAM, LPARAM, INT_PTR *) { return false; }

INT_PTR Dialog::RunModal(HWND owner, const DLGTEMPLATE *tmpl) {
  // Set before the window exists, because OnInitDialog may already call EndDialog, which chooses
  // by modal_.
  modal_ = true;
  INT_PTR r = tmpl ? DialogBoxIndirectParamW(ResourceModule(), tmpl, owner, &Procedure,
                                             reinterpret_cast<LPARAM>(this))
                   : DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(idd_), owner, &Procedure,
                                     reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return r;
}

HWND Dialog::CreateModeless(HWND parent, const DLGTEMPLATE *tmpl) {
  modal_ = false;
  return tmpl ? CreateDialogIndirectParamW(ResourceModule(), tmpl, parent, &Procedure,
                                           reinterpret_cast<LPARAM>(this))
              : CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(idd_), parent, &Procedure,
                                   reinterpret_cast<LPARAM>(this));
}

void Dialog::EndDialog(INT_PTR result) {
  if (!hwnd_) return;
  // A modal result becomes RunModal's return value; a modeless window is destroyed at once and the
  // result is dropped.
  if (modal_)
    ::EndDialog(hwnd_, result);
  else
    Destroy();
}

void Dialog::Destroy() {
  if (hwnd_ && !modal_) DestroyWindow(hwnd_);
}

HINSTANCE ResourceModule() { return GetModuleHandleW(nullptr); }

std::u16string LoadResString(UINT id) {
  WCHAR buffer[1024] = {};
  int n = LoadStringW(ResourceModule(), id, buffer, 1024);
  return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view command_line) {
  return qv::split_command_line(command_line);
}

void ParseCommandLine(std::u16string_view command_line, const ParamHandler &handler) {
  auto params = SplitCommandLine(command_line);
  for (size_t i = 1; i < params.size(); ++i) {
    const std::u16string &p = params[i];
    // For example, "setup.exe /s file" gives s as a switch, not last, and then file as a plain
    // parameter, last.
    const bool is_switch = !p.empty() && (p[0] == u'/' || p[0] == u'-');
    handler(is_switch ? p.substr(1) : p, is_switch, i + 1 == params.size());
  }
}

}  // namespace wiz
