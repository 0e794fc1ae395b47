// The 2012 job's PJL through the real chain: qvprint on the demo 2012 printer, the platform's PostScript driver
// and QVPDRA1G, with the rendering plug-in alone in the printer's plug-in list, so that what a test stores for the
// user stays as the UI plug-in would have left it for the job. The job opens with the header from the demo command file, then "%!PS", and ends with the
// end-job command; every header line is one well-formed PJL line, whatever the document's name holds, and
// Ghostscript renders the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell_quote.h"
#include "auth_store.h"
#include "cipher_fixture.h"
#include "cipher_primitives.h"
#include "driver_job_id.h"
#include "key_config.h"
#include "password_cipher.h"
#include "oemdev_block.h"
#include "ps_pjl.h"
#include "qvtest.h"
#include "read_file.h"

namespace {
namespace fs = std::filesystem;

const std::string kUel = "\x1B%-12345X";
const std::string kEnter = "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n";
const std::string kEndJob = kUel + "@PJL EOJ\r\n" + kUel;

using qvtest::quote;

// The demo driver folder with a plug-in list naming the rendering plug-in only; made once a test.
fs::path rendering_only_folder() {
  const fs::path folder = qvtest::root() / "rendering-only";
  if (fs::exists(folder / "QVPDRA1.INI")) return folder;
  fs::create_directories(folder);
  for (const auto &file : fs::directory_iterator(qvtest::driver_dir()))
    if (file.is_regular_file() && file.path().filename() != "QVPDRA1.INI")
      fs::create_symlink(file.path(), folder / file.path().filename());
  std::ofstream(folder / "QVPDRA1.INI") << "[OEMFiles]\r\nOEMDriverFile1=QVPDRA1G.DLL\r\n";
  return folder;
}

std::string print(const std::string &options,
                  const fs::path &document = qvtest::source_dir() / "samples" / "sample.qvp") {
  fs::path out = qvtest::root() / "job.ps";
  std::string messages;
  EXPECT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                            quote(rendering_only_folder()) + " --printer 'QV RXT410 PS' " + options + " " +
                            quote(document) + " -o " + quote(out) + " 2>&1",
                        &messages),
            0)
      << messages;
  return qvtest::read_file(out);
}

// The header's lines: after the UEL, each "@PJL", printable bytes (quotes paired) and CR LF, up to and with
// the language switch. Empty when the header is not well formed; `why` says where.
std::vector<std::string> HeaderLines(const std::string &job, std::string *why) {
  std::vector<std::string> lines;
  if (job.rfind(kUel, 0) != 0) return *why = "no UEL at the start", std::vector<std::string>{};
  size_t at = kUel.size();
  while (at < job.size()) {
    size_t end = job.find("\r\n", at);
    if (end == std::string::npos) return *why = "a line without CR LF", std::vector<std::string>{};
    std::string line = job.substr(at, end - at);
    int quotes = 0;
    for (unsigned char c : line) {
      if (c < 0x20 || c == 0x7F) return *why = "a control byte in: " + line, std::vector<std::string>{};
      quotes += c == '"';
    }
    if (line.rfind("@PJL", 0) != 0 || quotes % 2 != 0) return *why = "not a PJL line: " + line, std::vector<std::string>{};
    lines.push_back(line);
    at = end + 2;
    if (line + "\r\n" == kEnter) return lines;
  }
  *why = "no language switch";
  return {};
}

TEST(PsPjlJob, TheJobOpensWithTheHeaderAndEndsWithTheEndJobCommand) {
  std::string job = print("--title 'Quarterly report'");
  std::string why;
  std::vector<std::string> lines = HeaderLines(job, &why);
  ASSERT_FALSE(lines.empty()) << why << "\n" << job.substr(0, 800);
  // The demo file's groups in its order: job start, the job name from the document, the output method.
  const std::vector<std::string> want_prefix = {"@PJL", "@PJL COMMENT \"RXT410 PostScript\""};
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), want_prefix);
  auto has = [&](const std::string &l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("@PJL JOB NAME=\"Quarterly report\""));
  EXPECT_TRUE(has("@PJL SET HOLD=OFF"));
  EXPECT_TRUE(has("@PJL SET STRINGCODESET=UTF8"));
  EXPECT_FALSE(has("@PJL COMMENT EMBEDED"));  // an "Embeded_" group writes nothing
  EXPECT_TRUE(has("@PJL SET VQDRIVER=ON"));  // the demo device speaks PJL version 2
  EXPECT_TRUE(has("@PJL SET DRIVERLANGUAGE=NORWEGIAN"));  // the demo's country 20 as a language
  const size_t ps = job.find("%!PS-Adobe-3.0\n");
  EXPECT_EQ(ps, job.find(kEnter) + kEnter.size());
  ASSERT_GE(job.size(), kEndJob.size());
  EXPECT_EQ(job.substr(job.size() - kEndJob.size()), kEndJob);
  EXPECT_EQ(job.find(kEndJob), job.size() - kEndJob.size());  // once, at the end
  fs::path out = qvtest::root() / "job.ps";
  std::string messages;
  EXPECT_EQ(qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r30 -sOutputFile=" +
                            quote(qvtest::root() / "page-%d.png") + " " + quote(out) + " 2>&1",
                        &messages),
            0)
      << messages;
  EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
  EXPECT_TRUE(fs::exists(qvtest::root() / "page-2.png"));
}

