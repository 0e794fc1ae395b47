// The install thread over the media fixture's demo driver, reporting to a page window on a thread of its own
// that records the registered messages: a network entry and one on an existing port, the queues, the tools with "%L" and "%W",
// and a failing driver component; plus the command-line placeholders and the settings library's path rule.
#include "engine/install_thread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "../../platform/spooler/spooler_fixture.h"
#include "../setuplib/demo_media.h"
#include "../setuplib/os_version.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "setuplib/lt_state.h"

namespace {

struct Recorded {
  int message;  // DrvMangMessage
  long long value;
};

// The installing page: a window with the progress control 1086, handling the install messages on its thread.
class PageWindow {
 public:
  PageWindow() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return hwnd_ != nullptr; });
  }
  ~PageWindow() { thread_.join(); }  // the loop ends with the final message
  HWND hwnd() const { return hwnd_; }
  HWND control() const { return control_; }
  std::vector<Recorded> messages() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // The messages without the driver installation's own progress (MSG2 values above 0).
  std::vector<Recorded> steps() {
    std::vector<Recorded> out;
    for (const auto &r : messages())
      if (!(r.message == kMsgInstall2 && r.value > 0)) out.push_back(r);
    return out;
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto *self = reinterpret_cast<PageWindow *>(GetWindowLongPtrW(h, GWLP_USERDATA));
    for (int i = 0; self && i < kDrvMangMessageCount; ++i) {
      if (msg != DrvMangMessageId(static_cast<DrvMangMessage>(i))) continue;
      std::lock_guard lock(self->mutex_);
      self->seen_.push_back({i, static_cast<long long>(static_cast<LONG_PTR>(w) == -1 ? -1 : static_cast<long long>(w))});
      if (i == kMsgInstallF) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  void Run() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"QvInstallPage";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"QvInstallPage", u"Installing", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetTimer(h, 1, 500, nullptr);  // the page's animation: its loop is never idle
    HWND c = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, h, reinterpret_cast<HMENU>(1086), nullptr,
                             nullptr);
    {
      std::lock_guard lock(mutex_);
      hwnd_ = h;
      control_ = c;
    }
    ready_.notify_all();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(h);
  }
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  HWND hwnd_ = nullptr, control_ = nullptr;
  std::vector<Recorded> seen_;
};

class InstallThread : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(10, 0);
    ResetOsTypeCache();
    LTStartup();
    LayDemoMedia();
    ComponentSet &set = manager_.media_set;
    set.name = u"QV Page Printer";
    set.driver_codes[0] = 0x0409;
    set.driver_code_count = 1;
    auto c = std::make_unique<DRVINI_COMP_INF>();
    c->valid = 1;
    c->selected = 1;
    c->inf_path = u"C:\\media\\VS64\\QVPCLXL.inf";
    c->source_dir = u"C:\\media\\VS64";
    c->driver_name = u"QV RXT410";
    c->printer_add_name = u"QV RXT410";
    c->printer_add_suffix_name = u" (net)";
    set.components[0] = std::move(c);
    set.component_count = 1;
  }
  void TearDown() override {
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
  void AddTool(const std::string &command_line) {
    tools_ = std::make_unique<ComponentSet>();
    auto t = std::make_unique<DRVINI_COMP_TOOL>();
    t->valid = 1;
    t->kind = 1;
    t->selected = 1;
    t->command_line = qv::to_utf16(command_line);
    tools_->components[0] = std::move(t);
    tools_->component_count = 1;
  }
  void Run(PageWindow &page) {
    manager_.tool_list = tools_.release();
    ASSERT_EQ(manager_.StartInstallThread(page.hwnd()), 1);
  }
  DrvMang manager_;
  std::unique_ptr<ComponentSet> tools_;
};

