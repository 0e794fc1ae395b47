// Square paper against orientation: the 2012 library counts a square paper as portrait (N-up turn, the N-up
// picture group, the preview and Style Setting pictures); the 2016 library goes by nOrientation alone.
#include <gtest/gtest.h>

#include "helpers_support.h"
#include "layout_geometry.h"
#include "library_generation_scope.h"
#include "oemdev_block.h"
#include "settings_helpers.h"

namespace {

using qvtest::GenerationName;
using qvtest::LibraryGenerationScope;

// Sizes are in tenths of a millimetre. An nup of 0 switches N-up off; any other value switches it
// on with that kind. The output paper is fixed, so in the table below only the document's paper
// can be square.
OEMDEV Block(SHORT paper, SHORT cx, SHORT cy, SHORT userCx, SHORT userCy, BYTE orientation, BYTE nup) {
  OEMDEV b = GetOEMDevTemplate();
  b.nPaperSize = paper;
  b.sizPaper.cx = cx;
  b.sizPaper.cy = cy;
  b.sizInUserDefPaperMM.cx = userCx;
  b.sizInUserDefPaperMM.cy = userCy;
  b.nOrientation = orientation;
  b.bNup = nup ? 1 : 0;
  b.nNup = nup;
  // A plain A4 output paper unless a case makes it square.
  b.nOutPaperSize = 9;
  b.sizOutPaper.cx = 2100;
  b.sizOutPaper.cy = 2970;
  b.sizOutUserDefPaperMM.cx = 2100;
  b.sizOutUserDefPaperMM.cy = 2970;
  return b;
}

class SquarePaper : public ::testing::Test {
 protected:
  void SetUp() override { machine_ = qv::platform::settings(); }
  void TearDown() override {
    // OsMajor changes machine settings that are not part of the fixture, so the copy taken in
    // SetUp is written back for the tests that follow.
    qv::platform::save_settings(machine_);
    qv::platform::reset();
  }
  static void OsMajor(DWORD major) {
    ChangeMachine([&](qv::platform::Settings &s) {
      s.os_major = major;
      s.os_minor = 0;
    });
  }
  qv::platform::Settings machine_;
};

TEST_F(SquarePaper, RotationAndNupKindByGeneration) {
  constexpr BYTE kLandscape = 2, kPortrait = 1;
  struct Case {
    const char *what;
    OEMDEV block;
    // A rotation of 1 is a landscape sheet, 0 a portrait one and -1 an unknown kind. For the N-up
    // group, 0 is portrait 2-up, 1 landscape 2-up, 2 a larger N-up and -1 none.
    LONG rotation2016, rotation2012, kind2016, kind2012;
  };
  // Equal sizPaper sides make a paper square whatever its code, but equal user-defined sides count
  // only with code 256, as the fourth row shows. Traced for the first row: the 2016 library turns
  // landscape 2-up to a portrait sheet, 0, while the 2012 library starts from portrait and turns
  // it to landscape, 1.
  const Case cases[] = {
      {"user-defined 210 x 210 landscape 2-up", Block(256, 2100, 2970, 2100, 2100, kLandscape, 1), 0, 1, 1, 0},
      {"standard paper with equal sizPaper sides", Block(9, 2100, 2100, 2100, 2970, kLandscape, 1), 0, 1, 1, 0},
      {"user-defined mm sides differ, sizPaper equal", Block(256, 1500, 1500, 1500, 1600, kLandscape, 1), 0, 1, 1, 0},
      {"user-defined mm equal on a standard paper code", Block(9, 2100, 2970, 2100, 2100, kLandscape, 1), 0, 0, 1, 1},
      {"A4 landscape 2-up", Block(9, 2100, 2970, 2100, 2970, kLandscape, 1), 0, 0, 1, 1},
      {"square landscape 4-up keeps the sheet", Block(256, 2100, 2100, 2100, 2100, kLandscape, 2), 1, 0, 2, 2},
      {"square portrait 2-up", Block(256, 2100, 2100, 2100, 2100, kPortrait, 1), 1, 1, 0, 0},
      {"square landscape, N-up off", Block(256, 2100, 2100, 2100, 2100, kLandscape, 0), 1, 0, -1, -1},
      {"square landscape poster", Block(256, 2100, 2100, 2100, 2100, kLandscape, 8), 1, 0, -1, -1},
      {"square landscape, unknown kind", Block(256, 2100, 2100, 2100, 2100, kLandscape, 6), -1, -1, -1, -1},
  };
  // A current system version keeps the NT 4 exception, tested separately below, out of these
  // results.
  OsMajor(10);
  for (const Case &c : cases) {
    for (ModelGeneration g : qvtest::kBothGenerations) {
      LibraryGenerationScope scope(g);
      const bool is2012 = g == ModelGeneration::k2012;
      EXPECT_EQ(GetNupRotation(c.block), is2012 ? c.rotation2012 : c.rotation2016) << c.what << " " << GenerationName(g);
      EXPECT_EQ(GetNupKind(c.block), is2012 ? c.kind2012 : c.kind2016) << c.what << " " << GenerationName(g);
    }
  }
}

TEST_F(SquarePaper, OnNt4OnlyTheRotationTreatsSquareAsPortrait) {
  const OEMDEV square = Block(256, 2100, 2100, 2100, 2100, 2, 1);
  struct Case {
    DWORD osMajor;
    LONG rotation, kind;
    bool portrait;
  };
  LibraryGenerationScope scope(ModelGeneration::k2012);
  // On major version 4 the rotation already counts the square as portrait and gives 1, while the
  // group stays landscape 2-up. From version 5 on the group becomes 0 and all three answers agree.
  for (const Case &c : {Case{4, 1, 1, false}, Case{5, 1, 0, true}, Case{6, 1, 0, true}}) {
    OsMajor(c.osMajor);
    EXPECT_EQ(GetNupRotation(square), c.rotation) << c.osMajor;
    EXPECT_EQ(GetNupKind(square), c.kind) << c.osMajor;
    EXPECT_EQ(IsEffectivePortrait(square), c.portrait) << c.osMajor;
  }
}

TEST_F(SquarePaper, ASquareOutputPaperCountsOnlyWhereAsked) {
  OsMajor(10);
  OEMDEV b = Block(9, 2100, 2970, 2100, 2970, 2, 1);
  b.nOutPaperSize = 256;
  // The document stays A4 landscape and only the output is square, 1800 x 1800. The second
  // argument of IsEffectivePortrait brings the output paper into the question; without it, and for
  // the N-up group, only the document's paper counts.
  b.sizOutUserDefPaperMM.cx = b.sizOutUserDefPaperMM.cy = 1800;
  for (ModelGeneration g : qvtest::kBothGenerations) {
    LibraryGenerationScope scope(g);
    const bool is2012 = g == ModelGeneration::k2012;
    EXPECT_EQ(IsEffectivePortrait(b, true), is2012) << GenerationName(g);  // Pages per Sheet pictures
    EXPECT_FALSE(IsEffectivePortrait(b)) << GenerationName(g);            // Page Layout pictures, preview
    EXPECT_EQ(GetNupKind(b), 1) << GenerationName(g);
  }
}

}  // namespace