// The header's JOBID value: the adapter address (or its stand-in) and the time stamp, upper-case hex.
std::string JobIdOf(const std::string &job) {
  const std::string key = "@PJL SET JOBID=\"";
  size_t at = job.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return job.substr(at, job.find('"', at) - at);
}

// Each job gets an id of its own at the start of its stream, and the notification library beside the plug-in
// (optional) is told the id and the printer's name.
TEST(PsPjlJob, EachJobCarriesItsOwnIdAndTellsTheNotificationLibrary) {
  const std::string first = JobIdOf(print(""));
  ASSERT_EQ(first.size(), 26u) << first;
  for (char c : first) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << first;
  EXPECT_FALSE(fs::exists(qvtest::root() / "notify.log"));

  const fs::path spool = qvtest::root() / "drive_c" / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3";
  ASSERT_TRUE(fs::exists(spool / "QVPDRA1G.DLL"));
  fs::copy_file(QV_NOTIFY_STAND_IN, spool / "VADOZE1R.DLL");
  const std::string second = JobIdOf(print(""));
  ASSERT_EQ(second.size(), 26u);
  EXPECT_NE(second, first);
  EXPECT_EQ(qvtest::read_file(qvtest::root() / "notify.log"), second + " QV RXT410 PS\n");
}

// Without the adapter's address (netapi32 already loaded in the process) the id's first part is "ACDE48" and six
// random digits: jobs started within one second must not share them, as they did with a time-seeded generator.
TEST(PsPjlJob, TheAddressStandInIsRandomForEveryJob) {
  HMODULE netapi = LoadLibraryW(u"netapi32.dll");
  ASSERT_NE(netapi, nullptr);
  std::vector<std::string> parts;
  for (int i = 0; i < 8; ++i) {
    CHAR id[kDriverJobIdBytes] = {};
    ASSERT_TRUE(MakeDriverJobIdText(id));
    const std::string text(id);
    ASSERT_EQ(text.size(), 26u) << text;
    EXPECT_EQ(text.substr(0, 6), "ACDE48");
    parts.push_back(text.substr(6, 6));
  }
  FreeLibrary(netapi);
  std::sort(parts.begin(), parts.end());
  EXPECT_GT(std::unique(parts.begin(), parts.end()) - parts.begin(), 4) << "the random digits repeat";
}

