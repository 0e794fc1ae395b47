// Custom Paper Setting: the size arithmetic, and the dialog by template id on the demo printer's printer sheet
// (its printer data and the print server's forms), run as an administrator and as a user would. The stored
// record is read back by python3's struct module, the forms through EnumForms.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition_dialog.h"
#include "constraint_engine.h"
#include "constraint_table.h"
#include "custom_paper.h"
#include "custom_paper_dialog.h"
#include "custom_paper_units.h"
#include "devmode.h"
#include "model_load.h"
#include "model_with_rules.h"
#include "page_frame.h"
#include "print_options.h"
#include "printer_setup.h"
#include "printer_sheet_state.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "read_file.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "sheet_state.h"
#include "vmd_file.h"
#include "test_printers.h"
#include "vmdc.h"
#include "windows.h"
#include "winspool.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;
using qv::stores::CustomPaperData;
using qv::stores::CustomPaperEntry;

std::u16string WindowsPath(const fs::path &p) { return qv::windows_path(p.string()); }

CustomPaperEntry Entry(const std::u16string &name, LONG width, LONG length, int16_t code, int16_t inches = 0) {
  CustomPaperEntry e{};
  WCHAR n[20] = {};
  std::copy(name.begin(), name.end(), n);
  std::memcpy(e.name, n, sizeof n);
  e.width = width;
  e.length = length;
  e.left = e.top = 4200;
  e.right = width - 4200;
  e.bottom = length - 4200;
  e.paper_id = code;
  e.in_inches = inches;
  return e;
}

