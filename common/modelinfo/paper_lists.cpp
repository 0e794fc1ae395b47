// The paper and output-paper lists. The paper record named "UserPaper" also gives the model's limits,
// margins and extra values for user-defined sizes.
#include <cstring>

#include "model_info.h"
#include "model_records.h"

namespace {

template <size_t N>
void CopyRaw(char (&dest)[N], const char (&source)[N]) {
  // The extra zero byte terminates a field that uses all N characters. Source and destination must
  // have the same size, or the template does not match.
  char work[N + 1] = {};
  std::memcpy(work, source, N);
  CopyField(dest, N, work);
}

void CopyTriples(PaperTriples &dest, LONG count, const LONG (&values)[6][3]) {
  dest.nCount = count;
  // Any count but 0 copies the whole block of six triples, not just `count` of them. With 0 the
  // destination values stay as they were.
  if (count != 0) std::memcpy(dest.anValues, values, sizeof dest.anValues);
}

void FillPaper(VmdFile *file, PaperSizeItem &item, const PaperDetailRecord &r) {
  FillHead(file, item, r.dwKey, r.nValue);
  ReadTextField(file, r.dwText, item.szText, 48);
  ReadTextField(file, r.dwText, item.szTextCopy, 48);
  ReadTextField(file, r.dwText2, item.szText2, 48);
  ReadTextField(file, r.dwText2, item.szText2Copy, 48);
  CopyCommand(item.szCommand, r.szCommand);
  item.nWidth = r.nWidth;
  item.nLength = r.nLength;
  CopyTriples(item.first, r.nFirstCount, r.anFirst);
  item.bSecondGroup = r.bSecondGroup;
  if (r.bSecondGroup) std::memcpy(item.anSecondGroup, r.anSecondGroup, sizeof item.anSecondGroup);
  // Each optional group is copied only when its flag is set: 0 for margins, 1 for entries, 2 for
  // values. The flags are kept in the row so that readers can tell a group that was not given from
  // one that holds zeros.
  if (r.abGiven[0]) std::memcpy(item.anMargin, r.anMargin, sizeof item.anMargin);
  if (r.abGiven[1]) std::memcpy(item.abEntries, r.abEntries, sizeof item.abEntries);
  if (r.abGiven[2]) std::memcpy(item.anValues, r.anValues, sizeof item.anValues);
  std::memcpy(item.abGiven, r.abGiven, sizeof item.abGiven);
  std::memcpy(item.anPair, r.anPair, sizeof item.anPair);
  CopyRaw(item.szExtraName, r.szExtraName);
  std::memcpy(item.anExtraValues, r.anExtraValues, sizeof item.anExtraValues);
  CopyRaw(item.szExtraText, r.szExtraText);
  // This must follow the copies above, since it tests the copied name and text. One empty string
  // or zero value is enough to clear it: extra values 10, 0, 5 give 0.
  item.bExtraComplete = item.szExtraName[0] && r.anExtraValues[0] && r.anExtraValues[1] && r.anExtraValues[2] &&
                        item.szExtraText[0];
  CopyTriples(item.third, r.nThirdCount, r.anThird);
  std::memcpy(item.anCountries, r.anCountries, sizeof item.anCountries);
}

// Works from the record because the row has no maximum fields. In this record nWidth and nLength
// serve as the minimum sizes. Groups that are not given leave the model's earlier values in place.
void TakeUserPaper(ModelInfo &info, const PaperDetailRecord &r) {
  info.nUserPaperMinWidth = r.nWidth;
  info.nUserPaperMaxWidth = r.nMaxWidth;
  info.nUserPaperMinLength = r.nLength;
  info.nUserPaperMaxLength = r.nMaxLength;
  if (r.abGiven[0]) std::memcpy(info.anUserPaperMargin, r.anMargin, sizeof info.anUserPaperMargin);
  if (r.abGiven[1]) std::memcpy(info.abUserPaperEntries, r.abEntries, sizeof info.abUserPaperEntries);
  if (r.abGiven[2]) std::memcpy(info.anUserPaperValues, r.anValues, sizeof info.anUserPaperValues);
}

}  // namespace

void VmdLoadPaperSize(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  ReadIndexedList(file, "PaperSize", info->pPaperSize, [&](PaperSizeItem &item, DWORD at, DWORD) {
    auto r = ReadRecord<PaperDetailRecord>(file, at);
    FillPaper(file, item, r);
    // The key is compared after FillPaper has set it. The "UserPaper" row also stays in the list,
    // and if the key occurs twice the later record overwrites the limits.
    if (KeyEquals(item.head.szKey, "UserPaper")) TakeUserPaper(*info, r);
  });
}

void VmdLoadOutPaperSize(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  // Each of the two texts is read twice, so the copy fields start out equal to their originals.
  ReadIndexedList(file, "OutPaperSize", info->pOutPaperSize, [file](OutPaperSizeItem &item, DWORD at, DWORD) {
    auto r = ReadRecord<OutPaperDetailRecord>(file, at);
    FillHead(file, item, r.dwKey, r.nValue);
    ReadTextField(file, r.dwText, item.szText, 48);
    ReadTextField(file, r.dwText, item.szTextCopy, 48);
    ReadTextField(file, r.dwText2, item.szText2, 48);
    ReadTextField(file, r.dwText2, item.szText2Copy, 48);
    item.nValue2 = r.nValue2;
    item.nValue3 = r.nValue3;
  });
}