// qvprint's settings reach the plug-in's block on the demo 2012 printer: each option shows in the device
// commands the job carries, and a key the block does not know is refused.
TEST(PsPjlJob, PrintOptionsReachThePluginsBlock) {
  struct Case {
    const char *options;
    std::vector<std::string> present, absent;
    bool plain_page = false;  // one page on the document's paper (the sample's pages name their own)
  };
  const fs::path plain = qvtest::root() / "plain.qvp";
  std::ofstream(plain) << "qvprint 1\npage\ntext 20 20 \"plain\"\n";
  const Case cases[] = {
      {"", {"*Duplex None", "*QVTonerSave False"}, {"*Duplex DuplexNoTumble", "*QVTonerSave True"}},
      {"--duplex long", {"*Duplex DuplexNoTumble", "*QVBinding LongEdgeLeft"}, {"*Duplex None"}},
      {"--duplex short", {"*Duplex DuplexNoTumble", "*QVBinding ShortEdgeTop"}, {"*QVBinding LongEdgeLeft"}},
      {"--set bTonerSave=1", {"*QVTonerSave True", "*QVReset"}, {"*QVTonerSave False"}},
      {"--set nDuplex=2 --set nBinding=6", {"*Duplex DuplexNoTumble", "*QVBinding ShortEdgeTop"}, {}},
      // A 2-up sheet of portrait pages is landscape (the sample's landscape page, after its reset, starts a
      // portrait sheet whose repeated device commands say so).
      {"--nup 2", {"*QVPclOrientation Landscape"}, {"*QVPclOrientation Portrait"}, true},
      // The header's resolution and binding rows come from the model as the render core finds them.
      {"", {"@PJL SET RESOLUTION=600\r\n", "@PJL SET BINDING=LEFTEDGE\r\n"}, {"@PJL SET RESOLUTION=1200"}},
      {"--set byResolution=1", {"@PJL SET RESOLUTION=1200\r\n"}, {"@PJL SET RESOLUTION=600"}},
      {"--duplex short", {"@PJL SET BINDING=TOPEDGE\r\n"}, {"@PJL SET BINDING=LEFTEDGE"}},
      // The print position goes out only on a paper whose model row allows one (the demo's A5 does not).
      {"", {"@PJL SET PRINTPOSITION=TOPEDGE\r\n"}, {"PRINTPOSITION=CENTER"}},
      {"--set nPrintPosition=1", {"@PJL SET PRINTPOSITION=CENTER\r\n"}, {"PRINTPOSITION=TOPEDGE"}},
      {"--paper A3 --set nPrintPosition=2", {"@PJL SET PRINTPOSITION=BACKEDGE\r\n"}, {}, true},
      {"--paper A5 --set nPrintPosition=1", {"@PJL SET RESOLUTION=600\r\n"}, {"PRINTPOSITION"}, true},
      // The paper by its model entry's name; a custom output paper by its size, in the unit of the block.
      {"--paper A3", {"@PJL SET PAPER=A3\r\n"}, {"PAPER=CUSTOM"}, true},
      {"--set nOutPaperSize=256", {"@PJL SET PAPER=CUSTOM\r\n@PJL SET PAPERWIDTH=", "@PJL SET PAPERUNIT=MM\r\n"},
       {"PAPER=A4", "PAPERUNIT=INCH"}, true},
      {"--set nOutPaperSize=256 --set byUnitInUserDefPaper=1",
       {"@PJL SET PAPER=CUSTOM\r\n@PJL SET PAPERWIDTH=", "@PJL SET PAPERUNIT=INCH\r\n"}, {"PAPERUNIT=MM"}, true},
      // The paper, finishing, quality and stamp groups of the demo command file, each by its rule.
      {"", {"@PJL SET ORIENTATION=PORTRAIT\r\n", "@PJL SET DUPLEX=OFF\r\n", "@PJL SET STAPLE=OFF\r\n",
            "@PJL SET PUNCH=OFF\r\n", "@PJL SET ECONOMODE=OFF\r\n", "@PJL SET BRIGHTNESS=0\r\n",
            "@PJL SET DENSITY=6\r\n", "@PJL SET COPYPROTECT=OFF\r\n", "@PJL SET HEADERFOOTER=OFF\r\n"},
       {"NUP=", "CPITEMS"}, true},
      {"--nup 2", {"@PJL SET NUP=2\r\n@PJL SET STAPLE", "@PJL SET ORIENTATION=LANDSCAPE\r\n"}, {"ORIENTATION=PORTRAIT"},
       true},
      {"--duplex long", {"@PJL SET DUPLEX=ON\r\n"}, {"DUPLEX=OFF"}, true},
      {"--set bStaple=1 --set nStapleMode=3", {"@PJL SET STAPLE=LEFT1POINT\r\n"}, {"STAPLE=OFF"}, true},
      {"--set bPunch=1 --set nPunchNum=5", {"@PJL SET PUNCH=2\r\n"}, {"PUNCH=OFF"}, true},
      {"--set nMonoBrightness=12 --set nMonoDensity=-5", {"@PJL SET BRIGHTNESS=+2\r\n", "@PJL SET DENSITY=1\r\n"}, {},
       true},
      {"--set nMonoBrightness=-7", {"@PJL SET BRIGHTNESS=-1\r\n"}, {}, true},
      {"--set bTonerSave=1", {"@PJL SET ECONOMODE=ON\r\n"}, {"ECONOMODE=OFF"}, true},
      {"--set bCopyProtect=1 --set bStamp=0 --set bSerialNo=1 --set bJobNumber=1",
       {"@PJL SET COPYPROTECT=ON\r\n@PJL SET CPITEMS=\"SERIALNUMBER,JOBID,OFF,OFF,OFF,OFF,OFF,OFF\"\r\n"}, {}, true},
      {"--set bCopyProtect=1 --set bStamp=1 --set nStampType=2",
       {"@PJL SET CPITEMS=\"FIXED,OFF,OFF,OFF,OFF,OFF,OFF,OFF\"\r\n"}, {}, true},
      {"--set bCopyProtect=1 --set bStamp=0", {"@PJL SET COPYPROTECT=OFF\r\n"}, {"CPITEMS"}, true},  // no stamp item
      {"--set bHeadFooter=1", {"@PJL SET HEADERFOOTER=ON\r\n"}, {}, true},
  };
  for (const Case &c : cases) {
    const std::string job = c.plain_page ? print(c.options, plain) : print(c.options);
    for (const std::string &text : c.present) EXPECT_NE(job.find(text), std::string::npos) << c.options << ": " << text;
    for (const std::string &text : c.absent) EXPECT_EQ(job.find(text), std::string::npos) << c.options << ": " << text;
  }
  std::string messages;
  EXPECT_NE(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                            quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' --set nNoSuchKey=1 " +
                            quote(qvtest::source_dir() / "samples" / "sample.qvp") + " -o " +
                            quote(qvtest::root() / "refused.ps") + " 2>&1",
                        &messages),
            0);
  EXPECT_NE(messages.find("unknown settings key nNoSuchKey"), std::string::npos) << messages;
}

