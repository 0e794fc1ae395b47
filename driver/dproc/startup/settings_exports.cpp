/*
 * Answers single questions from a model file. Given an open file, the paper-key export reads that
 * file and leaves closing it to the caller; given none, it runs the start-up first and reopens the
 * path stored there. The display-text lookup opens the file beside the module it is handed and
 * needs no start-up. The key-seed export does, since the model load fills the cipher settings it
 * passes on.
 */
#include "settings_exports.h"
#include "model_generation.h"

#include <string>
#include <type_traits>

#include "model_load.h"
#include "password_cipher.h"
#include "model_text.h"
#include "settings_helpers.h"
#include "settings_startup.h"
#include "sibling_path.h"

DWORD WINAPI Prc_GetDefaultInPaperKey(LPSTR buffer, DWORD capacity, VmdFile *file) {
  if (file) {
    // The caller's file is its own model: read it with a record of its own rather than start the library.
    ModelInfo *info = BuildModelInfo(file);
    DWORD length = CopyDefaultInPaperKey(info, file, buffer, capacity);
    FreeModelInfo(info);
    return length;
  }
  EnsureSettingsStarted();
  const SettingsModel &m = GetSettingsModel();
  VmdFile *own = m.modelPath[0] ? VmdOpenFile(m.modelPath) : nullptr;
  DWORD length = CopyDefaultInPaperKey(m.info, own, buffer, capacity);
  if (own) VmdCloseFile(own);
  return length;
}

static_assert(std::is_same_v<decltype(&SetDispStringSingle), SetDispStringSingleFn>);
static_assert(kDisplayTextChars == kVmdMaxChars);

BOOL WINAPI SetDispStringSingle(HINSTANCE module, LPCSTR section, LPCSTR key, WCHAR *dest) {
  if (!section || !key || !dest) return FALSE;
  std::u16string path = ModuleSiblingPath(module, LibraryModelFileName());
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(path.c_str());
  if (!file) return FALSE;
  BOOL found = FALSE;
  DWORD entryAt = VmdFindSection(file, section);
  VmdWalk walk{};
  if (entryAt && VmdBeginLinked(file, entryAt, &walk)) {
    DWORD at = 0;
    while (!found && VmdNextItem(&walk, &at)) {
      VmdItem item{};
      char itemKey[kVmdMaxChars + 1] = {};
      if (!VmdReadBlock(file, at, sizeof item, &item) || !VmdReadAnsiString(file, item.dwKey, itemKey, sizeof itemKey))
        continue;
      if (!KeyEquals(itemKey, key)) continue;
      // The first matching key ends the walk, so a later duplicate is ignored. TRUE means the key
      // was found, whatever the text read returns; on FALSE `dest` is left untouched.
      dest[0] = 0;
      VmdReadWideString(file, item.dwText, dest, kDisplayTextChars + 1);
      found = TRUE;
    }
  }
  VmdCloseFile(file);
  return found;
}

void WINAPI SetUIAesKeyInfo(HANDLE printer) {
  EnsureSettingsStarted();
  // The second argument selects the two-parameter overload, so this is not a recursive call.
  SetUIAesKeyInfo(printer, qv::cipher::UiCipherSettings());
}
