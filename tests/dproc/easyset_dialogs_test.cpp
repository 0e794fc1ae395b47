// The Easy Set strip and dialogs: on the demo printer's real sheet as administrator and as user (the strip
// after a change, Save with the sharing table and the "Default" rule, Edit's fixed entries, Cancel leaving the
// stores and the settings as they were, PNGs), and the dialogs run here over a real printer with a store
// failure injected (Save and Edit stay open and keep nothing in memory).
#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>
#include <htmlhelp.h>
#include <prsht.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "demo_sheet_fixture.h"
#include "easyset_dialogs.h"
#include "easyset_strip.h"
#include "easyset_support.h"
#include "easyset_test_support.h"
#include "page_frame.h"
#include "page_hints.h"
#include "qv/platform.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "user_key.h"
#include "value_store.h"
#include "read_file.h"

namespace easyset_dialogs_test {
namespace ui = qv::ui_test;
namespace fs = std::filesystem;

// Reads the settings first and changes just this one field, so whatever else a test has set up in
// them is written back as it was.
void SetAdmin(bool admin) {
  auto s = qv::platform::settings();
  s.is_admin = admin;
  qv::platform::save_settings(s);
}

// Every value of the printer's data and of the user's Easy Set key, as bytes.
std::map<std::u16string, std::vector<BYTE>> Stores(HANDLE printer, const std::u16string &name) {
  // The prefixes "printer:" and "user:" keep two values of the same name apart, so one comparison
  // of two such maps covers both stores.
  std::map<std::u16string, std::vector<BYTE>> all;
  for (DWORD i = 0;; ++i) {
    WCHAR value[256] = {};
    BYTE data[0x4000];
    DWORD valueChars = 0, type = 0, bytes = 0;
    if (EnumPrinterDataW(printer, i, value, 256, &valueChars, &type, data, sizeof data, &bytes) != ERROR_SUCCESS) break;
    all[u"printer:" + std::u16string(value)] = std::vector<BYTE>(data, data + bytes);
  }
  const std::u16string key = u"Software\\" + std::u16string(qv::stores::GetCompanyName()) + u"\\QV RXT410\\" + name;
  HKEY h = nullptr;
  // A user key that does not exist adds nothing here, so comparing two snapshots also notices when
  // a key with values has appeared or gone.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      WCHAR value[256] = {};
      // The first call passes no data buffer and learns the value's size in `bytes`; the second
      // fetches the data. `chars` has to be set back to 256 in between, because the first call
      // replaced it with the length of the name, which leaves no room for the terminator.
      DWORD chars = 256, type = 0, bytes = 0;
      if (RegEnumValueW(h, i, value, &chars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
      std::vector<BYTE> data(bytes);
      chars = 256;
      RegEnumValueW(h, i, value, &chars, nullptr, &type, data.data(), &bytes);
      all[u"user:" + std::u16string(value)] = data;
    }
    RegCloseKey(h);
  }
  return all;
}

// ---- On the real sheet ----

class EasySetOnSheet : public DemoPrinterSheet {
 protected:
  // A test may stop while the settings still describe a plain user, so the administrator is put
  // back before the base class clears up.
  void TearDown() override {
    SetAdmin(true);
    DemoPrinterSheet::TearDown();
  }
  // Runs the sheet, shows the Basic page and hands it to `script`; OK ends the sheet.
  std::vector<BYTE> Run(const std::function<void(HWND sheet, HWND page)> &script, bool ok = true) {
    // Windows gives #32770 to ordinary dialogs too, so IsSheet filters out the Save and Edit
    // dialogs that a script opens from the page. When the tab can't be shown the script is
    // skipped, but the sheet is still closed, so Prompt can return and the test fails on its own
    // expectations.
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) return;
      HWND page = ShowTab(dlg, u"Basic");
      if (page) script(dlg, page);
      ui::click_item(dlg, ok ? IDOK : IDCANCEL);
    });
    return Prompt();
  }
  static std::u16string Shown(HWND page) { return ui::text(GetDlgItem(page, kEasySetCombo)); }
  // Works for the page as well as for a dialog, since both are simply the parent of the control
  // asked for.
  static bool Enabled(HWND window, int id) { return IsWindowEnabled(GetDlgItem(window, id)); }
  // Drops every stored Easy Set but the model's presets.
  void ClearStores() {
    // Opens a handle of its own with full access, because the shared list is written through it
    // further down.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = nullptr;
    ASSERT_TRUE(OpenPrinterW(name_.data(), &admin, &all));
    EasySetList list;
    LoadSharedEasySets(admin, &list);
    // `next` is read before the entry is unlinked and freed; reading it afterwards would touch
    // freed memory.
    for (EasySetEntry *e = list.head; e;) {
      EasySetEntry *next = e->next;
      if (!e->head.header.fixed) {
        UnlinkEasySetEntry(&list, e);
        FreeEasySetEntry(e);
      }
      e = next;
    }
    ASSERT_TRUE(SaveSharedEasySets(&list, admin));
    FreeEasySetList(&list);
    // Saving an empty list is how the private entries are dropped; unlike the shared ones they
    // need no filtering, as the presets are stored with the printer.
    EasySetList none;
    ASSERT_TRUE(SavePrivateEasySets(&none, name_.c_str(), u"QV RXT410"));
    ClosePrinter(admin);
  }
  fs::path Png(const char *name) { return qvtest::root() / name; }
  // Adds `shared` entries to the printer's shared ones (the presets stay) and stores `own` private ones; the
  // number of entries the sheet's list then holds, "Default" included.
  DWORD AddEntries(int shared, int own) {
    // Failures in here are reported with EXPECT and not ASSERT, because ASSERT returns without a
    // value and this function has to return a count.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE admin = nullptr;
    EXPECT_TRUE(OpenPrinterW(name_.data(), &admin, &all));
    // The shared list is loaded before anything is added, so the presets are saved again with the
    // new entries. `mine` starts empty, so the private entries stored before are replaced, not
    // added to.
    EasySetList list, mine;
    LoadSharedEasySets(admin, &list);
    OEMDEV block = GetOEMDevTemplate();
    auto add = [&](EasySetList *to, int i, LONG isPrivate) {
      // Two letters make the names distinct well past the limits under test: entry 0 is "Shared
      // Aa", entry 25 is "Shared Za" and entry 26 starts over as "Shared Ab".
      const std::u16string name = (isPrivate ? u"Own " : u"Shared ") + std::u16string(1, char16_t(u'A' + i % 26)) +
                                  std::u16string(1, char16_t(u'a' + i / 26));
      AppendEasySetEntry(to, BuildEasySetEntry(name.c_str(), u"", DefaultRestoreFlags(), 0, 0, 0, admin, name_.c_str(),
                                               &block, nullptr),
                         isPrivate);
    };
    for (int i = 0; i < shared; ++i) add(&list, i, 0);
    for (int i = 0; i < own; ++i) add(&mine, i, 1);
    EXPECT_TRUE(SaveSharedEasySets(&list, admin));
    EXPECT_TRUE(SavePrivateEasySets(&mine, name_.c_str(), u"QV RXT410"));
    // The 1 stands for "Default", which is in neither stored list; -1 counts shared and private
    // entries alike.
    const DWORD total = 1 + CountEasySets(&list, -1) + CountEasySets(&mine, -1);
    FreeEasySetList(&list);
    FreeEasySetList(&mine);
    ClosePrinter(admin);
    return total;
  }
};

