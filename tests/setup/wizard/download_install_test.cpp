// Install over a newer driver accepted on the setup menu: the signed package comes from a loopback site under
// the download page, whose bar moves at most once per 10 ms of a test clock and which closes on the worker's
// end however close behind the last move it comes; a package that cannot be had, or whose driver is not newer
// than the media's, falls back to the media.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../support/peers/http_peer.h"
#include "commctrl.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/printer_entry.h"
#include "engine/setup_mang.h"
#include "engine/unf_mang.h"
#include "qv/window_capture.h"
#include "wizard/first_pages.h"
#include "wizard/page_mang.h"
#include "wizard/progress_pages.h"
#include "wizard/selection_pages.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard_fixture.h"
#include "read_file.h"

namespace downloadtest {

namespace fs = std::filesystem;
using qv::ui_test::click_item;

void WriteHost(const fs::path &file, const std::string &bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Bytes that do not compress, so the cabinet stays large enough for many 4096-byte reads.
std::string Noise(size_t size) {
  std::string out(size, '\0');
  unsigned v = 12345;
  for (char &c : out) {
    v = v * 1103515245u + 12345u;
    c = static_cast<char>(v >> 16);
  }
  return out;
}

// The driver's description file (its uninstall information) with its date and version.
std::string Description(const std::string &date_and_version) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nDriverVer=" + date_and_version +
         "\r\n[DriverInfo]\r\nDriverName=QV PCL XL\r\nDriverCode=0409\r\n";
}
// The media's copy of the driver.
constexpr const char *kMediaDriver = "11/20/2026,1.0.0";

// The site: the packages signed by the media's publisher and by another one, and the newer Driver.ini whose
// one driver points at `package`. The newer package's driver is newer than the media's; the publisher's
// older.cab and same.cab bring the same files with a driver older than and as new as the media's.
struct Site {
  fs::path dir = qvtest::root() / "site";
  bool made = false;
  std::string bulk = Noise(160 * 1024);
  Site() {
    fs::current_path(qvtest::root());  // an earlier case's program folder may be gone
    const fs::path content = qvtest::root() / "package-content";
    WriteHost(content / "Drivers/VS64/QVPCLXL.inf", "newer inf\n");
    WriteHost(content / "Drivers/VS64/QVBULK.DAT", bulk);
    WriteHost(content / "Drivers/VS64/QVUNINST.INI", Description("01/05/2027,1.1.0"));
    std::string others;
    for (const auto &[name, driver] : {std::pair{"older", "10/01/2026,1.2.0"}, std::pair{"same", kMediaDriver}}) {
      const fs::path folder = qvtest::root() / (std::string("package-") + name);
      WriteHost(folder / "Drivers/VS64/QVPCLXL.inf", "newer inf\n");
      WriteHost(folder / "Drivers/VS64/QVBULK.DAT", bulk);
      WriteHost(folder / "Drivers/VS64/QVUNINST.INI", Description(driver));
      others += std::string(" ") + name + "=" + folder.string();
    }
    const std::string script = (qvtest::source_dir() / "tests/setup/engine/make_packages.sh").string();
    std::string out;
    made = qvtest::run("sh " + script + " " + dir.string() + " " + content.string() + others, &out) == 0;
    EXPECT_TRUE(made) << out;
  }
  void Offer(const std::u16string &package) const {
    WriteHost(dir / "Driver.ini",
              "[Common]\r\nPrinterName=QV Page Printer\r\nDriverDate=20270105-1\r\nComponentNum=1\r\nCompDefault=1\r\n"
              "DriverCodes=0409\r\nSearchUSBID=0FE1,0123\r\nSearchSNMPID=1.3.6.1.4.1.57013.1.1\r\n[Comp.1]\r\n"
              "Name=PCL XL driver (web)\r\nType=inf\r\nDriverName=QV PCL XL\r\nInfPath=Drivers\\VS64\r\n"
              "SrcDir=Drivers\\VS64\r\nUninstInfo=QVUNINST.INI\r\nCompDate=20270105-1\r\nCompVer=1.1\r\nCompURL=" +
                  qv::to_utf8(package) + "\r\n");
  }
  // The machine trusts the test authority; the media name their publisher.
  void Trust(const std::u16string &media) const {
    const fs::path root = wiztest::HostPath(u"C:\\Windows\\System32\\CertStore\\Root");
    fs::create_directories(root);
    fs::copy_file(dir / "Root.cer", root / "test.cer", fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "Publisher.cer", wiztest::HostPath(media + u"\\Driver\\Publisher.cer"),
                  fs::copy_options::overwrite_existing);
  }
};

std::u16string Media() {
  const std::u16string media = wiztest::MakeMedia();
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
  for (const auto &[key, text] : {std::pair{u"Item", u"Item"}, {u"Content", u"Content"}, {u"IPrtPath", u"Printers"},
                                  {u"IDrvLang", u"Language"}, {u"IComponents", u"Components"}})
    WritePrivateProfileStringW(u"UI.Install", key, text, lang.c_str());
  WritePrivateProfileStringW(u"UI.Downloading", u"Title", u"Downloading", lang.c_str());
  WritePrivateProfileStringW(u"UI.Downloading", u"Subject", u"Fetching the newer driver", lang.c_str());
  WritePrivateProfileStringW(u"UI.Downloading", u"NoNewerComponent", u"No newer driver", lang.c_str());
  WritePrivateProfileStringW(u"UI.Downloading", u"DownloadFailed", u"The newer driver could not be had",
                             lang.c_str());
  WritePrivateProfileStringW(u"UI.ALL", u"Abort", u"Stopped", lang.c_str());
  // The driver's description file beside its INF, in the INF's folder.
  WritePrivateProfileStringW(u"Comp.1", u"InfPath", u"Drivers\\VS64", (media + u"\\Driver\\Driver.ini").c_str());
  WriteHost(wiztest::HostPath(media + u"\\Driver\\Drivers\\VS64\\QVUNINST.INI"), Description(kMediaDriver));
  return media;
}


// What the download page's bar was told, with the clock then.
struct Move {
  DWORD clock;
  int position;
};
std::vector<Move> g_moves;
WNDPROC g_bar_proc = nullptr;
std::function<void(int position)> g_on_move;
DWORD g_clock = 1000;
int g_readings = 0;
LRESULT CALLBACK RecordingBar(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PBM_SETPOS && g_readings > 0) {
    g_moves.push_back({g_clock, static_cast<int>(wparam)});
    if (g_on_move) g_on_move(static_cast<int>(wparam));
  }
  return CallWindowProcW(g_bar_proc, bar, message, wparam, lparam);
}

