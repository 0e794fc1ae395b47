// The repairs that need a sheet: the plug-in's poster and booklet rules, the whole set on a loaded block, and
// the embedded watermark against the sheet's lists.
#include <gtest/gtest.h>

#include <cstring>

#include "context_fixture.h"
#include "settings_fixups.h"

namespace {

struct ProcessModel {
  ModelInfo info{};
  OEMDEV defaults = GetOEMDevTemplate();
  ProcessModel() {
    defaults.nNup = 2;
    defaults.nDuplex = 1;
    SetDevModeModel({&info, &defaults, nullptr, nullptr});
  }
  ~ProcessModel() { SetDevModeModel({}); }
};

TEST(PosterAndBookletFix, OnlyPluginHostsAndOnlyWhenTheHostForbidsThem) {
  ProcessModel model;
  model.info.Poster = 1;
  model.info.BookletPrint = 1;
  PluginHost plugin;
  plugin.SetItems({Item(DMPUB_NONE, reinterpret_cast<LPWSTR>(419))});
  plugin.block.bNup = 1;
  plugin.block.nNup = 8;
  plugin.block.nDuplex = 3;
  plugin.publicDm.dmDuplex = DMDUP_VERTICAL;
  EXPECT_EQ(FixPosterSettingOfSheet(&plugin.pageCtx), 0);  // the model allows posters, the host does too
  EXPECT_EQ(FixBookletKindOfSheet(&plugin.pageCtx), 0);
  plugin.items[0].Sel = 1;
  EXPECT_EQ(FixPosterSettingOfSheet(&plugin.pageCtx), 1);
  EXPECT_EQ(+plugin.block.nNup, 2);
  EXPECT_EQ(FixBookletKindOfSheet(&plugin.pageCtx), 1);
  EXPECT_EQ(+plugin.block.nDuplex, 1);
  EXPECT_EQ(plugin.publicDm.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(FixPosterSettingOfSheet(&plugin.pageCtx), 0);

  plugin.items[0].Sel = 0;
  model.info.Poster = 0;  // a model without posters
  plugin.nested->block.nNup = 9;
  EXPECT_EQ(FixPosterSettingOfSheet(&plugin.nestedCtx), 1);
  EXPECT_EQ(+plugin.nested->block.nNup, 2);

  // A RAW-only queue forbids both.
  model.info.Poster = 1;
  settingstest::AddLocalPort(u"C:\\raw.prn");
  HANDLE raw = settingstest::AddPrinterOn(u"Raw Only", u"C:\\raw.prn", u"QV Context Driver",
                                          PRINTER_ATTRIBUTE_RAW_ONLY);
  plugin.context.printer = raw;
  plugin.block.nNup = 7;
  EXPECT_EQ(FixPosterSettingOfSheet(&plugin.pageCtx), 1);
  ClosePrinter(raw);

  SheetStateHolder sheet;
  GetWorkOEMDev(&sheet.ctx)->nNup = 8;
  model.info.Poster = 0;
  EXPECT_EQ(FixPosterSettingOfSheet(&sheet.ctx), 0);
  EXPECT_EQ(+GetWorkOEMDev(&sheet.ctx)->nNup, 8);
}

TEST(FixOEMDevAfterLoad, RepairsTheCandidateAndKeepsTheWorkingBlock) {
  ProcessModel model;
  model.info.BindingEdge = 1;
  SheetStateHolder sheet;
  OEMDEV *work = GetWorkOEMDev(&sheet.ctx);
  work->nBinding = 0;
  OEMDEV before;
  std::memcpy(&before, work, sizeof before);
  OEMDEV candidate = GetOEMDevTemplate();
  candidate.nOrientation = 2;
  candidate.bNup = 0;
  candidate.nBinding = 0;       // portrait position on a landscape sheet
  candidate.nBookletOrder = 1;  // portrait order of a landscape document
  EXPECT_EQ(FixOEMDevAfterLoad(&sheet.ctx, &candidate), 1);
  EXPECT_EQ(+candidate.nBinding, 2);
  EXPECT_EQ(+candidate.nBookletOrder, 3);
  EXPECT_EQ(std::memcmp(work, &before, sizeof before), 0);
  EXPECT_EQ(FixOEMDevAfterLoad(&sheet.ctx, &candidate), 0);
  // The working block itself.
  work->nOrientation = 2;
  work->nBookletOrder = 0;
  EXPECT_EQ(FixOEMDevAfterLoad(&sheet.ctx, work), 1);
  EXPECT_EQ(+work->nBookletOrder, 3);
  EXPECT_EQ(FixOEMDevAfterLoad(&sheet.ctx, nullptr), 0);
  SheetStateHolder empty;
  empty.state->working = nullptr;
  EXPECT_EQ(FixOEMDevAfterLoad(&empty.ctx, &candidate), 0);
}

WatermarkRecord Watermark(const char *key, const char16_t *title, const char16_t *text) {
  WatermarkRecord r{};
  std::strncpy(r.szKey, key, sizeof r.szKey - 1);
  std::memcpy(r.szWmkTitle, title, std::char_traits<char16_t>::length(title) * 2);
  std::memcpy(r.szWmkStr, text, std::char_traits<char16_t>::length(text) * 2);
  std::memcpy(r.szFontName, u"DejaVu Sans", 22);
  r.wSize = 72;
  return r;
}

WatermarkOrderRow Row(const char *key, LONG isPublic, const char16_t *name = u"") {
  WatermarkOrderRow row{};
  std::strncpy(row.szKey, key, sizeof row.szKey - 1);
  row.bPublic = isPublic;
  std::memcpy(row.szName, name, std::char_traits<char16_t>::length(name) * 2);
  return row;
}

TEST(FixListPositions, LinesTheWatermarkUpWithTheLists) {
  SheetStateHolder sheet;
  SheetUiState *ui = GetSheetUiState(&sheet.ctx);
  OEMDEV block = GetOEMDevTemplate();
  block.bWmk = 1;
  block.WmkInfo = Watermark("own", u"Own", u"OWN");
  block.wWmkListPos = 1;
  FixListPositions(&sheet.ctx, &block);  // no order list: the block stays
  EXPECT_STREQ(block.WmkInfo.szKey, "own");
  EXPECT_EQ(+block.wWmkListPos, 1);

  ui->nPublicWatermarks = 2;
  ui->PublicWatermarks[0] = Watermark("conf", u"Confidential", u"CONFIDENTIAL");
  ui->PublicWatermarks[1] = Watermark("", u"Draft", u"DRAFT");
  ui->nPrivateWatermarks = 1;
  ui->PrivateWatermarks[0] = Watermark("mine", u"Mine", u"MINE");
  ui->PrivateWatermarks[0].crColor = 0xFF;
  ui->nWatermarkOrder = 3;
  ui->WatermarkOrder[0] = Row("conf", 1);
  ui->WatermarkOrder[1] = Row("mine", 0);
  ui->WatermarkOrder[2] = Row("", 1, u"Draft");

  // An equal watermark (the flags that are not compared differ) gives its row.
  block.WmkInfo = ui->PrivateWatermarks[0];
  block.WmkInfo.bBkGrnd = 1;
  block.wWmkListPos = 0;
  FixListPositions(&sheet.ctx, &block);
  EXPECT_EQ(+block.wWmkListPos, 1);
  EXPECT_EQ(+block.WmkInfo.bBkGrnd, 1);
  // A watermark found by its title when the key is empty.
  block.WmkInfo = Watermark("", u"Draft", u"DRAFT");
  block.wWmkListPos = 0;
  FixListPositions(&sheet.ctx, &block);
  EXPECT_EQ(+block.wWmkListPos, 2);
  // No equal watermark: the row at the position gives it, and a position past the end means row 0.
  block.WmkInfo = Watermark("other", u"Other", u"OTHER");
  block.wWmkListPos = 1;
  FixListPositions(&sheet.ctx, &block);
  EXPECT_STREQ(block.WmkInfo.szKey, "mine");
  EXPECT_EQ(+block.WmkInfo.crColor, 0xFF);
  block.bWmk = 0;
  block.wWmkListPos = 40;
  FixListPositions(&sheet.ctx, &block);
  EXPECT_EQ(+block.wWmkListPos, 0);
  EXPECT_STREQ(block.WmkInfo.szKey, "conf");
  // Counts beyond the lists are read as the lists' sizes.
  ui->nWatermarkOrder = 5000;
  ui->nPublicWatermarks = 5000;
  block.wWmkListPos = 60000;
  FixListPositions(&sheet.ctx, &block);
  EXPECT_EQ(+block.wWmkListPos, 0);
  // Nothing matches in an empty list: the block stays as it is.
  ui->nPublicWatermarks = -3;
  block.wWmkListPos = 60000;
  FixListPositions(&sheet.ctx, &block);
  EXPECT_EQ(+block.wWmkListPos, 60000);
}

}  // namespace
