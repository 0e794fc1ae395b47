// The Watermark Setting dialog on the demo printer's real sheet, opened from the Watermarks/Forms page: a
// watermark made here and chosen prints through the DEVMODE the sheet hands back; what the rights and the
// entry enable; the name checks at a change of selection; Default for a built-in and for a user's
// watermark; a picked colour; Cancel leaving block and stores as they were; PNGs.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "demo_sheet_fixture.h"
#include "devmode.h"
#include "message_texts.h"
#include "model_info.h"
#include "pclxl_decode.h"
#include "print_and_decode.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "page_common.h"
#include "watermark_dialog.h"
#include "watermark_store.h"

namespace watermark_dialog_test {
namespace ui = qv::ui_test;
namespace fs = std::filesystem;

constexpr int kWatermarkOn = 1208, kWatermarkChoice = 1280, kEditButton = 1255;
constexpr int kList = 1681, kUp = 1679, kDown = 1680, kName = 1677, kString = 1678, kNew = 1602, kDelete = 1684,
              kFont = 1350, kColor = 1351, kSize = 1689, kAngle = 1344, kX = 1443, kY = 1447, kSharing = 1581,
              kRepeat = 1234, kDefault = 1032;

void SetAdmin(bool admin) {
  auto s = qv::platform::settings();
  s.is_admin = admin;
  qv::platform::save_settings(s);
}

// Every value of the printer's data, as bytes.
std::map<std::u16string, std::vector<BYTE>> PrinterData(HANDLE printer) {
  std::map<std::u16string, std::vector<BYTE>> all;
  for (DWORD i = 0;; ++i) {
    WCHAR value[256] = {};
    std::vector<BYTE> data(0x10000);
    DWORD chars = 0, type = 0, bytes = 0;
    if (EnumPrinterDataW(printer, i, value, 256, &chars, &type, data.data(), DWORD(data.size()), &bytes) !=
        ERROR_SUCCESS)
      break;
    data.resize(bytes);
    all[value] = data;
  }
  return all;
}

std::vector<std::u16string> PublicTitles(HANDLE printer) {
  WatermarkRecord *records = nullptr;
  const DWORD n = qv::stores::ReadPublicWatermarks(printer, &records);
  std::vector<std::u16string> titles;
  for (DWORD i = 0; i < n; ++i) titles.push_back(qv::stores::WatermarkTitle(records[i]));
  if (records) LocalFree(records);
  return titles;
}

// Forgets the user's own watermarks and order on the printer.
void ClearUserWatermarks(HANDLE printer, const std::u16string &name) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
  const WCHAR *driver = reinterpret_cast<const PRINTER_INFO_2W *>(info.data())->pDriverName;
  EXPECT_TRUE(qv::stores::WritePrivateWatermarks(name.c_str(), driver, nullptr, 0));
  EXPECT_TRUE(qv::stores::WriteWatermarkOrder(name.c_str(), driver, nullptr, 0));
}

std::u16string EntryText(HWND dialog, int index) {
  WCHAR text[64] = {};
  SendDlgItemMessageW(dialog, kList, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
  return text;
}
int Entries(HWND dialog) { return int(SendDlgItemMessageW(dialog, kList, LB_GETCOUNT, 0, 0)); }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }
void ChooseEntry(HWND dialog, int index) {
  ui::choose_list_item(GetDlgItem(dialog, kList), index);
  ui::run_pending();
}

