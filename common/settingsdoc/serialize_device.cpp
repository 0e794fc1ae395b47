// The device sections (installed options, trays, acquisition, initial settings, custom papers), the two
// compositions, and the Easy Set record's reading from an entry's text and its release.
#include "settings_serializer.h"
#include "section_io.h"

#include <algorithm>
#include <new>
#include <string>

using namespace qv::settingsdoc;
using qv::stores::CustomPaperData;
using qv::stores::CustomPaperEntry;

namespace {

// Offsets count from one SourceTrayEntry, so the caller moves the base from tray to tray and
// passes the matching number for the key. The key texts are the stored format: a renamed key no
// longer finds values in documents already written.
constexpr DocMember kTrayMembers[] = {
    {"PaperSize%d", offsetof(SourceTrayEntry, PaperSize), OEMDevType::I16},
    {"PaperDir%d", offsetof(SourceTrayEntry, PaperDir), OEMDevType::I16},
    {"PaperType%d", offsetof(SourceTrayEntry, PaperType), OEMDevType::I16},
    {"PaperWeight%d", offsetof(SourceTrayEntry, PaperWeight), OEMDevType::I16},
    {"PaperColor%d", offsetof(SourceTrayEntry, PaperColor), OEMDevType::I16},
    {"PaperPrePunched%d", offsetof(SourceTrayEntry, PaperPrePunched), OEMDevType::U8},
};

// Offsets count from the DeviceOptionBlock, which must be the base given to SerializeSingle. The
// address field has 64 characters, so reading stores at most 63 and a terminator.
constexpr DocMember kAcquisitionMembers[] = {
    {"AutoAcquisition", offsetof(DeviceOptionBlock, AutoAcquisition), OEMDevType::I16},
    {"CustomAcquisition", offsetof(DeviceOptionBlock, CustomAcquisition), OEMDevType::U8},
    {"IPAddress", offsetof(DeviceOptionBlock, IPAddress), OEMDevType::WCHAR, 64},
};

constexpr DocMember kInitialMembers[] = {
    {"EMFSpool", offsetof(DeviceOptionBlock, EMFSpool), OEMDevType::I16},
    {"DisplayConstMsg", offsetof(DeviceOptionBlock, DisplayConstMsg), OEMDevType::I16},
    {"UseServerForm", offsetof(DeviceOptionBlock, UseServerForm), OEMDevType::I16},
    {"FirstSheetAll", offsetof(DeviceOptionBlock, FirstSheetAll), OEMDevType::I16},
    {"HardSecurityMode", offsetof(DeviceOptionBlock, HardSecurityMode), OEMDevType::I16},
};

// The number may stand inside a key: entry 2 uses "image2.left". Offsets count from one
// CustomPaperEntry.
constexpr DocMember kCustomPaperMembers[] = {
    {"name%d", offsetof(CustomPaperEntry, name), OEMDevType::WCHAR, 20},
    {"width%d", offsetof(CustomPaperEntry, width), OEMDevType::I32},
    {"length%d", offsetof(CustomPaperEntry, length), OEMDevType::I32},
    {"image%d.left", offsetof(CustomPaperEntry, left), OEMDevType::I32},
    {"image%d.top", offsetof(CustomPaperEntry, top), OEMDevType::I32},
    {"image%d.right", offsetof(CustomPaperEntry, right), OEMDevType::I32},
    {"image%d.bottom", offsetof(CustomPaperEntry, bottom), OEMDevType::I32},
    {"paper%d", offsetof(CustomPaperEntry, paper_id), OEMDevType::I16},
    {"unit%d", offsetof(CustomPaperEntry, in_inches), OEMDevType::I16},
};

// Offset 0 because the base handed over is the record's excelJobCtrl itself, not a block around
// it.
constexpr DocMember kExcelMembers[] = {{"ExcelJobCtrl", 0, OEMDevType::U32}};
constexpr DocMember kTallyMembers[] = {{"Tallyview", offsetof(DeviceOptionBlock, Tallyview), OEMDevType::U8}};

BYTE *Bytes(void *p) { return static_cast<BYTE *>(p); }

// Runs the steps in order whatever each gives; FALSE with the last failure's error when any failed.
class Steps {
 public:
  // The step has already run when its result arrives here, so the last error is still that step's
  // own. Nothing may come between the step and this call.
  void Run(BOOL ok) {
    if (ok) return;
    failed_ = true;
    error_ = GetLastError();
  }
  BOOL Finish() const {
    if (!failed_) return TRUE;
    // Set again because steps that ran after the failed one may have changed the last error.
    SetLastError(error_);
    return FALSE;
  }