TEST(CustomPaperUnits, LinesTextsAndStoresInEveryUnit) {
  // The limits are tenths of a millimetre, so fineW runs from 90.0 to 304.8 mm. With the flag
  // true, millimetres show one decimal and inches three; with it false, none and two.
  const CustomPaperAxis fineW{900, 3048, true}, fineL{1270, 12000, true};
  const CustomPaperAxis wholeW{984, 4318, false}, wholeL{1270, 12000, false};
  EXPECT_EQ(CustomPaperLine(Entry(u"A", 210000, 297000, 512), fineW, fineL), u"A\t(210.0 x 297.0mm)");
  // Whole millimetres go to the nearest: 210.4 shows as 210 and 297.6 as 298.
  EXPECT_EQ(CustomPaperLine(Entry(u"A", 210400, 297600, 512), wholeW, wholeL), u"A\t(210 x 298mm)");
  EXPECT_EQ(CustomPaperLine(Entry(u"L", 215900, 279400, 512, 1), fineW, fineL), u"L\t(8.500 x 11.000inch)");
  EXPECT_EQ(CustomPaperLine(Entry(u"L", 215900, 279400, 512, 1), wholeW, wholeL), u"L\t(8.50 x 11.00inch)");
  // Below the minimum the line shows the minimum in inches.
  EXPECT_EQ(CustomPaperLine(Entry(u"S", 50000, 279400, 512, 1), wholeW, wholeL), u"S\t(3.88 x 11.00inch)");

  EXPECT_EQ(CustomPaperText(210000, false, fineW), u"210.0");
  EXPECT_EQ(CustomPaperText(210000, true, fineW), u"8.268");
  EXPECT_EQ(CustomPaperText(98400, false, wholeW), u"98");
  // Too small a size shows as the lower limit, rounded up so that the text itself stays inside the
  // limits: 98.4 mm is 3.874 inches, and 3.87 would be below it, so 3.88 is shown.
  EXPECT_EQ(CustomPaperText(50000, true, wholeW), u"3.88");
  EXPECT_EQ(CustomPaperText(500000, true, wholeW), u"17.00");

  struct Case {
    const char16_t *typed;
    bool inches;
    CustomPaperAxis axis;
    LONG um;
  };
  // Text goes back to thousandths by the exact factor: 8.268 inches times 25.4 is 210.0072 mm,
  // hence 210007. A second decimal in millimetres is dropped. Typed sizes outside the limits are
  // pulled to them, so 98 becomes 98400 and 432 becomes 431800, yet empty text gives 0 and not the
  // minimum.
  const Case cases[] = {{u"210.0", false, fineW, 210000}, {u"210.05", false, fineW, 210000},
                        {u"8.268", true, fineW, 210007},  {u"8.50", true, wholeW, 215900},
                        {u"98", false, wholeW, 98400},    {u"432", false, wholeW, 431800},
                        {u"210", false, wholeW, 210000},  {u"", false, wholeW, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    EXPECT_EQ(CustomPaperSizeOfText(c.typed, c.inches, c.axis), c.um);
  }
  // Whole-millimetre sizes inside the limits go to inches and back within half a thousandth of an inch.
  for (LONG mm = 91; mm <= 304; ++mm) {
    const LONG um = mm * 1000;
    const LONG back = CustomPaperSizeOfText(CustomPaperText(um, true, fineW), true, fineW);
    // Half a thousandth of an inch is 12.7 thousandths of a millimetre, rounded up here to 13. For
    // example, 210 mm shows as 8.268 and comes back as 210007, off by 7.
    EXPECT_LE(std::abs(back - um), 13) << mm;
  }
}

TEST(CustomPaperUnits, TheLowestFreeCodeIsTaken) {
  const CustomPaperEntry used[] = {Entry(u"a", 1, 1, 512), Entry(u"b", 1, 1, 513), Entry(u"c", 1, 1, 515)};
  // 514 is the hole between 513 and 515. The next call leaves out the first entry, so 512 itself
  // is free again and wins over 514.
  EXPECT_EQ(NextCustomPaperCode(used, 3), 514);
  EXPECT_EQ(NextCustomPaperCode(used + 1, 2), 512);
  std::vector<CustomPaperEntry> all;
  // With the eleven codes from 512 to 522 all in use there is none to give, and the answer is 0.
  for (int16_t c = 512; c <= 522; ++c) all.push_back(Entry(u"x", 1, 1, c));
  EXPECT_EQ(NextCustomPaperCode(all.data(), int(all.size())), 0);
}

// ---- On the demo printer ----

// What the constraint pass sees of the entry it judges, and what it answers.
struct PassProbe {
  // 199 lets the dialog go on; the tests use 100 for a refusal.
  int answer = 199;
  // A negative value means the probe leaves the width alone.
  LONG newWidth = -1;  // written into the bound width for 1559, tenths
  std::vector<std::pair<LONG, LONG>> judged;  // width, length of the selected paper at each 1559 pass
} g_probe;

// Stands in for the constraint engine when the dialog asks about the length field, 1559, and hands
// every other control to the real DoConstraints. While this pass runs the selected entry holds
// tenths of a millimetre, which is why the recorded pairs and newWidth are in tenths too. The pair
// is recorded before the width is overwritten, so it shows what the dialog passed in.
int ProbePass(int flag, HWND dialog, LPARAM tooltip, int controlId, int index) {
  if (controlId == 1559) {
    const CustomPaperDialogState &s = ProcessCustomPaperDialog();
    const LONG at = GetCustomPaperSelection();
    // With no list or no selection there is nothing to judge; the set answer is still returned.
    if (s.pPapers && at >= 0) {
      CustomPaperEntry &e = s.pPapers->entries[at];
      g_probe.judged.emplace_back(LONG(e.width), LONG(e.length));
      if (g_probe.newWidth >= 0) e.width = g_probe.newWidth;
    }
    return g_probe.answer;
  }
  return DoConstraints(flag, dialog, tooltip, controlId, index);
}

// Control ids used by the paper tests: 1547 is the list, 1549 Add, 1550 Delete, 1548 the stop icon
// shown when the list is full, 1553 the name, 1555 the width with its range text in 1557, 1559 the
// length, 1240 the millimetre button and 1241 the inch button.
class CustomPaperDialog : public testing::Test {
 protected:
  // Order matters here: the printer must exist before it is opened, and the libraries, the model
  // and the open handle must be in place before the sheet state is made from them at the end. A
  // failed ASSERT leaves the remaining steps undone, but googletest still calls TearDown, which is
  // why that one tests its handles for null.
  void SetUp() override {
    qvprint::Options o;
    o.driver_folder = qvtest::driver_dir();
    o.root = qvtest::root();
    auto ready = qvprint::ensure_printer(o);
    ASSERT_TRUE(ready) << ready.error();
    name_ = qvprint::printer_name(o);
    // Full access is asked for because the tests write printer data and forms through this handle.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    InitCommonControls();
    // The window helpers know nothing of googletest, so their failures are turned into test
    // failures here.
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    templates_ = LoadLibraryW(WindowsPath(qvtest::driver_dir() / "QVPDRJ1S.DLL").c_str());
    pictures_ = LoadLibraryW(WindowsPath(qvtest::driver_dir() / "QVPDRJ1R.DLL").c_str());
    ASSERT_TRUE(templates_);
    SetDialogTemplateLibrary(templates_);
    SetImgResInst(pictures_);
    LoadModel(WindowsPath(qvtest::driver_dir() / "QVPDRJ1D.VMD"));
    // The probe is a global, so what one test set or recorded would otherwise reach the next.
    g_probe = {};
    SetDialogConstraintPass(&ProbePass);
    state_ = MakePrinterSheetState(printer_, &ctx_);
  }
  // The global users let go first: the pass, the constraint tables and the model, then the two
  // library handles are withdrawn before FreeLibrary, so that no global still names a library that
  // has been unloaded.
  void TearDown() override {
    SetDialogConstraintPass(nullptr);
    TearDownConstraintTables();
    FreeModelVmdData();
    SetDialogTemplateLibrary(nullptr);
    SetImgResInst(nullptr);
    if (templates_) FreeLibrary(templates_);
    if (pictures_) FreeLibrary(pictures_);
    if (printer_) ClosePrinter(printer_);
    ui::reset();
  }

  // The model and its constraint rules; the rule file is the demo printer's.
  void LoadModel(const std::u16string &path) { LoadModelWithRules(path); }

  // The demo model with some feature lines changed, as a model of its own in C:\fixture.
  void LoadFixtureModel(const std::string &features, bool dropFineFigure) {
    std::string source = qvtest::read_file(qvtest::source_dir() / "models/RXT410/QVPDRJ1D.src");
    const std::string head = "[FeatureSetting] pairs32\n";
    // The new lines go directly below the section header, ahead of the model's own features. If
    // the header were missing, replace would throw on the npos position, so the test stops there
    // and does not run on an unchanged model.
    source.replace(source.find(head), head.size(), head + features);
    if (dropFineFigure) {
      const std::string figure = "FigureType MFP\n";
      source.replace(source.find(figure), figure.size(), "FigureType Printer\n");
    }
    auto compiled = qv::vmdc::Compile(source, "fixture.src");
    ASSERT_TRUE(compiled.ok()) << compiled.error_text();
    // This is the host path of C:\fixture, the folder LoadModel is given below in its Windows
    // form.
    const fs::path file = qvtest::root() / "drive_c" / "fixture" / "QVPDRJ1D.VMD";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(compiled.bytes.data()), std::streamsize(compiled.bytes.size()));
    // Takes the place of the model SetUp loaded. Call it before the dialog opens, since the dialog
    // works from the loaded model.
    LoadModel(u"C:\\fixture\\QVPDRJ1D.VMD");
    ASSERT_TRUE(GetDevModeModel().info);
  }

  // Runs the dialog with `script`; its answer.
  INT_PTR Run(const std::function<void(HWND)> &script) {
    // The script is registered first because MyDialogBox is modal and returns only when the dialog
    // has ended. The script therefore has to end it itself, with an OK that is accepted or with
    // Cancel; an OK that is refused leaves the dialog open.
    ui::on_dialog_caption(u"Custom Paper Setting", [&](HWND dialog) { script(dialog); });
    return MyDialogBox(templates_, nullptr, kCustomPaperTemplate, &CustomPaperDialogProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }

  // Writes the record straight to the printer data without going through the dialog. Unused slots
  // stay zero, and the list must fit the record's fixed array of ten.
  void Store(const std::vector<CustomPaperEntry> &entries) {
    CustomPaperData d{};
    for (size_t i = 0; i < entries.size(); ++i) d.entries[i] = entries[i];
    d.count = int16_t(entries.size());
    ASSERT_TRUE(qv::stores::WriteCustomPaperData(printer_, d));
  }
  CustomPaperData Stored() {
    CustomPaperData d{};
    qv::stores::ReadCustomPaperData(printer_, &d);
    return d;
  }
  // Returns the raw value cut to its stored length, so two calls can be compared byte for byte,
  // unused slots included. A value that can't be read gives an empty vector.
  std::vector<BYTE> StoredBytes() {
    std::vector<BYTE> bytes(4096);
    DWORD type = 0, needed = 0;
    std::u16string value = u"CustomPaperData";
    if (GetPrinterDataW(printer_, value.data(), &type, bytes.data(), DWORD(bytes.size()), &needed) != ERROR_SUCCESS)
      return {};
    bytes.resize(needed);
    return bytes;
  }
  // The user forms of the server by name: width, length and the imageable area's left and right.
  std::map<std::u16string, std::vector<LONG>> Forms() {
    std::map<std::u16string, std::vector<LONG>> out;
    DWORD needed = 0, count = 0;
    // The first call passes no buffer and only fetches the size needed; the second fills it.
    EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!needed || !EnumFormsW(printer_, 1, buffer.data(), needed, &needed, &count)) return out;
    const auto *forms = reinterpret_cast<const FORM_INFO_1W *>(buffer.data());
    // Built-in forms are skipped, so the size of the map is the number of forms added by users.
    for (DWORD i = 0; i < count; ++i)
      if (forms[i].Flags == FORM_USER)
        out[forms[i].pName] = {forms[i].Size.cx, forms[i].Size.cy, forms[i].ImageableArea.left,
                               forms[i].ImageableArea.right};
    return out;
  }
  static int ListCount(HWND dialog) { return int(SendDlgItemMessageW(dialog, 1547, LB_GETCOUNT, 0, 0)); }
  static std::u16string Line(HWND dialog, int i) {
    WCHAR t[128] = {};
    SendDlgItemMessageW(dialog, 1547, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
    return t;
  }
  // LB_SETCURSEL moves the selection without notifying the parent, so the LBN_SELCHANGE a mouse
  // click would cause is sent by hand. Without it the dialog would not learn of the change.
  static void Choose(HWND dialog, int i) {
    SendDlgItemMessageW(dialog, 1547, LB_SETCURSEL, WPARAM(i), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1547, LBN_SELCHANGE), LPARAM(GetDlgItem(dialog, 1547)));
  }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  std::u16string name_;
  // The user test swaps this handle for one with fewer rights; TearDown closes whichever is
  // current.
  HANDLE printer_ = nullptr;
  HMODULE templates_ = nullptr, pictures_ = nullptr;
  // Keeps alive the state that SetUp made together with ctx_. The dialogs themselves receive the
  // address of ctx_ as their creation parameter.
  std::unique_ptr<SheetState> state_;
  SheetContext ctx_{};
};