// The download page's bar, recorded from the page's first report on: the worker may report before the page's
// script runs, so the clock's first reading (on the page's thread, just before the bar is told) hooks it.
HWND g_hooked_bar = nullptr;
void HookDownloadBar() {
  HWND page = FindWindowW(nullptr, u"Downloading");
  HWND bar = page ? GetDlgItem(page, IDC_DOWNLOAD_PROGRESS) : nullptr;
  if (!bar || bar == g_hooked_bar) return;
  g_hooked_bar = bar;
  g_bar_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingBar)));
}

// The test clock: every reading is 4 ms after the one before, so the bar may move at every third report.
DWORD StepClock() {
  HookDownloadBar();
  ++g_readings;
  return g_clock += 4;
}

// The wizard from the licence to the install review: the menu's newer-driver button answered yes, one USB
// printer found. The installing page's thread is the script's.
struct Wizard {
  SelectionPages pages;
  PageMang &m = ThePageMang();
  std::u16string media = Media();
  int downloading_pages = 0, installs = 0;
  std::u16string installed_from;  // the folder of the first driver when the install started
  Wizard() {
    wiztest::ResetApp(media);
    SetupMang::SetProgramLocation(media, u"Setup.exe");
    m = PageMang();
    AttachFirstPages();
    AttachSelectionPages(m, pages);
    AttachProgressPages();
    AttachPageMangToFrame();
    DrvMang &engine = TheDrvMang();
    engine.usb_search_busy = engine.snmp_search_busy = true;
    engine.SetSNMPSearchUC(FALSE, nullptr, nullptr);
    engine.AddPrinterEntry(nullptr);
    PageDownloading::tick_source = StepClock;
    g_readings = 0;
    g_moves.clear();
    g_hooked_bar = nullptr;
    InstallThreadStarter() = [this](HWND page) {
      ++installs;
      const ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
      installed_from = static_cast<const DRVINI_COMP_INF &>(*set.components[0]).source_dir;
      return PostMessageW(page, DrvMangMessageId(kMsgInstallF), 2, 0) ? 1 : 0;
    };
    qv::ui_test::on_dialog(IDD_DOWNLOADING, [this](HWND page) {
      ++downloading_pages;
      // Esc does nothing: the bar's moves after it show the page stayed.
      qv::ui_test::press_key(page, VK_ESCAPE);
      HookDownloadBar();
    });
  }
  ~Wizard() {
    TheFramePageHooks() = FramePageHooks();
    DrvMang &engine = TheDrvMang();
    engine.usb_search_busy = engine.snmp_search_busy = false;
    engine.AddPrinterEntry(nullptr);
    engine.downloaded_current = 0;
    PageDownloading::tick_source = GetTickCount;
    InstallThreadStarter() = [](HWND window) { return TheDrvMang().StartInstallThread(window); };
    TheNewerDriverFlag() = false;
    UnfTableSelector() = 0;
    g_on_move = nullptr;
  }
  void Run(const std::u16string &site_ini, const std::function<void(HWND frame)> &script) {
    int ran = 0;
    qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
      m.OnPageCommand(1006);
      if (m.current_step == 32) m.OnPageCommand(1143);
      ASSERT_EQ(m.current_step, 22);
      TheDrvMang().GetCurrentComponentSet().url = site_ini;
      qv::ui_test::answer_message_box_containing(u"exists", IDYES);
      click_item(TheMenuPage().hwnd(), IDC_MENU_LATEST);
      ASSERT_TRUE(TheNewerDriverFlag()) << "the newer driver was accepted";
      m.OnPageCommand(1143);
      ASSERT_EQ(m.current_step, 1);
      PrinterEntry usb;
      usb.connection_type = kConnUsb;
      usb.display_name = DupText(u"QV 410");
      usb.address = DupText(u"USB002");
      SendMessageW(pages.select.hwnd(), DrvMangMessageId(kMsgSearchUsb), 1, reinterpret_cast<LPARAM>(&usb));
      click_item(pages.select_bar.hwnd(), 1025);
      click_item(pages.install_set_bar.hwnd(), 1195);
      ASSERT_EQ(m.current_step, 2);
      script(frame);
      ++ran;
      if (IsWindow(frame)) EndDialog(frame, IDCANCEL);
    });
    TheApp().InitInstance(u"Setup.exe");
    EXPECT_EQ(ran, 1);
  }
  std::vector<std::u16string> Summary() const {
    HWND list = GetDlgItem(pages.install.hwnd(), 1014);
    std::vector<std::u16string> out;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
      WCHAR text[256] = {};
      LVITEMW item{};
      item.iSubItem = 1;
      item.pszText = text;
      item.cchTextMax = 256;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
      out.push_back(text);
    }
    return out;
  }
};

