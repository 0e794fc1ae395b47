// The printer browser: the network, this computer and the printers its spooler shares; OK only on the kind
// browsed for; the caller's callback and its answers; the chosen printer's item list as a UNC path.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../spooler/spooler_fixture.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "win/shlobj.h"

namespace {

constexpr int kTree = 14145, kTitle = 14146;

struct BrowseTest : ::testing::Test {
  WCHAR display[MAX_PATH] = u"unchanged";
  BROWSEINFOW info{};
  void SetUp() override {
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
    auto s = qv::platform::settings();
    s.computer_name = u"PRINTHOST";
    qv::platform::save_settings(s);
    info.pszDisplayName = display;
    info.lpszTitle = u"Choose the printer to install";
    info.ulFlags = BIF_BROWSEFORPRINTER;
  }
  void TearDown() override { qv::ui_test::reset(); }
  // Printers on one file port; a share name shares the printer.
  static void AddPrinters(const std::vector<std::pair<std::u16string, std::u16string>> &printers) {
    spltest::add_test_driver();
    const std::u16string port = spltest::add_file_port(u"C:\\out\\browse.prn");
    for (const auto &[name, share] : printers) {
      spltest::add_printer(name, port);
      if (!share.empty()) spltest::share_printer(name, share);
    }
  }
};

std::vector<std::u16string> Rows(HWND dlg) {
  std::vector<std::u16string> out;
  HWND tree = GetDlgItem(dlg, kTree);
  for (int i = 0; i < int(SendMessageW(tree, LB_GETCOUNT, 0, 0)); ++i) {
    WCHAR text[MAX_PATH] = {};
    if (SendMessageW(tree, LB_GETTEXTLEN, WPARAM(i), 0) < MAX_PATH)
      SendMessageW(tree, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

bool OkEnabled(HWND dlg) { return IsWindowEnabled(GetDlgItem(dlg, IDOK)); }

std::u16string PathOf(PCIDLIST_ABSOLUTE pidl, GPFIDL_FLAGS flags) {
  WCHAR path[MAX_PATH] = u"x";
  return SHGetPathFromIDListEx(pidl, path, MAX_PATH, flags) ? std::u16string(path) : u"(none)";
}

// Shared printers by share name under the computer, the private one left out; OK only on a printer; the
// chosen printer comes back as its UNC path with its share name as the display name.
TEST_F(BrowseTest, ListsTheSharedPrintersAndGivesTheChosenOne) {
  AddPrinters({{u"Office Laser", u"laser2"}, {u"Private", u""}, {u"Front Desk", u"Front"}});
  const std::filesystem::path out = qvtest::binary_dir() / "platform_shell_pictures";
  std::filesystem::create_directories(out);
  int shown = 0;
  qv::ui_test::on_dialog_caption(u"Browse For Printer", [&](HWND dlg) {
    ++shown;
    EXPECT_EQ(qv::ui_test::item_text(dlg, kTitle), u"Choose the printer to install");
    EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"", u"\\\\PRINTHOST", u"\\\\PRINTHOST\\Front",
                                                      u"\\\\PRINTHOST\\laser2"}));
    HWND tree = GetDlgItem(dlg, kTree);
    EXPECT_EQ(qv::ui_test::selection(tree), 0) << "the network is chosen first";
    EXPECT_FALSE(OkEnabled(dlg));
    // No user can click the disabled OK; the button's own guard keeps a click sent to it from ending the dialog.
    SendMessageW(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindow(dlg)) << "a disabled OK does nothing";
    ASSERT_TRUE(qv::ui_test::choose_list_item(tree, 1));
    EXPECT_FALSE(OkEnabled(dlg)) << "a computer is not a printer";
    ASSERT_TRUE(qv::ui_test::choose_list_item(tree, 3));
    EXPECT_TRUE(OkEnabled(dlg));
    SendMessageW(tree, LB_SETTOPINDEX, 0, 0);  // the whole tree in the picture
    EXPECT_TRUE(qv::user::write_window_png(dlg, out / "browse_for_printer.png"));
    qv::ui_test::click_item(dlg, IDOK);
  });
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
  EXPECT_EQ(shown, 1);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(std::u16string(display), u"laser2");
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(std::u16string(path), u"\\\\PRINTHOST\\laser2");
  EXPECT_EQ(PathOf(pidl, GPFIDL_UNCPRINTER), u"\\\\PRINTHOST\\laser2");
  EXPECT_EQ(PathOf(pidl, GPFIDL_DEFAULT), u"(none)") << "a printer is no file-system path";
  // The path opens the printer through its share name.
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(path, &printer, nullptr)) << GetLastError();
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> record(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, record.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W *>(record.data())->pPrinterName), u"Office Laser");
  ClosePrinter(printer);
  std::u16string unshared = u"\\\\PRINTHOST\\Private";
  EXPECT_TRUE(OpenPrinterW(unshared.data(), &printer, nullptr)) << "a printer's own name still opens it";
  ClosePrinter(printer);
  std::u16string no_share = u"\\\\PRINTHOST\\nothing";
  EXPECT_FALSE(OpenPrinterW(no_share.data(), &printer, nullptr));
  WCHAR small[8];
  EXPECT_FALSE(SHGetPathFromIDListEx(pidl, small, 8, GPFIDL_UNCPRINTER)) << "a buffer too small";
  CoTaskMemFree(pidl);

  // Double-clicking a printer chooses it too; Cancel gives nothing and leaves the caller's buffer.
  qv::ui_test::on_dialog_caption(u"Browse For Printer", [&](HWND dlg) {
    HWND tree = GetDlgItem(dlg, kTree);
    ASSERT_TRUE(qv::ui_test::choose_list_item(tree, 2));
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(kTree, LBN_DBLCLK), reinterpret_cast<LPARAM>(tree));
  });
  pidl = SHBrowseForFolderW(&info);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(PathOf(pidl, GPFIDL_UNCPRINTER), u"\\\\PRINTHOST\\Front");
  ILFree(pidl);
  std::copy_n(u"unchanged", 10, display);
  qv::ui_test::on_dialog_caption(u"Browse For Printer", [&](HWND dlg) {
    ASSERT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(dlg, kTree), 3));
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(std::u16string(display), u"unchanged");
}

