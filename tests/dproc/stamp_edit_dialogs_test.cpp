// Font Setting, Date / Time / Page Edit, Share Number and Numbering: the font table's storage, the share
// number's preview, each dialog on its template in this process (nested restore points, model switches,
// checks at OK) and on the demo printer's real sheet from its page button.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <algorithm>
#include <prsht.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "copy_protect_dialogs.h"
#include "copy_protect_editor.h"
#include "copy_protect_lists.h"
#include "date_page_edit_dialog.h"
#include "date_time_format_dialog.h"
#include "demo_cipher.h"
#include "demo_sheet_fixture.h"
#include "devmode.h"
#include "dialog_test_helpers.h"
#include "device_overlay_file_dialog.h"
#include "device_overlay_list.h"
#include "font_setting_dialog.h"
#include "header_footer_dialog.h"
#include "input_rules.h"
#include "message_texts.h"
#include "numbering_dialog.h"
#include "option_rows.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_number_start_dialog.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "read_file.h"
#include "setting_dialog.h"
#include "share_number_dialog.h"
#include "sheet_context.h"
#include "sheet_device_state.h"
#include "sheet_state.h"
#include "vmd_file.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// ---- The font table's storage ----

TEST(FontPairs, NameNumberIsTheSumOfTheEntrysBytes) {
  CHAR arial[32] = "Arial";
  EXPECT_EQ(FontNameNumber(arial), 489);
  CHAR high[32] = {};
  high[0] = CHAR(0xFF);
  high[31] = CHAR(0x80);
  EXPECT_EQ(FontNameNumber(high), 255 + 128);  // bytes count unsigned
}

TEST(FontPairs, StoreKeepsOrderLimitAndClearsWhatIsPastTheCount) {
  struct Case {
    const char *what;
    std::vector<FontPair> pairs;
    WORD count;
    std::vector<std::string> faces;
  };
  std::vector<FontPair> thirty;
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Face%02d", i);
    thirty.push_back({std::u16string(name, name + std::strlen(name)), u"Courier", BYTE(i)});
  }
  const std::u16string tooLong(32, u'x'), fits(31, u'y');
  const Case cases[] = {
      {"two pairs", {{u"Arial", u"Helvetica", 4}, {u"Times New Roman", u"Times", 7}}, 2, {"Arial", "Times New Roman"}},
      {"never more than 27", thirty, 27, {"Face00", "Face26"}},
      {"a name of 32 bytes takes no pair", {{tooLong, u"Courier", 1}, {fits, u"Courier", 2}}, 1,
       {std::string(31, 'y')}},
      {"a font name of 32 bytes takes no pair", {{u"Arial", tooLong, 1}}, 0, {}},
      {"none", {}, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV b;
    std::memset(&b, 0x5A, sizeof b);  // an earlier table's bytes everywhere
    EXPECT_EQ(StoreFontPairs(b, c.pairs), c.count);
    WORD stored;
    std::memcpy(&stored, &b.SubFontEntryNum, sizeof stored);
    EXPECT_EQ(stored, c.count);
    if (!c.faces.empty()) {
      EXPECT_EQ(std::string(b.SubTTFontName[0]), c.faces.front());
      EXPECT_EQ(std::string(b.SubTTFontName[c.count - 1]), c.faces.back());
    }
    for (WORD i = 0; i < c.count; ++i) {
      LONG number;
      std::memcpy(&number, &b.SubTTFontNameNumber[i], sizeof number);
      EXPECT_EQ(number, FontNameNumber(b.SubTTFontName[i]));
    }
    for (WORD i = c.count; i < kFontPairsMax; ++i) {
      const CHAR zero[32] = {};
      EXPECT_EQ(std::memcmp(b.SubTTFontName[i], zero, 32), 0) << i;
      EXPECT_EQ(std::memcmp(b.SubPrnFontName[i], zero, 32), 0) << i;
      EXPECT_EQ(+b.bySubPrnFontIndex[i], 0) << i;
    }
  }
  OEMDEV b{};
  StoreFontPairs(b, {{u"Arial", u"Helvetica", 4}});
  EXPECT_EQ(+b.bySubPrnFontIndex[0], 4);
  EXPECT_EQ(std::string(b.SubPrnFontName[0]), "Helvetica");
}

TEST(ShareNumber, PreviewHasEightDigitsOrAsManyAsNeeded) {
  EXPECT_EQ(ShareNumberPreview(123, true), u"00000123");
  EXPECT_EQ(ShareNumberPreview(123, false), u"123");
  EXPECT_EQ(ShareNumberPreview(99999999, true), u"99999999");
  EXPECT_EQ(ShareNumberPreview(1, false), u"1");
}

// ---- The dialogs on their templates in this process ----

int StampPassAllowing(int, HWND, LPARAM, int, int) { return 0; }
int g_refusedControl = 0;
int PassRefusing(int, HWND, LPARAM, int controlId, int) { return controlId == g_refusedControl ? 100 : 0; }

class StampDialogs : public testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    SetDialogConstraintPass(&StampPassAllowing);
    templates_ = LoadLibraryW(reinterpret_cast<LPCWSTR>((qvtest::driver_dir() / "QVPDRJ1S.DLL").u16string().c_str()));
    // The image library, as the sheet binds it, for the owner-drawn pictures.
    pictures_ = LoadLibraryW(reinterpret_cast<LPCWSTR>((qvtest::driver_dir() / "QVPDRJ1R.DLL").u16string().c_str()));
    ASSERT_TRUE(templates_ && pictures_);
    SetImgResInst(pictures_);
    model_ = const_cast<ModelInfo *>(PageModel());
    ASSERT_TRUE(model_);
    kept_ = *model_;
    BindEditableSheet(*state_, ctx_);
    auto *bytes = reinterpret_cast<BYTE *>(&Block());
    for (size_t i = 0; i < sizeof(OEMDEV); ++i) bytes[i] = BYTE(i * 7 + 3);
  }
  void TearDown() override {
    if (model_) *model_ = kept_;
    SetDialogConstraintPass(nullptr);
    ui::reset();
    SetImgResInst(nullptr);
    if (templates_) FreeLibrary(templates_);
    if (pictures_) FreeLibrary(pictures_);
  }
  OEMDEV &Block() { return state_->workingRecord.devmode.block; }
  INT_PTR Run(int templateId, DLGPROC procedure, const std::u16string &caption, const ui::DialogScript &script) {
    ui::on_dialog_caption(caption, script);
    return MyDialogBox(templates_, nullptr, templateId, procedure, reinterpret_cast<LPARAM>(&ctx_));
  }
  OEMDevDateTimePageNo Pages() {
    OEMDevDateTimePageNo p{};
    std::memcpy(&p, &Block().DateTimePageNo, sizeof p);
    return p;
  }
  void SetPages(const std::function<void(OEMDevDateTimePageNo &)> &edit) {
    OEMDevDateTimePageNo p = Pages();
    edit(p);
    std::memcpy(&Block().DateTimePageNo, &p, sizeof p);
  }
  static void Choose(HWND dialog, int id, LONG value) { ChooseOptionValue(dialog, id, value); }
  static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  HMODULE templates_ = nullptr, pictures_ = nullptr;
  ModelInfo *model_ = nullptr;
  ModelInfo kept_{};
  std::unique_ptr<SheetState> state_ = std::make_unique<SheetState>();
  SheetContext ctx_{};
};

using ShareNumberDialog = StampDialogs;

// Each opener edits its own pair of fields and leaves the other's alone.
TEST_F(ShareNumberDialog, EditsTheOpenersPairOnly) {
  for (const int opener : {int(kShareNumberForCopyProtect), int(kShareNumberForHeaderFooter)}) {
    SCOPED_TRACE(opener);
    Block().dwStartNumber = 5;
    Block().bDigit = 1;
    Block().dwHFE_StartNumber = 6;
    Block().bHFE_Digit = 1;
    SetShareNumberOpener(&ctx_, opener);
    std::vector<std::u16string> previews;
    EXPECT_EQ(Run(kShareNumberTemplate, DistributionNumEditDlgProc, u"Share Number", [&](HWND d) {
      ui::type_item(d, 2109, u"123");
      previews.push_back(ui::item_text(d, 2169));
      ui::click_item(d, 2167);
      previews.push_back(ui::item_text(d, 2169));
      ui::type_item(d, 2109, u"0");  // never stored: the preview stays
      previews.push_back(ui::item_text(d, 2169));
      ui::type_item(d, 2109, u"123");
      ui::click_item(d, IDOK);
    }), IDOK);
    EXPECT_EQ(previews, (std::vector<std::u16string>{u"123", u"00000123", u"00000123"}));
    const bool cp = opener == kShareNumberForCopyProtect;
    EXPECT_EQ(LONG(Block().dwStartNumber), cp ? 123 : 5);
    EXPECT_EQ(LONG(Block().bDigit), cp ? 0 : 1);
    EXPECT_EQ(LONG(Block().dwHFE_StartNumber), cp ? 6 : 123);
    EXPECT_EQ(+Block().bHFE_Digit, cp ? 1 : 0);
  }
}

TEST_F(ShareNumberDialog, AnEmptyOrZeroNumberKeepsOkOpenWithoutAMessage) {
  SetShareNumberOpener(&ctx_, kShareNumberForHeaderFooter);
  Block().dwHFE_StartNumber = 42;
  const OEMDEV found = Block();
  const fs::path png = qvtest::root() / "share_number.png";
  int refusedOks = 0;
  EXPECT_EQ(Run(kShareNumberTemplate, DistributionNumEditDlgProc, u"Share Number", [&](HWND d) {
    EXPECT_EQ(ui::item_text(d, 2109), u"42");
    for (const char16_t *typed : {u"", u"0"}) {
      if (typed[0]) ui::type_item(d, 2109, typed);
      else SetWindowTextW(GetDlgItem(d, 2109), reinterpret_cast<LPCWSTR>(typed));
      ui::click_item(d, IDOK);
      refusedOks += IsWindow(d) != FALSE;
      EXPECT_EQ(GetFocus(), GetDlgItem(d, 2109));
    }
    ui::type_item(d, 2109, u"77");
    qv::user::write_window_png(d, png);
    ui::click_item(d, IDCANCEL);
  }), IDCANCEL);
  EXPECT_EQ(refusedOks, 2);
  EXPECT_TRUE(ui::message_boxes().empty());
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  EXPECT_TRUE(fs::exists(png));
}

using NumberingDialog = StampDialogs;

TEST_F(NumberingDialog, ModelSwitchesHideTypeAndColour) {
  struct Case {
    LONG type, color;
  };
  for (const Case c : {Case{1, 1}, Case{0, 0}, Case{1, 0}}) {
    SCOPED_TRACE(c.type * 10 + c.color);
    model_->NumberDlg_Type = c.type;
    model_->NumberDlg_Color = c.color;
    Block().nNumberingType = 1;
    Block().nNumberingMode = 0;
    Block().nNumberingColor = 2;
    Block().nNumberingStartNum = 5;
    std::u16string range;
    const fs::path png = qvtest::root() / "numbering.png";
    Run(kNumberingTemplate, NumberingEditDlgProc, u"Numbering", [&](HWND d) {
      EXPECT_EQ(Shown(d, 1706), c.type != 0);
      EXPECT_EQ(Shown(d, 1039), c.color != 0);
      EXPECT_TRUE(Shown(d, 1708));
      EXPECT_FALSE(Shown(d, 2342));  // the density row is never shown
      EXPECT_EQ(ui::item_text(d, 1714), u"5");
      range = ui::item_text(d, 1716);
      if (c.type && c.color) qv::user::write_window_png(d, png);
      ui::click_item(d, IDCANCEL);
    });
    EXPECT_EQ(range, u"[1...9999]");
  }
}

