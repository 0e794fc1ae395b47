// The media-type list views and the paper dialogs: the status list's columns and cells on a fixture model, the
// initial tray rule, and Paper Setting and the auto-tray paper dialog on the demo printer's real sheet, opened
// from the Basics page's buttons.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo_driver_variant.h"
#include "demo_sheet_fixture.h"
#include "media_columns.h"
#include "paper_media_dialogs.h"
#include "printer_sheet_state.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "setting_dialog.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// A model with the given trays (key, id, exclusion mark), the media-dialog type and every switch on.
struct FixtureModel {
  // The model and pInTray hand out raw pointers into these members, so the fixture must outlive
  // every use of its model, and the vectors must not grow once their data pointers are taken.
  std::unique_ptr<ModelInfo> info = std::make_unique<ModelInfo>();
  std::vector<TrayItem> trays;
  std::vector<OptionItem> types, sizes;
  MediaTypeLists lists{};

  FixtureModel(LONG type, const std::vector<std::tuple<const char *, LONG, LONG>> &rows) {
    info->Dlg_MediaType = type;
    info->MediaWeight = info->MediaColor = info->MediaPrePunched = 1;
    for (auto &[key, id, mark] : rows) {
      TrayItem t{};
      t.head.dwSize = sizeof(TrayItem);
      // At most 31 characters are copied, and the zeroed item supplies the terminator.
      std::strncpy(t.head.szKey, key, 31);
      t.head.nValue = id;
      t.head.bConflict = mark;
      // The visible text is the key widened character by character, which is why the tests can
      // expect a cell such as "InTray1" from the key alone.
      for (int i = 0; key[i] && i < 31; ++i) t.szText[i] = char16_t(key[i]);
      trays.push_back(t);
    }
    // The tray array is handed over without a count, so a zeroed item marks its end. It has to be
    // pushed before data() is taken, because growing the vector may move the items.
    trays.push_back(TrayItem{});
    info->pInTray = trays.data();
    auto option = [](const char *key, LONG value, const char16_t *text) {
      OptionItem o{};
      o.head.dwSize = sizeof(OptionItem);
      std::strncpy(o.head.szKey, key, 31);
      o.head.nValue = value;
      // The length counts 16-bit units, hence the doubling to bytes. The terminator is not copied
      // and comes from the zeroed item.
      std::memcpy(o.szText, text, std::char_traits<char16_t>::length(text) * 2);
      return o;
    };
    // These values decide which cells get text: type 3 shows "Thick" and size 9 shows "A4", while
    // a record holding any other size matches no row.
    types = {option("Plain", 1, u"Plain Paper"), option("Thick", 3, u"Thick"), OptionItem{}};
    sizes = {option("A4", 9, u"A4"), OptionItem{}};
    lists.pMediaTypes = types.data();
    lists.pSizes = sizes.data();
  }
  TrayMediaModel model() const { return {info.get(), &lists}; }
};

// A window holding list view 1844 as the dialogs have it.
struct StatusListWindow {
  HWND parent = nullptr, list = nullptr;
  // The list view class must be registered before CreateWindowExW can create the list, so the
  // common controls are initialised first.
  StatusListWindow() {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 300, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id. The functions under test get
    // only the parent and reach the list through that id.
    list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 580, 200,
                           parent, reinterpret_cast<HMENU>(INT_PTR(kTrayMediaStatusList)), nullptr, nullptr);
  }
  // Destroying the parent destroys the child list with it.
  ~StatusListWindow() { DestroyWindow(parent); }
  // The list view has no message for its column count, so the count comes from its header control
  // and each caption is then read back by index.
  std::vector<std::u16string> captions() const {
    std::vector<std::u16string> out;
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int n = int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[64] = {};
      LVCOLUMNW c{};
      c.mask = LVCF_TEXT;
      c.pszText = text;
      c.cchTextMax = 64;
      SendMessageW(list, LVM_GETCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&c));
      out.push_back(text);
    }
    return out;
  }
  int rows() const { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
};

