// The page framework and the step table, walked in the running wizard: pages made of fixture templates stand in
// for the steps' pages, and every move is a button press a user would make.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "qv/window_capture.h"
#include "wizard/page_core.h"
#include "wizard/page_mang.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard_fixture.h"

namespace {

using qv::ui_test::click_item;
using wiztest::BoxTexts;

// A row with this as its first key takes no text from Lang.ini: in kModalNoCaptionRows it leaves
// the template's own caption standing.
constexpr int kNoKey = 302;

// A page that forwards every button it holds, and its cancel as the given id.
class TestPage : public PageCore {
 public:
  // The page keeps the rows pointer without copying, so the table must outlive the page; the
  // constexpr tables below do. A cancel_id of 0 means there is no button for cancel to stand for.
  TestPage(UINT idd, const CtrlTextRow *rows, int cancel_id = 0) : idd_value_(idd), rows_(rows), cancel_(cancel_id) {}
  UINT GetIDD() const override { return idd_value_; }
  const CtrlTextRow *GetCtrlTextTable() const override { return rows_; }
  // With a cancel id, cancelling sends the manager the same id as the button: 1007 on the licence
  // bar, so the step's links decide what happens. Without one, a modal page ends with IDCANCEL and
  // a modeless page ignores the cancel.
  void DoCancel() override {
    if (cancel_)
      NotifyMang(cancel_);
    else if (is_modal())
      EndDialog(IDCANCEL);
  }
  int last_notify = -1;
  int shown = 0;  // times the page was shown

 protected:
  // Counts the message before the base class handles it and still passes it on, so counting
  // changes nothing in the page's behaviour. A zero wparam means hiding and is not counted.
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override {
    if (message == WM_SHOWWINDOW && wparam) ++shown;
    return PageCore::WindowProc(message, wparam, lparam, result);
  }
  // Edits 1010 and 1011 are filtered on each change, and button clicks go to the manager. The
  // comma expressions return TRUE whatever the call gave, so a click the step has no link for
  // still counts as handled. IDOK and IDCANCEL are left to PageCore, whose handling of Enter and
  // Esc is under test.
  BOOL OnCommand(WORD id, WORD code, HWND control) override {
    if (code == EN_CHANGE && (id == 1010 || id == 1011)) return FilterDigitEdit(id), TRUE;
    if (code == BN_CLICKED && id != IDOK && id != IDCANCEL) return last_notify = NotifyMang(id), TRUE;
    return PageCore::OnCommand(id, code, control);
  }

