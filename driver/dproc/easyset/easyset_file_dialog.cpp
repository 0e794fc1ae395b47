/*
 * Runs the Windows common open and save dialogs with an added child template that shows an Easy
 * Set's name and comment. The caller's request travels in lCustData; the hook stores the
 * OPENFILENAMEW on the child at WM_INITDIALOG and reaches the request through it from then on. On
 * import, a changed selection fills the two fields from the file's header, and OK copies them back
 * into the request and validates it before the dialog may close. On export the fields only display
 * what the request already holds, and the notifications are left to the dialog's defaults.
 */
#include "easyset_file_dialog.h"
#include "model_generation.h"

#include <commdlg.h>
#include <htmlhelp.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialog_functions.h"
#include "easyset_files.h"
#include "easyset_strip.h"
#include "input_rules.h"
#include "message_texts.h"
#include "page_frame.h"
#include "section_items.h"
#include "sibling_path.h"

namespace {

constexpr int kNameLabel = 1900, kName = 1901, kCommentLabel = 1905, kComment = 1906;
constexpr int kFileTypeLabel = 1089, kFileTypeCombo = 1136;
constexpr int kTemplate = 169;
// Control help of the extension's fields. Import and export are explained under the Edit Easy Set dialog's
// topic, which both directions open.
constexpr DWORD kEditEasySetTopic = 9645;
// Pairs of control id and help topic, closed by a pair of zeros, as WinHelp-style context help
// expects.
constexpr DWORD kFieldHelpIds[] = {kNameLabel, kEditEasySetTopic, kName,    kEditEasySetTopic, kCommentLabel,
                                   kEditEasySetTopic, kComment, kEditEasySetTopic, 0, 0};

// Rows 1 and 2 are the labels, row 3 is the raw filter and row 4 stays empty: the rows are handed
// on as a bare pointer without a count, so the empty one ends them.
struct FileTexts {
  std::u16string title, filter;
  DisplayStringRow rows[5];
};

// The table of the import or export dialog with the model's texts.
const FileTexts &TextsFor(bool import) {
  // One table per direction, filled on first use and kept, so the pointers that the dialog takes
  // into title and filter outlive the call. The loaded flag is set before the file is opened, so a
  // failed load is not retried and the built-in English texts stay.
  static FileTexts tables[2];
  static bool loaded[2] = {};
  FileTexts &t = tables[import ? 1 : 0];
  if (loaded[import ? 1 : 0]) return t;
  loaded[import ? 1 : 0] = true;
  const char *section = import ? "Dlg_ImportEasySet" : "Dlg_ExportEasySet";
  const char *filterKey = import ? "ImportEasyFile_Filter" : "ExportEasyFile_Filter";
  t.rows[0] = MakeDisplayRow(kTemplate, import ? u"Import Easy Set" : u"Export Easy Set", section);
  t.rows[1] = MakeDisplayRow(kNameLabel, u"EasySet name(&E)", "EasyFile_Name");
  t.rows[2] = MakeDisplayRow(kCommentLabel, u"Comment(&C)", "EasyFile_Comment");
  t.rows[3] = MakeDisplayRow(-1, u"Easy Set file (*.VSF)|*.VSF|", filterKey);
  t.rows[4] = DisplayStringRow{};
  const std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
  if (VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()))) {
    LoadDisplayRows(file, section, t.rows);
    VmdCloseFile(file);
  }
  // The length is bounded by the array size, so a text that fills its row without a terminator is
  // still read correctly.
  auto text = [](const DisplayStringRow &r) {
    size_t n = 0;
    while (n < kDisplayStringChars && r.szText[n]) ++n;
    return std::u16string(r.szText, n);
  };
  t.title = text(t.rows[0]);
  // The dialog wants NUL-separated pairs closed by a double NUL. "Easy Set file (*.VSF)|*.VSF|"
  // becomes the description, NUL, "*.VSF", NUL, and the pushed NUL closes the list. If the cut at
  // 260 drops the last bar, the pushed NUL and the string's own terminator still make two.
  t.filter = text(t.rows[3]).substr(0, 260);
  std::replace(t.filter.begin(), t.filter.end(), u'|', u'\0');
  t.filter.push_back(u'\0');
  return t;
}

// Null until OnInit has stored the structure, since messages can reach the hook before
// WM_INITDIALOG; callers must check.
EasySetFileRequest *RequestOf(HWND child) {
  auto *ofn = reinterpret_cast<OPENFILENAMEW *>(GetWindowLongPtrW(child, DWLP_USER));
  return ofn ? reinterpret_cast<EasySetFileRequest *>(ofn->lCustData) : nullptr;
}

// max counts characters without the terminator. Longer text is cut, and a missing control yields
// an empty string.
std::u16string Text(HWND window, int id, int max) {
  std::vector<WCHAR> buffer(size_t(max) + 1, 0);
  GetDlgItemTextW(window, id, buffer.data(), max + 1);
  return buffer.data();
}

