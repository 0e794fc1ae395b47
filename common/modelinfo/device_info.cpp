// Numeric limits, the device information of "DevInfo", the machine table and the model's language.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model_info.h"
#include "model_sections.h"
#include "model_text.h"

namespace {

constexpr DWORD kMachineRecordSize = 24;
constexpr DWORD kMachinePairSize = 32;
constexpr DWORD kMaxMachinePairs = 256;

#pragma pack(push, 1)
// Mirrors the record byte for byte as it is read from the file, so the packing and the field order
// must stay. dwPairs is a file offset to the pair rows, and 0 means there are none.
struct MachineRecord {
  char szName[16];
  LONG nPairCount;
  DWORD dwPairs;
};
#pragma pack(pop)
static_assert(sizeof(MachineRecord) == kMachineRecordSize);

// The decimal number that starts at the `n`-th digit character of the text (0 when there is none).
WORD NumberAtDigit(const char *text, int n) {
  // Only digit characters count n down, since && stops before n-- on others. In "3.0" with n = 1,
  // '3' takes n to 0, '.' leaves it, and '0' is where the parse starts.
  for (const char *p = text; *p; ++p)
    if (*p >= '0' && *p <= '9' && n-- == 0) return static_cast<WORD>(ParseSignedInt(p));
  return 0;
}

// Names that match nothing change nothing, and no field is reset here, so a key the section lacks
// leaves its field as the caller had it.
void ApplyDevInfo(ModelInfo &info, const char *name, const char *value) {
  if (KeyEquals(name, "PrintRatePPM")) info.nPrintRatePPM = ParseSignedInt(value);
  if (KeyEquals(name, "PrintRate")) info.nPrintRate = ParseSignedInt(value);
  if (KeyEquals(name, "PrintRateUnit"))
    info.byPrintRateUnit = KeyEquals(value, "CPS") ? 2 : KeyEquals(value, "LPM") ? 3 : KeyEquals(value, "IPM") ? 4 : 1;
  if (KeyEquals(name, "PrintableWidth")) info.nPrintableWidth = ParseSignedInt(value);
  if (KeyEquals(name, "Staple")) info.bDevStaple = KeyEquals(value, "TRUE");
  if (KeyEquals(name, "ColorDevice")) info.bColorDevice = KeyEquals(value, "TRUE");
  if (KeyEquals(name, "PDLType")) {
    // "3.0" is class 3 revision 0: the numbers that start at the first and at the second digit.
    info.wPdlClass = NumberAtDigit(value, 0);
    info.wPdlRevision = NumberAtDigit(value, 1);
  }
  // A present key gives 1 or 2, so a value other than "AES" still overwrites the field with 2.
  if (KeyEquals(name, "MachineEncryption")) info.byMachineEncryption = KeyEquals(value, "AES") ? 1 : 2;
  if (KeyEquals(name, "dmColor")) info.byDmColor = KeyEquals(value, "DMCOLOR_COLOR") ? 1 : 2;
}

// Expects a zero-filled entry: each early return leaves the rest of it at zero, which reads as a
// machine without pairs.
void ReadMachine(VmdFile *file, DWORD at, MachineInfoEntry &entry) {
  MachineRecord record = {};
  if (VmdReadAt(file, &record, sizeof record, at) == 0) return;
  CopyField(entry.szName, sizeof entry.szName, record.szName);
  // A negative count becomes 0 here; cast directly, -1 would turn into 4294967295 and pass as a
  // huge count.
  DWORD pairs = record.nPairCount > 0 ? static_cast<DWORD>(record.nPairCount) : 0;
  pairs = std::min({pairs, kMaxMachinePairs, VmdWalkLimit(file, kMachinePairSize)});
  // One zeroed row more than the pairs ends the list, and nPairCount includes it: 3 pairs give a
  // count of 4 with pPairs[3] empty. The block comes from calloc, so it is released with free,
  // before the entries that point to it.
  entry.pPairs = static_cast<MachineInfoPair *>(std::calloc(pairs + 1, sizeof(MachineInfoPair)));
  if (!entry.pPairs) return;
  entry.nPairCount = static_cast<LONG>(pairs + 1);
  for (DWORD i = 0; i < pairs; ++i) {
    // The sum is 64-bit so that an offset beyond the 32-bit range is seen instead of wrapping:
    // 0xFFFFFFF0 plus one row of 32 is 0x100000010, and the loop ends with the remaining rows
    // empty.
    uint64_t from = record.dwPairs + static_cast<uint64_t>(i) * kMachinePairSize;
    char raw[kMachinePairSize] = {};
    if (record.dwPairs == 0 || from > 0xFFFFFFFFu) break;
    VmdReadAt(file, raw, sizeof raw, static_cast<DWORD>(from));
    // A 16-byte file field may be filled to its last byte, so the 17th byte supplies the
    // terminator.
    char key[17] = {}, value[17] = {};
    std::memcpy(key, raw, 16);
    std::memcpy(value, raw + 16, 16);
    CopyField(entry.pPairs[i].szKey, 16, key);
    CopyField(entry.pPairs[i].szValue, 16, value);
  }
}

}  // namespace

