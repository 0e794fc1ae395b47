// The Configure page: the web-page address rule (against python3's urllib.parse; hostile texts open nothing),
// the input-tray cascade, the tab stop, and the page on the demo printer's real printer sheet (options with a
// single value left out, a tray value cascading into the stored device settings, Start Up without an address),
// with a PNG; and the document sheet's once-per-sheet warning for a device that checks users.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "auth_store.h"
#include "configure_page.h"
#include "demo_sheet_fixture.h"
#include "download_tool.h"
#include "devmode.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"

namespace configure_page_test {
namespace ui = qv::ui_test;
using qv::printer::CascadeInputTrays;
using qv::printer::DeviceWebPageUrl;

std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

std::string Shell(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// Every address the device link may hand over: what opens must be what a browser's URL parser reads back as
// that host, on port 80, at "/"; anything else opens nothing.
TEST(ConfigureWebPage, AddressesAgreeWithUrllibAndHostileTextsOpenNothing) {
  struct Case {
    const char *address;
    const char *host;  // urllib's hostname; null: nothing opens
  } cases[] = {
      {"192.168.10.20", "192.168.10.20"},
      {"fe80::1%3", "fe80::1"},
      {"2001:db8::42", "2001:db8::42"},
      {"::1", "::1"},
      {"printer.example.org", "printer.example.org"},
      {"rxt410", "rxt410"},
      {"", nullptr},
      {"host:8080", nullptr},
      {"evil.example/#", nullptr},
      {"a b", nullptr},
      {"user@host", nullptr},
      {"x\"&calc.exe", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3", nullptr},
      {"-bad.example", nullptr},
      {"bad-.example", nullptr},
      {"a..b", nullptr},
      {"[::1]", nullptr},
      {"javascript:alert(1)", nullptr},
      {"fe80::zz%1", nullptr},
      {"host/../../x", nullptr},
  };
  const std::string list = (qvtest::root() / "urls.txt").string();
  std::ofstream file(list);
  for (const Case &c : cases) {
    const std::u16string url = DeviceWebPageUrl(c.address);
    SCOPED_TRACE(c.address);
    EXPECT_EQ(url.empty(), c.host == nullptr) << Narrow(url);
    if (c.host) file << Narrow(url) << "\n";
  }
  file.close();
  const std::string parsed = Shell(
      "python3 -c \"import sys, urllib.parse as u\n"
      "for line in open(sys.argv[1]):\n"
      "  p = u.urlsplit(line.strip())\n"
      "  print(p.scheme, p.hostname, p.port, p.path, p.query, p.fragment, sep='|')\" " + list);
  std::istringstream lines(parsed);
  for (const Case &c : cases) {
    if (!c.host) continue;
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c.address;
    EXPECT_EQ(line, std::string("http|") + c.host + "|None|/||") << c.address;
  }
}

// An in-memory option list: each option's values, each value's number its position.
struct OptionFixture {
  std::vector<std::vector<OptionItem>> values;
  std::vector<DeviceOptionFeature> list;
  DeviceOptionBlock block{};
  explicit OptionFixture(const std::vector<std::pair<const char *, std::vector<const char *>>> &options) {
    values.reserve(options.size());
    LONG index = 0;
    for (const auto &[key, keys] : options) {
      std::vector<OptionItem> items(keys.size() + 1);
      for (size_t k = 0; k < keys.size(); ++k) {
        items[k].head.dwSize = sizeof(OptionItem);
        std::strncpy(items[k].head.szKey, keys[k], 31);
        items[k].head.nValue = LONG(k);
      }
      values.push_back(std::move(items));
      DeviceOptionFeature f{};
      f.dwSize = sizeof f;
      std::strncpy(f.szKey, key, 31);
      f.nIndex = index++;
      f.pValues = values.back().data();
      list.push_back(f);
    }
    list.push_back(DeviceOptionFeature{});
    block.OptionCount = DWORD(options.size());
  }
  DWORD Slot(size_t i) const { return block.Option[i]; }
};

TEST(ConfigureOptions, TrayCascade) {
  // The Part's cases: trays below an enabled one come in, trays above a disabled one go; OpInTrayUnit is 0;
  // an option without a matching value and other options stay.
  struct Case {
    const char *what;
    size_t changed;
    DWORD value;
    std::vector<DWORD> before, after;
  } cases[] = {
      {"OpInTray4 Ena enables 2 and 3", 3, 1, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0}},
      {"OpInTray3 Dis disables 4 and 5", 2, 0, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 1, 1}},
      {"OpInTrayUnit Dis disables every numbered tray", 0, 0, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 1}},
      {"OpInTray2 Ena touches nothing above", 1, 1, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OptionFixture f({{"OpInTrayUnit", {"DisOpInTrayUnit", "EnaOpInTrayUnit"}},
                     {"OpInTray2", {"DisOpInTray2", "EnaOpInTray2"}},
                     {"OpInTray3", {"DisOpInTray3", "EnaOpInTray3"}},
                     {"opintray4", {"disOpInTray4", "enaOpInTray4"}},
                     {"OpInTray5", {"DisOpInTray5", "EnaOpInTray5"}},
                     {"OpHDD", {"DisOpHDD", "EnaOpHDD"}},
                     {"OpInTray6", {"Installed", "Missing"}}});
    for (size_t i = 0; i < c.before.size(); ++i) f.block.Option[i] = c.before[i];
    f.block.Option[c.changed] = c.value;
    CascadeInputTrays(f.list.data(), &f.block, f.list[c.changed]);
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.Slot(i), c.after[i]) << "option " << i;
  }
}