 private:
  bool failed_ = false;
  DWORD error_ = 0;
};

BOOL SerializeDeviceOptions(int direction, IniDoc *doc, EasySetRecord *record) {
  SectionIo io(direction, doc, u"DeviceOption");
  DeviceOptionBlock &options = record->deviceOptions;
  // Limited while still unsigned: 0xFFFFFFFF becomes kMaxDocumentOptions, where a cast first would
  // give -1.
  LONG count = static_cast<LONG>(std::min<DWORD>(options.OptionCount, kMaxDocumentOptions));
  io.Count("OptionCount", &count);
  // The block holds 64 values: a document's longer list is read as far as they go.
  count = std::clamp<LONG>(count, 0, kMaxDocumentOptions);
  // When reading, a missing OptionCount has become 0 and is stored as such. Values beyond the
  // count keep what memory had.
  if (!io.writing()) options.OptionCount = static_cast<DWORD>(count);
  for (LONG n = 0; n < count; ++n)
    io.Int(NumberedKey("Option%d", n + 1), Bytes(&options.Option[n]), OEMDevType::U32);
  return io.Finish();
}

// The members' offsets must have been taken from the type base points to; the void pointer hides a
// mismatch from the compiler.
BOOL SerializeSingle(int direction, IniDoc *doc, std::u16string_view section, std::span<const DocMember> members,
                     void *base) {
  SectionIo io(direction, doc, section);
  io.Members(members, Bytes(base));
  return io.Finish();
}

}  // namespace

BOOL SerializeSourceTrays(int direction, IniDoc *doc, EasySetRecord *record) {
  SectionIo io(direction, doc, u"SourceTraySetting");
  // Trays have no count in the document: ten are always walked, with keys numbered from 1 and the
  // array from 0. A tray whose keys are missing keeps its values in memory.
  for (unsigned n = 1; n <= 10; ++n) io.Members(kTrayMembers, Bytes(&record->deviceOptions.SourceTray[n - 1]), n);
  return io.Finish();
}

BOOL SerializeInitialSetting(int direction, IniDoc *doc, EasySetRecord *record) {
  return SerializeSingle(direction, doc, u"InitialSetting", kInitialMembers, &record->deviceOptions);
}

BOOL SerializeCustomPaper(int direction, IniDoc *doc, EasySetRecord *record) {
  SectionIo io(direction, doc, u"CustomPaper");
  CustomPaperData &papers = record->customPaper;
  LONG count = papers.count;
  io.Int("PaperCount", Bytes(&papers.count), OEMDevType::I16);
  // Int stored the count straight into the record, so it is fetched again. A document without
  // PaperCount leaves the record's own count in force, unlike OptionCount, which turns 0.
  if (!io.writing()) count = papers.count;
  // Ten entries: a document's longer list is read as far as they go.
  count = std::clamp<LONG>(count, 0, qv::stores::kMaxCustomPapers);
  // Stores the limited count, so that a document's negative count ends as 0 and one too large ends
  // as kMaxCustomPapers, matching the entries read below.
  if (!io.writing()) papers.count = static_cast<int16_t>(count);
  for (LONG n = 0; n < count; ++n) io.Members(kCustomPaperMembers, Bytes(&papers.entries[n]), n + 1);
  return io.Finish();
}

// Carries the parts an Easy Set shares with the device settings, under the record's own restore
// flags. A failed step does not stop the later ones, so after FALSE a record being read may be
// partly filled.
BOOL SerializeEasySet(int direction, IniDoc *doc, EasySetRecord *record) {
  if (!doc || !record || !record->block) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A pointer and not a copy, so a change to these bytes during an earlier step is seen by the
  // later ones.
  const BYTE *flags = record->header.restoreFlags;
  Steps steps;
  steps.Run(SerializeDriverInfo(direction, doc, &record->header, nullptr, nullptr));
  steps.Run(SerializeOEMDev(direction, doc, FALSE, record->block, flags, record->fixedSettings));
  steps.Run(SerializeInterSheets(direction, doc, record, flags));
  steps.Run(SerializeOverlayForms(direction, doc, record, flags));
  steps.Run(SerializeWatermarks(direction, doc, 0, record, flags));
  steps.Run(SerializeWatermarks(direction, doc, 1, record, flags));
  steps.Run(SerializeWatermarkOrder(direction, doc, record, flags));
  return steps.Finish();
}

