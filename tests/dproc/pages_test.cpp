// The document pages on the demo printer's real sheet (Printing Preferences with DM_IN_PROMPT): scripts choose
// values as a user would and the tests read the block the sheet hands back, its public fields, PSM_CHANGED and
// the message boxes; a job printed with the DEVMODE carries the choices.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "auth_store.h"
#include "demo_driver_variant.h"
#include "key_config.h"
#include "password_cipher.h"
#include "winddiui.h"
#include "demo_sheet_fixture.h"
#include "easyset_sheet.h"
#include "form_store.h"
#include "user_key.h"
#include "blank_page.h"
#include "custom_paper.h"
#include "constraint_engine.h"
#include "constraint_table.h"
#include "devmode.h"
#include "model_texts.h"
#include "message_texts.h"
#include "oemdev.h"
#include "page_common.h"
#include "page_frame.h"
#include "pclxl_decode.h"
#include "print_and_decode.h"
#include "preview.h"
#include "print_options.h"
#include "printer_setup.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "quality_controls.h"
#include "renderpdev.h"
#include "qvtest.h"
#include "sheet_context.h"
#include "vmdc.h"
#include "windows.h"
#include "winspool.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// The sheet's PSM_CHANGED messages are counted by subclassing the sheet.
int g_changed = 0;
WNDPROC g_sheetProc = nullptr;
LRESULT CALLBACK CountingSheetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == PSM_CHANGED) ++g_changed;
  return CallWindowProcW(g_sheetProc, w, m, wp, lp);
}

class DocumentPages : public DemoPrinterSheet {
 protected:
  static HWND ShowPage(HWND sheet, const std::u16string &tab) { return ShowTab(sheet, tab); }

  static void Choose(HWND page, int combo, const std::u16string &text) {
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, combo), text)) << combo;
  }

  // Runs the sheet with `script`; `ok` ends it with OK. The DEVMODE it handed back.
  std::vector<BYTE> RunSheet(const std::function<void(HWND sheet)> &script, bool ok = true,
                             const std::vector<BYTE> *in = nullptr, LONG *result = nullptr, DWORD extraMode = 0) {
    g_changed = 0;
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) {
        if (other_dialogs_) other_dialogs_(dlg);
        return;
      }
      g_sheetProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingSheetProc)));
      script(dlg);
      if (!last_png_.empty()) qv::user::write_window_png(dlg, last_png_);
      ui::click_item(dlg, ok ? IDOK : IDCANCEL);
    });
    std::vector<BYTE> out(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)) + 64);
    const DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0) | extraMode;
    const LONG r = DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                                       in ? reinterpret_cast<PDEVMODEW>(const_cast<BYTE *>(in->data())) : nullptr,
                                       mode);
    if (result) *result = r;
    return out;
  }

  // The stored DEVMODE with the block edited.
  std::vector<BYTE> Stored(const std::function<void(OEMDEV &)> &edit) {
    std::vector<BYTE> dm(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)) + 64);
    EXPECT_GT(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              0);
    OEMDEV &b = reinterpret_cast<DriverDevMode *>(dm.data())->block;
    edit(b);
    // Settings of no Easy Set: the sheet keeps them as they are.
    MarkBlockUntitled(&b);
    SealDriverDevMode(reinterpret_cast<DriverDevMode *>(dm.data()));
    // A sheet takes the user's passwords and authentication from the user's store: they are kept there too.
    EXPECT_TRUE(qv::auth::SaveAuthSettings(qv::auth::LibraryPlace(printer_), &b));
    return dm;
  }

  static const DriverDevMode &Dm(const std::vector<BYTE> &bytes) {
    return *reinterpret_cast<const DriverDevMode *>(bytes.data());
  }

  // The demo's key file, which the driver finds beside itself, for the password cipher of this process.
  static void UseDemoKeys() {
    qv::cipher::KeyConfigResult keys = qv::cipher::LoadKeyConfigFile(
        qv::windows_path((qvtest::source_dir() / "models/RXT410/QVPDRJ1K.KEY").string()));
    ASSERT_TRUE(keys.config) << keys.error;
    qv::cipher::SetKeyConfig(std::move(keys.config));
  }
  // A password kept in the block's field, enciphered as the model says (none for null).
  void StorePassword(BYTE (&field)[73], SHORT &length, const char *password) {
    BYTE cipher[sizeof field] = {};
    DWORD n = 0;
    if (password) {
      std::memcpy(cipher, password, std::strlen(password));
      n = EncryptPassword({qv::cipher::kCipherAes, 1, 0}, printer_, cipher, sizeof cipher);
      ASSERT_GT(n, 0u);
    }
    std::memcpy(field, cipher, sizeof cipher);
    length = SHORT(n);
  }
  void StoreCopyProtectPassword(OEMDEV &b, const char *password) {
    StorePassword(b.PassCopyPass, b.nPassCopyPassLen, password);
  }
  // Counts the dialogs the sheet opens (not its pages) and cancels each.
  void CancelDialogs(int *opened) {
    other_dialogs_ = [opened](HWND dialog) {
      if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) return;  // the sheet's pages
      ++*opened;
      ui::click_item(dialog, IDCANCEL);
    };
  }

  // Where a control shows on the screen: a drop-down combo box as its selection field (its window also holds
  // the room its list drops into).
  static RECT ShownRect(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    WCHAR cls[32] = {};
    GetClassNameW(control, cls, 32);
    if (std::u16string(cls) == u"ComboBox" && (GetWindowLongW(control, GWL_STYLE) & 3) != CBS_SIMPLE)
      r.bottom = std::min<LONG>(r.bottom, r.top + LONG(SendMessageW(control, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 4);
    return r;
  }

  // Whether the control's text, with `room` pixels beside it, fits its client area.
  static bool TextFits(HWND control, int room) {
    RECT r{};
    GetClientRect(control, &r);
    return TextWidth(control, ui::text(control)) + room <= r.right - r.left;
  }

  // The pairs of the page's controls `ids` that cover each other ("a/b"); with `visibleOnly` those the user
  // sees.
  static std::vector<std::string> Overlapping(HWND page, const std::vector<int> &ids, bool visibleOnly) {
    std::vector<std::string> pairs;
    for (size_t i = 0; i < ids.size(); ++i)
      for (size_t j = i + 1; j < ids.size(); ++j) {
        HWND a = GetDlgItem(page, ids[i]), b = GetDlgItem(page, ids[j]);
        if (!a || !b || (visibleOnly && (!IsWindowVisible(a) || !IsWindowVisible(b)))) continue;
        RECT ra = ShownRect(a), rb = ShownRect(b), both{};
        if (IntersectRect(&both, &ra, &rb)) pairs.push_back(std::to_string(ids[i]) + "/" + std::to_string(ids[j]));
      }
    return pairs;
  }

  fs::path last_png_;
  std::function<void(HWND dialog)> other_dialogs_;  // answers the dialogs the sheet opens
};

TEST_F(DocumentPages, BasicsChoicesReachTheBlockAndThePublicFields) {
  last_png_ = qvtest::root() / "basics.png";
  int changedAfterSameRow = -1;
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(page);
    // The model's rows, the user-defined size last.
    HWND paper = GetDlgItem(page, 1000);
    const int n = int(SendMessageW(paper, CB_GETCOUNT, 0, 0));
    ASSERT_GT(n, 2);
    EXPECT_EQ(LONG(SendMessageW(paper, CB_GETITEMDATA, WPARAM(n - 1), 0)), 256);
    Choose(page, 1000, ui::text(paper));  // the row already shown (the locale's paper): nothing changes
    changedAfterSameRow = g_changed;
    Choose(page, 1000, u"A3");
    ui::type_item(page, 1011, u"3");
    ui::click_item(page, 1023);  // landscape
    Choose(page, 1006, u"Tray 2");
  });
  EXPECT_EQ(changedAfterSameRow, 0);
  EXPECT_GT(g_changed, 0);
  const DriverDevMode &dm = Dm(out);
  EXPECT_EQ(dm.block.nPaperSize, DMPAPER_A3);
  EXPECT_EQ(dm.block.nCopies, 3);
  EXPECT_EQ(dm.block.nOrientation, 2);
  EXPECT_EQ(dm.block.nDefaultSource, 258);
  EXPECT_EQ(dm.dm.dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(dm.dm.dmCopies, 3);
  EXPECT_EQ(dm.dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.dm.dmDefaultSource, 258);
}

// The sizes the block derives from the chosen papers, which the render core lays out with: the document
// paper's size and margins, the output paper's size, and the public paper size.
TEST_F(DocumentPages, TheChosenPapersGiveTheirSizes) {
  struct Case {
    const char16_t *paper, *output;
    SHORT width, length, outWidth, outLength;
  } cases[] = {
      {u"A3", u"Same as Original Size", 2970, 4200, 2970, 4200},
      {u"A5", u"A3", 1480, 2100, 2970, 4200},
      {u"Letter", u"A4", 2159, 2794, 2100, 2970},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.paper, c.paper + std::char_traits<char16_t>::length(c.paper)));
    auto out = RunSheet([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Basic");
      ASSERT_TRUE(page);
      Choose(page, 1000, c.paper);
      Choose(page, 1040, c.output);
    });
    const DriverDevMode &dm = Dm(out);
    EXPECT_EQ(+dm.block.sizPaper.cx, c.width);
    EXPECT_EQ(+dm.block.sizPaper.cy, c.length);
    EXPECT_EQ(+dm.block.rcMargin.left, 42);
    EXPECT_EQ(+dm.block.rcMargin.bottom, 42);
    EXPECT_EQ(+dm.block.sizOutPaper.cx, c.outWidth);
    EXPECT_EQ(+dm.block.sizOutPaper.cy, c.outLength);
    EXPECT_EQ(+dm.dm.dmPaperWidth, c.width);
    EXPECT_EQ(+dm.dm.dmPaperLength, c.length);
    ui::reset();
  }
}

// A sheet opened without the right to change the settings: every page's settings controls are disabled when the
// page is shown, stay so when it is shown again after another page, and the settings come back unchanged.
TEST_F(DocumentPages, AReadOnlySheetKeepsEveryPageLocked) {
  struct Case {
    const char16_t *tab;
    std::vector<int> ids;
  } cases[] = {
      {u"Basic", {1132, 1000, 1040, 1006, 1011, 1227, 1228, 1032}},
      {u"Layout", {1132, 1025, 1032}},
      {u"Quality", {1132, 1013, 1032}},
      {u"Watermarks/Forms", {1132, 1208, 1280, 1164, 1202, 1032}},
  };
  last_png_ = qvtest::root() / "basics_read_only.png";
  auto plain = RunSheet([](HWND) {}, true);
  auto out = RunSheet(
      [&](HWND sheet) {
        for (int round = 0; round < 2; ++round)
          for (const Case &c : cases) {
            HWND page = ShowPage(sheet, c.tab);
            ASSERT_TRUE(page);
            for (int id : c.ids) {
              HWND control = GetDlgItem(page, id);
              if (!control) continue;
              EXPECT_FALSE(IsWindowEnabled(control))
                  << std::string(c.tab, c.tab + std::char_traits<char16_t>::length(c.tab)) << " " << id
                  << " round " << round;
            }
          }
        ShowPage(sheet, u"Basic");
      },
      true, nullptr, nullptr, DM_NOPERMISSION);
  EXPECT_EQ(std::memcmp(&Dm(plain).block, &Dm(out).block, sizeof(OEMDEV)), 0);
}

