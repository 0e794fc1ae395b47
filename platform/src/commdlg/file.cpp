// GetOpenFileNameW / GetSaveFileNameW, explorer style: the folder and its parents (cmb2), a list (lst1) of the
// folder's subfolders and of its files filtered by the chosen type (cmb1), the file name field (cmb13), OK and
// Cancel. Opening a subfolder or a parent moves there (CDN_FOLDERCHANGE); with OFN_ALLOWMULTISELECT the field
// holds several quoted names. A hook, with or without a child template, is the procedure of a child dialog
// that hears CDN_* and may refuse CDN_FILEOK through DWLP_MSGRESULT.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commdlg/file.h"
#include "commdlg/template.h"

using namespace qv::commdlg;

namespace {

// Runs the open and save dialogs on one FileDialog, which lives on run's stack for as long as the
// modal dialog does. run checks the caller's structure, collects filters and start folder and
// builds the template; file_proc keeps the FileDialog pointer in DWLP_USER and hands it to the
// helpers. change_folder and fill_list keep d.folder, the file list and the list of parents in
// step. ok turns the name field into full paths, checks each, asks the child dialog through notify
// and only then passes them to give_result.
constexpr LPARAM kFolderItem = 1;  // item data of a subfolder in lst1

// The filter string holds label and pattern in turn, each ended by a null, with an empty string at
// the end. A null pointer gives no filters.
std::vector<Filter> parse_filters(LPCWSTR f) {
  std::vector<Filter> out;
  while (f && *f) {
    Filter x;
    x.label = f;
    f += x.label.size() + 1;
    // A label without a pattern is dropped and ends the list.
    if (!*f) break;
    x.pattern = f;
    f += x.pattern.size() + 1;
    out.push_back(x);
  }
  return out;
}

// Folds only A to Z; other letters must match exactly.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// '*' and '?' wildcards, case-insensitive.
bool wild_match(std::u16string_view p, std::u16string_view s) {
  if (p.empty()) return s.empty();
  // The star either stands for nothing or takes one character and stays. For *.txt against a.txt
  // it takes the a, and the rest then matches letter by letter.
  if (p[0] == u'*') return wild_match(p.substr(1), s) || (!s.empty() && wild_match(p, s.substr(1)));
  if (s.empty()) return false;
  if (p[0] != u'?' && lower(p[0]) != lower(s[0])) return false;
  return wild_match(p.substr(1), s.substr(1));
}

bool matches(const std::u16string &patterns, const std::u16string &name) {
  size_t start = 0;
  for (;;) {
    size_t end = patterns.find(u';', start);
    std::u16string p = patterns.substr(start, end == std::u16string::npos ? end : end - start);
    // Taken as everything, since wild_match would demand a dot and so hide a file such as README.
    if (p == u"*.*" || wild_match(p, name)) return true;
    if (end == std::u16string::npos) return false;
    start = end + 1;
  }
}

FileDialog *dialog_of(HWND h) { return reinterpret_cast<FileDialog *>(GetWindowLongPtrW(h, DWLP_USER)); }

std::u16string file_name(HWND dlg) {
  WCHAR buf[MAX_PATH];
  GetDlgItemTextW(dlg, cmb13, buf, MAX_PATH);
  return buf;
}

std::u16string full_path(FileDialog &d, HWND dlg) {
  std::u16string name = file_name(dlg);
  // An empty field stays empty and does not turn into the folder's own path.
  return name.empty() ? name : in_folder(d.folder, name);
}

LRESULT notify(FileDialog &d, HWND dlg, UINT code) {
  // With no child dialog nobody can object, and 0 means no objection.
  if (!d.child) return 0;
  OFNOTIFYW n{{dlg, 0, code}, d.ofn, nullptr};
  // Cleared first, so that a child that ignores this notification does not seem to repeat its
  // answer to an earlier one.
  SetWindowLongPtrW(d.child, DWLP_MSGRESULT, 0);
  SendMessageW(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  return GetWindowLongPtrW(d.child, DWLP_MSGRESULT);
}

bool less_nocase(const std::u16string &a, const std::u16string &b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; }

// The folder above `folder`, or empty at a drive's root.
std::u16string parent_of(const std::u16string &folder) {
  size_t slash = folder.find_last_of(u"\\/");
  // A path ending in a slash, such as C:\, counts as a root, so callers have to strip other
  // trailing slashes first.
  if (slash == std::u16string::npos || slash + 1 == folder.size()) return {};
  if (folder.size() > 1 && folder[1] == u':' && slash <= 2) return folder.substr(0, 3);
  return slash == 0 ? folder.substr(0, 1) : folder.substr(0, slash);
}

// The folder and every folder above it, the current one selected.
void fill_look_in(FileDialog &d, HWND dlg) {
  HWND combo = GetDlgItem(dlg, cmb2);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  std::vector<std::u16string> chain;
  // Climbs until parent_of returns an empty path; for C:\a\b that collects C:\a\b, C:\a and C:\.
  // The comparison with the last entry stops the loop should a folder ever be its own parent.
  for (std::u16string f = d.folder; !f.empty() && (chain.empty() || f != chain.back()); f = parent_of(f))
    chain.push_back(f);
  // Added in reverse so that the root comes first and the current folder last, which is the entry
  // selected below.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it->c_str()));
  SendMessageW(combo, CB_SETCURSEL, chain.empty() ? 0 : chain.size() - 1, 0);
}

// Subfolders first, then the files the chosen type shows, each group in name order.
void fill_list(FileDialog &d, HWND dlg) {
  HWND list = GetDlgItem(dlg, lst1);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  int type = int(SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL gives -1 when no type is chosen, as with an empty filter list; every file is then
  // shown.
  std::u16string pattern = type >= 0 && type < int(d.filters.size()) ? d.filters[size_t(type)].pattern : u"*";
  std::vector<std::u16string> folders, names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((d.folder + u"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::u16string n = fd.cFileName;
      if (n == u"." || n == u"..") continue;
      // Folders skip the pattern, so the user can still move about when the chosen type hides all
      // the files.
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(n);
      else if (matches(pattern, n)) names.push_back(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  std::sort(folders.begin(), folders.end(), less_nocase);
  std::sort(names.begin(), names.end(), less_nocase);
  for (auto &n : folders) {
    LRESULT i = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    // File entries get no item data; this mark is how selection_changed tells a folder from a
    // file.
    SendMessageW(list, LB_SETITEMDATA, WPARAM(i), kFolderItem);
  }
  for (auto &n : names) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  fill_look_in(d, dlg);
}

void change_folder(FileDialog &d, HWND dlg, std::u16string folder) {
  while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  d.folder = folder;
  SetDlgItemTextW(dlg, cmb13, u"");
  fill_list(d, dlg);
  notify(d, dlg, CDN_FOLDERCHANGE);
}

bool is_folder(const std::u16string &path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void warn(HWND dlg, const std::u16string &text) {
  WCHAR caption[256];
  GetWindowTextW(dlg, caption, 256);
  MessageBoxW(dlg, text.c_str(), caption, MB_OK | MB_ICONWARNING);
}

bool ask(HWND dlg, const std::u16string &text, UINT icon) {
  WCHAR caption[256];
  GetWindowTextW(dlg, caption, 256);
  return MessageBoxW(dlg, text.c_str(), caption, MB_YESNO | icon) == IDYES;
}

// The checks a user hears of before the dialog closes; false keeps it open.
bool acceptable(FileDialog &d, HWND dlg, const std::u16string &path) {
  DWORD flags = d.ofn->Flags;
  // True for a folder as well as a file.
  bool exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  std::u16string folder = parent_of(path);
  if ((flags & OFN_PATHMUSTEXIST) && !folder.empty() && !is_folder(folder)) {
    warn(dlg, path + u"\nPath does not exist.\nCheck the path and try again.");
    return false;
  }
  if ((flags & OFN_FILEMUSTEXIST) && !exists) {
    warn(dlg, path + u"\nFile not found.\nCheck the file name and try again.");
    return false;
  }
  if (d.save && (flags & OFN_OVERWRITEPROMPT) && exists)
    return ask(dlg, path + u" already exists.\nDo you want to replace it?", MB_ICONWARNING);
  // Reached for a missing file only without OFN_FILEMUSTEXIST, which has already refused it above.
  if (!d.save && (flags & OFN_CREATEPROMPT) && !exists)
    return ask(dlg, path + u"\nThis file does not exist.\nDo you want to create it?", MB_ICONQUESTION);
  return true;
}

// The default extension goes on a name that has none.
std::u16string with_default_ext(const FileDialog &d, std::u16string name) {
  // The search for a dot starts after the last slash, so with txt as the default my.dir\report
  // becomes my.dir\report.txt. A name that holds any dot, such as a.b, is left alone.
  size_t start = name.find_last_of(u"\\/");
  start = start == std::u16string::npos ? 0 : start + 1;
  if (!d.default_ext.empty() && name.find(u'.', start) == std::u16string::npos) name += u"." + d.default_ext;
  return name;
}

void ok(FileDialog &d, HWND dlg) {
  std::vector<std::u16string> names = typed_names(file_name(dlg));
  // OK on an empty field does nothing and leaves the dialog open.
  if (names.empty()) return;
  if (names.size() == 1) {
    // Tested as typed, before a default extension is added, or a folder called docs would be
    // looked up as docs.txt.
    std::u16string path = names[0] == u".." ? parent_of(d.folder) : in_folder(d.folder, names[0]);
    if (!path.empty() && is_folder(path)) {  // a folder typed or opened: go there
      change_folder(d, dlg, path);
      return;
    }
  }
  if (names.size() > 1 && !d.multi()) {
    warn(dlg, file_name(dlg) + u"\nThe file name is not valid.");
    return;
  }
  std::vector<std::u16string> paths;
  for (const auto &n : names) {
    std::u16string path = in_folder(d.folder, with_default_ext(d, n));
    // One refused name keeps the dialog open and drops the paths gathered so far, so the caller
    // never gets part of a selection.
    if (!acceptable(d, dlg, path)) return;
    paths.push_back(path);
  }
  // The hook is asked only once every path has passed; a non-zero answer keeps the dialog open.
  if (notify(d, dlg, CDN_FILEOK)) return;
  int type = int(SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0));
  // If give_result fails, the dialog closes as if cancelled and run returns FALSE.
  EndDialog(dlg, give_result(d, paths, type) ? IDOK : IDCANCEL);
}

// The selection as the name field shows it: one name, or each selected file quoted.
void selection_changed(FileDialog &d, HWND dlg) {
  HWND list = GetDlgItem(dlg, lst1);
  std::vector<int> picked;
  if (d.multi()) {
    int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
      if (SendMessageW(list, LB_GETSEL, WPARAM(i), 0) > 0) picked.push_back(i);
  }
  if (picked.empty())
    if (int i = int(SendMessageW(list, LB_GETCURSEL, 0, 0)); i >= 0) picked.push_back(i);
  std::vector<std::u16string> names;
  for (int i : picked) {
    // LB_GETTEXT takes no buffer size, so a text that would not fit with its null is skipped
    // beforehand.
    if (SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0) >= MAX_PATH) continue;
    WCHAR buf[MAX_PATH];
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
    bool folder = SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0) == kFolderItem;
    // A folder counts only when picked alone; among several picks only the files reach the field.
    if (!folder || picked.size() == 1) names.push_back(buf);
  }
  if (names.empty()) return;
  std::u16string field = names[0];
  if (names.size() > 1) {
    field.clear();
    // Two picks give "a.txt" "b.txt", the form that ok later hands to typed_names.
    for (const auto &n : names) field += (field.empty() ? u"\"" : u" \"") + n + u"\"";
  }
  SetDlgItemTextW(dlg, cmb13, field.c_str());
  // Sent after the field is set, so a hook that answers with CDM_GETSPEC reads the new name.
  notify(d, dlg, CDN_SELCHANGE);
}

LRESULT copy_out(const std::u16string &s, WPARAM size, LPARAM buf) {
  // size counts characters including the null, so abc needs 4. A smaller buffer is left untouched,
  // and the return value tells the caller how much room is needed.
  if (buf && size > s.size()) {
    s.copy(reinterpret_cast<LPWSTR>(buf), s.size());
    reinterpret_cast<LPWSTR>(buf)[s.size()] = 0;
  }
  return LRESULT(s.size() + 1);
}

// Stands in when the caller supplies a template but no hook. TRUE for WM_INITDIALOG lets the
// system set the focus; nothing else is handled.
INT_PTR CALLBACK child_default(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void make_child(FileDialog &d, HWND dlg) {
  LPOPENFILENAMEW o = d.ofn;
  bool hook = (o->Flags & OFN_ENABLEHOOK) && o->lpfnHook;
  DLGPROC proc = hook ? reinterpret_cast<DLGPROC>(o->lpfnHook) : child_default;
  // The hook gets the caller's own structure in lParam of its WM_INITDIALOG.
  LPARAM param = reinterpret_cast<LPARAM>(o);
  if (o->Flags & OFN_ENABLETEMPLATE)
    d.child = CreateDialogParamW(o->hInstance, o->lpTemplateName, dlg, proc, param);
  else if (hook) {
    // A hook without a template still needs a window to receive CDN_ notifications, so it gets a
    // dialog with no controls. The nine words are the style and extended style, low word first,
    // then the item count, position and size.
    static const std::vector<WORD> empty = [] {
      std::vector<WORD> t = {LOWORD(WS_CHILD | DS_CONTROL), HIWORD(WS_CHILD | DS_CONTROL), 0, 0, 0, 0, 0, 0, 0};
      t.insert(t.end(), {0, 0, 0});  // no menu, class or title
      return t;
    }();
    d.child = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(empty.data()), dlg, proc, param);
  }
  // Without a hook or template, or if creation failed, there is no child and notify returns 0 from
  // then on.
  if (!d.child) return;
  place_child(dlg, d.child);
  ShowWindow(d.child, SW_SHOW);
}

INT_PTR CALLBACK file_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // Stored before anything else, because dialog_of needs it for each later message, including
    // those a hook sends while its child is being created.
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    auto &d = *reinterpret_cast<FileDialog *>(lp);
    for (auto &f : d.filters) SendDlgItemMessageW(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
    // nFilterIndex counts from 1, and 0 falls back to the first filter. An index of 5 with two
    // filters selects the second; with no filters the result is -1, which selects nothing.
    int index = d.ofn->nFilterIndex ? int(d.ofn->nFilterIndex) - 1 : 0;
    SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, WPARAM(std::min<int>(index, int(d.filters.size()) - 1)), 0);
    if (d.ofn->lpstrFile && d.ofn->lpstrFile[0]) SetDlgItemTextW(dlg, cmb13, d.ofn->lpstrFile);
    // Has to follow the type selection, which fill_list reads. The child comes next and hears
    // CDN_INITDONE only when all controls are filled.
    fill_list(d, dlg);
    make_child(d, dlg);
    notify(d, dlg, CDN_INITDONE);
    return TRUE;
  }
  FileDialog *d = dialog_of(dlg);
  if (!d) return FALSE;
  switch (msg) {
    case CDM_GETSPEC:
      // A dialog procedure's return value only says whether the message was handled; the answer
      // itself travels in DWLP_MSGRESULT.
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, copy_out(file_name(dlg), wp, lp));
      return TRUE;
    case CDM_GETFILEPATH:
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, copy_out(full_path(*d, dlg), wp, lp));
      return TRUE;
    case CDM_GETFOLDERPATH:
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, copy_out(d->folder, wp, lp));
      return TRUE;
    case CDM_SETCONTROLTEXT:
      SetDlgItemTextW(dlg, int(wp), reinterpret_cast<LPCWSTR>(lp));
      return TRUE;
    case CDM_HIDECONTROL:
      ShowWindow(GetDlgItem(dlg, int(wp)), SW_HIDE);
      return TRUE;
    case CDM_SETDEFEXT:
      d->default_ext = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          ok(*d, dlg);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        case lst1:
          if (HIWORD(wp) == LBN_SELCHANGE) selection_changed(*d, dlg);
          if (HIWORD(wp) == LBN_DBLCLK) {
            // The field is brought up to date first, because ok reads the field and not the list.
            // A double-clicked folder is thus opened and a file accepted.
            selection_changed(*d, dlg);
            ok(*d, dlg);
          }
          return TRUE;
        case cmb2:
          if (HIWORD(wp) == CBN_SELCHANGE) {
            int i = int(SendDlgItemMessageW(dlg, cmb2, CB_GETCURSEL, 0, 0));
            WCHAR buf[MAX_PATH];
            if (i >= 0 && SendDlgItemMessageW(dlg, cmb2, CB_GETLBTEXTLEN, WPARAM(i), 0) < MAX_PATH) {
              SendDlgItemMessageW(dlg, cmb2, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
              // Choosing the current folder again would otherwise clear the typed name and send
              // CDN_FOLDERCHANGE for nothing.
              if (buf != d->folder) change_folder(*d, dlg, buf);
            }
          }
          return TRUE;
        case cmb1:
          if (HIWORD(wp) == CBN_SELCHANGE) {
            fill_list(*d, dlg);
            notify(*d, dlg, CDN_TYPECHANGE);
          }
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

std::vector<WORD> file_template(const std::u16string &caption, bool save, bool multi) {
  TemplateWriter w(caption, 280, 190);
  w.item(SS_LEFT, 7, 8, 40, 8, stc4, kStatic, save ? u"Save &in:" : u"Look &in:");
  // The height of 80 includes the drop-down part of the combo box.
  w.item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 6, 165, 80, cmb2, kComboBox, u"");
  // There is no LBS_SORT, because it would mix the folders in with the files and undo the order
  // that fill_list sets.
  w.item(LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | (multi ? LBS_EXTENDEDSEL : 0), 7, 24, 266, 93, lst1,
         kListBox, u"");
  w.item(SS_LEFT, 7, 124, 50, 8, stc3, kStatic, u"File &name:");
  w.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 122, 155, 12, cmb13, kEdit, u"");
  w.item(SS_LEFT, 7, 142, 50, 8, stc2, kStatic, save ? u"Save as &type:" : u"Files of &type:");
  w.item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 140, 155, 80, cmb1, kComboBox, u"");
  w.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 222, 122, 50, 14, IDOK, kButton, save ? u"&Save" : u"&Open");
  w.item(BS_PUSHBUTTON | WS_TABSTOP, 222, 140, 50, 14, IDCANCEL, kButton, u"Cancel");
  return w.data();
}

