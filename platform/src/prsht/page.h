// A property page as the sheet holds it: the caller's PROPSHEETPAGEW copied with the bytes past it that
// dwSize covers (drivers keep their own data there), and what its template says.
#pragma once

#include <string>
#include <vector>

#include "win/prsht.h"

struct _PSP {
  std::vector<BYTE> copy;  // dwSize bytes; the page's WM_INITDIALOG gets a pointer to this
  const DLGTEMPLATE *tmpl = nullptr;
  std::u16string title;
  short cx = 0, cy = 0;  // dialog units
  PROPSHEETPAGEW *psp() { return reinterpret_cast<PROPSHEETPAGEW *>(copy.data()); }
};

namespace qv::prsht {

// Makes the page's dialog as a child of the sheet, or NULL.
HWND create_page_window(HPROPSHEETPAGE page, HWND sheet);

}  // namespace qv::prsht