TEST(ConfigureOptions, ListedOptionsAndTabStop) {
  OptionFixture f({{"OpHDD", {"DisOpHDD", "EnaOpHDD"}}, {"OpMachine", {"RXT410"}}});
  EXPECT_TRUE(qv::printer::IsListedDeviceOption(f.list[0]));
  EXPECT_FALSE(qv::printer::IsListedDeviceOption(f.list[1]));
  // An option past the block's 64 slots is never listed nor written.
  f.list[0].nIndex = 64;
  EXPECT_FALSE(qv::printer::IsListedDeviceOption(f.list[0]));
  EXPECT_FALSE(CascadeInputTrays(f.list.data(), &f.block, f.list[0]));
  EXPECT_EQ(qv::printer::OptionTabStop(100, MAKELONG(8, 16)), 60);
  EXPECT_EQ(qv::printer::OptionTabStop(100, MAKELONG(1, 16)), 410);
}

// The model's tool name is looked up under App Paths only as a plain file name.
TEST(DownloadTool, OnlyAPlainFileNameIsLookedUp) {
  struct Case {
    const char16_t *name;
    bool plain;
  } cases[] = {{u"QVDLMGR.EXE", true}, {u"dl tool.exe", true},     {u"", false},
               {u"..\\x.exe", false}, {u"tools\\x.exe", false}, {u"tools/x.exe", false},
               {u"C:x.exe", false},    {u"..", false}};
  for (const Case &c : cases) EXPECT_EQ(IsPlainToolFileName(c.name), c.plain) << Narrow(c.name);
}

class ConfigurePage : public DemoPrinterSheet {
 protected:
  // The printer sheet with `script` on its page `tab`, then `button` (OK or Cancel). The sheet stores through
  // its handle: an administrator's unless `user`.
  void Run(const std::function<void(HWND sheet, HWND page)> &script, const std::u16string &tab = u"Configure",
           int button = IDOK, bool user = false) {
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) return;
      HWND page = ShowTab(dlg, tab);
      if (page) script(dlg, page);
      ui::click_item(dlg, button);
    });
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer, user ? nullptr : &admin));
    PrinterProperties(nullptr, printer);
    ClosePrinter(printer);
  }
  void StoreOptions(const std::function<void(DeviceOptionBlock &)> &change) {
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer, &admin));
    DeviceSettingsBlock settings{};
    ASSERT_TRUE(ReadDeviceSettingsData(printer, &settings));
    change(settings.Options);
    ASSERT_TRUE(WriteDeviceSettingsData(printer, &settings));
    ClosePrinter(printer);
  }
  DeviceOptionBlock StoredOptions() {
    DeviceSettingsBlock settings{};
    EXPECT_TRUE(ReadDeviceSettingsData(printer_, &settings));
    return settings.Options;
  }
  static std::vector<std::u16string> Lines(HWND list) {
    std::vector<std::u16string> lines;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      lines.emplace_back(text);
    }
    return lines;
  }
  static int LineOf(HWND list, const std::u16string &name) {
    const auto lines = Lines(list);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(name + u"\t", 0) == 0) return int(i);
    return -1;
  }
};

