// The searches' record handling: the destination check by font lists, duplicate answers of one device per IP
// mode (answers without hardware address are not duplicates of each other), the entries built from answers,
// and the reports a search page receives.
#include "engine/search_threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "../setuplib/os_version.h"
#include "../snmp/net_snmp.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "media.h"

namespace {

// Builds one search answer. For IPv4, v4_address is the address in network byte order; for IPv6
// only its low byte is used, as the last byte of an fd00:: address, so 9 becomes fd00::9.
DrvSNMP_PrinterInfo Record(const char16_t *hw, bool v4, ULONG v4_address, const char16_t *name = u"",
                           const char16_t *description = u"") {
  DrvSNMP_PrinterInfo r{};
  if (v4) {
    r.Sender.V4.sin_family = AF_INET;
    r.Sender.V4.sin_addr.s_addr = v4_address;
  } else {
    r.Sender.V6.sin6_family = AF_INET6;
    r.Sender.V6.sin6_addr.s6_addr[0] = 0xfd;
    r.Sender.V6.sin6_addr.s6_addr[15] = static_cast<UCHAR>(v4_address);
  }
  // The length plus one takes the terminator along. The copy itself checks no bounds, so the texts
  // passed in must fit the record's fixed arrays.
  std::char_traits<char16_t>::copy(r.HardwareAddress, hw, std::char_traits<char16_t>::length(hw) + 1);
  std::char_traits<char16_t>::copy(r.DeviceName, name, std::char_traits<char16_t>::length(name) + 1);
  std::char_traits<char16_t>::copy(r.Description, description, std::char_traits<char16_t>::length(description) + 1);
  // Unused font slots hold -1. Left at zero, they would read as font number 0.
  std::fill(std::begin(r.PclFonts), std::end(r.PclFonts), -1);
  std::fill(std::begin(r.PsFonts), std::end(r.PsFonts), -1);
  return r;
}

TEST(DestCheck, FontListsChooseTheCode) {
  // The code list mixes blanks and commas and includes tokens that are not four characters long.
  // Code 00001 asks for the same PCL font as 0002, so trying it would change the second case's
  // result.
  std::u16string ini = mediatest::WriteFile(
      u"C:\\dest.ini",
      "[Dest]\r\nDestCodes=00001 0001,0002 02\r\nDestCond.0001=PS\r\nSupportPSFont.0001=100,200,1234\r\n"
      "DestCond.0002=PCLorPS\r\nSupportPCLFont.0002=300\r\nDestCond.00001=PCL\r\nSupportPCLFont.00001=300\r\n");
  struct Case {
    std::vector<LONG> pcl, ps;
    DWORD code;
  } cases[] = {
      {{}, {5, 200}, 0x0001},
      {{300}, {}, 0x0002},  // a five-character token is never tried
      {{300}, {200}, 0x0001},  // the first code that fits
      {{}, {1234}, 0},  // a font number of four digits is not in the list
      {{}, {}, 0},
  };
  for (const auto &c : cases) {
    // Record fills the font arrays with -1, so these copies replace just the leading slots and the
    // rest stay unused.
    DrvSNMP_PrinterInfo r = Record(u"", true, 1);
    std::copy(c.pcl.begin(), c.pcl.end(), r.PclFonts);
    std::copy(c.ps.begin(), c.ps.end(), r.PsFonts);
    EXPECT_EQ(CheckDestCode(&r, ini.c_str()), c.code);
  }
  // There is a condition for 0001 but no DestCodes line, so there is no code to try and the answer
  // is 0.
  std::u16string none = mediatest::WriteFile(u"C:\\nodest.ini", "[Dest]\r\nDestCond.0001=PS\r\n");
  DrvSNMP_PrinterInfo r = Record(u"", true, 1);
  r.PsFonts[0] = 100;
  EXPECT_EQ(CheckDestCode(&r, none.c_str()), 0u);

  // Condition 1 is met by a PCL font alone and 2 is not; 3 needs both kinds; 4 is content with a
  // PS font alone. The values 0 and 5 refuse even when both kinds fit.
  struct Match {
    int condition;
    bool pcl, ps, want;
  } matches[] = {{1, true, false, true}, {2, true, false, false}, {3, true, false, false}, {3, true, true, true},
                 {4, false, true, true}, {0, true, true, false},  {5, true, true, false}};
  for (const auto &m : matches) {
    DrvSNMP_PrinterInfo d = Record(u"", true, 1);
    if (m.pcl) d.PclFonts[0] = 7;
    if (m.ps) d.PsFonts[0] = 8;
    EXPECT_EQ(MatchDestFonts(&d, 1, m.condition, {7}, {8}), m.want) << m.condition << m.pcl << m.ps;
  }
  // This record meets condition 1, as the first row above shows, so the refusal below is due to
  // the code 0 alone.
  DrvSNMP_PrinterInfo d = Record(u"", true, 1);
  d.PclFonts[0] = 7;
  EXPECT_FALSE(MatchDestFonts(&d, 0, 1, {7}, {})) << "code 0";
  EXPECT_FALSE(MatchDestFonts(nullptr, 1, 1, {7}, {}));
}

TEST(DuplicateAnswers, ByIpModeAndHardwareAddress) {
  // One device answered over both protocols. Mode 46 prefers IPv4 and drops record 0; mode 64
  // prefers IPv6 and drops record 1.
  DrvSNMP_PrinterInfo both[] = {Record(u"02:00:00:0A:0B:0C", false, 5), Record(u"02:00:00:0A:0B:0C", true, 5)};
  EXPECT_TRUE(IsDuplicateAnswer(both, 2, 0, 46)) << "IPv4 first: the IPv6 answer goes";
  EXPECT_FALSE(IsDuplicateAnswer(both, 2, 1, 46));
  EXPECT_FALSE(IsDuplicateAnswer(both, 2, 0, 64));
  EXPECT_TRUE(IsDuplicateAnswer(both, 2, 1, 64));
  // Within one protocol the earlier answer stays, so record 1 goes and record 0 remains. Their IP
  // addresses differ: the hardware address is what identifies the device.
  DrvSNMP_PrinterInfo same[] = {Record(u"AA", true, 5), Record(u"AA", true, 6), Record(u"BB", true, 7)};
  EXPECT_FALSE(IsDuplicateAnswer(same, 3, 0, 46));
  EXPECT_TRUE(IsDuplicateAnswer(same, 3, 1, 46));
  EXPECT_FALSE(IsDuplicateAnswer(same, 3, 2, 46));
  DrvSNMP_PrinterInfo unknown[] = {Record(u"", true, 5), Record(u"", true, 6), Record(u"", false, 7)};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(IsDuplicateAnswer(unknown, 3, i, 46)) << i;
}

TEST(SnmpEntries, NamesAddressesAndOneEntryPerAddress) {
  SetWindowsVersion(10, 0);
  ResetOsTypeCache();
  DrvMang manager;
  manager.media_set.name = u"QV Page Printer";
  DrvSNMP_PrinterInfo records[] = {
      Record(u"AA", true, 0x0500000A, u"Printer with a long sysName 1234"),
      Record(u"BB", true, 0x0500000A, u"Same address"),
      Record(u"CC", true, 0x0600000A, u"", u"Described printer"),
      Record(u"DD", true, 0x0700000A),
      Record(u"EE", false, 9, u"six"),
  };
  records[0].DuplexState = 0;
  records[2].DuplexState = 1;
  int count = 0;
  // The result is one array allocated with new[], which the caller must release with delete[]. The
  // index list selects the records to use, and count receives the number of entries built.
  PrinterEntry *e = BuildSnmpEntries(manager, records, {0, 1, 2, 3, 4}, &count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::u16string(e[0].address), u"10.0.0.5");
  EXPECT_EQ(std::u16string(e[0].display_name), u"Printer with a long sysName 1234");
  EXPECT_EQ(std::u16string(e[0].printer_name), u"Printer with a long sysName 123");
  EXPECT_EQ(std::u16string(e[0].short_printer_name), u"Printer with a");
  EXPECT_EQ(e[0].duplex, 0);
  EXPECT_EQ(e[0].connection_type, kConnSnmp);
  EXPECT_EQ(e[0].owner, &manager);
  EXPECT_FALSE(e[0].installed);
  // The display name falls back in steps: the device name, then the description as here, then the
  // name of the component set as for the next entry.
  EXPECT_EQ(std::u16string(e[1].display_name), u"Described printer");
  EXPECT_EQ(e[1].printer_name, nullptr) << "UseSysDesc is off";
  EXPECT_EQ(e[1].duplex, 1);
  EXPECT_EQ(std::u16string(e[2].display_name), u"QV Page Printer");
  EXPECT_EQ(std::u16string(e[3].address), u"fd00::9");
  EXPECT_EQ(e[3].ipv4, 0u);
  EXPECT_EQ(e[3].ipv6[0], 0xfd);
  delete[] e;
  // With nothing selected there is no array to delete, and count is set back from 4 to 0.
  EXPECT_EQ(BuildSnmpEntries(manager, records, {}, &count), nullptr);
  EXPECT_EQ(count, 0);
  ResetOsTypeCache();
}

// The search page: records each report's kind and count on its own thread; ends after both reports.
class SearchPage {
 public:
  SearchPage() {
    // A window's messages are delivered to the thread that created it, so creation, message loop
    // and destruction all happen on this thread.
    thread_ = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"QvSearchPage";
      RegisterClassW(&wc);
      HWND h = CreateWindowExW(0, u"QvSearchPage", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      // Messages sent while the window is being created arrive before this pointer is set, which
      // is why Proc has to cope with a null page.
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetTimer(h, 1, 500, nullptr);  // the page's animation: its loop is never idle
      {
        // The handle is published only after the page pointer is attached, so no report can reach
        // a window that does not yet know its page.
        std::lock_guard lock(mutex_);
        hwnd_ = h;
      }
      ready_.notify_all();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(h);
    });
    std::unique_lock lock(mutex_);
    // The condition is tested under the lock, so it makes no difference whether the window is
    // ready before or after this wait begins.
    ready_.wait(lock, [this] { return hwnd_ != nullptr; });
  }
  // The loop ends with the second report, so a page must receive two of them before it can be
  // destroyed.
  ~SearchPage() { thread_.join(); }
  HWND hwnd() const { return hwnd_; }
  std::vector<std::pair<int, WPARAM>> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto *self = reinterpret_cast<SearchPage *>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // The message numbers are registered at run time and are not constants, so they are compared
    // in a loop and not in a switch.
    for (int kind : {kMsgSearchUsb, kMsgSearchSnmp}) {
      if (!self || msg != DrvMangMessageId(static_cast<DrvMangMessage>(kind))) continue;
      std::lock_guard lock(self->mutex_);
      self->reports_.push_back({kind, w});
      // This runs on the window's own thread, as PostQuitMessage must, because the quit message
      // goes to the calling thread's queue.
      if (self->reports_.size() == 2) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  // The thread is started in the constructor's body, when the members declared below already
  // exist. Started from an initializer, it could use the mutex before its construction.
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  HWND hwnd_ = nullptr;
  std::vector<std::pair<int, WPARAM>> reports_;
};

TEST(SearchThreads, UsbNotAllowedReportsAtOnceAndTheSnmpSearchStillRuns) {
  snmptest::SocketLibrary sockets;
  TheSetupMang().protocols = kProtoRaw;  // no usb
  qvsetup::g_snmpAgentPort = snmptest::free_port();  // nothing answers
  DrvMang manager;
  {
    SearchPage page;
    ASSERT_EQ(manager.StartSearchThreads(page.hwnd()), 1);
    ASSERT_EQ(manager.search_threads.size(), 1u) << "only the SNMP search runs";
    WaitForSingleObject(manager.search_threads[0], INFINITE);
    // The reports are read as soon as the search thread has ended, so the page must have handled
    // both by then; a message merely posted could still be waiting in its queue.
    auto reports = page.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::pair<int, WPARAM>{kMsgSearchUsb, 0}));
    EXPECT_EQ(reports[1], (std::pair<int, WPARAM>{kMsgSearchSnmp, 0}));
  }
  EXPECT_FALSE(manager.snmp_search_busy);
  qvsetup::g_snmpAgentPort = 161;
}

}  // namespace