// A stored value the model's hidden combo cannot show does not hold OK: the hidden combo is not read.
TEST_F(NumberingDialog, AHiddenComboWithoutItsValueDoesNotHoldOk) {
  model_->NumberDlg_Type = 0;
  model_->NumberDlg_Color = 0;
  Block().nNumberingType = 9;
  Block().nNumberingColor = 9;
  Block().nNumberingMode = 1;
  Block().nNumberingStartNum = 3;
  EXPECT_EQ(Run(kNumberingTemplate, NumberingEditDlgProc, u"Numbering", [&](HWND d) {
    Choose(d, 1708, 0);
    ui::type_item(d, 1714, u"12");
    ui::click_item(d, IDOK);
  }), IDOK);
  EXPECT_EQ(+Block().nNumberingType, 9);
  EXPECT_EQ(+Block().nNumberingColor, 9);
  EXPECT_EQ(+Block().nNumberingMode, 0);
  EXPECT_EQ(+Block().nNumberingStartNum, 12);
}

TEST_F(NumberingDialog, AStartNumberOutsideTheLimitsWarnsAtOk) {
  ui::answer_message_box(IDOK);
  model_->NumberDlg_Type = 1;
  model_->NumberDlg_Color = 1;
  model_->nStartNumberMin = 10;
  model_->nStartNumberMax = 500;
  Block().nNumberingType = 0;
  Block().nNumberingColor = 0;
  Block().nNumberingMode = 0;
  Block().nNumberingStartNum = 3;
  bool open = false;
  Run(kNumberingTemplate, NumberingEditDlgProc, u"Numbering", [&](HWND d) {
    ui::type_item(d, 1714, u"x600");  // not a digit: cut away
    EXPECT_EQ(ui::item_text(d, 1714), u"600");
    EXPECT_EQ(+Block().nNumberingStartNum, 3);  // nothing stored while typing
    ui::click_item(d, IDOK);
    open = IsWindow(d) != FALSE;
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 1714));
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(ui::message_boxes().size(), 1u);
  EXPECT_EQ(+Block().nNumberingStartNum, 3);
}

TEST_F(NumberingDialog, LeavingTheStartNumberRunsItsRuleAndARefusalKeepsTheFocus) {
  SetDialogConstraintPass(&PassRefusing);
  g_refusedControl = 1714;
  model_->NumberDlg_Type = 1;
  model_->NumberDlg_Color = 1;
  Block().nNumberingType = 0;
  Block().nNumberingColor = 0;
  Block().nNumberingMode = 0;
  HWND focus = nullptr;
  Run(kNumberingTemplate, NumberingEditDlgProc, u"Numbering", [&](HWND d) {
    SetFocus(GetDlgItem(d, 1714));
    SetFocus(GetDlgItem(d, 1706));
    focus = GetFocus();
    EXPECT_EQ(focus, GetDlgItem(d, 1714));
    ui::click_item(d, IDCANCEL);
  });
  g_refusedControl = 0;
}

// The full form over the page-number start dialog and the date and time format dialog: the inner dialog's
// OK or Cancel, then the outer Cancel, each give back what that dialog found.
class DatePageEdit : public StampDialogs {
 protected:
  void SetUp() override {
    StampDialogs::SetUp();
    if (!model_) return;
    model_->DateTimePage_DlgType = 1;
    model_->PageNumberType = 2;
    model_->dialogLimits[0] = {99999, 1};
    model_->dialogLimits[1] = {99999, 1};
    SetPages([](OEMDevDateTimePageNo &p) {
      p.bDateTime = 1;
      p.nDT_PagetoPrint = 1;
      p.nDT_Color = 2;
      p.nDT_Position = 3;
      p.bPageNo = 1;
      p.nPN_StartPage = 2;
      p.nPN_StartNum = 12;
      p.nPN_ChapterNum = 3;
      p.bPN_PageNumFormat = 4;
      p.bPN_PrintCoverCK = 1;
      p.nPN_PrintCover = 1;
      p.nPN_PrintNumColor = 4;
      p.nPN_PrintNumPos = 9;
    });
    OEMDevTimeFormat f{};
    f.wDateFormat = 0;
    f.bTimeFormat = 1;
    f.wTimeFormat = 2;
    std::memcpy(&Block().DPE_DateTime, &f, sizeof f);
  }
  INT_PTR RunFull(const ui::DialogScript &script) {
    return Run(kDatePageEditTemplate, DateTimePageEditDlgProc, u"Date / Time / Page Edit", script);
  }
};

