// QVPDRA1G's parts: the module's per-process tables, the renderer object, the per-device state with its hooks,
// the escapes and output path, and the private DEVMODE block.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_texts.h"
#include "device_options.h"
#include "model_info.h"
#include "oem_ps_pdev.h"
#include "oemdev.h"
#include "vmd_file.h"
#include "win/printoem_ps.h"

namespace qv::ps {

// ---- Per-process tables, built once at the first DllGetClassObject and read-only after ----------------------
struct SeparatorLabel {
  std::u16string key;
  std::string label, font;
  LONG size = 0;
};
struct ColourCommand {
  std::string name;
  std::vector<std::pair<std::string, std::string>> pairs;  // {text A, text B}
};
std::vector<SeparatorLabel> BuiltinSeparatorLabels();
struct ModelTables {
  ModelInfo *model = nullptr;            // null: the model file was missing or unreadable
  DeviceOptionFeature *device_options = nullptr;
  DeviceOptionSelections default_option_choices{};  // each device option's default value, as initialisation stores it
  OEMDEV defaults{};                     // the private block's defaults template
  int16_t default_paper = -1;
  std::string paper_key;                 // the locale's default paper, as the model file names it
  UINT code_page = 0;                    // 0: the system ANSI code page
  std::u16string vendor = u"VELDRA QUORSEN";
  qv::render::ModelCommandTables commands;  // the command-macro file's sections
  std::vector<SeparatorLabel> separator_labels = BuiltinSeparatorLabels();
  std::vector<ColourCommand> colour_commands;
  // The colour sets in the one writer's form (pairs ended by an empty key, sets by an empty name), pointing
  // into `colour_pairs`.
  std::vector<std::vector<ColorCommandPair>> colour_pairs;
  std::vector<ColorModeCommands> colour_sets;
};
const ModelTables &Tables();
// Runs the per-process start-up once; concurrent first callers wait for the one that runs it.
void EnsureStartup();
// The folder of the model files and siblings: the plug-in's own, with a trailing backslash.
std::u16string OwnFolder();
// For tests: load the tables from another folder (before the first start-up) and free them again.
void LoadTablesFrom(const std::u16string &folder);
void FreeTables();
// Model file and macro file readers; each leaves what it could not read empty.
void LoadModelFile(const std::u16string &path, ModelTables &t);
void LoadMacroFile(const std::u16string &path, ModelTables &t);
void LoadModelData(VmdFile *file, const std::u16string &folder, ModelTables &t);
void LoadMacroData(VmdFile *file, ModelTables &t);
UINT CountryCodePage(LONG index);

// ---- Module counts ------------------------------------------------------------------------------------------
extern LONG g_locks, g_objects;

// ---- The renderer object --------------------------------------------------------------------------------------
IPrintOemPS2 *NewRenderer();  // reference count 1; null without memory

// ---- Per-device state and hooks --------------------------------------------------------------------------------
struct HookRow {
  ULONG index;
  PFN hook;
};
extern const DRVFN kHookTable[kOemPsHookCount];
OemPsPdev *EnablePdevBody(PDEVOBJ pdevobj, PWSTR printer, ULONG cjGdiInfo, GDIINFO *gdi, ULONG cjDevInfo,
                          DEVINFO *dev, PDRVENABLEDATA pded);
void DisablePdevBody(PDEVOBJ pdevobj);
BOOL ResetPdevBody(PDEVOBJ old_obj, PDEVOBJ new_obj);
bool DuplexCapable(const ModelInfo *model, const OEMDEV &block, const DEVMODEW *pub);
OemPsPdev *PdevOf(PDEVOBJ pdevobj);

// ---- Escapes and the output path ------------------------------------------------------------------------------
HRESULT WriteJobBytes(PDEVOBJ pdevobj, PVOID buf, DWORD cb, PDWORD written);
bool OverlayCreationJob(PDEVOBJ pdevobj);
// An overlay-creation job: its prolog, setup and pages are wrapped so that a replay draws only the first page's
// marks, and it writes no job header.
bool CreationWrap(PDEVOBJ pdevobj);

// ---- Injection: what Command writes at a DSC place --------------------------------------------------------------
bool InjectAt(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, DWORD index);
// The PJL job header (BEGINSTREAM) and the "EndJob" command of every "Trailer" group (ENDSTREAM).
void WriteJobHeader(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);
void WriteEndJobCommands(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);

// ---- N-up sheets ------------------------------------------------------------------------------------------------
// The procedure set (ENDPROLOG) for a page layout code, the first page's orientation and the pages a sheet holds.
std::string NupProcsetText(int32_t layout, bool first_portrait, uint32_t factor);
// The sheet's parameter lines (BEGINPAGESETUP at a sheet start): first cell, border, image and binding shift,
// the divisor and the binding reduction rate.
std::string NupPageParameterText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev);
// Whether the page being set up starts a sheet face of the job's N-up code.
bool NupSheetStart(const OemPsPdev &pdev);
// The N-up lines of an injection place; nothing for a job of one page a sheet.
bool WriteNupAt(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, DWORD index);
// At a sheet start of an N-up job after its first page: the finished sheet shown.
bool WriteNupSheetEnd(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);
// At a sheet start of an N-up job: the sheet's parameter lines, after the placement's.
bool WriteNupSheetStart(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);