// The limits on the real sheet, after a change made the settings untitled: an administrator may save while the
// list holds fewer than 50 entries ("Default" and the presets counted), a user without the right while fewer
// than 20 are his own, whatever the shared ones number. (The demo model shows such a user My Tab alone, so the
// right is taken away once the Basic page is up.)
TEST_F(EasySetOnSheet, SaveIsOfferedUpToFiftyEntriesOrTwentyOwn) {
  ClearStores();
  // With nothing added, the count is what the list holds anyway. The cases are built on this
  // number and so don't depend on how many presets the model brings.
  const int fixed = int(AddEntries(0, 0));  // "Default" and the presets
  // `total` is the whole list and `own` the private part of it. For an administrator 49 entries
  // still allow a save and 50 do not, even with 20 of them private. For a user 19 private entries
  // allow it and 20 do not, and a total of 50 makes no difference.
  struct Case {
    bool admin;
    int total, own;
    bool save;
  } cases[] = {{true, 49, 0, true}, {true, 50, 1, false}, {true, 49, 20, true},
               {false, 19 + fixed, 19, true}, {false, 20 + fixed, 20, false}, {false, 50, 19, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.admin ? "administrator, " : "user, ") << c.total << " entries, " << c.own
                                    << " own");
    // AddEntries builds on the shared entries it finds, so without this the entries of the
    // previous case would be counted again.
    ClearStores();
    // The shared entries make up the rest: with a `fixed` of 3, the case of 50 entries and 1 own
    // adds 46 shared ones. The returned total is checked, so a case can't pass with a list of
    // another size.
    ASSERT_EQ(AddEntries(c.total - fixed - c.own, c.own), DWORD(c.total));
    // Starts as the opposite of what is expected, so a script that did not run makes the case
    // fail.
    bool saveShown = !c.save, untitled = false;
    Run(
        [&](HWND, HWND page) {
          SetAdmin(c.admin);  // for what the strip decides from here on
          // Changing the number of copies is enough to make the settings differ from the chosen
          // Easy Set.
          ui::type_item(page, 1011, u"2");
          untitled = Shown(page) == u"Untitled";
          saveShown = Enabled(page, kEasySetSaveButton);
        },
        false);
    // The next round clears and fills the stores again, which is done as administrator.
    SetAdmin(true);
    EXPECT_TRUE(untitled);
    EXPECT_EQ(saveShown, c.save);
  }
}