TEST_F(DatePageEdit, FullFormShowsPreviewsAndTheStartNumberApart) {
  const fs::path png = qvtest::root() / "date_page_edit.png";
  RunFull([&](HWND d) {
    EXPECT_EQ(ui::item_text(d, 2059), u"YYYY/MM/DD HH:MM");
    EXPECT_EQ(ui::item_text(d, 2549), u"3-12");
    for (int id : {1606, 2241, 1378, 1392}) EXPECT_FALSE(Shown(d, id)) << id;
    for (int id : {2548, 2549, 2550}) EXPECT_TRUE(Shown(d, id)) << id;
    EXPECT_EQ(SendDlgItemMessageW(d, 2240, EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_EQ(SendDlgItemMessageW(d, 2064, CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(SendDlgItemMessageW(d, 2066, CB_GETCOUNT, 0, 0), 9);
    EXPECT_EQ(SendDlgItemMessageW(d, 1051, CB_GETCOUNT, 0, 0), 2);
    qv::user::write_window_png(d, png);
    ui::set_check(GetDlgItem(d, 2237), BST_UNCHECKED);
    for (int id : {2058, 2059, 2060, 1041, 2238, 2063, 2064, 2065, 2066}) EXPECT_FALSE(Enabled(d, id)) << id;
    EXPECT_TRUE(Enabled(d, 2240));
    ui::set_check(GetDlgItem(d, 2077), BST_UNCHECKED);
    EXPECT_FALSE(Enabled(d, 1051));
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(+Pages().bDateTime, 0);
  EXPECT_EQ(+Pages().nDT_Color, 2);  // the date fields keep their values
  EXPECT_EQ(+Pages().bPN_PrintCoverCK, 0);
  EXPECT_EQ(+Pages().nPN_PrintNumPos, 9);
}

TEST_F(DatePageEdit, NestedDialogsGiveBackWhatEachFound) {
  struct Case {
    const char *what;
    int button;
    const char16_t *innerCaption;
    std::function<void(HWND inner)> change;
  };
  const Case cases[] = {
      {"page-number start", 2550, u"Page Number Start",
       [](HWND i) {
         ui::type_item(i, 2555, u"7");
         ui::type_item(i, 2241, u"40");
       }},
      {"date and time format", 2060, u"Date Time Format",
       [](HWND i) {
         Choose(i, 2085, 4);
         ui::set_check(GetDlgItem(i, 2086), BST_UNCHECKED);
       }},
  };
  for (const Case &c : cases)
    for (const bool innerOk : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (innerOk ? " inner OK" : " inner Cancel"));
      const OEMDEV outerFound = Block();
      OEMDEV innerFound{}, afterInner{};
      std::u16string preview;
      ui::on_dialog_caption(c.innerCaption, [&](HWND inner) {
        innerFound = Block();
        c.change(inner);
        EXPECT_NE(std::memcmp(&Block(), &innerFound, sizeof innerFound), 0);
        ui::click_item(inner, innerOk ? IDOK : IDCANCEL);
      });
      EXPECT_EQ(RunFull([&](HWND d) {
        ui::type_item(d, 2240, u"5");  // a change of the outer dialog before the inner opens
        ui::click_item(d, c.button);
        afterInner = Block();
        preview = ui::item_text(d, c.button == 2550 ? 2549 : 2059);
        ui::click_item(d, IDCANCEL);
      }), IDCANCEL);
      EXPECT_EQ(std::memcmp(&afterInner, &innerFound, sizeof afterInner) == 0, !innerOk);
      if (innerOk) {
        EXPECT_EQ(preview, c.button == 2550 ? u"7-40" : u"DD/MM/YYYY");
      }
      EXPECT_EQ(std::memcmp(&Block(), &outerFound, sizeof outerFound), 0);
    }
}

TEST_F(DatePageEdit, AStartPageAboveTheLimitWarnsAndStoresNothing) {
  ui::answer_message_box(IDOK);
  bool open = false;
  RunFull([&](HWND d) {
    ui::type_item(d, 2240, u"99999");
    ui::type_item(d, 2240, u"0");
    EXPECT_EQ(+Pages().nPN_StartPage, 99999);
    ui::click_item(d, IDOK);
    open = IsWindow(d) != FALSE;
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 2240));
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(ui::message_boxes().size(), 1u);
  EXPECT_EQ(+Pages().nPN_StartPage, 2);
}

class HeaderFooterDetail : public StampDialogs {
 protected:
  void SetUp() override {
    StampDialogs::SetUp();
    DeviceHeaderFooters() = DeviceHeaderFooterList{};
    ApplyDeviceHeaderFooterNames();
    if (!model_) return;
    model_->HeaderPosition = 1;
    model_->FooterPosition = 1;
    Block().nHFE_DevSetting = 3;
    Block().bHFE_PrintHeader = 1;
    Block().bHFE_PrintFooter = 0;
    Block().dwHFE_StartNumber = 7;
    Block().bHFE_Digit = 0;
    Block().nHFE_PagetoPrint = 0;
    Block().nHFE_TextColor = 2;
    Block().nHFE_HeaderPos = 1;
    Block().nHFE_FooterPos = 3;
  }
  void TearDown() override {
    DeviceHeaderFooters() = DeviceHeaderFooterList{};
    ApplyDeviceHeaderFooterNames();
    StampDialogs::TearDown();
  }
  INT_PTR RunDetail(const ui::DialogScript &script) {
    return Run(kHeaderFooterTemplate, HeaderFooterEditDlgProc, u"Header / Footer Detail", script);
  }
  static std::u16string Cell(HWND dialog, int row, int column) {
    WCHAR text[260] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 260;
    SendDlgItemMessageW(dialog, 2245, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  static void SetText(WCHAR *to, size_t size, std::u16string_view text) {
    std::fill(to, to + size, 0);
    std::copy_n(text.begin(), std::min(text.size(), size - 1), to);
  }
};

TEST_F(HeaderFooterDetail, TheDetailRowsShowWhatTheChosenSettingPrints) {
  DeviceHeaderFooterRecord records[kDeviceHeaderFooterCount] = {};
  DeviceHeaderFooterRecord &r = records[2];
  r.inUse = 1;
  SetText(r.name, 32, u"ABC");
  r.dateFormat = 4;
  r.timeFormat = 2;
  SetText(r.headerText, 128, u"CONFIDENTIAL");
  SetText(r.footerText, 128, u"page");
  r.headerFlags[1] = 1;  // the header prints date and time, the footer not
  r.headerFlags[2] = 1;
  r.footerFlags[0] = 1;
  qv::devlink::StoreSheetHeaderFooterRecords(GetSheetUiState(&ctx_), records, false);
  ApplyServerStampItems(nullptr, &ctx_);
  EXPECT_TRUE(HeaderFooterRowFromDevice(2));
  EXPECT_EQ(std::u16string(HeaderFooterSettingRows()[2].szText), u"ABC");
  const fs::path png = qvtest::root() / "header_footer_detail.png";
  std::vector<std::u16string> header, footer;
  int columns = 0, rows = 0;
  std::u16string start, after;
  RunDetail([&](HWND d) {
    for (int row = 0; row < 5; ++row) {
      header.push_back(Cell(d, row, 1));
      footer.push_back(Cell(d, row, 2));
    }
    start = ui::item_text(d, 2250);
    qv::user::write_window_png(d, png);
    Choose(d, 2244, 5);  // a setting the device does not use
    HWND head = reinterpret_cast<HWND>(SendDlgItemMessageW(d, 2245, LVM_GETHEADER, 0, 0));
    columns = int(SendMessageW(head, HDM_GETITEMCOUNT, 0, 0));
    rows = int(SendDlgItemMessageW(d, 2245, LVM_GETITEMCOUNT, 0, 0));
    after = Cell(d, 1, 1);
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(header, (std::vector<std::u16string>{u"CONFIDENTIAL", u"DD/MM/YYYY HH:MM", u"ON", u"OFF", u"OFF"}));
  EXPECT_EQ(footer, (std::vector<std::u16string>{u"page", u"OFF", u"OFF", u"OFF", u"ON"}));
  EXPECT_EQ(start, u"00000007");
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(after, u"OFF");
  EXPECT_EQ(+Block().nHFE_DevSetting, 5);
}

TEST_F(HeaderFooterDetail, WithoutDeviceDataTheCellsSayUnknownOrStayEmpty) {
  for (const bool fetched : {false, true}) {
    // Fetched: the sheet's list held no setting.
    if (fetched) qv::devlink::StoreSheetHeaderFooterRecords(GetSheetUiState(&ctx_), {}, true);
    std::u16string cell = u"x";
    RunDetail([&](HWND d) {
      cell = Cell(d, 0, 1);
      ui::click_item(d, IDCANCEL);
    });
    // The model's text for "unknown" where it gives one, else the built-in "---".
    EXPECT_EQ(cell, fetched ? u"" : GetHeaderFooterDetailText("HFE_Detail_Unknown")) << fetched;
  }
}

// Opening the dialog takes what the device link last fetched for the sheet: the device's name for the setting
// and what it prints, from the list as the device sends it.
TEST_F(HeaderFooterDetail, TheSheetsFetchedListFillsTheRowsAndDetail) {
  std::vector<BYTE> list(qv::linkapi::kHeaderFooterListSize);
  const int16_t count = 3;
  std::memcpy(list.data(), &count, sizeof count);
  BYTE *item = list.data() + 4 + 1000 * 2;  // device setting 3, the block's choice
  auto put = [&](size_t at, const char *text) { std::strcpy(reinterpret_cast<char *>(item + at), text); };
  put(0, "On");
  put(34, "Finance");
  put(360, "Date5");
  put(392, "Time2");
  put(424, "INTERNAL");
  put(584 + 32 * 1, "On");  // the header prints date and time
  put(712, "footer");
  SheetUiState *ui = GetSheetUiState(&ctx_);
  ASSERT_TRUE(ui);
  ui->headerFooterList = list.data();
  ui->headerFooterListSize = DWORD(list.size());
  qv::devlink::DeviceStateOf(ui)->headerFooterListValid = 1;
  std::vector<std::u16string> header;
  std::u16string name;
  RunDetail([&](HWND d) {
    for (int row = 0; row < 2; ++row) header.push_back(Cell(d, row, 1));
    name = ui::item_text(d, 2244);
    ui::click_item(d, IDCANCEL);
  });
  ui->headerFooterList = nullptr;
  ui->headerFooterListSize = 0;
  EXPECT_EQ(header, (std::vector<std::u16string>{u"INTERNAL", u"DD/MM/YYYY HH:MM"}));
  EXPECT_TRUE(HeaderFooterRowFromDevice(2));
  EXPECT_EQ(std::u16string(HeaderFooterSettingRows()[2].szText), u"Finance");
  EXPECT_EQ(name.find(u"Finance") != std::u16string::npos, true) << std::string(name.begin(), name.end());
}

// The server's stamp items go into the setting rows: only the settings the list marks "On" take the device's
// names, a later list gives the model's names back to the ones it no longer uses, an empty list names none,
// and without a fetched list the rows stay as they are.
TEST_F(HeaderFooterDetail, ServerStampItemsNameTheSettingsInUse) {
  std::vector<BYTE> list(qv::linkapi::kHeaderFooterListSize);
  auto item = [&](int index, const char *inUse, const char *name) {
    BYTE *at = list.data() + 4 + 1000 * index;
    std::memset(at, 0, 1000);
    std::strcpy(reinterpret_cast<char *>(at), inUse);
    std::strcpy(reinterpret_cast<char *>(at + 34), name);
  };
  auto count = [&](int16_t n) { std::memcpy(list.data(), &n, sizeof n); };
  SheetUiState *ui = GetSheetUiState(&ctx_);
  ASSERT_TRUE(ui);
  ui->headerFooterList = list.data();
  ui->headerFooterListSize = DWORD(list.size());
  auto *device = qv::devlink::DeviceStateOf(ui);
  // The model's names, before any fetch.
  const std::u16string first = HeaderFooterSettingRows()[0].szText, second = HeaderFooterSettingRows()[1].szText,
                       third = HeaderFooterSettingRows()[2].szText;
  const struct Case {
    const char *step;
    int16_t count;
    const char *use0, *use1, *use2;
    BOOL valid;
    std::vector<std::u16string> rows;  // the first three rows' texts afterwards
    bool empty;
  } cases[] = {
      {"two of three in use", 3, "On", "Off", "On", TRUE, {u"Front", second, u"Back"}, false},
      {"the first no longer", 3, "Off", "Off", "On", TRUE, {first, second, u"Back"}, false},
      {"not fetched: as before", 3, "On", "On", "On", FALSE, {first, second, u"Back"}, false},
      {"a shorter list: nothing stale", 1, "On", "On", "On", TRUE, {u"Front", second, third}, false},
      {"an empty list", 0, "On", "On", "On", TRUE, {first, second, third}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step);
    count(c.count);
    item(0, c.use0, "Front");
    item(1, c.use1, "Middle");
    item(2, c.use2, "Back");
    device->headerFooterListValid = c.valid;
    ApplyServerStampItems(nullptr, &ctx_);
    std::vector<std::u16string> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(HeaderFooterSettingRows()[i].szText);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(DeviceHeaderFooters().empty, c.empty);
  }
  ui->headerFooterList = nullptr;
  ui->headerFooterListSize = 0;
}

// The rows and the detail follow the sheet whose page or dialog opens: a sheet that never had a list shows the
// model's names and "unknown", whatever the other sheet's device said.
TEST_F(HeaderFooterDetail, AnotherSheetsDeviceSettingsAreNotShown) {
  std::vector<BYTE> list(qv::linkapi::kHeaderFooterListSize);
  const int16_t count = 3;
  std::memcpy(list.data(), &count, sizeof count);
  BYTE *item = list.data() + 4 + 1000 * 2;
  std::strcpy(reinterpret_cast<char *>(item), "On");
  std::strcpy(reinterpret_cast<char *>(item + 34), "Finance");
  SheetUiState *ui = GetSheetUiState(&ctx_);
  ASSERT_TRUE(ui);
  ui->headerFooterList = list.data();
  ui->headerFooterListSize = DWORD(list.size());
  qv::devlink::DeviceStateOf(ui)->headerFooterListValid = 1;
  const std::u16string model = HeaderFooterSettingRows()[2].szText;
  ApplyServerStampItems(nullptr, &ctx_);
  EXPECT_EQ(std::u16string(HeaderFooterSettingRows()[2].szText), u"Finance");
  ui->headerFooterList = nullptr;
  ui->headerFooterListSize = 0;

  auto other = std::make_unique<SheetState>();
  SheetContext otherCtx{};
  BindEditableSheet(*other, otherCtx);
  *GetWorkOEMDev(&otherCtx) = Block();
  std::u16string cell, name;
  ui::on_dialog_caption(u"Header / Footer Detail", [&](HWND d) {
    cell = Cell(d, 0, 1);
    name = ui::item_text(d, 2244);
    ui::click_item(d, IDCANCEL);
  });
  MyDialogBox(templates_, nullptr, kHeaderFooterTemplate, HeaderFooterEditDlgProc, reinterpret_cast<LPARAM>(&otherCtx));
  EXPECT_EQ(std::u16string(HeaderFooterSettingRows()[2].szText), model);
  EXPECT_FALSE(HeaderFooterRowFromDevice(2));
  EXPECT_FALSE(DeviceHeaderFooters().fetched);
  EXPECT_EQ(cell, GetHeaderFooterDetailText("HFE_Detail_Unknown"));
  EXPECT_FALSE(cell.empty());
  EXPECT_EQ(name.find(u"Finance"), std::u16string::npos);
}

// A position list the model hides is not read at OK, so a value it cannot show does not hold the dialog.
TEST_F(HeaderFooterDetail, AHiddenPositionListDoesNotHoldOk) {
  model_->HeaderPosition = 0;
  model_->FooterPosition = 0;
  Block().nHFE_HeaderPos = 0;
  Block().nHFE_FooterPos = 9;
  EXPECT_EQ(RunDetail([&](HWND d) {
    EXPECT_FALSE(Shown(d, 2565));
    EXPECT_FALSE(Shown(d, 2567));
    EXPECT_FALSE(Shown(d, 2582));
    ui::click_item(d, IDOK);
  }), IDOK);
  EXPECT_EQ(+Block().nHFE_HeaderPos, 0);
  EXPECT_EQ(+Block().nHFE_FooterPos, 9);
}

TEST_F(HeaderFooterDetail, AShownListWithoutItsValueStopsOk) {
  Block().nHFE_TextColor = 11;
  bool open = false;
  RunDetail([&](HWND d) {
    ui::click_item(d, IDOK);
    open = IsWindow(d) != FALSE;
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 2255));
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_TRUE(open);
}

// The share number over the detail dialog: its OK shows the new start, the outer Cancel gives back the block.
TEST_F(HeaderFooterDetail, ShareNumberOverItEditsTheHeaderFooterPair) {
  const OEMDEV found = Block();
  std::u16string shown;
  LONG innerStored = 0;
  ui::on_dialog_caption(u"Share Number", [&](HWND inner) {
    ui::type_item(inner, 2109, u"123");
    ui::click_item(inner, 2168);
    ui::click_item(inner, IDOK);
  });
  EXPECT_EQ(RunDetail([&](HWND d) {
    ui::click_item(d, 2251);
    shown = ui::item_text(d, 2250);
    innerStored = Block().dwHFE_StartNumber;
    ui::click_item(d, IDCANCEL);
  }), IDCANCEL);
  EXPECT_EQ(shown, u"123");
  EXPECT_EQ(innerStored, 123);
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
}

// ---- Copy Protect, one-page form ----

class CopyProtectSingle : public StampDialogs {
 protected:
  void SetUp() override {
    StampDialogs::SetUp();
    state_->saved = &state_->savedRecord;
    Block().nStampType = 0;
    Block().nFixedStamp = 2;
    Block().nRecordStamp = 1;
    Block().nBackPattern = 3;
    // The device named its second slot when the sheet last asked.
    std::vector<BYTE> device(388);
    const int16_t count = 1;
    const int32_t slot = 2;
    std::memcpy(device.data(), &count, 2);
    std::memcpy(device.data() + 4, &slot, 4);
    device[8] = 1;
    std::memcpy(device.data() + 9, "ABC", 3);
    MergeDeviceStampNames(device, SheetStampList(&ctx_, StampList::kCpeString),
                          StampListSnapshot(StampList::kCpeString));
  }
  void TearDown() override {
    ForgetSheetStampLists(&ctx_);
    StampDialogs::TearDown();
  }
  INT_PTR RunSingle(const ui::DialogScript &script) {
    return Run(kCopyProtectSingleTemplate, CopyProtectEditSingleDlgProc, u"Copy Protect", script);
  }
};

// Each choice stores at once; Cancel gives back the block it found, OK keeps the choices.
TEST_F(CopyProtectSingle, ChoicesStoreAtOnceCancelGivesBackAndOkKeeps) {
  const OEMDEV found = Block();
  std::u16string shown, named;
  EXPECT_EQ(RunSingle([&](HWND d) {
    shown = ui::item_text(d, 2129);
    EXPECT_EQ(SendDlgItemMessageW(d, 2155, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(d, 2129), 9));
    named = ui::item_text(d, 2129);
    EXPECT_EQ(+DialogBlock(d)->nStampType, 1);
    EXPECT_EQ(+DialogBlock(d)->nRecordStamp, 2);
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(d, 2155), 5));
    EXPECT_EQ(+DialogBlock(d)->nBackPattern, 6);
    qv::user::write_window_png(d, qvtest::root() / "copy_protect_single.png");
    ui::click_item(d, IDCANCEL);
  }), IDCANCEL);
  EXPECT_EQ(shown, std::u16string(StampListSnapshot(StampList::kCpeString)[1].row.szText));
  EXPECT_EQ(named, u"*ABC");
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  EXPECT_EQ(RunSingle([&](HWND d) {
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(d, 2129), 9));
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(d, 2155), 0));
    ui::click_item(d, IDOK);
  }), IDOK);
  EXPECT_EQ(+Block().nStampType, 1);
  EXPECT_EQ(+Block().nRecordStamp, 2);
  EXPECT_EQ(+Block().nFixedStamp, 2);
  EXPECT_EQ(+Block().nBackPattern, 1);
  EXPECT_TRUE(fs::exists(qvtest::root() / "copy_protect_single.png"));
}

// A change the rules refuse puts back every field it wrote and shows the old choice.
TEST_F(CopyProtectSingle, ARefusedChoicePutsBackKindAndNumbers) {
  SetDialogConstraintPass(&PassRefusing);
  for (const int control : {2129, 2155}) {
    SCOPED_TRACE(control);
    g_refusedControl = control;
    std::u16string after;
    RunSingle([&](HWND d) {
      EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(d, control), control == 2129 ? 9 : 7));
      after = ui::item_text(d, control);
      ui::click_item(d, IDOK);
    });
    EXPECT_EQ(+Block().nStampType, 0);
    EXPECT_EQ(+Block().nFixedStamp, 2);
    EXPECT_EQ(+Block().nRecordStamp, 1);
    EXPECT_EQ(+Block().nBackPattern, 3);
    const StampList list = control == 2129 ? StampList::kCpeString : StampList::kCpePattern;
    EXPECT_EQ(after, std::u16string(StampListSnapshot(list)[control == 2129 ? 1 : 2].row.szText));
  }
  g_refusedControl = 0;
}

// ---- Copy Protect Edit ----

class CopyProtectEditor : public CopyProtectSingle {
 protected:
  void SetUp() override {
    CopyProtectSingle::SetUp();
    Block().bStamp = 1;
    Block().bTimeDate = 0;
    Block().bSerialNo = 1;
    Block().bDistributionNumber = 0;
    Block().bJobNumber = 0;
    Block().bCompositeMethod = 1;
    Block().nPatternSize = 1;
    Block().nAngle = 0;
  }
  INT_PTR RunEditor(const ui::DialogScript &script) {
    return Run(kCopyProtectEditorTemplate, CopyProtectEditDlgProc, u"Copy Protect Edit", script);
  }
  static void ClickTab(HWND editor, int index, int tabsId = 2125) {
    HWND tabs = GetDlgItem(editor, tabsId);
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
  }
  static int Tab(HWND editor, int tabsId = 2125) { return int(SendDlgItemMessageW(editor, tabsId, TCM_GETCURSEL, 0, 0)); }
  static HWND Page(HWND editor, int id) { return GetDlgItem(editor, id); }
};

// Opening the editor with automatic acquisition on asks the device for its stamp names: a device that gives none
// (here no session can be had) puts the model's text back over a name an earlier fetch left, and the editor opens
// all the same; with it off the earlier name stays.
TEST_F(CopyProtectEditor, AutomaticAcquisitionAsksTheDeviceForStampNames) {
  const std::u16string modelText = StampListSnapshot(StampList::kCpeString)[9].row.szText;
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    StampEntry *strings = SheetStampList(&ctx_, StampList::kCpeString);
    MergeDeviceStampNames(DeviceStampList({{2, 1, "ABC"}}), strings, StampListSnapshot(StampList::kCpeString));
    ASSERT_EQ(std::u16string(strings[9].row.szText), u"ABC");
    const SHORT on = automatic ? 1 : 0;
    std::memcpy(reinterpret_cast<BYTE *>(GetSheetDeviceOptions(&ctx_)) + offsetof(DeviceOptionBlock, AutoAcquisition),
                &on, sizeof on);
    std::vector<std::u16string> shown;
    EXPECT_EQ(RunEditor([&](HWND d) {
      HWND list = GetDlgItem(Page(d, 2126), 2129);
      for (int i = 0; i < int(SendMessageW(list, CB_GETCOUNT, 0, 0)); ++i) {
        WCHAR text[64] = {};
        SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        shown.push_back(text);
      }
      ui::click_item(d, IDCANCEL);
    }), IDCANCEL);
    const bool named = std::find(shown.begin(), shown.end(), u"*ABC") != shown.end();
    EXPECT_EQ(named, !automatic);
    EXPECT_EQ(std::u16string(SheetStampList(&ctx_, StampList::kCpeString)[9].row.szText),
              automatic ? modelText : u"ABC");
  }
  ForgetSheetStampLists(&ctx_);
}