// The range is cleared before the lookup, so on FALSE it holds zeros and not an earlier section's
// numbers.
BOOL VmdReadSectionRange(VmdFile *file, LPCSTR section, SectionRange *range) {
  *range = {};
  DWORD at = VmdFindSection(file, section);
  LONG values[3] = {};
  if (at == 0 || !VmdReadRange(file, at + kVmdRangeAt, values)) return FALSE;
  *range = {values[0], values[1], values[2]};
  return TRUE;
}

void VmdLoadCopies(VmdFile *file, ModelInfo *info) {
  SectionRange r;
  if (!info || !VmdReadSectionRange(file, "Copies", &r)) return;
  info->nCopiesMax = static_cast<SHORT>(r.nMaximum);
  info->nCopiesMin = static_cast<SHORT>(r.nMinimum);
}

// Width and length are read independently; if one section is absent, its two limits keep their
// values while the other pair is still stored.
void VmdLoadUserPaper(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  SectionRange r;
  if (VmdReadSectionRange(file, "UserPaper_Width", &r)) {
    info->nUserPaperWidthMin = static_cast<SHORT>(r.nMinimum);
    info->nUserPaperWidthMax = static_cast<SHORT>(r.nMaximum);
  }
  if (VmdReadSectionRange(file, "UserPaper_Length", &r)) {
    info->nUserPaperLengthMin = static_cast<SHORT>(r.nMinimum);
    info->nUserPaperLengthMax = static_cast<SHORT>(r.nMaximum);
  }
}

void VmdLoadNumberingStart(VmdFile *file, ModelInfo *info) {
  SectionRange r;
  if (!info || !VmdReadSectionRange(file, "NME_StartNumber", &r)) return;
  info->nStartNumberMax = static_cast<SHORT>(r.nMaximum);
  info->nStartNumberMin = static_cast<SHORT>(r.nMinimum);
}

void VmdLoadDevInfo(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  VmdForEachPair(file, "DevInfo", [&](const char *name, const char *value) { ApplyDevInfo(*info, name, value); });
}

// The flag is cleared first, so an absent section or key means 0, unlike the "DevInfo" fields,
// which keep their values.
void VmdLoadPaperSizeFigure(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  info->bMfpFigure = 0;
  VmdForEachPair(file, "PaperSizeFigure", [&](const char *name, const char *value) {
    if (KeyEquals(name, "FigureType")) info->bMfpFigure = KeyEquals(value, "MFP");
  });
}

void VmdLoadMachineInfo(VmdFile *file, ModelInfo *info) {
  DWORD entryAt = 0, count = 0;
  if (!info || !VmdSectionCount(file, "MachineInfo", &entryAt, &count)) return;
  auto *entries = static_cast<MachineInfoEntry *>(std::calloc(count + 1, sizeof(MachineInfoEntry)));
  // Until the array exists nothing in the model changes, so the pointer and the count stay
  // consistent with each other.
  if (!entries) return;
  info->pMachineInfo = entries;
  // Counts the zeroed end row too. If the walk stops before `count` items, the entries not reached
  // are also left zeroed.
  info->nMachineInfoCount = static_cast<LONG>(count + 1);
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (DWORD i = 0; i < count && VmdNextItem(&walk, &at); ++i) ReadMachine(file, at, entries[i]);
}

// Only the first item of the section is used, and only when all four bytes were read; otherwise
// the language stays as it was.
void VmdLoadCountry(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  VmdWalk walk = {};
  DWORD at = 0, language = 0;
  if (VmdBeginIndexed(file, VmdFindSection(file, "Country"), &walk) && VmdNextItem(&walk, &at) &&
      VmdReadAt(file, &language, sizeof language, at) == sizeof language)
    info->nLanguageId = static_cast<LONG>(language);
}