TEST_F(CustomPaperDialog, OkStoresTheRecordAndOneFormPerEntry) {
  Store({Entry(u"Old", 200000, 300000, 512)});
  const fs::path png = qvtest::root() / "custom_paper.png";
  const INT_PTR r = Run([&](HWND dialog) {
    EXPECT_EQ(ListCount(dialog), 1);
    EXPECT_EQ(Line(dialog, 0), u"Old\t(200.0 x 300.0mm)");
    EXPECT_EQ(ui::item_text(dialog, 1553), u"Old");
    EXPECT_EQ(ui::item_text(dialog, 1557), u"mm [90.0...304.8]");
    ui::click_item(dialog, 1549);
    EXPECT_EQ(ListCount(dialog), 2);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1553));
    // A new paper has no name: OK and Add wait for one.
    EXPECT_FALSE(Enabled(dialog, IDOK));
    EXPECT_FALSE(Enabled(dialog, 1549));
    ui::type_item(dialog, 1553, u"Banner");
    // Millimetres are chosen before typing, because the numbers below are read in the unit then in
    // force.
    ui::click_item(dialog, 1240);
    ui::type_item(dialog, 1555, u"250.0");
    ui::type_item(dialog, 1559, u"1000.0");
    EXPECT_EQ(Line(dialog, 1), u"Banner\t(250.0 x 1000.0mm)");
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(fs::exists(png));
  // Read by python3's struct module, on its own.
  const std::vector<BYTE> bytes = StoredBytes();
  // The record has a fixed length whatever the count: 2 bytes of count and ten entries of 68
  // bytes, each being 40 for the name, 24 for six sizes and 4 for the code and the unit flag.
  ASSERT_EQ(bytes.size(), 682u);
  const fs::path file = qvtest::root() / "custom_paper.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  std::string out;
  ASSERT_EQ(qvtest::run("python3 " + (qvtest::source_dir() / "tests/dproc/custom_paper_reader.py").string() + " " +
                            file.string(), &out),
            0)
      << out;
  // The fields are name, width, length, left, top, right, bottom, code and unit flag. Banner gets
  // the same 4.2 mm margins as Old, so right is 250000 - 4200 = 245800, and code 513 because 512
  // is taken.
  EXPECT_EQ(out,
            "count 2\n"
            "Old|200000|300000|4200|4200|195800|295800|512|0\n"
            "Banner|250000|1000000|4200|4200|245800|995800|513|0\n");
  const auto forms = Forms();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms.at(u"Old"), (std::vector<LONG>{200000, 300000, 4200, 195800}));
  EXPECT_EQ(forms.at(u"Banner"), (std::vector<LONG>{250000, 1000000, 4200, 245800}));
}