class WatermarkDialog : public DemoPrinterSheet {
 protected:
  void TearDown() override {
    SetAdmin(true);
    DemoPrinterSheet::TearDown();
  }
  // The sheet with the watermark switched on, the dialog opened from the page and `script` run in it (as a
  // user without the printer's administer right unless `admin`); `after` on the page once it closed; the
  // sheet's OK (or Cancel) then. The DEVMODE the sheet hands back.
  std::vector<BYTE> Run(const std::function<void(HWND dialog)> &script,
                        const std::function<void(HWND page)> &after = nullptr, bool sheetOk = true,
                        bool admin = true) {
    opened_ = 0;
    ui::on_dialog_caption(u"Watermark Setting", [&](HWND dialog) {
      ++opened_;
      script(dialog);
    });
    ui::on_dialog_class(u"#32770", [&](HWND sheet) {
      if (!IsSheet(sheet)) return;
      HWND page = ShowTab(sheet, u"Watermarks/Forms");
      ASSERT_TRUE(page);
      ui::set_check(GetDlgItem(page, kWatermarkOn), BST_CHECKED);
      SetAdmin(admin);
      ui::click_item(page, kEditButton);
      SetAdmin(true);
      if (after) after(page);
      ui::click_item(sheet, sheetOk ? IDOK : IDCANCEL);
    });
    auto out = Prompt();
    EXPECT_EQ(opened_, 1);
    return out;
  }
  int opened_ = 0;
};

// Prints two pages of text with the DEVMODE; the decoded job.
testing::AssertionResult PrintWith(const std::u16string &printer, const std::vector<BYTE> &devmode,
                                   qv::pclxl::Job *job) {
  return dproc_test::PrintTwoPages(printer, devmode, "watermark-job.prn", job);
}

// The glyph counts of the job's Text operators.
std::vector<size_t> TextLengths(const qv::pclxl::Job &job) {
  std::vector<size_t> lengths;
  for (const qv::pclxl::Operation *op : job.all(0xA8))
    for (const auto &a : op->attributes)
      if (qv::pclxl::attribute_name(a.id) == "TextData") lengths.push_back(a.value.numbers.size());
  return lengths;
}

TEST_F(WatermarkDialog, AWatermarkMadeHereAndChosenPrints) {
  std::vector<std::u16string> before, after;
  std::u16string chosen, newFace;
  bool sharedByDefault = false, faceListed = false;
  auto out = Run(
      [&](HWND d) {
        for (int i = 0; i < Entries(d); ++i) before.push_back(EntryText(d, i));
        ui::click_item(d, kNew);
        sharedByDefault = ui::check_state(GetDlgItem(d, kSharing)) == BST_CHECKED;
        // The new watermark's face is the screen's "Arial", chosen in the Font box.
        newFace = ui::text(GetDlgItem(d, kFont));
        faceListed = SendDlgItemMessageW(d, kFont, CB_GETCURSEL, 0, 0) != CB_ERR;
        ui::type_item(d, kName, u"Review");
        ui::type_item(d, kString, u"HOLD FOR REVIEW");
        ui::type_item(d, kSize, u"40");
        ui::type_item(d, kAngle, u"-30");
        ui::type_item(d, kY, u"25");
        qv::user::write_window_png(d, qvtest::root() / "watermark_setting.png");
        for (int i = 0; i < Entries(d); ++i) after.push_back(EntryText(d, i));
        ui::click_item(d, IDOK);
      },
      [&](HWND page) {
        chosen = ui::text(GetDlgItem(page, kWatermarkChoice));
        qv::user::write_window_png(page, qvtest::root() / "watermark_page_after.png");
      });
  EXPECT_EQ(before, (std::vector<std::u16string>{u"Confidential", u"Draft"}));
  EXPECT_EQ(after, (std::vector<std::u16string>{u"Confidential", u"Draft", u"Review"}));
  EXPECT_TRUE(sharedByDefault) << "an administrator's new watermark is shared";
  EXPECT_EQ(newFace, u"Arial");
  EXPECT_TRUE(faceListed);
  EXPECT_EQ(chosen, u"Review");
  const OEMDEV &b = Block(out);
  EXPECT_EQ(b.bWmk, 1);
  EXPECT_EQ(+b.wWmkListPos, 2);
  WatermarkRecord w;
  std::memcpy(&w, &b.WmkInfo, sizeof w);
  EXPECT_EQ(qv::stores::WatermarkTitle(w), u"Review");
  EXPECT_EQ(+w.wSize, 40);
  EXPECT_EQ(+w.nAngle, -30);
  EXPECT_EQ(+w.ptWmkPos.y, 25);
  // The sheet's apply stored it with the printer's shared watermarks, where the job takes it from.
  EXPECT_EQ(PublicTitles(printer_), (std::vector<std::u16string>{u"Confidential", u"Draft", u"Review"}));
  qv::pclxl::Job job;
  ASSERT_TRUE(PrintWith(name_, out, &job));
  const auto lengths = TextLengths(job);
  EXPECT_NE(std::find(lengths.begin(), lengths.end(), size_t(15)), lengths.end())
      << "the 15 characters of HOLD FOR REVIEW: " << testing::PrintToString(lengths);
  EXPECT_EQ(std::find(lengths.begin(), lengths.end(), size_t(12)), lengths.end()) << "no CONFIDENTIAL";
}