 private:
  UINT idd_value_;
  const CtrlTextRow *rows_;
  int cancel_;
};

// Rows 1001 and 1002 name the same key 2 and differ in the last column: 0 puts the text in, 2
// leaves the control to the page, which the walk sees as "kept by the page". The row with id 0 and
// -1 ends the table.
constexpr CtrlTextRow kLicenseRows[] = {
    {1001, 2, kNoKey, 0}, {1002, 2, kNoKey, 2}, {1004, 7, kNoKey, 0}, {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kLicenseBarRows[] = {{1006, 5, 6, 0}, {1007, 6, kNoKey, 0}, {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kPlainRows[] = {{0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kModalRows[] = {{kCaptionRowId, 8, kNoKey, 0}, {1001, 2, kNoKey, 0}, {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kModalNoCaptionRows[] = {
    {kCaptionRowId, kNoKey, kNoKey, 0}, {1001, 2, kNoKey, 0}, {0, kNoKey, kNoKey, -1}};

// The manager holds pointers to these pages, so a Wizard must live until InitInstance has
// returned. Each step gets a page and a button bar, the bar carrying the id that cancel stands
// for.
struct Wizard {
  TestPage license{900, kLicenseRows}, license_bar{901, kLicenseBarRows, 1007};
  TestPage readme{902, kPlainRows}, readme_bar{903, kPlainRows, 1144};
  TestPage menu{904, kPlainRows}, menu_bar{905, kPlainRows, 1144};
  TestPage uninstall{906, kPlainRows}, uninstall_bar{907, kPlainRows, 1165};

  explicit Wizard(PageMang &m) {
    // The manager is shared by all tests in the program, so the links and current step of an
    // earlier test are wiped before the pages are set.
    m = PageMang();
    m.SetPages(0, &license, &license_bar);
    m.SetPages(32, &readme, &readme_bar);
    m.SetPages(22, &menu, &menu_bar);
    m.SetPages(24, &uninstall, &uninstall_bar);
    AttachPageMangToFrame();
  }
  // The hooks are cleared while the page members still exist, so a frame opened by a later test
  // cannot call into destroyed pages.
  ~Wizard() { TheFramePageHooks() = FramePageHooks(); }
};

std::u16string Media(bool readme = true) {
  const std::u16string media = wiztest::MakeMedia();
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
  WritePrivateProfileStringW(u"UI.Readme", u"Title", u"Read Me", lang.c_str());
  WritePrivateProfileStringW(u"UI.SetupMenu", u"Title", u"Setup Menu", lang.c_str());
  WritePrivateProfileStringW(u"UI.UninstallableList", u"Title", u"Uninstall", lang.c_str());
  WritePrivateProfileStringW(u"UI.License", u"Disagree", u"I do not", lang.c_str());
  if (!readme) WritePrivateProfileStringW(u"Version", u"DisableDisplayReadme", u"1", (media + u"\\Setup.ini").c_str());
  return media;
}

// A page whose window has not been created yet counts as not visible.
bool Visible(PageCore &p) { return p.hwnd() && IsWindowVisible(p.hwnd()); }
std::u16string Caption(HWND w) { return qv::ui_test::text(w); }

// Agree, Next, Back, Back again, Disagree answered No, then Esc answered Yes: the steps, the caption, the side
// picture and the default button follow the table; the page texts come from Lang.ini by each page's table.
TEST(PageMang, WalkThroughLicenseReadmeAndMenu) {
  wiztest::ResetApp(Media());
  PageMang &m = ThePageMang();
  Wizard w(m);
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  int result_checked = 0;
  // Registered before InitInstance, which runs the frame and returns when it has closed; the
  // checks run inside that call.
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
    HWND picture = GetDlgItem(frame, IDC_SIDE_BMP);
    EXPECT_EQ(m.current_step, 0);
    EXPECT_TRUE(Visible(w.license) && Visible(w.license_bar));
    EXPECT_TRUE(IsWindowVisible(picture));
    EXPECT_EQ(Caption(frame), u"License Agreement");
    // DM_GETDEFID returns the button's id in the low word and a flag in the high word, hence the
    // LOWORD.
    EXPECT_EQ(LOWORD(SendMessageW(w.license_bar.hwnd(), DM_GETDEFID, 0, 0)), 1006);
    EXPECT_EQ(qv::ui_test::item_text(w.license.hwnd(), 1001), u"License Agreement");
    EXPECT_EQ(qv::ui_test::item_text(w.license.hwnd(), 1002), u"kept by the page");
    EXPECT_EQ(qv::ui_test::item_text(w.license.hwnd(), 1004), u"no such key");
    EXPECT_EQ(qv::ui_test::item_text(w.license_bar.hwnd(), 1006), u"I \\\"agree\\\"") << "escaped quotes stay as written";
    EXPECT_EQ(qv::ui_test::item_text(w.license_bar.hwnd(), 1007), u"I do not");
    RECT r{};
    GetWindowRect(w.license.hwnd(), &r);
    // GetWindowRect gives screen coordinates; mapping both corners into the frame's client area
    // makes the expected numbers independent of where the frame stands.
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&r), 2);
    EXPECT_EQ(r.left, 42);
    EXPECT_EQ(r.top, 56);
    EXPECT_EQ(r.right - r.left, 518);
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_license.png"));

    EXPECT_EQ(w.license.NotifyMang(4242), 0) << "an id the step has no link for";
    EXPECT_EQ(m.current_step, 0);

    click_item(w.license_bar.hwnd(), 1006);
    EXPECT_EQ(m.current_step, 32);
    EXPECT_TRUE(Visible(w.readme) && !Visible(w.license) && !Visible(w.license_bar));
    EXPECT_FALSE(IsWindowVisible(picture));
    EXPECT_EQ(Caption(frame), u"Read Me");
    EXPECT_EQ(SendMessageW(w.readme_bar.hwnd(), DM_GETDEFID, 0, 0) & 0xFFFF, 0);
    click_item(w.readme_bar.hwnd(), 1143);
    EXPECT_EQ(m.current_step, 22);
    EXPECT_EQ(Caption(frame), u"Setup Menu");
    EXPECT_EQ(LOWORD(SendMessageW(w.menu_bar.hwnd(), DM_GETDEFID, 0, 0)), 1143);
    click_item(w.menu_bar.hwnd(), 1142);
    EXPECT_EQ(m.current_step, 32);
    click_item(w.readme_bar.hwnd(), 1142);
    EXPECT_EQ(m.current_step, 0);
    EXPECT_TRUE(IsWindowVisible(picture));

    // The answer has to be set before the click, because the click does not return until the
    // message box is closed.
    qv::ui_test::answer_message_box(IDNO);
    click_item(w.license_bar.hwnd(), 1007);
    EXPECT_EQ(m.current_step, 0) << "No leaves the step as it was";
    EXPECT_TRUE(Visible(w.license));
    qv::ui_test::answer_message_box(IDYES);
    qv::ui_test::press_key(frame, VK_ESCAPE);
    // Reached at the end of the script, so the check after InitInstance fails if the frame never
    // opened.
    ++result_checked;
  });
  TheApp().InitInstance(u"Setup.exe");
  EXPECT_EQ(result_checked, 1);
  EXPECT_EQ(w.readme.shown, 2) << "shown going forward and coming back";
  const std::u16string question = u"Do you want to cancel?\nSetup is not complete.\nPress Yes to quit.";
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{question, question}));
}

// A step whose title Lang.ini lacks shows the frame's own caption, not the title of the step before it: the
// read-me step after the licence, and again coming back to it from the menu.
TEST(PageMang, AStepWithoutItsTitleShowsTheFramesCaption) {
  const std::u16string media = Media();
  // A null value deletes the key that Media() wrote.
  WritePrivateProfileStringW(u"UI.Readme", u"Title", nullptr, (media + u"\\Lang\\0409\\Lang.ini").c_str());
  wiztest::ResetApp(media);
  PageMang &m = ThePageMang();
  Wizard w(m);
  std::vector<std::u16string> captions;
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
    captions.push_back(Caption(frame));
    // The clicks lead from 0 to 32, 22 and 32 again, which with the starting caption makes four
    // captions.
    for (const auto &[bar, id] : {std::pair{&w.license_bar, 1006}, {&w.readme_bar, 1143}, {&w.menu_bar, 1142}}) {
      click_item(bar->hwnd(), id);
      captions.push_back(Caption(frame));
    }
    EndDialog(frame, IDCANCEL);
  });
  TheApp().InitInstance(u"Setup.exe");
  EXPECT_EQ(captions, (std::vector<std::u16string>{u"License Agreement", u"Printer Setup", u"Setup Menu", u"Printer Setup"}));
}

TEST(PageMang, ReadmeSkippedAndUninstallStart) {
  struct Case {
    bool readme;
    const char16_t *line;
    int first_step;
    bool picture;
    // Not read in the first case, whose Back is checked in its own branch, hence the -1 there.
    int after_back;  // the step Back leads to from the first step
  };
  for (const Case c : {Case{false, u"Setup.exe", 0, true, -1}, Case{true, u"Setup.exe /UnInst /UinsExec", 24, false, 22}}) {
    SCOPED_TRACE(qv::to_utf8(c.line));
    wiztest::ResetApp(Media(c.readme));
    PageMang &m = ThePageMang();
    Wizard w(m);
    qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
      EXPECT_EQ(m.current_step, c.first_step);
      EXPECT_EQ(IsWindowVisible(GetDlgItem(frame, IDC_SIDE_BMP)) != 0, c.picture);
      if (c.first_step == 0) {
        click_item(w.license_bar.hwnd(), 1006);
        EXPECT_EQ(m.current_step, 22) << "Agree skips the readme";
        click_item(w.menu_bar.hwnd(), 1142);
        EXPECT_EQ(m.current_step, 0) << "and Back skips it too";
      } else {
        EXPECT_EQ(Caption(frame), u"Uninstall");
        click_item(w.uninstall_bar.hwnd(), 1164);
        EXPECT_EQ(m.current_step, c.after_back);
      }
      // Ending the frame directly goes round the cancel question, so no message box may have
      // appeared.
      EndDialog(frame, IDCANCEL);
    });
    TheApp().InitInstance(c.line);
    EXPECT_TRUE(BoxTexts().empty());
  }
}

