/*
 * Runs a Python device simulator as a child process, installs a client library pointed at it, and
 * gives tests raw probes of its frames and of leaked text. StartTrustedDevice chains certificate,
 * simulator and client in that order, because the client's settings need the port the simulator
 * reports only once it is up. Parent and child exchange files in one folder: the scenario goes in,
 * the ready file brings the ports back, and the log is read on demand. SendFrames goes around the
 * client and speaks TLS to a port itself.
 */
#include "sim_device.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "qvtest.h"
#include "win/system.h"

namespace simdev {
namespace fs = std::filesystem;

bool MakeCertificate(const fs::path &dir, const std::string &address) {
  fs::create_directories(dir);
  const std::string san = address.find(':') != std::string::npos || std::isdigit(address[0])
                              ? "IP:" + address
                              : "DNS:" + address;
  const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                              "-subj /CN=" + address + " -addext subjectAltName=" + san + " -keyout '" +
                              (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                              "' >/dev/null 2>&1";
  return qvtest::run(command) == 0;
}

bool Device::Start(const fs::path &dir, const fs::path &certDir, const std::string &scenario,
                   const std::string &address) {
  dir_ = dir;
  fs::create_directories(dir);
  // A folder used before keeps the ports and the log of a simulator that has gone: they are not this one's.
  std::error_code ec;
  for (const char *old : {"ready", "ready.tmp", "log.jsonl"}) fs::remove(dir / old, ec);
  // The temporary stream closes at the end of this statement, so the scenario is complete on disk
  // before the child starts.
  std::ofstream(dir / "scenario.json") << scenario;
  const std::string script = (qvtest::source_dir() / "tests/linkapi/device_sim.py").string();
  const std::string cert = (certDir / "cert.pem").string(), key = (certDir / "key.pem").string();
  const std::string scen = (dir / "scenario.json").string(), log = (dir / "log.jsonl").string();
  const std::string ready = (dir / "ready").string();
  std::vector<std::string> args = {"python3", script, "--cert", cert, "--key", key, "--scenario", scen,
                                   "--log", log, "--ready", ready, "--address", address};
  // The pointers lead into the strings of args, which must stay unchanged until execvp. Building
  // them before fork leaves the child nothing to allocate, which could hang if another thread held
  // the heap lock.
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The simulator goes with the test, even when the test dies.
  pid_ = fork();
  if (pid_ == 0) {
    // The setting survives execvp. It follows the thread that forked, so that thread has to
    // outlive the device.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execvp("python3", argv.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  if (pid_ < 0) return false;
  // 2400 waits of 25 ms make about 60 seconds. On a timeout pid_ stays set, so the destructor
  // still ends the child.
  for (int i = 0; i < 2400; ++i) {  // python3 starts slowly on a busy machine
    std::ifstream in(ready);
    if (in >> configurationPort_ >> accessPort_) return true;
    int status = 0;
    // WNOHANG gives 0 while the child runs. Its pid means it has exited and been reaped, so pid_
    // is reset lest the destructor signal a number the system may have reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

Device::~Device() {
  // With pid_ at -1, kill would signal every process the user may signal. The blocking wait then
  // reaps the child.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string Device::LogText() const {
  std::ifstream in(dir_ / "log.jsonl");
  std::stringstream s;
  // A log that does not exist yet gives an empty string, not an error.
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Device::Log() const {
  std::vector<std::string> lines;
  std::istringstream in(LogText());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool InstallClient(const fs::path &folder, uint16_t configurationPort, const fs::path &trustedCert,
                   int timeoutSeconds) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A new file, never one rewritten in place: a loaded copy stays mapped after FreeLibrary.
  fs::remove(folder / "QVPDRJ1O.DLL", ec);
  fs::copy_file(qvtest::driver_dir() / "QVPDRJ1O.DLL", folder / "QVPDRJ1O.DLL", ec);
  if (ec) return false;
  std::ofstream(folder / "QVPDRJ1O.ini") << "[LinkAPI]\r\nConfigurationPort=" << configurationPort
                                         << "\r\nTimeout=" << timeoutSeconds << "\r\n";
  // Removed even when no certificate is given, so that trust from an earlier install does not
  // linger; copy_file would also fail on an existing target.
  fs::remove(folder / "QVPDRJ1O.pem", ec);
  if (!trustedCert.empty()) fs::copy_file(trustedCert, folder / "QVPDRJ1O.pem", ec);
  return !ec;
}

std::string Base64(const std::string &bytes) {
  static const char *k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    // Missing bytes count as zero, and the letters past n become '='. One byte 0x4D gives v =
    // 0x4D0000, indexes 19 and 16, hence "TQ==".
    for (size_t j = 0; j < 3; ++j) v = v << 8 | (j < n ? uint8_t(bytes[i + j]) : 0);
    for (size_t j = 0; j < 4; ++j) out += j <= n ? k[(v >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

fs::path FreshDeviceFolder() {
  static int started = 0;
  fs::path dir;
  // The counter separates calls within one process, the exists check skips folders left by earlier
  // ones. The folder itself is made by Device::Start.
  do dir = qvtest::root() / ("device-" + std::to_string(++started));
  while (fs::exists(dir));
  return dir;
}

bool StartTrustedDevice(Device &device, const std::string &scenario) {
  const auto certs = qvtest::root() / "certs";
  // The && order matters: configurationPort() is still 0 until Start has returned true.
  return (fs::exists(certs / "cert.pem") || MakeCertificate(certs, "127.0.0.1")) &&
         device.Start(FreshDeviceFolder(), certs, scenario) &&
         InstallClient(qvtest::root() / "drive_c" / "lapi", device.configurationPort(), certs / "cert.pem");
}

namespace {
// Global because the sink is a plain function pointer and cannot carry an object; a second
// recorder would clear the first one's text.
std::u16string g_recordedDebugText;
void RecordDebugText(std::u16string_view text) { g_recordedDebugText += text; }
}  // namespace

DebugOutputRecorder::DebugOutputRecorder() {
  g_recordedDebugText.clear();
  previous_ = qv::set_debug_output_sink(&RecordDebugText);
}
DebugOutputRecorder::~DebugOutputRecorder() { qv::set_debug_output_sink(previous_); }
std::u16string DebugOutputRecorder::Text() const { return g_recordedDebugText; }

// The password must not be empty: an empty string is found in every text.
std::string WhereInTheClear(const std::u16string &password, const std::u16string &debugText) {
  std::string utf16, cp1252, utf8;
  for (char16_t c : password) {
    utf16 += char(c & 0xFF), utf16 += char(c >> 8);
    cp1252 += char(c);
    if (c < 0x80) utf8 += char(c);
    else utf8 += char(0xC0 | (c >> 6)), utf8 += char(0x80 | (c & 0x3F));
  }
  std::string where;
  // SQLite keeps recent commits in the -wal file until a checkpoint, so the database file alone
  // could miss the password.
  for (const char *file : {"system.db", "system.db-wal"}) {
    std::ifstream in(qvtest::root() / file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    for (const std::string &clear : {utf16, cp1252, utf8})
      if (bytes.str().find(clear) != std::string::npos) where += std::string(file) + " ";
  }
  // Text written through the "A" entry points reads back as 1252: UTF-8 bytes show as two letters each.
  for (const std::u16string &clear : {password, std::u16string(utf8.begin(), utf8.end())})
    if (debugText.find(clear) != std::u16string::npos) where += "debug output ";
  return where;
}

std::string RequestFrame(uint16_t op, uint16_t version, uint8_t flag, const std::string &payload) {
  std::string f("QVLA", 4);
  const uint32_t length = static_cast<uint32_t>(payload.size());
  // The head is 16 bytes in host byte order: magic at 0, version at 4, op at 6, flag at 8, three
  // zeros, payload length at 12. A 5-byte payload makes a 21-byte frame.
  f.append(reinterpret_cast<const char *>(&version), 2).append(reinterpret_cast<const char *>(&op), 2);
  f.append(1, static_cast<char>(flag)).append(3, '\0').append(reinterpret_cast<const char *>(&length), 4);
  return f + payload;
}

std::vector<RawAnswer> SendFrames(uint16_t port, const std::vector<std::string> &requests) {
  std::vector<RawAnswer> out;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return out;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(ctx ? SSL_new(ctx.get()) : nullptr, SSL_free);
  // SSL_read may return fewer bytes than asked for, at most one TLS record, hence the loop.
  auto readAll = [&](void *to, size_t n) {
    for (size_t got = 0; got < n;) {
      const int r = SSL_read(ssl.get(), static_cast<char *>(to) + got, static_cast<int>(n - got));
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  };
  if (ssl && connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 && SSL_set_fd(ssl.get(), fd) == 1 &&
      SSL_connect(ssl.get()) == 1) {
    for (const std::string &request : requests) {
      if (SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
        break;
      unsigned char head[16];
      if (!readAll(head, sizeof head)) break;
      RawAnswer a{};
      uint32_t length = 0;
      std::memcpy(&a.status, head + 8, 4);
      std::memcpy(&length, head + 12, 4);
      a.text.resize(length);
      if (length && !readAll(a.text.data(), length)) break;
      // Added only once the whole text has arrived, so answer i belongs to request i and a short
      // list shows where the exchange stopped.
      out.push_back(a);
    }
    SSL_shutdown(ssl.get());
  }
  // SSL_set_fd leaves the socket's ownership here, so the SSL object goes first and the descriptor
  // is closed by hand.
  ssl.reset();
  close(fd);
  return out;
}

}  // namespace simdev