TEST_F(ConfigurePage, ListsTheOptionsAndStoresACascadedTrayValue) {
  std::vector<std::u16string> lines, after;
  std::u16string combo;
  int valueAt = -1, widestName = 0;
  Run([&](HWND, HWND page) {
    HWND list = GetDlgItem(page, 1078);
    lines = Lines(list);
    // The values stand right of the widest name in the list's own font: on a short name's line the first
    // drawn pixel after the name is where its value begins.
    HDC dc = GetDC(list);
    HGDIOBJ font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    int shortName = 0;
    for (const std::u16string &line : lines) {
      const std::u16string name = line.substr(0, line.find(u'\t'));
      SIZE size{};
      GetTextExtentPoint32W(dc, name.c_str(), int(name.size()), &size);
      widestName = std::max<int>(widestName, size.cx);
      if (name == u"Tray 3") shortName = size.cx;
    }
    SelectObject(dc, font);
    ReleaseDC(list, dc);
    RECT row{};
    SendMessageW(list, LB_GETITEMRECT, WPARAM(LineOf(list, u"Tray 3")), reinterpret_cast<LPARAM>(&row));
    RECT outer{};
    GetWindowRect(list, &outer);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    HBITMAP shot = qv::user::capture_window(list);
    HDC shotDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldShot = SelectObject(shotDc, shot);
    const int dx = origin.x - outer.left, dy = origin.y - outer.top;
    const COLORREF background = GetPixel(shotDc, dx + row.right - 2, dy + row.top + 1);
    for (int x = row.left + shortName + 4; x < row.right && valueAt < 0; ++x)
      for (int y = row.top; y < row.bottom; ++y)
        if (GetPixel(shotDc, dx + x, dy + y) != background) {
          valueAt = x - row.left;
          break;
        }
    SelectObject(shotDc, oldShot);
    DeleteDC(shotDc);
    DeleteObject(shot);
    const int tray4 = LineOf(list, u"Tray 4");
    ASSERT_GE(tray4, 0);
    ASSERT_TRUE(ui::choose_list_item(list, tray4));
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1081), u"Installed"));
    after = Lines(list);
    combo = ui::text(GetDlgItem(page, 1081));
    SendMessageW(list, LB_SETTOPINDEX, 0, 0);
    InvalidateRect(list, nullptr, TRUE);
    ui::run_pending();
    qv::user::write_window_png(GetParent(page), qvtest::root() / "configure_page.png");
  });
  EXPECT_GE(valueAt, widestName) << "the values begin inside the names";
  // OpMachine has one value: no line. The others show their value after a tab.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Hard Disk\tNot Installed", u"User Authentication\tOff",
                                                 u"Account Track\tOff", u"Tray Unit\tNot Installed",
                                                 u"Tray 3\tNot Installed", u"Tray 4\tNot Installed"}));
  EXPECT_EQ(after, (std::vector<std::u16string>{u"Hard Disk\tNot Installed", u"User Authentication\tOff",
                                                 u"Account Track\tOff", u"Tray Unit\tInstalled",
                                                 u"Tray 3\tInstalled", u"Tray 4\tInstalled"}));
  const DeviceOptionBlock b = StoredOptions();
  EXPECT_EQ(DWORD{b.Option[4]}, 1u);
  EXPECT_EQ(DWORD{b.Option[5]}, 1u);
  EXPECT_EQ(DWORD{b.Option[6]}, 1u);
  EXPECT_EQ(DWORD{b.Option[0]}, 0u);
}

TEST_F(ConfigurePage, WithoutAnAddressStartUpIsDisabledAndTheWebPageOpensNothing) {
  qv::shell::clear_recorded_calls();
  bool startUpEnabled = true;
  std::u16string web;
  Run([&](HWND, HWND page) {
    startUpEnabled = IsWindowEnabled(GetDlgItem(page, 1842));
    web = ui::text(GetDlgItem(page, 1841));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1103, 0), 0);
  });
  EXPECT_FALSE(startUpEnabled);
  EXPECT_EQ(web, u"Printer Web Page");
  for (const auto &call : qv::shell::recorded_calls()) EXPECT_NE(call.api, "ShellExecuteW") << Narrow(call.file);
}

// Template 107 has no authentication switches: leaving the page keeps their fields; a switch it has is
// stored.
TEST_F(ConfigurePage, TheSettingsPageKeepsTheSwitchesItsTemplateLacks) {
  // The sheet's set-up runs once; it would store the model's defaults over the fixture.
  Run([](HWND, HWND) {}, u"Settings", IDCANCEL);
  StoreOptions([](DeviceOptionBlock &o) {
    o.nDeviceWord962 = 1;  // VerifyAuthentic
    o.nDeviceWord964 = 1;  // PopupAuthenticDlg
    o.DisplayConstMsg = 0;
  });
  bool hasVerify = true, hasPopup = true;
  Run([&](HWND sheet, HWND page) {
    hasVerify = GetDlgItem(page, 2189) != nullptr;
    hasPopup = GetDlgItem(page, 2190) != nullptr;
    ui::set_check(GetDlgItem(page, 1106), BST_CHECKED);
    qv::user::write_window_png(sheet, qvtest::root() / "settings_page.png");
    ShowTab(sheet, u"Configure");
  }, u"Settings");
  EXPECT_FALSE(hasVerify);
  EXPECT_FALSE(hasPopup);
  const DeviceOptionBlock b = StoredOptions();
  EXPECT_EQ(SHORT{b.nDeviceWord962}, 1);
  EXPECT_EQ(SHORT{b.nDeviceWord964}, 1);
  EXPECT_EQ(SHORT{b.DisplayConstMsg}, 1);
}