// On a sheet without the right to change the settings the pages' dialog buttons stay enabled, so the user can look
// at what they hold: each dialog opens with its settings controls locked, and OK there changes nothing, not even
// the Easy Set the settings came from.
TEST_F(DocumentPages, AReadOnlySheetOpensThePagesDialogsLocked) {
  struct Case {
    const char16_t *tab;
    int button;
    const char16_t *caption;
  } cases[] = {
      {u"Basic", 1898, u"Paper Settings - auto tray"},
      {u"Basic", 1285, u"User Settings"},
      {u"Quality", 1301, u"Font Setting"},
      {u"Quality", 1295, u"Color Adjustment"},
  };
  auto plain = RunSheet([](HWND) {}, true);
  std::vector<std::string> open;  // "button: class id" of each settings control left enabled
  std::vector<int> opened, buttonsOn;
  for (const Case &c : cases)
    ui::on_dialog_caption(c.caption, [&open, &opened, c](HWND dialog) {
      opened.push_back(c.button);
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR cls[32] = {};
        GetClassNameW(child, cls, 32);
        const std::u16string kind = cls;
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        // Combos, edits that take typing, check boxes and radio buttons (not push buttons, group boxes or the
        // owner-drawn stop icons).
        const LONG kindBits = style & 0xF;
        const bool setting = kind == u"ComboBox" || (kind == u"Edit" && !(style & ES_READONLY)) ||
                             (kind == u"Button" && kindBits != BS_PUSHBUTTON && kindBits != BS_DEFPUSHBUTTON &&
                              kindBits != BS_GROUPBOX && kindBits != BS_OWNERDRAW);
        if (setting && IsWindowVisible(child) && IsWindowEnabled(child))
          open.push_back(std::to_string(c.button) + ": " + std::string(kind.begin(), kind.end()) + " " +
                         std::to_string(GetDlgCtrlID(child)));
      }
      ui::click_item(dialog, IDOK);
    });
  auto out = RunSheet(
      [&](HWND sheet) {
        for (const Case &c : cases) {
          HWND page = ShowPage(sheet, c.tab);
          ASSERT_TRUE(page);
          HWND button = GetDlgItem(page, c.button);
          if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) continue;
          buttonsOn.push_back(c.button);
          ui::click_item(page, c.button);
        }
      },
      true, nullptr, nullptr, DM_NOPERMISSION);
  EXPECT_EQ(buttonsOn, (std::vector<int>{1898, 1285, 1301, 1295}));
  EXPECT_EQ(opened, buttonsOn);
  EXPECT_TRUE(open.empty()) << testing::PrintToString(open);
  EXPECT_EQ(std::memcmp(&Dm(plain).block, &Dm(out).block, sizeof(OEMDEV)), 0);
}

// Password copy prints only with a password: switching copy protection on with that kind and no stored password
// asks for one in the copy-protect editor, and cancelling it leaves the box off; a stored password, or another
// kind, keeps the box on without asking.
TEST_F(DocumentPages, PasswordCopyNeedsAPassword) {
  struct Case {
    const char *what;
    BYTE kind;
    const char *password;  // stored beforehand, enciphered as the model says
    bool on;
  } cases[] = {
      {"password copy without a password", 2, nullptr, false},
      {"password copy with a stored password", 2, "secret", true},
      {"copy guard", 0, nullptr, true},
  };
  UseDemoKeys();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto in = Stored([&](OEMDEV &b) {
      b.bCopyProtect = 0;
      b.nCSE_CopyProtectOp = c.kind;
      StoreCopyProtectPassword(b, c.password);
    });
    int asked = 0;
    CancelDialogs(&asked);
    bool shown = false;
    auto out = RunSheet(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Watermarks/Forms");
          ASSERT_TRUE(page);
          ui::click_item(page, 1164);
          shown = ui::check_state(GetDlgItem(page, 1164)) == BST_CHECKED;
        },
        true, &in);
    EXPECT_EQ(shown, c.on);
    EXPECT_EQ(+Dm(out).block.bCopyProtect, c.on ? 1 : 0);
    if (c.on) {
      EXPECT_EQ(asked, 0) << "no editor when nothing is missing";
    }
    EXPECT_LE(asked, 1);
    other_dialogs_ = nullptr;
    ui::reset();
  }
  qv::cipher::SetKeyConfig(std::nullopt);
}

// A custom paper the administrator stored for the printer is offered on the Basics page beside the model's papers
// (the user-defined size still last) and keeps its size with its code.
TEST_F(DocumentPages, BasicsOffersTheSheetsCustomPapers) {
  qv::stores::CustomPaperData custom{};
  custom.count = 1;
  const std::u16string name = u"Banner";
  std::copy(name.begin(), name.end(), custom.entries[0].name);
  custom.entries[0].width = 210000;
  custom.entries[0].length = 500000;
  custom.entries[0].paper_id = 512;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE writer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name_.data(), &writer, &admin));
  ASSERT_TRUE(qv::stores::WriteCustomPaperData(writer, custom));
  ClosePrinter(writer);
  bool listed = false, userLast = false;
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(page);
    HWND paper = GetDlgItem(page, 1000);
    const int n = int(SendMessageW(paper, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
      if (LONG(SendMessageW(paper, CB_GETITEMDATA, WPARAM(i), 0)) == 512) listed = true;
    userLast = n > 0 && LONG(SendMessageW(paper, CB_GETITEMDATA, WPARAM(n - 1), 0)) == 256;
    Choose(page, 1000, u"Banner");
  });
  EXPECT_TRUE(listed);
  EXPECT_TRUE(userLast);
  const OEMDEV &b = Dm(out).block;
  const SHORT code = b.nPaperSize, width = b.sizServerPaper.cx, length = b.sizServerPaper.cy;  // packed: by value
  EXPECT_EQ(code, 512);
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(length, 5000);
}

std::u16string g_debugText;
void CollectDebugText(std::u16string_view text) { g_debugText += text; }

// F1 on a control and a right-click that My Tab's control menu does not take open the control's topic; Help on
// the Layout and Watermarks/Forms pages runs their text-fit check instead while it is switched on.
TEST_F(DocumentPages, ControlHelpAndTheTextFitCheck) {
  SetPrinterDword(u"ClipTest", 1);
  struct Case {
    const char16_t *tab;
    int control;
    bool rightClick;
    ULONG_PTR topic;
  };
  const Case cases[] = {
      {u"Basic", 1000, false, 1040},      {u"Basic", 1023, false, 1030},   {u"Basic", 1201, true, 9520},
      {u"Layout", 1025, false, 2020},     {u"Layout", 1286, false, 2060},  {u"Layout", 1130, true, 11000},
      {u"Quality", 1292, false, 6010},    {u"Quality", 1032, true, 9510},  {u"Watermarks/Forms", 1280, false, 5010},
      {u"Watermarks/Forms", 1255, false, 5350}, {u"Watermarks/Forms", 1201, true, 9520},
  };
  std::vector<ULONG_PTR> topics;
  struct Fit {
    const char16_t *tab, *banner;
    bool helpOpened;
    std::u16string report;
  } fits[] = {{u"Layout", u"Layout Tab", false, {}},
              {u"Watermarks/Forms", u"Stamp/Composition Tab", false, {}},
              {u"Quality", nullptr, false, {}}};
  RunSheet([&](HWND sheet) {
    for (const Case &c : cases) {
      HWND page = ShowPage(sheet, c.tab);
      ASSERT_TRUE(page);
      HWND control = GetDlgItem(page, c.control);
      ASSERT_TRUE(control) << c.control;
      qv::shell::clear_recorded_calls();
      if (c.rightClick) {
        RECT r;
        GetWindowRect(control, &r);
        SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(r.left + 2, r.top + 2));
      } else {
        HELPINFO info{sizeof info, HELPINFO_WINDOW, c.control, control, 0, {}};
        SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      }
      const auto calls = qv::shell::recorded_calls();
      topics.push_back(calls.empty() ? 0 : calls.back().data);
    }
    auto previous = qv::set_debug_output_sink(CollectDebugText);
    for (int vk : {VK_LCONTROL, VK_LSHIFT, VK_LMENU}) ui::set_key(vk, true);
    for (Fit &f : fits) {
      HWND page = ShowPage(sheet, f.tab);
      ASSERT_TRUE(page);
      g_debugText.clear();
      qv::shell::clear_recorded_calls();
      NMHDR hdr{sheet, 0, UINT(PSN_HELP)};
      SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
      f.helpOpened = !qv::shell::recorded_calls().empty();
      f.report = g_debugText;
    }
    for (int vk : {VK_LCONTROL, VK_LSHIFT, VK_LMENU}) ui::set_key(vk, false);
    qv::set_debug_output_sink(previous);
  });
  std::vector<ULONG_PTR> expected;
  for (const Case &c : cases) expected.push_back(c.topic);
  EXPECT_EQ(topics, expected);
  for (const Fit &f : fits) {
    SCOPED_TRACE(f.banner ? "with a check" : "without");
    if (!f.banner) {
      // A page without a check opens its help.
      EXPECT_TRUE(f.helpOpened);
      EXPECT_TRUE(f.report.empty());
      continue;
    }
    EXPECT_FALSE(f.helpOpened);
    EXPECT_NE(f.report.find(std::u16string(f.banner) + u" Start"), std::u16string::npos);
    EXPECT_NE(f.report.find(std::u16string(f.banner) + u" Finish"), std::u16string::npos);
    // The Easy Set combo's items are measured under their label.
    EXPECT_NE(f.report.find(u"EasySet Combo -- \"Standard\""), std::u16string::npos);
  }
}

// The Layout combos' pictures: which cell of which strip each row shows (the sheet turned by N-up, booklet
// and combination as the page says).
TEST(LayoutPictures, FramesByRowAndSheet) {
  OEMDEV portrait{}, landscape{}, duplex{}, nup2{};
  portrait.nOrientation = 1;
  portrait.nDuplex = 1;
  landscape = portrait;
  landscape.nOrientation = 2;
  duplex = portrait;
  duplex.nDuplex = 2;
  nup2 = portrait;
  nup2.bNup = 1;
  nup2.nNup = 1;
  const struct {
    int combo;
    const OEMDEV *block;
    LONG row;
    UINT image;
    int frame;
  } cases[] = {
      {1025, &portrait, 1, 6050, 2},  {1025, &landscape, 1, 6050, 3}, {1025, &portrait, 5, 6050, 10},
      {1025, &landscape, 7, 6050, 17}, {1025, &portrait, 9, 6050, 20}, {1025, &portrait, 6, 6050, 0},
      {1031, &portrait, 0, 965, 0},   {1031, &landscape, 0, 963, 0},  {1031, &portrait, 1, 973, 0},
      {1031, &portrait, 4, 978, 0},   {1031, &portrait, 9, 178, 0},
      {1286, &portrait, 1, 451, 0},   {1286, &portrait, 2, 451, 1},   {1286, &landscape, 2, 449, 1},
      {1286, &portrait, 3, 451, 2},   {1286, &nup2, 2, 449, 1},
      {1046, &portrait, 0, 6069, 0},  {1046, &duplex, 2, 6071, 4},    {1046, &portrait, 6, 6069, 2},
      {1046, &portrait, 7, 6069, 3},  {1046, &portrait, 15, 6069, 0}, {1046, &landscape, 16, 6069, 7},
      {1046, &landscape, 17, 6069, 4}, {1046, &portrait, 10, 6069, 0}, {1046, &nup2, 10, 6069, 4},
      {1046, &portrait, 11, 6069, 2}, {1046, &nup2, 11, 6069, 6},     {1046, &portrait, 99, 6069, 0},
  };
  for (const auto &c : cases) {
    const ComboPicture p = LayoutComboPicture(c.combo, *c.block, c.row);
    EXPECT_EQ(p.image, c.image) << c.combo << " row " << c.row;
    EXPECT_EQ(p.mask, c.image == 978 ? 977u : c.image == 178 ? 180u : c.image + 1) << c.combo << " row " << c.row;
    EXPECT_EQ(p.frame, c.frame) << c.combo << " row " << c.row;
  }
  EXPECT_EQ(LayoutComboPicture(1000, portrait, 1).image, 0u);
}