BOOL run(LPOPENFILENAMEW o, bool save) {
  t_error = 0;
  // A structure that stops before pvReserved is accepted, so the fields from there on may not
  // exist and must not be read without checking lStructSize.
  if (!o || o->lStructSize < offsetof(OPENFILENAMEW, pvReserved) || !o->lpstrFile || !o->nMaxFile) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FileDialog d{o, save};
  d.filters = parse_filters(o->lpstrFilter);
  if (o->lpstrDefExt) d.default_ext = o->lpstrDefExt;
  if (o->lpstrInitialDir && *o->lpstrInitialDir) {
    d.folder = o->lpstrInitialDir;
  } else {
    WCHAR buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    // When the buffer is too small GetCurrentDirectoryW returns the size needed, not a length; the
    // folder is then left empty.
    d.folder.assign(buf, n < MAX_PATH ? n : 0);
  }
  std::u16string caption = o->lpstrTitle ? o->lpstrTitle : save ? u"Save As" : u"Open";
  std::vector<WORD> tmpl = file_template(caption, save, o->Flags & OFN_ALLOWMULTISELECT);
  INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), o->hwndOwner,
                                      file_proc, reinterpret_cast<LPARAM>(&d));
  // A negative result means the dialog could not be run. A plain cancel returns FALSE too but
  // leaves t_error at 0, which lets the caller tell them apart.
  if (r < 0) t_error = CDERR_DIALOGFAILURE;
  return r == IDOK;
}

}  // namespace

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return run(lpofn, false); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return run(lpofn, true); }