// Turning EMF spooling on asks to change settings; a refusal puts back the whole device-option block and the
// box; accepting keeps the switch.
TEST_F(ConfigurePage, ARefusedEmfChangeRestoresTheWholeBlock) {
  struct Case {
    int answer;
    SHORT stored;
  } cases[] = {{IDNO, 0}, {IDYES, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(c.answer);
    StoreOptions([](DeviceOptionBlock &o) {
      o.EMFSpool = 0;
      o.DisplayConstMsg = 1;
    });
    const DeviceOptionBlock before = StoredOptions();
    UINT shown = 99;
    bool asked = false;
    Run([&](HWND, HWND page) {
      ui::click_item(page, 2266);
      asked = !ui::message_boxes().empty();
      shown = IsDlgButtonChecked(page, 2266);
    }, u"Settings");
    EXPECT_TRUE(asked);
    EXPECT_EQ(shown, c.stored ? UINT(BST_CHECKED) : UINT(BST_UNCHECKED));
    const DeviceOptionBlock after = StoredOptions();
    EXPECT_EQ(SHORT{after.EMFSpool}, c.stored);
    if (!c.stored) {
      EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
  }
}

// Without the right to change the printer's settings the switches of the read-only list are disabled, the
// first-sheet switch is not.
TEST_F(ConfigurePage, WithoutTheRightOnlyTheFirstSheetSwitchStaysEnabled) {
  std::vector<std::pair<int, bool>> enabled;
  Run([&](HWND, HWND page) {
    for (int id : {2266, 1106, 1238, 1232, 1864}) enabled.emplace_back(id, IsWindowEnabled(GetDlgItem(page, id)) != 0);
  }, u"Settings", IDCANCEL, true);
  EXPECT_EQ(enabled, (std::vector<std::pair<int, bool>>{{2266, false}, {1106, false}, {1238, false}, {1232, false},
                                                         {1864, true}}));
}

// A device that checks users while the job names no usable user: the first document page warns, once per
// sheet; the public user, a recorded user with a name, or a middle-server device never warn.
TEST_F(ConfigurePage, TheDocumentSheetWarnsOnceWhenTheDeviceChecksUsersAndNoUserIsSet) {
  const std::u16string warning = u"The printer checks users, but no user is set.\nSet the user on the Basics page.";
  struct Case {
    const char *name;
    LONG authentication;  // position in DevUserAuthentication: 0 Dis, 1 Engin, 2 GeneralSV, 3 InterSV
    BYTE userType;
    const char16_t *user;
    int warnings;
  } cases[] = {
      {"device, recorded user without a name", 1, 1, u"", 1},
      {"server, recorded user without a name", 2, 1, u"", 1},
      {"device, no user type", 1, 2, u"", 1},
      {"device, public user", 1, 0, u"", 0},
      {"device, recorded user with a name", 1, 1, u"alice", 0},
      {"middle server", 3, 1, u"", 0},
      {"off", 0, 1, u"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);
    std::vector<BYTE> in(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)) + 64);
    ASSERT_GT(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(in.data()), nullptr,
                                  DM_OUT_BUFFER), 0);
    auto *dm = reinterpret_cast<DriverDevMode *>(in.data());
    // The printer's own default first: the device settings stored beside it count only with it.
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer, &admin));
    PRINTER_INFO_8W info{&dm->dm};
    EXPECT_TRUE(SetPrinterW(printer, 8, reinterpret_cast<BYTE *>(&info), 0));
    ClosePrinter(printer);
    StoreOptions([&](DeviceOptionBlock &o) {
      o.AutoAcquisition = 0;
      o.Option[2] = c.authentication;
    });
    dm->block.nUserType = c.userType;
    std::memset(dm->block.szUserName, 0, sizeof dm->block.szUserName);
    std::memcpy(dm->block.szUserName, c.user, std::char_traits<char16_t>::length(c.user) * sizeof(char16_t));
    SealDriverDevMode(dm);
    // The sheet reads the user from the user's store.
    ASSERT_TRUE(qv::auth::SaveAuthSettings(qv::auth::LibraryPlace(printer_), &dm->block));
    ui::on_dialog_class(u"#32770", [&](HWND sheet) {
      if (!IsSheet(sheet)) return;
      for (const char16_t *tab : {u"Layout", u"Quality", u"Basic"}) ShowTab(sheet, tab);
      ui::click_item(sheet, IDCANCEL);
    });
    std::vector<BYTE> out(in.size());
    DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                        reinterpret_cast<PDEVMODEW>(in.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
    int warned = 0;
    for (const ui::MessageBoxRecord &box : ui::message_boxes()) warned += box.text == warning;
    EXPECT_EQ(warned, c.warnings);
  }
}

}  // namespace configure_page_test