bool Contains(const std::vector<std::u16string> &rows, const std::u16string &text) {
  return std::find(rows.begin(), rows.end(), text) != rows.end();
}

// The package arrives in many reports; the bar moves at the first and then once 10 ms of the clock have passed
// since its last move, the rest dropped; the end closes the page 4 ms after a move and the install goes on
// with the downloaded driver, unpacked over the media's files.
TEST(DownloadOnInstall, SignedPackageUnderTheDownloadPage) {
  Site site;
  ASSERT_TRUE(site.made);
  peers::HttpPeer http(false, site.dir.string());
  Wizard w;
  site.Trust(w.media);
  site.Offer(http.url("/files/publisher.cab"));
  qv::ui_test::answer_message_box(IDOK);
  const fs::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  fs::create_directories(out);
  bool pictured = false;
  g_on_move = [&](int position) {
    if (position < 50 || pictured) return;
    pictured = true;
    HWND page = FindWindowW(nullptr, u"Downloading");
    EXPECT_TRUE(page && qv::user::write_window_png(page, out / "downloading.png"));
  };
  w.Run(http.url("/files/Driver.ini"), [&](HWND) {
    EXPECT_TRUE(Contains(w.Summary(), u"PCL XL driver (web)"));
    click_item(w.pages.install_bar.hwnd(), 1030);
    EXPECT_EQ(w.downloading_pages, 1);
    EXPECT_EQ(w.installs, 1) << "the install went on after the download";
    EXPECT_EQ(w.m.current_step, 3);
  });
  const std::u16string latest = TheSetupMang().GetLatestDriverDir();
  EXPECT_EQ(w.installed_from, latest + u"\\Drivers\\VS64");
  const fs::path unpacked = wiztest::HostPath(latest + u"\\Drivers\\VS64");
  EXPECT_EQ(qvtest::read_file(unpacked / "QVPCLXL.inf"), "newer inf\n");
  EXPECT_TRUE(qvtest::read_file(unpacked / "QVBULK.DAT") == site.bulk) << "the package's bytes, whole";
  EXPECT_TRUE(fs::exists(unpacked / "QVPCLXL.unf")) << "the media's files stay beside the package's";

  // About 40 reports of 4096 bytes: every third one moved the bar, each move 12 ms after the one before.
  ASSERT_GE(g_readings, 30);
  ASSERT_EQ(g_moves.size(), static_cast<size_t>((g_readings + 2) / 3));
  for (size_t i = 1; i < g_moves.size(); ++i) {
    EXPECT_EQ(g_moves[i].clock - g_moves[i - 1].clock, 12u);
    EXPECT_GT(g_moves[i].position, g_moves[i - 1].position);
  }
  EXPECT_LE(g_moves.back().position, 100);
  EXPECT_TRUE(pictured);
  EXPECT_EQ(wiztest::BoxTexts(), (std::vector<std::u16string>{u"(Newer Driver exists.)", u"Stopped"}))
      << "the download tells nothing; the script's install reported a failure";
}

