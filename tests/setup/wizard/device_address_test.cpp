// The device address dialog over the wire, nothing stubbed between the dialog and the device. A printer at an
// automatic address (snmpd in a network namespace of the test's own, with a pass script standing in for its
// address objects) is in the select page's list; the wizard runs in another namespace joined to it by a
// bridge. The user selects the row, opens the dialog, types the twelve boxes and sets: the route to the
// automatic-address network appears on the wizard's side, the device records the four writes, and the
// printer is looked for at its new address, where it shows up (the dialog ends with OK) or never does (the
// message and Cancel).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../snmp/net_snmp.h"
#include "../snmp/netns.h"
#include "commctrl.h"
#include "engine/setup_mang.h"
#include "list_view_rows.h"
#include "qv/window_capture.h"
#include "selection_wizard.h"
#include "wizard/page_set_addr.h"
#include "read_file.h"

namespace {

namespace fs = std::filesystem;
using qv::ui_test::click_item;
using qv::ui_test::item_text;
using snmptest::NetnsLab;
using snmptest::Snmpd;
using namespace selecttest;
using namespace wiztest;

constexpr char kAutomaticAddress[] = "169.254.10.20";
constexpr const char16_t *kTyped[12] = {u"10", u"77", u"0", u"50", u"255", u"255", u"255", u"0",
                                        u"10", u"77", u"0", u"1"};
constexpr int kBoxes[12] = {1113, 1114, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123, 1124};
// What the device records, one line a write: the object, its type and value.
constexpr char kFourWrites[] =
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.6.1 integer 0\n"
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.4.1 ipaddress 255.255.255.0\n"
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.5.1 ipaddress 10.77.0.1\n"
    ".1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.3.1 ipaddress 10.77.0.50\n";

// The device: its lab address given up for an automatic one, reaching the wizard's network on the link as
// such devices do; snmpd answers with a model the media lists and takes the address objects through a
// script. With `moves` the script puts the new address on the device's link when the address itself is
// written, with the mask written before it.
class Device {
 public:
  Device(NetnsLab &lab, bool moves) : dir_(qvtest::root() / "device") {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string link = lab.link(0), ns = lab.agent(0);
    std::ofstream(dir_ / "pass.sh") << "#!/bin/sh\n"
                                       "d=" << dir_.string() << "\n"
                                       "[ \"$1\" = -s ] || exit 0\n"
                                       "echo \"$2 $3 $4\" >>$d/writes.log\n"
                                       "case \"$2\" in\n"
                                       "  *.1.1.1.4.1) echo \"$4\" >$d/mask;;\n"
                                       "  *.1.1.1.3.1) [ -f $d/moves ] && ip addr add \"$4/$(cat $d/mask)\" dev " << link
                                    << " >>$d/moves.log 2>&1;;\n"
                                       "esac\n"
                                       "exit 0\n";
    chmod((dir_ / "pass.sh").c_str(), 0755);
    if (moves) std::ofstream(dir_ / "moves") << "";
    std::string out;
    if (qvtest::run("ip -n " + ns + " addr flush dev " + link + " && ip -n " + ns + " addr add " + kAutomaticAddress +
                        "/16 dev " + link + " && ip -n " + ns + " route add default dev " + link + " 2>&1",
                    &out) != 0) {
      why_ = "could not give the device its automatic address: " + out;
      return;
    }
    {
      NetnsLab::Inside inside(ns);
      if (!inside.entered()) {
        why_ = "could not enter the device's namespace";
        return;
      }
      agent_ = std::make_unique<Snmpd>("qv-read",
                                       "rwcommunity qv-write default\n"
                                       "sysobjectid .1.3.6.1.4.1.57013.1.2\n"
                                       "sysname Printer-A\nsyslocation Room 7\nsysdescr QV page printer\n"
                                       "pass .1.3.6.1.4.1.57013.1.1.2.1.5.7.1 " + (dir_ / "pass.sh").string() + "\n",
                                       false, 161, "0.0.0.0");
    }
    bool ready = agent_->started();
    for (int i = 0; i < 60 && ready && !answers(lab); ++i) Sleep(100);
    if (!ready || !answers(lab)) why_ = "snmpd did not answer in the device's namespace: " + agent_->log();
  }
  const std::string &why() const { return why_; }
  std::string writes() const { return qvtest::read_file(dir_ / "writes.log"); }
  std::string moves_log() const { return qvtest::read_file(dir_ / "moves.log"); }