TEST_F(EasySetOnSheet, AChangeShowsUntitledAndSaveKeepsAPrivateEasySet) {
  ClearStores();
  std::u16string before, after, saved;
  bool saveBefore = true, saveAfter = false;
  // Filled in as the dialog opens, before the script changes the check box, so it holds what the
  // dialog itself decided.
  SharingBoxState sharing{};
  ui::on_dialog_caption(u"Save Easy Set", [&](HWND dialog) {
    sharing = {ui::check_state(GetDlgItem(dialog, 1904)) == BST_CHECKED, Enabled(dialog, 1904)};
    qv::user::write_window_png(dialog, Png("easyset_save.png"));
    ui::type_item(dialog, 1901, u"My draft");
    ui::type_item(dialog, 1906, u"Two copies");
    // Item 1904 is the sharing box; clearing it sends the entry to the user's private store, where
    // the end of the test looks for it.
    ui::set_check(GetDlgItem(dialog, 1904), BST_UNCHECKED);
    ui::click_item(dialog, IDOK);
  });
  auto out = Run([&](HWND, HWND page) {
    before = Shown(page);
    saveBefore = Enabled(page, kEasySetSaveButton);
    ui::type_item(page, 1011, u"2");
    after = Shown(page);
    saveAfter = Enabled(page, kEasySetSaveButton);
    qv::user::write_window_png(page, Png("easyset_strip_untitled.png"));
    // The click returns once the Save dialog has closed, so the next line already reads the name
    // the strip shows after the save.
    ui::click_item(page, kEasySetSaveButton);
    saved = Shown(page);
    qv::user::write_window_png(page, Png("easyset_strip_saved.png"));
  });
  // The strip starts on a stored Easy Set that matches the settings, so there is nothing to save.
  // The change to two copies turns the name to "Untitled" and enables the button.
  EXPECT_EQ(before, u"Standard");
  EXPECT_FALSE(saveBefore);
  EXPECT_EQ(after, u"Untitled");
  EXPECT_TRUE(saveAfter);
  EXPECT_TRUE(sharing.checked && sharing.enabled);
  EXPECT_EQ(saved, u"My draft");
  // The settings that leave the sheet have to record the choice as well as the values: state 2
  // after a private Easy Set was saved, and the two copies typed before.
  EXPECT_EQ(Block(out).nEasySetState, 2);
  EXPECT_EQ(Block(out).nCopies, 2);
  EasySetList stored;
  ASSERT_TRUE(LoadPrivateEasySets(name_.c_str(), u"QV RXT410", &stored));
  // The last argument asks for a private entry, so one stored as shared under this name would not
  // be found.
  const EasySetEntry *mine = FindEasySetEntry(&stored, u"My draft", 1);
  ASSERT_TRUE(mine);
  EXPECT_EQ(EasySetComment(mine), u"Two copies");
  EXPECT_TRUE(mine->head.header.iconShown);
  EXPECT_EQ(mine->head.header.iconNumber, 56);
  FreeEasySetList(&stored);
}

// The strip's combo is the strip's to draw: a page with owner-drawn combos of its own must not paint over it.
TEST_F(EasySetOnSheet, EveryPageDrawsTheStripAlike) {
  // Keeps the PNG bytes of the combo for each tab. A tab that can't be shown or captured is
  // skipped in the loop and shows up later as a count below five.
  std::map<std::u16string, std::string> shots;
  ui::on_dialog_class(u"#32770", [&](HWND dlg) {
    if (!IsSheet(dlg)) return;
    for (const char16_t *tab : {u"Basic", u"Layout", u"Watermarks/Forms", u"Quality", u"Other"}) {
      HWND page = ShowTab(dlg, tab);
      if (!page) continue;
      // The same file is written for each tab, so its bytes have to be read before the next tab
      // overwrites them.
      const fs::path file = Png("easyset_strip_page.png");
      if (!qv::user::write_window_png(GetDlgItem(page, kEasySetCombo), file)) continue;
      shots[tab] = qvtest::read_file(file);
    }
    ui::click_item(dlg, IDCANCEL);
  });
  Prompt();
  ASSERT_EQ(shots.size(), 5u);
  const std::string &basic = shots[u"Basic"];
  ASSERT_FALSE(basic.empty());
  // The pictures are compared byte by byte inside EXPECT_TRUE, which keeps the binary data out of
  // a failure message; the tab's name is printed instead.
  for (const auto &[tab, shot] : shots) EXPECT_TRUE(shot == basic) << std::string(tab.begin(), tab.end());
}

TEST_F(EasySetOnSheet, DefaultIsRefusedAsASharedNameButTakenAsAPrivateOne) {
  ClearStores();
  int staysAfterShared = 0;
  // The answer is set before the sheet runs, because the message box comes up inside the click on
  // OK and would otherwise have no reply waiting.
  ui::answer_message_box(IDOK);
  ui::on_dialog_caption(u"Save Easy Set", [&](HWND dialog) {
    ui::type_item(dialog, 1901, u"Default");
    ui::set_check(GetDlgItem(dialog, 1904), BST_CHECKED);
    ui::click_item(dialog, IDOK);
    // The first OK is refused and leaves the dialog open, so the same dialog can try the same name
    // again as a private entry.
    staysAfterShared = IsWindow(dialog);
    ui::set_check(GetDlgItem(dialog, 1904), BST_UNCHECKED);
    ui::click_item(dialog, IDOK);
  });
  Run([&](HWND, HWND page) {
    ui::type_item(page, 1011, u"3");
    ui::click_item(page, kEasySetSaveButton);
  });
  EXPECT_TRUE(staysAfterShared);
  const auto boxes = ui::message_boxes();
  // Exactly one box means that the refusal was reported and the private attempt raised no
  // objection.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"'Default' already exists"), std::u16string::npos);
  EasySetList stored;
  ASSERT_TRUE(LoadPrivateEasySets(name_.c_str(), u"QV RXT410", &stored));
  EXPECT_TRUE(FindEasySetEntry(&stored, u"Default", 1));
  FreeEasySetList(&stored);
}