BOOL SerializeDeviceSettings(int direction, IniDoc *doc, EasySetRecord *record) {
  if (!doc || !record || !record->block) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Passed where SerializeEasySet passes the header's restoreFlags, so the flags in the record do
  // not affect these steps.
  static constexpr BYTE kAll[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  Steps steps;
  steps.Run(SerializeDriverInfo(direction, doc, &record->header, nullptr, nullptr));
  steps.Run(SerializeOEMDev(direction, doc, TRUE, record->block, kAll, nullptr));
  // Has to follow SerializeOEMDev, which fills the block; set earlier, the zero could be
  // overwritten by the document's value. Writing leaves the block alone.
  if (direction == kSerializeRead) record->block->bPPTRmvWhiteBkg = 0;
  steps.Run(SerializeSingle(direction, doc, u"ExcelJobCtrl", kExcelMembers, &record->excelJobCtrl));
  steps.Run(SerializeInterSheets(direction, doc, record, kAll));
  steps.Run(SerializeOverlayForms(direction, doc, record, kAll));
  steps.Run(SerializeWatermarks(direction, doc, 0, record, kAll));
  steps.Run(SerializeWatermarks(direction, doc, 1, record, kAll));
  steps.Run(SerializeWatermarkOrder(direction, doc, record, kAll));
  steps.Run(SerializeDeviceOptions(direction, doc, record));
  steps.Run(SerializeSourceTrays(direction, doc, record));
  // The section name is used as spelled for both directions; changing a letter would leave the
  // section unread in documents already written.
  steps.Run(SerializeSingle(direction, doc, u"AcquistionSetting", kAcquisitionMembers, &record->deviceOptions));
  steps.Run(SerializeInitialSetting(direction, doc, record));
  steps.Run(SerializeSingle(direction, doc, u"Tallyview", kTallyMembers, &record->deviceOptions));
  steps.Run(SerializeCustomPaper(direction, doc, record));
  return steps.Finish();
}

// Frees the lists the record owns but neither the record nor its block, which belong to the
// caller. Pointers and counts are reset, so a second call finds nothing to free.
void FreeEasySetRecord(EasySetRecord *record) {
  if (!record) return;
  // The reference makes the null reach the record's own array and not a copy of the pointer.
  for (auto *&list : record->interSheets) {
    qv::stores::FreeInterSheetList(list);
    list = nullptr;
  }
  for (void *list : {static_cast<void *>(record->forms), static_cast<void *>(record->publicWatermarks), static_cast<void *>(record->privateWatermarks),
                     static_cast<void *>(record->watermarkOrder), static_cast<void *>(record->rgbSourceProfiles),
                     static_cast<void *>(record->simulationProfiles),
                     static_cast<void *>(record->destinationProfiles)})
    if (list) LocalFree(list);
  // The loop above worked on copies of the pointers, so the record's own members are cleared here
  // one by one.
  record->forms = nullptr;
  record->formCount = 0;
  record->publicWatermarks = record->privateWatermarks = nullptr;
  record->watermarkOrder = nullptr;
  record->rgbSourceProfiles = record->simulationProfiles = record->destinationProfiles = nullptr;
  record->publicCount = record->privateCount = record->orderCount = 0;
  record->rgbSourceCount = record->simulationCount = record->destinationCount = 0;
}

// Reads an entry's text into a new record. The block is filled in place and only borrowed, and may
// be partly changed even when null is returned. On success the caller releases the lists with
// FreeEasySetRecord and then deletes the record.
EasySetRecord *EasySetFromText(HANDLE printer, const EasySetEntryHead *entry, OEMDEV *block) {
  if (!entry || !block || (!entry->text && entry->header.textLength)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *record = new (std::nothrow) EasySetRecord{};
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->header = entry->header;
  record->block = block;
  // textLength counts bytes: 10 bytes are 5 characters. A length of 0 passes the check above but
  // is refused here, so it ends in the error path too.
  IniDoc *doc = IniDocParseText(entry->text, entry->header.textLength / sizeof(WCHAR));
  if (!doc) {
    // Saved because deleting the record may change the last error.
    DWORD error = GetLastError();
    delete record;
    SetLastError(error);
    return nullptr;
  }
  BOOL ok = SerializeEasySet(kSerializeRead, doc, record);
  // Taken before the printer query and the frees below, which may change it; it is only used when
  // ok is FALSE.
  DWORD error = GetLastError();
  // Comes after the reading, so that the document's values cannot replace what ForceMonoSettings
  // sets in the block.
  if (printer && IsMonoDriver(printer, nullptr)) ForceMonoSettings(block);
  IniDocFree(doc);
  if (!ok) {
    // A failed walk may already have allocated some lists, so they are released before the record
    // that points to them.
    FreeEasySetRecord(record);
    delete record;
    SetLastError(error);
    return nullptr;
  }
  return record;
}
