// The list sections: inter-sheet lists, overlay forms, watermarks and their order. A list's count is read
// first and checked against what its store keeps; only then is its array allocated.
#include "settings_serializer.h"
#include "section_io.h"

#include <new>
#include <string>
#include <vector>

using namespace qv::settingsdoc;
using qv::stores::InterSheetList;
using qv::stores::InterSheetPageEntry;
using qv::stores::WatermarkOrderEntry;
using qv::stores::WatermarkRecord;

namespace {

// The 574-byte page entry of an inter-sheet list, as the per-page list editor lays it out.
constexpr DocMember kPageEntryMembers[] = {
    {"ISPerPage%d.szPageNumber", 0, OEMDevType::WCHAR, 33},
    {"ISPerPage%d.nPrintType", 66, OEMDevType::I32},
    {"ISPerPage%d.nPaperSource", 70, OEMDevType::I32},
    {"ISPerPage%d.nStaple", 74, OEMDevType::I16},
    {"ISPerPage%d.nHolePunch", 76, OEMDevType::I16},
    {"ISPerPage%d.fgStapleEnd", 78, OEMDevType::I32},
    {"ISPerPage%d.fgUseTabPaper", 82, OEMDevType::I32},
    {"ISPerPage%d.TabText.szText", 86, OEMDevType::WCHAR, 193},
    {"ISPerPage%d.TabText.nTabPos", 472, OEMDevType::I32},
    {"ISPerPage%d.TabText.nOrient", 476, OEMDevType::I32},
    {"ISPerPage%d.TabText.nPositionV", 480, OEMDevType::I32},
    {"ISPerPage%d.TabText.nPositionH", 484, OEMDevType::I32},
    {"ISPerPage%d.TabText.szFontName", 488, OEMDevType::WCHAR, 32},
    {"ISPerPage%d.TabText.nStyle", 552, OEMDevType::I32},
    {"ISPerPage%d.TabText.dwSize", 556, OEMDevType::I32},
    {"ISPerPage%d.TabText.nRealTabPos", 560, OEMDevType::I32},
    {"ISPerPage%d.nIndex", 564, OEMDevType::I32},
};
static_assert(564 + 4 <= qv::stores::kInterSheetPageEntrySize);

// Paired by position with tab_settings[0] to tab_settings[8]: a key moved here would load its
// value into another slot.
constexpr std::string_view kTabPaperKeys[9] = {
    "TabPaper.nPaperSize", "TabPaper.sizPaper.cx", "TabPaper.sizPaper.cy", "TabPaper.ofsHorzTab",
    "TabPaper.nNumberOfTab", "TabPaper.nSpaceAbove", "TabPaper.nSpaceBelow", "TabPaper.nGap",
    "TabPaper.nTextPosition",
};

constexpr DocMember kOrderMembers[] = {
    {"WMOrder%d.szKey", offsetof(WatermarkOrderEntry, szKey), OEMDevType::CHAR, 32},
    {"WMOrder%d.bPublic", offsetof(WatermarkOrderEntry, bPublic), OEMDevType::I32},
    {"WMOrder%d.szName", offsetof(WatermarkOrderEntry, szName), OEMDevType::WCHAR, 32},
};

constexpr DocMember kFilePathMembers[] = {
    {"Form%d.szPath", offsetof(EasySetForm, szPath), OEMDevType::WCHAR, 520},
};
constexpr DocMember kDeviceFormMembers[] = {
    {"Form%d.szFname", offsetof(EasySetForm, szFname), OEMDevType::CHAR, 41},
    {"Form%d.szFormName", offsetof(EasySetForm, szFormName), OEMDevType::CHAR, 64},
    {"Form%d.dwSrcType", offsetof(EasySetForm, dwSrcType), OEMDevType::I32},
};

// The watermark record's members are the block's WmkInfo fields: one table serves both.
const std::vector<DocMember> &WatermarkMembers() {
  // The member table holds views of these strings, so they are static too and complete before the
  // first view is taken; a later push_back could move them. Cutting the 8 characters of "WmkInfo."
  // turns "WmkInfo.x" into "WMInfo%d.x".
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const OEMDevField &field : kOEMDevFields)
      if (field.name.starts_with("WmkInfo.")) out.push_back("WMInfo%d." + std::string(field.name.substr(8)));
    return out;
  }();
  static const std::vector<DocMember> members = [] {
    std::vector<DocMember> out;
    const std::size_t base = offsetof(OEMDEV, WmkInfo);
    std::size_t k = 0;
    // The same filter over the same table keeps k in step with the keys built above. Offsets lose
    // the start of WmkInfo, as the members are applied to a bare WatermarkRecord, not to an
    // OEMDEV.
    for (const OEMDevField &field : kOEMDevFields)
      if (field.name.starts_with("WmkInfo."))
        out.push_back({keys[k++], static_cast<std::uint16_t>(field.offset - base), field.type, field.count});
    return out;
  }();
  return members;
}

