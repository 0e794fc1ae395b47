/*
 * Loads the font data library from a module's folder and binds its exports, which ReadFonts calls
 * in the order init, count, data for each index, term. The object owns the module handle, so the
 * bound pointers must not be used after it is destroyed.
 */
#include "xlfont_library.h"

#include <string>

#include "sibling_path.h"

namespace {

template <typename Fn>
Fn Bind(HMODULE module, const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

}  // namespace

XLFontLibrary::XLFontLibrary(std::u16string_view modulePath) { Load(SiblingPath(modulePath, kXLFontLibraryName)); }

XLFontLibrary::XLFontLibrary(HMODULE beside) {
  const std::u16string path = ModuleSiblingPath(beside, kXLFontLibraryName);
  if (!path.empty()) Load(path);
}

XLFontLibrary::~XLFontLibrary() {
  if (module_) FreeLibrary(module_);
}

void XLFontLibrary::Load(std::u16string_view path) {
  const std::u16string name(path);
  module_ = LoadLibraryW(name.c_str());
  if (!module_) return;
  // A missing export leaves a null pointer, which makes bound() false although the module stays
  // loaded.
  init_ = Bind<PFN_InitXLFontData>(module_, "InitXLFontData");
  count_ = Bind<PFN_GetXLFontCount>(module_, "GetXLFontCount");
  data_ = Bind<PFN_GetXLFontData>(module_, "GetXLFontData");
  term_ = Bind<PFN_TermXLFontData>(module_, "TermXLFontData");
}

BOOL XLFontLibrary::ReadFonts(DWORD flag, std::vector<XLFontEntry> *fonts) const {
  if (!bound() || !fonts) return FALSE;
  fonts->clear();
  if (!init_(flag)) return FALSE;
  const SHORT count = count_();
  for (SHORT i = 0; i < count; ++i) {
    XLFontEntry entry = {};
    // An entry that cannot be read is skipped, so the list can be shorter than the count.
    if (data_(i, &entry.nResourceId, entry.szName, sizeof entry.szName, &entry.nCharSet)) fonts->push_back(entry);
  }
  term_();
  return TRUE;
}
