// Status of a printer on a local port: the answer file's section as a status block, its option and tray
// mappings, and the whole request through the spooler to a TCP/IP port whose peer (python3 on 127.0.0.1:9100
// in the test's own network namespace) takes the job; the test plays the port side that writes the answer.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "private_network.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qvtest.h"
#include "read_file.h"
#include "test_printers.h"
#include "usb_status.h"

// Checks the status code at two levels. The file tests write a small answer file, read it into a
// block and put that block through the option and tray maps. The request tests call the exported
// function on a real printer handle: the Python peer stores the job, and a thread takes the answer
// path out of it and writes the file the call is waiting for. That call blocks, so the thread has
// to be running before it starts.
QV_EXPORT ddproc::UsbStatusBlock *WINAPI DDProc_GetPrinterStatus_USB(HANDLE printer);

namespace {

namespace fs = std::filesystem;
using ddproc::MibOptionItem;
using ddproc::TrayMediaRecord;
using ddproc::UsbStatusBlock;

// The block comes from the library, so it goes back through the library's own function and not
// through delete.
struct BlockDeleter {
  void operator()(UsbStatusBlock *b) const { ddproc::FreeUsbStatusBlock(b); }
};
using Block = std::unique_ptr<UsbStatusBlock, BlockDeleter>;

// A status block read from an answer file with these lines.
Block FromFile(const std::string &lines) {
  // Every call overwrites the same file.
  fs::path host = qvtest::root() / "answer.ini";
  std::ofstream(host) << lines;
  std::string win = qv::to_utf8(qv::windows_path(host.string()));
  return Block(ddproc::ReadPrinterStatusFile(win.c_str()));
}

// The value is filled with 'z' up to its last byte, which stays zero as terminator. An empty
// result therefore means that the map cleared the field, not that it left it alone.
std::string Option(const UsbStatusBlock &block, const char *name) {
  MibOptionItem item{};
  std::strcpy(item.name, name);
  std::memset(item.value, 'z', sizeof item.value - 1);
  ddproc::UsbOptionRequest(block, 1, &item);
  return item.value;
}

TEST(UsbStatusFile, SectionBecomesTheBlockInFileOrder) {
  Block b = FromFile("[Other]\nHDD=ENABLE\n[PrinterStatus]\nTYPE=MFP\nRAMSIZE=512\nEMPTY=\n");
  ASSERT_NE(b, nullptr);
  // The HDD key of the other section is not counted, and a key with an empty value still is.
  ASSERT_EQ(b->count, 3u);
  EXPECT_STREQ(b->entries[0].key, "TYPE");
  EXPECT_STREQ(b->entries[1].value, "512");
  EXPECT_STREQ(b->entries[2].value, "");
  EXPECT_STREQ(ddproc::UsbStatusGetValue(*b, "RAMSIZE"), "512");
  EXPECT_EQ(ddproc::UsbStatusGetValue(*b, "ramsize"), nullptr);
  // Many keys: the name list grows until it holds them all.
  std::string many = "[PrinterStatus]\n";
  for (int i = 0; i < 300; ++i) many += "KEY" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  Block big = FromFile(many);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->count, 300u);
  EXPECT_STREQ(ddproc::UsbStatusGetValue(*big, "KEY299"), "299");
  Block none = FromFile("[Other]\nA=B\n");
  // A file without the section gives an empty block; null is kept for a path that cannot be read
  // as a file.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count, 0u);
  // Only a regular file is read.
  std::string folder = qv::to_utf8(qv::windows_path(qvtest::root().string()));
  EXPECT_EQ(ddproc::ReadPrinterStatusFile(folder.c_str()), nullptr);
  EXPECT_EQ(ddproc::ReadPrinterStatusFile("C:\\no\\such\\file.ini"), nullptr);
}