TEST_F(CustomPaperDialog, CancelAfterAddAndDeleteChangesNothing) {
  Store({Entry(u"One", 200000, 300000, 512), Entry(u"Two", 210000, 297000, 513)});
  // Delete asks first, and the answer has to be waiting before the dialog runs, as the message box
  // would hold up the script.
  ui::answer_message_box(IDYES);
  const std::vector<BYTE> before = StoredBytes();
  const auto formsBefore = Forms();
  const INT_PTR r = Run([&](HWND dialog) {
    // The dialog opens with the first entry selected, so this deletes One, and the selection
    // passes to Two.
    ui::click_item(dialog, 1550);
    EXPECT_EQ(ListCount(dialog), 1);
    EXPECT_EQ(ui::item_text(dialog, 1553), u"Two");
    ui::click_item(dialog, 1549);
    ui::type_item(dialog, 1553, u"Three");
    ui::click_item(dialog, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  // Both stores are compared, since a deletion or addition that got through before Cancel could
  // show up in either one.
  EXPECT_EQ(StoredBytes(), before);
  EXPECT_EQ(Forms(), formsBefore);
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Delete");
  EXPECT_NE(boxes[0].text.find(u"\"One\""), std::u16string::npos);
}

TEST_F(CustomPaperDialog, NamesOfModelPapersAndOtherEntriesAreRefused) {
  Store({Entry(u"Mine", 200000, 300000, 512)});
  ui::answer_message_box(IDOK);
  std::vector<std::u16string> refused;
  Run([&](HWND dialog) {
    ui::click_item(dialog, 1549);
    // Two of the names differ only in case from one already in use, a4 from a model paper and MINE
    // from the stored entry, so the comparison has to ignore case. Each refusal leaves the dialog
    // open with the focus back on the name.
    for (const char16_t *name : {u"a4", u"MINE", u"Same as Original Size"}) {
      ui::type_item(dialog, 1553, name);
      ui::click_item(dialog, IDOK);
      EXPECT_TRUE(IsWindow(dialog));
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1553));
    }
    // Cancel after an acceptable name must add no fourth message box to the count below.
    ui::type_item(dialog, 1553, u"Fresh");
    ui::click_item(dialog, IDCANCEL);
  });
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, u"The settings could not be saved.");
  EXPECT_NE(boxes[0].text.find(u"\"a4\""), std::u16string::npos);
  EXPECT_NE(boxes[1].text.find(u"\"MINE\""), std::u16string::npos);
}

