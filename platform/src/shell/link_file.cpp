// Writing and reading shell-link files.
#include "shell/link_file.h"

#include <array>
#include <cstring>

#include "handles/ansi.h"

namespace qv::shell {
namespace {

// Turns a LinkData into the bytes of a shell link and back. encode_link decides which sections
// exist, records that as flag bits in the header, and appends them in a fixed order through Sink.
// decode_link reads the flags and walks the same order with Cursor, whose number and string reads
// give nullopt when the data runs out. The sections carry no tags of their own, so writer and
// reader must agree on both flags and order. A drive path travels in the link-info block, any
// other target in the relative-path string.
constexpr uint32_t kHeaderSize = 0x4C;
constexpr std::array<uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Nine 32-bit fields make 36 bytes; the short header without the two Unicode offsets has seven, 28
// bytes or 0x1C.
constexpr uint32_t kLinkInfoHeaderSize = 0x24;  // with the Unicode offsets
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kDriveFixed = 3;
constexpr size_t kMaxStringChars = 0xFFFF;

struct Sink {
  std::vector<uint8_t> bytes;
  // Writes the low byte first whatever the host's byte order and drops bits above the sixteenth:
  // 0x1234 becomes 34 12.
  void u16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void raw(const void *p, size_t n) {
    auto *b = static_cast<const uint8_t *>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void filetime(const FILETIME &t) {
    u32(t.dwLowDateTime);
    u32(t.dwHighDateTime);
  }
  void ansi_z(const std::string &s) { raw(s.c_str(), s.size() + 1); }
  void wide_z(std::u16string_view s) {
    for (char16_t c : s) u16(c);
    u16(0);
  }
  void counted(std::u16string_view s) {
    // The count in front is 16 bits wide, so longer text is cut to keep the count equal to the
    // characters that follow.
    s = s.substr(0, kMaxStringChars);
    u16(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) u16(c);
  }
};

// Reads little-endian values from bytes it does not own, which must outlive it. pos_ never passes
// the end of the data; left() relies on that, as its subtraction would otherwise wrap round.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> data) : data_(data) {}
  size_t pos() const { return pos_; }
  size_t left() const { return data_.size() - pos_; }
  bool seek(size_t p) {
    if (p > data_.size()) return false;
    pos_ = p;
    return true;
  }
  bool skip(size_t n) {
    if (left() < n) return false;
    pos_ += n;
    return true;
  }
  std::optional<uint32_t> u16() {
    if (left() < 2) return std::nullopt;
    uint32_t v = data_[pos_] | data_[pos_ + 1] << 8;
    pos_ += 2;
    return v;
  }
  std::optional<uint32_t> u32() {
    // With two or three bytes left the low half is consumed and the result is still nullopt, so
    // the position means nothing after a failed read.
    auto lo = u16();
    auto hi = u16();
    if (!lo || !hi) return std::nullopt;
    return *lo | *hi << 16;
  }
  std::optional<FILETIME> filetime() {
    auto lo = u32();
    auto hi = u32();
    if (!lo || !hi) return std::nullopt;
    return FILETIME{*lo, *hi};
  }
  // The count is in UTF-16 units for Unicode text and in bytes for ANSI.
  std::optional<std::u16string> counted(bool unicode) {
    auto n = u16();
    if (!n) return std::nullopt;
    std::u16string s;
    if (unicode) {
      for (uint32_t i = 0; i < *n; ++i) {
        auto c = u16();
        if (!c) return std::nullopt;
        s.push_back(static_cast<char16_t>(*c));
      }
      return s;
    }
    if (left() < *n) return std::nullopt;
    std::string narrow(reinterpret_cast<const char *>(data_.data() + pos_), *n);
    pos_ += *n;
    // Only a pointer is passed, so ANSI text ends at an embedded NUL. Text that can't be converted
    // becomes empty and does not fail the decoding.
    return qv::kernel::from_ansi(narrow.c_str()).value_or(u"");
  }
  // subspan does not check its range, so the caller must have established that offset and n lie
  // within the data.
  std::span<const uint8_t> sub(size_t offset, size_t n) const { return data_.subspan(offset, n); }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

bool is_drive_path(std::u16string_view p) {
  // Setting bit 0x20 folds ASCII capitals to small letters. The backslash is required, so C: alone
  // or C:/x does not count as a drive path.
  return p.size() >= 3 && ((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z') && p[1] == u':' && p[2] == u'\\';
}

void write_link_info(Sink &out, std::u16string_view target) {
  const std::string ansi = qv::kernel::to_ansi(target);
  constexpr uint32_t kVolumeIdSize = 0x11;  // the fixed part and an empty label
  // Offsets count from the start of the block. For C:\a, four bytes in ANSI, the volume is at 36,
  // the base at 53, the suffix at 58, the Unicode base at 59 and the Unicode suffix at 69, for a
  // size of 71. The writes below must keep this layout.
  const uint32_t volume_at = kLinkInfoHeaderSize;
  const uint32_t base_at = volume_at + kVolumeIdSize;
  const uint32_t suffix_at = base_at + static_cast<uint32_t>(ansi.size() + 1);
  const uint32_t base_unicode_at = suffix_at + 1;
  const uint32_t suffix_unicode_at = base_unicode_at + static_cast<uint32_t>(2 * (target.size() + 1));
  const uint32_t size = suffix_unicode_at + 2;
  out.u32(size);
  out.u32(kLinkInfoHeaderSize);
  out.u32(kVolumeIdAndLocalBasePath);
  out.u32(volume_at);
  out.u32(base_at);
  out.u32(0);  // no network link
  out.u32(suffix_at);
  out.u32(base_unicode_at);
  out.u32(suffix_unicode_at);
  // The volume part has four 32-bit fields, 16 bytes, so its label starts at 0x10 and the label's
  // NUL makes 0x11.
  out.u32(kVolumeIdSize);
  out.u32(kDriveFixed);
  out.u32(0);     // drive serial number
  out.u32(0x10);  // label offset
  out.raw("", 1);
  out.ansi_z(ansi);
  out.raw("", 1);  // empty common path suffix
  out.wide_z(target);
  out.wide_z(u"");
}

std::u16string ansi_at(std::span<const uint8_t> block, uint32_t offset) {
  std::string s;
  // Stops at a NUL or at the end of the block, so unterminated text can't run into the next
  // section.
  for (size_t i = offset; i < block.size() && block[i]; ++i) s.push_back(static_cast<char>(block[i]));
  return qv::kernel::from_ansi(s.c_str()).value_or(u"");
}

std::u16string wide_at(std::span<const uint8_t> block, uint32_t offset) {
  std::u16string s;
  for (size_t i = offset; i + 1 < block.size(); i += 2) {
    char16_t c = static_cast<char16_t>(block[i] | block[i + 1] << 8);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// The local target a link-info block names: base path and common suffix, the Unicode forms when present.
std::optional<std::u16string> read_link_info(Cursor &c) {
  const size_t start = c.pos();
  auto size = c.u32();
  auto header = c.u32();
  auto flags = c.u32();
  // Twelve bytes of the block have been read, so left() + 12 is what the data holds from its
  // start. A block of 71 bytes needs at least 59 more here. This check is what makes the sub call
  // below valid.
  if (!size || !header || !flags || *size < 0x1C || *header < 0x1C || *header > *size || c.left() + 12 < *size)
    return std::nullopt;
  auto volume = c.u32();
  auto base = c.u32();
  auto network = c.u32();
  auto suffix = c.u32();
  if (!volume || !base || !network || !suffix) return std::nullopt;
  std::optional<uint32_t> base_unicode, suffix_unicode;
  if (*header >= kLinkInfoHeaderSize) {
    base_unicode = c.u32();
    suffix_unicode = c.u32();
  }
  auto block = c.sub(start, *size);
  // Resumes at the stated end of the block, past any part not read, so the strings that follow are
  // found. It comes before the flag test because a block without a local path must be stepped over
  // too.
  if (!c.seek(start + *size)) return std::nullopt;
  // An empty string, unlike nullopt, lets decode_link go on and use the relative path.
  if (!(*flags & kVolumeIdAndLocalBasePath)) return std::u16string();
  if (base_unicode && suffix_unicode && *base_unicode && *base_unicode < *size)
    return wide_at(block, *base_unicode) + (*suffix_unicode < *size ? wide_at(block, *suffix_unicode) : u"");
  // A base path outside the block fails the link, while a suffix outside it is just left off.
  if (*base >= *size) return std::nullopt;
  return ansi_at(block, *base) + (*suffix < *size ? ansi_at(block, *suffix) : u"");
}

}  // namespace

std::vector<uint8_t> encode_link(const LinkData &link) {
  const bool local = is_drive_path(link.target);
  DWORD flags = kIsUnicode;
  if (local) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!local && !link.target.empty()) flags |= kHasRelativePath;
  if (!link.working_dir.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.icon_path.empty()) flags |= kHasIconLocation;

  Sink out;
  out.u32(kHeaderSize);
  out.raw(kLinkClsid.data(), kLinkClsid.size());
  out.u32(flags);
  out.u32(link.target_attributes);
  out.filetime(link.creation);
  out.filetime(link.access);
  out.filetime(link.write);
  out.u32(link.target_size);
  // The cast keeps the bit pattern of a negative index: -5 is stored as 0xFFFFFFFB and decode_link
  // casts it back to -5.
  out.u32(static_cast<uint32_t>(link.icon_index));
  out.u32(static_cast<uint32_t>(link.show_command));
  out.u16(link.hotkey);
  // These ten zero bytes bring the header from 66 to its full 76.
  out.u16(0);
  out.u32(0);
  out.u32(0);
  if (local) write_link_info(out, link.target);
  if (flags & kHasName) out.counted(link.description);
  if (flags & kHasRelativePath) out.counted(link.target);
  if (flags & kHasWorkingDir) out.counted(link.working_dir);
  if (flags & kHasArguments) out.counted(link.arguments);
  if (flags & kHasIconLocation) out.counted(link.icon_path);
  out.u32(0);  // terminal block of the extra data
  return out.bytes;
}

std::optional<LinkData> decode_link(std::span<const uint8_t> bytes) {
  Cursor c(bytes);
  auto header = c.u32();
  // The size test must precede the comparison, which reads 16 bytes straight from the input.
  if (!header || *header != kHeaderSize || c.left() < kLinkClsid.size() ||
      std::memcmp(bytes.data() + 4, kLinkClsid.data(), kLinkClsid.size()) != 0)
    return std::nullopt;
  c.skip(kLinkClsid.size());
  LinkData link;
  auto flags = c.u32();
  auto attributes = c.u32();
  auto creation = c.filetime();
  auto access = c.filetime();
  auto write = c.filetime();
  auto size = c.u32();
  auto icon = c.u32();
  auto show = c.u32();
  auto hotkey = c.u16();
  // The reads above are tested together, since a header cut short makes at least one of them or
  // the skip fail.
  if (!flags || !attributes || !creation || !access || !write || !size || !icon || !show || !hotkey ||
      !c.skip(10))
    return std::nullopt;
  link.target_attributes = *attributes;
  link.creation = *creation;
  link.access = *access;
  link.write = *write;
  link.target_size = *size;
  link.icon_index = static_cast<int>(*icon);
  link.show_command = static_cast<int>(*show);
  link.hotkey = static_cast<WORD>(*hotkey);

  if (*flags & kHasLinkTargetIdList) {
    auto id_list = c.u16();
    // The ID list is stepped over by its length; the target comes from the sections after it.
    if (!id_list || !c.skip(*id_list)) return std::nullopt;
  }
  if (*flags & kHasLinkInfo) {
    auto target = read_link_info(c);
    if (!target) return std::nullopt;
    link.target = *target;
  }
  const bool unicode = *flags & kIsUnicode;
  struct Field {
    DWORD bit;
    std::u16string *into;
  };
  std::u16string relative;
  // Same order as the writes in encode_link; a different order would put texts into the wrong
  // fields.
  const std::array<Field, 5> fields = {{{kHasName, &link.description},
                                        {kHasRelativePath, &relative},
                                        {kHasWorkingDir, &link.working_dir},
                                        {kHasArguments, &link.arguments},
                                        {kHasIconLocation, &link.icon_path}}};
  for (const auto &f : fields) {
    if (!(*flags & f.bit)) continue;
    auto s = c.counted(unicode);
    if (!s) return std::nullopt;
    *f.into = *s;
  }
  // The relative path counts only if the link-info block gave no target.
  if (link.target.empty()) link.target = relative;
  return link;
}

}  // namespace qv::shell
