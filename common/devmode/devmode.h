// The driver DEVMODE, the working record that follows it through a property sheet or a job, the device-settings
// part of that record and the installed-option block inside it. All four are copied whole between the driver
// libraries, kept as printer data and sent through escapes, so every offset below is part of the format.
//
// The settings library's DEVMODE exports (Prc_*) build, check, reset and merge these records against the
// process's model: its model-info record, default private block and default option block (SetDevModeModel).
// A DEVMODE that comes from an application is outside input of any size: the checks and the merge read only the
// bytes it says it holds.
#pragma once

#include <windows.h>
#include <win/ddi.h>
#include <win/devmode.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "model_info.h"
#include "mono_driver.h"
#include "oemdev.h"
#include "paper_codes.h"

constexpr WORD kDevModeDriverVersion = 0x100;
constexpr WORD kDevModeDriverExtra = 7412;
constexpr DWORD kDevModeCheckDword = 0x28116119;
constexpr std::size_t kDriverDevModeSize = 7632;
constexpr std::size_t kFullDevModeSize = 8888;
constexpr std::size_t kDeviceSettingsSize = 1248;
constexpr std::size_t kDeviceOptionSize = 972;
constexpr std::size_t kDevModeBlockAt = 224;
constexpr std::size_t kDevModeChecksumAt = 7620;
constexpr std::size_t kDevModeCheckAt = 7624;
constexpr std::size_t kFullDevModeSettingsAt = 7640;

// The held paper codes of the paper list (the others are in paper_codes.h); sizes are tenths of a millimetre.
constexpr SHORT kPaperCustomFirst = 512;
constexpr SHORT kPaperCustomLast = 522;
constexpr LONG kPaperServerFormBase = 0x1000;  // + n: the n-th spooler form, from 1

#pragma pack(push, 1)

// Per-tray media settings; bytes 0-35 are carried whole and never set here.
struct SourceTrayEntry {
  BYTE reserved0[36];
  SHORT PaperSize;
  SHORT PaperDir;
  SHORT PaperType;
  SHORT PaperWeight;
  SHORT PaperColor;
  BYTE PaperPrePunched;
  BYTE reserved47;
};

// The printer's installed options and device-wide choices.
struct DeviceOptionBlock {
  SourceTrayEntry SourceTray[10];
  SHORT nEncryptionKey;
  BYTE EncryptionPass[73];  // as the password cipher stores it
  BYTE reserved555;
  SHORT nEncryptionPassLen;
  BYTE Tallyview;
  BYTE reserved559;
  SHORT AutoAcquisition;
  BYTE CustomAcquisition;
  BYTE reserved563;
  WCHAR IPAddress[64];
  DWORD OptionCount;  // at most 64
  DWORD Option[64];   // per device option of the model, the index of its selected value
  SHORT EMFSpool;
  SHORT DisplayConstMsg;
  SHORT UseServerForm;  // non-zero offers the spooler's forms as papers
  SHORT FirstSheetAll;
  SHORT HardSecurityMode;
  SHORT nDeviceWord962;  // read by the change checks; not written here
  SHORT nDeviceWord964;
  SHORT nConfirmFaxNumber;
  DWORD dwDeviceWord968;
};

// The graphics-driver interface's DEVHTINFO: flags, pattern size, resolution, then the colour description.
struct DeviceHalftoneInfo {
  DWORD HTFlags;
  DWORD HTPatternSize;
  DWORD DevPelsDPI;
  COLORINFO ColorInfo;
};

struct DeviceSettingsBlock {
  DeviceHalftoneInfo Halftone;
  DeviceOptionBlock Options;
  BYTE reserved1104[144];
};

struct DriverDevMode {
  DEVMODEW dm;
  BYTE reserved220[4];
  OEMDEV block;  // its checksum is DEVMODE offset 7620
  DWORD dwCheck;  // kDevModeCheckDword
  BYTE reserved7628[4];
};

struct FullDevMode {
  DriverDevMode devmode;
  BYTE reserved7632[8];
  DeviceSettingsBlock settings;
};

#pragma pack(pop)

static_assert(sizeof(SourceTrayEntry) == 48 && offsetof(SourceTrayEntry, PaperSize) == 36 &&
              offsetof(SourceTrayEntry, PaperPrePunched) == 46);
static_assert(sizeof(DeviceOptionBlock) == kDeviceOptionSize);
static_assert(offsetof(DeviceOptionBlock, nEncryptionKey) == 480 && offsetof(DeviceOptionBlock, EncryptionPass) == 482 &&
              offsetof(DeviceOptionBlock, nEncryptionPassLen) == 556 && offsetof(DeviceOptionBlock, Tallyview) == 558 &&
              offsetof(DeviceOptionBlock, AutoAcquisition) == 560 &&
              offsetof(DeviceOptionBlock, CustomAcquisition) == 562 && offsetof(DeviceOptionBlock, IPAddress) == 564 &&
              offsetof(DeviceOptionBlock, OptionCount) == 692 && offsetof(DeviceOptionBlock, Option) == 696 &&
              offsetof(DeviceOptionBlock, EMFSpool) == 952 && offsetof(DeviceOptionBlock, UseServerForm) == 956 &&
              offsetof(DeviceOptionBlock, HardSecurityMode) == 960 &&
              offsetof(DeviceOptionBlock, nConfirmFaxNumber) == 966 &&
              offsetof(DeviceOptionBlock, dwDeviceWord968) == 968);
