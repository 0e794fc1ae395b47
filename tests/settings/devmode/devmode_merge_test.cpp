// The merge of an application's DEVMODE over the demo model: each case sets the record's block, hands in a
// public DEVMODE and checks the block and the target's public fields afterwards.
#include <functional>
#include <vector>

#include "devmode_support.h"

namespace {

// One merge, in three steps run by RunCases: `before` changes the block of a fresh target,
// `incoming` fills the application's DEVMODE, and `expect` looks at the block and the public
// fields once Prc_MergeDMode has run. The block is the record that counts, and the public fields
// are checked against it after every case. Cases share the model but not the target, so their
// order doesn't matter.
struct MergeCase {
  const char *name;
  std::function<void(OEMDEV &)> before;
  std::function<void(DEVMODEW &)> incoming;
  std::function<void(const OEMDEV &, const DEVMODEW &)> expect;
};

// A valid public header with the given flags, everything else zero. dmDriverExtra stays 0, so
// there is no private part and only public fields can be merged.
DEVMODEW Incoming(DWORD fields) {
  DEVMODEW in{};
  in.dmSpecVersion = DM_SPECVERSION;
  in.dmSize = sizeof(DEVMODEW);
  in.dmFields = fields;
  return in;
}

void None(OEMDEV &) {}

// Runs each case against a new target. The incoming flags start at 0, so a case that sets a field
// without its flag shows that the field is ignored.
void RunCases(DemoModel &model, const std::vector<MergeCase> &cases) {
  for (const MergeCase &c : cases) {
    auto target = model.devmode();
    c.before(target->block);
    DEVMODEW in = Incoming(0);
    c.incoming(in);
    EXPECT_TRUE(Prc_MergeDMode(&target->dm, &target->block, 0, &in, nullptr, &model.options())) << c.name;
    // The assertions inside `expect` don't know which case they belong to; the trace adds its name
    // to their messages.
    SCOPED_TRACE(c.name);
    c.expect(target->block, target->dm);
    // Whatever was merged, the public fields are derived from the block again.
    EXPECT_EQ(target->dm.dmPaperSize, target->block.nPaperSize);
    EXPECT_EQ(target->dm.dmCopies, static_cast<SHORT>(target->block.nCopies));
    EXPECT_EQ(target->dm.dmOrientation, target->block.nOrientation);
  }
}

// Sizes are in tenths of a millimetre, and the demo model starts on A4, code 9. In the
// automatic-scale case A3 goes onto A4: 2100 / 2970 is 0.707, and the scale expected is 70, not
// 71.
TEST(DevModeMerge, PapersByCodeAndBySize) {
  DemoModel model;
  RunCases(model, {
      {"A5 by code", None, [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperSize = 11; },
       [](const OEMDEV &b, const DEVMODEW &dm) {
         // A code from the model's list brings its size, margins and form name along, although the
         // application gave only the code.
         EXPECT_EQ(+b.nPaperSize, 11);
         EXPECT_EQ(+b.sizPaper.cx, 1480);
         EXPECT_EQ(+b.sizPaper.cy, 2100);
         EXPECT_EQ(+b.rcMargin.left, 42);
         EXPECT_EQ(std::u16string(dm.dmFormName), u"A5");
       }},
      {"size within 0.3 mm of Letter", None,
       [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperWidth = 2162; in.dmPaperLength = 2791; },
       [](const OEMDEV &b, const DEVMODEW &) {
         // No code is given, so the size is matched against the papers: 2162 is 3 above Letter's
         // 2159 and 2791 is 3 below its 2794. The block takes Letter's exact size and not the one
         // asked for.
         EXPECT_EQ(+b.nPaperSize, 1);
         EXPECT_EQ(+b.sizPaper.cx, 2159);
         EXPECT_EQ(+b.sizPaper.cy, 2794);
       }},
      {"size 0.4 mm off Letter becomes user-defined", None,
       [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperWidth = 2163; in.dmPaperLength = 2794; },
       [](const OEMDEV &b, const DEVMODEW &) {
         // A width of 2163 is 4 off, one past the tolerance, so the size asked for is kept under
         // the user-defined code 256.
         EXPECT_EQ(+b.nPaperSize, 256);
         EXPECT_EQ(+b.sizPaper.cx, 2163);
         EXPECT_EQ(+b.sizPaper.cy, 2794);
       }},
      {"user-defined size clamped to the model's limits", None,
       [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperSize = 256; in.dmPaperWidth = 5000; in.dmPaperLength = 100; },
       [](const OEMDEV &b, const DEVMODEW &) {
         // Each side is clamped by itself: the width comes down from 5000 to 3048 and the length
         // goes up from 100 to 1270.
         EXPECT_EQ(+b.nPaperSize, 256);
         EXPECT_EQ(+b.sizPaper.cx, 3048);
         EXPECT_EQ(+b.sizPaper.cy, 1270);
       }},
      {"user-defined again re-reads and re-clamps",
       [](OEMDEV &b) { b.nPaperSize = 256; b.sizPaper = {2000, 2000}; },
       [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperSize = 256; in.dmPaperWidth = 100; in.dmPaperLength = 20000; },
       [](const OEMDEV &b, const DEVMODEW &) {
         // The code was 256 before and after, yet the size must still be read again. This reaches
         // the opposite limits: 100 goes up to 900 and 20000 comes down to 12000.
         EXPECT_EQ(+b.sizPaper.cx, 900);
         EXPECT_EQ(+b.sizPaper.cy, 12000);
       }},
      {"a code in no list keeps the paper", None,
       [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperSize = 70; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nPaperSize, 9); }},
      {"the paper flag unset keeps the paper", None, [](DEVMODEW &in) { in.dmPaperSize = 11; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nPaperSize, 9); }},
      {"same as original output follows the paper", [](OEMDEV &b) { b.nOutPaperSize = 357; },
       [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperSize = 8; },
       [](const OEMDEV &b, const DEVMODEW &) {
         // Output code 357 stands for the same size as the original, so the output size must be
         // updated together with the paper, here to A3.
         EXPECT_EQ(+b.sizOutPaper.cx, 2970);
         EXPECT_EQ(+b.sizOutPaper.cy, 4200);
       }},
      {"automatic scale fits A3 on the A4 output",
       [](OEMDEV &b) { b.bScaleAuto = 1; b.nOutPaperSize = 9; },
       [](DEVMODEW &in) { in.dmFields = DM_PAPERSIZE; in.dmPaperSize = 8; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nScale, 70); }},
  });
}

