// The shared settings helpers. Printer and registry readers return FALSE (or an empty text) on any spooler or
// registry failure and leave their buffers terminated; the rest are pure.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "message_texts.h"
#include "model_info.h"
#include "oemdev.h"
#include "vmd_file.h"

// ---- Text ----

// `length` bytes of code-page-1252 text into UTF-8, NUL-terminated within `capacity` bytes. FALSE for a null or
// empty buffer, when memory is short, when the text does not fit, or when the conversion yields nothing.
BOOL ConvertAnsiToUtf8(int length, char *out, int capacity, const char *text);

// ---- Operating system and locale ----

// Whether a program path names Excel: its file name's base "EXCEL" and extension ".EXE", without regard to case
// (so neither EXCEL.COM nor EXCELX.EXE).
bool IsExcelProgramPath(std::u16string_view path);
// TRUE when the process's program is Excel (IsExcelProgramPath over GetModuleFileNameW of the process).
BOOL IsHostExcel();

// -1, or 0 (NT 4) to 4 (anything after XP's generation).
int GetOsVersionClass();
BOOL IsVistaOrLater();
// The user locale measures in inches (LOCALE_IMEASURE 1); FALSE for metric or when unavailable.
BOOL IsUsMeasureLocale();

// The key of the locale's default paper: the first paper row whose country list holds the user's country code,
// else the row of the model file's "PaperSize" default code; empty when neither is found.
std::string GetLocaleDefaultPaperKey(const ModelInfo *model, VmdFile *file);
// The default code of the model file's "PaperSize" section when positive, else -1.
LONG VmdReadLocalePaperSection(VmdFile *file);
// Lays the locale's default paper and unit over `block` (the model's default block): its code, size and
// margins, the user-defined sizes in both units, and the four unit bytes.
void ApplyLocalePaperDefaults(const ModelInfo *model, VmdFile *file, OEMDEV *block);
// The paper code the last ApplyLocalePaperDefaults found (0 before any).
SHORT GetRememberedDefaultPaperCode();
// The locale's default paper key into `buffer` (cut to capacity - 1 and terminated) when one is given; returns
// the key's length plus 1.
DWORD CopyDefaultInPaperKey(const ModelInfo *model, VmdFile *file, char *buffer, DWORD capacity);

// ---- Printer, driver, company and language ----

BOOL GetPrinterName(HANDLE printer, WCHAR *buffer, DWORD capacity);
// The driver's name into a 260-character buffer, zeroed first.
BOOL GetDriverName(HANDLE printer, WCHAR *buffer);
// A process-wide 260-character buffer with the driver's name (empty on failure), overwritten by each call.
const WCHAR *GetDriverNameForExport(HANDLE printer);
// TRUE for a connection to a printer another computer shares (no local printer key).
BOOL IsPrinterConnection(HANDLE printer);
BOOL IsRawOnlyPrinter(HANDLE printer);
// The company name, the first component of the per-user key, cut to count - 1 characters.
void CopyCompanyName(WCHAR *buffer, UINT count);

// "EN-US", "JA", ... for a language identifier, or its four upper-case hex digits when the table lacks it.
std::u16string LanguageCodeName(LONG languageId);
// A process-wide 64-character buffer holding LanguageCodeName of the model's language; the same buffer always.
const WCHAR *GetLanguageCodeName(const ModelInfo *model);

// ---- ExcelJobCtrl, a per-user REG_DWORD in "Software\<company>\<driver>\<printer>" ----

// Presets `value` with the model's default; TRUE and the stored value when the user has one.
BOOL ReadExcelJobCtrl(HANDLE printer, LONG *value, const ModelInfo *model);
LONG GetExcelJobCtrl(HANDLE printer, const ModelInfo *model);
// Writes the value into the user's existing key (it is not created).
BOOL WriteExcelJobCtrl(HANDLE printer, LONG value);

// ---- Sheet defaults ----

// TRUE when the printer data "DefaultOEMDEV" reads with exactly 7400 bytes; copies it when `block` is given.
BOOL ReadDefaultOEMDev(HANDLE printer, OEMDEV *block);

// ---- N-up kind of the page-layout choices ----

// The 2012 library counts a square paper as portrait, except on Windows NT 4.0 (OS class 0).
bool SquarePaperCountsAsPortrait();
// nOrientation portrait, or under SquarePaperCountsAsPortrait a square document paper (or, with `withOutputPaper`,
// a square output paper).
bool IsEffectivePortrait(const OEMDEV &block, bool withOutputPaper = false);

// 0 for 2-up of a portrait document, 1 for 2-up of a landscape one, 2 for 4- to 16-up, -1 otherwise (no N-up, a
// poster kind or an unknown kind). Portrait as IsEffectivePortrait of the document paper.
int GetNupKind(const OEMDEV &block);

// ---- Page-number preview ----

// By bPN_PageNumFormat: 1 "<start>/<previewText>" (the model's "DPE_PN_Preview_PageNum" text), 2 "<start>",
// 3 "-<start>-", 4 "<chapter>-<start>", any other "P<start>".
std::u16string PageNumberPreviewText(const OEMDEV &block, const WCHAR *previewText);
// Sets the control's text to PageNumberPreviewText of the working block.
void FormatPageNumberText(HWND dialog, const OEMDEV &block, int controlId, const WCHAR *previewText);

// ---- Message slots ----

// The length of slot `index` of a text pool; 0 for an index outside 0 to 998.
int GetMessageSlotLength(qv::stores::TextPool pool, int index);
// A warning box with the two "MessageStr" slots as caption and text; FALSE, with no box, when either is empty.
BOOL ShowMessageSlots(HWND owner, int captionSlot, int textSlot);

// ---- Exports the settings library gives its siblings ----

// `SetDispStringSingle` (module, section, key, destination): the text of item `key` of model section `section` in
// the model file beside `module`, into a destination of kDisplayTextChars + 1 characters; FALSE when the file,
// section or key is missing. One declaration for the library and the UI driver.
inline constexpr DWORD kDisplayTextChars = 290;
using SetDispStringSingleFn = BOOL(WINAPI *)(HINSTANCE module, LPCSTR section, LPCSTR key, WCHAR *dest);

// Loads `path` with the activation context of `own`'s manifest (resource 2) active, so the library sees the
// side-by-side assemblies `own` sees; a module without a manifest loads it plainly.
HMODULE LoadLibraryInContextOf(HMODULE own, const char16_t *path);