TEST_F(EasySetOnSheet, EditMovesFixedEntriesButChangesNothingOfThemAndCancelLeavesAll) {
  ClearStores();
  // A run that changes nothing and is cancelled gives the block to compare with. The stores are
  // read after it, so anything that merely opening the sheet might write is already part of the
  // baseline.
  const OEMDEV blockBefore = Block(Run([](HWND, HWND) {}, false));
  const auto storesBefore = Stores(printer_, name_);
  struct Seen {
    bool nameEnabled, deleteEnabled, upEnabled, downEnabled, exportEnabled, shareEnabled;
  } defaultRow{}, presetRow{};
  std::u16string hint;
  // Starts at -1, which differs from the expected 0, so an Edit dialog that did not open can't
  // pass for one that did not scroll.
  LRESULT topAfterChoice = -1;
  ui::on_dialog_caption(u"Edit Easy Set", [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1907);
    // Follows the order of the fields in Seen: name, delete, up, down, export, share. It is called
    // once for each chosen row.
    auto seen = [&] {
      return Seen{Enabled(dialog, 1901), Enabled(dialog, 1910), Enabled(dialog, 1908), Enabled(dialog, 1909),
                  Enabled(dialog, 1912), Enabled(dialog, 1904)};
    };
    ui::choose_list_item(list, 0);
    // Whatever the choice leaves pending is handled first, so the controls are read as they stand
    // for the new row.
    ui::run_pending();
    defaultRow = seen();
    ui::choose_list_item(list, 1);
    ui::run_pending();
    presetRow = seen();
    topAfterChoice = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    hint = ui::item_text(dialog, 1016);
    qv::user::write_window_png(dialog, Png("easyset_edit.png"));
    ui::click_item(dialog, 1909);  // a fixed entry moves
    ui::click_item(dialog, IDCANCEL);
  });
  std::vector<std::u16string> comboBefore, comboAfter;
  // Collects names, not the pointers behind the items, so the comparison holds even if the list
  // was rebuilt with new entries. The names are copied while the entries are still there.
  auto comboItems = [](HWND page) {
    std::vector<std::u16string> items;
    HWND combo = GetDlgItem(page, kEasySetCombo);
    for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
      auto *entry = reinterpret_cast<const EasySetEntry *>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0));
      // An item without data gives null and a failed request gives CB_ERR, which is -1; neither
      // may be followed as a pointer.
      items.push_back(entry && reinterpret_cast<LRESULT>(entry) != CB_ERR ? EasySetName(entry) : u"(none)");
    }
    return items;
  };
  auto out = Run(
      [&](HWND, HWND page) {
        comboBefore = comboItems(page);
        ui::click_item(page, kEasySetEditButton);
        comboAfter = comboItems(page);
      },
      false);
  // "Default" and two presets at least, otherwise moving a row would prove little.
  EXPECT_GE(comboBefore.size(), 3u);
  EXPECT_EQ(comboAfter, comboBefore) << "the list keeps its order";
  EXPECT_FALSE(defaultRow.nameEnabled || defaultRow.deleteEnabled || defaultRow.exportEnabled || defaultRow.shareEnabled);
  // Row 0 has nothing above it, so it can only go down. The preset in row 1 may go up, past
  // "Default", which shows that being fixed does not tie an entry to its place.
  EXPECT_FALSE(defaultRow.upEnabled);
  EXPECT_TRUE(defaultRow.downEnabled);
  EXPECT_FALSE(presetRow.nameEnabled || presetRow.deleteEnabled || presetRow.exportEnabled || presetRow.shareEnabled);
  EXPECT_TRUE(presetRow.upEnabled);
  EXPECT_EQ(topAfterChoice, 0) << "every entry shows; choosing one in view scrolls nothing";
  EXPECT_NE(hint.find(u"fixed"), std::u16string::npos);
  EXPECT_EQ(Stores(printer_, name_), storesBefore);
  // Compares the whole block and not single fields, so a change in any setting is noticed.
  EXPECT_EQ(std::memcmp(&Block(out), &blockBefore, sizeof(OEMDEV)), 0);
}