// Copies are clamped to 1 to 9999, while a media type, tray, resolution or orientation that isn't
// accepted leaves the block as it was: type 1, tray 7, 600 dpi, portrait. Two of the copies cases
// start from 4, so that a result of 1 is seen to be written and not merely kept.
TEST(DevModeMerge, CopiesMediaTraysResolutionOrientationAndCollate) {
  DemoModel model;
  RunCases(model, {
      {"copies 0 become 1", [](OEMDEV &b) { b.nCopies = 4; },
       [](DEVMODEW &in) { in.dmFields = DM_COPIES; in.dmCopies = 0; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nCopies, 1); }},
      {"copies above the maximum become the maximum", None,
       [](DEVMODEW &in) { in.dmFields = DM_COPIES; in.dmCopies = 20000; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nCopies, 9999); }},
      {"negative copies become 1", [](OEMDEV &b) { b.nCopies = 4; },
       [](DEVMODEW &in) { in.dmFields = DM_COPIES; in.dmCopies = -3; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nCopies, 1); }},
      {"copies without the flag stay", None, [](DEVMODEW &in) { in.dmCopies = 5; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nCopies, 1); }},
      {"a model media type", None, [](DEVMODEW &in) { in.dmFields = DM_MEDIATYPE; in.dmMediaType = 2; },
       [](const OEMDEV &b, const DEVMODEW &dm) { EXPECT_EQ(+b.nMediaType, 2); EXPECT_EQ(dm.dmMediaType, 2u); }},
      {"an unknown media type", None, [](DEVMODEW &in) { in.dmFields = DM_MEDIATYPE; in.dmMediaType = 99; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nMediaType, 1); }},
      {"a model tray", None, [](DEVMODEW &in) { in.dmFields = DM_DEFAULTSOURCE; in.dmDefaultSource = 258; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nDefaultSource, 258); }},
      {"an unknown tray", None, [](DEVMODEW &in) { in.dmFields = DM_DEFAULTSOURCE; in.dmDefaultSource = 15; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nDefaultSource, 7); }},
      {"a model resolution", None,
       [](DEVMODEW &in) { in.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION; in.dmPrintQuality = 1200; in.dmYResolution = 1200; },
       [](const OEMDEV &b, const DEVMODEW &dm) {
         // byResolution has to move together with the two dpi fields: 1200 is choice 1 in the demo
         // model and 600 is choice 0.
         EXPECT_EQ(+b.nResoH, 1200);
         EXPECT_EQ(+b.nResoV, 1200);
         EXPECT_EQ(+b.byResolution, 1);
         EXPECT_EQ(dm.dmPrintQuality, 1200);
       }},
      {"a resolution the model lacks", None,
       [](DEVMODEW &in) { in.dmFields = DM_PRINTQUALITY; in.dmPrintQuality = 300; in.dmYResolution = 300; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nResoH, 600); EXPECT_EQ(+b.byResolution, 0); }},
      {"landscape", None, [](DEVMODEW &in) { in.dmFields = DM_ORIENTATION; in.dmOrientation = 2; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nOrientation, 2); }},
      {"an orientation other than 1 or 2", None, [](DEVMODEW &in) { in.dmFields = DM_ORIENTATION; in.dmOrientation = 3; },
       [](const OEMDEV &b, const DEVMODEW &) { EXPECT_EQ(+b.nOrientation, 1); }},
      {"collate goes to the public field only", None, [](DEVMODEW &in) { in.dmFields = DM_COLLATE; in.dmCollate = 0; },
       [](const OEMDEV &b, const DEVMODEW &dm) { EXPECT_EQ(dm.dmCollate, 0); EXPECT_EQ(+b.bCollate, 1); }},
      {"a collate other than 0 or 1", None, [](DEVMODEW &in) { in.dmFields = DM_COLLATE; in.dmCollate = 7; },
       [](const OEMDEV &, const DEVMODEW &dm) { EXPECT_NE(dm.dmCollate, 7); }},
  });
}

