// The device simulator (device_sim.py) as a test's peer: its certificate, its scenario, its log, and the
// client library installed with a trust file and settings of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace simdev {

// `bytes` in base64, as the scenario's answers carry binary records.
std::string Base64(const std::string &bytes);

// A self-signed certificate naming `address` (cert.pem, key.pem in `dir`); false when openssl failed.
bool MakeCertificate(const std::filesystem::path &dir, const std::string &address);

class Device {
 public:
  // Starts the simulator with `scenario` (JSON) and the certificate in `certDir`; listens on `address`.
  bool Start(const std::filesystem::path &dir, const std::filesystem::path &certDir, const std::string &scenario,
             const std::string &address = "127.0.0.1");
  ~Device();
  uint16_t configurationPort() const { return configurationPort_; }
  uint16_t accessPort() const { return accessPort_; }
  // The requests the device got, one JSON text each.
  std::vector<std::string> Log() const;
  std::string LogText() const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  uint16_t configurationPort_ = 0, accessPort_ = 0;
};

// Copies the client library into `folder` (a host folder under the platform root) with QVPDRJ1O.ini naming
// `configurationPort` and a trust file holding `trustedCert` (none when empty).
bool InstallClient(const std::filesystem::path &folder, uint16_t configurationPort,
                   const std::filesystem::path &trustedCert, int timeoutSeconds = 5);

// A folder under the test root no simulator has used yet.
std::filesystem::path FreshDeviceFolder();

// A device on 127.0.0.1, in a folder of its own, with the test root's certificate ("certs", made once) and the
// client installed in C:\lapi trusting it; false when a step failed.
bool StartTrustedDevice(Device &device, const std::string &scenario);

// One request frame as a client builds it, with whatever version and flag the test wants.
std::string RequestFrame(uint16_t op, uint16_t version, uint8_t flag, const std::string &payload = {});
// Sends `requests` in order on one TLS connection to `port` on 127.0.0.1 (the certificate unchecked) and gives
// each answer's status and text; an answer that did not come ends the list.
struct RawAnswer {
  int32_t status;
  std::string text;
};
std::vector<RawAnswer> SendFrames(uint16_t port, const std::vector<std::string> &requests);

// Collects everything the process writes to the debug output (the client library and the platform included)
// while it lives; one at a time.
class DebugOutputRecorder {
 public:
  DebugOutputRecorder();
  ~DebugOutputRecorder();
  DebugOutputRecorder(const DebugOutputRecorder &) = delete;
  DebugOutputRecorder &operator=(const DebugOutputRecorder &) = delete;
  std::u16string Text() const;

 private:
  void (*previous_)(std::u16string_view) = nullptr;
};

// Where `password` (Latin-1 letters) lies in the clear, in UTF-16, code page 1252 or UTF-8: the registry's
// files under the test root and `debugText`; empty when nowhere.
std::string WhereInTheClear(const std::u16string &password, const std::u16string &debugText);

}  // namespace simdev