// The stored position counts the user's own watermarks among the shared ones in the order the list shows
// them: the page shows the row the dialog chose and the job prints that row's text, for a private watermark
// after or before the shared ones and for a shared one behind a private one.
TEST_F(WatermarkDialog, APrivateWatermarkPrintsItsOwnText) {
  struct Case {
    const char *what;
    int moves;   // Up clicks for the new private entry
    int choose;  // the entry chosen before OK, -1 for the new one
    std::u16string title;
    int position;
    size_t length;  // of the text the job must carry
  } cases[] = {
      {"private after the shared ones", 0, -1, u"Personal", 2, 13},
      {"private before the shared ones", 2, -1, u"Personal", 0, 13},
      {"shared behind a private one", 2, 2, u"Draft", 2, 5},
  };
  const size_t lengths[] = {12, 13, 5};  // CONFIDENTIAL, PERSONAL COPY, DRAFT
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearUserWatermarks(printer_, name_);
    std::u16string chosen;
    auto out = Run(
        [&](HWND d) {
          ui::click_item(d, kNew);
          ui::type_item(d, kName, u"Personal");
          ui::type_item(d, kString, u"PERSONAL COPY");
          for (int i = 0; i < c.moves; ++i) ui::click_item(d, kUp);
          if (c.choose >= 0) ChooseEntry(d, c.choose);
          ui::click_item(d, IDOK);
        },
        [&](HWND page) { chosen = ui::text(GetDlgItem(page, kWatermarkChoice)); }, true, false);
    EXPECT_EQ(chosen, c.title);
    const OEMDEV &b = Block(out);
    EXPECT_EQ(+b.wWmkListPos, c.position);
    WatermarkRecord w;
    std::memcpy(&w, &b.WmkInfo, sizeof w);
    EXPECT_EQ(qv::stores::WatermarkTitle(w), c.title);
    EXPECT_EQ(PublicTitles(printer_), (std::vector<std::u16string>{u"Confidential", u"Draft"}))
        << "a user's watermark stays private";
    qv::pclxl::Job job;
    ASSERT_TRUE(PrintWith(name_, out, &job));
    const auto printed = TextLengths(job);
    for (size_t n : lengths)
      EXPECT_EQ(std::find(printed.begin(), printed.end(), n) != printed.end(), n == c.length)
          << n << " characters in " << testing::PrintToString(printed);
    ui::reset();
  }
}

