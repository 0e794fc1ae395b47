/*
 * Shows the system's open or save dialog for a form file, extended by a template with a form-name
 * field. The caller's request travels through lCustData to the hook, which finds it again through
 * the child window's user data. When a form is created, the typed name goes back into the request
 * as the dialog is accepted; on import the field is disabled and shows the name from the selected
 * file's header. After a choice the file's folder is remembered for the next dialog.
 */
#include "form_file_dialog.h"

#include <commdlg.h>
#include <htmlhelp.h>

#include <cstring>
#include <string>

#include "dialog_functions.h"
#include "form_store.h"
#include "model_texts.h"
#include "page_frame.h"
#include "settings_startup.h"

namespace {

constexpr DWORD kImportFlags = 0x80C64;  // explorer, hook, template, hide read-only, path must exist, ext differs
constexpr DWORD kCreateFlags = 0x80466;  // explorer, hook, template, hide read-only, overwrite prompt, ext differs
// Limits typing only; a name set by the program, as OnSelChange does, may be longer.
constexpr int kFormNameChars = 31;

// The drive and folder of a path, with the trailing backslash.
std::u16string FolderOf(const WCHAR *path) {
  std::u16string p(path);
  size_t cut = p.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : p.substr(0, cut + 1);
}

// The user data is empty until OnInit has run, so an earlier message gets null, and the callers
// test for it.
FormFileRequest *RequestOf(HWND child) {
  auto *ofn = reinterpret_cast<OPENFILENAMEW *>(GetWindowLongPtrW(child, DWLP_USER));
  return ofn ? reinterpret_cast<FormFileRequest *>(ofn->lCustData) : nullptr;
}

// Lines the template's form-name label and field up under the dialog's own file-name label and field, as wide
// as those.
void AlignWithFileNameField(HWND child) {
  // The hook is given the template's child window; the system's own controls belong to its parent.
  HWND dialog = GetParent(child);
  // Takes the left edge and width from the system's control but keeps the own control's top and
  // height. If either control is missing, the own one stays where the template put it.
  auto place = [child](HWND source, int controlId) {
    HWND own = GetDlgItem(child, controlId);
    RECT from{}, at{};
    if (!source || !own || !GetWindowRect(source, &from) || !GetWindowRect(own, &at)) return;
    POINT origin{from.left, at.top};
    // The rectangles are in screen coordinates, while SetWindowPos places a child in its parent's
    // client coordinates.
    ScreenToClient(child, &origin);
    SetWindowPos(own, nullptr, origin.x, origin.y, from.right - from.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(GetDlgItem(dialog, stc3), kFormNameLabel);
  place(GetDlgItem(dialog, cmb13), kFormNameEdit);
}

// The help topic of the dialog: creating a form (the name is typed) or importing one (the name is the file's).
void ShowFormFileHelp(HWND child) {
  // OnInit disables the field for an import, so its state tells the mode without the request.
  const bool create = IsWindowEnabled(GetDlgItem(child, kFormNameEdit));
  ShowContextHelp(child, HELP_CONTEXT, create ? kCreateFormHelpId : kImportFormHelpId);
}

void OnInit(HWND child, OPENFILENAMEW *ofn) {
  // Must be stored here, since the later notifications reach the request only through this
  // pointer.
  SetWindowLongPtrW(child, DWLP_USER, reinterpret_cast<LONG_PTR>(ofn));
  auto *request = reinterpret_cast<FormFileRequest *>(ofn->lCustData);
  const ModelTexts &t = GetModelTexts();
  ReplaceDlgDispStringRows(child, t.property0);
  ReplaceDlgDispStringRows(child, t.createOvlForm);
  AlignWithFileNameField(child);
  SendDlgItemMessageW(child, kFormNameEdit, EM_LIMITTEXT, kFormNameChars, 0);
  // Any mode other than 0 is an import; a missing request is treated as creating.
  const bool import = request && request->nMode != 0;
  EnableWindow(GetDlgItem(child, kFormNameEdit), !import);
  EnableWindow(GetDlgItem(child, kFormNameLabel), !import);
  // Without an owner window nothing keeps the dialog above the other windows, so it is made
  // topmost.
  if (request && !request->hOwner) SetWindowPos(GetParent(child), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void OnSelChange(HWND child, FormFileRequest *request) {
  if (!request || request->nMode == 0) return;
  WCHAR path[MAX_PATH] = {};
  SendMessageW(GetParent(child), CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
  qv::stores::FormFileHeader header{};
  // A file whose header can't be read, or a folder, empties the field, so the name of the file
  // selected before does not linger.
  std::u16string name = qv::stores::ReadFormFileHeader(path, &header) ? qv::stores::FormHeaderName(header) : u"";
  if (name.size() > 64) name.resize(64);
  SetDlgItemTextW(child, kFormNameEdit, name.c_str());
}

UINT_PTR CALLBACK FormFileNameHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    OnInit(child, reinterpret_cast<OPENFILENAMEW *>(lParam));
    return TRUE;
  }
  if (message == WM_HELP || message == WM_CONTEXTMENU) {
    ShowFormFileHelp(child);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  FormFileRequest *request = RequestOf(child);
  switch (reinterpret_cast<const OFNOTIFYW *>(lParam)->hdr.code) {
    case CDN_SELCHANGE: OnSelChange(child, request); break;
    // Returning FALSE after this notification lets the dialog close with the chosen file. Only
    // creating writes the name; an import leaves szFormName as the caller set it.
    case CDN_FILEOK:
      if (request && request->nMode == 0) {
        WCHAR name[65] = {};
        GetDlgItemTextW(child, kFormNameEdit, name, 65);
        std::memset(request->szFormName, 0, sizeof request->szFormName);
        // The field was cleared just before, so a shorter name leaves no rest of an old one. At
        // most 63 characters of 2 bytes are copied.
        std::memcpy(request->szFormName, name, std::min<size_t>(63, std::char_traits<char16_t>::length(name)) * 2);
      }
      break;
  }
  return FALSE;
}

}  // namespace

// szPath is both input and output: it proposes a file and receives the chosen one. The result is
// FALSE when the user cancels or the dialog fails.
BOOL WINAPI GetFormFileName(FormFileRequest *request) {
  if (!request) return FALSE;
  // A print-time caller may be the library's first: without the start-up the dialog has no form-name field.
  if (!GetDialogTemplateLibrary()) EnsureSettingsStarted();
  request->szPath[MAX_PATH - 1] = 0;
  const bool import = request->nMode != 0;
  const ModelTexts &t = GetModelTexts();
  const WCHAR *title = import ? t.importOvlForm[0].szText : t.createOvlForm[0].szText;
  // A path given by the caller decides the starting folder; only an empty one falls back to the
  // remembered folder. The string must live until the dialog returns, because ofn only points to
  // it.
  std::u16string folder = request->szPath[0] ? FolderOf(request->szPath)
                                             : qv::stores::ReadFormInitialDir(request->pCompany, request->pPrinterName,
                                                                              request->pDriverName);
  // Pairs of display text and pattern, each ended by a zero, with an empty string closing the
  // list.
  static constexpr WCHAR kFilter[] = u"Form file(*.VFO)\0*.VFO\0\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request->hOwner;
  ofn.hInstance = GetDialogTemplateLibrary();
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = request->szPath;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = u"VFO";
  ofn.lCustData = reinterpret_cast<LPARAM>(request);
  ofn.lpfnHook = FormFileNameHook;
  ofn.lpTemplateName = MAKEINTRESOURCEW(kFormFileTemplate);
  ofn.Flags = import ? kImportFlags : kCreateFlags;
  // Without the template library there is no template to extend the dialog with.
  if (!ofn.hInstance) ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLETEMPLATE);
  // The hook runs inside this call, so ofn and the request may live on the stack of their callers.
  BOOL chosen = import ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
  // A cancelled dialog leaves the remembered folder as it was.
  if (chosen)
    qv::stores::WriteFormInitialDir(request->pCompany, request->pPrinterName, request->pDriverName,
                                    FolderOf(request->szPath).c_str());
  return chosen;
}