// Asked without a sheet, the PostScript driver's UI module answers the printer's DEVMODE as a job gets it:
// public part, the driver's part with its size at byte 114, the plug-in's defaults merged with what came in.
TEST(PsPjlJob, DocumentPropertiesAnswerTheDriversDevMode) {
  print("");  // the printer exists once it has printed
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV RXT410 PS"), &printer, nullptr));
  const LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(u"QV RXT410 PS"), nullptr, nullptr, 0);
  ASSERT_GE(size, static_cast<LONG>(sizeof(DEVMODEW) + 120 + kOEMDevSize));
  std::vector<BYTE> in(static_cast<size_t>(size)), out(static_cast<size_t>(size));
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(u"QV RXT410 PS"),
                                reinterpret_cast<DEVMODEW *>(in.data()), nullptr, DM_OUT_BUFFER),
            IDOK);
  DEVMODEW pub;
  std::memcpy(&pub, in.data(), sizeof pub);
  WORD host = 0;
  std::memcpy(&host, in.data() + pub.dmSize + 114, sizeof host);
  ASSERT_EQ(host, 120);
  OEMDEV block;
  std::memcpy(&block, in.data() + pub.dmSize + host, sizeof block);
  EXPECT_EQ(block.dwSignature, kOEMDevSignature);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(pub.dmDeviceName)), u"QV RXT410 PS");
  // The caller's copies go into the block through the plug-in's merge.
  pub.dmFields = DM_COPIES;
  pub.dmCopies = 3;
  std::memcpy(in.data(), &pub, sizeof pub);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(u"QV RXT410 PS"),
                                reinterpret_cast<DEVMODEW *>(out.data()), reinterpret_cast<DEVMODEW *>(in.data()),
                                DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  std::memcpy(&block, out.data() + pub.dmSize + host, sizeof block);
  EXPECT_EQ(block.nCopies, 3);
  ClosePrinter(printer);
}

// A document name with line ends, a quote and an escape stays inside its one JOB NAME line.
TEST(PsPjlJob, AHostileDocumentNameNeverOpensASecondPjlLine) {
  std::string job = print(R"x(--title "$(printf 'a"b\r@PJL SET HOLD=ON\033%%-12345X\nc')")x");
  std::string why;
  std::vector<std::string> lines = HeaderLines(job, &why);
  ASSERT_FALSE(lines.empty()) << why;
  for (const std::string &l : lines) EXPECT_NE(l.rfind("@PJL SET HOLD=ON", 0), 0u) << l;
  size_t names = 0;
  for (const std::string &l : lines)
    if (l.rfind("@PJL JOB NAME=", 0) == 0) {
      ++names;
      EXPECT_NE(l.find("a'b @PJL SET HOLD=ON %-12345X"), std::string::npos) << l;
    }
  EXPECT_EQ(names, 1u);
}

}  // namespace