// After a reboot only the post-reboot page may run: the frame closes by itself and no step is shown.
TEST(PageMang, RestartDatShowsNoStep) {
  const std::u16string media = Media();
  std::ofstream(wiztest::HostPath(media + u"\\Restart.dat")) << "restart";
  wiztest::ResetApp(media);
  PageMang &m = ThePageMang();
  Wizard w(m);
  bool frame_script = false;
  // Should the frame stay open after all, this closes it, and the test fails instead of hanging.
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
    frame_script = true;
    EndDialog(frame, IDCANCEL);
  });
  TheApp().InitInstance(u"Setup.exe");
  EXPECT_EQ(TheApp().post_reboot, 1);
  EXPECT_EQ(w.license.shown + w.license_bar.shown + w.readme.shown + w.menu.shown + w.uninstall.shown, 0);
  EXPECT_FALSE(frame_script) << "the frame ended in its start-up";
  EXPECT_TRUE(BoxTexts().empty());
}

TEST(PageCore, ModalCaptionLayoutAndDigitFilter) {
  wiztest::ResetApp(Media());
  // InitInstance is not run in this test, so Setup.ini is loaded by hand before the pages ask for
  // their texts.
  TheSetupMang().LoadSetupIni((TheApp().program_dir + u"\\Setup.ini").c_str());
  for (const CtrlTextRow *rows : {kModalRows, kModalNoCaptionRows}) {
    TestPage modal(910, rows);
    // A null manager makes NotifyMang give 0, and the modal link lets Esc end the page through
    // DoCancel, as it has no cancel id.
    modal.SetPageLink(nullptr, kLinkModal);
    std::u16string caption, line;
    qv::ui_test::on_dialog(910, [&](HWND d) {
      caption = Caption(d);
      line = qv::ui_test::item_text(d, 1001);
      EXPECT_EQ(modal.NotifyMang(1001), 0) << "no manager";
      qv::ui_test::press_key(d, VK_RETURN);
      EXPECT_TRUE(IsWindow(d)) << "Enter does not close a page";
      qv::ui_test::press_key(d, VK_ESCAPE);
    });
    EXPECT_EQ(modal.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(caption, rows == kModalRows ? u"Read Me" : u"template caption");
    EXPECT_EQ(line, u"License Agreement");
  }
  TestPage missing(999, kPlainRows);
  // There is no template 999, so the dialog cannot be created and DoModal gives -1.
  EXPECT_EQ(missing.DoModal(nullptr), -1);

  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  TestPage page(900, kLicenseRows);
  ASSERT_TRUE(page.CreatePage(parent, RECT{0, 0, 518, 307}));
  HWND moved = page.Item(1021);
  RECT before{};
  GetWindowRect(moved, &before);
  // Position and size are in units that come to 14 pixels here: 2.0 gives 28, 1.5 gives 21, 7.0
  // gives 98, and 2.25 gives 31.5, cut to 31. Mode 1 ignores the height, so the 9.0 has no effect.
  // Mode -1 ends the table.
  const CtrlLayoutRow layout[] = {{1020, 0, 2.0, 1.5, 7.0, 2.25}, {1021, 1, 18.0, 1.0, 7.0, 9.0}, {0, -1, 0, 0, 0, 0}};
  page.ApplyCtrlLayout(layout);
  auto rect_of = [&](int id) {
    RECT r{};
    GetWindowRect(page.Item(id), &r);
    MapWindowPoints(nullptr, page.hwnd(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  const RECT sized = rect_of(1020), kept = rect_of(1021);
  EXPECT_EQ(sized.left, 28);
  EXPECT_EQ(sized.top, 21);
  EXPECT_EQ(sized.right - sized.left, 98);
  EXPECT_EQ(sized.bottom - sized.top, 31);
  EXPECT_EQ(kept.left, 252);
  EXPECT_EQ(kept.top, 14);
  EXPECT_EQ(kept.right - kept.left, 98);
  EXPECT_EQ(kept.bottom - kept.top, before.bottom - before.top) << "mode 1 keeps the height";

  // The user types into the page once it is on the screen.
  ShowWindow(parent, SW_SHOWNA);
  ShowWindow(page.hwnd(), SW_SHOW);
  // The letter and the dot are both dropped, leaving "192"; the dot also moves the focus.
  qv::ui_test::type_text(page.Item(1010), u"19a2.");
  EXPECT_EQ(qv::ui_test::item_text(page.hwnd(), 1010), u"192");
  EXPECT_EQ(GetFocus(), page.Item(1011)) << "the dot moves on to the next box";
  qv::ui_test::type_text(page.Item(1011), u"168");
  EXPECT_EQ(qv::ui_test::item_text(page.hwnd(), 1011), u"168");
  page.Destroy();
  DestroyWindow(parent);
}

TEST(PageMang, HelpVersionTable) {
  struct Row {
    WORD v[4];
    bool ok;
  };
  // Parts are compared from the left and the first difference decides: 5.0.0 passes though its
  // later parts are lower, and 4.74.8701.9 fails by its third part whatever the fourth is.
  const Row rows[] = {{{4, 74, 8702, 0}, true}, {{4, 74, 8701, 9}, false}, {{4, 73, 9999, 0}, false},
                      {{5, 0, 0, 0}, true},     {{4, 74, 8702, 1}, true},  {{3, 99, 9999, 9}, false}};
  for (const Row &r : rows) EXPECT_EQ(HelpVersionRecentEnough(r.v), r.ok) << r.v[0] << "." << r.v[1] << "." << r.v[2];
}

}  // namespace