// The user, host and access number a separator page names, in the model's code page.
struct JobIdentityTexts {
  std::string user, host, charge;
  std::string printer;  // the printer's name, at the page's foot
};

// ---- Watermark ---------------------------------------------------------------------------------------------------
// A matrix named `name` from the plug-in's device pixels onto a paper laid out as `portrait` or not.
struct PaperGeometry;
std::string PaperMatrixText(const char *name, const PaperGeometry &g, const OEMDEV &b, bool portrait);
// `wmsetup`: the plug-in's device pixels onto the job's paper, from its model entry's length and margins.
std::string WatermarkMatrixText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub);
// The fill pattern in the watermark's colour (grey when monochrome) and its cell size for the N-up code.
std::string WatermarkPatternText(const OEMDEV &b, int32_t nup_code);
// The matrix at ENDSETUP and after a reset, the watermark block at SHOWPAGE.
bool WriteWatermarkAt(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, DWORD index);

// ---- Page placement --------------------------------------------------------------------------------------------
struct PlacementShift {
  LONG x = 0, y = 0;  // device pixels, y down
};
// The image shift of the sheet face being printed (0, 0 unless the driver makes it and the block asks).
PlacementShift ImageShiftOf(const ModelInfo *model, const OEMDEV &b, const OemPsPdev &pdev);
// The binding margin's shift; with the binding reduction the reduced page's offset in the printable area.
PlacementShift BindingShiftOf(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev);
// The binding reduction rate, 1,000,000 being 1.0 (also without the reduction), and its text ("0.950000").
LONG BindingReductionRate(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev);
std::string FixedRateText(LONG rate);
// At a sheet start: the page fit onto the printable area (empty where the driver scales onto another output
// paper) and the 180-degree turn.
std::string PageFitText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev);
std::string Rotate180Text(const OEMDEV &b, const OemPsPdev &pdev);
// At the end of the setup: the clip operators kept under their "real" names.
std::string ClipSaveText();
// At the end of a page's setup: the shift, the fit-to-paper centring and the clip operators bound to the
// printable rectangle; then (after overlays laid under the page) the binding reduction and the zoom.
std::string PageShiftText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev);
std::string PageScaleText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev);
// The placement lines of an injection place (ENDSETUP, a sheet start's BEGINPAGESETUP, ENDPAGESETUP's shift),
// and ENDPAGESETUP's reduction and zoom.
bool WritePlacementAt(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, DWORD index);
bool WritePageScale(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);

// ---- Soft overlay forms ----------------------------------------------------------------------------------------
// The body of a registered form file: an absolute local path, the 2012 magic with a header of its version's
// size, at most 64 MB; nullopt for anything else.
std::optional<std::string> ReadSoftOverlayBody(const std::u16string &path);
// The replay of a body: inside a save, up to its first page's status line.
std::string SoftOverlayText(std::string_view body);
// Whether sheet `sheet` (from 1; `first` the document's first) takes the overlay under rule nOverlay, and the
// form list position it takes (-1 none).
bool SheetTakesOverlay(BYTE rule, uint32_t sheet, bool first);
LONG OverlayFormForSheet(const OEMDEV &b, uint32_t sheet, bool first);
// "Form<position + 1>" of the user's list replayed into the stream; nothing when it cannot be read.
bool WriteSoftOverlayForm(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, LONG position);
// `ovlsetup` (the form's device pixels onto the sheet) and the form's image and binding shift `ovlimageshift`.
std::string OverlayMatrixText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, bool portrait);
std::string OverlayImageShiftText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &p);
// The overlay inserts of an injection place: a finished N-up sheet's form and the sheet's matrix and shift
// (BEGINPAGESETUP), the form under the page (ENDPAGESETUP), over the page (SHOWPAGE), the
// last N-up sheet's (TRAILER).
bool WriteOverlayAt(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, DWORD index);
// A model whose forms the device holds: its "PrinterOverlay" command at the sheets the rule names.
bool WritePrinterOverlayCommand(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);
// The lines a creation job's setup ends with: its replay draws in the replaying job's overlay matrix.
extern const char *const kCreationOverlaySetup;

// ---- Device commands of the "BeginPage" groups ------------------------------------------------------------------
// The texts BEGINSETUP writes, in group order, for the block, the public part and the N-up code.
std::vector<std::string> FeatureCommandTexts(const ModelTables &t, const OEMDEV &b, const DEVMODEW *pub, int32_t nup);
// The texts of one group's record named `key` (a "Macro" record: its macro's texts), each on its own line.
std::vector<std::string> GroupCommandTexts(const ModelTables &t, const qv::render::ModelCommandGroup &g,
                                           const std::string &key, const OEMDEV &b);
