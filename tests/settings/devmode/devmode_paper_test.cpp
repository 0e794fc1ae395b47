// The combined paper list over the demo model, a printer's custom papers and its spooler forms, and the zoom
// that fits one paper on another.
#include <cstring>
#include <vector>

#include "custom_paper.h"
#include "devmode_support.h"

namespace {

LONG ModelPaperCount(const ModelInfo &info) {
  LONG n = 0;
  while (info.pPaperSize[n].head.szKey[0]) ++n;
  return n;
}

class PaperListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = std::make_unique<OpenedPrinter>(AddPrinterWithDriver(u"Paper Printer", u"RXT410 PCL"));
    qv::stores::CustomPaperData data{};
    data.count = 2;
    const char16_t *names[] = {u"Ticket", u"Banner"};
    for (int i = 0; i < 2; ++i) {
      std::char_traits<char16_t>::copy(data.entries[i].name, names[i], std::char_traits<char16_t>::length(names[i]));
      data.entries[i].paper_id = static_cast<int16_t>(512 + i);
      data.entries[i].width = 100000 + i * 50000;  // thousandths of a millimetre
      data.entries[i].length = 200000;
    }
    ASSERT_TRUE(qv::stores::WriteCustomPaperData(printer_->get(), data));
    block_ = model.block();
    block_.hPrinter = printer_->get();
  }
  DemoModel model;
  std::unique_ptr<OpenedPrinter> printer_;
  OEMDEV block_{};
};

TEST_F(PaperListTest, CustomPapersFollowTheModelsPapers) {
  LONG n = ModelPaperCount(model.info());
  EXPECT_EQ(FindModelPaperIndex(nullptr, &block_, nullptr, 0, 9), 0);
  EXPECT_EQ(FindModelPaperIndex(nullptr, &block_, nullptr, 0, 513), n + 1);
  EXPECT_EQ(FindModelPaperIndex(nullptr, &block_, nullptr, 0, 514), -1);
  EXPECT_EQ(GetPaperCodeAt(nullptr, &block_, nullptr, 0, n), 512);
  EXPECT_EQ(GetPaperCodeAt(nullptr, &block_, nullptr, 0, n + 2), block_.nPaperSize);
  WCHAR name[5];
  EXPECT_TRUE(GetPaperSizeName(nullptr, &block_, nullptr, 0, n + 1, name, 5));
  EXPECT_EQ(std::u16string(name), u"Bann");
  LONG w = 0, l = 0;
  EXPECT_TRUE(GetPaperSizeCode(nullptr, &block_, nullptr, 0, n + 1, &w, &l));
  EXPECT_EQ(w, 1500);
  EXPECT_EQ(l, 2000);
  // The user-defined row answers with the block's own user-defined size.
  block_.sizInUserDefPaperMM = {1234, 2345};
  EXPECT_TRUE(GetPaperSizeCode(nullptr, &block_, nullptr, 0, FindModelPaperIndex(nullptr, &block_, nullptr, 0, 256), &w, &l));
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(l, 2345);
  // Without the printer handle there are no custom papers.
  block_.hPrinter = nullptr;
  EXPECT_EQ(FindModelPaperIndex(nullptr, &block_, nullptr, 0, 512), -1);
}

TEST_F(PaperListTest, OfferedFormsCountOnlyWithUseServerForm) {
  FORM_INFO_1W form{};
  std::u16string formName = u"Wide Stock";
  form.pName = formName.data();
  form.Size = {250000, 350000};
  form.ImageableArea = {0, 0, 250000, 350000};
  ASSERT_TRUE(AddFormW(printer_->get(), 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
  DWORD needed = 0, count = 0;
  EnumFormsW(printer_->get(), 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumFormsW(printer_->get(), 1, buffer.data(), needed, &needed, &count));
  const auto *forms = reinterpret_cast<const FORM_INFO_1W *>(buffer.data());
  LONG code = 0;
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(forms[i].pName) == formName) code = 0x1000 + static_cast<LONG>(i) + 1;
  ASSERT_NE(code, 0);

  DeviceSettingsBlock settings{};
  EXPECT_EQ(FindModelPaperIndex(nullptr, &block_, &settings, 0, code), -1);
  settings.Options.UseServerForm = 1;
  LONG position = FindModelPaperIndex(nullptr, &block_, &settings, 0, code);
  ASSERT_GE(position, ModelPaperCount(model.info()) + 2);
  EXPECT_EQ(GetPaperCodeAt(nullptr, &block_, &settings, 0, position), code);
  WCHAR name[32];
  EXPECT_TRUE(GetPaperSizeName(nullptr, &block_, &settings, 0, position, name, 32));
  EXPECT_EQ(std::u16string(name), formName);
  // A form named like a model paper is not offered again.
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(forms[i].pName) == u"A4") {
      EXPECT_EQ(FindModelPaperIndex(nullptr, &block_, &settings, 0, 0x1000 + static_cast<LONG>(i) + 1), -1);
    }
}

struct ZoomCase {
  const char *name;
  SHORT paper;
  SHORT outPaper;
  LONG ratio;
};

