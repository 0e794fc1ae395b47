// The sibling libraries the UI plug-in reaches from its own folder: the settings library and its entry points,
// its string resources and display strings.
#include <algorithm>

#include "settings_helpers.h"
#include "sibling_path.h"
#include "ui_plugin.h"

namespace qv::psui {

std::u16string UiFolder() { return ModuleSiblingPath(LinkedModule(), u""); }

// Each successful load adds a reference to the library, so a caller pairs it with FreeLibrary, as
// LoadPageTitle does.
HMODULE LoadSettingsLibrary() {
  const std::u16string folder = UiFolder();
  // Without a folder the path would be a bare file name, which LoadLibraryW looks for along the
  // system's search order.
  if (folder.empty()) return nullptr;
  return LoadLibraryW((folder + u"QVPDRA1U.DLL").c_str());
}

SettingsEntryPoints BindSettingsEntryPoints(HMODULE library) {
  SettingsEntryPoints e;
  if (!library) return e;
  struct Row {
    const char *name;
    FARPROC SettingsEntryPoints::*slot;
  };
  static constexpr Row kRows[] = {
      {"LAPICom_Create", &SettingsEntryPoints::lapi_create},
      {"LAPICom_Delete", &SettingsEntryPoints::lapi_delete},
      {"Bidi_PrnterEvent_Initialize", &SettingsEntryPoints::printer_event_initialize},
      {"Bidi_DocumentPropertySheets_Init", &SettingsEntryPoints::document_sheets_init},
      {"Bidi_DevicePropertySheets_Init", &SettingsEntryPoints::device_sheets_init},
      {"Bidi_DocumentEvent_CreateDC", &SettingsEntryPoints::document_event_create_dc},
      {"Bidi_PrintStart_GetAuthCapability", &SettingsEntryPoints::get_auth_capability},
      {"Bidi_PrintStart_VerifyAndEncryptKey", &SettingsEntryPoints::verify_and_encrypt_key},
      {"Bidi_PrintStart_GetEncryptionKey", &SettingsEntryPoints::get_encryption_key},
      {"Bidi_PrintStart_IsCommunicate", &SettingsEntryPoints::is_communicate},
  };
  // A name the library doesn't export leaves null in its slot, so test each pointer before calling
  // it. The pointers hold only while the library stays loaded.
  for (const Row &row : kRows) e.*row.slot = GetProcAddress(library, row.name);
  return e;
}

// The text belongs to the caller, who frees it on the same heap. A missing or empty string gives
// null, just like a failed allocation.
WCHAR *LoadOemResourceString(HANDLE heap, HINSTANCE library, UINT id) {
  constexpr int kMostChars = 259;
  if (!heap) return nullptr;
  auto *text = static_cast<WCHAR *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (kMostChars + 1) * sizeof(WCHAR)));
  if (!text) return nullptr;
  const int n = LoadStringW(library, id, text, kMostChars + 1);
  if (n <= 0) {
    HeapFree(heap, 0, text);
    return nullptr;
  }
  // Shrinking keeps the block where it is; a heap that will not shrink it leaves it as it was.
  if (void *fitted = HeapReAlloc(heap, 0, text, (static_cast<SIZE_T>(n) + 1) * sizeof(WCHAR)))
    text = static_cast<WCHAR *>(fitted);
  return text;
}

// TRUE says that the entry point was found and called; the title may still be empty.
BOOL LoadPageTitle(LPCSTR section, LPCSTR key, WCHAR (&title)[48]) {
  title[0] = u'\0';
  HMODULE library = LoadSettingsLibrary();
  if (!library) return FALSE;
  auto fn = reinterpret_cast<SetDispStringSingleFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "SetDispStringSingle")));
  if (fn) {
    WCHAR text[kDisplayTextChars + 1] = {};
    fn(static_cast<HINSTANCE>(LinkedModule()), section, key, text);
    text[kDisplayTextChars] = u'\0';
    // The title keeps at most 47 characters and its terminator: a text of 60 is cut to 47, with
    // the null at title[47].
    const size_t n = std::min<size_t>(std::char_traits<char16_t>::length(text), 47);
    std::copy_n(text, n, title);
    title[n] = u'\0';
  }
  FreeLibrary(library);
  // After FreeLibrary the pointer serves only as a found flag and must not be called.
  return fn ? TRUE : FALSE;
}

}  // namespace qv::psui