// The poster and booklet pictures follow the marks the constraint pass leaves on the N-up rows "2x2", "3x3",
// "4x4" and the double-sided row "Booklet": a marked row turns the pictures to their restricted cells.
TEST(LayoutPictures, MarkedPosterAndBookletRowsShowTheirRestrictedCells) {
  OptionItem doubleSides[3] = {};
  const std::pair<const char *, LONG> keys[] = {{"Simplex", 1}, {"Booklet", 3}};
  for (size_t i = 0; i < std::size(keys); ++i) {
    doubleSides[i].head.dwSize = sizeof(OptionItem);
    std::strcpy(doubleSides[i].head.szKey, keys[i].first);
    doubleSides[i].head.nValue = keys[i].second;
  }
  doubleSides[2].head.dwSize = sizeof(OptionItem);
  ModelInfo model{};
  model.pDoubleSides = doubleSides;
  // The pages' model is read once, with a constraint table of its own: first, so the table here stays.
  (void)PageModel();
  ASSERT_TRUE(BuildConstraintTable(&model, nullptr));
  OEMDEV plain{}, nup{}, nupLandscape{};
  plain.nOrientation = 1;
  plain.nDuplex = 1;
  nup = plain;
  nup.bNup = 1;
  nup.nNup = 1;
  nupLandscape = nup;
  nupLandscape.nOrientation = 2;
  const struct {
    const WCHAR *feature;  // the row marked, none when null
    const char *key;
    int combo;
    const OEMDEV *block;
    LONG row;
    int frame;
    BOOL noBooklet, noPoster;
  } cases[] = {
      {nullptr, nullptr, 1025, &nup, 7, 16, TRUE, TRUE},
      {u"Nup_op", "3x3", 1025, &nup, 7, 22, TRUE, FALSE},
      {u"Nup_op", "2x2", 1025, &nupLandscape, 9, 27, TRUE, FALSE},
      {u"Nup_op", "4x4", 1025, &plain, 8, 18, TRUE, FALSE},  // N-up off: the plain poster picture
      {u"Nup_op", "4x4", 1025, &nup, 2, 4, TRUE, FALSE},     // not a poster row
      {u"Nup_op", "2up", 1025, &nup, 8, 18, TRUE, TRUE},     // another N-up row's mark counts not
      {nullptr, nullptr, 1286, &plain, 3, 2, TRUE, TRUE},
      {u"DoubleSides", "Booklet", 1286, &plain, 3, 3, FALSE, TRUE},
      {u"DoubleSides", "Simplex", 1286, &plain, 3, 2, TRUE, TRUE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key ? c.key : "no mark") + " combo " + std::to_string(c.combo) + " row " +
                 std::to_string(c.row));
    OptionItemHead *marked = c.feature ? FindOptionItem(c.feature, c.key) : nullptr;
    if (c.feature) {
      ASSERT_NE(marked, nullptr);
      marked->bConflict = 1;
    }
    EXPECT_EQ(NoBookletOption(), c.noBooklet);
    EXPECT_EQ(NoPosterNupOption(), c.noPoster);
    EXPECT_EQ(LayoutComboPicture(c.combo, *c.block, c.row).frame, c.frame);
    if (marked) marked->bConflict = 0;
  }
  FreeConstraintTable();
}

// The N-up and 2-sided combos: the list rows are 32 pixels for their pictures, the selection field keeps the
// combo's own height (a taller one ran over the controls below it).
TEST_F(DocumentPages, LayoutCombosKeepTheirFieldHeight) {
  last_png_ = qvtest::root() / "layout.png";
  std::vector<std::pair<int, int>> heights;
  bool positionFits = true;
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Layout");
    ASSERT_TRUE(page);
    ui::click_item(page, 1779);  // N-up on, so its combo is enabled
    for (int id : {1025, 1286}) {
      HWND combo = GetDlgItem(page, id);
      heights.push_back({int(SendMessageW(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0)),
                         int(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0))});
    }
    // The Print Position button holds its text.
    HWND position = GetDlgItem(page, 1204);
    if (position && IsWindowVisible(position)) positionFits = TextFits(position, 6);
  }, false);
  EXPECT_TRUE(positionFits);
  ASSERT_EQ(heights.size(), 2u);
  for (const auto &[field, item] : heights) {
    EXPECT_LT(field, 32) << "the selection field";
    EXPECT_EQ(item, 32) << "the list rows";
  }
}

// The sheet's tabs carry the model's tooltips, given once by the first page; the hint line under the Layout page
// shows the booklet's situation line while Booklet is chosen and goes away with it.
TEST_F(DocumentPages, TabTooltipsAndTheHintLineFollowTheModel) {
  std::u16string basicTip, hint;
  LRESULT tools = 0;
  RECT shownEdit{}, hiddenEdit{};
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(page);
    HWND tabs = PropSheet_GetTabControl(sheet);
    HWND tooltip = reinterpret_cast<HWND>(SendMessageW(tabs, TCM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tooltip, nullptr);
    tools = SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0);
    const int n = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      if (TabText(tabs, i) != u"Basic") continue;
      WCHAR text[600] = {};
      TOOLINFOW info{};
      info.cbSize = sizeof info;
      info.hwnd = tabs;
      info.uId = UINT_PTR(i);
      info.lpszText = text;
      SendMessageW(tooltip, TTM_GETTEXTW, 600, reinterpret_cast<LPARAM>(&info));
      basicTip = text;
    }
    page = ShowPage(sheet, u"Layout");  // another page's init leaves the tab tooltips as they are
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tabs, TCM_GETTOOLTIPS, 0, 0)), tooltip);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), tools);
    Choose(page, 1286, u"Booklet");
    hint = ui::item_text(page, 1016);
    GetWindowRect(GetDlgItem(page, 1016), &shownEdit);
    qv::user::write_window_png(sheet, qvtest::root() / "layout_booklet_hint.png");
    Choose(page, 1286, u"1-Sided");
    GetWindowRect(GetDlgItem(page, 1016), &hiddenEdit);
  }, false);
  EXPECT_GE(tools, 4) << "Basic, Layout, Quality and Watermarks/Forms have rows";
  EXPECT_EQ(basicTip, u"Paper size, paper source, orientation and copies.\r\nZoom, collate and stored jobs.");
  EXPECT_EQ(hint, u"Booklet: the pages are ordered and reduced to be folded in the middle.");
  EXPECT_GT(shownEdit.right - shownEdit.left, 0);
  EXPECT_EQ(hiddenEdit.right - hiddenEdit.left, 0);
}

// The user-defined size opens its dialog; Cancel keeps the paper and shows its row again, OK stores 256.
TEST_F(DocumentPages, TheCustomSizeDialogDecidesTheUserDefinedPaper) {
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    int opened = 0;
    // MyDialogBox opens its own copy of template 151, so the dialog is known by its caption.
    ui::on_dialog_caption(u"Custom Paper Size", [&](HWND dialog) {
      ++opened;
      ui::click_item(dialog, accept ? IDOK : IDCANCEL);
    });
    std::u16string shown, before;
    LONG beforeSize = 0;
    auto out = RunSheet([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Basic");
      ASSERT_TRUE(page);
      HWND paper = GetDlgItem(page, 1000);
      before = ui::text(paper);
      beforeSize = LONG(SendMessageW(paper, CB_GETITEMDATA, SendMessageW(paper, CB_GETCURSEL, 0, 0), 0));
      ui::choose_combo_item(paper, int(SendMessageW(paper, CB_GETCOUNT, 0, 0)) - 1);
      shown = ui::text(paper);
    });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Dm(out).block.nPaperSize, accept ? 256 : beforeSize);
    EXPECT_EQ(shown, accept ? u"Custom Size" : before);
    EXPECT_EQ(g_changed > 0, accept);
  }
}

// A confirmed custom size in millimetres leaves the block with the inch size of those millimetres (thousandths of
// an inch on the demo's MFP figures), held within the model's limits, whatever inches it held before.
TEST_F(DocumentPages, AConfirmedCustomSizeFitsItsInchSize) {
  struct Case {
    OEMDevSize16 mm;
    OEMDevSize32 in, expected;
  } cases[] = {
      {{2100, 2970}, {1, 1}, {8268, 11693}},          // stale inches follow the millimetres
      {{900, 12000}, {3543, 47245}, {3544, 47244}},  // held within 900..12000 tenths of a millimetre
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mm.cx << "x" << c.mm.cy);
    const auto in = Stored([&](OEMDEV &b) {
      b.byUnitInUserDefPaper = 0;  // the dialog edits millimetres
      b.sizInUserDefPaperMM = c.mm;
      b.sizInUserDefPaperIN = c.in;
    });
    ui::on_dialog_caption(u"Custom Paper Size", [&](HWND dialog) { ui::click_item(dialog, IDOK); });
    OEMDevSize16 mmAfterDialog{};
    auto out = RunSheet(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Basic");
          ASSERT_TRUE(page);
          HWND paper = GetDlgItem(page, 1000);
          ui::choose_combo_item(paper, int(SendMessageW(paper, CB_GETCOUNT, 0, 0)) - 1);
          mmAfterDialog = GetWorkOEMDev(GetSheetContext(page))->sizInUserDefPaperMM;
        },
        true, &in);
    const OEMDEV &b = Dm(out).block;
    EXPECT_EQ(b.nPaperSize, 256);
    EXPECT_EQ(mmAfterDialog.cx, c.mm.cx);
    EXPECT_EQ(mmAfterDialog.cy, c.mm.cy);
    EXPECT_EQ(+b.sizInUserDefPaperIN.cx, c.expected.cx);
    EXPECT_EQ(+b.sizInUserDefPaperIN.cy, c.expected.cy);
    ui::reset();
  }
}

// With Enter held down the user-defined row opens its dialog on every other choice only, per sheet.
TEST_F(DocumentPages, TheEnterKeyOpensTheCustomSizeDialogEveryOtherTime) {
  int opened = 0;
  ui::on_dialog_caption(u"Custom Paper Size", [&](HWND dialog) {
    ++opened;
    ui::click_item(dialog, IDCANCEL);
  });
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(page);
    HWND paper = GetDlgItem(page, 1000);
    const int user = int(SendMessageW(paper, CB_GETCOUNT, 0, 0)) - 1;
    ui::set_key(VK_RETURN, true);
    for (int i = 0; i < 4; ++i) {
      ui::choose_combo_item(paper, user);
      Choose(page, 1000, u"A4");
    }
    ui::set_key(VK_RETURN, false);
  }, false);
  EXPECT_EQ(opened, 2);
}

TEST_F(DocumentPages, ZoomOutsideTheRangeKeepsThePageWithMessage10) {
  bool stayed = false;
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(page);
    ui::click_item(page, 1228);  // manual zoom
    ui::type_item(page, 1033, u"401");
    ui::answer_message_box(IDOK);
    ShowPage(sheet, u"Layout");
    stayed = PropSheet_GetCurrentPageHwnd(sheet) == page;
    ui::type_item(page, 1033, u"100");
  });
  EXPECT_TRUE(stayed);
  auto boxes = ui::message_boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().text.find(u"25 to 400"), std::u16string::npos);
}

TEST_F(DocumentPages, DefaultOnDefaultValuesSendsNoChange) {
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(page);
    ui::click_item(page, 1032);
    // Now every value is the default: a second click changes nothing.
    const int before = g_changed;
    ui::click_item(page, 1032);
    EXPECT_EQ(g_changed, before);
  }, false);
}

