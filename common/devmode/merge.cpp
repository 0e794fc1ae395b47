// The merge of an application's DEVMODE into the driver's record: each public field that the incoming dmFields
// selects and the model accepts goes into the private block, the block is repaired, and the target's public
// fields are derived again. The incoming DEVMODE is outside input: its fields are taken only from the bytes it
// holds, and a field that lies past its dmSize counts as not given.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "devmode.h"
#include "duplex_merge.h"
#include "layout_geometry.h"
#include "paper_codes.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "paper_list.h"
#include "printer_handle.h"

namespace {

constexpr LONG kPaperMatchTolerance = 3;  // 0.3 mm

struct FieldSpan {
  DWORD bit;
  std::size_t end;  // the first byte after the field
};
// Each end is that of the last byte the merge needs for the bit, not always of the field the bit
// is named for: MergePaper may need length and width as well as the code, and MergeResolution
// compares both resolutions.
constexpr std::array kFieldSpans = {
    FieldSpan{DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation) + 2},
    FieldSpan{DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperWidth) + 2},  // size, length and width together
    FieldSpan{DM_COPIES, offsetof(DEVMODEW, dmCopies) + 2},
    FieldSpan{DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource) + 2},
    FieldSpan{DM_PRINTQUALITY, offsetof(DEVMODEW, dmYResolution) + 2},  // merged with dmYResolution
    FieldSpan{DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution) + 2},
    FieldSpan{DM_DUPLEX, offsetof(DEVMODEW, dmDuplex) + 2},
    FieldSpan{DM_COLLATE, offsetof(DEVMODEW, dmCollate) + 2},
    FieldSpan{DM_MEDIATYPE, offsetof(DEVMODEW, dmMediaType) + 4},
};
static_assert(kFieldSpans.size() == 9);

// The incoming public part as far as it lies inside both the bytes and its dmSize; nullopt when dmFields is not
// inside them.
std::optional<DEVMODEW> ReadIncoming(std::span<const BYTE> bytes) {
  constexpr std::size_t kSizeEnd = offsetof(DEVMODEW, dmSize) + 2;
  constexpr std::size_t kFieldsEnd = offsetof(DEVMODEW, dmFields) + 4;
  if (bytes.size() < kSizeEnd) return std::nullopt;
  // dmSize is put together from bytes because the span may still be too short to be viewed as a
  // DEVMODEW.
  std::size_t declared = bytes[offsetof(DEVMODEW, dmSize)] | bytes[offsetof(DEVMODEW, dmSize) + 1] << 8;
  std::size_t have = std::min({bytes.size(), declared, sizeof(DEVMODEW)});
  if (have < kFieldsEnd) return std::nullopt;
  // Starting from zero gives the fields beyond the copied bytes a defined value.
  DEVMODEW in{};
  std::memcpy(&in, bytes.data(), have);
  // With 80 usable bytes the orientation, which ends at 78, stays selected, while the paper
  // fields, which end at 84, lose their bit.
  for (const FieldSpan &field : kFieldSpans)
    if (field.end > have) in.dmFields &= ~field.bit;
  return in;
}

// A model list ends at the row whose key is empty. A null list holds no value, so the merge then
// refuses the field.
template <class Item>
bool ListHasValue(const Item *list, LONG value) {
  for (const Item *row = list; row && row->head.szKey[0]; ++row)
    if (row->head.nValue == value) return true;
  return false;
}

// Both sides must lie within the tolerance, and the first such row wins. Against a row of 2100 x
// 2970, a request for 2098 x 2972 matches, but 2104 x 2970 is 4 off and falls through to the
// user-defined code.
LONG MatchPaperBySize(const ModelInfo *info, LONG width, LONG length) {
  for (const PaperSizeItem *row = info->pPaperSize; row && row->head.szKey[0]; ++row)
    if (std::labs(row->nLength - length) <= kPaperMatchTolerance &&
        std::labs(row->nWidth - width) <= kPaperMatchTolerance)
      return row->head.nValue;
  return kUserDefinedPaper;
}