TEST_F(CustomPaperDialog, TenEntriesShowTheStopIconAndCodesFillTheGaps) {
  std::vector<CustomPaperEntry> nine;
  // Code 514 is left out on purpose: the tenth entry has to take it, where simply counting on from
  // the last code would give 522.
  const int16_t codes[] = {512, 513, 515, 516, 517, 518, 519, 520, 521};
  for (int i = 0; i < 9; ++i) nine.push_back(Entry(u"P" + std::u16string(1, char16_t(u'0' + i)), 200000, 300000, codes[i]));
  Store(nine);
  Run([&](HWND dialog) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1548)));
    ui::click_item(dialog, 1549);
    ui::type_item(dialog, 1553, u"Tenth");
    EXPECT_EQ(ListCount(dialog), 10);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1548)));
    // The new entry has its name by now, so it is the full list that keeps Add disabled.
    EXPECT_FALSE(Enabled(dialog, 1549));
    qv::user::write_window_png(dialog, qvtest::root() / "custom_paper_ten.png");
    ui::click_item(dialog, IDOK);
  });
  const CustomPaperData d = Stored();
  ASSERT_EQ(d.count, 10);
  EXPECT_EQ(+d.entries[9].paper_id, 514);
  EXPECT_EQ(Forms().size(), 10u);
}

TEST_F(CustomPaperDialog, TheEngineJudgesTenthsAndUntouchedSizesStayExact) {
  // 200.04 x 300.06 mm: the engine sees tenths, an unchanged dimension keeps its thousandths.
  Store({Entry(u"Fine", 200040, 300060, 512), Entry(u"Next", 210000, 297000, 513)});
  Run([&](HWND dialog) {
    // Moving to row 1 makes the dialog judge the row it leaves, so the pair recorded is that of
    // Fine: 200040 and 300060 become 2000 and 3000 tenths.
    Choose(dialog, 1);
    ASSERT_EQ(g_probe.judged.size(), 1u);
    EXPECT_EQ(g_probe.judged[0], (std::pair<LONG, LONG>{2000, 3000}));
    // The engine moves the width of the next one it judges; the length it leaves.
    g_probe.newWidth = 2050;
    Choose(dialog, 0);
    ui::click_item(dialog, IDCANCEL);
  });
  // Nothing stored on Cancel; the records the dialog held are checked through a second run's OK.
  g_probe = {};
  // The probe changes nothing this time, yet Fine is judged on leaving it and Next on OK. Had the
  // tenths simply been multiplied back, Fine would be stored as 200000 by 300000.
  Run([&](HWND dialog) {
    Choose(dialog, 1);
    ui::click_item(dialog, IDOK);
  });
  const CustomPaperData d = Stored();
  EXPECT_EQ(+d.entries[0].width, 200040);
  EXPECT_EQ(+d.entries[0].length, 300060);
  // A refusal puts both sizes back and keeps the dialog open.
  g_probe = {};
  Run([&](HWND dialog) {
    // The engine both refuses and moves the width to 100.0 mm. That width must be undone, while
    // the typed length of 310.0 stays for the next try.
    g_probe.answer = 100;
    g_probe.newWidth = 1000;
    ui::type_item(dialog, 1559, u"310.0");
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1555));
    // The same OK is now accepted with a width of 2050 tenths, which is stored as 205000.
    g_probe.answer = 199;
    g_probe.newWidth = 2050;
    ui::click_item(dialog, IDOK);
  });
  const CustomPaperData after = Stored();
  EXPECT_EQ(+after.entries[0].width, 205000);
  EXPECT_EQ(+after.entries[0].length, 310000);
}