TEST_F(DocumentPages, LayoutDerivesTheNupFieldsWhenLeft) {
  last_png_ = qvtest::root() / "layout.png";
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Layout");
    ASSERT_TRUE(page);
    // Posters follow the five N-up rows on this model.
    EXPECT_EQ(SendDlgItemMessageW(page, 1025, CB_GETCOUNT, 0, 0), 8);
    ui::set_check(GetDlgItem(page, 1779), BST_CHECKED);
    Choose(page, 1025, u"2 in 1");
    Choose(page, 1286, u"2-Sided");
  });
  const OEMDEV &b = Dm(out).block;
  EXPECT_EQ(b.bNup, 1);
  EXPECT_EQ(b.nNup, 1);
  EXPECT_EQ(b.byPosterPages, 1);
  EXPECT_EQ(b.byNupPages, 1);
  EXPECT_EQ(b.nDuplex, 2);
  EXPECT_NE(Dm(out).dm.dmDuplex, DMDUP_SIMPLEX);
}

// The pane's pixels as the page shows them (top-down 32-bit rows).
std::vector<DWORD> PanePixels(HWND page, int id) {
  HBITMAP shot = qv::user::capture_window(GetDlgItem(page, id));
  if (!shot) return {};
  BITMAP bm{};
  GetObjectW(shot, sizeof bm, &bm);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<DWORD> px(size_t(bm.bmWidth) * size_t(bm.bmHeight));
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, shot, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  DeleteObject(shot);
  return px;
}

size_t DistinctColours(const std::vector<DWORD> &px) {
  std::vector<DWORD> c(px);
  std::sort(c.begin(), c.end());
  return size_t(std::unique(c.begin(), c.end()) - c.begin());
}

// The pane under the Layout page draws the sheet, and picking 2-up redraws it with the block's new layout; the
// icon panel is painted too.
TEST_F(DocumentPages, ThePreviewPaneFollowsTheLayoutChoice) {
  last_png_ = qvtest::root() / "layout_preview.png";
  std::vector<DWORD> single, twoUp, panel;
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Layout");
    ASSERT_TRUE(page);
    single = PanePixels(page, 1235);
    ui::set_check(GetDlgItem(page, 1779), BST_CHECKED);
    Choose(page, 1025, u"2 in 1");
    twoUp = PanePixels(page, 1235);
    panel = PanePixels(page, 1123);
  });
  ASSERT_FALSE(single.empty());
  ASSERT_EQ(single.size(), twoUp.size());
  // A drawn sheet, not an empty control: frame, paper, pages and label.
  EXPECT_GT(DistinctColours(single), 3u);
  EXPECT_NE(single, twoUp);
  EXPECT_GT(DistinctColours(panel), 2u);
}

// Booklet made by the driver: binding margin, edge and margin button are disabled, a set margin is cleared on the
// way, and the page can be left without a binding edge; the booklet fields are derived from the dialog's choices.
TEST_F(DocumentPages, BookletTakesOverTheBindingControls) {
  bool marginOff = false, edgeOff = false, bookletOn = false;
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Layout");
    ASSERT_TRUE(page);
    ui::set_check(GetDlgItem(page, 1288), BST_CHECKED);
    Choose(page, 1286, u"Booklet");
    marginOff = !IsWindowEnabled(GetDlgItem(page, 1288)) && ui::check_state(GetDlgItem(page, 1288)) == BST_UNCHECKED;
    edgeOff = !IsWindowEnabled(GetDlgItem(page, 1046));
    bookletOn = IsWindowEnabled(GetDlgItem(page, 1128));
    SendDlgItemMessageW(page, 1046, CB_SETCURSEL, WPARAM(-1), 0);
  });
  EXPECT_TRUE(marginOff);
  EXPECT_TRUE(edgeOff);
  EXPECT_TRUE(bookletOn);
  const OEMDEV &b = Dm(out).block;
  EXPECT_EQ(b.nDuplex, 3);
  EXPECT_EQ(b.bBinding, 0);
  EXPECT_EQ(b.byNupPages, 0);
  EXPECT_EQ(b.byBookletOrder, b.nBookletOrder);
}

// The chapter pages are checked when the Layout page is left: a good list is written back sorted and merged,
// any other keeps the page with the message that says what is wrong (the demo allows 50 chapters).
TEST_F(DocumentPages, ChapterListsAreCheckedWhenTheLayoutPageIsLeft) {
  struct Case {
    const char16_t *typed;
    bool left;
    std::u16string shown;    // the list afterwards
    std::u16string message;  // a part of the message, none when empty
  } cases[] = {
      {u"2,4,6-10", true, u"2,4,6-10", u""},
      {u"10,2,4-6,5", false, u"10,2,4-6,5", u"more than once: 5"},
      {u"10,2,4-6", true, u"2,4-6,10", u""},
      {u"", false, u"", u"chapters begin"},
      {u"10000", false, u"10000", u"1 to 9999"},
      {u"2,,4", false, u"2,,4", u"such as"},
      {u"1-60", false, u"1-60", u"At most 50"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    bool left = false;
    std::u16string shown;
    auto out = RunSheet([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Layout");
      ASSERT_TRUE(page);
      ui::set_check(GetDlgItem(page, 1294), BST_CHECKED);
      SetDlgItemTextW(page, 1147, c.typed);
      ui::answer_message_box(IDOK);
      ShowPage(sheet, u"Basic");
      left = PropSheet_GetCurrentPageHwnd(sheet) != page;
      shown = ui::item_text(page, 1147);
      // A list the sheet can close with.
      if (!left) SetDlgItemTextW(page, 1147, u"2");
    });
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(shown, c.shown);
    std::u16string said;
    for (const auto &box : ui::message_boxes()) said += box.text;
    if (c.message.empty()) {
      EXPECT_TRUE(said.empty()) << std::string(said.begin(), said.end());
    } else {
      EXPECT_NE(said.find(c.message), std::u16string::npos) << std::string(said.begin(), said.end());
    }
    if (c.left) {
      EXPECT_EQ(std::u16string(Dm(out).block.szChapterPage), c.shown);
    }
    ui::reset();
  }
}

// Chapter lists longer than 511 bytes of the system code page are cut, never inside a double-byte character.
TEST_F(DocumentPages, ChapterTextIsCutAt511BytesOfTheCodePage) {
  qv::platform::Settings settings = qv::platform::settings();
  settings.ansi_code_page = 932;
  qv::platform::save_settings(settings);
  qv::platform::reset();
  const struct {
    std::u16string typed;
    size_t chars;
  } cases[] = {{std::u16string(600, u'1'), 511},
               {u"1" + std::u16string(300, u'\u3042'), 256},    // 1 + 255 x 2 = 511 bytes
               {u"12" + std::u16string(300, u'\u3042'), 256}};  // the character at byte 510 would end at 512
  for (const auto &c : cases) {
    SCOPED_TRACE(c.chars);
    std::u16string shown;
    RunSheet([&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Layout");
      ASSERT_TRUE(page);
      ui::set_check(GetDlgItem(page, 1294), BST_CHECKED);
      // Pasted text is not held to the typing limit (the platform's edit applies it to WM_SETTEXT too).
      SendDlgItemMessageW(page, 1147, EM_LIMITTEXT, 2000, 0);
      SetDlgItemTextW(page, 1147, c.typed.c_str());
      shown = ui::item_text(page, 1147);
    }, false);
    EXPECT_EQ(shown.size(), c.chars);
  }
}

// Forced full colour warns each time it is chosen; grayscale switches colour separation off and image
// compression with it.
TEST_F(DocumentPages, QualityColourModesAndTheirControls) {
  bool separationInGray = true, compressionInGray = true, separationInColour = false;
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(page);
    ui::answer_message_box(IDOK);
    Choose(page, 1833, u"Colour (Always)");
    ui::answer_message_box(IDOK);
    Choose(page, 1833, u"Colour (Always)");
    Choose(page, 1833, u"Grayscale");
    separationInGray = IsWindowEnabled(GetDlgItem(page, 1310));
    compressionInGray = IsWindowEnabled(GetDlgItem(page, 1300));
    Choose(page, 1833, u"Colour");
    separationInColour = IsWindowEnabled(GetDlgItem(page, 1310));
    Choose(page, 1013, u"1200 dpi");
  });
  int warnings = 0;
  for (const auto &box : ui::message_boxes())
    if (box.caption == u"Colour Mode" && box.text.find(u"every page in colour") != std::u16string::npos) ++warnings;
  EXPECT_EQ(warnings, 2);
  EXPECT_FALSE(separationInGray);
  EXPECT_FALSE(compressionInGray);
  EXPECT_TRUE(separationInColour);
  const OEMDEV &b = Dm(out).block;
  EXPECT_EQ(b.nColorMode, 0);
  EXPECT_EQ(b.nResoH, 1200);
  EXPECT_EQ(b.nResoV, 1200);
}

// The print-black row on a model without two colours: under the colour mode, clear of the rows below, enabled in
// grayscale only, its kind only while print black is on; the two-colour row never shows.
TEST_F(DocumentPages, QualityPrintBlackRowFollowsTheColourMode) {
  struct Step {
    const char16_t *mode;  // chosen in 1833; null: print black clicked
    bool check, kind;      // 2355 and 2356 enabled
  } steps[] = {
      {u"Grayscale", true, false},
      {nullptr, true, true},
      {u"Colour", false, false},
      {u"Grayscale", true, true},
  };
  std::vector<std::string> overlaps, states;
  bool twoColours = false, rowShown = false;
  last_png_ = qvtest::root() / "quality_print_black.png";
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(page);
    rowShown = IsWindowVisible(GetDlgItem(page, 2355)) && IsWindowVisible(GetDlgItem(page, 2356));
    for (const Step &st : steps) {
      if (st.mode) Choose(page, 1833, st.mode);
      else ui::click_item(page, 2355);
      const bool check = IsWindowEnabled(GetDlgItem(page, 2355)), kind = IsWindowEnabled(GetDlgItem(page, 2356));
      if (check != st.check || kind != st.kind)
        states.push_back(std::string(st.mode ? "mode" : "click") + ": " + std::to_string(check) + std::to_string(kind));
      twoColours = twoColours || IsWindowVisible(GetDlgItem(page, 1834)) || IsWindowVisible(GetDlgItem(page, 1835));
    }
    overlaps = Overlapping(page, {1833, 2280, 2355, 2356, 2354, 1019, 1028, 1007, 1119, 1165, 1013, 1295}, true);
  });
  EXPECT_TRUE(rowShown);
  EXPECT_TRUE(states.empty()) << testing::PrintToString(states);
  EXPECT_FALSE(twoColours);
  EXPECT_TRUE(overlaps.empty()) << testing::PrintToString(overlaps);
  EXPECT_EQ(+Dm(out).block.nColorMode, 1);
  EXPECT_EQ(+Dm(out).block.bPrintBlack, 1);
}

// "Default" leaves a colour mode the administrator fixed; without that it gives the default colour mode back.
TEST_F(DocumentPages, QualityDefaultKeepsAFixedColourMode) {
  struct Case {
    bool fixed;
    BYTE mode;  // afterwards
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fixed);
    const auto in = Stored([](OEMDEV &b) { b.nColorMode = 1; });
    auto out = RunSheet(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Quality");
          ASSERT_TRUE(page);
          if (c.fixed) {
            FixedSettingsList *list = SheetFixedSettings(GetSheetUiState(GetSheetContext(page)));
            ASSERT_TRUE(list);
            list->nCount = 1;
            std::strcpy(list->aItems[0].szFeature, "SelectColor");
            std::strcpy(list->aItems[0].szValue, "Grayscale");
          }
          ui::click_item(page, 1032);
        },
        true, &in);
    EXPECT_EQ(+Dm(out).block.nColorMode, c.mode);
  }
}