TEST_F(InstallThread, NetworkAndPortEntriesWithTools) {
  // The tool records its arguments.
  std::filesystem::create_directories(*qv::host_path(u"C:\\tools"));
  std::string log = *qv::host_path(u"C:\\tools\\argv.txt");
  std::string tool = *qv::host_path(u"C:\\tools\\DriverCall.exe");
  std::ofstream(tool) << "#!/bin/sh\necho \"$@\" > '" << log << "'\n";
  chmod(tool.c_str(), 0755);
  AddTool("C:\\tools\\DriverCall.exe /lang:%L /wnd:%W %%L");

  PrinterEntry net, usb;
  net.connection_type = kConnAddress;
  net.address = DupText(u"10.0.0.5");
  net.device_name = DupText(u"rxt-lab");
  net.ipv4 = 0x0500000A;
  // A USB port exists only while its device is connected; the local port stands in for a second entry.
  usb.connection_type = kConnPort;
  usb.address = DupText(u"LPT1:");
  ASSERT_EQ(manager_.AddPrinterEntry(&net), 1);
  ASSERT_EQ(manager_.AddPrinterEntry(&usb), 1);
  HWND control;
  std::vector<Recorded> steps;
  {
    PageWindow page;
    control = page.control();
    Run(page);
    WaitForSingleObject(manager_.install_thread, INFINITE);
    steps = page.steps();
    EXPECT_GT(page.messages().size(), steps.size()) << "the driver installation reports its own progress";
  }
  std::vector<std::pair<int, long long>> want = {{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall3, 0},
                                                 {kMsgInstall3, 50}, {kMsgInstall3, 100}, {kMsgInstall4, 0},
                                                 {kMsgInstall4, -1}, {kMsgInstallF, 0}};
  std::string seen;
  for (const auto &r : steps) seen += std::to_string(r.message) + ":" + std::to_string(r.value) + " ";
  ASSERT_EQ(steps.size(), want.size()) << seen;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(steps[i].message, want[i].first) << i;
    EXPECT_EQ(steps[i].value, want[i].second) << i;
  }
  EXPECT_EQ(manager_.install_window, nullptr);

  const PrinterEntry &n = *manager_.printers.items[0];
  const PrinterEntry &u = *manager_.printers.items[1];
  ASSERT_EQ(n.driver_count, 1);
  EXPECT_TRUE(n.queue_created[0]);
  EXPECT_EQ(std::u16string(n.queue_names[0]), u"QV RXT410 (net)") << "a named device gets the suffix";
  EXPECT_TRUE(u.queue_created[0]);
  EXPECT_EQ(std::u16string(u.queue_names[0]), u"QV RXT410");
  HANDLE h = spltest::open(u"QV RXT410 (net)");
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pPortName), u"IP_10.0.0.5");
  ClosePrinter(h);

  std::ifstream args(log);
  std::string line;
  std::getline(args, line);
  char handle[16];
  std::snprintf(handle, sizeof handle, "%08x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(control)));
  EXPECT_EQ(line, std::string("/lang:0409 /wnd:") + handle + " %0409");
}

TEST_F(InstallThread, MissingInfEndsWithTheFailureAndNoQueue) {
  static_cast<DRVINI_COMP_INF &>(*manager_.media_set.components[0]).inf_path = u"C:\\media\\none\\x.inf";
  PrinterEntry net;
  net.connection_type = kConnAddress;
  net.address = DupText(u"10.0.0.6");
  manager_.AddPrinterEntry(&net);
  std::vector<Recorded> steps;
  {
    PageWindow page;
    Run(page);
    WaitForSingleObject(manager_.install_thread, INFINITE);
    steps = page.steps();
  }
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[1].message, kMsgInstall2);
  EXPECT_EQ(steps[2].message, kMsgInstall2);
  EXPECT_EQ(steps[2].value, -1);
  EXPECT_EQ(steps[3].message, kMsgInstallF);
  EXPECT_EQ(steps[3].value, 2);
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  EXPECT_EQ(needed, 0u) << "no queue was made";
}

TEST(InstallThreadParts, ToolPlaceholdersAndSettingsLibraryPaths) {
  struct Case {
    const char *command;
    DWORD code;
    const char *want;
  } cases[] = {
      {"tool.exe %L", 0x0409, "tool.exe 0409"},
      {"tool.exe %L %L", 0x00010409, "tool.exe 10409 10409"},
      {"tool.exe %W", 0x0409, "tool.exe 89abcdef"},  // the handle's low 32 bits
      {"tool.exe %X %", 0x0409, "tool.exe %X %"},
  };
  HWND control = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234589abcdefULL));
  for (const auto &c : cases) EXPECT_EQ(ExpandToolCommand(c.command, c.code, control), c.want) << c.command;

  SetWindowsVersion(10, 0);
  std::u16string ok = DriverIfLibraryPath(u"QVPDRJ1S.DLL");
  EXPECT_NE(ok.find(u"\\spool\\drivers\\"), std::u16string::npos) << qv::to_utf8(ok);
  EXPECT_EQ(ok.substr(ok.size() - 13), u"\\QVPDRJ1S.DLL");
  for (const char16_t *bad : {u"..\\evil.dll", u"C:\\evil.dll", u"sub/evil.dll", u"..", u""})
    EXPECT_EQ(DriverIfLibraryPath(bad), u"") << qv::to_utf8(bad);
  ResetOsTypeCacheA();
}

}  // namespace