// The per-user values the header reads, planted where the UI plug-in stores them for the demo 2012 printer:
// each enters the job's device-option block only with its type and within its limits.
namespace {

struct UserKey {
  HANDLE printer = nullptr;
  HKEY key = nullptr;
  UserKey() {
    print("");  // the printer exists once it has printed
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV RXT410 PS"), &printer, nullptr));
    std::u16string path = qv::auth::PrinterKeyPath({printer, u"VELDRA QUORSEN"});
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
  }
  ~UserKey() {
    RegCloseKey(key);
    ClosePrinter(printer);
  }
  void set(const char16_t *name, DWORD type, const std::vector<uint32_t> &words) {
    RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(words.data()),
                   static_cast<DWORD>(words.size() * 4));
  }
  void set_bytes(const char16_t *name, size_t n) {
    std::vector<BYTE> bytes(n, 0x5A);
    RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(n));
  }
};

uint32_t Word(const std::vector<BYTE> &block, size_t at) {
  uint32_t v;
  std::memcpy(&v, block.data() + at, sizeof v);
  return v;
}

TEST(PsPjlUserValues, OptionIdListTakesOnlyWhatItHoldsAndTheBlockHasRoomFor) {
  UserKey user;
  struct Case {
    std::vector<uint32_t> value;
    DWORD type;
    bool taken;
    uint32_t count;
  };
  std::vector<uint32_t> many(65, 7);
  many[0] = 500;  // 260 bytes claiming 500 indices
  const Case cases[] = {
      {{3, 11, 12, 13}, REG_BINARY, true, 3},
      {many, REG_BINARY, true, 64},
      {{500, 1, 2, 3}, REG_BINARY, true, 3},  // the count the value cannot hold
      {{3, 11, 12, 13}, REG_DWORD, false, 0},
      {{}, REG_BINARY, false, 0},
  };
  for (const Case &c : cases) {
    std::vector<BYTE> block(972, 0xEE);
    user.set(u"OptionIdList", c.type, c.value);
    EXPECT_EQ(qv::ps::LoadOptionIdList(user.printer, block.data()), c.taken) << c.value.size();
    if (!c.taken) {
      EXPECT_EQ(block, std::vector<BYTE>(972, 0xEE));
      continue;
    }
    EXPECT_EQ(Word(block, 692), c.count);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(Word(block, 696 + 4 * i), c.value[1 + i]);
    if (c.count < 64) {
      EXPECT_EQ(Word(block, 696 + 4 * c.count), 0xEEEEEEEEu);
    }
  }
}

TEST(PsPjlUserValues, TheDevicePassphraseEntersWholeOrNotAtAll) {
  UserKey user;
  std::vector<BYTE> block(972, 0xEE);
  user.set(u"EncryptionKeyChk", REG_DWORD, {1});
  user.set_bytes(u"EncryptionKeyData", 73);
  EXPECT_FALSE(qv::ps::LoadDeviceEncryptionKey(user.printer, block.data()));  // no length: the printer's fields stay
  EXPECT_EQ(block, std::vector<BYTE>(972, 0xEE));
  user.set(u"EncryptionKeyLen", REG_DWORD, {74});
  EXPECT_FALSE(qv::ps::LoadDeviceEncryptionKey(user.printer, block.data()));  // longer than its field
  EXPECT_EQ(block, std::vector<BYTE>(972, 0xEE));
  user.set(u"EncryptionKeyLen", REG_DWORD, {20});
  ASSERT_TRUE(qv::ps::LoadDeviceEncryptionKey(user.printer, block.data()));
  EXPECT_EQ(block[480], 1);
  EXPECT_EQ(block[482], 0x5A);
  EXPECT_EQ(block[482 + 72], 0x5A);
  EXPECT_EQ(block[556], 20);
  EXPECT_EQ(block[558], 0xEE);
}

}  // namespace

// The device's authentication choice comes from the printer's "DevOption" block; a printer that never stored
// one has the model's defaults, where authentication is off.
namespace {

struct DevOption {
  HANDLE printer = nullptr;
  DevOption() {
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV RXT410 PS"), &printer, &admin));
  }
  ~DevOption() {
    DeletePrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"));
    ClosePrinter(printer);
  }
  // The demo's options in order: hard disk, machine, user authentication.
  void store(uint32_t hard_disk, uint32_t authentication) {
    std::vector<BYTE> block(972, 0);
    const uint32_t choices[] = {3, hard_disk, 0, authentication};
    std::memcpy(block.data() + 692, choices, sizeof choices);
    EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), REG_BINARY, block.data(), 972), ERROR_SUCCESS);
  }
};

