// The device-font data library QVPDRJ1F as its callers use it: loaded from the caller's own folder for one
// operation, its four exports bound by name, freed again. A missing file or export leaves the library
// unbound and the caller keeps its built-in choices.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

inline constexpr char16_t kXLFontLibraryName[] = u"QVPDRJ1F.DLL";

// InitXLFontData flags: which resources name the fonts.
constexpr DWORD kXLFontsFromMetrics = 0;     // type 259, wide family names
constexpr DWORD kXLFontsFromDeviceFont = 1;  // type 258, narrow names
constexpr DWORD kXLFontNameBytes = 64;

typedef BOOL(WINAPI *PFN_InitXLFontData)(DWORD flag);
typedef SHORT(WINAPI *PFN_GetXLFontCount)(void);
typedef BOOL(WINAPI *PFN_GetXLFontData)(SHORT index, SHORT *id, LPVOID name, DWORD length, SHORT *charset);
typedef void(WINAPI *PFN_TermXLFontData)(void);

// One listed font: the first resource id of its group, its name (narrow or UTF-16 by the flag), its set.
struct XLFontEntry {
  SHORT nResourceId;
  BYTE szName[kXLFontNameBytes];
  SHORT nCharSet;
};

class XLFontLibrary {
 public:
  // Loads QVPDRJ1F.DLL from the folder of the Windows path `modulePath`.
  explicit XLFontLibrary(std::u16string_view modulePath);
  // ... from the folder of a loaded module.
  explicit XLFontLibrary(HMODULE beside);
  ~XLFontLibrary();
  XLFontLibrary(const XLFontLibrary &) = delete;
  XLFontLibrary &operator=(const XLFontLibrary &) = delete;

  bool loaded() const { return module_ != nullptr; }
  // All four exports are there.
  bool bound() const { return init_ && count_ && data_ && term_; }
  HMODULE module() const { return module_; }

  PFN_InitXLFontData init() const { return init_; }
  PFN_GetXLFontCount count() const { return count_; }
  PFN_GetXLFontData data() const { return data_; }
  PFN_TermXLFontData term() const { return term_; }

  // InitXLFontData(flag), every entry, TermXLFontData. FALSE when unbound or the table cannot be built.
  BOOL ReadFonts(DWORD flag, std::vector<XLFontEntry> *fonts) const;

 private:
  void Load(std::u16string_view path);

  HMODULE module_ = nullptr;
  PFN_InitXLFontData init_ = nullptr;
  PFN_GetXLFontCount count_ = nullptr;
  PFN_GetXLFontData data_ = nullptr;
  PFN_TermXLFontData term_ = nullptr;
};