bool Flag(const BYTE *flags, int index) { return flags && flags[index]; }

// A count from a document: from 0 to `max`, else the section fails.
bool CountInRange(SectionIo &io, LONG count, LONG max) {
  // With a max of 30, counts 0 and 30 pass while -1 and 31 fail the section.
  if (count >= 0 && count <= max) return true;
  io.Fail(ERROR_INVALID_DATA);
  return false;
}

// Pairs with the LocalFree in SerializeList. LPTR hands the memory out zeroed, so a member that no
// key fills stays zero; the caller has already checked that the count is above 0 and within its
// limit.
template <class T>
T *AllocateZeroed(LONG count) {
  return static_cast<T *>(LocalAlloc(LPTR, sizeof(T) * static_cast<std::size_t>(count)));
}

// One list section: its count, then each entry's members. Reading replaces the record's array (LocalAlloc'ed)
// once the count is within what the store keeps.
template <class T>
BOOL SerializeList(SectionIo &io, std::string_view countKey, T *&list, DWORD &listCount, LONG max,
                   std::span<const DocMember> members) {
  // A null list writes no key, not even a count of 0.
  if (io.writing() && !list) return TRUE;
  LONG count = static_cast<LONG>(listCount);
  io.Count(countKey, &count);
  if (!io.writing()) {
    // The old array goes before the new count is judged, so a rejected count leaves an empty list
    // instead of stale entries.
    if (list) LocalFree(list);
    list = nullptr;
    listCount = 0;
    if (!CountInRange(io, count, max)) return io.Finish();
    if (count > 0) {
      list = AllocateZeroed<T>(count);
      if (!list) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
      listCount = static_cast<DWORD>(count);
    }
  }
  // Keys number from 1: list[0] goes with Form1, WMInfo1 or WMOrder1.
  for (LONG n = 0; n < count && list; ++n) io.Members(members, reinterpret_cast<BYTE *>(&list[n]), n + 1);
  return io.Finish();
}

// Errors are left in io for the caller's Finish. A read expects a fresh, zeroed list, because
// entries is overwritten without being freed and page_count is set only when pages are allocated.
void SerializeInterSheet(SectionIo &io, InterSheetList *list) {
  io.Wide("InterSheetListName", reinterpret_cast<BYTE *>(list->name), 17);
  LONG count = static_cast<LONG>(list->page_count);
  io.Count("ISPerPageNum", &count);
  if (!io.writing()) {
    // A count out of range marks the section failed but goes on as 0 pages, so the tab paper
    // values are still read.
    if (!CountInRange(io, count, kMaxDocumentSheetPages)) count = 0;
    if (count > 0) {
      // These lists are released by the store's FreeInterSheetList, hence new[] here and not the
      // LocalAlloc of the other lists.
      list->entries = new (std::nothrow) InterSheetPageEntry[count]();
      if (!list->entries) {
        io.Fail(ERROR_NOT_ENOUGH_MEMORY);
        return;
      }
      list->page_count = static_cast<DWORD>(count);
    }
  }
  for (LONG j = 0; j < count && list->entries; ++j) io.Members(kPageEntryMembers, list->entries[j].bytes, j + 1);
  for (int i = 0; i < 9; ++i)
    io.Int(kTabPaperKeys[i], reinterpret_cast<BYTE *>(&list->tab_settings[i]), OEMDevType::I32);
}

}  // namespace