// What is enabled for which entry: a user may not touch a shared watermark, an administrator may edit a
// built-in one but neither delete it nor make it private, anyone may edit a private one.
TEST_F(WatermarkDialog, WhatTheRightsAndTheEntryEnable) {
  // An administrator's shared watermark and his private one beside the built-in ones.
  Run([&](HWND d) {
    ui::click_item(d, kNew);
    ui::type_item(d, kName, u"Team");
    ui::type_item(d, kString, u"TEAM");
    ui::click_item(d, kNew);
    ui::type_item(d, kName, u"Mine");
    ui::type_item(d, kString, u"MINE");
    ui::click_item(d, kSharing);
    ui::click_item(d, IDOK);
  });
  struct Case {
    const char *what;
    bool admin;
    const char16_t *entry;  // null: a new entry
    bool shared, name, sharing, del, deflt, newAdd, up;
  } cases[] = {
      {"user on a built-in", false, u"Confidential", true, false, false, false, false, true, false},
      {"administrator on a built-in", true, u"Confidential", true, true, false, false, true, true, false},
      {"user on a shared one", false, u"Team", true, false, false, false, false, true, true},
      {"administrator on a shared one", true, u"Team", true, true, true, true, true, true, true},
      {"user on a private one", false, u"Mine", false, true, false, true, true, true, true},
      {"administrator on a private one", true, u"Mine", false, true, true, true, true, true, true},
      {"user on a new private one", false, nullptr, false, true, false, true, true, true, true},
      {"administrator on a new shared one", true, nullptr, true, true, true, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Case seen{};
    bool listUsable = false, found = false;
    Run(
        [&](HWND d) {
          if (!c.entry) ui::click_item(d, kNew);
          for (int i = 0; c.entry && i < Entries(d); ++i)
            if (EntryText(d, i) == c.entry) {
              ChooseEntry(d, i);
              found = true;
            }
          seen = {c.what,
                  c.admin,
                  c.entry,
                  ui::check_state(GetDlgItem(d, kSharing)) == BST_CHECKED,
                  Enabled(d, kName),
                  Enabled(d, kSharing),
                  Enabled(d, kDelete),
                  Enabled(d, kDefault),
                  Enabled(d, kNew),
                  Enabled(d, kUp)};
          listUsable = Enabled(d, kList) && Enabled(d, kDown) == (ui::selection(GetDlgItem(d, kList)) + 1 < Entries(d));
          if (!c.admin && c.entry && std::u16string(c.entry) == u"Confidential")
            qv::user::write_window_png(d, qvtest::root() / "watermark_user_public.png");
          ui::click_item(d, IDCANCEL);
        },
        nullptr, false, c.admin);
    EXPECT_TRUE(found || !c.entry);
    EXPECT_EQ(seen.shared, c.shared);
    EXPECT_EQ(seen.name, c.name);
    EXPECT_EQ(seen.sharing, c.sharing);
    EXPECT_EQ(seen.del, c.del);
    EXPECT_EQ(seen.deflt, c.deflt);
    EXPECT_EQ(seen.newAdd, c.newAdd);
    EXPECT_EQ(seen.up, c.up);
    EXPECT_TRUE(listUsable);
    ui::reset();
  }
}

// Leaving an entry whose name is empty or another entry's keeps the selection and says why.
TEST_F(WatermarkDialog, ABadNameKeepsTheSelection) {
  struct Case {
    const char16_t *name;
    const char16_t *text;
    std::u16string says;  // a part of the message
  } cases[] = {{u"", u"X", u"needs a name"}, {u"Draft", u"X", u"already used"}, {u"Fine", u"", u"Enter the text"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.says.begin(), c.says.end()));
    ui::answer_message_box(IDOK);
    int selected = -1, kept = -1;
    Run(
        [&](HWND d) {
          ui::click_item(d, kNew);
          selected = ui::selection(GetDlgItem(d, kList));
          ui::type_item(d, kName, c.name);
          ui::type_item(d, kString, c.text);
          ChooseEntry(d, 0);
          kept = ui::selection(GetDlgItem(d, kList));
          ui::click_item(d, IDCANCEL);
        },
        nullptr, false);
    EXPECT_EQ(kept, selected);
    const auto boxes = ui::message_boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().text.find(c.says), std::u16string::npos)
        << std::string(boxes.front().text.begin(), boxes.front().text.end());
    ui::reset();
  }
}

