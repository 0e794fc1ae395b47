/*
 * Converts strings and DEVMODE records between the ANSI and wide forms, refusing incoming records
 * whose declared sizes do not fit. A record travels as a byte vector: the public part, whose
 * length is dmSize, then the driver's private bytes, which are never converted. copy_devmode and
 * devmode_from_ansi both yield the wide layout, and Packer::devmode turns it back through
 * devmode_to_ansi for a narrow caller. An empty vector stands for no DEVMODE, while nullopt means
 * a refused one, so callers have to tell the two apart.
 */
#include "convert.h"

#include <cstddef>
#include <cstring>

#include "packer.h"
#include "qv/text.h"
#include "win/codepage.h"

namespace qv::spooler {
namespace {

// The smallest public part a caller may hand in: up to and including dmFields.
constexpr size_t kMinPublicW = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
constexpr size_t kMinPublicA = offsetof(DEVMODEA, dmFields) + sizeof(DWORD);
// Bounds the public and private parts together.
constexpr size_t kMaxDevmode = 64 * 1024;

// The field may fill all n places with no terminator, so the scan stops at n. At most n - 1 bytes
// go into the zeroed output, which keeps it terminated.
void narrow_name(const WCHAR *in, BYTE *out, size_t n) {
  size_t len = 0;
  while (len < n && in[len]) ++len;
  std::string s = to_ansi(std::u16string_view(in, len));
  std::memset(out, 0, n);
  std::memcpy(out, s.data(), s.size() < n - 1 ? s.size() : n - 1);
}

void widen_name(const BYTE *in, WCHAR *out, size_t n) {
  size_t len = 0;
  while (len < n && in[len]) ++len;
  // Goes through a string of exactly len bytes because from_ansi reads up to a terminator the
  // field may lack.
  std::u16string w = from_ansi(std::string(reinterpret_cast<const char *>(in), len).c_str());
  std::memset(out, 0, n * 2);
  std::memcpy(out, w.data(), (w.size() < n - 1 ? w.size() : n - 1) * 2);
}

}  // namespace

std::u16string from_ansi(const char *s) {
  if (!s || !*s) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  // n counts the terminator: "abc" gives 4 and a string of 3. The second call writes its zero onto
  // the string's own terminator.
  std::u16string out(n > 0 ? n - 1 : 0, u'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
  return out;
}

std::string to_ansi(std::u16string_view s) {
  if (s.empty()) return {};
  // The length is passed explicitly, so the view needs no terminator and none is counted.
  int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string wide(const WCHAR *s) { return std::u16string(wview(s)); }

std::optional<std::vector<uint8_t>> copy_devmode(const DEVMODEW *dm) {
  if (!dm) return std::vector<uint8_t>();
  size_t total = size_t{dm->dmSize} + dm->dmDriverExtra;
  if (dm->dmSize < kMinPublicW || dm->dmSize > sizeof(DEVMODEW) || total > kMaxDevmode) return std::nullopt;
  const auto *p = reinterpret_cast<const uint8_t *>(dm);
  return std::vector<uint8_t>(p, p + total);
}

std::optional<std::vector<uint8_t>> devmode_from_ansi(const DEVMODEA *dm) {
  if (!dm) return std::vector<uint8_t>();
  if (dm->dmSize < kMinPublicA || dm->dmSize > sizeof(DEVMODEA) ||
      size_t{dm->dmSize} + dm->dmDriverExtra > kMaxDevmode)
    return std::nullopt;
  // A short record from an older caller fills only the front; the fields it lacks read as zero.
  DEVMODEA a{};
  std::memcpy(&a, dm, dm->dmSize);
  DEVMODEW w{};
  widen_name(a.dmDeviceName, w.dmDeviceName, CCHDEVICENAME);
  // The fields between the two names and after the form name have one layout in both forms.
  std::memcpy(&w.dmSpecVersion, &a.dmSpecVersion, offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  widen_name(a.dmFormName, w.dmFormName, CCHFORMNAME);
  std::memcpy(&w.dmLogPixels, &a.dmLogPixels, sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels));
  // Each name is 32 bytes longer in the wide form. A full record of 156 bytes becomes 220; one
  // that ends before the form name grows by 32 only, as from 44 to 76.
  size_t public_w = dm->dmSize + (dm->dmSize > offsetof(DEVMODEA, dmFormName) ? 64 : 32);
  w.dmSize = static_cast<WORD>(public_w);
  std::vector<uint8_t> out(public_w + dm->dmDriverExtra);
  std::memcpy(out.data(), &w, public_w);
  // The private part starts where the caller's dmSize says, not at sizeof(DEVMODEA).
  std::memcpy(out.data() + public_w, reinterpret_cast<const uint8_t *>(dm) + dm->dmSize, dm->dmDriverExtra);
  return out;
}

std::vector<uint8_t> devmode_to_ansi(const std::vector<uint8_t> &dm) {
  if (dm.size() < kMinPublicW) return {};
  DEVMODEW w{};
  std::memcpy(&w, dm.data(), dm.size() < sizeof w ? dm.size() : sizeof w);
  // Limited to the bytes really held, so the private length computed below cannot go negative.
  size_t public_w = w.dmSize < dm.size() ? w.dmSize : dm.size();
  DEVMODEA a{};
  narrow_name(w.dmDeviceName, a.dmDeviceName, CCHDEVICENAME);
  std::memcpy(&a.dmSpecVersion, &w.dmSpecVersion, offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  narrow_name(w.dmFormName, a.dmFormName, CCHFORMNAME);
  std::memcpy(&a.dmLogPixels, &w.dmLogPixels, sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels));
  // The reverse of the growth in devmode_from_ansi: 220 goes back to 156.
  size_t public_a = public_w - (public_w > offsetof(DEVMODEW, dmFormName) ? 64 : 32);
  a.dmSize = static_cast<WORD>(public_a);
  size_t extra = dm.size() - public_w;
  std::vector<uint8_t> out(public_a + extra);
  std::memcpy(out.data(), &a, public_a);
  std::memcpy(out.data() + public_a, dm.data() + public_w, extra);
  return out;
}

// The return type is the wide one for both forms; with narrow_ set the bytes behind it are a
// DEVMODEA.
LPDEVMODEW Packer::devmode(const std::vector<uint8_t> &dm) {
  if (dm.empty()) return nullptr;
  if (narrow_) {
    auto a = devmode_to_ansi(dm);
    return reinterpret_cast<LPDEVMODEW>(bytes(a.data(), a.size(), 8));
  }
  return reinterpret_cast<LPDEVMODEW>(bytes(dm.data(), dm.size(), 8));
}

}  // namespace qv::spooler
