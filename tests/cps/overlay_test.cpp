// Soft overlay forms: which form files the replay takes (the 2012 magic, each version's header size, a local
// absolute path), what it writes of a body, and which sheets take a form.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_tables.h"
#include "form_store.h"
#include "ps_plugin.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace {

using namespace qv::ps;
namespace fs = std::filesystem;

// Checks how a soft overlay form gets from a file on disk into a job's PostScript. One test writes
// small form files under the test root and reads them back through the path a job would give. The
// others work on strings and settings alone: the wrapper put round a form's body, the form chosen
// for a sheet, and the matrix and shift that place it. Tests that need device settings start from
// a fresh copy of the demo defaults, so a change to one block does not reach another test.
class SoftOverlay : public DemoModelTables {};

// A form file: its magic, version and header size as given, then the body.
std::u16string WriteForm(const std::string &name, const char *magic, WORD version, WORD header_size,
                         const std::string &body) {
  // Zero-filled to the full header size, so the body starts exactly at header_size. The size must
  // be at least 20, since the last field written ends there.
  std::string bytes(header_size, '\0');
  std::memcpy(bytes.data(), magic, 4);
  std::memcpy(bytes.data() + 4, &version, 2);
  std::memcpy(bytes.data() + 6, &header_size, 2);
  std::memcpy(bytes.data() + 16, "form", 4);
  const fs::path path = qvtest::root() / name;
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // reader opens it; an earlier file of that name is replaced.
  std::ofstream(path, std::ios::binary) << bytes << body;
  return qv::windows_path(path.string());
}

TEST_F(SoftOverlay, OnlyAFormOfThe2012KindIsReplayed) {
  const std::string body = "0 0 100 100 rf\n";
  struct Case {
    const char *name, *magic;
    WORD version, header;
    bool replayed;
  };
  const std::vector<Case> cases = {
      {"version 1, 96 bytes", "VFO2", 1, 96, true},
      {"version 2, 224 bytes", "VFO2", 2, 224, true},
      {"version 2 with a 96-byte header", "VFO2", 2, 96, false},
      {"version 1 with a 224-byte header", "VFO2", 1, 224, false},
      {"the 2016 driver's form", "VFO1", 2, 224, false},
      {"version 3", "VFO2", 3, 224, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = WriteForm("form.vfo", c.magic, c.version, c.header, body);
    const std::optional<std::string> read = ReadSoftOverlayBody(path);
    ASSERT_EQ(read.has_value(), c.replayed);
    if (read) {
      EXPECT_EQ(*read, body);
    }
  }
  // The loop's last case left a version 3 form under this name. A valid one is written again, so
  // that the refusals below come from the path and not from the content.
  const std::u16string path = WriteForm("form.vfo", "VFO2", 2, 224, body);
  EXPECT_FALSE(ReadSoftOverlayBody(path.substr(3)));              // relative
  EXPECT_FALSE(ReadSoftOverlayBody(u"\\\\server\\share\\f.vfo"));  // not local
  EXPECT_FALSE(ReadSoftOverlayBody(path + u"x"));                  // missing
  // A file shorter than its own header.
  const fs::path cut = qvtest::root() / "cut.vfo";
  // 150 bytes lie between the two header sizes: enough for a 96-byte header, too few for the 224
  // (E0 hex) this one declares.
  std::string head(150, '\0');
  std::memcpy(head.data(), "VFO2\x02\x00\xE0\x00", 8);
  std::ofstream(cut, std::ios::binary) << head;
  EXPECT_FALSE(ReadSoftOverlayBody(qv::windows_path(cut.string())));
}

TEST_F(SoftOverlay, TheReplayEndsAtTheFormsFirstPageStatusLine) {
  const std::string text = SoftOverlayText("mark\n%%sp\n(%%[Page: 1]%%) = flush\nsecond page\n");
  // The status line and all after it are gone, while the %%sp comment before it stays. The wrapper
  // saves the dictionary stack above its three permanent entries: with 5 dictionaries, 5 - 3 = 2
  // are taken from index 3. After the body, cleardictstack drops to the permanent ones and forall
  // begins the saved ones again.
  EXPECT_EQ(text,
            "%%Start:SoftOverlayForm\r\ncolspRefresh\r\n/softoverlay save def\r\n"
            "userdict begin /insideform true def end\r\n"
            "countdictstack array dictstack dup length 3 sub 3 exch getinterval\r\n"
            "userdict begin /dictstackarray exch def end\r\n"
            "mark\n%%sp\n"
            "\r\ncleardictstack dictstackarray {begin} forall\r\nuserdict begin /insideform false def end\r\n"
            "\r\nsoftoverlay restore\r\n%%End:SoftOverlayForm\r\n");
  // Without the line, the whole body.
  EXPECT_NE(SoftOverlayText("only\n").find("dictstackarray exch def end\r\nonly\n\r\ncleardictstack"),
            std::string::npos);
}

TEST_F(SoftOverlay, EachRuleNamesItsSheets) {
  OEMDEV b = Tables().defaults;
  b.nFormListPos = 0, b.nFormListPos2p = 1;
  struct Case {
    const char *name;
    BYTE rule, second;
    std::vector<LONG> forms;  // sheets 1 to 4
  };
  // A form of -1 means the sheet takes none. The second form shows only under rule 2: with rule 5
  // the switch is on too, yet sheet 3 still gets form 0.
  const std::vector<Case> cases = {
      {"every sheet", 2, 0, {0, 0, 0, 0}},
      {"every sheet, a second form after the first", 2, 1, {0, 1, 1, 1}},
      {"the first sheet", 3, 0, {0, -1, -1, -1}},
      {"even sheets", 4, 0, {-1, 0, -1, 0}},
      {"odd sheets", 5, 1, {0, -1, 0, -1}},
      {"none", 1, 0, {-1, -1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    b.nOverlay = c.rule, b.bEnable2p = c.second;
    for (uint32_t sheet = 1; sheet <= 4; ++sheet) EXPECT_EQ(OverlayFormForSheet(b, sheet, sheet == 1), c.forms[sheet - 1]);
  }
}

TEST_F(SoftOverlay, TheMatrixAndShiftFollowTheOutputPaper) {
  OEMDEV b = Tables().defaults;
  b.nPaperSize = 9, b.nOutPaperSize = 357, b.nResoH = b.nResoV = 600;
  b.bImgShift = 0, b.bBinding = 0;
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  // A4: 842 points long (rounded), margins of 4.2 mm are 12 points.
  EXPECT_EQ(OverlayMatrixText(Tables().model, b, &pub, true), "/ovlsetup [ 72 600 V 0 0 -72 600 V 12 830 ] def\n");
  // With the flag false the vertical offset comes from the short side: 595 - 12 = 583, against 842
  // - 12 = 830 above.
  EXPECT_EQ(OverlayMatrixText(Tables().model, b, &pub, false), "/ovlsetup [ 72 600 V 0 0 -72 600 V 12 583 ] def\n");
  OemPsPdev p{};
  p.bFrontSide = 1;
  // With image shift and binding both off, the text is empty rather than a procedure that moves
  // nothing.
  EXPECT_EQ(OverlayImageShiftText(Tables().model, b, &pub, p), "");
  // 10 tenths of a millimetre at 600 dpi are 10 * 600 / 254 = 23.6, rounded to 24.
  b.bImgShift = 1, b.nFrontImgShiftX = 10, b.nFrontImgShiftY = 0;
  EXPECT_EQ(OverlayImageShiftText(Tables().model, b, &pub, p),
            "/ovlimageshift {\r\n24 rate div 0 rate div translate\n} bind def\r\n");
}

}  // namespace