// Unchecking every item refuses both the tab change and OK: the item last switched off comes back and the
// editor stays open, whether or not the model has the text to say so (message 260, captioned by 7).
TEST_F(CopyProtectEditor, WithoutAPrintItemTheTabAndOkAreRefused) {
  for (const bool texts : {false, true}) {
    SCOPED_TRACE(texts);
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);
    if (texts) {
      VmdFile *file = VmdOpenFile(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str());
      ASSERT_NE(file, nullptr);
      qv::stores::VmdLoadTextPools(file);
      VmdCloseFile(file);
      ASSERT_FALSE(MessageText(260).empty());
    }
    const std::u16string caption = MessageText(7);
    bool open = false;
    int tab = -1;
    std::vector<bool> rechecked;
    RunEditor([&](HWND d) {
      HWND items = Page(d, 2126);
      ui::click_item(items, 2128);
      ui::click_item(items, 2134);  // the last one switched off
      EXPECT_EQ(+DialogBlock(d)->bSerialNo, 0);
      ClickTab(d, 1);
      tab = Tab(d);
      rechecked.push_back(IsDlgButtonChecked(items, 2134) == BST_CHECKED);
      ui::click_item(items, 2134);
      ui::click_item(d, IDOK);
      open = IsWindow(d) != FALSE;
      rechecked.push_back(IsDlgButtonChecked(items, 2134) == BST_CHECKED);
      rechecked.push_back(IsDlgButtonChecked(items, 2128) == BST_CHECKED);
      ui::click_item(d, IDCANCEL);
    });
    qv::stores::ClearTextPools();
    EXPECT_EQ(tab, 0);
    EXPECT_TRUE(open);
    EXPECT_EQ(rechecked, (std::vector<bool>{true, true, false}));
    const auto boxes = ui::message_boxes();
    ASSERT_EQ(boxes.size(), texts ? 2u : 0u);
    for (const auto &box : boxes) {
      EXPECT_EQ(box.text, u"Select at least one item to print.");
      EXPECT_EQ(box.caption, caption);
    }
  }
}

// The start number shows with eight digits or as many as it needs.
TEST_F(CopyProtectEditor, TheStartNumberShowsAsItsDigitFlagSays) {
  struct Case {
    LONG digit;
    std::u16string shown;
  };
  for (const Case &c : {Case{0, u"00000012"}, Case{1, u"12"}}) {
    Block().dwStartNumber = 12;
    Block().bDigit = c.digit;
    std::u16string shown;
    RunEditor([&](HWND d) {
      shown = ui::item_text(Page(d, 2126), 2137);
      ui::click_item(d, IDCANCEL);
    });
    EXPECT_EQ(shown, c.shown) << c.digit;
  }
}

// Switching to the stamp disables the copy-protect group and enables the stamp group; Cancel after changes on
// both pages and a format dialog over the first gives back the block the editor found.
TEST_F(CopyProtectEditor, CancelAfterChangesOnBothPagesGivesBackTheBlock) {
  const OEMDEV found = Block();
  std::vector<bool> states;
  RunEditor([&](HWND d) {
    HWND items = Page(d, 2126), pattern = Page(d, 2145);
    EXPECT_TRUE(IsWindowVisible(items));
    EXPECT_FALSE(IsWindowVisible(pattern));
    std::vector<std::u16string> labels;
    for (int i = 0; i < 2; ++i) {
      WCHAR text[64] = {};
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = text;
      tab.cchTextMax = 64;
      SendDlgItemMessageW(d, 2125, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&tab));
      labels.push_back(text);
    }
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Print Item", u"Composite Method"}));
    qv::user::write_window_png(d, qvtest::root() / "copy_protect_items.png");
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(items, 2129), 9));
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(items, 2142), 2));
    ui::click_item(items, 2130);
    ui::on_dialog_caption(u"Date Time Format", [](HWND f) { ui::click_item(f, IDCANCEL); });
    ui::click_item(items, 2133);
    ClickTab(d, 1);
    EXPECT_EQ(Tab(d), 1);
    EXPECT_TRUE(IsWindowVisible(pattern));
    states.push_back(IsWindowEnabled(GetDlgItem(pattern, 2151)) != FALSE);
    states.push_back(IsWindowEnabled(GetDlgItem(pattern, 2161)) != FALSE);
    ui::click_item(pattern, 2148);
    states.push_back(IsWindowEnabled(GetDlgItem(pattern, 2151)) != FALSE);
    states.push_back(IsWindowEnabled(GetDlgItem(pattern, 2161)) != FALSE);
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(pattern, 2105), 2));
    EXPECT_EQ(+DialogBlock(d)->bCompositeMethod, 0);
    EXPECT_EQ(+DialogBlock(d)->nCPE_SS_Color, 7);
    qv::user::write_window_png(d, qvtest::root() / "copy_protect_pattern.png");
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(states, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  EXPECT_TRUE(fs::exists(qvtest::root() / "copy_protect_pattern.png"));
}