// Walks the ten slots, each with its own section. A failed section does not stop the ones after
// it; only a failed allocation does. The last error is kept aside and set again at the end, since
// later sections may change it.
BOOL SerializeInterSheets(int direction, IniDoc *doc, EasySetRecord *record, const BYTE *restoreFlags) {
  if (direction == kSerializeRead && !Flag(restoreFlags, kRestoreInterSheets)) return TRUE;
  bool failed = false;
  DWORD error = 0;
  for (int n = 1; n <= 10; ++n) {
    InterSheetList *&slot = record->interSheets[n - 1];
    std::string name = "InterSheet" + std::to_string(n);
    SectionIo io(direction, doc, std::u16string(name.begin(), name.end()));
    if (io.writing()) {
      // An empty slot is passed over without renumbering: with only slot 3 filled, the document
      // gets InterSheet3 alone.
      if (!slot) continue;
    } else {
      qv::stores::FreeInterSheetList(slot);
      slot = new (std::nothrow) InterSheetList{};
      if (!slot) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
    }
    SerializeInterSheet(io, slot);
    if (!io.Finish()) {
      failed = true;
      error = GetLastError();
    }
  }
  if (failed) SetLastError(error);
  return !failed;
}

BOOL SerializeOverlayForms(int direction, IniDoc *doc, EasySetRecord *record, const BYTE *restoreFlags) {
  if (direction == kSerializeRead && !Flag(restoreFlags, kRestoreOverlay)) return TRUE;
  SectionIo io(direction, doc, u"Overlay");
  const ModelInfo *model = GetDevModeModel().info;
  // Kinds 1 and 2 carry file paths, and so does a process without a model, which counts as kind 1;
  // other kinds carry device forms.
  LONG kind = model ? model->Overlay_DlgType : 1;
  std::span<const DocMember> members = kind == 1 || kind == 2 ? std::span<const DocMember>(kFilePathMembers)
                                                              : std::span<const DocMember>(kDeviceFormMembers);
  return SerializeList(io, "FormListNum", record->forms, record->formCount, kMaxDocumentForms, members);
}

BOOL SerializeWatermarks(int direction, IniDoc *doc, int selector, EasySetRecord *record, const BYTE *restoreFlags) {
  const bool isPublic = selector == 1;
  // Private lists need flag 5 alone, public ones 5 and 6: with 5 set and 6 clear the private list
  // is read and the public one keeps what the record had. Writing ignores the flags.
  if (direction == kSerializeRead &&
      !(Flag(restoreFlags, kRestoreWatermarks) && (!isPublic || Flag(restoreFlags, kRestorePublicWatermarks))))
    return TRUE;
  SectionIo io(direction, doc, isPublic ? u"Watermark_Public" : u"Watermark_Private");
  if (isPublic)
    return SerializeList(io, "WMInfoCnt", record->publicWatermarks, record->publicCount,
                         kMaxDocumentPublicWatermarks, WatermarkMembers());
  return SerializeList(io, "WMInfoCnt", record->privateWatermarks, record->privateCount,
                       kMaxDocumentPrivateWatermarks, WatermarkMembers());
}

BOOL SerializeWatermarkOrder(int direction, IniDoc *doc, EasySetRecord *record, const BYTE *restoreFlags) {
  // The order follows the private list's flag, without asking for the public one. Its limit of 50
  // equals the 30 public and 20 private entries together.
  if (direction == kSerializeRead && !Flag(restoreFlags, kRestoreWatermarks)) return TRUE;
  SectionIo io(direction, doc, u"Watermark_Order");
  return SerializeList(io, "WMOrderCnt", record->watermarkOrder, record->orderCount, kMaxDocumentOrderEntries,
                       kOrderMembers);
}
