// The date and time format dialog: the preview routine, and the dialog on its template in this process,
// editing the group its opener names with a restore point of its own.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "date_time_format_dialog.h"
#include "dialog_test_helpers.h"
#include "page_number_start_dialog.h"
#include "page_frame.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "setting_dialog.h"
#include "sheet_state.h"

namespace {
namespace ui = qv::ui_test;

// A field whose text is only its enclosing characters counts as empty and brings no separating
// space: the date "[D]" with the time "x" or "[]" previews as "D", not "D ".
TEST(DateTimePreview, EnclosingCharactersDropAndShortTextsAddNothing) {
  struct Case {
    const char16_t *date, *time;
    bool withTime;
    const char16_t *preview;
  };
  const Case cases[] = {
      {u"[YYYY/MM/DD]", u"[HH:MM]", true, u"YYYY/MM/DD HH:MM"}, {u"[YYYY/MM/DD]", u"[HH:MM]", false, u"YYYY/MM/DD"},
      {u"[D]", u"x", true, u"D"},                              {u"[", u"[HH:MM]", false, u""},
      {u"", u"", true, u""},                                   {u"[D]", u"[]", true, u"D"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DateTimePreviewText(c.date, c.time, c.withTime), c.preview)
        << std::string(c.date, c.date + std::char_traits<char16_t>::length(c.date));
  // The date alone gives 80 characters and the time would add more, yet the preview stops at 63.
  const std::u16string longDate = u"[" + std::u16string(80, u'D') + u"]";
  EXPECT_EQ(DateTimePreviewText(longDate, u"[HH:MM]", true).size(), 63u);
}

// Returning 0 lets a change stand. The constraint pass is process-wide, so TearDown takes it out
// again.
int PassAllowing(int, HWND, LPARAM, int, int) { return 0; }

// The dialogs get ctx_ and edit Block() while they are open. Scripts therefore check the block
// from inside the dialog, and the tests check what OK or Cancel left once Run or RunPageStart
// returns.
class DateTimeFormat : public testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    SetDialogConstraintPass(&PassAllowing);
    templates_ = LoadLibraryW(reinterpret_cast<LPCWSTR>((qvtest::driver_dir() / "QVPDRJ1S.DLL").u16string().c_str()));
    ASSERT_TRUE(templates_);
    // Binding comes before the dialogs run, because they reach state_ only through the ctx_ passed
    // to them.
    BindEditableSheet(*state_, ctx_);
    // Every byte says something, so a restore that misses one shows.
    auto *bytes = reinterpret_cast<BYTE *>(&Block());
    // The factor 7 is odd, so the pattern repeats only after 256 bytes: byte 0 is 3, byte 36 is
    // 255 and byte 37 wraps to 6.
    for (size_t i = 0; i < sizeof(OEMDEV); ++i) bytes[i] = BYTE(i * 7 + 3);
    // Both date groups need values their lists contain; with pattern bytes left in them, OK would
    // be refused as in AFormatMissingFromTheTableStopsOk.
    for (OEMDevTimeFormat *g : {&Block().CP_DateTime, &Block().DPE_DateTime}) {
      OEMDevTimeFormat f{};
      f.wDateFormat = 0;
      f.bTimeFormat = 1;
      f.wTimeFormat = 1;
      std::memcpy(g, &f, sizeof f);
    }
  }
  // This runs even when an ASSERT in SetUp failed, hence the check before the library is freed.
  void TearDown() override {
    SetDialogConstraintPass(nullptr);
    ui::reset();
    if (templates_) FreeLibrary(templates_);
  }
  OEMDEV &Block() { return state_->workingRecord.devmode.block; }
  OEMDEV &Saved() { return state_->savedRecord.devmode.block; }
  // The opener and the script must be set first, because MyDialogBox is modal and returns only
  // once the script has closed the dialog. The result is the id of the button that closed it. A
  // nested run passes the outer dialog as owner.
  INT_PTR Run(int opener, const ui::DialogScript &script, HWND owner = nullptr) {
    SetDateTimeFormatOpener(&ctx_, opener);
    ui::on_dialog_caption(u"Date Time Format", script);
    return MyDialogBox(templates_, owner, kDateTimeFormatTemplate, DateTimeFormatDlgProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }
  INT_PTR RunPageStart(const ui::DialogScript &script) {
    ui::on_dialog_caption(u"Page Number Start", script);
    return MyDialogBox(templates_, nullptr, kPageNumStartTemplate, PageNumStartNumDlgProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }
  // Reads the whole group, changes three fields and writes it back, so the other fields keep their
  // pattern bytes.
  void SetPageNumbers(BYTE format, LONG chapter, LONG start) {
    OEMDevDateTimePageNo p{};
    std::memcpy(&p, &Block().DateTimePageNo, sizeof p);
    p.bPN_PageNumFormat = format;
    p.nPN_ChapterNum = chapter;
    p.nPN_StartNum = start;
    std::memcpy(&Block().DateTimePageNo, &p, sizeof p);
  }
  // Gives a copy; changing it does not reach the block.
  OEMDevDateTimePageNo PageNumbers() {
    OEMDevDateTimePageNo p{};
    std::memcpy(&p, &Block().DateTimePageNo, sizeof p);
    return p;
  }
  // Finds the row by its stored value rather than by position, so a test does not depend on the
  // list's order. A value without a row fails the test instead of choosing another row.
  static void Choose(HWND dialog, int id, LONG value) {
    HWND c = GetDlgItem(dialog, id);
    for (int i = 0; i < int(SendMessageW(c, CB_GETCOUNT, 0, 0)); ++i)
      if (reinterpret_cast<const OptionItem *>(SendMessageW(c, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue == value) {
        EXPECT_TRUE(ui::choose_combo_item(c, i));
        return;
      }
    ADD_FAILURE() << "no row " << value;
  }
  static OEMDevTimeFormat Group(const OEMDEV &b, bool copyProtect) {
    OEMDevTimeFormat g{};
    std::memcpy(&g, copyProtect ? &b.CP_DateTime : &b.DPE_DateTime, sizeof g);
    return g;
  }

  HMODULE templates_ = nullptr;
  std::unique_ptr<SheetState> state_ = std::make_unique<SheetState>();
  SheetContext ctx_{};
};

TEST_F(DateTimeFormat, EditsTheOpenersGroupOnly) {
  for (const int opener : {int(kOpenedForCopyProtect), int(kOpenedForDatePage)}) {
    SCOPED_TRACE(opener);
    const bool copyProtect = opener == kOpenedForCopyProtect;
    // The group the opener does not name, copied before the dialog so that a stray write shows in
    // the memcmp below.
    const OEMDevTimeFormat other = Group(Block(), !copyProtect);
    std::u16string preview;
    EXPECT_EQ(Run(opener, [&](HWND dialog) {
      Choose(dialog, 2085, 4);
      Choose(dialog, 2087, 2);
      // Read before OK, so it proves that the preview follows the two choices at once.
      preview = ui::item_text(dialog, 2089);
      ui::click_item(dialog, IDOK);
    }), IDOK);
    EXPECT_EQ(preview, u"DD/MM/YYYY HH:MM");
    const OEMDevTimeFormat g = Group(Block(), copyProtect);
    // The unary plus hands EXPECT_EQ a promoted copy instead of a reference to the member.
    EXPECT_EQ(+g.wDateFormat, 4);
    EXPECT_EQ(+g.wTimeFormat, 2);
    EXPECT_EQ(+g.bTimeFormat, 1);
    const OEMDevTimeFormat after = Group(Block(), !copyProtect);
    EXPECT_EQ(std::memcmp(&other, &after, sizeof other), 0);
  }
}

TEST_F(DateTimeFormat, WithoutTheTimeThePreviewShowsTheDateAlone) {
  const std::filesystem::path png = qvtest::root() / "date_time_format.png";
  std::u16string preview;
  bool timeEnabled = true;
  Run(kOpenedForDatePage, [&](HWND dialog) {
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 2087)));
    qv::user::write_window_png(dialog, png);
    ui::set_check(GetDlgItem(dialog, 2086), BST_UNCHECKED);
    // Window state must be read inside the script; after OK the controls no longer exist.
    timeEnabled = IsWindowEnabled(GetDlgItem(dialog, 2087)) != FALSE;
    preview = ui::item_text(dialog, 2089);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_FALSE(timeEnabled);
  EXPECT_EQ(preview, u"YYYY/MM/DD");
  const OEMDevTimeFormat g = Group(Block(), false);
  EXPECT_EQ(+g.bTimeFormat, 0);
  EXPECT_EQ(+g.wTimeFormat, 1);  // kept for when the time is printed again
}

// Over another setting dialog: Cancel gives back the block it found from its own buffer and leaves the
// sheet's saved copy, the restore point of the dialog below, as it was.
TEST_F(DateTimeFormat, CancelRestoresFromItsOwnBuffer) {
  auto *saved = reinterpret_cast<BYTE *>(&Saved());
  // Another pattern than the working block's (byte 0 is 1 here, 3 there), so a Cancel that
  // restored from the saved copy would fail the comparison with found.
  for (size_t i = 0; i < sizeof(OEMDEV); ++i) saved[i] = BYTE(i * 13 + 1);
  const OEMDEV outer = Saved(), found = Block();
  EXPECT_EQ(Run(kOpenedForDatePage, [&](HWND dialog) {
    Choose(dialog, 2085, 2);
    ui::set_check(GetDlgItem(dialog, 2086), BST_UNCHECKED);
    ui::click_item(dialog, 1032);
    Choose(dialog, 2085, 3);
    // Choices reach the block while the dialog is open; without this check Cancel might have had
    // nothing to undo.
    EXPECT_NE(std::memcmp(&Block(), &found, sizeof found), 0);
    ui::click_item(dialog, IDCANCEL);
  }), IDCANCEL);
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  EXPECT_EQ(std::memcmp(&Saved(), &outer, sizeof outer), 0);
}

TEST_F(DateTimeFormat, AFormatMissingFromTheTableStopsOk) {
  OEMDevTimeFormat f = Group(Block(), false);
  // The list has no row for 9, so the preview is empty and OK puts the focus on the date list.
  // Choosing row value 1 then lets the second OK close the dialog.
  f.wDateFormat = 9;
  std::memcpy(&Block().DPE_DateTime, &f, sizeof f);
  bool open = false;
  // Starts non-empty so that the empty result must come from the dialog.
  std::u16string preview = u"x";
  Run(kOpenedForDatePage, [&](HWND dialog) {
    preview = ui::item_text(dialog, 2089);
    ui::click_item(dialog, IDOK);
    open = IsWindow(dialog) != FALSE;
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 2085));
    Choose(dialog, 2085, 1);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(preview, u"");
  EXPECT_EQ(Group(Block(), false).wDateFormat, 1);
}

using PageNumberStart = DateTimeFormat;

TEST_F(PageNumberStart, PreviewFollowsFormatChapterAndStart) {
  struct Case {
    BYTE format;
    LONG chapter, start;
    const char16_t *preview;
  };
  // Only format 4 prints the chapter: chapter 3 and start 12 give "3-12" there but "P12" with
  // format 0.
  const Case cases[] = {{4, 3, 12, u"3-12"}, {0, 3, 12, u"P12"}, {3, 1, 12, u"-12-"}, {2, 1, 7, u"7"},
                        {1, 1, 5, u"5/n"}};
  for (const Case &c : cases) {
    SetPageNumbers(c.format, c.chapter, c.start);
    std::u16string preview;
    RunPageStart([&](HWND dialog) {
      preview = ui::item_text(dialog, 2560);
      ui::click_item(dialog, IDCANCEL);
    });
    EXPECT_EQ(preview, c.preview) << +c.format;
  }
}

TEST_F(PageNumberStart, AChapterOutsideOneToHundredStoresNothing) {
  const std::filesystem::path png = qvtest::root() / "page_number_start.png";
  SetPageNumbers(4, 3, 12);
  // The copied text brings no terminator; the zeroed field supplies it.
  std::memset(Block().szChapterPage, 0, sizeof Block().szChapterPage);
  const std::u16string chapters = u"1,4-6,9";
  std::copy(chapters.begin(), chapters.end(), Block().szChapterPage);
  std::vector<std::u16string> previews;
  std::u16string shownChapters;
  RunPageStart([&](HWND dialog) {
    shownChapters = ui::item_text(dialog, 2562);
    // The preview shows the last stored chapter: "0" is not stored and leaves 3, "101" stores 1
    // and 10 before the last digit is refused, and "7" is taken.
    for (const char16_t *typed : {u"0", u"101", u"7"}) {
      ui::type_item(dialog, 2555, typed);
      previews.push_back(ui::item_text(dialog, 2560));
    }
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(previews, (std::vector<std::u16string>{u"3-12", u"10-12", u"7-12"}));  // "10" on the way to 101
  EXPECT_EQ(+PageNumbers().nPN_ChapterNum, 7);
  EXPECT_EQ(shownChapters, chapters);
}

TEST_F(PageNumberStart, AStartNumberOutsideTheHandedLimitsStopsOk) {
  // The refused OK opens a message box, so its answer has to be ready before the dialog runs.
  ui::answer_message_box(IDOK);
  SetPageNumStartLimits(1, 9999);
  SetPageNumbers(2, 1, 5);
  bool open = false;
  RunPageStart([&](HWND dialog) {
    ui::type_item(dialog, 2241, u"12345");
    // 1, 12, 123 and 1234 are stored as they are typed; 12345 exceeds 9999, so the block keeps
    // 1234 while OK finds the number out of range.
    EXPECT_EQ(+PageNumbers().nPN_StartNum, 1234);
    ui::click_item(dialog, IDOK);
    open = IsWindow(dialog) != FALSE;
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 2241));
    ui::click_item(dialog, IDCANCEL);
  });
  // The limits do not belong to ctx_ and TearDown leaves them alone, so the wider range is set
  // again here for later tests.
  SetPageNumStartLimits(1, 99999);
  EXPECT_TRUE(open);
  EXPECT_EQ(ui::message_boxes().size(), 1u);
  // Cancel also takes back the 1234 stored while typing.
  EXPECT_EQ(+PageNumbers().nPN_StartNum, 5);
}

// Two dialogs with restore points of their own, one over the other: the inner Cancel gives back what the
// inner found, the outer Cancel what the outer found, and the sheet's saved block is never touched.
TEST_F(PageNumberStart, NestedCancelsGiveBackWhatEachFound) {
  for (const bool innerOk : {false, true}) {
    SCOPED_TRACE(innerOk);
    SetPageNumbers(0, 1, 1);
    auto *saved = reinterpret_cast<BYTE *>(&Saved());
    for (size_t i = 0; i < sizeof(OEMDEV); ++i) saved[i] = BYTE(i * 13 + 1);
    const OEMDEV outerFound = Block(), sheetSaved = Saved();
    OEMDEV innerFound{}, innerLeft{};
    RunPageStart([&](HWND outer) {
      Choose(outer, 2553, 4);
      ui::type_item(outer, 2555, u"9");
      // Already holds the outer dialog's format 4 and chapter 9, so it differs from outerFound,
      // and an inner Cancel must not go back further than this.
      innerFound = Block();
      Run(kOpenedForDatePage, [&](HWND inner) {
        Choose(inner, 2085, 2);
        ui::set_check(GetDlgItem(inner, 2086), BST_UNCHECKED);
        ui::click_item(inner, innerOk ? IDOK : IDCANCEL);
      }, outer);
      innerLeft = Block();
      ui::click_item(outer, IDCANCEL);
    });
    // After the inner Cancel the two blocks must match; after its OK they must differ.
    EXPECT_EQ(std::memcmp(&innerLeft, &innerFound, sizeof innerFound) == 0, !innerOk);
    // Holds in both rounds: the outer Cancel also undoes what the inner OK had kept.
    EXPECT_EQ(std::memcmp(&Block(), &outerFound, sizeof outerFound), 0);
    EXPECT_EQ(std::memcmp(&Saved(), &sheetSaved, sizeof sheetSaved), 0);
  }
}

}  // namespace