// Colour matching and image compression list the model's rows with its texts and show the block's value.
TEST_F(DocumentPages, QualityListsShowAndStoreTheModelsRows) {
  auto Items = [](HWND combo) {
    std::vector<std::u16string> items;
    const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[100] = {};
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  };
  std::vector<std::u16string> matching, compression;
  std::u16string shownMatching, shownCompression;
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(page);
    matching = Items(GetDlgItem(page, 1028));
    compression = Items(GetDlgItem(page, 1300));
    shownMatching = ui::text(GetDlgItem(page, 1028));
    shownCompression = ui::text(GetDlgItem(page, 1300));
    Choose(page, 1028, u"Photo");
    Choose(page, 1300, u"Standard");
  });
  EXPECT_EQ(matching, (std::vector<std::u16string>{u"Auto", u"Document", u"Photo"}));
  EXPECT_EQ(compression, (std::vector<std::u16string>{u"Standard", u"JPEG"}));
  EXPECT_EQ(shownMatching, u"Document");
  EXPECT_FALSE(shownCompression.empty());
  EXPECT_EQ(Dm(out).block.nColorMatch, 2);
  EXPECT_EQ(Dm(out).block.nCompressMode, 3);
}

// The Quality controls' Show and Store functions on controls of their ids: a value no item has selects none,
// Store then answers 0; absent controls are left alone and Store answers 1.
TEST(QualityControls, ShowAndStoreByItemValue) {
  SheetState state{};
  state.working = &state.workingRecord;
  SheetContext ctx{};
  ctx.lParam = reinterpret_cast<LPARAM>(&state);
  OEMDEV &b = *GetWorkOEMDev(&ctx);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  auto combo = [&](int id, std::initializer_list<LONG> values) {
    HWND c = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 100, 100, parent,
                             reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
    for (LONG v : values) {
      const LRESULT i = SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"row"));
      SendMessageW(c, CB_SETITEMDATA, WPARAM(i), v);
    }
    return c;
  };
  HWND compression = combo(1300, {3, 4});
  HWND pattern = combo(1307, {0, 5, 7});
  HWND black = combo(2356, {2, 0, 1, 9});  // a fourth item past the table is never looked at
  CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 10, parent,
                  reinterpret_cast<HMENU>(INT_PTR(1009)), nullptr, nullptr);
  b.nCompressMode = 4;
  b.nColorPattern = 7;
  b.nPrintBlack = 9;
  b.bTonerSave = 1;
  ShowCompressionSelection(parent, &ctx);
  ShowColorPatternSelection(parent, &ctx);
  ShowPrintBlackSelection(parent, &ctx);
  ShowTonerSaveCheck(parent, &ctx);
  EXPECT_EQ(SendMessageW(compression, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(pattern, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageW(black, CB_GETCURSEL, 0, 0), CB_ERR) << "bounded by the print-black table";
  EXPECT_EQ(IsDlgButtonChecked(parent, 1009), BST_CHECKED);
  b.nColorPattern = 6;
  ShowColorPatternSelection(parent, &ctx);
  EXPECT_EQ(SendMessageW(pattern, CB_GETCURSEL, 0, 0), CB_ERR) << "no item of the value: none selected";
  EXPECT_EQ(StoreColorPatternSelection(parent, &ctx), 0);
  SendMessageW(compression, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(StoreCompressionSelection(parent, &ctx), 1);
  EXPECT_EQ(b.nCompressMode, 3);
  CheckDlgButton(parent, 1009, BST_UNCHECKED);
  EXPECT_EQ(StoreTonerSaveCheck(parent, &ctx), 1);
  EXPECT_EQ(b.bTonerSave, 0);
  // The resolution combo is absent here.
  b.byResolution = 2;
  ShowResolutionSelection(parent, &ctx);
  EXPECT_EQ(StoreResolutionSelection(parent, &ctx), 1);
  EXPECT_EQ(b.byResolution, 2);
  DestroyWindow(parent);
}

// The blank-page question with the model's texts: its buttons and caption from Pop_ChkBlankRatio and the
// Other page's label, the ratio by its option's display text, the pages as they came.
TEST_F(DocumentPages, BlankPageQuestionShowsTheModelTexts) {
  auto bytes = qv::vmdc::CompileFixture(R"([Pop_ChkBlankRatio] items
ChkBlankRatio         "Blank Pages"
pop_ChkBlankRatio_Yes "&Print"
pop_ChkBlankRatio_No  "&Skip"
[Property_Other] items
ChkBlankRatio "Blank Page Check"
[MessageStr] items
MSG_600 "Below %s printed:"
MSG_601 "Print them?"
)");
  VmdFile *file = VmdOpenMemory(bytes);
  LoadBlankPageTexts(file);
  qv::stores::VmdLoadTextPools(file);
  VmdCloseFile(file);
  OptionItem &ratio = GetModelTexts().blankRatio[0];
  const OptionItem saved = ratio;
  std::strcpy(ratio.head.szKey, "ChkBlankRatio_75");
  ratio.head.nValue = 75;
  const std::u16string ratioText = u"75 %";
  std::fill(std::begin(ratio.szText), std::end(ratio.szText), 0);
  std::copy(ratioText.begin(), ratioText.end(), ratio.szText);
  std::vector<BYTE> dm(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)));
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(dm.data()), nullptr,
                                DM_OUT_BUFFER), IDOK);
  reinterpret_cast<DriverDevMode *>(dm.data())->block.nChkBlankRatio = 75;
  HMODULE templates = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
  ASSERT_NE(templates, nullptr);
  SetDialogTemplateLibrary(templates);
  BlankPageQuestion question{&reinterpret_cast<DriverDevMode *>(dm.data())->block, &printer_, u"2,5"};
  std::u16string caption, yes, no, ratioLine, question2, pages;
  ui::on_dialog_class(u"#32770", [&](HWND dialog) {
    WCHAR text[256] = {};
    GetWindowTextW(dialog, text, 256);
    caption = text;
    yes = ui::item_text(dialog, IDYES);
    no = ui::item_text(dialog, IDNO);
    ratioLine = ui::item_text(dialog, 3230);
    question2 = ui::item_text(dialog, 3232);
    pages = ui::item_text(dialog, 3231);
    ui::click_item(dialog, IDNO);
  });
  EXPECT_EQ(Popup_ChkBlankRatioDlg(&question), IDNO);
  EXPECT_EQ(caption, name_ + u" [Blank Page Check]");
  EXPECT_EQ(yes, u"&Print");
  EXPECT_EQ(no, u"&Skip");
  EXPECT_EQ(ratioLine, u"Below 75 % printed:");
  EXPECT_EQ(question2, u"Print them?");
  EXPECT_EQ(pages, u"2,5");
  SetDialogTemplateLibrary(nullptr);
  FreeLibrary(templates);
  ratio = saved;
  LoadBlankPageTexts(nullptr);
  qv::stores::ClearTextPools();
}

// The watermark list shows the stored row also while the watermark is off, without a change; checking the box
// takes that row's record.
TEST_F(DocumentPages, TheWatermarkListShowsTheStoredRowWhileOff) {
  std::u16string shown;
  bool off = false;
  int changedByShowing = -1;
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Watermarks/Forms");
    ASSERT_TRUE(page);
    off = IsDlgButtonChecked(page, 1208) == BST_UNCHECKED;
    shown = ui::text(GetDlgItem(page, 1280));
    changedByShowing = g_changed;
    ui::click_item(page, 1208);
  });
  EXPECT_TRUE(off);
  EXPECT_EQ(shown, u"Confidential");
  EXPECT_EQ(changedByShowing, 0);
  EXPECT_EQ(Dm(out).block.bWmk, 1);
  EXPECT_EQ(std::u16string(Dm(out).block.WmkInfo.szWmkStr), u"CONFIDENTIAL");
}

// A row whose watermark went after the list was filled (another sheet deleted it) cannot be chosen: the list is
// filled again and its first row taken, with a change.
TEST_F(DocumentPages, AWatermarkRowWhoseRecordWentFallsBackToTheFirst) {
  const auto in = Stored([](OEMDEV &b) {
    b.bWmk = 1;
    b.wWmkListPos = 1;
  });
  std::u16string first, shown, stale;
  int changed = -1;
  auto out = RunSheet(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Watermarks/Forms");
        ASSERT_TRUE(page);
        SheetUiState *state = GetSheetUiState(GetSheetContext(page));
        ASSERT_TRUE(state);
        const LONG rows = state->nWatermarkOrder;
        ASSERT_GE(rows, 2);
        HWND list = GetDlgItem(page, 1280);
        WCHAR text[64] = {};
        SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        first = text;
        SendMessageW(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
        stale = text;
        std::memcpy(state->WatermarkOrder[1].szKey, "gone", 5);
        g_changed = 0;
        Choose(page, 1280, stale);
        shown = ui::text(list);
        changed = g_changed;
      },
      true, &in);
  EXPECT_EQ(shown, first);
  EXPECT_NE(shown, stale);
  EXPECT_EQ(+Dm(out).block.wWmkListPos, 0);
  EXPECT_EQ(std::u16string(Dm(out).block.WmkInfo.szWmkTitle), first);
  EXPECT_GT(changed, 0);
}

// A shared watermark edited elsewhere since the page showed it (another title or text) is taken again when the
// page is shown, with a change.
TEST_F(DocumentPages, AnEditedSharedWatermarkIsTakenAgain) {
  const auto in = Stored([](OEMDEV &b) {
    b.bWmk = 1;
    b.wWmkListPos = 0;
  });
  std::u16string taken;
  int changed = -1;
  auto out = RunSheet(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Watermarks/Forms");
        ASSERT_TRUE(page);
        SheetUiState *state = GetSheetUiState(GetSheetContext(page));
        ASSERT_TRUE(state);
        WatermarkRecord *record = const_cast<WatermarkRecord *>(GetOrderRowWatermark(GetSheetContext(page), 0));
        ASSERT_TRUE(record);
        const std::u16string edited = u"EDITED ELSEWHERE";
        std::memset(record->szWmkStr, 0, sizeof record->szWmkStr);
        std::memcpy(record->szWmkStr, edited.data(), edited.size() * sizeof(WCHAR));
        g_changed = 0;
        ShowPage(sheet, u"Basic");
        ShowPage(sheet, u"Watermarks/Forms");
        changed = g_changed;
      },
      true, &in);
  EXPECT_EQ(std::u16string(Dm(out).block.WmkInfo.szWmkStr), u"EDITED ELSEWHERE");
  EXPECT_GT(changed, 0);
}

// "Default" gives a built-in watermark of the shared list its own settings back and keeps one a user made.
TEST_F(DocumentPages, DefaultRestoresTheBuiltInSharedWatermarks) {
  std::u16string builtInBefore, builtInAfter, rowAfter, madeAfter;
  RunSheet(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Watermarks/Forms");
        ASSERT_TRUE(page);
        const SheetContext *ctx = GetSheetContext(page);
        SheetUiState *state = GetSheetUiState(ctx);
        ASSERT_TRUE(state);
        ASSERT_GE(state->nWatermarkOrder, 2);
        ASSERT_TRUE(state->WatermarkOrder[0].bPublic && state->WatermarkOrder[1].bPublic);
        auto *builtIn = const_cast<WatermarkRecord *>(GetOrderRowWatermark(ctx, 0));
        auto *made = const_cast<WatermarkRecord *>(GetOrderRowWatermark(ctx, 1));
        ASSERT_TRUE(builtIn && made);
        // The packed records' texts are read by their bytes (they may lie at odd addresses).
        auto text = [](const WCHAR *field, size_t chars) {
          std::u16string t(chars, u'\0');
          std::memcpy(t.data(), field, chars * sizeof(WCHAR));
          return t.substr(0, t.find(u'\0'));
        };
        builtInBefore = text(builtIn->szWmkTitle, 32);
        auto put = [](WCHAR *field, size_t chars, const std::u16string &text) {
          std::memset(field, 0, chars * sizeof(WCHAR));
          std::memcpy(field, text.data(), text.size() * sizeof(WCHAR));
        };
        // The first changed by hand, the second one the user's own (a key no built-in watermark has).
        put(builtIn->szWmkTitle, 32, u"Changed");
        put(builtIn->szWmkStr, 129, u"CHANGED");
        std::memcpy(made->szKey, "UserMade", 9);
        std::memcpy(state->WatermarkOrder[1].szKey, "UserMade", 9);
        put(made->szWmkStr, 129, u"MINE");
        ui::click_item(page, 1032);
        builtInAfter = text(GetOrderRowWatermark(ctx, 0)->szWmkTitle, 32);
        rowAfter = text(state->WatermarkOrder[0].szName, 32);
        const WatermarkRecord *mine = GetOrderRowWatermark(ctx, 1);
        madeAfter = mine ? text(mine->szWmkStr, 129) : u"";
      },
      false);
  EXPECT_EQ(builtInAfter, builtInBefore);
  EXPECT_EQ(rowAfter, builtInBefore);
  EXPECT_EQ(madeAfter, u"MINE");
}