TEST(DevModeAutoZoom, FitsThePrintableAreas) {
  DemoModel model;
  const std::vector<ZoomCase> cases = {
      // Printable sizes with 4.2 mm margins: A3 2886 x 4116, A4 2016 x 2886, A5 1396 x 2016.
      {"A3 on A4", 8, 9, 70},    // widths 69.85, lengths 70.12
      {"A4 on A3", 9, 8, 143},   // widths 143.15, lengths 142.62: both round to 143
      {"A4 on A5", 9, 11, 69},   // widths 69.25, lengths 69.85: the smaller
      {"same as the document", 9, 356, 100},
      {"a mapped output", 9, 358, 100},
      {"an output in no table", 9, 70, 100},
  };
  for (const ZoomCase &c : cases) {
    OEMDEV block = model.block();
    block.nPaperSize = c.paper;
    block.nOutPaperSize = c.outPaper;
    EXPECT_EQ(GetAutoZoomRatio(nullptr, &block, 0), c.ratio) << c.name;
  }
}

// The demo model's A3 row naming A4 as its half-size page, and booklets made by the printer.
void GiveA3AHalfSizePage(ModelInfo &info) {
  info.BookletPrint = 0;
  for (PaperSizeItem *row = info.pPaperSize; row->head.szKey[0]; ++row)
    if (row->head.nValue == 8) {
      std::strncpy(row->szExtraName, "A4", sizeof row->szExtraName - 1);
      row->bExtraComplete = 1;
      row->anExtraValues[0] = 9;
      row->anExtraValues[1] = 2100;
      row->anExtraValues[2] = 2970;
    }
}

struct LayoutZoomCase {
  const char *name;
  SHORT paper;
  SHORT outPaper;
  BYTE duplex, layout, musenToji;
  LONG ratio;
};

TEST(DevModeAutoZoom, ALayoutFitsTheDocumentIntoItsHalfSizePage) {
  DemoModel model;
  GiveA3AHalfSizePage(model.info());
  const std::vector<LayoutZoomCase> cases = {
      // The half-size page of A3 is A4 with A3's margins: printable 2016 x 2886.
      {"booklet on A3", 9, 8, 3, 0, 0, 100},           // A4 on A3 alone would be 143
      {"booklet without reduction on A3", 9, 8, 4, 0, 0, 100},
      {"combination layout on A3", 11, 8, 0, 1, 0, 143},  // A5 on A3 alone would be 204
      {"no-binding-margin layout on A3", 9, 8, 0, 0, 1, 100},
      {"no layout: A4 on A3", 9, 8, 0, 0, 0, 143},
      {"duplex is no layout", 9, 8, 1, 0, 0, 143},
      {"a layout on A4, which names no half-size page", 9, 9, 0, 1, 0, 100},
      {"twice an A4 original whose double row exists", 9, 358, 0, 1, 0, 100},
      {"booklet, twice an A4 original", 9, 358, 3, 0, 0, 100},
  };
  for (const LayoutZoomCase &c : cases) {
    OEMDEV block = model.block();
    block.nPaperSize = c.paper;
    block.nOutPaperSize = c.outPaper;
    block.nDuplex = c.duplex;
    block.bLayout = c.layout;
    block.bMusenToji = c.musenToji;
    EXPECT_EQ(GetAutoZoomRatio(nullptr, &block, 0), c.ratio) << c.name;
  }
}

TEST(DevModeAutoZoom, ABookletTheDriverMakesKeepsTheWholeOutputSheet) {
  DemoModel model;
  GiveA3AHalfSizePage(model.info());
  model.info().BookletPrint = 1;
  OEMDEV block = model.block();
  block.nPaperSize = 9;
  block.nOutPaperSize = 8;
  block.nDuplex = 3;
  EXPECT_EQ(GetAutoZoomRatio(nullptr, &block, 0), 143);
}

TEST(DevModeAutoZoom, HeldSizesAreHalvedForALayout) {
  DemoModel model;
  const LONG *m = model.info().anUserPaperMargin;
  ASSERT_EQ(m[0] + m[2], 84);  // the demo's 4.2 mm margins, which the ratios below assume
  ASSERT_EQ(m[1] + m[3], 84);
  struct Case {
    const char *name;
    SHORT paper, outPaper;
    BYTE layout;
    LONG ratio;
  };
  const Case cases[] = {
      // A held A4-sized output halves to 1485 x 2100, printable 1401 x 2016; A4 prints 2016 x 2886.
      {"A4 on a held A4 sheet, laid out", 9, 0x1002, 1, 69},
      {"A4 on a held A4 sheet", 9, 0x1002, 0, 100},
      // A custom A3-sized original, laid out as itself: halved to 2100 x 2970, printable 2016 x 2886.
      {"a custom original, laid out", 0x1002, 356, 1, 70},
      {"a custom original", 0x1002, 356, 0, 100},
  };
  for (const Case &c : cases) {
    OEMDEV block = model.block();
    block.nPaperSize = c.paper;
    block.nOutPaperSize = c.outPaper;
    block.bLayout = c.layout;
    if (c.paper == 0x1002) {
      block.sizPaper = block.sizServerPaper = {2970, 4200};
    } else {
      block.sizOutPaper = {2100, 2970};
    }
    EXPECT_EQ(GetAutoZoomRatio(nullptr, &block, 0), c.ratio) << c.name;
  }
}

}  // namespace