// Dialog type 1 offers all seven columns, type 2 drops Weight, and type 3 stops after Type even
// with every switch on. The last case keeps type 1 but turns weight and hole off, which leaves
// five.
TEST(TrayMediaStatusList, ColumnsFollowTheMediaDialogTypeAndSwitches) {
  struct Case {
    LONG type, weight, colour, hole;
    std::vector<std::u16string> captions;
    int filled;
  };
  const Case cases[] = {
      {1, 1, 1, 1, {u"Tray", u"Size", u"Orientation", u"Type", u"Weight", u"Color", u"Hole"}, 7},
      {2, 1, 1, 1, {u"Tray", u"Size", u"Orientation", u"Type", u"Color", u"Hole"}, 6},
      {3, 1, 1, 1, {u"Tray", u"Size", u"Orientation", u"Type"}, 4},
      {1, 0, 1, 0, {u"Tray", u"Size", u"Orientation", u"Type", u"Color"}, 5},
  };
  for (const Case &c : cases) {
    FixtureModel f(c.type, {{"InTrayAuto", 7, 0}, {"InTray1", 257, 0}});
    f.info->MediaWeight = c.weight;
    f.info->MediaColor = c.colour;
    f.info->MediaPrePunched = c.hole;
    StatusListWindow w;
    InitTrayMediaColumns(w.parent, f.model());
    DeviceOptionBlock options{};
    EXPECT_EQ(w.captions(), c.captions) << c.type << c.weight << c.colour << c.hole;
    // The return value is the number of columns filled, not of rows: the first case expects 7
    // although only one tray is listed.
    EXPECT_EQ(FillTrayMediaListView(w.parent, &options, f.model()), c.filled) << c.type;
    EXPECT_NE(SendMessageW(w.list, LVM_GETIMAGELIST, LVSIL_SMALL, 0), 0);
  }
}

TEST(TrayMediaStatusList, RowsSkipTheAutoTrayAndShowOnlyKnownValues) {
  // The automatic tray stands in the middle so that model positions and list rows differ: InTray2
  // is third in the model but takes row 1 and record 1. Its exclusion mark does not keep it out of
  // this list.
  FixtureModel f(3, {{"InTray1", 257, 0}, {"InTrayAuto", 7, 0}, {"InTray2", 258, 1}});
  StatusListWindow w;
  InitTrayMediaColumns(w.parent, f.model());
  DeviceOptionBlock options{};
  options.SourceTray[0].PaperSize = 9;
  options.SourceTray[0].PaperType = 3;
  options.SourceTray[1].PaperSize = 77;  // no size row has it
  options.SourceTray[1].PaperType = -1;
  FillTrayMediaListView(w.parent, &options, f.model());
  ASSERT_EQ(w.rows(), 2);
  EXPECT_EQ(ListViewCellText(w.list, 0, 0), u"InTray1");
  EXPECT_EQ(ListViewCellText(w.list, 1, 0), u"InTray2");
  EXPECT_EQ(ListViewCellText(w.list, 0, 1), u"A4");
  EXPECT_EQ(ListViewCellText(w.list, 0, 3), u"Thick");
  EXPECT_EQ(ListViewCellText(w.list, 1, 1), u"");
  EXPECT_EQ(ListViewCellText(w.list, 1, 3), u"");
  // The records carry the listed trays' keys and ids.
  char key[33] = {};
  LONG id = 0;
  // The fill stores the tray's identity in the record's reserved bytes, a 32-byte key followed by
  // the id. The buffer has 33 bytes so that even a key filling all 32 would still be terminated.
  std::memcpy(key, options.SourceTray[1].reserved0, 32);
  std::memcpy(&id, options.SourceTray[1].reserved0 + 32, 4);
  EXPECT_STREQ(key, "InTray2");
  EXPECT_EQ(id, 258);
}

// At namespace scope so that the captureless lambda below can return it.
SourceTrayEntry g_acquired[kTrayMediaRowsMax];

