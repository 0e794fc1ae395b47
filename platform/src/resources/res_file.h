// The .res format windres writes: a run of entries, each a header (data size, header size, type and name as
// 0xFFFF+id or a NUL-terminated UTF-16 string, DWORD padding, data version, memory flags, language, version,
// characteristics) followed by its data padded to a DWORD. The first entry of each file is an empty marker.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win/types.h"

namespace qv::res {

// A resource type or name: a 16-bit id or a string (kept upper case, as resource compilers store names).
struct ResId {
  WORD id = 0;
  std::u16string name;
  bool is_id() const { return name.empty(); }
  bool operator==(const ResId &o) const { return id == o.id && name == o.name; }
};

struct Entry {
  ResId type;
  ResId name;
  WORD language = 0;
  std::span<const std::byte> data;
};

// Every entry of the image; nullopt if an entry runs past the end or is malformed.
QV_PLATFORM_API std::optional<std::vector<Entry>> parse_res(std::span<const std::byte> image);

// The id or name a caller passed (MAKEINTRESOURCE, "#123", or a name compared without case).
ResId id_from_arg(LPCWSTR arg);
ResId id_from_arg_a(LPCSTR arg);

}  // namespace qv::res