void MergePaper(const ModelInfo *info, DEVMODEW *target, OEMDEV *block, const DEVMODEW &in,
                const DeviceSettingsBlock *settings) {
  // A paper code of 0 means the paper is given by its dimensions alone.
  LONG wanted = in.dmPaperSize == 0 ? MatchPaperBySize(info, in.dmPaperWidth, in.dmPaperLength) : in.dmPaperSize;
  PaperList list(block, settings);
  // The list includes the custom papers and forms reached through the block's printer handle. A
  // code found nowhere in it leaves the block's paper as it was.
  LONG position = list.find(wanted);
  if (position < 0) return;
  // The same code again needs no work, except for user-defined paper, whose dimensions can change
  // while its code stays.
  if (in.dmPaperSize == block->nPaperSize && in.dmPaperSize != kUserDefinedPaper) return;
  LONG width = 0, length = 0;
  // std::clamp needs a low bound no greater than the high one, so the maximum is raised to the
  // minimum where the model gives less: a minimum of 900 with a maximum of 0 allows just 900.
  if (wanted == kUserDefinedPaper) {
    width = std::clamp<LONG>(in.dmPaperWidth, info->nUserPaperMinWidth,
                             std::max(info->nUserPaperMinWidth, info->nUserPaperMaxWidth));
    length = std::clamp<LONG>(in.dmPaperLength, info->nUserPaperMinLength,
                              std::max(info->nUserPaperMinLength, info->nUserPaperMaxLength));
  } else if (auto size = list.sizeAt(position, block)) {
    width = size->first;
    length = size->second;
  }
  block->nPaperSize = static_cast<SHORT>(wanted);
  block->sizPaper = {static_cast<SHORT>(width), static_cast<SHORT>(length)};
  // Custom papers and spooler forms have no model row, so they take the model's user-paper
  // margins.
  const PaperSizeItem *row = list.modelRow(position);
  const LONG *margins = row ? row->anMargin : info->anUserPaperMargin;
  block->rcMargin = {static_cast<SHORT>(margins[0]), static_cast<SHORT>(margins[1]), static_cast<SHORT>(margins[2]),
                     static_cast<SHORT>(margins[3])};
  // The ratio is asked for after the new size and margins are stored, because GetAutoZoomRatio is
  // handed the block they are in.
  if (block->bScaleAuto) block->nScale = static_cast<SHORT>(GetAutoZoomRatio(target, block, 0));
  if (block->nOutPaperSize == kOutSameAsPaper || block->nOutPaperSize == kOutSameAsPaper2)
    block->sizOutPaper = block->sizPaper;
}

// Either resolution bit brings both values here, and a row must match the pair exactly; with no
// match the block keeps its resolution. nResoHV is rewritten just when the pair changes. The loop
// does not stop at a match, so among rows with the same pair the last one sets byResolution.
void MergeResolution(const ModelInfo *info, OEMDEV *block, const DEVMODEW &in) {
  for (const ResolutionItem *row = info->pResolution; row && row->head.szKey[0]; ++row) {
    if (row->wResolutionX != in.dmPrintQuality || row->wResolutionY != in.dmYResolution) continue;
    if (block->nResoH != in.dmPrintQuality || block->nResoV != in.dmYResolution) {
      block->nResoH = in.dmPrintQuality;
      block->nResoV = in.dmYResolution;
      block->nResoHV = static_cast<SHORT>(row->wThird);
    }
    block->byResolution = static_cast<BYTE>(row->head.nValue);
  }
}

// The host name the block records, compared with "EXCEL.EXE" over at most 15 characters.
bool BlockRecordsExcel(const OEMDEV &block) {
  const char16_t excel[] = u"EXCEL.EXE";
  std::size_t i = 0;
  for (; i < 15 && excel[i]; ++i)
    if (std::towupper(block.szHostExeName[i]) != excel[i]) return false;
  // The loop ends at i = 9, the length of the literal, so the recorded name must end there too:
  // "excel.exe" matches, "EXCEL.EXE2" does not.
  return i == 15 || block.szHostExeName[i] == 0;
}

}  // namespace

