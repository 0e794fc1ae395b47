// The text form of SIDs: "S-1-" authority, then "-" and each sub-authority in decimal. An authority below
// 2^32 is written in decimal, a larger one as "0x" and twelve hex digits.
#include <array>
#include <cstring>

#include "qv/text.h"
#include "security/identity.h"

namespace qv::security {
namespace {

// Converts SIDs between text and binary and exports both directions in wide and narrow forms. Text
// goes through parse_sid, which expands a two-letter alias or reads the numbers one by one into
// bytes; binary goes through format_sid, which needs a SID that valid_sid has accepted. The
// exported calls share hand_out_text and hand_out_sid, which copy the result into a block that the
// caller owns and frees with LocalFree.
struct Alias {
  std::u16string_view name;
  std::u16string_view sid;
};
constexpr std::array<Alias, 12> kAliases = {{
    {u"WD", u"S-1-1-0"},          // Everyone
    {u"CO", u"S-1-3-0"},          // creator owner
    {u"IU", u"S-1-5-4"},          // interactive users
    {u"AU", u"S-1-5-11"},         // authenticated users
    {u"SY", u"S-1-5-18"},         // local system
    {u"LS", u"S-1-5-19"},         // local service
    {u"NS", u"S-1-5-20"},         // network service
    {u"BA", u"S-1-5-32-544"},     // administrators
    {u"BU", u"S-1-5-32-545"},     // users
    {u"BG", u"S-1-5-32-546"},     // guests
    {u"PU", u"S-1-5-32-547"},     // power users
    {u"PO", u"S-1-5-32-550"},     // print operators
}};
static_assert(kAliases.size() == 12);

// Reads an unsigned number (decimal, or hex after "0x") no larger than `max`; advances `pos`.
std::optional<uint64_t> read_number(std::u16string_view s, size_t &pos, uint64_t max) {
  int base = 10;
  if (pos + 1 < s.size() && s[pos] == u'0' && (s[pos + 1] == u'x' || s[pos + 1] == u'X')) {
    base = 16;
    pos += 2;
  }
  size_t start = pos;
  uint64_t v = 0;
  while (pos < s.size()) {
    char16_t c = s[pos];
    int d = c >= u'0' && c <= u'9' ? c - u'0'
            : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
            : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
    if (d < 0) break;
    // The limit is tested after each digit, so v is at most max before the next step. With the
    // largest limit used here, 48 bits, the multiplication stays far inside 64 bits.
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > max) return std::nullopt;
    ++pos;
  }
  // No digits at all is an error, which also rejects a bare "0x".
  if (pos == start) return std::nullopt;
  return v;
}

}  // namespace

// Returns the binary form, or nullopt if any character is left over. "S-1-5-32-544" gives 16
// bytes: revision 1, count 2, authority 5, then 32 and 544. A SID without sub-authorities, such as
// "S-1-5", is accepted and takes 8 bytes.
std::optional<std::vector<uint8_t>> parse_sid(std::u16string_view text) {
  // The alias table holds full SID texts, so the recursion goes one level deep.
  for (const auto &a : kAliases)
    if (iequals(text, a.name)) return parse_sid(a.sid);
  if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text[1] != u'-') return std::nullopt;
  size_t pos = 2;
  auto revision = read_number(text, pos, 0xff);
  if (!revision || *revision != SID_REVISION || pos >= text.size() || text[pos] != u'-') return std::nullopt;
  ++pos;
  auto authority = read_number(text, pos, 0xFFFFFFFFFFFFull);
  if (!authority) return std::nullopt;
  std::vector<uint32_t> subs;
  while (pos < text.size()) {
    // read_number stops at the first character that is not a digit, so anything but a dash here is
    // malformed. A trailing dash fails in the next read, which finds no digits.
    if (text[pos] != u'-' || subs.size() == SID_MAX_SUB_AUTHORITIES) return std::nullopt;
    ++pos;
    auto sub = read_number(text, pos, 0xFFFFFFFFull);
    if (!sub) return std::nullopt;
    subs.push_back(static_cast<uint32_t>(*sub));
  }
  std::vector<uint8_t> out(8 + 4 * subs.size());
  out[0] = SID_REVISION;
  out[1] = static_cast<uint8_t>(subs.size());
  // The authority is stored with its highest byte first: 5 becomes five zero bytes and then 5. The
  // sub-authorities below are in the machine's own byte order instead.
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(*authority >> (8 * (5 - i)));
  if (!subs.empty()) std::memcpy(out.data() + 8, subs.data(), 4 * subs.size());
  return out;
}

std::u16string format_sid(const SID *sid) {
  const BYTE *a = sid->IdentifierAuthority.Value;
  std::string out = "S-" + std::to_string(sid->Revision) + "-";
  // Either of the top two bytes being set means the authority is 2^32 or more and needs the hex
  // form, which parse_sid can read back.
  if (a[0] || a[1]) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "0x";
    for (int i = 0; i < 6; ++i) {
      out += kHex[a[i] >> 4];
      out += kHex[a[i] & 15];
    }
  } else {
    uint32_t v = (uint32_t{a[2]} << 24) | (uint32_t{a[3]} << 16) | (uint32_t{a[4]} << 8) | a[5];
    out += std::to_string(v);
  }
  const BYTE *subs = reinterpret_cast<const BYTE *>(sid) + 8;
  for (int i = 0; i < sid->SubAuthorityCount; ++i) {
    uint32_t v;
    // Copied out because the caller's SID may not be aligned for a 32-bit read.
    std::memcpy(&v, subs + 4 * i, 4);
    out += "-" + std::to_string(v);
  }
  return to_utf16(out);
}

}  // namespace qv::security

using namespace qv::security;

namespace {

// Char is the caller's character type, and the block has room for the terminator. *out is written
// on success only, and the caller then owns the block.
template <class Char>
BOOL hand_out_text(std::u16string_view text, Char **out) {
  auto *p = static_cast<Char *>(alloc_for_caller((text.size() + 1) * sizeof(Char)));
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // SID texts are ASCII, so the narrow form is the same characters.
  for (size_t i = 0; i < text.size(); ++i) p[i] = static_cast<Char>(text[i]);
  p[text.size()] = 0;
  *out = p;
  return TRUE;
}

// Parses before allocating, so malformed text leaves nothing to free and *Sid unchanged.
BOOL hand_out_sid(std::u16string_view text, PSID *Sid) {
  if (!Sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto bytes = parse_sid(text);
  if (!bytes) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  void *p = alloc_for_caller(bytes->size());
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::memcpy(p, bytes->data(), bytes->size());
  *Sid = p;
  return TRUE;
}

}  // namespace

QVAPI BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR *StringSid) {
  if (!StringSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // format_sid trusts the sub-authority count, so the SID must be checked before it is formatted.
  if (!valid_sid(Sid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  return hand_out_text(format_sid(static_cast<const SID *>(Sid)), StringSid);
}

QVAPI BOOL WINAPI ConvertSidToStringSidA(PSID Sid, LPSTR *StringSid) {
  if (!StringSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!valid_sid(Sid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  return hand_out_text(format_sid(static_cast<const SID *>(Sid)), StringSid);
}

QVAPI BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID *Sid) {
  if (!StringSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return hand_out_sid(qv::wview(StringSid), Sid);
}

QVAPI BOOL WINAPI ConvertStringSidToSidA(LPCSTR StringSid, PSID *Sid) {
  if (!StringSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The converted text is a temporary that lasts until the call returns; the SID handed out is a
  // separate copy.
  return hand_out_sid(qv::to_utf16(StringSid), Sid);
}
