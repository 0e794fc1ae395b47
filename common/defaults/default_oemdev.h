// The default private settings block: the template overwritten, once per process, with the model's own
// default choices. Every step whose section the model lacks leaves the template value.
#pragma once

#include <windows.h>

#include <span>

#include "builtin_options.h"
#include "model_generation.h"
#include "model_info.h"
#include "model_records.h"
#include "oemdev.h"
#include "vmd_file.h"

// Library-wide defaults the per-page list and job retention dialogs read; they live outside the block.
struct LibraryDefaults {
  LONG nPerPageStaple;
  SHORT nPerPagePaperSrc;
  LONG nPerPagePrintType;
  SHORT nPerPageInsert;
  LONG nJobRetention;
};
LibraryDefaults &GetLibraryDefaults();

// Fills `block` (normally a copy of the template) from the model. `ownFlag` is 1 when the settings library
// builds its own default, 0 for the device-data library.
// The 2012 form (the PostScript plug-ins): PDL "PS", separator mode 2, auto trapping and black overprint in
// place of print-with-black, the profile location, no font download.
void BuildDefaultOEMDev(VmdFile *file, ModelInfo *info, OEMDEV *block, LONG ownFlag, LPCSTR localePaperKey,
                        LPCWSTR ownModulePath, LPCWSTR fontLibraryName,
                        ModelGeneration generation = ModelGeneration::k2016);

// The settings library's own default block, in the form of its generation (LibraryGeneration): the 2016 library
// with the font data library QVPDRJ1F.DLL beside `ownModulePath`, the 2012 library in the PostScript form without one.
void BuildLibraryDefaultOEMDev(VmdFile *file, ModelInfo *info, OEMDEV *block, LPCSTR localePaperKey,
                               LPCWSTR ownModulePath);

// 1 when "PaperSize" exists: the paper whose key equals `paperKey`, else the section's default record.
BOOL VmdReadDefaultPaperSize(VmdFile *file, const ModelInfo *info, LPCSTR paperKey, SHORT *paperCode,
                             PaperDetailRecord *record);
// 1 and the default of the section's numeric block, or 0.
BOOL VmdReadRangeDefault(VmdFile *file, LPCSTR section, LONG *value);
// 1 and the tray value of the tray feature's default key, or 0 (section missing or key unknown).
BOOL VmdReadDefaultTray(VmdFile *file, LPCSTR feature, SHORT *value);
// 1 and the value of the table row whose key equals the section's default key, or 0.
BOOL VmdReadDefaultOptionByte(VmdFile *file, LPCSTR section, std::span<const BuiltinOption> table, BYTE *value);
BOOL VmdReadDefaultOptionShort(VmdFile *file, LPCSTR section, std::span<const BuiltinOption> table, SHORT *value,
                               WCHAR *text);
// 1 when the section's default key is in the location list; the item's value goes to the settings the
// section stands for.
BOOL VmdReadDefaultLocation(VmdFile *file, LPCSTR section, const LongCommandOptionItem *list, OEMDEV *block);
void VmdLoadJobRetentionOptions(VmdFile *file, const ModelInfo *info);

// The value field of a section's default record (`at` 12 or 16 into the record); 0 when the section or its
// default record is missing.
BOOL VmdReadDefaultValue(VmdFile *file, LPCSTR section, DWORD at, LONG *value);
// The section's default key into a 32-byte field; 0 when there is none.
BOOL VmdReadDefaultKey(VmdFile *file, LPCSTR section, char (&key)[32]);

// The colour-matching, halftone, grey, RGB-profile (with its display text) and destination defaults of text,
// image and graphics, and the common RGB profile. The PostScript form (the device-data library's call, or the
// 2012 generation) takes an RGB profile default from all of its list's items, the PCL XL form from the first two.
void ReadDefaultObjectColours(VmdFile *file, OEMDEV *block, bool postscriptForm);

// The nine built-in font substitutions, with their checksums.
void SetBuiltinSubstitutionFonts(OEMDEV *block);
// Replaces the substitution list from the model's "XLFontSubList" through the device-font library beside
// the module; FALSE (and the list untouched) when that library cannot be used.
BOOL LoadSubstitutionFonts(LPCWSTR ownModulePath, VmdFile *file, LPCWSTR fontLibraryName, OEMDEV *block);

// The model's default watermarks: up to 20 records with a title, and the label of the empty choice.
constexpr DWORD kDefaultWatermarkCount = 20;
struct DefaultWatermarks {
  WatermarkRecord records[kDefaultWatermarkCount];
  DWORD count;
  WCHAR noneLabel[32];
};
void VmdLoadDefaultWatermarks(VmdFile *file, const ModelInfo *info, DefaultWatermarks *table);
// Title, text, font, style, size, colour (grey on a model without colour), angle, position and frame.
void FillWatermarkFromRecord(VmdFile *file, const WatermarkDetailRecord &r, const ModelInfo *info,
                             WatermarkRecord &w);

void InitDefaultTrayPaperInfo(const ModelInfo *info, OEMDEV *block);
void InitDefaultCoverOptions(const ModelInfo *info, OEMDEV *block);
