// The platform's settings record and root folder.
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "qv/platform.h"
#include "qv/text.h"

namespace qv::platform {
namespace {

// Guards g_cached and g_hooks. It is not recursive and load() runs while it is held, so load()
// must not call current_settings().
std::mutex g_mutex;
// Readers share an immutable snapshot; dropping this pointer leaves the copies they still hold
// valid.
std::shared_ptr<const Settings> g_cached;
std::vector<void (*)()> g_hooks;

std::filesystem::path settings_file() { return root() / "platform.ini"; }

std::u16string host_user_name() {
  if (const passwd *pw = getpwuid(getuid())) return to_utf16(pw->pw_name);
  return u"user";
}

std::u16string host_computer_name() {
  char buf[256] = {};
  // One byte of the zeroed buffer is held back, so a host name that was cut off is still
  // terminated.
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return u"QVHOST";
  std::string s(buf);
  // Only the first label is kept and raised to upper case: "desk7.lan" becomes "DESK7".
  if (auto dot = s.find('.'); dot != std::string::npos) s.resize(dot);
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return to_utf16(s);
}

// Base 0 lets the prefix choose the radix: "0x409" and "1033" are the same value, but "010" is 8.
// Text that is not a number gives 0.
unsigned long number(const std::string &v) { return std::strtoul(v.c_str(), nullptr, 0); }

// A missing file simply leaves the defaults of Settings in place. Keys must match exactly,
// including case, and spaces around "=" are not trimmed; unknown keys are ignored and the last
// duplicate wins.
Settings load() {
  Settings s;
  std::ifstream in(settings_file());
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos || line[0] == ';' || line[0] == '#') continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    // getline removes only the line feed, so files with CRLF endings would otherwise leave a
    // carriage return in the value.
    if (!v.empty() && v.back() == '\r') v.pop_back();
    if (k == "UserSid") s.user_sid = to_utf16(v);
    else if (k == "UserName") s.user_name = to_utf16(v);
    else if (k == "ComputerName") s.computer_name = to_utf16(v);
    else if (k == "IsAdmin") s.is_admin = number(v) != 0;
    else if (k == "IsPowerUser") s.is_power_user = number(v) != 0;
    else if (k == "AdminDenyOnly") s.admin_deny_only = number(v) != 0;
    else if (k == "OsMajor") s.os_major = number(v);
    else if (k == "OsMinor") s.os_minor = number(v);
    else if (k == "OsBuild") s.os_build = number(v);
    else if (k == "OsProductType") s.os_product_type = static_cast<WORD>(number(v));
    else if (k == "OsServicePackMajor") s.os_service_pack_major = static_cast<WORD>(number(v));
    else if (k == "ProcessorArchitecture") s.processor_architecture = static_cast<WORD>(number(v));
    else if (k == "Locale") s.locale = number(v);
    else if (k == "UiLanguage") s.ui_language = static_cast<LANGID>(number(v));
    else if (k == "AnsiCodePage") s.ansi_code_page = number(v);
    else if (k == "OemCodePage") s.oem_code_page = number(v);
    else if (k == "Trace") s.trace = number(v) != 0;
    else if (k == "OsPlatformId") s.os_platform_id = number(v);
  }
  // Only the first character is tested. The variable can switch tracing on but cannot switch off a
  // Trace=1 from the file.
  if (const char *t = std::getenv("QV_PLATFORM_TRACE"); t && *t && *t != '0') s.trace = true;
  if (s.user_name.empty()) s.user_name = host_user_name();
  if (s.computer_name.empty()) s.computer_name = host_computer_name();
  return s;
}

}  // namespace

// Read from the environment on every call: the explicit root first, then the XDG state folder,
// then the home folder, with /tmp in place of an unset or empty HOME.
std::filesystem::path root() {
  if (const char *r = std::getenv("QV_PLATFORM_ROOT"); r && *r) return r;
  if (const char *x = std::getenv("XDG_STATE_HOME"); x && *x) return std::filesystem::path(x) / "qvplatform";
  const char *home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local/state/qvplatform";
}

// Loads the file on first use and after each save or reset; otherwise edits made to the file from
// outside are not noticed.
std::shared_ptr<const Settings> current_settings() {
  std::lock_guard lock(g_mutex);
  if (!g_cached) g_cached = std::make_shared<const Settings>(load());
  return g_cached;
}

Settings settings() { return *current_settings(); }

void save_settings(const Settings &s) {
  std::ostringstream out;
  // The text is built in memory first. The hexadecimal values carry "0x" so that number() reads
  // them back in the right base.
  out << "UserSid=" << to_utf8(s.user_sid) << "\n"
      << "UserName=" << to_utf8(s.user_name) << "\n"
      << "ComputerName=" << to_utf8(s.computer_name) << "\n"
      << "IsAdmin=" << (s.is_admin ? 1 : 0) << "\n"
      << "IsPowerUser=" << (s.is_power_user ? 1 : 0) << "\nAdminDenyOnly=" << (s.admin_deny_only ? 1 : 0) << "\n"
      << "OsMajor=" << s.os_major << "\nOsMinor=" << s.os_minor << "\nOsBuild=" << s.os_build << "\n"
      << "OsProductType=" << s.os_product_type << "\nOsServicePackMajor=" << s.os_service_pack_major << "\n"
      << "ProcessorArchitecture=" << s.processor_architecture << "\n"
      << "Locale=0x" << std::hex << s.locale << "\nUiLanguage=0x" << s.ui_language << std::dec << "\n"
      << "AnsiCodePage=" << s.ansi_code_page << "\nOemCodePage=" << s.oem_code_page << "\n"
      << "Trace=" << (s.trace ? 1 : 0) << "\n"
      << "OsPlatformId=" << s.os_platform_id << "\n";
  std::filesystem::create_directories(root());
  // The temporary file lies in the same folder, so the rename replaces the old settings in one
  // step and a reader does not meet a half-written file.
  auto tmp = settings_file();
  tmp += ".tmp";
  {
    // The inner scope closes the stream, and so flushes it, before the rename.
    std::ofstream f(tmp, std::ios::trunc);
    f << out.str();
  }
  std::filesystem::rename(tmp, settings_file());
  std::lock_guard lock(g_mutex);
  // The next reader loads the new file. Unlike reset(), saving does not run the hooks.
  g_cached.reset();
}

void reset() {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard lock(g_mutex);
    g_cached.reset();
    // Hooks run from a copy with the mutex released, so a hook may call current_settings() or
    // on_reset() without deadlock.
    hooks = g_hooks;
  }
  for (auto h : hooks) h();
}

// Registering the same function twice has no effect. Hooks run in order of registration and stay
// registered after a reset.
void on_reset(void (*hook)()) {
  std::lock_guard lock(g_mutex);
  for (auto h : g_hooks)
    if (h == hook) return;
  g_hooks.push_back(hook);
}

}  // namespace qv::platform