TEST(UsbStatusFile, OptionMapCases) {
  // Each case puts a single key in the file, so an option fed by some other key shows its default:
  // HDD=ENABLE alone gives DisOpMemoryCard1. A value the map does not know, such as RAMSIZE=200,
  // gives an empty text. Option names match in any case, as opbody shows, while keys do not.
  struct Case {
    const char *lines;
    const char *option;
    const char *value;
  } cases[] = {
      {"MEMCARDSIZE=512", "OpMemoryCard1", "EnaOpMemoryCard1CNG"},
      {"MEMCARDSIZE=2048", "OpMemoryCard1", "EnaOpMemoryCard1COK"},
      {"HDD=ENABLE", "OpMemoryCard1", "DisOpMemoryCard1"},
      {"MODEL=OTHER", "OpMachine", "OpMachine1"},
      {"TYPE=MFP", "opbody", "OpBodyMFP"},
      {"TYPE=SCANNER", "OpBody", ""},
      {"RAMSIZE=192", "OpMemory", "192MB"},
      {"RAMSIZE=200", "OpMemory", ""},
      {"HDD=ENABLE", "OpHDD", "EnaOpHDD"},
      {"hdd=ENABLE", "OpHDD", "DisOpHDD"},  // keys are exact in case
      {"INTRAY3=ENABLE", "OpInTray3", "EnaOpInTray3"},
      {"OUTTRAY=ENABLE", "OpOutTray1", "EnaOpOutTray1"},
      {"INTRAY=TC-210", "OpInTrayUnit", "OpInTrayUnit2"},
      {"PUNCHKIT=PF-215(3H)", "OpPunchKit", "OpPunchKit2"},
      {"SADDLEKIT=ENABLE", "OpSaddleKit", "EnaSaddleKit"},
      {"FAXKIT=ENABLE", "OpStacker", "DisOpStacker"},
      {"FAXKIT=ENABLE", "OpFAXUnit", "EnaOpFAXKit"},
      {"FAXKIT=ENABLE", "OpNoSuchOption", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lines) + " " + c.option);
    Block b = FromFile(std::string("[PrinterStatus]\n") + c.lines + "\n");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Option(*b, c.option), c.value);
  }
}

TEST(UsbStatusFile, TrayMapCases) {
  // TRAY5 is the source for InTrayLCT. The type joins several keys: PAPER with colour ON gives
  // Color, PAPER alone gives Plain, and THICK2 with the second side ON gives Thick2_2nd.
  Block b = FromFile(
      "[PrinterStatus]\nTRAY1PAPERSIZE=A4\nTRAY1PAPERDIRECTION=LEF\nTRAY1PAPERTYPE=PAPER\nTRAY1PAPERCOLOR=ON\n"
      "TRAY2PAPERSIZE=LETTER\nTRAY2PAPERTYPE=PAPER\nTRAY3PAPERSIZE=HUGE\nTRAY3PAPERTYPE=GLOSSY\n"
      "TRAY5PAPERTYPE=THICK2\nTRAY5PAPERSECONDSIDE=ON\nTRAY5PAPERDIRECTION=SEF\n");
  ASSERT_NE(b, nullptr);
  struct Case {
    const char *tray;
    const char *size, *orient, *type;
    int filled;
  } cases[] = {
      {"InTray1", "A4", "MediaTypeList_Portrait", "Color", 1},
      {"intray2", "8half11", "", "Plain", 1},
      {"InTray3", "", "", "", 1},
      {"InTrayLCT", "", "MediaTypeList_Landscape", "Thick2_2nd", 1},
      {"InTray9", "MediaTypeList_Size_Unknown", "MediaTypeList_Orient_Unknown", "MediaTypeList_Type_Unknown", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tray);
    TrayMediaRecord r;
    // The 0x55 pattern exposes any field the map fails to write; the tray name is then zeroed so
    // that the copied text is terminated.
    std::memset(&r, 0x55, sizeof r);
    std::memset(r.tray, 0, sizeof r.tray);
    std::strcpy(r.tray, c.tray);
    ddproc::UsbInputTrayStatus(*b, 1, &r);
    EXPECT_STREQ(r.media[0], c.size);
    EXPECT_STREQ(r.media[1], c.orient);
    EXPECT_STREQ(r.media[2], c.type);
    EXPECT_STREQ(r.media[3], c.filled ? "NoSettingW" : "MediaTypeList_Weight_Unknown");
    EXPECT_STREQ(r.media[5], c.filled ? "Punch_OFF" : "MediaTypeList_Hole_Unknown");
    // Tray 3 counts as filled although neither its size nor its type is known: those become empty
    // texts, while a tray without any source keeps the Unknown defaults and 0.
    EXPECT_EQ(r.filled, c.filled);
  }
  // A block without entries leaves the defaults.
  Block empty = FromFile("[Other]\n");
  TrayMediaRecord r{};
  std::strcpy(r.tray, "InTray1");
  ddproc::UsbInputTrayStatus(*empty, 1, &r);
  EXPECT_STREQ(r.media[0], "MediaTypeList_Size_Unknown");
  EXPECT_EQ(r.filled, 0);
}

