// LoadString over RT_STRING tables: string id N lives in block N/16+1 as the (N%16)-th of sixteen counted
// UTF-16 strings (a WORD length, then that many WCHARs, no terminator).
#include <cstring>
#include <optional>
#include <string>

#include "qv/text.h"
#include "resources/find.h"
#include "win/codepage.h"
#include "win/errors.h"
#include "win/resources.h"


namespace {

std::optional<std::u16string_view> find_string(HINSTANCE inst, UINT id) {
  auto block = qv::res::load(inst, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1));
  if (!block) return std::nullopt;
  size_t pos = 0;
  const std::byte *p = block->data();
  size_t size = block->size();
  for (UINT i = 0;; ++i) {
    if (size - pos < 2) return std::nullopt;
    WORD len = WORD(std::to_integer<unsigned>(p[pos]) | std::to_integer<unsigned>(p[pos + 1]) << 8);
    pos += 2;
    if ((size - pos) / 2 < len) return std::nullopt;
    if (i == (id & 15)) {
      if (len == 0) return std::nullopt;
      return std::u16string_view(reinterpret_cast<const WCHAR *>(p + pos), len);
    }
    pos += size_t(len) * 2;
  }
}

}  // namespace

QVAPI int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto s = find_string(hInstance, uID);
  if (cchBufferMax == 0) {
    // The read-only form: the buffer receives a pointer to the string inside the resource.
    *reinterpret_cast<LPCWSTR *>(lpBuffer) = s ? s->data() : nullptr;
    return s ? int(s->size()) : 0;
  }
  if (!s) {
    lpBuffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  size_t n = std::min(s->size(), size_t(cchBufferMax - 1));
  std::memcpy(lpBuffer, s->data(), n * sizeof(WCHAR));
  lpBuffer[n] = 0;
  return int(n);
}

QVAPI int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto s = find_string(hInstance, uID);
  if (!s) {
    lpBuffer[0] = 0;
    return 0;
  }
  // As Windows does, the ANSI form converts the whole string and keeps what fits.
  int need = WideCharToMultiByte(CP_ACP, 0, s->data(), int(s->size()), nullptr, 0, nullptr, nullptr);
  std::string ansi(size_t(std::max(need, 0)), '\0');
  WideCharToMultiByte(CP_ACP, 0, s->data(), int(s->size()), ansi.data(), need, nullptr, nullptr);
  int n = int(std::min(ansi.size(), size_t(cchBufferMax - 1)));
  std::memcpy(lpBuffer, ansi.data(), size_t(n));
  lpBuffer[n] = 0;
  return n;
}