// A second instance of the Watermarks/Forms page (as My Tab shows it) shares the sheet's watermark preview record
// (and face names): closing it keeps the record for the first; the record follows the job's paper.
TEST_F(DocumentPages, ThePreviewRecordGoesWithTheLastInstance) {
  bool hadRecord = false, keptRecord = false, freedWithTheSheet = false;
  LONG width = 0, length = 0, points = 0;
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Watermarks/Forms");
    ASSERT_TRUE(page);
    const SheetContext *ctx = GetSheetContext(page);
    ASSERT_TRUE(ctx);
    const WatermarkPreviewRecord *record = GetSheetUiState(ctx)->preview.wmkPreview;
    hadRecord = record != nullptr;
    if (record) {
      width = record->paperTenthMm[2];
      length = record->paperTenthMm[3];
      points = record->paperPoints[2];
    }
    auto proc = reinterpret_cast<DLGPROC>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(u"QVPDRJ1U.DLL"), "Prc_DocWOProc")));
    ASSERT_TRUE(proc);
    HMODULE templates = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    ASSERT_TRUE(templates);
    HWND second = CreateDialogParamW(templates, MAKEINTRESOURCEW(190), sheet, proc, reinterpret_cast<LPARAM>(ctx));
    FreeLibrary(templates);
    ASSERT_TRUE(second);
    DestroyWindow(second);
    keptRecord = GetSheetUiState(ctx)->preview.wmkPreview == record;
    // The page itself is the last instance: destroying it frees the record.
    DestroyWindow(page);
    freedWithTheSheet = GetSheetUiState(ctx)->preview.wmkPreview == nullptr;
  }, false);
  EXPECT_TRUE(hadRecord);
  EXPECT_GT(width, 0);
  EXPECT_GT(length, width) << "a portrait document";
  EXPECT_EQ(points, (width * 100 + 127) / 254 * 72 / 100);
  EXPECT_TRUE(keptRecord);
  EXPECT_TRUE(freedWithTheSheet);
}

// The Watermarks/Forms page's overlay forms: the user's registered form files (a fixture writes two form files,
// one with a comment), the check of the registered form at initialisation (a "Form%d" value stored without its
// terminator still names its file), the position rules and the enable rules of the overlay controls.
// The demo model with the paper-source tray setting on and no detailed media types: a tray with a paper record
// of its own brings that record's paper type and locks the paper-type combo, the automatic tray frees it.
class TraySwitchPages : public DocumentPages {
 protected:
  std::filesystem::path DriverFolder() override {
    return DemoVariantWithTexts("tray-switch-driver",
                                {{"MediaTypeDetail       Enable\n", "PaperSourceTraySetting Enable\n"}});
  }
};

TEST_F(TraySwitchPages, ATraysPaperRecordGivesThePaperType) {
  constexpr SHORT kThick1 = 3, kTransparency = 5;
  const auto in = Stored([](OEMDEV &b) {
    b.nDefaultSource = 7;
    b.nMediaType = 1;
    b.PTInfoEach[0].nValue = 257;
    b.PTInfoEach[0].nPaperType2 = kThick1;
    b.PTInfoEach[1].nValue = 258;
    b.PTInfoEach[1].nPaperType2 = kTransparency;
  });
  struct Step {
    const char16_t *tray;  // null: the page as it opens
    const char16_t *media;  // chosen after the tray, when enabled
    bool mediaEnabled, indicator;
    std::u16string shown;
  } steps[] = {
      {nullptr, nullptr, true, false, u"Plain Paper"},
      {u"Tray 1", nullptr, false, true, u"Thick 1"},
      {u"Tray 2", nullptr, false, true, u"Transparency"},
      {u"Auto Select", u"Recycled Paper", true, false, u"Recycled Paper"},
      {u"Tray 1", nullptr, false, true, u"Thick 1"},
  };
  last_png_ = qvtest::root() / "basics_tray_switch.png";
  auto out = RunSheet(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Basic");
        ASSERT_TRUE(page);
        HWND media = GetDlgItem(page, 1003);
        for (const Step &s : steps) {
          SCOPED_TRACE(s.tray ? std::string(s.tray, s.tray + std::char_traits<char16_t>::length(s.tray)) : "opened");
          if (s.tray) Choose(page, 1006, s.tray);
          if (s.media) Choose(page, 1003, s.media);
          EXPECT_EQ(IsWindowEnabled(media) != FALSE, s.mediaEnabled);
          EXPECT_EQ(IsWindowVisible(GetDlgItem(page, 1108)) != FALSE, s.indicator);
          EXPECT_EQ(ui::text(media), s.shown);
        }
      },
      true, &in);
  const DriverDevMode &dm = Dm(out);
  EXPECT_EQ(+dm.block.nDefaultSource, 257);
  EXPECT_EQ(+dm.block.nMediaType, kThick1);
  EXPECT_EQ(DWORD(dm.dm.dmMediaType), DWORD(kThick1));
  EXPECT_EQ(+dm.block.PTInfoEach[0].nPaperType2, kThick1) << "a type chosen for the automatic tray stays off the records";
  EXPECT_EQ(+dm.block.PTInfoEach[1].nPaperType2, kTransparency);
}

// With the per-tray paper setting the Paper Setting button, the paper type and its indicator share a row: none
// covers another, nor the tray row above or the copies below.
TEST_F(TraySwitchPages, ThePaperSettingRowKeepsItsControlsApart) {
  std::vector<std::string> overlaps;
  bool buttonShown = false, textFits = false;
  last_png_ = qvtest::root() / "basics_tray_switch_layout.png";
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(page);
    HWND button = GetDlgItem(page, 1287);
    buttonShown = IsWindowVisible(button) != FALSE;
    textFits = TextFits(button, 6);
    for (const char16_t *tray : {u"Auto Select", u"Tray 1"}) {
      Choose(page, 1006, tray);
      const auto found = Overlapping(page, {1008, 1110, 1006, 1005, 1108, 1003, 1287, 1064, 1011, 1012, 1126}, true);
      overlaps.insert(overlaps.end(), found.begin(), found.end());
    }
  });
  EXPECT_TRUE(buttonShown);
  EXPECT_TRUE(textFits) << "\"Paper Setting...\" shows whole";
  EXPECT_TRUE(overlaps.empty()) << testing::PrintToString(overlaps);
}

// The demo model with a held job printed with a password: choosing it without a stored password opens User
// Setting for the password (marked so in the sheet's dialog flags); Cancel takes the old mode back without a
// change, OK with a password keeps it; a stored password opens nothing.
class SecurePrintPages : public DocumentPages {
 protected:
  std::filesystem::path DriverFolder() override {
    return DemoVariantWithTexts("secure-print-driver", {{"OutputStore \"Store to Box\"  value=1 command=\"STORE\"\n",
                                                         "OutputStore \"Store to Box\"  value=1 command=\"STORE\"\n"
                                                         "OutputSecure \"Secure Print\" value=3 command=\"SECURE\"\n"}});
  }
};

TEST_F(SecurePrintPages, APasswordJobNeedsAPassword) {
  struct Case {
    const char *what;
    const char *stored;  // the password kept beforehand
    const char16_t *typed;  // given in User Setting, then OK; null: Cancel
    BYTE mode;  // afterwards
    int asked;
    bool changed;
  } cases[] = {
      {"none kept, cancelled", nullptr, nullptr, 0, 1, false},
      {"none kept, one given", nullptr, u"1234", 3, 1, true},
      {"one kept", "4321", nullptr, 3, 0, true},
  };
  UseDemoKeys();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto in = Stored([&](OEMDEV &b) {
      b.nOutputMethod = 0;
      StorePassword(b.SecurePrintPass, b.nSecurePrintPassLen, c.stored);
    });
    HWND page = nullptr;
    int asked = 0;
    bool marked = false;
    other_dialogs_ = [&](HWND dialog) {
      if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) return;
      ++asked;
      const SheetUiState *ui = GetSheetUiState(GetSheetContext(page));
      marked = ui && (ui->dialogFlags & kDialogFlagStoreJobPassword);
      if (c.typed) SetDlgItemTextW(dialog, 2027, c.typed);
      ui::click_item(dialog, c.typed ? IDOK : IDCANCEL);
    };
    std::u16string shown;
    int changed = 0;
    bool flagCleared = false;
    auto out = RunSheet(
        [&](HWND sheet) {
          page = ShowPage(sheet, u"Basic");
          ASSERT_TRUE(page);
          g_changed = 0;
          Choose(page, 1138, u"Secure Print");
          changed = g_changed;
          shown = ui::text(GetDlgItem(page, 1138));
          const SheetUiState *ui = GetSheetUiState(GetSheetContext(page));
          flagCleared = ui && !(ui->dialogFlags & kDialogFlagStoreJobPassword);
        },
        true, &in);
    EXPECT_EQ(asked, c.asked);
    if (c.asked) {
      EXPECT_TRUE(marked) << "User Setting knows it asks for the job's password";
    }
    EXPECT_TRUE(flagCleared);
    EXPECT_EQ(changed > 0, c.changed);
    EXPECT_EQ(shown, c.mode == 3 ? u"Secure Print" : u"Print");
    const OEMDEV &b = Dm(out).block;
    EXPECT_EQ(+b.nOutputMethod, c.mode);
    EXPECT_EQ(b.nSecurePrintPassLen > 0, c.stored || c.typed);
    other_dialogs_ = nullptr;
    ui::reset();
  }
  qv::cipher::SetKeyConfig(std::nullopt);
}

// User Setting's OK on an empty job password: for the password job the four-digit rule runs and keeps the
// dialog open until four digits are typed; with another output method the emptied password is stored as none.
TEST_F(SecurePrintPages, AnEmptyPasswordIsRuledOnlyForThePasswordJob) {
  struct Case {
    const char *what;
    bool passwordJob;  // chosen on the page, which opens User Setting; else its button
    const char *stored;
    std::vector<std::u16string> typed;  // each followed by OK
    size_t refusals;
    BYTE mode;
    bool kept;  // a password is stored afterwards
  } cases[] = {
      {"password job", true, nullptr, {u"", u"12", u"1234"}, 2, 3, true},
      {"print", false, "4321", {u""}, 0, 0, false},
  };
  UseDemoKeys();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ui::answer_message_box(IDOK);
    const auto in = Stored([&](OEMDEV &b) {
      b.nOutputMethod = 0;
      StorePassword(b.SecurePrintPass, b.nSecurePrintPassLen, c.stored);
    });
    int asked = 0;
    std::vector<bool> stayed;
    other_dialogs_ = [&](HWND dialog) {
      if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) return;
      ++asked;
      for (const std::u16string &t : c.typed) {
        SetDlgItemTextW(dialog, 2027, t.c_str());
        ui::click_item(dialog, IDOK);
        stayed.push_back(IsWindow(dialog) && IsWindowVisible(dialog));
        if (!stayed.back()) break;
      }
      if (stayed.back()) ui::click_item(dialog, IDCANCEL);
    };
    auto out = RunSheet(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Basic");
          ASSERT_TRUE(page);
          if (c.passwordJob) Choose(page, 1138, u"Secure Print");
          else ui::click_item(page, 1285);
        },
        true, &in);
    EXPECT_EQ(asked, 1);
    std::vector<bool> want(c.typed.size(), true);
    want.back() = false;
    EXPECT_EQ(stayed, want);
    EXPECT_EQ(ui::message_boxes().size(), c.refusals);
    const OEMDEV &b = Dm(out).block;
    EXPECT_EQ(+b.nOutputMethod, c.mode);
    EXPECT_EQ(b.nSecurePrintPassLen > 0, c.kept);
    other_dialogs_ = nullptr;
    ui::reset();
  }
  qv::cipher::SetKeyConfig(std::nullopt);
}

