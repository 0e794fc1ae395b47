// GetOpenFileNameW / GetSaveFileNameW, explorer style: a file list (lst1) of the folder filtered by the chosen
// type (cmb1), the file name field (cmb13), OK and Cancel. A hook, with or without a child template, is the
// procedure of a child dialog that hears CDN_* and may refuse CDN_FILEOK through DWLP_MSGRESULT.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commdlg/template.h"
#include "win/commdlg.h"

using namespace qv::commdlg;

namespace {

struct Filter {
  std::u16string label, pattern;
};

struct FileDialog {
  LPOPENFILENAMEW ofn;
  bool save;
  std::u16string folder;
  std::vector<Filter> filters;
  HWND child = nullptr;
};

std::vector<Filter> parse_filters(LPCWSTR f) {
  std::vector<Filter> out;
  while (f && *f) {
    Filter x;
    x.label = f;
    f += x.label.size() + 1;
    if (!*f) break;
    x.pattern = f;
    f += x.pattern.size() + 1;
    out.push_back(x);
  }
  return out;
}

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// '*' and '?' wildcards, case-insensitive.
bool wild_match(std::u16string_view p, std::u16string_view s) {
  if (p.empty()) return s.empty();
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
  if (name.empty()) return {};
  bool absolute = name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos ||
                  (name.size() > 1 && name[1] == u':');
  if (absolute) return name;
  std::u16string path = d.folder;
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + name;
}

LRESULT notify(FileDialog &d, HWND dlg, UINT code) {
  if (!d.child) return 0;
  OFNOTIFYW n{{dlg, 0, code}, d.ofn, nullptr};
  SetWindowLongPtrW(d.child, DWLP_MSGRESULT, 0);
  SendMessageW(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  return GetWindowLongPtrW(d.child, DWLP_MSGRESULT);
}

void fill_list(FileDialog &d, HWND dlg) {
  HWND list = GetDlgItem(dlg, lst1);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  int type = int(SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0));
  std::u16string pattern = type >= 0 && type < int(d.filters.size()) ? d.filters[size_t(type)].pattern : u"*";
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((d.folder + u"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::u16string n = fd.cFileName;
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && matches(pattern, n)) names.push_back(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  std::sort(names.begin(), names.end());
  for (auto &n : names) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
}

// Copies the chosen path into the caller's buffers; false (with the error) if it does not fit.
bool give_result(FileDialog &d, HWND dlg, const std::u16string &path) {
  LPOPENFILENAMEW o = d.ofn;
  if (path.size() + 1 > o->nMaxFile) {
    if (o->nMaxFile >= 2) *reinterpret_cast<WORD *>(o->lpstrFile) = WORD(std::min<size_t>(path.size() + 1, 0xFFFF));
    t_error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  path.copy(o->lpstrFile, path.size());
  o->lpstrFile[path.size()] = 0;
  size_t slash = path.find_last_of(u"\\/");
  o->nFileOffset = WORD(slash == std::u16string::npos ? 0 : slash + 1);
  size_t dot = path.find_last_of(u'.');
  o->nFileExtension = WORD(dot == std::u16string::npos || dot < o->nFileOffset ? 0 : dot + 1);
  if (o->lpstrFileTitle && o->nMaxFileTitle) {
    std::u16string title = path.substr(o->nFileOffset).substr(0, o->nMaxFileTitle - 1);
    title.copy(o->lpstrFileTitle, title.size());
    o->lpstrFileTitle[title.size()] = 0;
  }
  o->nFilterIndex = DWORD(SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0) + 1);
  return true;
}

void ok(FileDialog &d, HWND dlg) {
  std::u16string path = full_path(d, dlg);
  if (path.empty()) return;
  if ((d.ofn->Flags & OFN_FILEMUSTEXIST) && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    WCHAR caption[256];
    GetWindowTextW(dlg, caption, 256);
    MessageBoxW(dlg, (path + u"\nFile not found.\nCheck the file name and try again.").c_str(), caption,
                MB_OK | MB_ICONWARNING);
    return;
  }
  if (notify(d, dlg, CDN_FILEOK)) return;
  if (give_result(d, dlg, path)) EndDialog(dlg, IDOK);
  else EndDialog(dlg, IDCANCEL);
}

LRESULT copy_out(const std::u16string &s, WPARAM size, LPARAM buf) {
  if (buf && size > s.size()) {
    s.copy(reinterpret_cast<LPWSTR>(buf), s.size());
    reinterpret_cast<LPWSTR>(buf)[s.size()] = 0;
  }
  return LRESULT(s.size() + 1);
}

INT_PTR CALLBACK child_default(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void make_child(FileDialog &d, HWND dlg) {
  LPOPENFILENAMEW o = d.ofn;
  bool hook = (o->Flags & OFN_ENABLEHOOK) && o->lpfnHook;
  DLGPROC proc = hook ? reinterpret_cast<DLGPROC>(o->lpfnHook) : child_default;
  LPARAM param = reinterpret_cast<LPARAM>(o);
  if (o->Flags & OFN_ENABLETEMPLATE)
    d.child = CreateDialogParamW(o->hInstance, o->lpTemplateName, dlg, proc, param);
  else if (hook) {
    static const std::vector<WORD> empty = [] {
      std::vector<WORD> t = {LOWORD(WS_CHILD | DS_CONTROL), HIWORD(WS_CHILD | DS_CONTROL), 0, 0, 0, 0, 0, 0, 0};
      t.insert(t.end(), {0, 0, 0});  // no menu, class or title
      return t;
    }();
    d.child = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(empty.data()), dlg, proc, param);
  }
  if (d.child) ShowWindow(d.child, SW_SHOW);
}

INT_PTR CALLBACK file_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    auto &d = *reinterpret_cast<FileDialog *>(lp);
    for (auto &f : d.filters) SendDlgItemMessageW(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
    int index = d.ofn->nFilterIndex ? int(d.ofn->nFilterIndex) - 1 : 0;
    SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, WPARAM(std::min<int>(index, int(d.filters.size()) - 1)), 0);
    if (d.ofn->lpstrFile && d.ofn->lpstrFile[0]) SetDlgItemTextW(dlg, cmb13, d.ofn->lpstrFile);
    fill_list(d, dlg);
    make_child(d, dlg);
    notify(d, dlg, CDN_INITDONE);
    return TRUE;
  }
  FileDialog *d = dialog_of(dlg);
  if (!d) return FALSE;
  switch (msg) {
    case CDM_GETSPEC:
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
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          ok(*d, dlg);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        case lst1:
          if (HIWORD(wp) == LBN_SELCHANGE || HIWORD(wp) == LBN_DBLCLK) {
            int i = int(SendDlgItemMessageW(dlg, lst1, LB_GETCURSEL, 0, 0));
            WCHAR buf[MAX_PATH];
            if (i >= 0 && SendDlgItemMessageW(dlg, lst1, LB_GETTEXTLEN, WPARAM(i), 0) < MAX_PATH) {
              SendDlgItemMessageW(dlg, lst1, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
              SetDlgItemTextW(dlg, cmb13, buf);
              notify(*d, dlg, CDN_SELCHANGE);
              if (HIWORD(wp) == LBN_DBLCLK) ok(*d, dlg);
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

std::vector<WORD> file_template(const std::u16string &caption, bool save) {
  TemplateWriter w(caption, 280, 190);
  w.item(LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 266, 110, lst1, kListBox, u"");
  w.item(SS_LEFT, 7, 124, 50, 8, -1, kStatic, u"File &name:");
  w.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 122, 155, 12, cmb13, kEdit, u"");
  w.item(SS_LEFT, 7, 142, 50, 8, stc2, kStatic, save ? u"Save as &type:" : u"Files of &type:");
  w.item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 140, 155, 80, cmb1, kComboBox, u"");
  w.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 222, 122, 50, 14, IDOK, kButton, save ? u"&Save" : u"&Open");
  w.item(BS_PUSHBUTTON | WS_TABSTOP, 222, 140, 50, 14, IDCANCEL, kButton, u"Cancel");
  return w.data();
}

BOOL run(LPOPENFILENAMEW o, bool save) {
  t_error = 0;
  if (!o || o->lStructSize < offsetof(OPENFILENAMEW, pvReserved) || !o->lpstrFile || !o->nMaxFile) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FileDialog d{o, save};
  d.filters = parse_filters(o->lpstrFilter);
  if (o->lpstrInitialDir && *o->lpstrInitialDir) {
    d.folder = o->lpstrInitialDir;
  } else {
    WCHAR buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    d.folder.assign(buf, n < MAX_PATH ? n : 0);
  }
  std::u16string caption = o->lpstrTitle ? o->lpstrTitle : save ? u"Save As" : u"Open";
  std::vector<WORD> tmpl = file_template(caption, save);
  INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), o->hwndOwner,
                                      file_proc, reinterpret_cast<LPARAM>(&d));
  if (r < 0) t_error = CDERR_DIALOGFAILURE;
  return r == IDOK;
}

}  // namespace

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return run(lpofn, false); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return run(lpofn, true); }