// The settings view of the real sheet's Edit dialog: shown by "Setting List", one tab per page, each tab's
// rows for the selected entry; the labels stay through the dialog's whole life.
TEST_F(EasySetOnSheet, EditShowsTheSelectedEntrysSettingsPerTab) {
  ClearStores();
  std::vector<std::u16string> tabs;
  std::map<std::u16string, int> rows;
  std::u16string copiesLabel, firstLabel;
  bool shownAfterToggle = false;
  ui::on_dialog_caption(u"Edit Easy Set", [&](HWND dialog) {
    // Item 1915 is the tab control and 1916 the list view under it; item 1914, clicked below,
    // brings both into view.
    HWND strip = GetDlgItem(dialog, 1915), view = GetDlgItem(dialog, 1916);
    ui::choose_list_item(GetDlgItem(dialog, 1907), 2);  // the preset with a watermark
    ui::run_pending();
    ui::click_item(dialog, 1914);
    shownAfterToggle = IsWindowVisible(strip) && IsWindowVisible(view);
    const int count = int(SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      WCHAR text[64] = {};
      TCITEMW item{};
      // The caller supplies the buffer for the tab's text, so the pointer and the size have to be
      // set before the message is sent.
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      SendMessageW(strip, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
      tabs.push_back(text);
      // TCM_SETCURSEL changes the tab without sending TCN_SELCHANGE, so the script sends the
      // notification itself. Without it the list view would keep the rows of the tab before.
      SendMessageW(strip, TCM_SETCURSEL, WPARAM(i), 0);
      NMHDR change{strip, 1915, UINT(TCN_SELCHANGE)};
      SendMessageW(dialog, WM_NOTIFY, 1915, reinterpret_cast<LPARAM>(&change));
      rows[text] = int(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
      // The item structure is zeroed, so column 0 is read, which holds the setting's label.
      auto label = [&](int row) {
        WCHAR t[260] = {};
        LVITEMW lv{};
        lv.pszText = t;
        lv.cchTextMax = 260;
        SendMessageW(view, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&lv));
        return std::u16string(t);
      };
      // The labels are checked on the first tab, "Basic", where both "Orientation" and "Copies"
      // are expected. The fourth tab, index 3, is captured because the chosen preset has a
      // watermark to show there.
      if (i == 0) {
        firstLabel = label(0);
        for (int r = 0; r < rows[text]; ++r)
          if (label(r) == u"Copies") copiesLabel = label(r);
        qv::user::write_window_png(dialog, Png("easyset_edit_view.png"));
      }
      if (i == 3) qv::user::write_window_png(dialog, Png("easyset_edit_view_watermarks.png"));
    }
    ui::click_item(dialog, IDCANCEL);
  });
  Run([&](HWND, HWND page) { ui::click_item(page, kEasySetEditButton); }, false);
  EXPECT_TRUE(shownAfterToggle);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Basic", u"Layout", u"Cover Page", u"Watermarks/Forms", u"Quality",
                                               u"Other"}));
  EXPECT_EQ(firstLabel, u"Orientation");
  EXPECT_EQ(copiesLabel, u"Copies");
  // A tab whose notification had no effect on an empty view would show up here with no rows.
  for (const auto &[tab, n] : rows) EXPECT_GT(n, 0) << std::string(tab.begin(), tab.end());
}

// ---- The dialogs over a real printer in this process ----