// In the public field 1 is simplex, 2 turns on the long edge and 3 on the short edge. The block
// holds both two-sided forms as kind 2 and tells them apart by nBinding, so a merge has to set
// both. Kinds 3 and 4 are booklets, which a public duplex value can't express and must not undo.
TEST(DevModeMerge, DuplexAndTheBindingOfAFourEdgeModel) {
  DemoModel model;
  // The binding positions expected below hold only for a model that can bind on four edges.
  ASSERT_TRUE(model.info().BindingEdge);
  // These helpers return lambdas that capture by value, because the cases run after the helper's
  // own parameters are gone.
  auto duplex = [](SHORT value) { return [value](DEVMODEW &in) { in.dmFields = DM_DUPLEX; in.dmDuplex = value; }; };
  auto portrait = [](BYTE binding) { return [binding](OEMDEV &b) { b.nOrientation = 1; b.nBinding = binding; }; };
  auto expect = [](BYTE duplexKind, BYTE binding) {
    return [duplexKind, binding](const OEMDEV &b, const DEVMODEW &) {
      EXPECT_EQ(+b.nDuplex, duplexKind);
      EXPECT_EQ(+b.nBinding, binding);
    };
  };
  // A position already on the right edge is kept, so 1 stays 1, while 5 on portrait becomes 0.
  // Landscape and 2-up each turn the long edge to the top, giving 2. A booklet keeps its kind, but
  // its position is still repaired: 4 on a portrait sheet becomes 6.
  RunCases(model, {
      {"long edge on portrait binds left", portrait(5), duplex(2), expect(2, 0)},
      {"long edge keeps a left position", portrait(1), duplex(2), expect(2, 1)},
      {"short edge on portrait binds top", portrait(0), duplex(3), expect(2, 6)},
      {"long edge on landscape binds top",
       [](OEMDEV &b) { b.nOrientation = 2; b.nBinding = 0; }, duplex(2), expect(2, 2)},
      {"long edge on a 2-up portrait page turns the sheet",
       [](OEMDEV &b) { b.nOrientation = 1; b.bNup = 1; b.nNup = 1; b.nBinding = 0; }, duplex(2), expect(2, 2)},
      // The merge's repairs then move a landscape-sheet position of a portrait sheet to its portrait twin.
      {"simplex", [](OEMDEV &b) { b.nDuplex = 2; b.nBinding = 3; }, duplex(1), expect(1, 1)},
      {"an unknown kind counts as simplex", [](OEMDEV &b) { b.nDuplex = 2; b.nBinding = 0; }, duplex(9), expect(1, 0)},
      {"a booklet stays a booklet", [](OEMDEV &b) { b.nDuplex = 3; b.nBinding = 6; }, duplex(1), expect(3, 6)},
      {"a booklet stays a booklet when two-sided is asked", [](OEMDEV &b) { b.nDuplex = 4; b.nBinding = 4; },
       duplex(2), expect(4, 6)},
      {"a landscape document keeps its landscape positions",
       [](OEMDEV &b) { b.nOrientation = 2; b.nDuplex = 2; b.nBinding = 5; }, duplex(1), expect(1, 5)},
      {"a position past the table goes to the sheet's first",
       [](OEMDEV &b) { b.nOrientation = 2; b.nDuplex = 2; b.nBinding = 200; }, duplex(1), expect(1, 2)},
  });
}

