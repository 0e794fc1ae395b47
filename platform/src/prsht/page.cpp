// Property pages: CreatePropertySheetPageW copies the description and reads the template's caption and size.
#include <cstring>

#include <windows.h>

#include "prsht/page.h"
#include "win/resources.h"

namespace {

// Reads a WORD-aligned sz_or_ord field within [p, end); returns the text (empty for an ordinal) or nullopt.
bool skip_sz_or_ord(const BYTE *&p, const BYTE *end, std::u16string *text) {
  if (end - p < 2) return false;
  WORD first;
  std::memcpy(&first, p, 2);
  // An ordinal is the 0xFFFF mark and one more WORD, 4 bytes in all. The text is left untouched,
  // so a title stays empty.
  if (first == 0xFFFF) {
    p += 4;
    return p <= end;
  }
  std::u16string s;
  // An absent field is a lone zero WORD, which ends the loop at once with empty text. The room
  // left is checked before each WORD, so text without its NUL fails instead of running past end.
  for (;;) {
    if (end - p < 2) return false;
    WORD c;
    std::memcpy(&c, p, 2);
    p += 2;
    if (!c) break;
    s.push_back(char16_t(c));
  }
  if (text) *text = std::move(s);
  return true;
}

// Caption and size from a DLGTEMPLATE or DLGTEMPLATEEX header.
bool read_template(const BYTE *p, size_t size, HPROPSHEETPAGE page) {
  const BYTE *end = p + size;
  WORD ver, sig;
  if (size < 18) return false;
  std::memcpy(&ver, p, 2);
  std::memcpy(&sig, p + 2, 2);
  // The extended header begins with version 1 and then 0xFFFF; anything else is read as the plain
  // 18-byte header.
  bool ex = ver == 1 && sig == 0xFFFF;
  size_t header = ex ? 26 : 18;
  if (size < header) return false;
  // Width and height are the last two WORDs of either header: offsets 14 and 16 in the plain one,
  // 22 and 24 in the extended one.
  std::memcpy(&page->cx, p + header - 4, 2);
  std::memcpy(&page->cy, p + header - 2, 2);
  p += header;
  // Menu, window class and title follow the header in this order, so the first two have to be
  // stepped over to reach the title.
  return skip_sz_or_ord(p, end, nullptr) && skip_sz_or_ord(p, end, nullptr) && skip_sz_or_ord(p, end, &page->title);
}

// In-memory templates carry no size; the reader stops at this bound.
constexpr size_t kIndirectLimit = 1 << 16;

}  // namespace

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW in) {
  if (!in || in->dwSize < PROPSHEETPAGEW_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto page = new _PSP;
  page->copy.assign(reinterpret_cast<const BYTE *>(in), reinterpret_cast<const BYTE *>(in) + in->dwSize);
  // A caller with an older, shorter structure gets zeros in the newer fields, so psp() can be read
  // in full. The pointer is taken after this because resizing may move the bytes; copy must keep
  // its size from here on.
  if (in->dwSize < sizeof(PROPSHEETPAGEW)) page->copy.resize(sizeof(PROPSHEETPAGEW), 0);
  PROPSHEETPAGEW *p = page->psp();
  size_t size = kIndirectLimit;
  if (p->dwFlags & PSP_DLGINDIRECT) {
    // The caller's template is used in place, not copied, so it has to outlive the page.
    page->tmpl = p->pResource;
  } else {
    HRSRC r = FindResourceW(p->hInstance, p->pszTemplate, RT_DIALOG);
    page->tmpl = r ? static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(p->hInstance, r))) : nullptr;
    if (r) size = SizeofResource(p->hInstance, r);
  }
  // Fails before the reference count and the callback are touched, so a plain delete is enough
  // here.
  if (!page->tmpl || !read_template(reinterpret_cast<const BYTE *>(page->tmpl), size, page)) {
    delete page;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The title from the description replaces the template's caption. A string id that cannot be
  // loaded gives an empty title.
  if ((p->dwFlags & PSP_USETITLE) && p->pszTitle) {
    if (IS_INTRESOURCE(p->pszTitle)) {
      WCHAR buf[256];
      int n = LoadStringW(p->hInstance, UINT(reinterpret_cast<ULONG_PTR>(p->pszTitle)), buf, 256);
      page->title.assign(buf, size_t(n > 0 ? n : 0));
    } else {
      page->title = p->pszTitle;
    }
  }
  // DestroyPropertySheetPage undoes these two steps in reverse order, and each page that got this
  // far needs exactly one such call.
  if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent) ++*p->pcRefParent;
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_ADDREF, p);
  return page;
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  PROPSHEETPAGEW *p = page->psp();
  // The callback gets a pointer into page->copy, so it has to run before the delete.
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
  if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent) --*p->pcRefParent;
  delete page;
  return TRUE;
}

namespace qv::prsht {

HWND create_page_window(HPROPSHEETPAGE page, HWND sheet) {
  PROPSHEETPAGEW *p = page->psp();
  // A callback that answers 0 to PSPCB_CREATE refuses the page, and no window is made.
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback && !p->pfnCallback(nullptr, PSPCB_CREATE, p)) return nullptr;
  HWND h = CreateDialogIndirectParamW(p->hInstance, page->tmpl, sheet, p->pfnDlgProc, reinterpret_cast<LPARAM>(p));
  if (!h) return nullptr;
  // A page is a control-parent child of the sheet, whatever frame its template asks for.
  LONG style = GetWindowLongW(h, GWL_STYLE);
  // Visibility is taken off because the sheet shows the page itself once PSN_SETACTIVE has been
  // accepted.
  style &= ~LONG(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DISABLED | WS_VISIBLE);
  SetWindowLongW(h, GWL_STYLE, style | LONG(WS_CHILD | WS_TABSTOP));
  // WS_EX_CONTROLPARENT lets the sheet's Tab key handling step into the controls of the page.
  SetWindowLongW(h, GWL_EXSTYLE, (GetWindowLongW(h, GWL_EXSTYLE) & ~LONG(WS_EX_DLGMODALFRAME)) | WS_EX_CONTROLPARENT);
  SetParent(h, sheet);
  return h;
}

}  // namespace qv::prsht