class EasySetDialogs : public testing::Test {
 protected:
  static constexpr const char16_t *kPrinter = u"Easy Dialogs";
  void SetUp() override {
    // The ASSERTs in this helper leave just the helper, so the fatal failure is checked for here
    // before the printer handle is used.
    InstallEasySetPrinter(kPrinter, &printer_);
    if (HasFatalFailure()) return;
    // The shared entries are emptied here and the private ones just below, so the list of each
    // test starts with "Default" alone.
    WriteEasySetPrinterChunks(printer_, nullptr, 0);
    EasySetList none;
    SavePrivateEasySets(&none, kPrinter, u"QV RXT410");
    const fs::path dir = qvtest::driver_dir();
    templates_ = LoadLibraryW(reinterpret_cast<LPCWSTR>((dir / "QVPDRJ1S.DLL").u16string().c_str()));
    images_ = LoadLibraryW(reinterpret_cast<LPCWSTR>((dir / "QVPDRJ1R.DLL").u16string().c_str()));
    ASSERT_TRUE(templates_ && images_);
    // Dialog templates and images come from two separate modules, and both have to be set before
    // the strip or a dialog is created.
    SetDialogTemplateLibrary(templates_);
    SetImgResInst(images_);
    // The sheet's state needs the printer before EasySetCombo_OnInit builds the list from the
    // stores.
    sheet_.state->printer = printer_;
    page_ = MakeEasySetStripWindow();
    EasySetCombo_OnInit(page_, &sheet_.ctx);
    // Problems the dialog driver meets, outside the test's own checks, are turned into test
    // failures too.
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  }
  void TearDown() override {
    // The failure injection is switched off first. A test that stopped between switching it on and
    // off would otherwise pass it on to the next one.
    qv::stores::FailValueChangeAt(0);
    ui::reset();
    SetAdmin(true);
    // The strip gives up its data while the page window still exists; the window is destroyed
    // after that.
    EasySetCombo_OnDestroy(&sheet_.ctx);
    if (page_) DestroyWindow(page_);
    SetDialogTemplateLibrary(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  // Looks the list up at each call, because several tests destroy the strip and initialise it
  // again, after which a pointer kept from before would be out of date.
  EasySetList *List() { return GetEasySetSheet(&sheet_.ctx, false)->list; }

  HANDLE printer_ = nullptr;
  HINSTANCE templates_ = nullptr, images_ = nullptr;
  SheetStateHolder sheet_;
  HWND page_ = nullptr;
};

// The box follows from 30 shared and 20 own entries as limits. With 29 and 19 an administrator may
// choose; with 29 and 20 just sharing is left, so the box is checked and locked; with 30 shared
// just a private entry is left. A user gets it cleared and locked in both cases.
TEST(EasySetSharingBox, TheTable) {
  struct Case {
    bool admin;
    DWORD shared, own;
    bool checked, enabled;
  };
  const Case cases[] = {{true, 29, 19, true, true},  {true, 29, 20, true, false}, {true, 30, 0, false, false},
                        {false, 1, 0, false, false}, {false, 29, 19, false, false}};
  for (const Case &c : cases) {
    const SharingBoxState s = SaveSharingBoxState(c.admin, c.shared, c.own);
    EXPECT_EQ(s.checked, c.checked) << c.admin << " " << c.shared << " " << c.own;
    EXPECT_EQ(s.enabled, c.enabled) << c.admin << " " << c.shared << " " << c.own;
  }
  // An administrator has 50 less all entries, 50 - 3 - 2 = 45; a user has 20 less his own, 20 - 2
  // = 18, whatever is shared.
  EXPECT_EQ(EditEasySetRemaining(true, 3, 2), 45);
  EXPECT_EQ(EditEasySetRemaining(false, 3, 2), 18);
}

TEST_F(EasySetDialogs, AFailedStoreWriteKeepsSaveOpenAndTheListAsItWas) {
  const DWORD before = CountEasySets(List(), -1);
  bool stayed = false;
  DWORD duringFailure = 0;
  ui::answer_message_box(IDOK);
  ui::on_dialog_caption(u"Save Easy Set", [&](HWND dialog) {
    ui::type_item(dialog, 1901, u"Lost?");
    ui::set_check(GetDlgItem(dialog, 1904), BST_UNCHECKED);
    // With 1 the next change of a stored value fails, and 0 ends the injection. It is set right
    // around the click, so the failure hits the save itself.
    qv::stores::FailValueChangeAt(1);
    ui::click_item(dialog, IDOK);
    qv::stores::FailValueChangeAt(0);
    stayed = IsWindow(dialog);
    // Counted while the dialog is still open, to catch an entry that was put into the list before
    // the write and taken out again on closing.
    duringFailure = CountEasySets(List(), -1);
    ui::click_item(dialog, IDCANCEL);
  });
  EasySetSave_OnClick(page_, &sheet_.ctx);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(duringFailure, before);
  EXPECT_EQ(ui::message_boxes().size(), 1u);
  EXPECT_EQ(CountEasySets(List(), -1), before);
  EasySetList stored;
  LoadPrivateEasySets(kPrinter, u"QV RXT410", &stored);
  // The failed write must not leave a part of the entry behind in the user's store either.
  EXPECT_EQ(CountEasySets(&stored, 1), 0u);
  FreeEasySetList(&stored);
}

// Save has the page validate its fields with a PSN_KILLACTIVE; inside My Tab the keep-marker bit of My Tab's
// flags is set for just that validation (My Tab must not take it for a leaving of the page).
namespace {
// A window procedure gets no context from the test, so the flags it sees, the procedure it
// replaces and the state it looks at are kept in globals.
DWORD g_flagsSeen = 0;
WNDPROC g_stripProc = nullptr;
MyTabStateHead *g_head = nullptr;
// Notes the flags at the very moment of validation, which can't be seen from outside because the
// bit is gone again when the save returns. Other messages go on to the strip's own procedure.
LRESULT CALLBACK ValidatingPage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR *>(lParam)->code == UINT(PSN_KILLACTIVE)) {
    g_flagsSeen = g_head->flags;
    return TRUE;
  }
  return CallWindowProcW(g_stripProc, window, message, wParam, lParam);
}
}  // namespace

TEST_F(EasySetDialogs, SaveKeepsMyTabHostingThePageWhileItValidates) {
  MyTabStateHead head{0x544D5156, 1};
  g_head = &head;
  // The variable has the same name as the namespace alias. The calls written with ui:: still
  // compile, because a name in front of :: is looked up among namespaces and types and not among
  // variables.
  SheetUiState *ui = GetSheetUiState(&sheet_.ctx);
  ASSERT_TRUE(ui);
  // `head` lives on this test's stack, so the old pointer has to be back in the state before the
  // function ends and TearDown uses the sheet.
  void *before = ui->myTabState;
  ui->myTabState = &head;
  g_stripProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(page_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ValidatingPage)));
  int opened = 0;
  ui::on_dialog_caption(u"Save Easy Set", [&](HWND dialog) {
    ++opened;
    ui::click_item(dialog, IDCANCEL);
  });
  EasySetSave_OnClick(page_, &sheet_.ctx);
  // Flag 1 was set at the start and has to stay; during validation just the marker bit is added to
  // it.
  EXPECT_EQ(g_flagsSeen, 1u | kMyTabKeepMarkerWhileSaving);
  EXPECT_EQ(head.flags, 1u) << "the bit goes with the validation";
  EXPECT_EQ(opened, 1);
  // The page goes back to its own procedure before TearDown destroys it.
  SetWindowLongPtrW(page_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_stripProc));
  ui->myTabState = before;
}

TEST_F(EasySetDialogs, AUserMaySaveOnlyPrivateEasySets) {
  SetAdmin(false);
  // Starts with both values true, the opposite of what is expected, so the test fails if the
  // dialog does not open.
  SharingBoxState sharing{true, true};
  ui::on_dialog_caption(u"Save Easy Set", [&](HWND dialog) {
    sharing = {ui::check_state(GetDlgItem(dialog, 1904)) == BST_CHECKED, IsWindowEnabled(GetDlgItem(dialog, 1904)) != 0};
    ui::click_item(dialog, IDCANCEL);
  });
  EasySetSave_OnClick(page_, &sheet_.ctx);
  EXPECT_FALSE(sharing.checked);
  EXPECT_FALSE(sharing.enabled);
}