// A flag in dmFields isn't enough for a field to be read; the field must also lie within both the
// bytes given and the incoming dmSize. dmCopies lies before the cut and is merged, while the other
// two flagged fields are ignored.
TEST(DevModeMerge, FieldsPastTheIncomingSizeAreNotRead) {
  DemoModel model;
  // An older DEVMODE that ends before dmCollate: the media type and collate flags point past it.
  constexpr std::size_t kOldSize = offsetof(DEVMODEW, dmCollate);
  DEVMODEW full = Incoming(DM_COPIES | DM_MEDIATYPE | DM_COLLATE);
  full.dmSize = kOldSize;
  full.dmCopies = 3;
  full.dmMediaType = 2;
  full.dmCollate = 0;
  // Copies only the first kOldSize bytes to the heap, so nothing of the later fields exists behind
  // them.
  std::vector<BYTE> bytes(reinterpret_cast<const BYTE *>(&full), reinterpret_cast<const BYTE *>(&full) + kOldSize);
  auto target = model.devmode();
  // Set to the opposite of the incoming 0, so that a merged collate would show.
  target->dm.dmCollate = 1;
  EXPECT_TRUE(MergeDevModeBytes(&target->dm, &target->block, {bytes.data(), bytes.size()}, nullptr, nullptr));
  EXPECT_EQ(+target->block.nCopies, 3);
  EXPECT_EQ(+target->block.nMediaType, 1);
  EXPECT_EQ(target->dm.dmCollate, 1);

  // Too short to hold dmFields: nothing is merged.
  for (std::size_t size : {std::size_t{0}, std::size_t{69}, offsetof(DEVMODEW, dmFields) + 3}) {
    std::vector<BYTE> shortBytes(reinterpret_cast<const BYTE *>(&full), reinterpret_cast<const BYTE *>(&full) + size);
    auto before = model.devmode();
    EXPECT_FALSE(MergeDevModeBytes(&before->dm, &before->block, {shortBytes.data(), shortBytes.size()}, nullptr,
                                   nullptr)) << size;
    // Compares the whole record with a fresh one byte by byte, so even a change to a field no case
    // looks at would be found.
    EXPECT_EQ(std::memcmp(before.get(), model.devmode().get(), sizeof(DriverDevMode)), 0) << size;
  }
  // A dmSize that claims less than the bytes hold limits the read the same way.
  DEVMODEW claims = Incoming(DM_MEDIATYPE);
  claims.dmMediaType = 2;
  // The memory does hold the media type 2 here, but dmSize ends exactly where that field begins.
  // The call still returns true, because the header could be read; there was just nothing to take.
  claims.dmSize = offsetof(DEVMODEW, dmMediaType);
  EXPECT_TRUE(Prc_MergeDMode(&target->dm, &target->block, 0, &claims, nullptr, nullptr));
  EXPECT_EQ(+target->block.nMediaType, 1);
}