std::vector<std::string> AuthLines(const std::string &job) {
  std::string why;
  std::vector<std::string> auth;
  for (const std::string &l : HeaderLines(job, &why))
    if (l.find("AUTH") != std::string::npos) auth.push_back(l);
  return auth;
}

TEST(PsPjlJob, UserAuthenticationFollowsTheDevicesChoice) {
  print("");  // the printer exists once it has printed
  DevOption options;
  DeletePrinterDataW(options.printer, const_cast<LPWSTR>(u"DevOption"));
  EXPECT_EQ(AuthLines(print("")), std::vector<std::string>{"@PJL SET USERAUTH=OFF"});
  options.store(0, 0);  // stored as "Off"
  EXPECT_EQ(AuthLines(print("")), std::vector<std::string>{"@PJL SET USERAUTH=OFF"});
  options.store(1, 1);  // authentication at the device, the public user: no stored name goes out
  EXPECT_EQ(AuthLines(print("")), (std::vector<std::string>{"@PJL SET USERAUTH=ON", "@PJL SET AUTHUSER=\"Public\"",
                                                            "@PJL SET AUTHPASSWORD=\"\"", "@PJL SET AUTHSERVER=NONE"}));
}

// The UI plug-in's stored authentication for the job: a registered user of that name, switched on.
void StoreRegisteredUser(UserKey &user, std::u16string_view name) {
  UserAuthValues stored{};
  stored.nUserType = 1;
  std::memcpy(reinterpret_cast<BYTE *>(&stored) + offsetof(UserAuthValues, szUserName), name.data(),
              std::min(name.size(), sizeof stored.szUserName / 2 - 1) * 2);
  user.set(u"UserAuthSet", REG_DWORD, {1});
  RegSetValueExW(user.key, u"UserAuth", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&stored), sizeof stored);
}

// The values the UI plug-in stored for the job ("UserAuthSet", "UserAuth") name the registered user.
TEST(PsPjlJob, TheStoredAuthenticationNamesTheUser) {
  UserKey user;
  DevOption options;
  options.store(1, 1);  // hard disk installed, authentication at the device
  StoreRegisteredUser(user, u"carol");
  std::vector<std::string> auth = AuthLines(print(""));
  ASSERT_GE(auth.size(), 2u);
  EXPECT_EQ(auth[0], "@PJL SET USERAUTH=ON");
  EXPECT_EQ(auth[1], "@PJL SET AUTHUSER=\"carol\"");
  user.set(u"UserAuthSet", REG_DWORD, {0});  // switched off: the job's block decides again
  EXPECT_EQ(AuthLines(print("")).at(1), "@PJL SET AUTHUSER=\"Public\"");
}

// A stored user name that tries to end its line and open another stays inside its one AUTHUSER line.
TEST(PsPjlJob, AHostileStoredUserNameNeverOpensASecondPjlLine) {
  UserKey user;
  DevOption options;
  options.store(1, 1);
  StoreRegisteredUser(user, u"eve\"\r\n@PJL SET HOLD=ON\x1B");
  const std::string job = print("");
  user.set(u"UserAuthSet", REG_DWORD, {0});
  std::string why;
  const std::vector<std::string> lines = HeaderLines(job, &why);
  ASSERT_FALSE(lines.empty()) << why;
  for (const std::string &l : lines) EXPECT_NE(l.rfind("@PJL SET HOLD=ON", 0), 0u) << l;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "@PJL SET AUTHUSER=\"eve'  @PJL SET HOLD=ON \""), lines.end());
}

// The output method the UI plug-in stored for the user enters the job at the start of its stream: a stored
// secure print holds the job; without a stored one the job's block decides (normal print on the demo).
TEST(PsPjlJob, TheUsersStoredOutputMethodRulesTheJob) {
  UserKey user;
  auto lines = [](const std::string &job) {
    std::string why;
    std::vector<std::string> found;
    for (const std::string &l : HeaderLines(job, &why))
      // (the password line has its own test)
      if ((l.find("HOLD") != std::string::npos && l.find("HOLDKEY") == std::string::npos) ||
          l.find("JOBRETENTION") != std::string::npos)
        found.push_back(l);
    return found;
  };
  EXPECT_EQ(lines(print("")), (std::vector<std::string>{"@PJL SET JOBRETENTION=OFF", "@PJL SET HOLD=OFF"}));
  OEMDEV stored = GetOEMDevTemplate();
  stored.nOutputMethod = 3;
  ASSERT_TRUE(qv::auth::SaveAuthSettings({user.printer, u"VELDRA QUORSEN"}, &stored));
  EXPECT_EQ(lines(print("")), (std::vector<std::string>{"@PJL SET JOBRETENTION=SECURE", "@PJL SET HOLD=ON",
                                                         "@PJL SET HOLDTYPE=PRIVATE"}));
}