TEST_F(EasySetDialogs, EditRenamesDeletesAndStoresOnlyOnOk) {
  EasySetList seed;
  OEMDEV block = GetOEMDevTemplate();
  for (const char16_t *n : {u"One", u"Two", u"Three"})
    AppendEasySetEntry(&seed, BuildEasySetEntry(n, u"", DefaultRestoreFlags(), 0, 0, 0, printer_, kPrinter, &block, nullptr), 1);
  ASSERT_TRUE(SavePrivateEasySets(&seed, kPrinter, u"QV RXT410"));
  FreeEasySetList(&seed);
  // The strip read its list in SetUp, before the seed was stored. Destroying and initialising it
  // again makes it load the three entries.
  EasySetCombo_OnDestroy(&sheet_.ctx);
  EasySetCombo_OnInit(page_, &sheet_.ctx);
  ASSERT_EQ(CountEasySets(List(), 1), 3u);
  // A failed write keeps the dialog open; the second OK stores.
  bool stayed = false, okDisabledWhileEmpty = false;
  std::u16string counter;

  ui::on_dialog_caption(u"Edit Easy Set", [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1907);
    ui::choose_list_item(list, 1);  // "One" (after "Default")
    ui::run_pending();
    // Typing a letter and deleting it with a backspace empties the name the way a user would, so
    // the dialog gets the edit's own change notifications and disables OK.
    ui::type_item(dialog, 1901, u"x");
    SendDlgItemMessageW(dialog, 1901, WM_CHAR, VK_BACK, 0);
    okDisabledWhileEmpty = !IsWindowEnabled(GetDlgItem(dialog, IDOK));
    ui::type_item(dialog, 1901, u"First");
    // The rows are "Default", the renamed "One", "Two" and "Three", so index 3 is the last of
    // them.
    ui::choose_list_item(list, 3);  // "Three"
    ui::run_pending();
    // The question before deleting needs a Yes; the report of the failed write further down needs
    // an OK. Each answer is therefore set just before the click that raises its box.
    ui::answer_message_box(IDYES);
    ui::click_item(dialog, 1910);   // deleted after the question
    counter = ui::item_text(dialog, 1918);
    ui::answer_message_box(IDOK);
    qv::stores::FailValueChangeAt(1);
    ui::click_item(dialog, IDOK);
    qv::stores::FailValueChangeAt(0);
    stayed = IsWindow(dialog);
    // The same edits are stored by the second click without being made again, so the failed
    // attempt must have kept them in the dialog.
    ui::click_item(dialog, IDOK);
  });
  EasySetEdit_OnClick(page_, &sheet_.ctx);
  EXPECT_TRUE(okDisabledWhileEmpty);
  EXPECT_TRUE(stayed);
  // 50 less "Default" and the two private entries that remain is 47, so the counter already takes
  // the deletion into account before anything is stored.
  EXPECT_EQ(counter, u"Number that can be saved: 47");  // the built-in text: no model beside this test
  EasySetList stored;
  LoadPrivateEasySets(kPrinter, u"QV RXT410", &stored);
  EXPECT_TRUE(FindEasySetEntry(&stored, u"First", 1));
  EXPECT_TRUE(FindEasySetEntry(&stored, u"Two", 1));
  EXPECT_FALSE(FindEasySetEntry(&stored, u"Three", 1));
  // The rename has to replace the entry; finding "One" beside "First" would mean that a copy was
  // stored.
  EXPECT_FALSE(FindEasySetEntry(&stored, u"One", 1));
  FreeEasySetList(&stored);
  // The list in memory is checked as well as the store, since the strip goes on working with it
  // after the dialog has closed.
  EXPECT_TRUE(FindEasySetEntry(List(), u"First", 1));
  EXPECT_EQ(CountEasySets(List(), 1), 2u);
}

HWND ExtensionOf(HWND dialog) {
  // The extension sits in the file dialog as a child dialog of its own, so its fields are not
  // direct children of the file dialog. The search goes through the children until one has item
  // 1906, and gives null if none does.
  HWND child = FindWindowExW(dialog, nullptr, nullptr, nullptr);
  while (child && !GetDlgItem(child, 1906)) child = FindWindowExW(dialog, child, nullptr, nullptr);
  return child;
}