// A package cut short reports its own error and changes nothing more: the media's drivers come back to the
// summary and a second Install installs them. A package of another publisher is refused before it is
// unpacked, and one of the media's publisher whose driver is older than or as new as the media's is no update:
// the user is told and the program starts again, the media's drivers in the summary.
TEST(DownloadOnInstall, APackageThatCannotBeHadFallsBackToTheMedia) {
  Site site;
  ASSERT_TRUE(site.made);
  peers::HttpPeer http(false, site.dir.string());
  const std::string restarted = (qvtest::root() / "restarted.out").string();
  setenv("QV_UINSEXEC_OUT", restarted.c_str(), 1);
  struct Case {
    const char *what;
    const char *package;
    const char16_t *told;  // the last message box
    bool restart;
  } cases[] = {
      {"cut short", "/short", u"The download broke off", false},
      {"another publisher", "/files/other.cab", u"The newer driver could not be had", true},
      // Signed by the media's publisher, but not newer than the media's driver: no update.
      {"an older driver", "/files/older.cab", u"No newer driver", true},
      {"a driver as new", "/files/same.cab", u"No newer driver", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(restarted);
    Wizard w;
    site.Trust(w.media);
    site.Offer(http.url(c.package));
    qv::ui_test::answer_message_box(IDOK);
    w.Run(http.url("/files/Driver.ini"), [&](HWND frame) {
      // The restart starts the program's command line again: here a stand-in that writes what it was given.
      TheApp().command_line = u"\"" + qv::windows_path(QV_UINSEXEC_FIXTURE) + u"\" Setup.ini";
      click_item(w.pages.install_bar.hwnd(), 1030);
      EXPECT_EQ(w.downloading_pages, 1);
      EXPECT_EQ(w.installs, 0);
      EXPECT_EQ(w.m.current_step, 2) << "the step stays for another Install";
      EXPECT_FALSE(TheNewerDriverFlag());
      EXPECT_EQ(TheDrvMang().downloaded_current, 0);
      EXPECT_TRUE(Contains(w.Summary(), u"PCL XL driver")) << "the media's drivers";
      EXPECT_FALSE(Contains(w.Summary(), u"PCL XL driver (web)"));
      const auto boxes = wiztest::BoxTexts();
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().rfind(c.told, 0), 0u) << qv::to_utf8(boxes.back());
      EXPECT_EQ(boxes.size(), 2u) << "the menu's question and one message";
      if (c.restart) return;
      click_item(w.pages.install_bar.hwnd(), 1030);
      EXPECT_EQ(w.downloading_pages, 1) << "nothing is fetched again";
      EXPECT_EQ(w.installs, 1);
      EXPECT_EQ(w.installed_from, w.media + u"\\Driver\\Drivers\\VS64");
      (void)frame;
    });
    const fs::path scratch = wiztest::HostPath(TheSetupMang().GetLatestDriverDir() + u"\\Drivers\\VS64");
    EXPECT_FALSE(fs::exists(scratch / "QVBULK.DAT")) << "nothing of the refused package was unpacked";
    std::string line;
    for (int i = 0; i < 500 && c.restart && line.empty(); ++i) {
      line = qvtest::read_file(restarted);
      if (line.empty()) Sleep(10);
    }
    if (c.restart)
      EXPECT_EQ(line.substr(0, line.find('\n')),
                qv::to_utf8(u"\"" + qv::windows_path(QV_UINSEXEC_FIXTURE) + u"\" Setup.ini /Restart"));
    else
      EXPECT_FALSE(fs::exists(restarted));
  }
  unsetenv("QV_UINSEXEC_OUT");
}

// A clock that reads 0 at the first report: that report shows, and the next within 10 ms is still dropped.
DWORD g_fixed_clock = 0;
DWORD FixedClock() { return g_fixed_clock; }
TEST(DownloadPageClock, AFirstReportAtTickZeroStillThrottles) {
  wiztest::ResetApp(u"C:\\media");
  InitCommonControls();
  PageDownloading::tick_source = FixedClock;
  std::vector<int> positions;
  PageDownloading page;
  qv::ui_test::on_dialog(IDD_DOWNLOADING, [&](HWND dialog) {
    for (const auto &[tick, value] : {std::pair<DWORD, unsigned>{0, 10}, {5, 20}, {10, 30}}) {
      g_fixed_clock = tick;
      page.SetDownloadProgress(value);
      positions.push_back(static_cast<int>(SendDlgItemMessageW(dialog, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0)));
    }
    page.SetDownloadProgress(0xFFFFFFFFu);
  });
  EXPECT_EQ(page.RunModal(), IDOK);
  EXPECT_EQ(positions, (std::vector<int>{10, 10, 30}));
  PageDownloading::tick_source = GetTickCount;
}

}  // namespace downloadtest