// The date and time format over the editor keeps a restore point of its own: its Cancel gives back what it
// found, its OK keeps the format, and the editor's Cancel after either gives back the block the editor found.
TEST_F(CopyProtectEditor, NestedDateFormatThenCancelGiveBackWhatEachFound) {
  for (const int inner : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(inner);
    const OEMDEV found = Block();
    OEMDEV beforeInner{}, afterInner{};
    bool changedInside = false;
    RunEditor([&](HWND d) {
      HWND items = Page(d, 2126);
      ui::click_item(items, 2130);
      ASSERT_EQ(+DialogBlock(d)->bTimeDate, 1);
      beforeInner = *DialogBlock(d);
      ui::on_dialog_caption(u"Date Time Format", [&](HWND f) {
        ChooseOptionValue(f, 2085, 4);
        ChooseOptionValue(f, 2087, 2);
        changedInside = std::memcmp(DialogBlock(f), &beforeInner, sizeof beforeInner) != 0;
        ui::click_item(f, inner);
      });
      ui::click_item(items, 2133);
      afterInner = *DialogBlock(d);
      ui::click_item(d, IDCANCEL);
    });
    EXPECT_TRUE(changedInside);
    OEMDevTimeFormat g{};
    std::memcpy(&g, &afterInner.CP_DateTime, sizeof g);
    if (inner == IDCANCEL) {
      EXPECT_EQ(std::memcmp(&afterInner, &beforeInner, sizeof afterInner), 0);
    } else {
      EXPECT_EQ(+g.wDateFormat, 4);
      EXPECT_EQ(+g.wTimeFormat, 2);
    }
    EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  }
}

// OK keeps what both pages stored.
TEST_F(CopyProtectEditor, OkKeepsTheChoicesOfBothPages) {
  EXPECT_EQ(RunEditor([&](HWND d) {
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(Page(d, 2126), 2144), 2));
    ui::click_item(Page(d, 2126), 2139);
    ClickTab(d, 1);
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(Page(d, 2145), 2153), 1));
    ui::click_item(d, IDOK);
  }), IDOK);
  EXPECT_EQ(+Block().nAngle, 2);
  EXPECT_EQ(+Block().bJobNumber, 1);
  EXPECT_EQ(+Block().nCPE_CP_Placement, 1);
}

// Dialog type 2 shows only string, date/time and serial number on the item page.
// Dialog type 2 reduces both pages: no share or job number on the first, the copy-protect settings alone (page
// 192) on the second; the next editor of another type has the full pages again.
TEST_F(CopyProtectEditor, DialogType2HidesShareAndJobNumber) {
  for (const LONG type : {1, 2, 1}) {
    SCOPED_TRACE(type);
    model_->CopyProtect_DlgType = type;
    std::vector<bool> shown;
    bool fullSecond = false, reducedSecond = false, pattern = false;
    std::u16string label;
    RunEditor([&](HWND d) {
      for (int id : {2128, 2130, 2134, 2135, 2137, 2138, 2139}) shown.push_back(Shown(Page(d, 2126), id));
      fullSecond = Page(d, 2145) != nullptr;
      reducedSecond = Page(d, 192) != nullptr;
      HWND second = fullSecond ? Page(d, 2145) : Page(d, 192);
      pattern = second && GetDlgItem(second, 2155) != nullptr;
      WCHAR text[64] = {};
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = text;
      tab.cchTextMax = 64;
      SendDlgItemMessageW(d, 2125, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&tab));
      label = text;
      if (reducedSecond) {
        ClickTab(d, 1);
        qv::user::write_window_png(d, qvtest::root() / "copy_protect_type2_composite.png");
      }
      ui::click_item(d, IDCANCEL);
    });
    const bool all = type == 1;
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, all, all, all, all}));
    EXPECT_EQ(fullSecond, all);
    EXPECT_EQ(reducedSecond, !all);
    EXPECT_EQ(pattern, all);
    EXPECT_EQ(label, u"Composite Method") << "the reduced page keeps the second tab's label";
  }
}

// ---- Colour and density ----

using CopyProtectDensity = CopyProtectEditor;

// The density range comes from the edit's input rule, -1..+1 without one; the labels show the limits.
TEST_F(CopyProtectDensity, TheRangeFollowsTheInputRule) {
  struct Case {
    std::optional<std::pair<LONG, LONG>> rule;
    LONG lo, hi;
    std::u16string low, high;
  };
  const Case cases[] = {{std::nullopt, -1, 1, u"-1", u"+1"}, {std::pair<LONG, LONG>{1, 5}, 1, 5, u"1", u"+5"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hi);
    if (c.rule) {
      InputRule rule;
      rule.minimum = c.rule->first;
      rule.maximum = c.rule->second;
      SetInputRule(2095, rule);
    } else {
      SetInputRule(2095, std::nullopt);
    }
    Block().nCPE_CP_Density = 0;
    LONG lo = 0, hi = 0;
    std::u16string low, high;
    Run(kCpDensityTemplate, CpeCpColorSettingDlgProc, u"Colour and Density", [&](HWND d) {
      lo = LONG(SendDlgItemMessageW(d, 2094, TBM_GETRANGEMIN, 0, 0));
      hi = LONG(SendDlgItemMessageW(d, 2094, TBM_GETRANGEMAX, 0, 0));
      low = ui::item_text(d, 2097);
      high = ui::item_text(d, 2098);
      ui::click_item(d, IDCANCEL);
    });
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
  SetInputRule(2095, std::nullopt);
}

// A density outside the range leaves the slider and holds OK; so does contrast 3; valid values store.
TEST_F(CopyProtectDensity, ValuesOutsideTheirRangesHoldOk) {
  SetInputRule(2095, std::nullopt);
  Block().nCPE_CP_Color = 6;
  Block().nCPE_CP_Density = 0;
  Block().nCPE_CP_Contrast = 0;
  std::vector<LONG> slider;
  std::vector<bool> open;
  EXPECT_EQ(Run(kCpDensityTemplate, CpeCpColorSettingDlgProc, u"Colour and Density", [&](HWND d) {
    ui::type_item(d, 2095, u"1");
    slider.push_back(LONG(SendDlgItemMessageW(d, 2094, TBM_GETPOS, 0, 0)));
    ui::type_item(d, 2095, u"7");
    slider.push_back(LONG(SendDlgItemMessageW(d, 2094, TBM_GETPOS, 0, 0)));
    ui::click_item(d, IDOK);
    open.push_back(IsWindow(d) != FALSE);
    ui::type_item(d, 2095, u"-1");
    ui::type_item(d, 2101, u"3");
    ui::click_item(d, IDOK);
    open.push_back(IsWindow(d) != FALSE);
    ui::type_item(d, 2101, u"-2");
    ui::click_item(d, IDOK);
  }), IDOK);
  EXPECT_EQ(slider, (std::vector<LONG>{1, 1}));
  EXPECT_EQ(open, (std::vector<bool>{true, true}));
  EXPECT_EQ(+Block().nCPE_CP_Density, -1);
  EXPECT_EQ(+Block().nCPE_CP_Contrast, -2);
  EXPECT_EQ(+Block().nCPE_CP_Color, 6);
}

// Over the editor with changes of its own: the density dialog's Cancel gives back what it found, its OK keeps
// it, and the editor's Cancel then gives back the block the editor found.
TEST_F(CopyProtectDensity, NestedOverTheEditorEachCancelGivesBackWhatItFound) {
  SetInputRule(2095, std::nullopt);
  Block().bCompositeMethod = 1;
  Block().nCPE_CP_Color = 7;
  Block().nCPE_CP_Density = 0;
  Block().nCPE_CP_Contrast = 0;
  for (const int inner : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(inner);
    const OEMDEV found = Block();
    OEMDEV beforeInner{}, afterInner{};
    RunEditor([&](HWND d) {
      ClickTab(d, 1);
      HWND pattern = Page(d, 2145);
      EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(pattern, 2153), 1));
      beforeInner = *DialogBlock(d);
      ui::on_dialog_caption(u"Colour and Density", [&](HWND c) {
        HWND slider = GetDlgItem(c, 2094);
        SendMessageW(slider, TBM_SETPOS, TRUE, 1);
        SendMessageW(c, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 1), reinterpret_cast<LPARAM>(slider));
        EXPECT_EQ(ui::item_text(c, 2095), u"1");
        ui::type_item(c, 2101, u"2");
        EXPECT_EQ(+DialogBlock(c)->nCPE_CP_Density, 1);
        qv::user::write_window_png(c, qvtest::root() / "copy_protect_density.png");
        ui::click_item(c, inner);
      });
      ui::click_item(pattern, 2158);
      afterInner = *DialogBlock(d);
      ui::click_item(d, IDCANCEL);
    });
    if (inner == IDCANCEL) {
      EXPECT_EQ(std::memcmp(&afterInner, &beforeInner, sizeof afterInner), 0);
    } else {
      EXPECT_EQ(+afterInner.nCPE_CP_Density, 1);
      EXPECT_EQ(+afterInner.nCPE_CP_Contrast, 2);
    }
    EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  }
}

// The stamp's colour stores as it is chosen, a refused one is put back; Cancel gives back what it found.
TEST_F(CopyProtectDensity, TheStampColourStoresAtOnce) {
  SetInputRule(2109, std::nullopt);
  Block().nCPE_SS_Color = 1;
  Block().nCPE_SS_Density = 0;
  const OEMDEV found = Block();
  std::vector<LONG> colours;
  SetDialogConstraintPass(&PassRefusing);
  g_refusedControl = 0;
  Run(kSsDensityTemplate, PspCAdjustDlgProc, u"Stamp Colour and Density", [&](HWND d) {
    EXPECT_FALSE(GetDlgItem(d, 2100));
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(d, 2105), 1));
    colours.push_back(DialogBlock(d)->nCPE_SS_Color);
    g_refusedControl = 2105;
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(d, 2105), 2));
    colours.push_back(DialogBlock(d)->nCPE_SS_Color);
    colours.push_back(LONG(SendDlgItemMessageW(d, 2105, CB_GETCURSEL, 0, 0)));
    qv::user::write_window_png(d, qvtest::root() / "copy_protect_stamp_density.png");
    ui::click_item(d, IDCANCEL);
  });
  g_refusedControl = 0;
  EXPECT_TRUE(fs::exists(qvtest::root() / "copy_protect_stamp_density.png"));
  EXPECT_EQ(colours, (std::vector<LONG>{6, 6, 1}));
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
}

// ---- On the demo printer's real sheet ----

// ---- Copy Guard Edit ----

// The copy-guard editor on a block of copy-guard kind 1, the demo model's key file and DES for the password.
class CopyGuardEditor : public CopyProtectEditor {
 protected:
  void SetUp() override {
    CopyProtectEditor::SetUp();
    ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
    const qv::cipher::KeyConfig *keys = qv::cipher::ActiveKeyConfig();
    ASSERT_TRUE(keys && !keys->des.empty());
    des_ = keys->des.front();
    order_ = keys->desOrder;
    qv::cipher::UiCipherSettings() = qv::cipher::CipherSettings{qv::cipher::kCipherDes, des_.keyId, des_.modelId};
    model_->CopyProtect = 2;
    Block().nCSE_CopyProtectOp = 1;
    std::memset(Block().PassCopyPass, 0, sizeof Block().PassCopyPass);
    Block().nPassCopyPassLen = 0;
  }
  void TearDown() override {
    SetCopyGuardPasswordPrompt(&ctx_, false);
    CopyProtectEditor::TearDown();
  }
  INT_PTR RunGuard(const ui::DialogScript &script) {
    return Run(kCopyGuardEditorTemplate, CopyProtect2EditDlgProc, u"Copy Guard Edit", script);
  }
  // The stored cipher deciphered by openssl: the cp1252 bytes before the '+' padding.
  std::string OpensslPassword() {
    const SHORT length = Block().nPassCopyPassLen;
    if (length != 72) return "<length " + std::to_string(length) + ">";
    std::string key;
    char hex[3];
    for (size_t i = 0; i < des_.key.size(); ++i) {
      std::snprintf(hex, sizeof hex, "%02X", des_.key[order_[i]]);
      key += hex;
    }
    const fs::path in = qvtest::root() / "guard-cipher.bin", out = qvtest::root() / "guard-plain.bin";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(Block().PassCopyPass), 72);
    std::string output;
    const std::string command = "openssl enc -d -nopad -provider legacy -provider default -des-ecb -K " + key +
                                " -in '" + in.string() + "' -out '" + out.string() + "' 2>&1";
    if (qvtest::run(command, &output) != 0) return "<openssl: " + output + ">";
    std::string plain = qvtest::read_file(out);
    return plain.substr(0, std::min(plain.find('+'), size_t(64)));
  }
  qv::cipher::DesKeyRecord des_{};
  std::array<uint8_t, qv::cipher::kDesKeyBytes> order_{};
};

