// The settings serializer: moves a whole set of driver settings between memory (an EasySetRecord) and a
// settings document. Each section family is one routine that writes the document from memory (direction
// kSerializeWrite) or reads memory from the document (kSerializeRead), so the two directions cannot disagree on
// a key. A routine goes on after a failed key and returns FALSE with the last key's error at the end.
//
// Documents come from outside: every count a document gives is checked against what its store keeps before
// anything is allocated, and fixed arrays (64 option values, 10 custom papers) are never read past.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "custom_paper.h"
#include "devmode.h"
#include "device_options.h"
#include "ini_doc.h"
#include "inter_sheet_list.h"
#include "oemdev.h"
#include "oemdev_access.h"
#include "watermark_store.h"

inline constexpr int kSerializeWrite = 1;
inline constexpr int kSerializeRead = 0;

// What a document may list, as the stores keep it; a count above these (or below 0) fails its section.
inline constexpr LONG kMaxDocumentPublicWatermarks = 30;
inline constexpr LONG kMaxDocumentPrivateWatermarks = 20;
inline constexpr LONG kMaxDocumentOrderEntries = 50;
inline constexpr LONG kMaxDocumentSheetPages = 9999;
inline constexpr LONG kMaxDocumentForms = 999;
inline constexpr DWORD kMaxDocumentOptions = 64;

#pragma pack(push, 1)
// The stored Easy Set header, kept in front of every Easy Set's settings text.
struct EasySetHeader {
  char magic[4];  // "VQES"
  DWORD version;  // 1, the document's "versionnum"
  WCHAR name[32];
  WCHAR comment[256];
  WCHAR model[32];
  WCHAR driverVersion[16];
  WCHAR system[32];
  WCHAR language[8];
  BYTE restoreFlags[8];
  WORD fixed;
  WORD iconShown;
  WORD iconNumber;
  WORD reserved774;
  DWORD textLength;  // bytes of the UTF-16 settings text that follows
};
#pragma pack(pop)
static_assert(sizeof(EasySetHeader) == 780 && offsetof(EasySetHeader, version) == 4 &&
              offsetof(EasySetHeader, name) == 8 && offsetof(EasySetHeader, comment) == 72 &&
              offsetof(EasySetHeader, model) == 584 && offsetof(EasySetHeader, driverVersion) == 648 &&
              offsetof(EasySetHeader, system) == 680 && offsetof(EasySetHeader, language) == 744 &&
              offsetof(EasySetHeader, restoreFlags) == 760 && offsetof(EasySetHeader, fixed) == 768 &&
              offsetof(EasySetHeader, textLength) == 776);

// Restore flags, by index: which parts of a document a read takes.
enum RestoreFlag : int {
  kRestorePaper = 0,      // orientation, paper size and margins
  kRestoreCopies = 1,
  kRestorePaperTypes = 2,
  kRestoreOverlay = 3,
  kRestoreInterSheets = 4,
  kRestoreWatermarks = 5,  // private list and order
  kRestorePublicWatermarks = 6,  // with kRestoreWatermarks
};

// An in-memory Easy Set entry: the header, then (at the first pointer-aligned place after it) its text.
struct EasySetEntryHead {
  EasySetHeader header;
  const WCHAR *text;
};
static_assert(offsetof(EasySetEntryHead, text) == 784);

// A preset Easy Set named by the model data.
struct EasySetPresetEntry {
  char fileName[64];
  WCHAR name[32];
  WCHAR comment[256];
};

// One overlay form of a document: a form file's path, or a device overlay (name, form name, source type).
struct EasySetForm {
  WCHAR szPath[520];
  char szFname[41];
  char szFormName[64];
  LONG dwSrcType;
};

// A printer-resident colour profile, carried for the Easy Set lists only.
struct EasySetProfile {
  BYTE bytes[172];
};

struct EasySetRecord {
  EasySetHeader header;
  OEMDEV *block;  // not owned
  qv::stores::InterSheetList *interSheets[10];
  // The lists are LocalAlloc'ed (the stores hand theirs out so); inter-sheet lists are the store's own.
  EasySetForm *forms;
  DWORD formCount;
  qv::stores::WatermarkRecord *publicWatermarks;
  DWORD publicCount;
  qv::stores::WatermarkRecord *privateWatermarks;
  DWORD privateCount;
  qv::stores::WatermarkOrderEntry *watermarkOrder;
  DWORD orderCount;
  EasySetProfile *rgbSourceProfiles;
  DWORD rgbSourceCount;
  EasySetProfile *simulationProfiles;
  DWORD simulationCount;
  EasySetProfile *destinationProfiles;
  DWORD destinationCount;
  DeviceOptionBlock deviceOptions;
  qv::stores::CustomPaperData customPaper;
  DWORD excelJobCtrl;
  const FixSettingData *fixedSettings;  // or null
};

// The compositions.
BOOL SerializeEasySet(int direction, IniDoc *doc, EasySetRecord *record);
BOOL SerializeDeviceSettings(int direction, IniDoc *doc, EasySetRecord *record);
// A record for an in-memory Easy Set entry whose text is read into `block` as the header's restore flags allow;
// a "Mono" driver's colour fields are forced afterwards. Null with the error when the text does not parse or
// read; the caller releases the record with FreeEasySetRecord and then delete.
EasySetRecord *EasySetFromText(HANDLE printer, const EasySetEntryHead *entry, OEMDEV *block);
// Frees the lists the record holds (and empties their slots); neither the record nor the block.
void FreeEasySetRecord(EasySetRecord *record);

// The section routines.
BOOL SerializeDriverInfo(int direction, IniDoc *doc, EasySetHeader *header, const EasySetPresetEntry *preset,
                         BOOL *usedPreset);
BOOL SerializeOEMDev(int direction, IniDoc *doc, BOOL withOutputMethod, OEMDEV *block, const BYTE *restoreFlags,
                     const FixSettingData *fixedSettings);
BOOL SerializeInterSheets(int direction, IniDoc *doc, EasySetRecord *record, const BYTE *restoreFlags);
BOOL SerializeOverlayForms(int direction, IniDoc *doc, EasySetRecord *record, const BYTE *restoreFlags);
// selector 1: Watermark_Public, 0: Watermark_Private.
BOOL SerializeWatermarks(int direction, IniDoc *doc, int selector, EasySetRecord *record, const BYTE *restoreFlags);
BOOL SerializeWatermarkOrder(int direction, IniDoc *doc, EasySetRecord *record, const BYTE *restoreFlags);
BOOL SerializeSourceTrays(int direction, IniDoc *doc, EasySetRecord *record);
BOOL SerializeInitialSetting(int direction, IniDoc *doc, EasySetRecord *record);
BOOL SerializeCustomPaper(int direction, IniDoc *doc, EasySetRecord *record);

// The [OEMDEV] keys in the order a document carries them: the field table's order with the few moves the
// format keeps.
const std::vector<OEMDevDocumentKey> &OEMDevSectionKeys();