// The printer sheet's host name and charge number (printer data "Host", "ChargeNumber") reach the header; a
// charge number longer than four digits drops its command, a hostile host name stays on its line.
TEST(PsPjlJob, HostNameAndChargeNumberFromThePrinterData) {
  print("");
  DevOption options;
  auto set_text = [&](const char16_t *name, const std::u16string &text) {
    EXPECT_EQ(SetPrinterDataW(options.printer, const_cast<LPWSTR>(name), REG_SZ,
                              reinterpret_cast<BYTE *>(const_cast<char16_t *>(text.c_str())),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  };
  auto lines_with = [&](const std::string &what) {
    std::string why;
    std::vector<std::string> found;
    for (const std::string &l : HeaderLines(print(""), &why))
      if (l.find(what) != std::string::npos) found.push_back(l);
    return found;
  };
  EXPECT_TRUE(lines_with("ACCOUNTNUMBER").empty());  // none stored
  set_text(u"ChargeNumber", u"1234");
  set_text(u"Host", u"PC-17\r\n@PJL SET HOLD=ON");
  EXPECT_EQ(lines_with("ACCOUNTNUMBER"), std::vector<std::string>{"@PJL SET ACCOUNTNUMBER=\"1234\""});
  EXPECT_TRUE(lines_with("HOSTNAME").empty());  // longer than 16 characters
  set_text(u"Host", u"PC-17\r\n@PJL X");
  EXPECT_EQ(lines_with("HOSTNAME"), std::vector<std::string>{"@PJL SET HOSTNAME=\"PC-17  @PJL X\""});
  set_text(u"ChargeNumber", u"123456");
  EXPECT_TRUE(lines_with("ACCOUNTNUMBER").empty());
  DeletePrinterDataW(options.printer, const_cast<LPWSTR>(u"ChargeNumber"));
  DeletePrinterDataW(options.printer, const_cast<LPWSTR>(u"Host"));
}

}  // namespace

// A secure-print job carries the user's stored password enciphered for the device: the HOLDKEY value, as hex,
// deciphers through openssl with the device key record the command file names (key 1, model 0).
TEST(PsPjlJob, TheSecurePrintPasswordReachesTheDeviceEnciphered) {
  UserKey user;  // the demo printer's set-up puts the key file beside the plug-in
  auto keys = qv::cipher::ParseKeyConfig(qvtest::read_file(qvtest::driver_dir() / "QVPDRJ1K.KEY"));
  ASSERT_TRUE(keys.config) << keys.error;
  qv::cipher::SetKeyConfig(keys.config);
  OEMDEV stored = GetOEMDevTemplate();
  stored.nOutputMethod = 3;
  BYTE pass[sizeof stored.SecurePrintPass] = "4711-hold";
  const DWORD n = EncryptPassword({qv::cipher::kCipherAes, 1, 0}, user.printer, pass, sizeof pass);
  ASSERT_GT(n, 0u);
  std::memcpy(stored.SecurePrintPass, pass, sizeof pass);
  stored.nSecurePrintPassLen = static_cast<SHORT>(n);
  ASSERT_TRUE(qv::auth::SaveAuthSettings({user.printer, u"VELDRA QUORSEN"}, &stored));
  const std::string job = print("");
  qv::cipher::SetKeyConfig(std::nullopt);

  const std::string key = "@PJL SET HOLDKEY=\"";
  const size_t at = job.find(key);
  ASSERT_NE(at, std::string::npos) << job.substr(0, 1200);
  const std::string hex = job.substr(at + key.size(), job.find('"', at + key.size()) - at - key.size());
  ASSERT_EQ(hex.size() % 32, 0u) << hex;  // whole AES blocks
  std::vector<uint8_t> cipher;
  for (size_t i = 0; i < hex.size(); i += 2)
    cipher.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  EXPECT_EQ(job.find("4711-hold"), std::string::npos);  // never in the clear

  using namespace qv::cipher;
  KeyMaterial material = ScrambleKeyMaterial(*keys.config, FindAesKeyMaterial(*keys.config, 1, 0));
  Sha256 aes_key = Sha256Digest(std::span(material).first(10));
  Sha256 iv = Sha256Digest(std::span(material).subspan(10, 10));
  auto plain = OpensslDecrypt("-aes-256-cbc -K " + ToHex(aes_key.data(), 32) + " -iv " + ToHex(iv.data(), 16),
                              cipher.data(), cipher.size());
  ASSERT_GE(plain.size(), 9u);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 9), "4711-hold");
}