TEST_F(CustomPaperDialog, AUserCannotStoreAndBothStayAsTheyWere) {
  Store({Entry(u"Kept", 200000, 300000, 512)});
  // One OK as administrator creates the form for Kept, so that the comparison at the end has a
  // form to look at as well as the record.
  Run([&](HWND dialog) { ui::click_item(dialog, IDOK); });
  const std::vector<BYTE> before = StoredBytes();
  const auto formsBefore = Forms();
  ASSERT_EQ(formsBefore.size(), 1u);
  ui::reset();
  // ui::reset also drops the failure handler from SetUp, so it is set again.
  ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  auto user = qv::platform::settings();
  user.is_admin = false;
  qv::platform::save_settings(user);
  qv::platform::reset();
  // The old handle was opened with full access, so the user's rights only count on a new one. The
  // sheet state holds its own copy of the handle and must be given the new one, or the dialog
  // would use a closed handle.
  ClosePrinter(printer_);
  ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, nullptr));
  state_->printer = printer_;
  ui::answer_message_box(IDOK);
  int warned = 0;
  Run([&](HWND dialog) {
    ui::type_item(dialog, 1553, u"Renamed");
    ui::click_item(dialog, IDOK);
    // Counted while the dialog is still open, so it covers the failed OK and not the Cancel that
    // follows.
    warned = int(ui::message_boxes().size());
    EXPECT_TRUE(IsWindow(dialog));
    ui::click_item(dialog, IDCANCEL);
  });
  // The setting is saved outside this test object, so it is put back before the checks.
  user.is_admin = true;
  qv::platform::save_settings(user);
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(StoredBytes(), before);
  EXPECT_EQ(Forms(), formsBefore);
}

TEST_F(CustomPaperDialog, UnitSwitchChangesOnlyTheDisplayUnit) {
  Store({Entry(u"Metric", 210400, 297600, 512)});
  Run([&](HWND dialog) {
    ui::click_item(dialog, 1241);
    // 210.4 mm is 8.2835 inches and 297.6 mm is 11.7165, shown with three decimals.
    EXPECT_EQ(Line(dialog, 0), u"Metric\t(8.283 x 11.717inch)");
    EXPECT_EQ(ui::item_text(dialog, 1555), u"8.283");
    ui::click_item(dialog, IDOK);
  });
  const CustomPaperData d = Stored();
  EXPECT_EQ(+d.entries[0].in_inches, 1);
  // Reading the shown 8.283 back would give about 210388. The exact 210400 proves that a size
  // nobody typed over is not taken from its text.
  EXPECT_EQ(+d.entries[0].width, 210400);
  EXPECT_EQ(+d.entries[0].length, 297600);
}

TEST_F(CustomPaperDialog, AFixtureModelRefusesALengthBelowTheWidthAndCutsTheFormToThePrintableWidth) {
  // The inserted lines turn on the rule that the length may not be below the width and select
  // another custom paper type; the last argument changes the figure type, which clears bMfpFigure.
  // Sizes then show in whole millimetres.
  LoadFixtureModel("Paper_L_LargerThan_W Enable\nCustomPaperType TYPE3\n", true);
  ASSERT_TRUE(GetDevModeModel().info->Paper_L_LargerThan_W);
  ASSERT_FALSE(GetDevModeModel().info->bMfpFigure);
  Store({Entry(u"Wide", 300000, 400000, 512)});
  ui::answer_message_box(IDOK);
  Run([&](HWND dialog) {
    EXPECT_EQ(Line(dialog, 0), u"Wide\t(300 x 400mm)");
    // 250 is below the width of 300, so OK is refused and the focus goes to the width field,
    // although it was the length that was typed.
    ui::type_item(dialog, 1559, u"250");
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1555));
    ui::type_item(dialog, 1559, u"420");
    ui::click_item(dialog, IDOK);
  });
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The width must not be greater than the length.");
  // The paper keeps its full 300000 width in the form. Its imageable area starts at 0 and ends at
  // 296000, not at the 4200 and 295800 that the entry's own margins would give.
  const auto forms = Forms();
  ASSERT_EQ(forms.count(u"Wide"), 1u);
  // The demo printer prints 296.0 mm wide.
  EXPECT_EQ(forms.at(u"Wide"), (std::vector<LONG>{300000, 420000, 0, 296000}));
}