TEST(DevModeMerge, WithoutAModelNothingIsMerged) {
  // The model is shared by the whole process, so it has to be cleared explicitly. With no model
  // the merge returns false before it touches the target, whose copies stay 0, and a null incoming
  // DEVMODE is refused as well.
  SetDevModeModel({});
  DriverDevMode target{};
  DEVMODEW in = Incoming(DM_COPIES);
  in.dmCopies = 2;
  EXPECT_FALSE(Prc_MergeDMode(&target.dm, &target.block, 0, &in, nullptr, nullptr));
  EXPECT_FALSE(Prc_MergeDMode(&target.dm, &target.block, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(target.block.nCopies, 0);
}

}  // namespace

namespace {

// Inside EXCEL.EXE's records, with the user's ExcelJobCtrl set for the printer, an incoming duplex is ignored.
TEST(DevModeMerge, ExcelJobControlKeepsTheDuplexOfExcelsRecords) {
  DemoModel model;
  std::u16string printer = AddPrinterWithDriver(u"Excel Printer", u"RXT410 PCL");
  HKEY key = nullptr;
  // The user's settings lie under the driver name and then the printer name, so both parts must
  // match the printer added above.
  std::u16string path = u"Software\\VELDRA QUORSEN\\RXT410 PCL\\Excel Printer";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  struct Case {
    DWORD excelJobCtrl;
    const char16_t *host;
    BYTE nDuplex;
  };
  // The setting and the host name have to agree: only the first case has both and keeps simplex.
  // Its lower-case name shows that the host is compared without regard to case.
  for (const Case &c : {Case{1, u"excel.exe", 1}, Case{0, u"EXCEL.EXE", 2}, Case{1, u"WINWORD.EXE", 2}}) {
    ASSERT_EQ(RegSetValueExW(key, u"ExcelJobCtrl", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&c.excelJobCtrl), 4),
              ERROR_SUCCESS);
    auto target = model.devmode();
    // Copies the characters without a terminator, so the field must already hold zeros behind
    // them.
    std::char_traits<char16_t>::copy(target->block.szHostExeName, c.host, std::char_traits<char16_t>::length(c.host));
    DEVMODEW in = Incoming(DM_DUPLEX);
    in.dmDuplex = DMDUP_VERTICAL;
    // Unlike the other cases this one passes a printer name, because the setting is stored for
    // each printer.
    Prc_MergeDMode(&target->dm, &target->block, 0, &in, printer.c_str(), nullptr);
    EXPECT_EQ(+target->block.nDuplex, c.nDuplex) << c.excelJobCtrl;
  }
  RegCloseKey(key);
}

}  // namespace

// Only the orientation comes in, but the layout and booklet order set for a portrait document no
// longer fit it. The repairs must therefore run after the fields are merged; run earlier, they
// would still see portrait and change nothing.
TEST(DevModeMerge, RepairsTheBlockAfterTheFields) {
  DemoModel model;
  RunCases(model, {
      {"a landscape document takes the landscape orders and layouts",
       [](OEMDEV &b) {
         b.nOrientation = 1;
         b.bNup = 1;
         b.nNup = 1;
         b.nPageLayout = 1;
         b.nBookletOrder = 2;
         b.nLayoutMode = 5;
       },
       [](DEVMODEW &in) { in.dmFields = DM_ORIENTATION; in.dmOrientation = 2; },
       [](const OEMDEV &b, const DEVMODEW &) {
         // Layout 1 moves to 3 and booklet order 2 to 4, the values for landscape.
         EXPECT_EQ(+b.nPageLayout, 3);
         EXPECT_EQ(+b.nBookletOrder, 4);
         EXPECT_EQ(+b.nLayoutMode, 5);  // a 2-up landscape document prints on a portrait sheet
       }},
  });
}
