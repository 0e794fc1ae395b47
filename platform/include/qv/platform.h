// The platform layer's own settings and services that are not Win32 calls: where its state lives, the
// settings record that stands in for the machine's identity, and the reset used between tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "win/types.h"

namespace qv::platform {

// What a real Windows machine would answer about itself. Stored as <root>/platform.ini.
struct Settings {
  std::u16string user_sid = u"S-1-5-21-3623811015-3361044348-30300820-1013";
  std::u16string user_name;      // empty: the host user's login name
  std::u16string computer_name;  // empty: the host name, upper case
  bool is_admin = true;
  // The token's other groups: Power Users, and Administrators for deny only (a filtered token: no
  // administrator, whatever is_admin says, as the token no longer grants the group).
  bool is_power_user = false;
  bool admin_deny_only = false;
  DWORD os_major = 10, os_minor = 0, os_build = 19045;
  WORD os_product_type = 1;        // VER_NT_WORKSTATION
  WORD os_service_pack_major = 0;
  WORD processor_architecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
  LCID locale = 0x0409;
  LANGID ui_language = 0x0409;
  UINT ansi_code_page = 1252;
  UINT oem_code_page = 437;
  bool trace = false;  // debugger output goes to stderr too
  DWORD os_platform_id = 2;  // VER_PLATFORM_WIN32_NT; 1 (VER_PLATFORM_WIN32_WINDOWS) plays the 9x family
};

// The root folder: $QV_PLATFORM_ROOT, else $XDG_STATE_HOME/qvplatform, else ~/.local/state/qvplatform.
QV_PLATFORM_API std::filesystem::path root();
QV_PLATFORM_API Settings settings();
// The same record shared, not copied: for callers that read a field or two many times over.
QV_PLATFORM_API std::shared_ptr<const Settings> current_settings();
QV_PLATFORM_API void save_settings(const Settings &s);

// Drops every cached state (open databases, handle tables, settings) so that the next call starts over from
// the current root. Areas register what they cache with on_reset.
QV_PLATFORM_API void reset();
QV_PLATFORM_API void on_reset(void (*hook)());

}  // namespace qv::platform