TEST(TrayMediaStatusList, TheSheetsAcquiredTrayStatusReplacesOnlyTheTrayRecords) {
  SheetContext ctx{};
  auto state = MakePrinterSheetState(nullptr, &ctx);
  DeviceOptionBlock *o = GetSheetDeviceOptions(&ctx);
  o->SourceTray[0].PaperType = 1;
  o->Tallyview = 5;
  // Taken after the two fields are set, so it serves both to show that a failed copy changes
  // nothing and to check the rest of the block after a successful one.
  const DeviceOptionBlock before = *o;
  EXPECT_FALSE(CopyAcquiredTrayStatus(&ctx)) << "no device link: nothing acquired";
  SetAcquiredTrayStatusSource([](const SheetContext *) -> const SourceTrayEntry * { return nullptr; });
  EXPECT_FALSE(CopyAcquiredTrayStatus(&ctx)) << "a sheet the device link acquired nothing for";
  EXPECT_EQ(std::memcmp(o, &before, sizeof before), 0);
  std::memset(g_acquired, 0, sizeof g_acquired);
  g_acquired[0].PaperType = 4;
  g_acquired[9].PaperSize = 9;
  SetAcquiredTrayStatusSource([](const SheetContext *) -> const SourceTrayEntry * { return g_acquired; });
  EXPECT_TRUE(CopyAcquiredTrayStatus(&ctx));
  // The source is set without naming a sheet and would outlast this test, so it is removed as soon
  // as the copy is done.
  SetAcquiredTrayStatusSource(nullptr);
  EXPECT_EQ(std::memcmp(o->SourceTray, g_acquired, sizeof g_acquired), 0);
  // Both copies get their tray records blanked, so the comparison covers everything else in the
  // block, including the Tallyview value set above.
  DeviceOptionBlock rest = *o, restBefore = before;
  std::memset(rest.SourceTray, 0, sizeof rest.SourceTray);
  std::memset(restBefore.SourceTray, 0, sizeof restBefore.SourceTray);
  EXPECT_EQ(std::memcmp(&rest, &restBefore, sizeof rest), 0) << "only the ten tray records";
}

TEST(TrayMediaStatusList, MoreThanTenTraysListTenAndWriteOnlyTenRecords) {
  std::vector<std::tuple<const char *, LONG, LONG>> rows = {{"InTrayAuto", 7, 0}};
  static const char *keys[] = {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "T10", "T11", "T12"};
  // The ids run from 300 to 311. With the automatic tray skipped, row 9 is T10 with id 309, which
  // is what the last record must hold.
  for (int i = 0; i < 12; ++i) rows.emplace_back(keys[i], 300 + i, 0);
  FixtureModel f(1, rows);
  StatusListWindow w;
  InitTrayMediaColumns(w.parent, f.model());
  // The pattern bytes directly follow the options block, so a write running past its end would
  // change them.
  struct Guarded {
    DeviceOptionBlock options;
    BYTE after[64];
  } g{};
  std::memset(g.after, 0xA5, sizeof g.after);
  FillTrayMediaListView(w.parent, &g.options, f.model());
  EXPECT_EQ(w.rows(), 10);
  for (BYTE b : g.after) EXPECT_EQ(b, 0xA5);
  LONG id = 0;
  std::memcpy(&id, g.options.SourceTray[9].reserved0 + 32, 4);
  EXPECT_EQ(id, 309);
}

TEST(TrayMediaStatusList, RefillingKeepsTheLastVisibleRow) {
  std::vector<std::tuple<const char *, LONG, LONG>> rows;
  static const char *keys[] = {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "T10"};
  for (int i = 0; i < 10; ++i) rows.emplace_back(keys[i], 300 + i, 0);
  FixtureModel f(1, rows);
  StatusListWindow w;
  // At 80 pixels high the list cannot show all ten rows, so making row 9 visible has to scroll it.
  SetWindowPos(w.list, nullptr, 0, 0, 300, 80, SWP_NOMOVE | SWP_NOZORDER);
  InitTrayMediaColumns(w.parent, f.model());
  DeviceOptionBlock options{};
  FillTrayMediaListView(w.parent, &options, f.model());
  SendMessageW(w.list, LVM_ENSUREVISIBLE, 9, FALSE);
  const LRESULT top = SendMessageW(w.list, LVM_GETTOPINDEX, 0, 0);
  // Without this check a list that never scrolled would pass, as the top index would be 0 both
  // before and after.
  ASSERT_GT(top, 0);
  FillTrayMediaListView(w.parent, &options, f.model());
  EXPECT_EQ(SendMessageW(w.list, LVM_GETTOPINDEX, 0, 0), top);
}