// The whole request through the spooler.
class UsbStatusRequest : public ::testing::Test {
 protected:
  // The network is entered before the peer is started, because a child process inherits the
  // namespace and the printer's port must meet the peer on the same loopback.
  void SetUp() override {
    std::string why = ddtest::EnterPrivateNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
    if (qvtest::run("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "python3 is needed";
    job_ = qvtest::root() / "job.bin";
    fs::path ready = qvtest::root() / "ready";
    // The ready file appears only after listen, so a connection made from then on is accepted. The
    // job is written under another name and renamed, so whoever sees job.bin sees all of it.
    std::string peer =
        "import os,socket\n"
        "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1); s.bind(('127.0.0.1',9100))\n"
        "s.listen(1); open('" + ready.string() + "','w').close()\n"
        "c,_=s.accept(); d=b''\n"
        "while True:\n  b=c.recv(65536)\n  if not b: break\n  d+=b\n"
        "open('" + job_.string() + ".part','wb').write(d); os.rename('" + job_.string() + ".part','" + job_.string() + "')\n";
    std::ofstream(qvtest::root() / "peer.py") << peer;
    std::string out;
    // The peer's own output goes to the log, which leaves just the process id from echo in out.
    ASSERT_EQ(qvtest::run("python3 " + (qvtest::root() / "peer.py").string() + " >" + (qvtest::root() / "peer.log").string() + " 2>&1 & echo $!", &out), 0);
    peer_pid_ = std::atoi(out.c_str());
    // Waits up to 750 * 20 ms = 15 s.
    for (int i = 0; i < 750 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(ready)) << qvtest::read_file(qvtest::root() / "peer.log");
    settingstest::AddTcpPort(u"IP_127.0.0.1", u"127.0.0.1");
    printer_ = settingstest::AddPrinterOn(u"Local Printer", u"IP_127.0.0.1", u"QV Status Driver");
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    // The peer may still be waiting in accept if the test ended early. The check matters: kill
    // with 0 signals the whole process group, and with -1 every process it may reach.
    if (peer_pid_ > 0) kill(peer_pid_, SIGKILL);
  }
  // Plays the port side: waits for the job, then writes the answer at the path it names after `delay`.
  std::thread PortSide(std::chrono::milliseconds delay, std::string *answer_path) {
    // The thread uses the fixture and the caller's string, so the test must join it before reading
    // the string or returning.
    return std::thread([this, delay, answer_path] {
      for (int i = 0; i < 1500 && !fs::exists(job_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::string job = qvtest::read_file(job_);
      // The path begins 11 characters on, after COMMENT, the spaced equals sign and the opening
      // quote, and runs to the next quote. Without this text the thread leaves the answer empty
      // and writes nothing.
      size_t at = job.find("COMMENT = \"");
      if (at == std::string::npos) return;
      *answer_path = job.substr(at + 11, job.find('"', at + 11) - at - 11);
      std::this_thread::sleep_for(delay);
      auto host = qv::host_path(qv::to_utf16(*answer_path));
      if (host) std::ofstream(*host) << "[PrinterStatus]\nRAMSIZE=512\nTRAY1PAPERSIZE=A4\n";
    });
  }

  fs::path job_;
  int peer_pid_ = -1;
  HANDLE printer_ = nullptr;
};

TEST_F(UsbStatusRequest, JobGoesOutAndTheAnswerIsRead) {
  std::string answer;
  std::thread port = PortSide(std::chrono::milliseconds(300), &answer);
  UsbStatusBlock *block = DDProc_GetPrinterStatus_USB(printer_);
  port.join();
  ASSERT_NE(block, nullptr);
  std::string job = qvtest::read_file(job_);
  // The comparison covers the whole job, so a change to any of its lines or line ends fails here.
  EXPECT_EQ(job, "\x1B%-12345X@PJL \r\n@PJL INFO VQOPTSTATUS\r\n@PJL COMMENT = \"" + answer + "\"\r\n\x1B%-12345X");
  EXPECT_EQ(Option(*block, "OpMemory"), "512MB");
  ddproc::FreeUsbStatusBlock(block);
  // The request's folder is gone with its file.
  auto host = qv::host_path(qv::to_utf16(answer));
  ASSERT_TRUE(host);
  EXPECT_FALSE(fs::exists(fs::path(*host).parent_path()));
}

TEST_F(UsbStatusRequest, AnAnswerAfterTheFifthTryIsNotRead) {
  std::string answer;
  // After 5.6 s the call has given up and removed its folder, so the late write has no folder to
  // go to and creates no file.
  std::thread port = PortSide(std::chrono::milliseconds(5600), &answer);
  EXPECT_EQ(DDProc_GetPrinterStatus_USB(printer_), nullptr);
  // Joined before the checks, so the late write has already been tried when they look for the
  // file.
  port.join();
  auto host = qv::host_path(qv::to_utf16(answer));
  ASSERT_TRUE(host);
  EXPECT_FALSE(fs::exists(*host));
  EXPECT_FALSE(fs::exists(fs::path(*host).parent_path()));
}

}  // namespace