// Clears the whole field first, so no tail of an older value remains, and keeps the last element
// zero: a capacity of 32 takes at most 31 characters.
void CopyField(WCHAR *to, size_t capacity, std::u16string_view text) {
  std::memset(to, 0, capacity * sizeof(WCHAR));
  std::memcpy(to, text.data(), std::min(text.size(), capacity - 1) * sizeof(WCHAR));
}

// Labels start where the dialog's file-type label starts; the edits, as wide as they are, end where its
// file-type combo ends.
void Align(HWND child) {
  HWND dialog = GetParent(child);
  RECT label{}, combo{};
  // GetWindowRect fails for a control the dialog lacks; the fields concerned then keep their
  // template position.
  const bool haveLabel = GetWindowRect(GetDlgItem(dialog, kFileTypeLabel), &label);
  const bool haveCombo = GetWindowRect(GetDlgItem(dialog, kFileTypeCombo), &combo);
  auto moveTo = [child](int id, LONG screenX) {
    HWND own = GetDlgItem(child, id);
    RECT at{};
    if (!own || !GetWindowRect(own, &at)) return;
    // Only x changes: the control's own top goes through the same conversion to client coordinates
    // and comes back as it was.
    POINT origin{screenX, at.top};
    ScreenToClient(child, &origin);
    SetWindowPos(own, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (int id : {kNameLabel, kCommentLabel})
    if (haveLabel) moveTo(id, label.left);
  for (int id : {kName, kComment}) {
    RECT at{};
    // Right edges are matched without resizing: with the combo ending at 500 and an edit 200 wide,
    // the edit starts at 300.
    if (haveCombo && GetWindowRect(GetDlgItem(child, id), &at)) moveTo(id, combo.right - (at.right - at.left));
  }
}

void OnInit(HWND child, OPENFILENAMEW *ofn) {
  // Stored before anything else because RequestOf depends on it.
  SetWindowLongPtrW(child, DWLP_USER, reinterpret_cast<LONG_PTR>(ofn));
  auto *request = reinterpret_cast<EasySetFileRequest *>(ofn->lCustData);
  const bool import = request && request->mode == 1;
  // Row 0 holds the title, which is the dialog's own and not the extension's.
  ReplaceDlgDispStringRows(child, TextsFor(import).rows + 1);
  Align(child);
  SendDlgItemMessageW(child, kName, EM_LIMITTEXT, 30, 0);
  SendDlgItemMessageW(child, kComment, EM_LIMITTEXT, 255, 0);
  if (!import && request) {
    SetDlgItemTextW(child, kName, request->name);
    SetDlgItemTextW(child, kComment, request->comment);
    SendDlgItemMessageW(child, kName, EM_SETREADONLY, TRUE, 0);
    SendDlgItemMessageW(child, kComment, EM_SETREADONLY, TRUE, 0);
  }
}

// The selected file's path; a name without its extension is tried with the default one.
bool SelectedPath(HWND child, WCHAR *path) {
  HWND dialog = GetParent(child);
  // path must hold MAX_PATH characters. On a false return after this point it still holds the name
  // as the dialog gave it.
  if (SendMessageW(dialog, CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path)) <= 0) return false;
  auto exists = [](const WCHAR *p) {
    const DWORD a = GetFileAttributesW(p);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  };
  if (exists(path)) return true;
  const size_t n = std::char_traits<char16_t>::length(path);
  // The four characters and the terminator must fit: the longest name accepted is 255, which puts
  // the terminator at index 259.
  if (n + 4 > MAX_PATH - 1) return false;
  std::memcpy(path + n, u".VSF", 5 * sizeof(WCHAR));
  if (exists(path)) return true;
  path[n] = 0;
  return false;
}

}  // namespace

BOOL ValidateEasySetImport(HWND owner, const WCHAR *title, EasySetFileRequest *request) {
  using qv::stores::GetMessageText;
  // Fills up to two %s in the message text, in order; a text with fewer placeholders simply leaves
  // the rest unused.
  auto show = [&](int slot, UINT style, const std::u16string &a, const std::u16string &b) {
    WCHAR format[290] = {};
    GetMessageText(slot, format, 290);
    std::u16string text(format);
    for (const std::u16string *arg : {&a, &b}) {
      const size_t at = text.find(u"%s");
      if (at != std::u16string::npos) text.replace(at, 2, *arg);
    }
    return MessageBoxW(owner, reinterpret_cast<LPCWSTR>(text.c_str()), title, style);
  };
  const std::u16string name(request->name);
  // Slot 0 means no objection. Results 89 and 30 stand, but if the private name is taken any other
  // result, 0 included, becomes warning 31. A result that would have been a yes/no question is
  // then refused outright.
  EasySetImportCheck check = CheckEasySetImport(request->printer, request->path, name, nullptr);
  // The owner's private names come before the identity checks.
  if ((check.slot == 0 || (check.slot != 89 && check.slot != 30)) && request->privateNameTaken &&
      request->privateNameTaken(name.substr(0, 31)))
    check = {31, false, {}, {}};
  if (check.slot == 0) return TRUE;
  if (check.question) return show(check.slot, MB_YESNO | MB_ICONQUESTION, check.first, check.second) == IDYES;
  show(check.slot, MB_OK | MB_ICONWARNING, check.first, check.second);
  return FALSE;
}

