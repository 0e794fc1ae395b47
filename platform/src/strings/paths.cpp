// _wsplitpath/_wmakepath and MulDiv.
#include <climits>
#include <cstdint>
#include <string>

#include "qv/text.h"
#include "win/strings.h"

namespace {

constexpr errno_t kEinval = 22, kErange = 34;

// Views into the path given to split, valid only as long as that string. A part that is absent is
// an empty view.
struct Parts {
  std::u16string_view drive, dir, fname, ext;
};

// Cuts from the front: drive, then folder, then extension, and what remains is the name.
// C:\dir\a.tar.gz gives "C:", "\dir\", "a.tar" and ".gz"; the separators stay with dir and the dot
// with ext.
Parts split(std::u16string_view p) {
  Parts r;
  if (p.size() >= 2 && p[1] == ':') {
    r.drive = p.substr(0, 2);
    p.remove_prefix(2);
  }
  const size_t slash = p.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos) {
    r.dir = p.substr(0, slash + 1);
    p.remove_prefix(slash + 1);
  }
  // Searched only after the folder has been removed, so the dot in a.b\c does not start an
  // extension.
  const size_t dot = p.rfind(u'.');
  if (dot != std::u16string_view::npos) {
    r.ext = p.substr(dot);
    p = p.substr(0, dot);
  }
  r.fname = p;
  return r;
}

// A buffer and its size go together: either both are given, or the part is skipped with NULL and
// 0.
bool arg_ok(const WCHAR *buf, size_t size) { return (buf == nullptr) == (size == 0); }

// Strictly less, which leaves room for the terminator.
bool fits(const WCHAR *buf, size_t size, std::u16string_view part) { return !buf || part.size() < size; }

// Cuts the part to size - 1 characters. A non-null buffer needs a size of at least 1, or the
// subtraction would wrap around.
void store(WCHAR *buf, size_t size, std::u16string_view part) {
  if (!buf) return;
  const size_t n = std::min(part.size(), size - 1);
  part.copy(buf, n);
  buf[n] = 0;
}

void clear(WCHAR *buf) {
  if (buf) buf[0] = 0;
}

// Takes only the first character of drive, so "C" and "C:" are equal, and adds a missing separator
// or dot: "C:", "dir", "a", "txt" give C:dir\a.txt. Null or empty parts add nothing.
std::u16string join(const WCHAR *drive, const WCHAR *dir, const WCHAR *fname, const WCHAR *ext) {
  std::u16string out;
  if (drive && drive[0]) {
    out += drive[0];
    out += u':';
  }
  if (dir && dir[0]) {
    out += dir;
    if (out.back() != u'\\' && out.back() != u'/') out += u'\\';
  }
  if (fname) out += fname;
  if (ext && ext[0]) {
    if (ext[0] != u'.') out += u'.';
    out += ext;
  }
  return out;
}

}  // namespace

QVAPI errno_t _wsplitpath_s(const WCHAR *path, WCHAR *drive, size_t drive_size, WCHAR *dir, size_t dir_size,
                            WCHAR *fname, size_t fname_size, WCHAR *ext, size_t ext_size) {
  if (!path || !arg_ok(drive, drive_size) || !arg_ok(dir, dir_size) || !arg_ok(fname, fname_size) ||
      !arg_ok(ext, ext_size)) {
    clear(drive), clear(dir), clear(fname), clear(ext);
    return kEinval;
  }
  const Parts p = split(qv::wview(path));
  // Every part is checked before the first is stored, so a failure never leaves some parts filled
  // and others not.
  if (!fits(drive, drive_size, p.drive) || !fits(dir, dir_size, p.dir) || !fits(fname, fname_size, p.fname) ||
      !fits(ext, ext_size, p.ext)) {
    clear(drive), clear(dir), clear(fname), clear(ext);
    return kErange;
  }
  store(drive, drive_size, p.drive);
  store(dir, dir_size, p.dir);
  store(fname, fname_size, p.fname);
  store(ext, ext_size, p.ext);
  return 0;
}

// The unchecked form assumes buffers of the _MAX_* sizes and cuts a part that would not fit them.
QVAPI void _wsplitpath(const WCHAR *path, WCHAR *drive, WCHAR *dir, WCHAR *fname, WCHAR *ext) {
  if (!path) return;
  const Parts p = split(qv::wview(path));
  store(drive, _MAX_DRIVE, p.drive);
  store(dir, _MAX_DIR, p.dir);
  store(fname, _MAX_FNAME, p.fname);
  store(ext, _MAX_EXT, p.ext);
}

QVAPI errno_t _wmakepath_s(WCHAR *path, size_t size, const WCHAR *drive, const WCHAR *dir, const WCHAR *fname,
                           const WCHAR *ext) {
  if (!path || size == 0) return kEinval;
  const std::u16string out = join(drive, dir, fname, ext);
  if (out.size() >= size) {
    path[0] = 0;
    return kErange;
  }
  store(path, size, out);
  return 0;
}

// The unchecked form writes at most _MAX_PATH characters with the terminator.
QVAPI void _wmakepath(WCHAR *path, const WCHAR *drive, const WCHAR *dir, const WCHAR *fname, const WCHAR *ext) {
  if (path) store(path, _MAX_PATH, join(drive, dir, fname, ext));
}

// Rounds half away from zero; -1 when the divisor is zero or the result does not fit in 32 bits.
QVAPI int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  // Widened before multiplying; two 32-bit factors always fit in 64 bits.
  const int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
  const bool negative = (product < 0) != (nDenominator < 0);
  // Negating as unsigned gives the magnitude without signed overflow; the divisor is treated
  // alike, which covers INT_MIN.
  const uint64_t p = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  const uint64_t d = nDenominator < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(nDenominator))
                                      : static_cast<uint64_t>(nDenominator);
  // Adding half the divisor rounds the magnitude: 7/2 becomes (7 + 1) / 2 = 4, and the sign put
  // back later makes -7/2 into -4.
  const uint64_t q = (p + d / 2) / d;
  // The negative side reaches one further, so INT_MIN is a valid result.
  if (negative ? q > static_cast<uint64_t>(INT_MAX) + 1 : q > static_cast<uint64_t>(INT_MAX)) return -1;
  return negative ? static_cast<int>(0 - static_cast<int64_t>(q)) : static_cast<int>(q);
}
