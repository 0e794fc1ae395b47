// Easy Set files (VSF: a settings document, UTF-8 behind a BOM, holding exactly an Easy Set's body) and the
// model's presets, installed once per printer as fixed shared Easy Sets.
//
// A file to import is outside input: its identity is checked against this driver before anything is taken,
// its form rows are kept only when they name a readable local form file, and its watermark records only when
// their texts are terminated within their fields.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "easyset_store.h"
#include "vmd_file.h"

// The DriverInfo and EasySetName keys of a file (all seven required) into a header with the magic set.
BOOL ReadEasySetFileHeader(const WCHAR *path, EasySetHeader *header);

// What the import check asks of the user: nothing (slot 0), a refusal with the message slot and its arguments,
// or the question of slot 88 (another driver version), which the user may accept.
struct EasySetImportCheck {
  int slot = 0;
  bool question = false;
  std::u16string first, second;  // the message's arguments
};
// `name` is what the user typed for the new entry; `owner` the dialog's list (its private names are taken).
EasySetImportCheck CheckEasySetImport(HANDLE printer, const std::u16string &path, const std::u16string &name,
                                      const EasySetList *owner);
// The model rule of imports and presets: a "Mono" driver takes files of the colour model it belongs to.
bool EasySetModelMatches(HANDLE printer, const std::u16string &fileModel);

// A private entry from the file: its sections as the file has them (forms and watermarks checked), the
// header's name and comment replaced by the given ones when they are not empty. None when the file does not
// load or lacks an identity key.
EasySetEntry *ImportEasySetFile(const WCHAR *path, const WCHAR *name, const WCHAR *comment);
// The entry's body as a settings file, written beside the target and renamed over it.
BOOL ExportEasySetFile(const EasySetEntry *entry, const WCHAR *path);

// ---- Presets ----

struct PresetName {
  std::string key;
  std::u16string name, comment;
};
std::vector<PresetName> LoadPresetNameTable(VmdFile *file);
// The model's comment escapes: \n a line break, \\ a backslash, \r nothing, \x the x; 255 characters at most.
std::u16string UnescapePresetComment(std::u16string_view text);
EasySetEntry *BuildPresetEntry(const WCHAR *path, const std::vector<PresetName> &names, const std::string &key);
BOOL WriteEasySetFirstOEMDev(HANDLE printer, const EasySetEntry *entry);
void LocalizePresetWatermark(OEMDEV *block);
void LocalizePresetFontSubst(OEMDEV *block);
// Installs the model's presets beside the printer's shared Easy Sets once ("SetEasySetPreset" = 1 after).
BOOL InstallEasySetPresets(HANDLE printer, const WCHAR *modelPath, const WCHAR *folder);

extern "C" {
QV_EXPORT BOOL WINAPI SetEasySetPreset(LPCWSTR printerName);
QV_EXPORT BOOL WINAPI SetEasySetPresetByHandle(HANDLE printer);
}