// Default gives a built-in watermark back its own record, and a user's watermark the default record under the
// name and text typed.
TEST_F(WatermarkDialog, DefaultRestoresABuiltInAndKeepsAUsersNameAndText) {
  std::u16string builtInText, builtInSize, userName, userText, userSize, userAngle;
  Run(
      [&](HWND d) {
        ChooseEntry(d, 0);
        ui::type_item(d, kString, u"CHANGED");
        ui::type_item(d, kSize, u"20");
        ui::click_item(d, kDefault);
        builtInText = ui::item_text(d, kString);
        builtInSize = ui::item_text(d, kSize);
        ui::click_item(d, kNew);
        ui::type_item(d, kName, u"Mine");
        ui::type_item(d, kString, u"MINE");
        ui::type_item(d, kSize, u"33");
        ui::type_item(d, kAngle, u"90");
        ui::click_item(d, kDefault);
        userName = ui::item_text(d, kName);
        userText = ui::item_text(d, kString);
        userSize = ui::item_text(d, kSize);
        userAngle = ui::item_text(d, kAngle);
        ui::click_item(d, IDCANCEL);
      },
      nullptr, false);
  EXPECT_EQ(builtInText, u"CONFIDENTIAL");
  EXPECT_EQ(builtInSize, u"72");
  EXPECT_EQ(userName, u"Mine");
  EXPECT_EQ(userText, u"MINE");
  EXPECT_EQ(userSize, u"72");
  EXPECT_EQ(userAngle, u"0");
}

// A colour picked in the colour chooser is stored with 0xFF in its top byte and shown on the setting item.
TEST_F(WatermarkDialog, APickedColourIsStoredWithItsMark) {
  ui::on_dialog_caption(u"Color", [](HWND chooser) {
    SetDlgItemInt(chooser, COLOR_RED, 0x12, FALSE);
    SetDlgItemInt(chooser, COLOR_GREEN, 0x34, FALSE);
    SetDlgItemInt(chooser, COLOR_BLUE, 0x56, FALSE);
    ui::click_item(chooser, IDOK);
  });
  DWORD itemData = 0;
  auto out = Run([&](HWND d) {
    ui::click_item(d, kNew);
    ui::type_item(d, kName, u"Tinted");
    ui::type_item(d, kString, u"TINT");
    HWND combo = GetDlgItem(d, kColor);
    ASSERT_TRUE(ui::choose_combo_item(combo, int(SendMessageW(combo, CB_GETCOUNT, 0, 0)) - 1));
    itemData = DWORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(ui::selection(combo)), 0));
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(itemData, 0xFF563412u);
  WatermarkRecord w;
  std::memcpy(&w, &Block(out).WmkInfo, sizeof w);
  EXPECT_EQ(DWORD(w.crColor), 0xFF563412u);
}

// The list's order and a deletion reach the printer's shared watermarks when the sheet applies; the entry
// after the deleted one becomes the current.
TEST_F(WatermarkDialog, OrderAndDeletionReachTheStores) {
  Run([](HWND d) {
    ui::click_item(d, kNew);
    ui::type_item(d, kName, u"Extra");
    ui::type_item(d, kString, u"EXTRA");
    ui::click_item(d, kUp);
    EXPECT_EQ(EntryText(d, 1), u"Extra");
    EXPECT_EQ(ui::selection(GetDlgItem(d, kList)), 1);
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(PublicTitles(printer_), (std::vector<std::u16string>{u"Confidential", u"Extra", u"Draft"}));
  ui::reset();
  ui::answer_message_box(IDYES);
  std::u16string current;
  auto out = Run([&](HWND d) {
    // The built-in "Confidential" is current: its Delete is disabled, and a click sent to it anyway (no user
    // can make one) deletes nothing.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kDelete)));
    SendMessageW(GetDlgItem(d, kDelete), BM_CLICK, 0, 0);
    EXPECT_EQ(Entries(d), 3);
    ChooseEntry(d, 1);
    ASSERT_EQ(ui::item_text(d, kName), u"Extra");
    ui::click_item(d, kDelete);
    current = ui::item_text(d, kName);
    EXPECT_EQ(Entries(d), 2);
    ui::click_item(d, IDOK);
  });
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"\"Extra\" will be deleted"), std::u16string::npos);
  EXPECT_EQ(current, u"Draft");
  EXPECT_EQ(PublicTitles(printer_), (std::vector<std::u16string>{u"Confidential", u"Draft"}));
  WatermarkRecord w;
  std::memcpy(&w, &Block(out).WmkInfo, sizeof w);
  EXPECT_EQ(qv::stores::WatermarkTitle(w), u"Draft");
  EXPECT_EQ(+Block(out).wWmkListPos, 1);
}