// FALSE comes back before anything is changed. After that a field the model refuses is skipped
// without failing the call, so TRUE does not mean that each selected field was taken. The block is
// the working copy: the target's public fields are rewritten from it at the end, apart from
// dmCollate, which is set directly.
BOOL MergeDevModeBytes(DEVMODEW *target, OEMDEV *block, std::span<const BYTE> incoming, LPCWSTR printerName,
                       const DeviceOptionBlock *options) {
  const ModelInfo *info = GetDevModeModel().info;
  if (!target || !block || !info) return FALSE;
  std::optional<DEVMODEW> read = ReadIncoming(incoming);
  if (!read) return FALSE;
  const DEVMODEW &in = *read;

  // Only the options are filled in. With null options the settings stay null as well, and
  // PaperList then offers no spooler forms.
  DeviceSettingsBlock local{};
  const DeviceSettingsBlock *settings = nullptr;
  if (options) {
    local.Options = *options;
    settings = &local;
  }
  if ((in.dmFields & DM_ORIENTATION) && (in.dmOrientation == 1 || in.dmOrientation == 2))
    block->nOrientation = static_cast<BYTE>(in.dmOrientation);
  if (in.dmFields & DM_PAPERSIZE) MergePaper(info, target, block, in, settings);
  if ((in.dmFields & DM_MEDIATYPE) && ListHasValue(info->pMediaType, static_cast<LONG>(in.dmMediaType)))
    block->nMediaType = static_cast<SHORT>(in.dmMediaType);
  // With a maximum of 99, a request for 150 gives 99 and one for -5 gives 1. A model maximum below
  // 1 counts as 1, which keeps the clamp bounds in order.
  if (in.dmFields & DM_COPIES)
    block->nCopies = static_cast<WORD>(std::clamp<LONG>(in.dmCopies, 1, std::max<LONG>(1, info->nCopiesMax)));
  if ((in.dmFields & DM_DEFAULTSOURCE) && ListHasValue(info->pInTray, in.dmDefaultSource))
    block->nDefaultSource = in.dmDefaultSource;
  if (in.dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION)) MergeResolution(info, block, in);

  // The inner scope ends the opened printer's lifetime before Prc_UpdateCmnDModeArea opens the
  // same name for itself. The incoming duplex is ignored when the printer opens, Excel job control
  // is on and the block names Excel as its host.
  bool excelKeepsDuplex = false;
  {
    auto printer = OpenPrinterForCall(printerName);
    excelKeepsDuplex = printer.get() && GetExcelJobCtrl(printer.get(), info) != 0 &&
                       BlockRecordsExcel(*block);
  }
  if ((in.dmFields & DM_DUPLEX) && !excelKeepsDuplex) MergeDuplexSetting(info, block, in);
  if ((in.dmFields & DM_COLLATE) && (in.dmCollate == 0 || in.dmCollate == 1)) target->dmCollate = in.dmCollate;

  // The repair runs after the last change to the block and before the public fields are derived,
  // so that they show the repaired values.
  FixMergedOEMDev(info, block);
  Prc_UpdateCmnDModeArea(target, block, settings, 0, printerName);
  return TRUE;
}

BOOL WINAPI Prc_MergeDMode(DEVMODEW *target, OEMDEV *block, ULONG_PTR, const DEVMODEW *incoming, LPCWSTR printerName,
                           const DeviceOptionBlock *options) {
  if (!incoming) return FALSE;
  // An application's DEVMODE holds dmSize bytes of public fields; only those are read.
  std::span<const BYTE> bytes(reinterpret_cast<const BYTE *>(incoming), std::min<std::size_t>(incoming->dmSize,
                                                                                               sizeof(DEVMODEW)));
  return MergeDevModeBytes(target, block, bytes, printerName, options);
}