// The job's feature commands through the driver's writer (BEGINSETUP, and before a separator end page).
bool WriteFeatureCommands(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);
// Bytes through the driver's writer; false when it took fewer.
bool WriteSpool(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, std::string_view text);
// Text as it may stand between the parentheses of a PostScript string: ( ) \ escaped, others as octal.
std::string PsStringText(std::string_view text);

// ---- Separator pages ----------------------------------------------------------------------------------------
// The tray's command of the "BP_InTray" group; nothing when the group, row or command is missing.
bool SelectInputTray(LONG tray, PDEVOBJ pdevobj, const OEMDEV &b, IPrintOemDriverPS *driver);
// The separator start page (`end` false) or end page with the job's values, as written to the stream.
std::string BannerPageText(const ModelTables &t, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev,
                           const JobIdentityTexts &id, bool end, bool duplex_capable);
// The separator pages at ENDSETUP (before the job), TRAILER and EOF (after it).
bool WriteSeparatorAt(PDEVOBJ pdevobj, IPrintOemDriverPS *driver, DWORD index);
// The separator start page still owed (mode 2, not yet written), as at ENDSETUP but without the covers.
bool WriteSeparatorStartPage(PDEVOBJ pdevobj, IPrintOemDriverPS *driver);

// An unescaped command text with its "%s{(key),N}" placeholders replaced; nullopt when it must not be written.
std::optional<std::string> ExpandDeviceCommand(const ModelInfo *model, const OEMDEV &b, std::string_view text);
// Device storage folders by source type; null for a type without one.
const char *GetOverlayLocation(LONG type);
const char *GetProfileLocation(LONG type);
// 1 portrait, 2 landscape: the orientation PCL data in the job is told to take.
LONG GetPclOrientationKind(const ModelInfo *model, BYTE orientation, const OEMDEV &b, int32_t nup);

// The printer's per-user key of `vendor` (HKEY_CURRENT_USER "Software\<vendor>\<driver>\<printer>[\<sub>]").
struct UserKey {
  HKEY h = nullptr;
  ~UserKey();
};
bool OpenUserKey(HANDLE printer, const std::u16string &vendor, const char16_t *sub, UserKey &key);
// The value when it has the type and at most `room` bytes; its size, or -1.
LONG ReadUserKeyValue(HKEY key, const char16_t *name, DWORD want_type, void *out, DWORD room);
bool ReadUserKeyDword(HKEY key, const char16_t *name, DWORD *value);
// A REG_SZ value of at most `max_bytes` whose text ends inside it.
bool ReadUserKeyText(HKEY key, const char16_t *name, DWORD max_bytes, std::u16string *text);
// A 32-bit value of the printer's per-user key.
bool ReadUserDword(HANDLE printer, const std::u16string &vendor, const char16_t *name, DWORD *value);
// A REG_SZ value of the same key of at most `max_bytes` whose text ends inside it.
bool ReadUserText(HANDLE printer, const char16_t *name, DWORD max_bytes, std::u16string *text);

// ---- The private DEVMODE block --------------------------------------------------------------------------------
// Both plug-ins answer DevMode alike, each from its own module's tables; the two-argument form reads this
// module's.
HRESULT HandleOemDevMode(const ModelTables &t, DWORD mode, POEMDMPARAM param);
HRESULT HandleOemDevMode(DWORD mode, POEMDMPARAM param);
BOOL ValidateOEMDev(const DEVMODEW *pub, const BYTE *block, const OEMDEV &defaults);
// The binding position for the model's binding edges and the layout's turn; TRUE when it changed nBinding.
BOOL NormalizeBindingPosition(const ModelInfo *model, OEMDEV &b);
// A printer-overlay model without a stored form list drops the block's overlay choice.
void DropOverlayWithoutForms(const ModelInfo *model, const std::u16string &vendor, HANDLE printer, OEMDEV &b);
// An output paper following a document paper the model cannot put out becomes the defaults' paper.
void FixOutputPaper(const ModelInfo *model, const OEMDEV &defaults, OEMDEV &b);
// The mono values when the printer's driver name ends "Mono" (the printer named by the public part when no
// handle is given).
void ApplyMonoDriverDefaults(OEMDEV &b, HANDLE printer, const DEVMODEW *pub);
// Whether a public paper code may stand: 0, custom, a model paper, or a spooler form that is usable and a user
// form (any form with the all-forms switch); `form_size` gets a form's size in tenths of a millimetre.
bool IsPaperSizeIdSupported(const ModelInfo *model, HANDLE printer, LONG code, bool all_forms,
                            SIZE *form_size = nullptr);

}  // namespace qv::ps