// The topic F1 on each field of the file dialog's extension opens, through the WinHelp of NT 5 (later systems show
// no per-control help); 0 for a field without one.
std::map<int, DWORD> FieldHelpTopics(HWND extension) {
  auto s = qv::platform::settings();
  // Just the major version is changed for the time of the calls, and its old value is written back
  // at the end.
  const DWORD major = s.os_major;
  s.os_major = 5;
  qv::platform::save_settings(s);
  std::map<int, DWORD> topics;
  for (int id : {1900, 1901, 1905, 1906}) {
    // Cleared for each field, so that a call recorded for the field before can't be taken for this
    // one's.
    qv::shell::clear_recorded_calls();
    HELPINFO info{sizeof info, HELPINFO_WINDOW, id, GetDlgItem(extension, id), 0, {}};
    SendMessageW(extension, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    topics[id] = 0;
    for (const auto &call : qv::shell::recorded_calls()) {
      if (call.api != "WinHelpW" || call.command != HELP_WM_HELP || call.window != info.hItemHandle) continue;
      // The data of HELP_WM_HELP is a row of pairs, control id and topic, ended by a zero id. The
      // loop takes the topic from the pair whose id is this field's.
      for (const DWORD *pair = reinterpret_cast<const DWORD *>(call.data); pair[0]; pair += 2)
        if (static_cast<int>(pair[0]) == id) topics[id] = pair[1];
    }
  }
  s.os_major = major;
  qv::platform::save_settings(s);
  return topics;
}

// Export writes the selected Easy Set through the save dialog; import reads it back through the open dialog,
// refusing it without a name (the dialog stays) and taking it as a private Easy Set with the typed one.
TEST_F(EasySetDialogs, ExportAndImportThroughTheFileDialogs) {
  EasySetList seed;
  OEMDEV block = GetOEMDevTemplate();
  // A setting to know the entry by: it has to come back out of the imported text at the end.
  block.bTonerSave = 1;
  AppendEasySetEntry(&seed, BuildEasySetEntry(u"Trip", u"Toner save", DefaultRestoreFlags(), 0, 0, 0, printer_, kPrinter,
                                              &block, nullptr), 1);
  ASSERT_TRUE(SavePrivateEasySets(&seed, kPrinter, u"QV RXT410"));
  FreeEasySetList(&seed);
  EasySetCombo_OnDestroy(&sheet_.ctx);
  EasySetCombo_OnInit(page_, &sheet_.ctx);
  std::u16string exportName;
  bool exportReadOnly = false, stayedWithoutName = false;
  std::map<int, DWORD> exportHelp, importHelp;
  ui::on_dialog_caption(u"Export Easy Set", [&](HWND dialog) {
    HWND extension = ExtensionOf(dialog);
    // An ASSERT inside a handler leaves just the handler, so the test itself runs on to its later
    // checks.
    ASSERT_TRUE(extension) << ui::dump(dialog);
    exportName = ui::item_text(extension, 1901);
    exportReadOnly = (GetWindowLongW(GetDlgItem(extension, 1901), GWL_STYLE) & ES_READONLY) != 0;
    exportHelp = FieldHelpTopics(extension);
    // The name is typed without an extension, and the file is expected as trip.VSF, so the dialog
    // has to add it. cmb13 is the file name box of the common dialog.
    ui::type_item(dialog, cmb13, u"C:\\trip");
    ui::click_item(dialog, IDOK);
  });
  ui::on_dialog_caption(u"Import Easy Set", [&](HWND dialog) {
    HWND extension = ExtensionOf(dialog);
    ASSERT_TRUE(extension);
    importHelp = FieldHelpTopics(extension);
    // The import is first tried with the name field empty. The box that refuses it is answered
    // here, and the second OK follows once a name is typed into the extension.
    ui::answer_message_box(IDOK);
    ui::type_item(dialog, cmb13, u"C:\\trip.VSF");
    ui::click_item(dialog, IDOK);
    stayedWithoutName = IsWindow(dialog);
    ui::type_item(extension, 1901, u"Trip again");
    ui::click_item(dialog, IDOK);
  });
  // Registered last but runs first: its clicks on 1912 and 1911 open the export and the import
  // dialog, whose handlers above run inside those clicks.
  ui::on_dialog_caption(u"Edit Easy Set", [&](HWND dialog) {
    ui::choose_list_item(GetDlgItem(dialog, 1907), 1);
    ui::run_pending();
    ui::click_item(dialog, 1912);
    ui::click_item(dialog, 1911);
    ui::click_item(dialog, IDOK);
  });
  EasySetEdit_OnClick(page_, &sheet_.ctx);
  EXPECT_EQ(exportName, u"Trip");
  EXPECT_TRUE(exportReadOnly);
  // Every field of both directions opens the Edit Easy Set topic, where import and export are explained.
  const std::map<int, DWORD> editTopic{{1900, 9645}, {1901, 9645}, {1905, 9645}, {1906, 9645}};
  EXPECT_EQ(exportHelp, editTopic);
  EXPECT_EQ(importHelp, editTopic);
  // Drive C: of the paths typed in the dialogs is the folder drive_c under the test root.
  EXPECT_TRUE(fs::exists(qvtest::root() / "drive_c" / "trip.VSF"));
  EXPECT_TRUE(stayedWithoutName);
  // The missing name is the one thing that may raise a box; the export and the second import have
  // to pass without any.
  EXPECT_EQ(ui::message_boxes().size(), 1u);
  EasySetList stored;
  LoadPrivateEasySets(kPrinter, u"QV RXT410", &stored);
  const EasySetEntry *again = FindEasySetEntry(&stored, u"Trip again", 1);
  ASSERT_TRUE(again);
  OEMDEV read = GetOEMDevTemplate();
  ASSERT_TRUE(ParseEasySetText(&sheet_.ctx, again, &read));
  EXPECT_EQ(read.bTonerSave, 1);
  FreeEasySetList(&stored);
}

}  // namespace easyset_dialogs_test