// ---- Acquisition Setting on the same printer sheet ----

class AcquisitionDialog : public CustomPaperDialog {
 protected:
  // Control ids used by the acquisition tests: 1851 switches automatic acquisition, 1852 picks the
  // device behind the port (stored as 0), 1855 a device named by hand (stored as 2), 1857 is that
  // device's address and 1032 is Default. As with Run, the script must end the dialog.
  INT_PTR RunAcquisition(const std::function<void(HWND)> &script) {
    ui::on_dialog_caption(u"Acquisition Setting", [&](HWND dialog) { script(dialog); });
    return MyDialogBox(templates_, nullptr, kAcquisitionTemplate, &AcquisitionDialogProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }
  // A reference to the sheet's live options, which the dialog edits in place; copy the block to
  // keep an earlier state.
  DeviceOptionBlock &Options() { return *GetSheetDeviceOptions(&ctx_); }
  // The terminator isn't copied but comes from clearing the field first, so the text must be
  // shorter than the field.
  void SetAddress(const char16_t *text) {
    std::memset(Options().IPAddress, 0, sizeof Options().IPAddress);
    std::memcpy(Options().IPAddress, text, std::char_traits<char16_t>::length(text) * 2);
  }
  std::u16string Address() {
    WCHAR text[64] = {};
    std::memcpy(text, Options().IPAddress, sizeof text);
    return std::u16string(text, std::char_traits<char16_t>::length(text));
  }
};

TEST_F(AcquisitionDialog, CancelPutsBackExactlyTheThreeFields) {
  Options().AutoAcquisition = 0;
  Options().CustomAcquisition = 0;
  SetAddress(u"printer.example");
  // A field this dialog has no business with, given a distinct value so that the comparison of the
  // whole block would notice it being changed or reset.
  Options().Tallyview = 3;
  const DeviceOptionBlock before = Options();
  const fs::path png = qvtest::root() / "acquisition_setting.png";
  const INT_PTR r = RunAcquisition([&](HWND dialog) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1857)));
    ui::click_item(dialog, 1851);
    ui::click_item(dialog, 1855);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1857)));
    ui::type_item(dialog, 1857, u"10.0.0.9");
    // Goes to the port's device and back, so Cancel has to undo several changes and not just the
    // last one.
    ui::click_item(dialog, 1852);
    ui::click_item(dialog, 1855);
    // The edits reach the sheet's options while the dialog is still open, so Cancel must actively
    // restore them.
    EXPECT_EQ(+Options().AutoAcquisition, 1);
    EXPECT_EQ(+Options().CustomAcquisition, 2);
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  // Comparing the whole block also covers the bytes behind the address's terminator, where a
  // longer typed address could leave remains.
  EXPECT_EQ(std::memcmp(&Options(), &before, sizeof before), 0);
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(AcquisitionDialog, OkStoresTheNamedDeviceAndAnEmptyAddressKeepsItOpen) {
  ui::answer_message_box(IDOK);
  const INT_PTR r = RunAcquisition([&](HWND dialog) {
    ui::click_item(dialog, 1855);
    // An empty address is refused with one message, and the focus returns to the field. The second
    // OK, with a name typed in, must add no other message.
    ui::type_item(dialog, 1857, u"");
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1857));
    ui::type_item(dialog, 1857, u"lab-printer-7");
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(+Options().CustomAcquisition, 2);
  EXPECT_EQ(Address(), u"lab-printer-7");
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Enter a name.\nEnter the device's address or printer name.");
}

TEST_F(AcquisitionDialog, AnUnknownDestinationOpensWithNeitherButtonAndOkStoresTwo) {
  // 1 is neither of the two values the buttons stand for.
  Options().CustomAcquisition = 1;
  SetAddress(u"kept.example");
  // These start as true, so the checks below fail if the script never runs.
  bool portChecked = true, namedChecked = true, editEnabled = true;
  RunAcquisition([&](HWND dialog) {
    portChecked = IsDlgButtonChecked(dialog, 1852) == BST_CHECKED;
    namedChecked = IsDlgButtonChecked(dialog, 1855) == BST_CHECKED;
    editEnabled = IsWindowEnabled(GetDlgItem(dialog, 1857)) != FALSE;
    ui::click_item(dialog, IDOK);
  });
  EXPECT_FALSE(portChecked);
  EXPECT_FALSE(namedChecked);
  EXPECT_FALSE(editEnabled);
  // OK with no button chosen turns the unknown 1 into 2 and leaves the address as it was.
  EXPECT_EQ(+Options().CustomAcquisition, 2);
  EXPECT_EQ(Address(), u"kept.example");
}