struct Heard {
  std::vector<std::string> log;
  bool refuse_ok = false;
};

int CALLBACK Listener(HWND dlg, UINT msg, LPARAM value, LPARAM data) {
  auto &heard = *reinterpret_cast<Heard *>(data);
  if (msg == BFFM_INITIALIZED) {
    heard.log.push_back("init");
    SetWindowTextW(dlg, u"Printer Lookup");
    SendMessageW(dlg, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(u"\\\\printhost\\LASER2"));
  } else if (msg == BFFM_SELCHANGED) {
    WCHAR path[MAX_PATH];
    const bool printer = SHGetPathFromIDListEx(reinterpret_cast<PCIDLIST_ABSOLUTE>(value), path, MAX_PATH,
                                               GPFIDL_UNCPRINTER);
    heard.log.push_back("sel " + (printer ? qv::to_utf8(path) : std::string("-")));
    if (heard.refuse_ok) SendMessageW(dlg, BFFM_ENABLEOK, 0, 0);
  }
  return 0;
}

// The callback renames the dialog and chooses a printer by path as it opens, hears every selection with its
// item list, and may keep OK off; the network's location names no path; a root at the computer starts there.
TEST_F(BrowseTest, TheCallbackHearsAndSteersTheDialog) {
  AddPrinters({{u"Office Laser", u"laser2"}});
  Heard heard;
  info.lpfn = Listener;
  info.lParam = reinterpret_cast<LPARAM>(&heard);
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, const_cast<PIDLIST_ABSOLUTE *>(&info.pidlRoot)),
            S_OK);
  WCHAR path[MAX_PATH];
  EXPECT_FALSE(SHGetPathFromIDListW(info.pidlRoot, path)) << "the network is a place without a path";
  qv::ui_test::on_dialog_caption(u"Printer Lookup", [&](HWND dlg) {
    EXPECT_EQ(qv::ui_test::selection(GetDlgItem(dlg, kTree)), 2);
    EXPECT_TRUE(OkEnabled(dlg));
    heard.refuse_ok = true;
    ASSERT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(dlg, kTree), 1));
    ASSERT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(dlg, kTree), 2));
    EXPECT_FALSE(OkEnabled(dlg)) << "the callback has the last word";
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(heard.log, (std::vector<std::string>{"init", "sel \\\\PRINTHOST\\laser2", "sel -",
                                                 "sel \\\\PRINTHOST\\laser2"}));
  CoTaskMemFree(const_cast<PIDLIST_ABSOLUTE>(info.pidlRoot));

  // Browsing for a computer: it comes back, and it is no path either; as a root it starts the tree there.
  info.lpfn = nullptr;
  info.pidlRoot = nullptr;
  info.ulFlags = BIF_BROWSEFORCOMPUTER;
  qv::ui_test::on_dialog_caption(u"Browse For Computer", [&](HWND dlg) {
    ASSERT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(dlg, kTree), 2));
    EXPECT_FALSE(OkEnabled(dlg));
    ASSERT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(dlg, kTree), 1));
    EXPECT_TRUE(OkEnabled(dlg));
    qv::ui_test::click_item(dlg, IDOK);
  });
  PIDLIST_ABSOLUTE computer = SHBrowseForFolderW(&info);
  ASSERT_NE(computer, nullptr);
  EXPECT_EQ(std::u16string(display), u"PRINTHOST");
  EXPECT_EQ(PathOf(computer, GPFIDL_UNCPRINTER), u"(none)");
  info.ulFlags = BIF_BROWSEFORPRINTER;
  info.pidlRoot = computer;
  qv::ui_test::on_dialog_caption(u"Browse For Printer", [&](HWND dlg) {
    EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"\\\\PRINTHOST", u"\\\\PRINTHOST\\laser2"}));
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  CoTaskMemFree(computer);
}

// Nothing shared: the network and the computer, OK never offered. A folder browse is refused at once.
TEST_F(BrowseTest, NothingSharedAndFolderBrowsing) {
  AddPrinters({{u"Private", u""}});
  qv::ui_test::on_dialog_caption(u"Browse For Printer", [&](HWND dlg) {
    EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"", u"\\\\PRINTHOST"}));
    ASSERT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(dlg, kTree), 1));
    EXPECT_FALSE(OkEnabled(dlg));
    qv::ui_test::press_key(dlg, VK_ESCAPE);
  });
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  SetLastError(0);
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
}

}  // namespace