static_assert(sizeof(DeviceHalftoneInfo) == 132);
static_assert(sizeof(DeviceSettingsBlock) == kDeviceSettingsSize && offsetof(DeviceSettingsBlock, Options) == 132 &&
              offsetof(DeviceSettingsBlock, reserved1104) == 1104);
static_assert(sizeof(DriverDevMode) == kDriverDevModeSize && offsetof(DriverDevMode, block) == kDevModeBlockAt &&
              offsetof(DriverDevMode, block.dwChecksum) == kDevModeChecksumAt &&
              offsetof(DriverDevMode, dwCheck) == kDevModeCheckAt);
static_assert(sizeof(FullDevMode) == kFullDevModeSize && offsetof(FullDevMode, settings) == kFullDevModeSettingsAt &&
              offsetof(FullDevMode, settings.Options) == 7772);

// ---- The process's model ----------------------------------------------------------------------------------

struct DeviceOptionFeature;
// The device-data library's capability answer: non-zero when it answered, with the result in *result.
using DeviceDataCapabilitiesFn = BOOL(WINAPI *)(const ModelInfo *info, const DeviceOptionFeature *deviceOptions,
                                                const OEMDEV *block, const DeviceOptionBlock *options,
                                                WORD capability, void *output, LONG *result);

// What the DEVMODE functions consult. The settings library's start-up fills it once the model data is loaded;
// the blocks stay the caller's and must outlive their use.
struct DevModeModel {
  const ModelInfo *info = nullptr;
  OEMDEV *defaultBlock = nullptr;  // rewritten by reloadDefaultBlock
  const DeviceOptionBlock *defaultOptions = nullptr;
  // Re-applies the user's locale paper to *defaultBlock from the model file (the library's
  // ReloadDefaultOEMDev); none leaves the block as it is.
  void (*reloadDefaultBlock)() = nullptr;
  const DeviceOptionFeature *deviceOptions = nullptr;  // the model's device options, with their values
  // Asked first by Prc_DeviceCapabilities (the bound device-data library); none skips it.
  DeviceDataCapabilitiesFn deviceCapabilities = nullptr;
};
void SetDevModeModel(const DevModeModel &model);
// What GetDevModeModel runs first: the library's once-only start-up that sets the model.
void SetDevModeStartUp(void (*startUp)());
const DevModeModel &GetDevModeModel();
// The printable width (tenths of a millimetre) of the machine the device options select ("OpMachine"'s
// "PrintableWidth"), else the model's.
LONG GetPrintableWidth(const DevModeModel &model, const DeviceOptionBlock *options);

// ---- Validity and sealing ---------------------------------------------------------------------------------

enum class DevModeFault {
  None,
  ShortBuffer,     // fewer bytes than a driver DEVMODE
  BadSpecVersion,
  BadSize,         // dmSize is not 220
  BadDriverExtra,  // dmDriverExtra is not 7412
  BadDriverVersion,
  BadCheckDword,
  BadBlock,        // block size, model id, PDL name or checksum
};

// A DEVMODE is the driver's own only when every test holds; `reference` names the model id and PDL name.
// The UI driver also tests the driver version, the render core does not.
DevModeFault CheckDriverDevMode(std::span<const BYTE> bytes, const OEMDEV &reference, bool checkDriverVersion);
// The same for a DEVMODE pointer, which holds dmSize + dmDriverExtra bytes; false for null.
bool IsValidDriverDevMode(const DEVMODEW *dm, bool checkDriverVersion);
// Stores the block checksum and the check dword: the last step before a DEVMODE leaves.
void SealDriverDevMode(DriverDevMode *dm);

// ---- Exports of the settings library ----------------------------------------------------------------------

extern "C" {
QV_EXPORT DWORD WINAPI Prc_GetDriverVersion();
QV_EXPORT BOOL WINAPI Prc_ResetDocDMode(DEVMODEW *dm, OEMDEV *block, ULONG_PTR reserved, LPCWSTR printerName);
QV_EXPORT BOOL WINAPI Prc_ResetDevDMode(DeviceSettingsBlock *settings, ULONG_PTR ignored1, LPCWSTR ignored2);
QV_EXPORT void WINAPI Prc_ResetDevOption(DeviceOptionBlock *options);
QV_EXPORT BOOL WINAPI Prc_UpdateCmnDModeArea(DEVMODEW *dm, OEMDEV *block, const DeviceSettingsBlock *settings,
                                             ULONG_PTR reserved, LPCWSTR printerName);
QV_EXPORT BOOL WINAPI Prc_MergeDMode(DEVMODEW *target, OEMDEV *block, ULONG_PTR reserved, const DEVMODEW *incoming,
                                     LPCWSTR printerName, const DeviceOptionBlock *options);
QV_EXPORT void WINAPI Prc_NormalizeDMode();
// The answer to a DeviceCapabilities index for the working record; -1 for an index without one, or for a null
// DEVMODE or block. With a null output the list indices only count.
QV_EXPORT DWORD WINAPI Prc_DeviceCapabilities(DEVMODEW *dm, OEMDEV *block, DeviceSettingsBlock *settings,
                                              ULONG_PTR reserved, WORD capability, void *output);
}