// Cancel after a new entry, a move and edits leaves the block and the printer's data byte-identical.
TEST_F(WatermarkDialog, CancelLeavesBlockAndStoresAsTheyWere) {
  auto plain = Run([](HWND d) { ui::click_item(d, IDCANCEL); });
  const auto storesBefore = PrinterData(printer_);
  auto out = Run([](HWND d) {
    ui::click_item(d, kNew);
    ui::type_item(d, kName, u"Gone");
    ui::type_item(d, kString, u"GONE");
    ui::click_item(d, kUp);
    ui::type_item(d, kX, u"-50");
    ui::set_check(GetDlgItem(d, kRepeat), BST_CHECKED);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(std::memcmp(&Block(plain), &Block(out), sizeof(OEMDEV)), 0);
  EXPECT_EQ(PrinterData(printer_), storesBefore);
  EXPECT_EQ(PublicTitles(printer_), (std::vector<std::u16string>{u"Confidential", u"Draft"}));
}

// With no public watermarks on the printer the user's own are the whole list: deleting the last one and OK
// empties the sheet's lists (public, private and order), and Apply leaves the stores empty too; the fields show
// the default record, all disabled.
TEST_F(WatermarkDialog, OkOnAnEmptiedListEmptiesTheSheetsLists) {
  WatermarkRecord *kept = nullptr;
  const DWORD keptCount = qv::stores::ReadPublicWatermarks(printer_, &kept);
  ASSERT_TRUE(qv::stores::WritePublicWatermarks(name_.c_str(), nullptr, 0));
  ClearUserWatermarks(printer_, name_);
  // A user's new watermark is private.
  Run(
      [](HWND d) {
        EXPECT_EQ(Entries(d), 0);
        ui::click_item(d, kNew);
        ui::type_item(d, kName, u"Mine");
        ui::type_item(d, kString, u"MINE");
        ui::click_item(d, IDOK);
      },
      nullptr, true, false);
  auto privateCount = [&] {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    EXPECT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
    WatermarkRecord *records = nullptr;
    const DWORD n = qv::stores::ReadPrivateWatermarks(
        name_.c_str(), reinterpret_cast<const PRINTER_INFO_2W *>(info.data())->pDriverName, &records);
    if (records) LocalFree(records);
    return n;
  };
  ASSERT_EQ(privateCount(), 1u);
  ui::reset();
  ui::answer_message_box(IDYES);
  bool fieldsOff = false;
  LONG listsAfter = -1;
  auto out = Run(
      [&](HWND d) {
        ASSERT_EQ(Entries(d), 1);
        ui::click_item(d, kDelete);
        EXPECT_EQ(Entries(d), 0);
        EXPECT_EQ(ui::item_text(d, kName), u"");
        fieldsOff = !Enabled(d, kName) && !Enabled(d, kString) && !Enabled(d, kDelete) && !Enabled(d, kDefault);
        ui::click_item(d, IDOK);
      },
      [&](HWND page) {
        const SheetUiState *u = GetSheetUiState(GetSheetContext(page));
        ASSERT_TRUE(u);
        listsAfter = u->nPublicWatermarks + u->nPrivateWatermarks + u->nWatermarkOrder;
      },
      true, false);
  EXPECT_TRUE(fieldsOff);
  EXPECT_EQ(listsAfter, 0);
  EXPECT_EQ(privateCount(), 0u);
  EXPECT_TRUE(PublicTitles(printer_).empty());
  EXPECT_EQ(+Block(out).wWmkListPos, 0);
  ASSERT_TRUE(qv::stores::WritePublicWatermarks(name_.c_str(), kept, keptCount));
  if (kept) LocalFree(kept);
}

// ---- The text-fit check at OK ----

// A face whose text fits at a resolution from a given size down; `tries` counts every size asked.
struct FitScript {
  std::map<LONG, int> fitsFrom;  // vertical dpi -> the largest size that fits (0: none)
  std::map<LONG, int> stopAt;    // vertical dpi -> the size at which the font cannot be selected
  int endAt = -1;                // a size at which no font can be made
  int tries = 0;
  int smallest = 1 << 30;
  static WatermarkSizeTry Try(void *context, const WatermarkFitResolution &r, int size) {
    auto &s = *static_cast<FitScript *>(context);
    ++s.tries;
    s.smallest = std::min(s.smallest, size);
    if (size == s.endAt) return WatermarkSizeTry::kEndCheck;
    if (auto stop = s.stopAt.find(r.ydpi); stop != s.stopAt.end() && size == stop->second) return WatermarkSizeTry::kStopHere;
    auto f = s.fitsFrom.find(r.ydpi);
    return f != s.fitsFrom.end() && size <= f->second ? WatermarkSizeTry::kFits : WatermarkSizeTry::kTooLarge;
  }
};

TEST(WatermarkTextFit, TheSearchOverResolutionsAndSizes) {
  const std::vector<WatermarkFitResolution> two = {{300, 300}, {600, 600}};
  struct Case {
    const char *name;
    std::map<LONG, int> fitsFrom, stopAt;
    int endAt;
    LONG resoV;
    bool warn;
    LONG dpi, size;
  };
  const Case cases[] = {
      {"fits at its size everywhere", {{300, 72}, {600, 72}}, {}, -1, 600, false, 0, 0},
      {"smaller at the job's resolution", {{300, 72}, {600, 40}}, {}, -1, 600, true, 600, 40},
      {"smaller only at another resolution", {{300, 30}, {600, 72}}, {}, -1, 600, false, 0, 0},
      {"no size fits: the floor is 1 point", {{300, 72}}, {}, -1, 600, true, 600, 0},
      {"a refused font ends that resolution's search", {{300, 72}}, {{600, 50}}, -1, 600, true, 600, 50},
      {"no font at all: OK goes on", {{300, 72}}, {}, 60, 600, false, 0, 0},
  };
  for (const Case &c : cases) {
    FitScript script{c.fitsFrom, c.stopAt, c.endAt};
    const WatermarkFitWarning w = FindWatermarkFitWarning(two.data(), two.size(), 72, c.resoV, &FitScript::Try, &script);
    EXPECT_EQ(w.warn, c.warn) << c.name;
    EXPECT_EQ(w.ydpi, c.dpi) << c.name;
    EXPECT_EQ(w.size, c.size) << c.name;
    EXPECT_GE(script.smallest, 1) << c.name;  // never below 1 point
  }
  // Not one size fits: every size from 72 down to 1 is tried once at each resolution, and no more.
  FitScript none;
  const WatermarkFitWarning w = FindWatermarkFitWarning(two.data(), two.size(), 72, 600, &FitScript::Try, &none);
  EXPECT_TRUE(w.warn);
  EXPECT_EQ(none.tries, 2 * 72);
  // Any number of resolutions: the job's resolution is the fortieth.
  std::vector<WatermarkFitResolution> many;
  for (LONG i = 1; i <= 40; ++i) many.push_back({i * 100, i * 100});
  FitScript late{{{4000, 20}}};
  for (LONG i = 1; i < 40; ++i) late.fitsFrom[i * 100] = 72;
  const WatermarkFitWarning far = FindWatermarkFitWarning(many.data(), many.size(), 72, 4000, &FitScript::Try, &late);
  EXPECT_TRUE(far.warn);
  EXPECT_EQ(far.ydpi, 4000);
  EXPECT_EQ(far.size, 20);
  // The first resolution of the job's vertical value whose answer differs is named.
  const std::vector<WatermarkFitResolution> twins = {{600, 600}, {1200, 600}};
  FitScript first{{{600, 72}}, {}, -1};
  EXPECT_FALSE(FindWatermarkFitWarning(twins.data(), twins.size(), 72, 600, &FitScript::Try, &first).warn);
  EXPECT_FALSE(FindWatermarkFitWarning(nullptr, 0, 72, 600, &FitScript::Try, &first).warn);
}

// The check with the screen's fonts on the plug-in's host: a text the face can print fits at its own size and
// OK goes on; a face the screen lacks ends the check; the UI driver's host (which fits the text at page end) is
// never checked. The Watermarks/Forms page's note of a lowered size runs the same search. The model and its
// messages are this process's.
TEST(WatermarkTextFit, TheScreensFontsOnThePluginsHost) {
  const std::u16string path = (qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string();
  VmdFile *file = VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_TRUE(file);
  ModelInfo *model = BuildModelInfo(file);
  qv::stores::VmdLoadTextPools(file);
  VmdCloseFile(file);
  ASSERT_TRUE(model);
  const DevModeModel before = GetDevModeModel();
  DevModeModel mine = before;
  mine.info = model;
  SetDevModeModel(mine);
  WCHAR slot[290] = {};
  qv::stores::GetMessageText(251, slot, 290);
  ASSERT_TRUE(slot[0]);

  HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  PluginHost host;
  host.block.nResoH = host.block.nResoV = 600;
  WatermarkRecord w = DefaultWatermarkRecord();
  std::memcpy(w.szWmkStr, u"DRAFT", 10);
  struct Case {
    const char16_t *face;
    BYTE repeat;
  };
  ui::reset();
  for (const Case &c : {Case{u"Arial", 0}, Case{u"Arial", 1}, Case{u"No Such Face At All", 0}}) {
    std::memset(w.szFontName, 0, sizeof w.szFontName);
    std::memcpy(w.szFontName, c.face, std::char_traits<char16_t>::length(c.face) * 2);
    w.bMultiStamp = c.repeat;
    std::memcpy(&host.block.WmkInfo, &w, sizeof w);
    EXPECT_FALSE(WatermarkDlg_CheckTextFit(owner, &host.pageCtx)) << std::string(c.face, c.face + 5);
  }
  SheetStateHolder uiDriver;
  std::memcpy(&uiDriver.state->workingRecord.devmode.block.WmkInfo, &w, sizeof w);
  EXPECT_FALSE(WatermarkDlg_CheckTextFit(owner, &uiDriver.ctx));
  EXPECT_TRUE(ui::message_boxes().empty());

  // The page's note comes from the same search with the page's own test (the text's box inside the printable
  // area): a text far too large for the page at the job's 600 dpi is lowered; one that fits leaves it clear.
  host.block.bWmk = 1;
  std::memcpy(w.szFontName, u"Arial\0", 12);
  std::memcpy(w.szWmkStr, u"CONFIDENTIAL COPY", 36);
  w.wSize = 600;
  w.bMultiStamp = 0;
  std::memcpy(&host.block.WmkInfo, &w, sizeof w);
  FitWatermarkToResolutions(&host.pageCtx, &host.block);
  EXPECT_EQ(model->nPageValue1, 600);
  EXPECT_GT(model->nPageValue2, 0);
  EXPECT_LT(model->nPageValue2, 600);
  w.wSize = 12;
  std::memcpy(&host.block.WmkInfo, &w, sizeof w);
  FitWatermarkToResolutions(&host.pageCtx, &host.block);
  EXPECT_EQ(model->nPageValue1, 0);
  EXPECT_EQ(model->nPageValue2, 0);
  // The UI driver's host fits at page end: the note stays clear.
  w.wSize = 600;
  std::memcpy(&uiDriver.state->workingRecord.devmode.block.WmkInfo, &w, sizeof w);
  uiDriver.state->workingRecord.devmode.block.bWmk = 1;
  FitWatermarkToResolutions(&uiDriver.ctx, GetWorkOEMDev(&uiDriver.ctx));
  EXPECT_EQ(model->nPageValue1, 0);
  DestroyWindow(owner);
  SetDevModeModel(before);
  FreeModelInfo(model);
}

}  // namespace watermark_dialog_test