// The colour matching row's places on the Quality page: the list's top against the detail button's, and the
// label's top against the list's.
std::pair<LONG, LONG> ColourMatchingRowPlaces(HWND page) {
  RECT list{}, button{}, label{};
  GetWindowRect(GetDlgItem(page, 1028), &list);
  GetWindowRect(GetDlgItem(page, 1007), &button);
  GetWindowRect(GetDlgItem(page, 1019), &label);
  return {list.top - button.top, list.top - label.top};
}

// Without ICM or custom matching the detail button is hidden and the colour matching row moves down into its
// place: the list ends where the button ended, the label keeps its distance.
TEST_F(DocumentPages, ColourMatchingWithoutADetailDialogTakesTheButtonsPlace) {
  std::pair<LONG, LONG> places{};
  LONG listBottom = 0, buttonBottom = 0;
  bool buttonShown = true;
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(page);
    places = ColourMatchingRowPlaces(page);
    RECT list{}, button{};
    GetWindowRect(GetDlgItem(page, 1028), &list);
    GetWindowRect(GetDlgItem(page, 1007), &button);
    // A drop-down list's window also holds the room its list drops into: it shows its selection field.
    listBottom = list.top + LONG(SendDlgItemMessageW(page, 1028, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 4;
    buttonBottom = button.bottom;
    buttonShown = IsWindowVisible(GetDlgItem(page, 1007));
  });
  EXPECT_FALSE(buttonShown);
  EXPECT_GT(places.first, 0) << "the list moved down";
  EXPECT_EQ(listBottom, buttonBottom);
}

// The demo model with custom colour matching: its detail button opens the Color Setting dialog of the model's
// type on the UI driver's sheets (type 1: template 123), and nothing opens for the other matching rows.
class CustomColorPages : public DocumentPages {
 protected:
  std::filesystem::path DriverFolder() override {
    return DemoVariantWithTexts("custom-colour-driver",
                                {{"Color_Photo \"Photo\"\n", "Color_Photo \"Photo\"\nColor_Custom \"Custom\"\n"}});
  }
};

TEST_F(CustomColorPages, TheDetailButtonOpensTheModelsColorSetting) {
  int opened = 0;
  bool its = false;
  other_dialogs_ = [&](HWND dialog) {
    if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) return;
    ++opened;
    // Template 123 is 412 x 142 dialog units (the plug-in's 122 is 414 x 236).
    RECT want{0, 0, 412, 142}, client{};
    MapDialogRect(dialog, &want);
    GetClientRect(dialog, &client);
    its = ui::text(dialog) == u"Color Setting" && client.right == want.right && client.bottom == want.bottom;
    ui::click_item(dialog, IDCANCEL);
  };
  bool enabledForDocument = true, enabledForCustom = false;
  int openedForDocument = -1;
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(page);
    Choose(page, 1028, u"Document");
    enabledForDocument = IsWindowEnabled(GetDlgItem(page, 1007));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1007, BN_CLICKED), LPARAM(GetDlgItem(page, 1007)));
    openedForDocument = opened;
    Choose(page, 1028, u"Custom");
    enabledForCustom = IsWindowEnabled(GetDlgItem(page, 1007));
    ui::click_item(page, 1007);
  });
  EXPECT_FALSE(enabledForDocument);
  EXPECT_EQ(openedForDocument, 0);
  EXPECT_TRUE(enabledForCustom);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(its);
  other_dialogs_ = nullptr;
}

// With a detail dialog the colour matching row stays beside its button, as the template places them.
TEST_F(CustomColorPages, TheColourMatchingRowStaysBesideItsButton) {
  std::pair<LONG, LONG> places{1, 0};
  RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(page);
    places = ColourMatchingRowPlaces(page);
  });
  EXPECT_EQ(places.first, 0);
}

// The demo model with copy protection in kinds: the kind combo 3175 beside the check box lists the model's kinds,
// follows the check box, and its Setting button moves to the left column; password copy needs a password.
class CopyGuardPages : public DocumentPages {
 protected:
  std::filesystem::path DriverFolder() override {
    return DemoVariantWithTexts("copy-guard-driver", {{"CopyProtect           Enable\n", "CopyProtect           TYPE2\n"}});
  }
};

TEST_F(CopyGuardPages, TheKindComboListsTheModelsKindsAndFollowsTheBox) {
  const auto in = Stored([](OEMDEV &b) {
    b.bCopyProtect = 0;
    b.nCSE_CopyProtectOp = 4;  // repeatable stamp
  });
  std::vector<std::u16string> rows;
  std::u16string shown, chosen;
  bool visible = false, offWhileUnchecked = false, onWhenChecked = false, listsFit = true;
  std::vector<std::string> overlaps;
  last_png_ = qvtest::root() / "watermarks_copy_guard.png";
  auto out = RunSheet(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Watermarks/Forms");
        ASSERT_TRUE(page);
        HWND combo = GetDlgItem(page, 3175);
        visible = IsWindowVisible(combo) != FALSE;
        for (int i = 0, n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
          WCHAR text[64] = {};
          SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
          rows.push_back(text);
        }
        shown = ui::text(combo);
        offWhileUnchecked = !IsWindowEnabled(combo) && !IsWindowEnabled(GetDlgItem(page, 1166));
        ui::click_item(page, 1164);
        onWhenChecked = IsWindowEnabled(combo) && IsWindowEnabled(GetDlgItem(page, 1166));
        Choose(page, 3175, u"Copy Guard");
        chosen = ui::text(combo);
        // Each narrow combo drops a list wide enough for its rows.
        for (int id : {3175, 2116}) {
          HWND c = GetDlgItem(page, id);
          RECT r{};
          GetWindowRect(c, &r);
          const LRESULT dropped = SendMessageW(c, CB_GETDROPPEDWIDTH, 0, 0);
          for (int i = 0, n = int(SendMessageW(c, CB_GETCOUNT, 0, 0)); i < n; ++i) {
            WCHAR text[64] = {};
            SendMessageW(c, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            if (TextWidth(c, text) + 20 > dropped) listsFit = false;
          }
          if (dropped <= r.right - r.left) listsFit = false;
        }
        overlaps = Overlapping(page, {1164, 2191, 3175, 1166, 2113, 2115, 2114, 1202, 2116, 1162, 1130, 1123, 1015,
                                      1016, 1032},
                               true);
      },
      true, &in);
  EXPECT_TRUE(visible);
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"Copy Guard", u"Password Copy", u"Repeatable Stamp"}));
  EXPECT_EQ(shown, u"Repeatable Stamp");
  EXPECT_TRUE(offWhileUnchecked);
  EXPECT_TRUE(onWhenChecked);
  EXPECT_EQ(chosen, u"Copy Guard");
  EXPECT_TRUE(listsFit);
  EXPECT_TRUE(overlaps.empty()) << testing::PrintToString(overlaps);
  EXPECT_EQ(+Dm(out).block.bCopyProtect, 1);
  EXPECT_EQ(+Dm(out).block.nCSE_CopyProtectOp, 1);
}

// Choosing password copy asks for a password in the copy-protect editor unless one is stored; cancelling it
// gives the old kind back.
TEST_F(CopyGuardPages, PasswordCopyChosenNeedsAPassword) {
  struct Case {
    const char *what;
    const char *password;
    BYTE kind;  // afterwards
    int asked;
  } cases[] = {
      {"no password, cancelled", nullptr, 1, 1},
      {"a stored password", "secret", 2, 0},
  };
  UseDemoKeys();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto in = Stored([&](OEMDEV &b) {
      b.bCopyProtect = 1;
      b.nCSE_CopyProtectOp = 1;
      StoreCopyProtectPassword(b, c.password);
    });
    int asked = 0;
    CancelDialogs(&asked);
    std::u16string shown;
    auto out = RunSheet(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Watermarks/Forms");
          ASSERT_TRUE(page);
          Choose(page, 3175, u"Password Copy");
          shown = ui::text(GetDlgItem(page, 3175));
        },
        true, &in);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(+Dm(out).block.nCSE_CopyProtectOp, c.kind);
    EXPECT_EQ(shown, c.kind == 2 ? u"Password Copy" : u"Copy Guard");
    other_dialogs_ = nullptr;
    ui::reset();
  }
  qv::cipher::SetKeyConfig(std::nullopt);
}

// The demo model with one resolution: the resolution row is hidden, and leaving the page keeps that resolution.
class OneResolutionPages : public DocumentPages {
 protected:
  std::filesystem::path DriverFolder() override {
    return DemoVariantWithTexts("one-resolution-driver", {{"Res1200 \"1200 dpi\" xres=1200 yres=1200 depth=1\n", ""}});
  }
};

TEST_F(OneResolutionPages, TheResolutionRowIsHiddenAndKept) {
  std::vector<int> shown;
  auto out = RunSheet([&](HWND sheet) {
    HWND page = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(page);
    for (int id : {1013, 1165, 1297})
      if (IsWindowVisible(GetDlgItem(page, id))) shown.push_back(id);
    Choose(page, 1833, u"Grayscale");
    ShowPage(sheet, u"Basic");
  });
  EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
  EXPECT_EQ(+Dm(out).block.nResoH, 600);
  EXPECT_EQ(+Dm(out).block.nResoV, 600);
}

class OverlayForms : public DocumentPages {
 protected:
  // Writes the form files named in `comments` (an empty comment: none) and registers them in that order.
  void RegisterForms(const std::vector<std::pair<std::string, std::string>> &forms) {
    fs::create_directories(qvtest::root() / "drive_c" / "forms");
    std::vector<BYTE> info(8192);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), DWORD(info.size()), &needed));
    driver_ = reinterpret_cast<const PRINTER_INFO_2W *>(info.data())->pDriverName;
    qv::stores::FormList *list = qv::stores::OpenFormList(qv::stores::GetCompanyName(), name_.c_str(), driver_.c_str());
    ASSERT_TRUE(list);
    while (!list->entries.empty()) qv::stores::RemoveFormListEntry(list, &list->entries.front());
    for (const auto &[file, comment] : forms) {
      qv::stores::FormFileHeader h{};
      std::memcpy(h.magic, "VFO1", 4);
      h.wVersion = 1;
      h.wHeaderSize = 96;
      std::strncpy(h.szFormName, comment.c_str(), sizeof h.szFormName - 1);
      h.nPaperWidth = 2100;
      h.nPaperLength = 2970;
      std::ofstream(qvtest::root() / "drive_c" / "forms" / file, std::ios::binary)
          .write(reinterpret_cast<const char *>(&h), qv::stores::kFormHeaderV1Size);
      const std::u16string path = u"C:\\forms\\" + std::u16string(file.begin(), file.end());
      ASSERT_TRUE(qv::stores::AddFormListEntry(path.c_str(), list)) << file;
    }
    ASSERT_TRUE(qv::stores::SaveFormList(list));
    qv::stores::CloseFormList(list);
  }

  std::u16string driver_;
};