// What OK stores for a typed password: the cp1252 text enciphered (openssl reads it back), nothing for an empty
// edit (old bytes cleared), and a text the code page or the cipher cannot hold keeps the editor open and the
// block as it was. The kind does not matter.
TEST_F(CopyGuardEditor, OkEnciphersThePasswordWhateverTheKind) {
  struct Case {
    const char *what;
    LONG kind;
    std::u16string typed;
    bool closes;
    std::string plain;  // what openssl reads; "" for nothing stored
  } cases[] = {
      {"password copy", 2, u"s\u00e9cret", true, "s\xe9" "cret"},
      {"copy guard", 1, u"abc", true, "abc"},
      {"empty", 2, u"", true, ""},
      {"outside 1252", 2, u"\u30d1\u30b9", false, ""},
      {"a plus the padding would eat", 1, u"a+b", false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Block().nCSE_CopyProtectOp = BYTE(c.kind);
    std::memset(Block().PassCopyPass, 0x5A, sizeof Block().PassCopyPass);
    Block().nPassCopyPassLen = 9;
    const OEMDEV found = Block();
    ui::answer_message_box(IDOK);
    const INT_PTR result = RunGuard([&](HWND d) {
      // The password edit takes typing only for a password copy; for the other kind its text is put there
      // as a stored password would be, and OK still enciphers it.
      if (c.kind == 2) ui::type_item(d, 3174, c.typed);
      else SetDlgItemTextW(d, 3174, c.typed.c_str());
      ui::click_item(d, IDOK);
      if (!c.closes) ui::click_item(d, IDCANCEL);
    });
    EXPECT_EQ(result, c.closes ? IDOK : IDCANCEL);
    if (!c.closes) {
      EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
      EXPECT_EQ(ui::message_boxes().size(), 1u);
    } else if (c.plain.empty()) {
      EXPECT_EQ(+Block().nPassCopyPassLen, 0);
      for (BYTE v : Block().PassCopyPass) EXPECT_EQ(v, 0);
    } else {
      EXPECT_EQ(OpensslPassword(), c.plain);
    }
    ui::reset();
  }
}

// A stored password is shown deciphered (behind the password style) and stored again on OK; the page's
// prompt puts the focus into the password edit, the kind list has it otherwise.
TEST_F(CopyGuardEditor, TheStoredPasswordIsShownAndThePromptFocusesIt) {
  Block().nCSE_CopyProtectOp = 2;
  RunGuard([&](HWND d) {
    ui::type_item(d, 3174, u"k\u00fchl9");
    ui::click_item(d, IDOK);
  });
  ASSERT_EQ(OpensslPassword(), "k\xfchl9");
  for (const bool prompt : {false, true}) {
    SCOPED_TRACE(prompt);
    SetCopyGuardPasswordPrompt(&ctx_, prompt);
    std::u16string shown;
    int focus = 0;
    LONG style = 0;
    RunGuard([&](HWND d) {
      shown = ui::item_text(d, 3174);
      focus = GetDlgCtrlID(GetFocus());
      style = LONG(GetWindowLongPtrW(GetDlgItem(d, 3174), GWL_STYLE));
      ui::click_item(d, IDOK);
    });
    EXPECT_EQ(shown, u"k\u00fchl9");
    EXPECT_EQ(focus, prompt ? 3174 : 3175);
    EXPECT_TRUE(style & ES_PASSWORD);
    EXPECT_EQ(OpensslPassword(), "k\xfchl9");
  }
}

// A reordered list takes the model section's order and drops the rows it does not name (the demo model names
// three copy-guard kinds); a section naming none of the rows leaves them as built.
TEST(CopyGuardKinds, TheModelsSectionOrdersAndChoosesTheRows) {
  const OptionRowSpec specs[] = {{"CP_CopyGuard", 1, u"a"}, {"CP_PasswordCopy", 2, u"b"}, {"CP_CopyProtect", 3, u"c"},
                                 {"CP_RepeatableStamp", 4, u"d"}};
  struct Case {
    const char *section;
    std::vector<std::pair<LONG, std::u16string>> rows;
  } cases[] = {
      {"CopyProtect_op", {{1, u"Copy Guard"}, {2, u"Password Copy"}, {4, u"Repeatable Stamp"}}},
      {"CPE_CP_Pattern", {{1, u"a"}, {2, u"b"}, {3, u"c"}, {4, u"d"}}},
      {"NoSuchSection", {{1, u"a"}, {2, u"b"}, {3, u"c"}, {4, u"d"}}},
  };
  const std::u16string model = (qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    OptionItem rows[5];
    BuildOptionRows(rows, specs, 4);
    OrderOptionRowsBySectionFrom(model, c.section, rows, 4);
    std::vector<std::pair<LONG, std::u16string>> got;
    for (const OptionItem *r = rows; r->head.szKey[0]; ++r) got.emplace_back(r->head.nValue, r->szText);
    EXPECT_TRUE(got == c.rows) << got.size();
  }
}

// The kind switches the password controls, and on the detail page pattern and effect at once; in the density
// dialog over the page a repeatable stamp has no contrast.
TEST_F(CopyGuardEditor, TheKindSwitchesPasswordPatternEffectAndContrast) {
  struct Case {
    LONG kind;
    bool password, pattern, contrast;
  } cases[] = {{1, false, true, true}, {2, true, true, true}, {4, false, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<bool> seen;
    RunGuard([&](HWND d) {
      ClickTab(d, 1, 3177);
      HWND detail = GetDlgItem(d, kCopyGuardDetailTemplate);
      ASSERT_TRUE(detail);
      Choose(d, 3175, c.kind);
      EXPECT_EQ(+DialogBlock(d)->nCSE_CopyProtectOp, c.kind);
      seen = {Shown(d, 3174) && Enabled(d, 3174), Enabled(detail, 3207), Enabled(detail, 3210)};
      ui::on_dialog_caption(u"Copy Guard Colour and Density", [&](HWND k) {
        seen.push_back(Enabled(k, 3224));
        seen.push_back(Enabled(k, 3223));
        if (c.kind == 2) qv::user::write_window_png(k, qvtest::root() / "copy_guard_density.png");
        ui::click_item(k, IDCANCEL);
      });
      ui::click_item(detail, 3201);
      if (c.kind == 2) qv::user::write_window_png(d, qvtest::root() / "copy_guard_detail.png");
      ui::click_item(d, IDCANCEL);
    });
    EXPECT_EQ(seen, (std::vector<bool>{c.password, c.pattern, c.pattern, c.contrast, c.contrast}));
  }
}

// ---- Pictures ----

// The composite sample over the page's method: centred at the top of its button.
DrawnRow DrawSample(HWND page) {
  return DrawItemOf(page, 2146, ODT_BUTTON, 0, ODS_DISABLED, RECT{0, 0, 66, 62});
}

TEST_F(CopyProtectEditor, ListsAndTheCompositeSampleDrawTheirPictures) {
  Block().nCPE_SS_Color = 6;
  Block().nPattern = 1;
  Block().nCPE_CP_Placement = 0;
  Block().nCPE_CP_Color = 7;
  Block().nCPE_SS_Placement = 1;
  const fs::path png = qvtest::root() / "copy_protect_pictures.png";
  std::vector<UINT> samples;
  long long sampleX = -1;
  RunEditor([&](HWND d) {
    ExpectPictureRows(Page(d, 2126), {{2144, 0, 11100, 11101, 2, 32}, {2144, 1, 11100, 11101, 1, 32},
                                      {2144, 2, 11100, 11101, 0, 32}});
    ClickTab(d, 1);
    HWND pattern = Page(d, 2145);
    ExpectPictureRows(pattern, {{2151, 0, 11106, 11107, 0, 32}, {2151, 1, 11106, 11107, 1, 32},
                                {2153, 0, 11104, 11105, 0, 32}, {2153, 1, 11104, 11105, 1, 32},
                                {2161, 1, 11104, 11105, 1, 32}, {2157, 1, 1068, 1063, 0, 16},
                                {2157, 6, 1071, 1063, 0, 16},   {2157, 7, 1069, 1063, 0, 16},
                                {2105, 6, 1071, 1063, 0, 16}});
    DrawnRow sample = DrawSample(pattern);
    ASSERT_EQ(sample.blits.size(), 2u);
    samples = {UINT(sample.blits[0].bitmap), UINT(sample.blits[1].bitmap)};
    sampleX = sample.blits[1].x;
    EXPECT_EQ(sample.blits[1].y, 0);
    ui::click_item(pattern, 2148);
    sample = DrawSample(pattern);
    ASSERT_EQ(sample.blits.size(), 2u);
    samples.push_back(UINT(sample.blits[0].bitmap));
    samples.push_back(UINT(sample.blits[1].bitmap));
    // A stamp colour the rules hold back shows the warning icon in place of its swatch.
    HWND colours = GetDlgItem(pattern, 2105);
    auto *magenta = reinterpret_cast<OptionItem *>(SendMessageW(colours, CB_GETITEMDATA, 1, 0));
    ASSERT_TRUE(magenta);
    magenta->head.bConflict = 1;
    const DrawnRow held = DrawRow(pattern, 2105, 1, 0, RECT{0, 0, 200, 16});
    magenta->head.bConflict = 0;
    EXPECT_TRUE(held.blits.empty());
    EXPECT_TRUE(held.icon);
    // The selection field keeps its own height: a 32-pixel picture does not fit it, the swatch does.
    EXPECT_TRUE(DrawRow(pattern, 2153, 0, ODS_COMBOBOXEDIT, RECT{0, 0, 200, 20}).blits.empty());
    EXPECT_EQ(DrawRow(pattern, 2157, 0, ODS_COMBOBOXEDIT, RECT{0, 0, 200, 20}).blits.size(), 2u);
    qv::user::write_window_png(d, png);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(samples, (std::vector<UINT>{11111, 11110, 11109, 11108}));
  EXPECT_EQ(sampleX, (66 - 39) / 2);
  EXPECT_TRUE(fs::exists(png));
}

// The stamp colour lists of the date and page-number stamps and of the header and footer draw the same swatches.
TEST_F(DatePageEdit, TheColourListsDrawTheSwatches) {
  RunFull([&](HWND d) {
    ExpectPictureRows(d, {{2064, 2, 1072, 1063, 0, 16}, {2064, 5, 1073, 1063, 0, 16}, {2080, 4, 1067, 1063, 0, 16},
                          {2080, 3, 1070, 1063, 0, 16}});
    // The positions: cell 2 (n - 1) of the strip in the list, the text alone in the selection field.
    ExpectPictureRows(d, {{2066, 3, 1064, 1065, 4, 32}, {2082, 9, 1064, 1065, 16, 32}});
    const DrawnRow field = DrawRowOfValue(d, 2066, 3, ODS_COMBOBOXEDIT, RECT{0, 0, 200, 20});
    EXPECT_TRUE(field.blits.empty());
    EXPECT_FALSE(field.text.empty());
    ui::click_item(d, IDCANCEL);
  });
}

TEST_F(HeaderFooterDetail, TheTextColoursDrawTheSwatches) {
  RunDetail([&](HWND d) {
    ExpectPictureRows(d, {{2255, 1, 1068, 1063, 0, 16}, {2255, 6, 1071, 1063, 0, 16}});
    ui::click_item(d, IDCANCEL);
  });
}

TEST_F(CopyProtectDensity, TheColourListsDrawTheirSwatches) {
  Run(kCpDensityTemplate, CpeCpColorSettingDlgProc, u"Colour and Density", [&](HWND c) {
    ExpectPictureRows(c, {{2092, 1, 1068, 1063, 0, 16}, {2092, 7, 1069, 1063, 0, 16}});
    ui::click_item(c, IDCANCEL);
  });
  Run(kSsDensityTemplate, PspCAdjustDlgProc, u"Stamp Colour and Density", [&](HWND c) {
    ExpectPictureRows(c, {{2105, 6, 1071, 1063, 0, 16}});
    ui::click_item(c, IDCANCEL);
  });
}

// The kinds show cells 0 to 3, a kind the rules hold back the same picture marked (kind 2: cell 5); the detail
// page's lists draw as the first editor's; a string the rules hold back shows the warning icon, others no picture.
TEST_F(CopyGuardEditor, KindsAndDetailListsDrawTheirPictures) {
  model_->CopyProtect_DlgType = 1;
  Block().nCSE_CopyProtectOp = 2;
  Block().nCPE_CP_Color = 6;
  Block().nCPE_CP_Placement = 1;
  Block().nPattern = 0;
  RunGuard([&](HWND d) {
    ExpectPictureRows(d, {{3175, 1, 11142, 11143, 0, 32}, {3175, 2, 11142, 11143, 1, 32},
                          {3175, 4, 11142, 11143, 3, 32}});
    HWND kinds = GetDlgItem(d, 3175);
    for (int i = 0; i < int(SendMessageW(kinds, CB_GETCOUNT, 0, 0)); ++i) {
      auto *row = reinterpret_cast<OptionItem *>(SendMessageW(kinds, CB_GETITEMDATA, WPARAM(i), 0));
      if (row->head.nValue != 2) continue;
      row->head.bConflict = 1;
      const DrawnRow held = DrawRow(d, 3175, i, 0, RECT{0, 0, 200, 32});
      row->head.bConflict = 0;
      ASSERT_EQ(held.blits.size(), 2u);
      EXPECT_EQ(held.blits[1].cell, 5);
    }
    HWND type = GetDlgItem(d, kCopyGuardTypeTemplate);
    ASSERT_TRUE(type);
    HWND strings = GetDlgItem(type, 3181);
    const DrawnRow plain = DrawRow(type, 3181, 0, 0, RECT{0, 0, 200, 16});
    EXPECT_TRUE(plain.blits.empty());
    EXPECT_FALSE(plain.icon);
    EXPECT_FALSE(plain.text.empty());
    auto *first = reinterpret_cast<OptionItem *>(SendMessageW(strings, CB_GETITEMDATA, 0, 0));
    first->head.bConflict = 1;
    const DrawnRow held = DrawRow(type, 3181, 0, 0, RECT{0, 0, 200, 16});
    first->head.bConflict = 0;
    EXPECT_TRUE(held.icon);
    EXPECT_EQ(held.text, plain.text);
    ClickTab(d, 1, 3177);
    HWND detail = GetDlgItem(d, kCopyGuardDetailTemplate);
    ASSERT_TRUE(detail);
    ExpectPictureRows(detail, {{3195, 0, 11100, 11101, 2, 32}, {3200, 6, 1071, 1063, 0, 16},
                               {3204, 1, 11104, 11105, 1, 32}, {3210, 0, 11106, 11107, 0, 32}});
    qv::user::write_window_png(d, qvtest::root() / "copy_guard_pictures.png");
    ui::click_item(d, IDCANCEL);
  });
}

// The type page: the CSE_ strings with the device's name, no text settings, no print item refusing the tab
// change and OK; the detail page's lists store at once; 216 over the detail page gives back what it found on
// Cancel, and the editor's Cancel gives back the block it found.
TEST_F(CopyGuardEditor, PagesStoreAtOnceAndEachCancelGivesBackWhatItFound) {
  MergeDeviceStampNames(std::vector<BYTE>{1, 0, 0, 0, 2, 0, 0, 0, 1, 'X', 'Y', 0}, SheetStampList(&ctx_, StampList::kCseString),
                        StampListSnapshot(StampList::kCseString));
  SetInputRule(3216, std::nullopt);
  Block().nCPE_CP_Density = 0;
  Block().nCPE_CP_Contrast = 0;
  const OEMDEV found = Block();
  OEMDEV beforeInner{}, afterInner{};
  int tab = -1;
  std::u16string named;
  RunGuard([&](HWND d) {
    HWND type = GetDlgItem(d, kCopyGuardTypeTemplate);
    ASSERT_TRUE(type);
    qv::user::write_window_png(d, qvtest::root() / "copy_guard_type.png");
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(type, 3181), 9));
    named = ui::item_text(type, 3181);
    EXPECT_EQ(+DialogBlock(d)->nStampType, 1);
    for (int id : {3180, 3186}) ui::click_item(type, id);
    ClickTab(d, 1, 3177);
    tab = Tab(d, 3177);
    ui::click_item(type, 3192);
    ClickTab(d, 1, 3177);
    HWND detail = GetDlgItem(d, kCopyGuardDetailTemplate);
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(detail, 3195), 2));
    Choose(detail, 3200, 7);
    EXPECT_EQ(+DialogBlock(d)->nAngle, 2);
    EXPECT_EQ(+DialogBlock(d)->nCPE_CP_Color, 7);
    beforeInner = *DialogBlock(d);
    ui::on_dialog_caption(u"Copy Guard Colour and Density", [&](HWND k) {
      ui::type_item(k, 3216, u"1");
      ui::type_item(k, 3224, u"-2");
      Choose(k, 3212, 1);
      EXPECT_EQ(+DialogBlock(k)->nCPE_CP_Density, 1);
      ui::click_item(k, IDCANCEL);
    });
    ui::click_item(detail, 3201);
    afterInner = *DialogBlock(d);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(named, u"*XY");
  EXPECT_EQ(tab, 0);
  EXPECT_EQ(std::memcmp(&afterInner, &beforeInner, sizeof afterInner), 0);
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  EXPECT_TRUE(ui::message_boxes().empty());
}

// ---- Device overlay file list ----

using DeviceOverlayFile = StampDialogs;

std::u16string Cell(HWND list, int row, int column) { return ListViewText(list, row, column); }

// The rows stand in the stored order (1 to 100 for a printer without one) with the sheet's slot texts; column
// clicks sort ascending, descending and back; OK hands back the selected number, Cancel keeps the pick and the
// block.
TEST_F(DeviceOverlayFile, SortsByColumnAndHandsBackThePick) {
  DeviceOverlayState &slots = SheetDeviceOverlays(&ctx_);
  const std::pair<int, const char16_t *> names[] = {{4, u"Alpha"}, {7, u"Beta"}, {2, u"Alpha"}};
  for (auto [n, name] : names)
    std::char_traits<char16_t>::copy(slots.slots[n - 1].szName, name, std::char_traits<char16_t>::length(name) + 1);
  SetChosenDeviceOverlay(&ctx_, 7);
  auto click = [](HWND d, int column) {
    NMLISTVIEW n{};
    n.hdr.hwndFrom = GetDlgItem(d, 3143);
    n.hdr.idFrom = 3143;
    n.hdr.code = LVN_COLUMNCLICK;
    n.iSubItem = column;
    SendMessageW(d, WM_NOTIFY, 3143, reinterpret_cast<LPARAM>(&n));
  };
  auto first = [](HWND d, int count) {
    std::u16string out;
    for (int i = 0; i < count; ++i) out += Cell(GetDlgItem(d, 3143), i, 0) + u"|";
    return out;
  };
  const OEMDEV found = Block();
  std::vector<std::u16string> shown;
  int selected = -1;
  EXPECT_EQ(Run(kDevOvlFileTemplate, DevOvlDevFileDlgProc, u"Device Overlay File", [&](HWND d) {
    HWND list = GetDlgItem(d, 3143);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 100);
    selected = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    shown.push_back(first(d, 3));
    click(d, 1);
    shown.push_back(Cell(list, 97, 0) + u"|" + Cell(list, 98, 0) + u"|" +
                    Cell(list, 99, 0) + u"|");
    qv::user::write_window_png(d, qvtest::root() / "device_overlay_file.png");
    click(d, 1);
    shown.push_back(first(d, 3));
    click(d, 1);
    shown.push_back(first(d, 3));
    ui::click_item(d, IDCANCEL);
  }), IDCANCEL);
  EXPECT_EQ(selected, 6);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"   1|   2|   3|", u"   2|   4|   7|", u"   7|   4|   2|",
                                                u"   1|   2|   3|"}));
  EXPECT_EQ(ChosenDeviceOverlay(&ctx_), 7);
  EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  // Without a printer the order has no key to go to: OK says so and still hands back the pick.
  ui::answer_message_box(IDOK);
  EXPECT_EQ(Run(kDevOvlFileTemplate, DevOvlDevFileDlgProc, u"Device Overlay File", [&](HWND d) {
    HWND list = GetDlgItem(d, 3143);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED;
    for (int row : {10, 40}) SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
    ui::click_item(d, IDOK);
  }), IDOK);
  EXPECT_EQ(ChosenDeviceOverlay(&ctx_), 41);
  EXPECT_EQ(ui::message_boxes().size(), 1u) << "the order was not stored";
  ReleaseSheetDeviceOverlays(&ctx_);
}