// The merge over an incoming DEVMODE given as bytes: only the public fields that lie inside them (and inside its
// dmSize) take part; fewer bytes than reach dmFields merge nothing. FALSE when nothing was merged.
BOOL MergeDevModeBytes(DEVMODEW *target, OEMDEV *block, std::span<const BYTE> incoming, LPCWSTR printerName,
                       const DeviceOptionBlock *options);

// ---- Paper lookups over the combined list: model papers, custom papers, offered spooler forms ----------------

// Position of the code, or -1. Custom papers and forms come through the block's printer-handle slot; forms
// count only with device settings whose UseServerForm is set.
LONG FindModelPaperIndex(const DEVMODEW *dm, const OEMDEV *block, const DeviceSettingsBlock *settings,
                         ULONG_PTR reserved, LONG paperCode);
// The code at a position; past every list, the block's nPaperSize.
LONG GetPaperCodeAt(const DEVMODEW *dm, const OEMDEV *block, const DeviceSettingsBlock *settings, ULONG_PTR reserved,
                    LONG position);
// The paper's name, cut to capacity - 1 characters and terminated; FALSE (and an empty text) for no paper.
BOOL GetPaperSizeName(const DEVMODEW *dm, const OEMDEV *block, const DeviceSettingsBlock *settings,
                      ULONG_PTR reserved, LONG position, WCHAR *buffer, DWORD capacity);
BOOL GetPaperSizeCode(const DEVMODEW *dm, const OEMDEV *block, const DeviceSettingsBlock *settings,
                      ULONG_PTR reserved, LONG position, LONG *width, LONG *length);
// Side 0 the document paper, 1 the output paper. 0 only for a code in no table.
BOOL GetPaperDimensions(const DEVMODEW *dm, const OEMDEV *block, const DeviceSettingsBlock *settings,
                        ULONG_PTR reserved, LONG paperCode, int side, LONG *width, LONG *length, LONG *left,
                        LONG *top, LONG *right, LONG *bottom);
// The zoom percentage that fits the document paper's printable area on the output paper; 100 when a size is
// unknown.
LONG GetAutoZoomRatio(const DEVMODEW *dm, const OEMDEV *block, ULONG_PTR reserved);

// ---- Mono drivers -----------------------------------------------------------------------------------------

// IsMonoDriver and ForceMonoSettings (mono_driver.h).

// ---- Public duplex ----------------------------------------------------------------------------------------

// The model-default rule for dmDuplex (first matching line wins); sets *changed when dmDuplex changed.
SHORT GetDuplexMode(const DEVMODEW *dm, const OEMDEV *block, BOOL *changed);

// ---- The device settings as printer data ------------------------------------------------------------------

// "Private DevMode01" holds bytes 0-1023, "Private DevMode02" the rest.
BOOL WriteDeviceSettingsData(HANDLE printer, const DeviceSettingsBlock *settings);
// Zeroes the block, then reads the chunks; FALSE with the thread's last error at the first failed read.
BOOL ReadDeviceSettingsData(HANDLE printer, DeviceSettingsBlock *settings);
// The stored option part, or the model's default options when the first value is missing. 0 on success, 4 on
// any other failure. The 2012 library reads its "DevOption" value (972 bytes) instead.
DWORD ReadStoredDeviceOptions(HANDLE printer, DeviceOptionBlock *options);
struct DeviceOptionFeature;
struct DeviceOptionSelections;
struct VmdFile;
// The default device-option block: the model's default choice per device option (none without `selections`),
// each tray's paper and media and the feature defaults the model file gives.
DeviceOptionBlock BuildDefaultDeviceOptionBlock(VmdFile *file, LPCSTR localePaperKey,
                                                const DeviceOptionSelections *selections);
// The 2012 plug-ins' "LDCol": 1 when the model's collate row 1 says the device collates (mode -1), or collates
// with storage (mode 1) and the block selects the hard disk ("EnaOpHDD") or the memory card
// ("EnaOpMemoryCard1COK"); else 0. The flag is not read.
DWORD ComputeLdColValue(const ModelInfo *model, const DeviceOptionFeature *options, BOOL flag, const DeviceOptionBlock *block);
// What the UI driver and the render core accept: both values read and 1248 bytes in all. FALSE leaves the
// block zeroed.
BOOL ReadPrivateDevModePrinterData(HANDLE printer, DeviceSettingsBlock *settings);
// The UI driver's store of the printer's default device settings, in the same two values.
BOOL SavePrivateDevModePrinterData(HANDLE printer, const DeviceSettingsBlock *settings);