 private:
  bool answers(NetnsLab &lab) const {
    std::string out;
    return lab.run(lab.agent(0), "snmpget -v1 -c qv-read -t 0.3 -r 0 127.0.0.1 1.3.6.1.2.1.1.5.0 2>&1", &out) == 0;
  }
  fs::path dir_;
  std::unique_ptr<Snmpd> agent_;
  std::string why_;
};

std::string Shell(const std::string &command) {
  std::string out;
  qvtest::run(command + " 2>&1", &out);
  return out;
}

// The automatic-address switch is always read from Setup.ini as off; the select page offers the device
// address button only with it on, so the pages are made with it on.
void (*g_init_pages)(HWND, HWND, HWND) = nullptr;
void InitPagesWithAutomaticAddresses(HWND frame, HWND page, HWND bar) {
  TheSetupMang().auto_ip = 1;
  g_init_pages(frame, page, bar);
}

// The find worker's waits, as it asks for them (from its own thread); none is slept.
std::mutex g_waits_lock;
std::vector<DWORD> g_waits;

struct Case {
  const char *name;
  bool moves;                // the device takes the new address
  bool ok;                   // the dialog ends with OK
  std::vector<DWORD> waits;  // the worker's tries
  const char16_t *message;   // the last box shown, or null for none
};

TEST(DeviceAddressOverTheWire, SetThenFoundOrNotAtTheNewAddress) {
  if (!snmptest::have_tool("snmpd") || !snmptest::have_tool("snmpget"))
    GTEST_SKIP() << "snmpd and snmpget (Debian packages snmpd, snmp) are needed";
  const fs::path pictures = qvtest::binary_dir() / "setup_wizard_pictures";
  fs::create_directories(pictures);
  const Case cases[] = {
      {"found at the new address", true, true, {45000}, nullptr},
      {"never seen there", false, false, {45000, 5000, 10000}, u"Not at the new address"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetnsLab lab(1);
    if (!lab.ok()) GTEST_SKIP() << lab.why();
    Device device(lab, c.moves);
    ASSERT_EQ(device.why(), "");
    const std::string route = "ip -n " + lab.manager() + " route show 169.254.0.0/16";
    ASSERT_EQ(Shell(route), "") << "no route to the automatic addresses before the change";

    Wizard w;
    // The device reads with one community and writes with the other only: the writes it records came with the
    // write community the media's Setup.ini names.
    const std::u16string media = TheApp().program_dir;
    for (const auto &[key, text] : {std::pair{u"GetCommunity", u"qv-read"}, {u"SetCommunity", u"qv-write"}})
      WritePrivateProfileStringW(u"Version", key, text, (media + u"\\Setup.ini").c_str());
    const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
    for (const auto &[key, text] : {std::pair{u"SATitle", u"Device Address"}, {u"SAAddr", u"IP address"},
                                    {u"SAMask", u"Subnet mask"}, {u"SADefGW", u"Default gateway"},
                                    {u"SASet", u"Set"}, {u"SACancel", u"Cancel"},
                                    {u"SACantFindAtNew", u"Not at the new address"}, {u"SASetFailed", u"Not set"}})
      WritePrivateProfileStringW(u"UI.PrinterSelect", key, text, lang.c_str());
    g_init_pages = TheFramePageHooks().init_pages;
    TheFramePageHooks().init_pages = InitPagesWithAutomaticAddresses;
    qv::ui_test::set_time_limit(std::chrono::seconds(90));
    qv::ui_test::answer_message_box(IDOK);
    g_waits.clear();
    FindWorkerWait() = [](DWORD ms) {
      std::lock_guard lock(g_waits_lock);
      g_waits.push_back(ms);
    };
    bool opened = false;
    {
      // The wizard, and the worker it starts, in its own namespace.
      NetnsLab::Inside inside(lab.manager());
      ASSERT_TRUE(inside.entered());
      w.Run([&](HWND) {
        // The printer as the search reports one at an automatic address.
        SendResults(w.page(), kMsgSearchSnmp,
                    {{kConnSnmp, u"Printer-A", u"169.254.10.20", u"QV page printer", u"Room 7", false, false, false, 0,
                      kAutomaticAddress}},
                    true);
        HWND list = w.list(1009), button = GetDlgItem(w.page(), 1015);
        ASSERT_EQ(Rows(list), 1);
        EXPECT_FALSE(IsWindowEnabled(button)) << "no row chosen yet";
        LVITEMW chosen{};
        chosen.stateMask = chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&chosen));
        ASSERT_TRUE(IsWindowVisible(button) && IsWindowEnabled(button));
        qv::ui_test::on_dialog(IDD_SET_ADDR, [&](HWND d) {
          opened = true;
          for (int i = 0; i < 12; ++i) qv::ui_test::type_item(d, kBoxes[i], kTyped[i]);
          for (int i = 0; i < 12; ++i) EXPECT_EQ(item_text(d, kBoxes[i]), kTyped[i]) << "box " << kBoxes[i];
          ASSERT_TRUE(IsWindowEnabled(GetDlgItem(d, 1126)));
          if (c.moves) {
            EXPECT_TRUE(qv::user::write_window_png(d, pictures / "device_address_filled.png"));
          }
          click_item(d, 1126);
        });
        click_item(w.page(), 1015);
        EXPECT_TRUE(opened);
        EXPECT_EQ(PrinterFoundAtNewAddress().load(), c.ok);
        // OK has the page search again (here: nothing more reported); Cancel leaves the list, the entry marked
        // as changed since the device took the writes.
        if (c.ok) {
          EXPECT_EQ(Rows(list), 0);
        } else {
          ASSERT_EQ(Rows(list), 1);
          ASSERT_EQ(w.pages.select.found.count, 1);
          EXPECT_TRUE(w.pages.select.found.items[0]->address_changed);
        }
      });
    }
    FindWorkerWait() = [](DWORD ms) { Sleep(ms); };

    EXPECT_EQ(Shell(route).rfind("169.254.0.0/16 dev br0 proto static scope link metric 1", 0), 0u) << Shell(route);
    EXPECT_EQ(device.writes(), kFourWrites);
    const std::string moved = Shell("ip -n " + lab.agent(0) + " -o -4 addr show dev " + lab.link(0));
    EXPECT_EQ(moved.find("inet 10.77.0.50/24") != std::string::npos, c.moves) << moved << device.moves_log();
    {
      std::lock_guard lock(g_waits_lock);
      EXPECT_EQ(g_waits, c.waits);
    }
    const auto boxes = qv::ui_test::message_boxes();
    if (c.message) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().text, c.message);
    } else {
      for (const auto &box : boxes) ADD_FAILURE() << "a box: " << qv::to_utf8(box.text);
    }
  }
}

}  // namespace