class SheetStampDialogs : public DemoPrinterSheet {
 protected:
  // The page on tab `tab`, its button `button`, `script` on the dialog captioned `caption`, then `after` on the
  // page, and the sheet's OK. The DEVMODE the sheet hands back.
  std::vector<BYTE> Open(const std::u16string &tab, int button, const std::u16string &caption,
                         const std::function<void(HWND dialog)> &script,
                         const std::function<void(HWND page)> &prepare = {},
                         const std::function<void(HWND page)> &after = {}) {
    return OpenFromPage(tab, button, caption, script, prepare, after, &opened_);
  }
  static std::vector<std::u16string> ListTexts(HWND list) {
    std::vector<std::u16string> out;
    for (int i = 0; i < int(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
      WCHAR text[64] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
  int opened_ = 0;
};

// The TrueType families fontconfig knows, as the display lists them.
std::set<std::u16string> TrueTypeFamilies() {
  std::set<std::u16string> out;
  FILE *p = popen("fc-list :fontformat=TrueType family", "r");
  if (!p) return out;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A family may carry several names ("DejaVu Sans,DejaVu Sans Condensed"); the display lists any.
    for (size_t at = 0; at <= s.size();) {
      const size_t comma = std::min(s.find(',', at), s.size());
      const std::string name = s.substr(at, comma - at);
      if (!name.empty() && name[0] != '@') out.insert(std::u16string(name.begin(), name.end()));
      at = comma + 1;
    }
  }
  pclose(p);
  // Beside them the Windows families their metric-compatible faces stand in for.
  for (const auto &[windows, stand_in] : {std::pair{u"Arial", u"Liberation Sans"},
                                          std::pair{u"Arial Narrow", u"Liberation Sans Narrow"},
                                          std::pair{u"Times New Roman", u"Liberation Serif"},
                                          std::pair{u"Courier New", u"Liberation Mono"}})
    if (out.count(stand_in)) out.insert(windows);
  return out;
}

TEST_F(SheetStampDialogs, FontSettingListsTheDisplaysFacesAndStoresThePairs) {
  const fs::path png = qvtest::root() / "font_setting.png";
  std::u16string face, font;
  auto out = Open(u"Quality", 1301, u"Font Setting", [&](HWND d) {
    HWND list = GetDlgItem(d, 1496);
    const auto faces = ListTexts(list);
    ASSERT_FALSE(faces.empty());
    const auto families = TrueTypeFamilies();
    for (const std::u16string &f : faces) {
      EXPECT_NE(f[0], u'@');
      EXPECT_TRUE(families.count(f)) << std::string(f.begin(), f.end());
    }
    EXPECT_EQ(SendDlgItemMessageW(d, 1491, CB_GETCOUNT, 0, 0), 2);  // outline and bitmap only
    HWND combo = GetDlgItem(d, 1283);
    ASSERT_GT(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1) << "the font data library lists no printer font";
    // The first face without a printer font yet ("<Not use>"): the model pairs some faces, "Arial" among them.
    int pick = -1;
    for (int i = 0; i < int(faces.size()) && pick < 0; ++i) {
      ui::choose_list_item(list, i);
      if (ui::selection(combo) == 0) pick = i;
    }
    ASSERT_GE(pick, 0);
    face = ui::item_text(d, 1499);
    EXPECT_EQ(face, faces[size_t(pick)]);
    EXPECT_TRUE(ui::choose_combo_item(combo, 1));
    font = ui::text(combo);
    qv::user::write_window_png(d, png);
    ui::click_item(d, IDOK);
  });
  const OEMDEV &b = Block(out);
  WORD count;
  std::memcpy(&count, &b.SubFontEntryNum, sizeof count);
  ASSERT_GE(count, 1);
  ASSERT_LE(count, 27);
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (std::string(b.SubTTFontName[i]) == std::string(face.begin(), face.end())) at = i;
  ASSERT_GE(at, 0) << "the new pair is stored";
  EXPECT_EQ(std::string(b.SubPrnFontName[at]), std::string(font.begin(), font.end()));
  LONG number;
  std::memcpy(&number, &b.SubTTFontNameNumber[at], sizeof number);
  EXPECT_EQ(number, FontNameNumber(b.SubTTFontName[at]));
  EXPECT_TRUE(fs::exists(png));
}

// With 27 faces substituted a 28th cannot take a printer font; a substituted one can still change. The list
// gets faces of its own so that the display need not have 28.
TEST_F(SheetStampDialogs, ATwentyEighthFaceDisablesThePrinterFontCombo) {
  bool onNew = true, onSubstituted = false;
  Open(u"Quality", 1301, u"Font Setting", [&](HWND d) {
    HWND list = GetDlgItem(d, 1496);
    for (int i = 0; i < 28; ++i) {
      const std::u16string name = u"Zz Face " + std::u16string(1, char16_t(u'A' + i / 10)) +
                                  std::u16string(1, char16_t(u'0' + i % 10));
      const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      SendMessageW(list, LB_SETITEMDATA, WPARAM(at), i < 27 ? 1 : 0);
    }
    const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    ui::choose_list_item(list, n - 1);  // the 28th, without a printer font
    onNew = Enabled(d, 1283);
    ui::choose_list_item(list, n - 2);
    onSubstituted = Enabled(d, 1283);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_FALSE(onNew);
  EXPECT_TRUE(onSubstituted);
}

// The demo model takes the short form: limits 1 to 9999, four digits; Cancel gives back the block.
TEST_F(SheetStampDialogs, DateTimePageShortFormFromTheWatermarksPage) {
  const fs::path png = qvtest::root() / "date_page_edit_short.png";
  OEMDEV found{};
  OEMDEV *work = nullptr;
  ui::answer_message_box(IDOK);
  Open(u"Watermarks/Forms", 2115, u"Date / Time / Page Edit", [&](HWND d) {
    work = DialogBlock(d);
    found = *work;
    EXPECT_EQ(SendDlgItemMessageW(d, 2240, EM_GETLIMITTEXT, 0, 0), 4);
    EXPECT_EQ(SendDlgItemMessageW(d, 1051, CB_GETCOUNT, 0, 0), 3);
    EXPECT_FALSE(GetDlgItem(d, 2060));
    qv::user::write_window_png(d, png);
    ui::set_check(GetDlgItem(d, 2239), BST_CHECKED);
    ui::type_item(d, 2240, u"9999");
    ui::click_item(d, 1032);
    ui::set_check(GetDlgItem(d, 2239), BST_CHECKED);  // Default turned the page number off with its start
    ui::type_item(d, 2241, u"0");
    ui::click_item(d, IDOK);  // the start number 0 is refused
    EXPECT_TRUE(IsWindow(d));
    ui::click_item(d, IDCANCEL);
  }, [](HWND page) { ui::set_check(GetDlgItem(page, 2113), BST_CHECKED); },
       [&](HWND) {
         ASSERT_TRUE(work);
         EXPECT_EQ(std::memcmp(work, &found, sizeof found), 0);
       });
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"Enter a start number from 1 to 9999."), std::u16string::npos);
  EXPECT_TRUE(fs::exists(png));
}

// From the Watermarks page's detail button: the demo model hides the positions; Cancel gives back the block.
TEST_F(SheetStampDialogs, HeaderFooterDetailFromTheWatermarksPage) {
  const fs::path png = qvtest::root() / "header_footer_detail_sheet.png";
  OEMDEV found{};
  OEMDEV *work = nullptr;
  Open(u"Watermarks/Forms", 1162, u"Header / Footer Detail", [&](HWND d) {
    work = DialogBlock(d);
    found = *work;
    EXPECT_EQ(SendDlgItemMessageW(d, 2244, CB_GETCOUNT, 0, 0), 20);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 2565)));
    EXPECT_EQ(ui::item_text(d, 2243), u"Device Setting");
    qv::user::write_window_png(d, png);
    ui::set_check(GetDlgItem(d, 2248), BST_CHECKED);
    ui::choose_combo_item(GetDlgItem(d, 2255), 3);
    ui::click_item(d, IDCANCEL);
  }, [](HWND page) { ui::set_check(GetDlgItem(page, 1202), BST_CHECKED); },
       [&](HWND) {
         ASSERT_TRUE(work);
         EXPECT_EQ(std::memcmp(work, &found, sizeof found), 0);
       });
  EXPECT_TRUE(fs::exists(png));
}