UINT_PTR CALLBACK EasySetFileDlgHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: OnInit(child, reinterpret_cast<OPENFILENAMEW *>(lParam)); return TRUE;
    case WM_SHOWWINDOW:
      if (wParam) {
        const EasySetFileRequest *request = RequestOf(child);
        // The hook's window is a child of the real dialog, so the parent is the one to take out of
        // the topmost band and bring forward.
        if (request && !request->owner) {
          SetWindowPos(GetParent(child), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
          SetForegroundWindow(GetParent(child));
        }
      }
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_UPDATE && (LOWORD(wParam) == kName || LOWORD(wParam) == kComment))
        InputRuleOnUpdate(child, nullptr, LOWORD(wParam), LOWORD(wParam) == kName ? 30 : 255);
      return FALSE;
    case WM_HELP: {
      const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
      if (info) ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, ULONG_PTR(kFieldHelpIds));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, ULONG_PTR(kFieldHelpIds));
      return TRUE;
    case WM_NOTIFY: break;
    default: return FALSE;
  }
  // Only WM_NOTIFY gets here, and only import goes on.
  EasySetFileRequest *request = RequestOf(child);
  if (!request || request->mode != 1) return FALSE;
  switch (reinterpret_cast<const OFNOTIFYW *>(lParam)->hdr.code) {
    case CDN_SELCHANGE: {
      WCHAR path[MAX_PATH] = {};
      EasySetHeader header{};
      // A folder, a missing file or an unreadable header clears both fields, so the previous
      // file's texts don't linger.
      const bool read = SelectedPath(child, path) && ReadEasySetFileHeader(path, &header);
      SetDlgItemTextW(child, kName, read ? reinterpret_cast<LPCWSTR>(EasySetHeaderText(header, offsetof(EasySetHeader, name), 32).c_str()) : u"");
      SetDlgItemTextW(child, kComment,
                      read ? reinterpret_cast<LPCWSTR>(EasySetHeaderText(header, offsetof(EasySetHeader, comment), 256).c_str()) : u"");
      return FALSE;
    }
    case CDN_FILEOK: {
      // The fields must be copied before validation, which reads the name from the request.
      CopyField(request->name, 32, Text(child, kName, 31));
      CopyField(request->comment, 256, Text(child, kComment, 255));
      // request->path is also the dialog's lpstrFile buffer, so the selection is queried only if
      // that is still empty.
      if (!request->path[0]) SelectedPath(child, request->path);
      const std::u16string title = TextsFor(true).title;
      const BOOL ok = ValidateEasySetImport(GetParent(child), reinterpret_cast<const WCHAR *>(title.c_str()), request);
      // Keeping the dialog open takes both a nonzero DWLP_MSGRESULT and a nonzero return from the
      // hook.
      SetWindowLongPtrW(child, DWLP_MSGRESULT, ok ? 0 : 1);
      return ok ? FALSE : TRUE;
    }
  }
  return FALSE;
}

BOOL RunEasySetFileDialog(EasySetFileRequest *request) {
  if (!request) return FALSE;
  // The buffer is also input, the initially proposed file name, so it must be terminated before
  // the dialog reads it.
  request->path[MAX_PATH - 1] = 0;
  // Mode 1 is import; any other value exports.
  const bool import = request->mode == 1;
  const FileTexts &t = TextsFor(import);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request->owner;
  ofn.hInstance = EasySetTemplateLibrary();
  ofn.lpstrFilter = reinterpret_cast<LPCWSTR>(t.filter.c_str());
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = request->path;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = reinterpret_cast<LPCWSTR>(t.title.c_str());
  ofn.lpstrDefExt = u"VSF";
  ofn.lCustData = reinterpret_cast<LPARAM>(request);
  ofn.lpfnHook = EasySetFileDlgHook;
  ofn.lpTemplateName = MAKEINTRESOURCEW(kTemplate);
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY |
              (import ? OFN_PATHMUSTEXIST : OFN_OVERWRITEPROMPT);
  // The template flag needs a module to load from. Without one the dialog still opens, with the
  // hook but without the added fields.
  if (!ofn.hInstance) ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLETEMPLATE);
  // FALSE covers both a cancelled dialog and a failure to open it.
  return import ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
}
