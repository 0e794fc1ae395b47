// The USB side of the engine over the stand-in USB library: the search keeps only supported devices with a
// port, and the wait for the devices' set-up ends when they are configured, without the library, or at its bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../setuplib/os_version.h"
#include "engine/drv_mang.h"
#include "engine/install_thread.h"
#include "engine/os_type.h"
#include "engine/search_threads.h"
#include "qv/text.h"
#include "usb_fixture.h"

namespace {

// Holds copies of an entry's fields, with the texts as UTF-8, so the checks can read them after
// the message that carried the entries has returned.
struct Found {
  std::string address, display_name;
  bool installed;
  LONG connection_type;
};

// One element per search message received. A report that lists no device still adds an empty
// element, so the outer size tells "reported nothing" from "did not report".
std::vector<std::vector<Found>> g_reports;

// The search page, on the test's own thread: SendMessageW reaches it directly.
LRESULT CALLBACK PageProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Creating and destroying the window also sends messages here; they must reach DefWindowProcW
  // and leave no report.
  if (msg != DrvMangMessageId(kMsgSearchUsb)) return DefWindowProcW(h, msg, w, l);
  std::vector<Found> report;
  const auto *entries = reinterpret_cast<const PrinterEntry *>(l);
  // The message carries the entry count in w and the first entry's address in l; a null address
  // gives an empty report whatever the count.
  for (WPARAM i = 0; entries && i < w; ++i)
    report.push_back({qv::to_utf8(entries[i].address), qv::to_utf8(entries[i].display_name), entries[i].installed,
                      entries[i].connection_type});
  g_reports.push_back(report);
  return 0;
}

class UsbEngine : public testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(5, 1);
    ResetOsTypeCache();
    manager_.media_set.name = u"QV Page Printer";
    usbtest::ListUsbIds(manager_.media_set);
    g_reports.clear();
  }
  void TearDown() override {
    // The caches outlive the fixture, so they are dropped here to keep the version set in SetUp
    // from reaching later tests.
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
  DrvMang manager_;
};

TEST_F(UsbEngine, SearchKeepsSupportedDevicesWithAPort) {
  usbtest::UsbLibrary usb;
  WNDCLASSW wc{};
  wc.lpfnWndProc = PageProc;
  wc.lpszClassName = u"QvUsbSearchPage";
  RegisterClassW(&wc);
  HWND page = CreateWindowExW(0, u"QvUsbSearchPage", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  manager_.search_window = page;
  // Each line of devices gives vendor, product, port and model text, with "-" for a port or model
  // that is absent. In the first case 0005 passes with any model but needs a port, while 0007
  // passes only with the exact text "QV 7", which leaves USB001 and USB003.
  struct Case {
    const char *devices;
    std::vector<std::string> addresses;
  } cases[] = {
      {"device 04b8 0005 USB001 Any model\n"
       "device 04b8 0006 USB002 Not listed\n"
       "device 04b8 0005 - No port\n"
       "device 04b8 0007 USB003 QV 7\n"
       "device 04b8 0007 USB004 QV 70\n"  // the listed model text is the whole text
       "device 04b8 0007 USB005 -\n"
       "device 1111 0005 USB006 Other vendor\n",
       {"USB001", "USB003"}},
      {"device 04b8 0006 USB002 Not listed\n", {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    usb.Devices(c.devices);
    g_reports.clear();
    threadSrchUSB(&manager_);
    // Must stop the test on failure, because g_reports[0] is read next.
    ASSERT_EQ(g_reports.size(), 1u) << c.devices;
    std::vector<std::string> addresses;
    for (const Found &f : g_reports[0]) {
      addresses.push_back(f.address);
      // The name shown comes from the media set, not from the model text the device gives.
      EXPECT_EQ(f.display_name, "QV Page Printer");
      EXPECT_EQ(f.connection_type, kConnUsb);
      EXPECT_FALSE(f.installed) << "no queue prints there";
    }
    EXPECT_EQ(addresses, c.addresses) << c.devices;
    EXPECT_FALSE(manager_.usb_search_busy);
  }
  // Without the library the search still reports, empty.
  TheSetupMang().sub_dir_path = u"C:\\media\\none";
  g_reports.clear();
  threadSrchUSB(&manager_);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_TRUE(g_reports[0].empty());
  DestroyWindow(page);
}

TEST_F(UsbEngine, WaitForTheDevicesEndsWhenConfiguredWithoutLibraryOrAtItsBound) {
  struct Case {
    const char *devices;
    bool library;
    bool configured;
    int enumerations;
  } cases[] = {
      {"device 04b8 0005 USB001 Any model\n", true, true, 1},
      {"device 04b8 0006 USB002 -\ndevice 04b8 0005 USB001 M\n", true, true, 1},  // an unlisted device may lack it
      {"device 04b8 0005 USB001 -\n", true, false, 3},                             // still being set up
      {"", true, false, 3},                                                        // no device list yet
      {"device 04b8 0005 USB001 -\n", false, false, 0},
  };
  for (const auto &c : cases) {
    usbtest::UsbLibrary usb(c.library ? QV_USBLIB : nullptr);
    if (!c.library) TheSetupMang().sub_dir_path = u"C:\\media\\none";
    usb.Devices(c.devices);
    // The 3 bounds the tries: a listed device that stays without a model, or an empty list, is
    // enumerated three times before the wait gives false, while a configured one ends it at the
    // first.
    EXPECT_EQ(UsbDevicesConfigured(manager_.media_set, 3, 1), c.configured) << c.devices;
    EXPECT_EQ(usb.Enumerations(), c.enumerations) << c.devices;
  }
}

// The primary language is the low ten bits of a LANGID. 0x1009 has no row of its own and shares
// 0x09 with the first three rows, so the last of them, Australian, wins; 0x0809 matches exactly
// and stays British although a later row shares its language. 0x0407 has primary language 0x07,
// which no row has, so the result is null. Row order therefore matters.
TEST(MonitorLanguage, ExactRowElseLastOfThePrimaryLanguage) {
  std::vector<MonitorLanguage> table = {{0x0409, "English"}, {0x0809, "British"}, {0x0c09, "Australian"},
                                        {0x0411, "Japanese"}};
  struct Case {
    LANGID lang;
    const char *want;
  } cases[] = {{0x0809, "British"}, {0x1009, "Australian"}, {0x0411, "Japanese"}, {0x0407, nullptr}};
  for (const auto &c : cases) {
    LPCSTR got = MonitorLanguageName(table, c.lang);
    // A null result is turned into "(none)" first, since a std::string must not be built from a
    // null pointer.
    EXPECT_EQ(got ? std::string(got) : "(none)", c.want ? std::string(c.want) : "(none)") << c.lang;
  }
}

}  // namespace
