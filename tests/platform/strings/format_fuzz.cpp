// Formats and bytes from data: the checked formatter and the code-page decoders must take anything.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// The first half formats with one fixed argument list; the second sends the same bytes to the code
// pages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  std::u16string format(bytes.begin(), bytes.end());
  const void *ptr = &format;
  auto out = qv::format_checked(format, {42, u"text", 3.5, ptr, -7LL, 9u});
  // A refused format gives no value and passes. The limit grows with the format: 10 units allow
  // 15096.
  if (out && out->size() > format.size() * 1100 + 4096) std::abort();  // bounded growth
  for (UINT cp : {932u, 936u, 949u, 950u, 1252u, static_cast<UINT>(CP_UTF8)}) {
    // MultiByteToWideChar answers 0 for a zero length, which the check below would take for a
    // failure.
    if (size == 0) break;
    const int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(size), nullptr, 0);
    if (n <= 0) std::abort();
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(size), wide.data(), n);
    const int m = WideCharToMultiByte(cp, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (m <= 0) std::abort();
  }
  return 0;
}