TEST_F(OverlayForms, RegisteredFormsListAndTheStoredPositionIsChecked) {
  struct Case {
    const char *what;
    bool forms;
    BYTE overlay;
    SHORT pos;
    bool unterminated;  // the value of the stored position written without its terminator
    BYTE overlayOut;
    SHORT posOut;
    int changed;  // whether the page sent a change; -1: the sheet's list loader already mended the block
  };
  const Case cases[] = {
      {"no forms: overlay off, no form", false, 1, 0, false, 0, -1, -1},
      {"a position past the list takes the first form", true, 1, 5, false, 1, 0, -1},
      {"an unterminated value still names its form", true, 1, 1, true, 1, 1, 0},
      {"a valid position stays", true, 1, 1, false, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RegisterForms(c.forms ? std::vector<std::pair<std::string, std::string>>{{"letter.vfo", "Letterhead"},
                                                                             {"plain.vfo", ""}}
                          : std::vector<std::pair<std::string, std::string>>{});
    if (c.unterminated) {
      HKEY key = nullptr;
      const std::u16string sub = u"Software\\" + std::u16string(qv::stores::GetCompanyName()) + u"\\" + driver_ +
                                 u"\\" + name_;
      ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
      const std::u16string path = u"C:\\forms\\plain.vfo";
      ASSERT_EQ(RegSetValueExW(key, u"Form2", 0, REG_SZ, reinterpret_cast<const BYTE *>(path.data()),
                               DWORD(path.size() * sizeof(WCHAR))),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
    const auto in = Stored([&](OEMDEV &b) {
      b.bOverlay = c.overlay;
      b.nFormListPos = c.pos;
    });
    std::vector<std::u16string> rows;
    std::u16string shown;
    bool overlayEnabled = true, listEnabled = false;
    int changed = -1;
    auto out = RunSheet(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Watermarks/Forms");
          ASSERT_TRUE(page);
          changed = g_changed;
          HWND list = GetDlgItem(page, 1326);
          for (int i = 0; i < int(SendMessageW(list, CB_GETCOUNT, 0, 0)); ++i) {
            WCHAR text[128] = {};
            SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
          }
          shown = ui::text(list);
          overlayEnabled = IsWindowEnabled(GetDlgItem(page, 1205));
          listEnabled = IsWindowEnabled(list);
        },
        true, &in);
    if (c.forms) {
      EXPECT_EQ(rows, (std::vector<std::u16string>{u"letter.vfo (Letterhead)", u"plain.vfo"}));
      EXPECT_EQ(shown, rows.at(size_t(c.posOut)));
      EXPECT_EQ(listEnabled, c.overlayOut == 1) << "the list follows overlay printing from the first activation";
    } else {
      EXPECT_TRUE(rows.empty());
      EXPECT_FALSE(overlayEnabled) << "nothing to print over";
      EXPECT_TRUE(listEnabled) << "an empty list stays enabled";
    }
    EXPECT_EQ(Dm(out).block.bOverlay, c.overlayOut);
    EXPECT_EQ(Dm(out).block.nFormListPos, c.posOut);
    if (c.changed >= 0) {
      EXPECT_EQ(changed > 0, c.changed == 1);
    }
  }
}

// Overlay printing switched on with no form chosen takes the first; the pages and placement choices, creation
// and the stamps reach the block, and Create Form keeps overlay printing off.
TEST_F(OverlayForms, ChoicesReachTheBlockUnderTheirRules) {
  RegisterForms({{"letter.vfo", "Letterhead"}, {"plain.vfo", ""}});
  const auto in = Stored([](OEMDEV &b) {
    b.bOverlay = 0;
    b.nFormListPos = -1;
  });
  bool listOffBefore = false, pagesOn = false, createOffWhileOverlay = false, overlayOffWhileCreate = false,
       stampSettingFollows = false;
  std::u16string pagesText, placementText;
  auto out = RunSheet(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Watermarks/Forms");
        ASSERT_TRUE(page);
        listOffBefore = !IsWindowEnabled(GetDlgItem(page, 1326));
        ui::click_item(page, 1205);
        pagesOn = IsWindowEnabled(GetDlgItem(page, 1272)) && IsWindowEnabled(GetDlgItem(page, 1326));
        createOffWhileOverlay = !IsWindowEnabled(GetDlgItem(page, 1276));
        Choose(page, 1326, u"plain.vfo");
        Choose(page, 1272, u"Odd Pages");
        Choose(page, 1275, u"In Front of the Page");
        pagesText = ui::text(GetDlgItem(page, 1272));
        placementText = ui::text(GetDlgItem(page, 1275));
        const bool before = IsWindowEnabled(GetDlgItem(page, 2115));
        ui::click_item(page, 2114);
        stampSettingFollows = !before && IsWindowEnabled(GetDlgItem(page, 2115));
        ui::click_item(page, 1205);
        ui::click_item(page, 1276);
        overlayOffWhileCreate = !IsWindowEnabled(GetDlgItem(page, 1205));
      },
      true, &in);
  EXPECT_TRUE(listOffBefore);
  EXPECT_TRUE(pagesOn);
  EXPECT_TRUE(createOffWhileOverlay);
  EXPECT_EQ(pagesText, u"Odd Pages");
  EXPECT_EQ(placementText, u"In Front of the Page");
  EXPECT_TRUE(stampSettingFollows);
  EXPECT_TRUE(overlayOffWhileCreate);
  const OEMDEV &b = Dm(out).block;
  EXPECT_EQ(b.bOverlay, 0);
  EXPECT_EQ(b.bCreateForm, 1);
  EXPECT_EQ(b.nFormListPos, 1);
  EXPECT_EQ(b.nOverlay, 5);
  EXPECT_EQ(b.nFormLaying, 1);
  EXPECT_EQ(b.DateTimePageNo.bPageNo, 1);
}

// A stop icon beside a control the model does not offer stays hidden, also when the constraint pass finds its
// reason (the Quality page's colour-matching icon with the "Document" colour setting), and after a change.
TEST_F(DocumentPages, IconsOfControlsTheModelLacksStayHidden) {
  struct Case {
    const char16_t *tab;
    int icon;
    int changed;  // a check box clicked before looking again
  };
  const Case cases[] = {{u"Quality", 1119, 1009}};
  for (const Case &c : cases) {
    bool hiddenFirst = false, hiddenAfter = false;
    RunSheet([&](HWND sheet) {
      HWND page = ShowPage(sheet, c.tab);
      ASSERT_TRUE(page);
      hiddenFirst = !IsWindowVisible(GetDlgItem(page, c.icon));
      ui::click_item(page, c.changed);
      hiddenAfter = !IsWindowVisible(GetDlgItem(page, c.icon));
    }, false);
    EXPECT_TRUE(hiddenFirst) << c.icon;
    EXPECT_TRUE(hiddenAfter) << c.icon;
  }
}

// The pictures, stop icons and check boxes of a row never cover each other.
TEST_F(DocumentPages, PicturesAndStopIconsKeepApart) {
  struct Group {
    const char16_t *tab;
    std::vector<int> ids;
  };
  const Group groups[] = {
      {u"Basic", {1014, 1203, 1111, 1018, 1145, 2242, 1193, 1195, 1032, 1020, 1023, 1211}},
      {u"Layout", {1065, 1286, 1049, 1046}},
  };
  std::vector<std::string> overlaps;
  RunSheet([&](HWND sheet) {
    for (const Group &g : groups) {
      HWND page = ShowPage(sheet, g.tab);
      ASSERT_TRUE(page);
      const auto found = Overlapping(page, g.ids, false);
      overlaps.insert(overlaps.end(), found.begin(), found.end());
    }
  }, false);
  EXPECT_TRUE(overlaps.empty()) << testing::PrintToString(overlaps);
}

// Prints two pages of text with the DEVMODE; the decoded job.
testing::AssertionResult PrintWith(const std::u16string &printer, const std::vector<BYTE> &devmode,
                                   qv::pclxl::Job *job, const std::function<void(HDC dc)> &started = {}) {
  return dproc_test::PrintTwoPages(printer, devmode, "pages-job.prn", job, started);
}

TEST_F(DocumentPages, TheSheetsChoicesPrint) {
  // Each page as the user left it, for a look.
  auto png = [](HWND sheet, const char *name) {
    qv::user::write_window_png(sheet, qvtest::root() / (std::string("choices-") + name + ".png"));
  };
  auto out = RunSheet([&](HWND sheet) {
    HWND basic = ShowPage(sheet, u"Basic");
    ASSERT_TRUE(basic);
    Choose(basic, 1000, u"A3");
    ui::type_item(basic, 1011, u"3");
    png(sheet, "basic");
    HWND layout = ShowPage(sheet, u"Layout");
    ASSERT_TRUE(layout);
    ui::set_check(GetDlgItem(layout, 1779), BST_CHECKED);
    Choose(layout, 1025, u"2 in 1");
    png(sheet, "layout");
    HWND quality = ShowPage(sheet, u"Quality");
    ASSERT_TRUE(quality);
    Choose(quality, 1833, u"Grayscale");
    png(sheet, "quality");
    HWND wo = ShowPage(sheet, u"Watermarks/Forms");
    ASSERT_TRUE(wo);
    ui::set_check(GetDlgItem(wo, 1208), BST_CHECKED);
    Choose(wo, 1280, u"Confidential");
    png(sheet, "watermarks");
  });
  const OEMDEV &b = Dm(out).block;
  EXPECT_EQ(b.bNup, 1);
  EXPECT_EQ(b.nNup, 1);
  EXPECT_EQ(b.nColorMode, 1);
  EXPECT_EQ(b.bWmk, 1);
  EXPECT_EQ(std::u16string(b.WmkInfo.szWmkStr), u"CONFIDENTIAL");
  qv::pclxl::Job job;
  // The job block the render core hands the UI driver through its escape carries the choices too.
  std::vector<BYTE> record(sizeof(qv::render::RenderPDEV));
  int copied = 0;
  ASSERT_TRUE(PrintWith(name_, out, &job, [&](HDC dc) {
    copied = ExtEscape(dc, 0x10001, 0, nullptr, int(record.size()), reinterpret_cast<LPSTR>(record.data()));
  }));
  ASSERT_GT(copied, 0);
  const OEMDEV &jobBlock = reinterpret_cast<const qv::render::RenderPDEV *>(record.data())->fullDevMode.devmode.block;
  EXPECT_EQ(jobBlock.bNup, 1);
  EXPECT_EQ(jobBlock.nNup, 1);
  EXPECT_EQ(jobBlock.bWmk, 1);
  EXPECT_EQ(std::u16string(jobBlock.WmkInfo.szWmkStr), u"CONFIDENTIAL");
  // The demo printer has no disk to collate on, so the three collated copies come from the driver as sets.
  EXPECT_NE(job.prefix.find("@PJL SET QTY=1\r\n"), std::string::npos) << job.prefix;
  EXPECT_NE(job.prefix.find("RENDERMODE=GRAYSCALE"), std::string::npos) << job.prefix;
  auto pages = job.all(0x43);  // BeginPage: two pages on one sheet, a sheet for each copy
  ASSERT_EQ(pages.size(), 3u);
  for (const auto *page : pages) {
    bool a3 = false;
    for (const auto &a : page->attributes)
      if (qv::pclxl::attribute_name(a.id) == "MediaSize") a3 = a.value.number() == 5;  // eA3Paper
    EXPECT_TRUE(a3) << qv::pclxl::listing(job).substr(0, 2000);
  }
  // The watermark prints as text of its own on the sheet: the same job without it has fewer Text operators.
  std::vector<BYTE> plain = out;
  reinterpret_cast<DriverDevMode *>(plain.data())->block.bWmk = 0;
  qv::pclxl::Job unmarked;
  ASSERT_TRUE(PrintWith(name_, plain, &unmarked));
  EXPECT_GT(job.all(0xA8).size(), unmarked.all(0xA8).size());
  EXPECT_GE(unmarked.all(0xA8).size(), 2u) << "both pages' texts";
}

}  // namespace