// The page's device-setting combo lists the twenty rows of the one table the detail dialog shows; a choice on
// the page is the detail dialog's choice and reaches the DEVMODE.
TEST_F(SheetStampDialogs, TheWatermarksPageListsTheHeaderFooterSettings) {
  const fs::path png = qvtest::root() / "watermarks_header_footer.png";
  std::vector<std::u16string> rows;
  std::u16string inDetail;
  const std::vector<BYTE> devmode = Open(
      u"Watermarks/Forms", 1162, u"Header / Footer Detail",
      [&](HWND d) {
        inDetail = ui::item_text(d, 2244);
        ui::click_item(d, IDCANCEL);
      },
      [&](HWND page) {
        ui::set_check(GetDlgItem(page, 1202), BST_CHECKED);
        HWND combo = GetDlgItem(page, 2116);
        for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i) {
          WCHAR text[64] = {};
          SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
          rows.push_back(text);
        }
        EXPECT_TRUE(IsWindowVisible(combo));
        EXPECT_TRUE(ui::choose_combo_item(combo, 4));
        qv::user::write_window_png(page, png);
      });
  std::vector<std::u16string> want;
  for (int i = 1; i <= 20; ++i) {
    const std::string text = "Setting " + std::to_string(i);
    want.push_back(std::u16string(text.begin(), text.end()));
  }
  EXPECT_EQ(rows, want);
  EXPECT_EQ(inDetail, u"Setting 5");
  ASSERT_FALSE(devmode.empty());
  EXPECT_EQ(Block(devmode).nHFE_DevSetting, 5);
  EXPECT_TRUE(fs::exists(png));
}

// From the Watermarks page's copy-protect button: the two-page editor; no print item shows the model's
// message 260 and keeps the editor open; Cancel gives back the block.
TEST_F(SheetStampDialogs, CopyProtectEditorFromTheWatermarksPage) {
  OEMDEV found{};
  OEMDEV *work = nullptr;
  bool open = false;
  ui::answer_message_box(IDOK);
  Open(u"Watermarks/Forms", 1166, u"Copy Protect Edit", [&](HWND d) {
    work = DialogBlock(d);
    found = *work;
    HWND items = GetDlgItem(d, 2126);
    ASSERT_TRUE(items);
    for (int id : {2128, 2130, 2134, 2135, 2139})
      if (IsDlgButtonChecked(items, id) == BST_CHECKED) ui::click_item(items, id);
    ui::click_item(d, IDOK);
    open = IsWindow(d) != FALSE;
    ui::click_item(d, IDCANCEL);
  }, [](HWND page) { ui::set_check(GetDlgItem(page, 1164), BST_CHECKED); },
       [&](HWND) {
         ASSERT_TRUE(work);
         EXPECT_EQ(std::memcmp(work, &found, sizeof found), 0);
       });
  EXPECT_TRUE(open);
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Select at least one item to print.");
}

// On a real printer the order shown at OK is stored for the user and printer and the next list opens with it;
// the sheet's slot names sort the rows.
TEST_F(SheetStampDialogs, DeviceOverlayFileStoresTheOrderShown) {
  HMODULE templates = LoadLibraryW(reinterpret_cast<LPCWSTR>((qvtest::driver_dir() / "QVPDRJ1S.DLL").u16string().c_str()));
  ASSERT_TRUE(templates);
  auto state = std::make_unique<SheetState>();
  std::memset(state.get(), 0, sizeof(SheetState));
  state->working = &state->workingRecord;
  state->printer = printer_;
  state->permission = 1;
  SheetContext ctx{};
  ctx.lParam = reinterpret_cast<LPARAM>(state.get());
  EXPECT_EQ(StoredDeviceOverlayOrder(&ctx)[0], 1);
  DeviceOverlayState &slots = SheetDeviceOverlays(&ctx);
  for (auto [n, name] : {std::pair{30, u"A"}, std::pair{9, u"B"}})
    std::char_traits<char16_t>::copy(slots.slots[n - 1].szName, name, 2);
  auto run = [&](const ui::DialogScript &script) {
    ui::on_dialog_caption(u"Device Overlay File", script);
    return MyDialogBox(templates, nullptr, kDevOvlFileTemplate, DevOvlDevFileDlgProc, reinterpret_cast<LPARAM>(&ctx));
  };
  EXPECT_EQ(run([](HWND d) {
    NMLISTVIEW n{};
    n.hdr.hwndFrom = GetDlgItem(d, 3143);
    n.hdr.idFrom = 3143;
    n.hdr.code = LVN_COLUMNCLICK;
    n.iSubItem = 1;
    for (int i = 0; i < 2; ++i) SendMessageW(d, WM_NOTIFY, 3143, reinterpret_cast<LPARAM>(&n));  // descending
    ui::click_item(d, IDOK);
  }), IDOK);
  const OverlayOrder stored = StoredDeviceOverlayOrder(&ctx);
  EXPECT_EQ(stored[0], 9);
  EXPECT_EQ(stored[1], 30);
  EXPECT_EQ(stored[2], 100);
  std::u16string first;
  run([&](HWND d) {
    first = Cell(GetDlgItem(d, 3143), 0, 0);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(first, u"   9");
  ReleaseSheetDeviceOverlays(&ctx);
  FreeLibrary(templates);
}

}  // namespace
