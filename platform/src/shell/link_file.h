// The shell-link (.lnk) binary format: a 76-byte header, a link-info block naming a local target, and the
// counted UTF-16 strings (description, relative path, working folder, arguments, icon location).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win/types.h"

namespace qv::shell {

struct LinkData {
  std::u16string target;  // a drive path goes into the link-info block, anything else is a relative path
  std::u16string arguments;
  std::u16string description;
  std::u16string working_dir;
  std::u16string icon_path;
  int icon_index = 0;
  int show_command = 1;  // SW_SHOWNORMAL
  WORD hotkey = 0;
  DWORD target_attributes = 0;
  FILETIME creation{}, access{}, write{};
  DWORD target_size = 0;
};

// LinkFlags bits the writer and reader use.
constexpr DWORD kHasLinkTargetIdList = 0x1;
constexpr DWORD kHasLinkInfo = 0x2;
constexpr DWORD kHasName = 0x4;
constexpr DWORD kHasRelativePath = 0x8;
constexpr DWORD kHasWorkingDir = 0x10;
constexpr DWORD kHasArguments = 0x20;
constexpr DWORD kHasIconLocation = 0x40;
constexpr DWORD kIsUnicode = 0x80;

std::vector<uint8_t> encode_link(const LinkData &link);
// nullopt for anything that is not a well-formed link (wrong header size or class, a block running past the
// end of the data).
std::optional<LinkData> decode_link(std::span<const uint8_t> bytes);

}  // namespace qv::shell