// An unmarked tray is taken as it is, so 257 gives row 0. From the automatic tray or a marked one
// the search moves on to the next unmarked tray: 7 and 258 both pass over T2 and end at T3, row 2.
// An unknown id gives -1, and so does an automatic tray followed only by marked ones.
TEST(PaperSettingTray, InitialTrayRule) {
  FixtureModel f(1, {{"T1", 257, 0}, {"InTrayAuto", 7, 0}, {"T2", 258, 1}, {"T3", 259, 0}});
  struct Case {
    LONG source;
    int row;
  };
  // Rows: T1 0, T2 1, T3 2; the automatic tray has none.
  const Case cases[] = {{257, 0}, {7, 2}, {258, 2}, {259, 2}, {999, -1}};
  for (const Case &c : cases) EXPECT_EQ(InitialMediaTray(f.info.get(), c.source), c.row) << c.source;
  FixtureModel none(1, {{"InTrayAuto", 7, 0}, {"T1", 257, 1}});
  EXPECT_EQ(InitialMediaTray(none.info.get(), 7), -1);
}

// ---- On the demo printer's sheet ----

class PaperMediaDialog : public DemoPrinterSheet {
 protected:
  // The Basics page offers its Paper Setting button only on a model with the per-tray paper setting, which
  // the demo model leaves off.
  fs::path DriverFolder() override {
    return DemoVariantWithTexts("tray-setting-driver", {{"MediaTypeDetail       Enable\n",
                                                         "MediaTypeDetail       Enable\nPaperSourceTraySetting Enable\n"}});
  }
  // Runs one whole sheet session. Prompt() brings up the sheet, whose handler clicks the button on
  // the Basics page; the paper dialog then appears inside that click and its handler runs the
  // script. The script must close the dialog itself, with OK or Cancel, before the sheet can go
  // on. The count in opened lets a test prove that its script really ran.
  std::vector<BYTE> Open(const std::u16string &caption, int button, const std::function<void(HWND)> &script,
                         int *opened, OEMDEV *atOpen = nullptr) {
    ui::on_dialog_caption(caption, [&, opened, atOpen](HWND dialog) {
      ++*opened;
      script(dialog);
    });
    ui::on_dialog_class(u"#32770", [&, atOpen](HWND sheet) {
      // Class #32770 is shared by ordinary dialogs, so windows other than the sheet are left
      // alone.
      if (!IsSheet(sheet)) return;
      HWND page = ShowTab(sheet, u"Basic");
      if (atOpen) *atOpen = *DialogBlock(page) ;
      ui::click_item(page, button);
      // The sheet is confirmed even when the script cancelled the paper dialog. The returned block
      // therefore shows what that dialog itself put back, not what cancelling the sheet would have
      // discarded.
      ui::click_item(sheet, IDOK);
    });
    return Prompt();
  }
  static void SelectRow(HWND dialog, int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(dialog, kTrayMediaList, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
    // Lets the work queued by the selection change finish before the script reads or changes the
    // tray's settings.
    ui::run_pending();
  }
  static int SelectedRow(HWND dialog) {
    // Starting at -1 includes the first row in the search; the result is -1 when no row is
    // selected.
    return int(SendDlgItemMessageW(dialog, kTrayMediaList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  }
  static std::vector<std::u16string> Captions(HWND list) {
    std::vector<std::u16string> out;
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    for (int i = 0, n = int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
      WCHAR text[64] = {};
      LVCOLUMNW c{};
      c.mask = LVCF_TEXT;
      c.pszText = text;
      c.cchTextMax = 64;
      SendMessageW(list, LVM_GETCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&c));
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(PaperMediaDialog, PaperSettingKeepsTrayMediaAfterOkAndPutsSourceAndMediaBack) {
  const fs::path png = qvtest::root() / "paper_setting.png";
  int opened = 0;
  SHORT sourceDuring = 0;
  std::vector<std::u16string> trayCaptions, statusCaptions;
  // SelectedRow never gives -2, so this start value tells a script that did not run from a dialog
  // without a selection.
  int rows = 0, statusRows = 0, initial = -2;
  auto out = Open(u"Paper Setting", 1287, [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, kTrayMediaList);
    trayCaptions = Captions(list);
    statusCaptions = Captions(GetDlgItem(dialog, kTrayMediaStatusList));
    rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    statusRows = int(SendDlgItemMessageW(dialog, kTrayMediaStatusList, LVM_GETITEMCOUNT, 0, 0));
    initial = SelectedRow(dialog);
    SelectRow(dialog, 2);
    // Selecting a row makes that tray the source in the working block, here 259 for row 2. The
    // value is read before OK, since closing puts the original source 7 back while the tray's
    // media stays.
    sourceDuring = DialogBlock(dialog)->nDefaultSource;
    EXPECT_TRUE(ui::choose_combo_text(GetDlgItem(dialog, 1086), u"Heavy (106-163 g/m²)"));
    EXPECT_TRUE(ui::choose_combo_text(GetDlgItem(dialog, 1003), u"Thick 1"));
    // The choice must reach the tray's row at once, while the dialog is still open.
    EXPECT_EQ(ListViewCellText(list, 2, 1), u"Thick 1");
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  }, &opened);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(trayCaptions, (std::vector<std::u16string>{u"Tray", u"Type", u"Weight", u"Color", u"Hole"}));
  EXPECT_EQ(statusCaptions,
            (std::vector<std::u16string>{u"Tray", u"Size", u"Orientation", u"Type", u"Weight", u"Color", u"Hole"}));
  EXPECT_EQ(rows, 6);
  EXPECT_EQ(statusRows, 6);
  EXPECT_EQ(initial, 0);  // the automatic source starts on the first tray after it
  EXPECT_EQ(sourceDuring, 259);

  const OEMDEV &b = Block(out);
  // The row index is also the record index: row 2 was edited, so record 2 holds the choices. The
  // unary plus passes the check a copied value instead of a reference to the field.
  EXPECT_EQ(+b.PTInfoEach[2].nPaperWeight, 2);
  EXPECT_EQ(+b.PTInfoEach[2].nPaperType2, 3);
  EXPECT_EQ(+b.nDefaultSource, 7);
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(PaperMediaDialog, CancelPutsEveryTrayRecordBack) {
  int opened = 0;
  OEMDEV before{};
  auto out = Open(u"Paper Setting", 1287, [&](HWND dialog) {
    before = *GetSavedOEMDev(DialogContext(dialog));
    // Two trays are edited, so restoring only the one selected last would not be enough to pass.
    for (int row : {0, 3}) {
      SelectRow(dialog, row);
      ui::choose_combo_text(GetDlgItem(dialog, 1003), u"Labels");
      ui::choose_combo_text(GetDlgItem(dialog, 1091), u"White");
    }
    // Shows that the edit had reached the block, as "Labels" is type 7; otherwise the comparison
    // after Cancel would prove nothing.
    EXPECT_EQ(+DialogBlock(dialog)->PTInfoEach[3].nPaperType2, 7);
    ui::click_item(dialog, IDCANCEL);
  }, &opened);
  ASSERT_EQ(opened, 1);
  const OEMDEV &b = Block(out);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(+b.PTInfoEach[i].nPaperType2, +before.PTInfoEach[i].nPaperType2) << i;
    EXPECT_EQ(+b.PTInfoEach[i].nPaperColor, +before.PTInfoEach[i].nPaperColor) << i;
  }
  EXPECT_EQ(+b.nDefaultSource, +before.nDefaultSource);
  EXPECT_EQ(+b.nMediaType, +before.nMediaType);
}

TEST_F(PaperMediaDialog, CopyTakesOnlyReportedValues) {
  int opened = 0;
  SHORT type = 0, weight = 0;
  Open(u"Paper Setting", 1287, [&](HWND dialog) {
    DeviceOptionBlock *o = GetSheetDeviceOptions(DialogContext(dialog));
    ASSERT_NE(o, nullptr);
    // Tray 1's record reports a type and no weight.
    o->SourceTray[0].PaperType = 4;
    o->SourceTray[0].PaperWeight = -1;
    OEMDEV *b = DialogBlock(dialog);
    // A known weight stands in the tray's record beforehand, so the test can tell a kept value, 1,
    // from a copied -1.
    b->PTInfoEach[0].nPaperWeight = 1;
    ui::click_item(dialog, 1899);
    // Both values are read before Cancel, which puts the tray records back.
    type = b->PTInfoEach[0].nPaperType2;
    weight = b->PTInfoEach[0].nPaperWeight;
    ui::click_item(dialog, IDCANCEL);
  }, &opened);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(weight, 1);
}

TEST_F(PaperMediaDialog, OkWithoutATrayWarnsAndStaysOpen) {
  // The answer is set up in advance because the warning appears inside the click on OK.
  ui::answer_message_box(IDOK);
  int opened = 0;
  Open(u"Paper Setting", 1287, [&](HWND dialog) {
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    // Index -1 addresses all rows, so this clears whatever selection the dialog started with.
    SendDlgItemMessageW(dialog, kTrayMediaList, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    // The refused OK left the dialog open, so it is cancelled here to let the sheet continue.
    ui::click_item(dialog, IDCANCEL);
  }, &opened);
  ASSERT_EQ(opened, 1);
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Select one tray.");
}

TEST_F(PaperMediaDialog, AutoTrayOkKeepsCancelRestoresDefaultTakesOnlyDiffering) {
  const fs::path png = qvtest::root() / "auto_tray_paper.png";
  int opened = 0;
  SHORT media = 0;
  OEMDEV before{};
  auto out = Open(u"Paper Settings - auto tray", 1898, [&](HWND dialog) {
    before = *DialogBlock(dialog);
    media = DialogBlock(dialog)->nMediaType;
    EXPECT_TRUE(ui::choose_combo_text(GetDlgItem(dialog, 1003), u"Recycled Paper"));
    EXPECT_TRUE(ui::choose_combo_text(GetDlgItem(dialog, 1094), u"Pre-punched"));
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  }, &opened);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(+Block(out).PTInfoAuto.nPaperType2, 2);
  EXPECT_EQ(+Block(out).PTInfoAuto.nPaperPrePunched, 1);
  EXPECT_EQ(+Block(out).nMediaType, media);  // this dialog never writes it
  EXPECT_TRUE(fs::exists(png));

  ui::reset();
  // The failure callback is set again after the reset, so that interface errors in the next round
  // still fail the test.
  ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  opened = 0;
  out = Open(u"Paper Settings - auto tray", 1898, [&](HWND dialog) {
    // Copied before the choices below are made, as the working block may change with them.
    before = *DialogBlock(dialog);
    ui::choose_combo_text(GetDlgItem(dialog, 1091), u"White");
    ui::choose_combo_text(GetDlgItem(dialog, 1086), u"Heavy (106-163 g/m²)");
    ui::click_item(dialog, IDCANCEL);
  }, &opened);
  ASSERT_EQ(opened, 1);
  // Comparing the raw bytes covers the entire automatic tray record, not just the two fields
  // edited here.
  EXPECT_EQ(std::memcmp(&Block(out).PTInfoAuto, &before.PTInfoAuto, sizeof before.PTInfoAuto), 0);

  ui::reset();
  ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  opened = 0;
  int selected = -2;
  Open(u"Paper Settings - auto tray", 1898, [&](HWND dialog) {
    OEMDEV *b = DialogBlock(dialog);
    // Colour 1 differs from the default, so the button has something to change: the block must go
    // back to 0 and the colour list to its first entry.
    b->PTInfoAuto.nPaperColor = 1;
    b->PTInfoAuto.nPaperType2 = 99;  // no option row: no selection
    b->nCopies = 7;
    ui::click_item(dialog, 1032);
    EXPECT_EQ(+b->PTInfoAuto.nPaperColor, 0);
    EXPECT_EQ(+b->nCopies, 7);  // not one of the dialog's fields
    selected = ui::selection(GetDlgItem(dialog, 1091));
    ui::click_item(dialog, IDCANCEL);
  }, &opened);
  EXPECT_EQ(selected, 0);
}

}  // namespace
