// The model's default watermarks ("Watermark", indexed): at most 20 records, the item "WM_None" giving only the
// label of the empty choice. A model without colour prints every default watermark grey.
#include <cstring>
#include <iterator>

#include "default_oemdev.h"
#include "model_text.h"

namespace {

// Loads the model's watermark section into a fixed table that is usable even when nothing could be
// read. The loader walks the items, takes the key and the page flags itself and leaves the texts
// and appearance to FillWatermarkFromRecord, which can also be called alone for a single record.
constexpr LONG kWatermarkGrey = 0x808080;
constexpr WCHAR kBuiltinNoneLabel[] = u"<None>";

}  // namespace

void FillWatermarkFromRecord(VmdFile *file, const WatermarkDetailRecord &r, const ModelInfo *info,
                             WatermarkRecord &w) {
  ReadTextField(file, r.dwTitle, w.szWmkTitle, std::size(w.szWmkTitle));
  ReadTextField(file, r.dwText, w.szWmkStr, std::size(w.szWmkStr));
  ReadTextField(file, r.dwFont, w.szFontName, std::size(w.szFontName));
  w.nStyle = r.nStyle;
  w.wSize = r.wSize;
  // A null `info` counts as a model without colour and gives grey.
  w.crColor = info && info->bColorDevice ? r.crColor : kWatermarkGrey;
  w.nAngle = r.nAngle;
  w.ptWmkPos = {r.x, r.y};
  w.wFrame = r.wFrame;
}

void VmdLoadDefaultWatermarks(VmdFile *file, const ModelInfo *info, DefaultWatermarks *table) {
  if (!table) return;
  *table = {};
  // Set before the file is touched, so the early return below still leaves a label and a count of
  // 0.
  std::memcpy(table->noneLabel, kBuiltinNoneLabel, sizeof kBuiltinNoneLabel);
  DWORD entryAt = 0, count = 0;
  if (!file || !VmdSectionCount(file, "Watermark", &entryAt, &count)) return;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  // The limit applies to items walked, not records stored: if "WM_None" is among the first 20
  // items, at most 19 records result.
  for (DWORD i = 0; i < count && i < kDefaultWatermarkCount && VmdNextItem(&walk, &at); ++i) {
    auto r = ReadRecord<WatermarkDetailRecord>(file, at);
    char key[32] = {};
    ReadKeyField(file, r.dwKey, key, sizeof key);
    if (KeyEquals(key, "WM_None")) {
      DWORD text = 0;
      // The label replaces the built-in one only if the DWORD at byte 8 of the item can be read.
      if (VmdReadDword(file, at + 8, &text)) ReadTextField(file, text, table->noneLabel, std::size(table->noneLabel));
      continue;
    }
    WatermarkRecord &w = table->records[table->count++];
    std::memcpy(w.szKey, key, sizeof w.szKey);
    FillWatermarkFromRecord(file, r, info, w);
    w.bBkGrnd = r.bBkGrnd;
    w.bFstPg = r.bFstPg;
    w.bMultiStamp = r.bMultiStamp;
  }
}
