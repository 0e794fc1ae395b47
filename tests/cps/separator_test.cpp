// The separator page texts: the copy lines around the start page by collation and duplex, the sheets the end
// page announces, and the job's values as escaped strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_tables.h"
#include "ps_plugin.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace {

using namespace qv::ps;

// Checks the text BannerPageText builds for the separator pages, without a printer or a device.
// The fixture holds the inputs: the model's default private block, a public DEVMODEW with only its
// size set, and an empty device record. Each test changes just the fields it is about and then
// looks for exact PostScript fragments, line ends included. The first test covers the start page,
// the second the end page.
class SeparatorText : public DemoModelTables {
 protected:
  void SetUp() override {
    block_ = Tables().defaults;
    pub_.dmSize = sizeof pub_;
  }
  OEMDEV block_{};
  DEVMODEW pub_{};
  OemPsPdev pdev_{};
};

TEST_F(SeparatorText, CopyLinesFollowCollationAndDuplex) {
  struct Case {
    const char *name;
    short collate;  // the public field
    BYTE block_collate;
    int16_t duplex, copies;
    bool capable, one_copy_line;
    const char *ending;
  };
  // Collation counts when either the public field or the block asks for it. A null ending marks
  // the case that is checked against the model's limit instead.
  const std::vector<Case> cases = {
      {"collated", 1, 0, 1, 3, true, false, "\r\n<< /NumCopies 3 >> setpagedevice\r\n"},
      {"collated by the block", 0, 1, 1, 3, true, false, "\r\n<< /NumCopies 3 >> setpagedevice\r\n"},
      {"uncollated", 0, 0, 1, 3, true, true, "\r\n<< /NumCopies 3 >> setpagedevice\r\n"},
      {"double-sided, capable: a blank back", 1, 0, 2, 2, true, false,
       "showpage\r\n<< /NumCopies 2 >> setpagedevice\r\n"},
      {"double-sided, not capable", 1, 0, 2, 2, false, false, "\r\n<< /NumCopies 2 >> setpagedevice\r\n"},
      {"copies over the model's most", 1, 0, 1, 32000, true, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so each sets all the fields that vary and nothing carries over
    // from the case before.
    pub_.dmCollate = c.collate, block_.bCollate = c.block_collate, block_.nDuplex = c.duplex;
    block_.nCopies = c.copies;
    const std::string text = BannerPageText(Tables(), block_, &pub_, pdev_, {"u", "h", "1", "P"}, false, c.capable);
    // Compared both ways: the single-copy line must be there when uncollated and absent otherwise.
    EXPECT_EQ(text.find("<< /NumCopies 1 >> setpagedevice\r\n") != std::string::npos, c.one_copy_line);
    EXPECT_NE(text.find("(u)\r\n(h)\r\n(1)\r\n(JOB) 4 (1)\r\n"), std::string::npos);
    EXPECT_NE(text.find("do_HeaderPage\r\n"), std::string::npos);
    // 32000 copies must come out as the model's nCopiesMax.
    const std::string most = "<< /NumCopies " + std::to_string(Tables().model->nCopiesMax) + " >>";
    if (c.ending) EXPECT_TRUE(text.ends_with(c.ending)) << text.substr(text.size() - 60);
    else EXPECT_NE(text.find(most), std::string::npos) << text.substr(text.size() - 60);
  }
}

TEST_F(SeparatorText, TheEndPageAnnouncesTheSheetsAndEscapesTheValues) {
  pdev_.nPhysicalSheets = 3;
  pub_.dmCopies = 2;
  pub_.dmCollate = 0, block_.bCollate = 0;
  std::string text = BannerPageText(Tables(), block_, &pub_, pdev_, {"a(b", "c)d", "\\", "Q(1)"}, true, true);
  // A find from the end limited to position 0 matches only at the start of the text. Uncollated, 3
  // sheets times 2 copies announce 6, and brackets and backslashes in the values each gain a
  // backslash.
  EXPECT_EQ(text.rfind("\r\n<< /NumCopies 1 >> setpagedevice\r\n(6)\r\n(a\\(b)\r\n(c\\)d)\r\n(\\\\)\r\n(JOB) 5 (1)\r\n", 0),
            0u)
      << text.substr(0, 120);
  EXPECT_TRUE(text.ends_with("do_TrailerPage\r\n"));
  // The printer's name at the foot, escaped as the other values.
  EXPECT_NE(text.find("(Q\\(1\\)) tab 0.75 inch at\r\n"), std::string::npos);
  // Collated, the same job announces 3, the sheets of one copy, and the single-copy line before
  // the count is gone.
  pub_.dmCollate = 1;
  text = BannerPageText(Tables(), block_, &pub_, pdev_, {"u", "h", "1", "P"}, true, true);
  EXPECT_EQ(text.rfind("\r\n(3)\r\n", 0), 0u) << text.substr(0, 60);
}

}  // namespace