TEST_F(AcquisitionDialog, DefaultTakesTheStoredDefaultsOnlyWhenTheyAreWhole) {
  struct Case {
    DWORD bytes;
    bool stored;
  };
  // 972 bytes is the whole block. One byte less must count as no stored defaults, and the model's
  // are used instead.
  for (const Case &c : {Case{972, true}, Case{971, false}}) {
    DeviceOptionBlock defaults{};
    defaults.AutoAcquisition = 1;
    defaults.CustomAcquisition = 2;
    // 20 bytes are the ten characters of the address; the zeroed block supplies the terminator.
    std::memcpy(defaults.IPAddress, u"192.0.2.44", 20);
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DefaultDevOption"), REG_BINARY,
                              reinterpret_cast<BYTE *>(&defaults), c.bytes),
              DWORD(ERROR_SUCCESS));
    // Set to other values in each round, so that what Default shows can't be left over from the
    // round before.
    Options().AutoAcquisition = 0;
    Options().CustomAcquisition = 0;
    SetAddress(u"");
    const DeviceOptionBlock model = GetSettingsModel().defaultOptions;
    std::u16string shown;
    RunAcquisition([&](HWND dialog) {
      ui::click_item(dialog, 1032);
      shown = ui::item_text(dialog, 1857);
      ui::click_item(dialog, IDCANCEL);
    });
    // The sheet keeps what Default read, all 972 bytes of it.
    const DeviceOptionBlock *copy = GetSheetDefaultDeviceOptions(&ctx_);
    // The copy outlives the Cancel. In the second round it must hold the model's defaults, so
    // Default has to replace the copy kept from the first.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, c.stored ? &defaults : &model, sizeof defaults), 0) << c.bytes;
    if (c.stored) {
      EXPECT_EQ(shown, u"192.0.2.44");
    } else {
      WCHAR text[64] = {};
      std::memcpy(text, model.IPAddress, sizeof text);
      EXPECT_EQ(shown, std::u16string(text)) << c.bytes;
    }
  }
}

// The device behind the printer's port: OK stores its address as printer data; a device named by hand stores none.
TEST_F(AcquisitionDialog, OkWithThePortsDeviceStoresThePortAddress) {
  settingstest::AddTcpPort(u"IP_192.0.2.61", u"192.0.2.61");
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  // The printer's own information is changed in place and written back, with only the port
  // replaced. The null security descriptor leaves the printer's security out of the update, and
  // the port string must live until SetPrinterW has returned.
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(info.data());
  std::u16string port = u"IP_192.0.2.61";
  pi->pPortName = port.data();
  pi->pSecurityDescriptor = nullptr;
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0)) << GetLastError();
  const auto stored = [&]() -> std::u16string {
    WCHAR text[64] = {};
    DWORD type = 0, size = 0;
    // Two bytes are held back from the buffer's size, so the last unit stays zero and the text
    // ends even if the value has no terminator.
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(u"IPAddress"), &type, reinterpret_cast<BYTE *>(text),
                        sizeof text - 2, &size) != ERROR_SUCCESS)
      return u"<none>";
    EXPECT_EQ(type, DWORD(REG_SZ));
    return text;
  };
  struct Case {
    BYTE destination;
    const char16_t *stored;
  };
  // The device named by hand comes first, while no address has been stored. After the other case,
  // reading none would also require the dialog to delete the value.
  for (const Case &c : {Case{2, u"<none>"}, Case{0, u"192.0.2.61"}}) {
    SCOPED_TRACE(int(c.destination));
    Options().CustomAcquisition = c.destination;
    // Present in both rounds, so the second shows that the address stored comes from the port and
    // not from this field.
    SetAddress(u"typed.example");
    EXPECT_EQ(RunAcquisition([&](HWND dialog) { ui::click_item(dialog, IDOK); }), IDOK);
    EXPECT_EQ(stored(), c.stored);
  }
}

// The demo model's rule for the address: typed blanks, wildcards and double-byte characters are taken out.
TEST_F(AcquisitionDialog, TheAddressKeepsOnlyWhatAHostNameOrAddressMayHold) {
  // The named device is chosen beforehand, so the address field is enabled when the dialog opens.
  Options().CustomAcquisition = 2;
  std::u16string shown;
  RunAcquisition([&](HWND dialog) {
    ui::type_item(dialog, 1857, u"lab printer*7\u65E5;");
    // Read before OK, which shows that the characters are already taken out of the field itself.
    // The blank, the asterisk, the double-byte character and the semicolon go, leaving
    // labprinter7.
    shown = ui::item_text(dialog, 1857);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(shown, u"labprinter7");
  EXPECT_EQ(Address(), u"labprinter7");
}

}  // namespace