// A device with its own passphrase (stored for the user as "EncryptionKeyChk/Data/Len", the passphrase itself
// under the password cipher) keys the job's ciphered values with it: the HOLDKEY deciphers through openssl with
// the key and IV the passphrase gives, and not with the command file's record.
TEST(PsPjlJob, TheDevicesOwnPassphraseKeysTheSecurePrintPassword) {
  UserKey user;
  auto keys = qv::cipher::ParseKeyConfig(qvtest::read_file(qvtest::driver_dir() / "QVPDRJ1K.KEY"));
  ASSERT_TRUE(keys.config) << keys.error;
  qv::cipher::SetKeyConfig(keys.config);
  OEMDEV stored = GetOEMDevTemplate();
  stored.nOutputMethod = 3;
  BYTE pass[sizeof stored.SecurePrintPass] = "4711-hold";
  const DWORD n = EncryptPassword({qv::cipher::kCipherAes, 1, 0}, user.printer, pass, sizeof pass);
  ASSERT_GT(n, 0u);
  std::memcpy(stored.SecurePrintPass, pass, sizeof pass);
  stored.nSecurePrintPassLen = static_cast<SHORT>(n);
  ASSERT_TRUE(qv::auth::SaveAuthSettings({user.printer, u"VELDRA QUORSEN"}, &stored));
  const char passphrase[] = "device-pass-12345";
  BYTE phrase[73] = {};
  std::memcpy(phrase, passphrase, sizeof passphrase - 1);
  const DWORD pn = EncryptPassword({qv::cipher::kCipherAes, 1, 0}, user.printer, phrase, sizeof phrase);
  ASSERT_GT(pn, 0u);
  user.set(u"EncryptionKeyChk", REG_DWORD, {1});
  ASSERT_EQ(RegSetValueExW(user.key, u"EncryptionKeyData", 0, REG_BINARY, phrase, sizeof phrase), ERROR_SUCCESS);
  user.set(u"EncryptionKeyLen", REG_DWORD, {pn});
  const std::string job = print("");
  qv::cipher::SetKeyConfig(std::nullopt);

  const std::string key = "@PJL SET HOLDKEY=\"";
  const size_t at = job.find(key);
  ASSERT_NE(at, std::string::npos) << job.substr(0, 1200);
  const std::string hex = job.substr(at + key.size(), job.find('"', at + key.size()) - at - key.size());
  ASSERT_EQ(hex.size() % 32, 0u) << hex;
  std::vector<uint8_t> cipher;
  for (size_t i = 0; i < hex.size(); i += 2)
    cipher.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  EXPECT_EQ(job.find(passphrase), std::string::npos);

  using namespace qv::cipher;
  KeyMaterial material{};
  std::memcpy(material.data(), passphrase, sizeof passphrase - 1);
  Sha256 aes_key = Sha256Digest(std::span(material).first(10));
  Sha256 iv = Sha256Digest(std::span(material).subspan(10, 10));
  auto plain = OpensslDecrypt("-aes-256-cbc -K " + ToHex(aes_key.data(), 32) + " -iv " + ToHex(iv.data(), 16),
                              cipher.data(), cipher.size());
  ASSERT_GE(plain.size(), 9u);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 9), "4711-hold");
  // The command file's record does not open it.
  KeyMaterial record = ScrambleKeyMaterial(*keys.config, FindAesKeyMaterial(*keys.config, 1, 0));
  Sha256 record_key = Sha256Digest(std::span(record).first(10));
  Sha256 record_iv = Sha256Digest(std::span(record).subspan(10, 10));
  auto other = OpensslDecrypt("-aes-256-cbc -K " + ToHex(record_key.data(), 32) + " -iv " +
                                  ToHex(record_iv.data(), 16),
                              cipher.data(), cipher.size());
  EXPECT_EQ(std::string(other.begin(), other.end()).find("4711-hold"), std::string::npos);
}
