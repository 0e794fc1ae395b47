// Version resources: GetFileVersionInfo copies a module file's RT_VERSION block, VerQueryValue walks it.
// A block is a tree of nodes: WORD length, WORD value length, WORD type (0 binary, 1 text), a NUL-terminated
// key, DWORD padding, the value, DWORD padding, then child nodes up to the node's length.
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include <vector>

#include "qv/text.h"
#include "resources/find.h"
#include "win/errors.h"
#include "win/modules.h"
#include "win/resources.h"

namespace {

// A copy of the version block of a module file, mapped as data (its DllMain does not run) for the query.
std::optional<std::vector<BYTE>> block_copy(HMODULE m) {
  auto block = qv::res::load(m, RT_VERSION, MAKEINTRESOURCEW(1));
  if (!block) return std::nullopt;
  auto *p = reinterpret_cast<const BYTE *>(block->data());
  return std::vector<BYTE>(p, p + block->size());
}

std::optional<std::vector<BYTE>> file_version_block(LPCWSTR filename) {
  if (!filename) return std::nullopt;
  // The running program reads its own block from the resources it carries.
  WCHAR program[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (n && n < MAX_PATH && qv::iequals(qv::wview(filename), std::u16string_view(program, n)))
    return block_copy(GetModuleHandleW(nullptr));
  HMODULE m = LoadLibraryExW(filename, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return std::nullopt;
  auto out = block_copy(m);
  FreeLibrary(m);
  return out;
}

struct Node {
  std::u16string_view key;
  std::span<const BYTE> value;  // for text nodes, the characters including the terminator
  UINT value_units = 0;         // what VerQueryValue reports: characters for text, bytes for binary
  std::span<const BYTE> children;
};

WORD rd16(std::span<const BYTE> b, size_t at) { return WORD(b[at] | b[at + 1] << 8); }
size_t align4(size_t v) { return (v + 3) & ~size_t(3); }

// Reads the node at the start of `b`; `b` is the node's enclosing space.
std::optional<Node> read_node(std::span<const BYTE> b, size_t &length) {
  if (b.size() < 6) return std::nullopt;
  length = rd16(b, 0);
  WORD value_len = rd16(b, 2), type = rd16(b, 4);
  if (length < 6 || length > b.size()) return std::nullopt;
  b = b.first(length);
  size_t pos = 6;
  size_t key_start = pos;
  while (pos + 2 <= b.size() && rd16(b, pos) != 0) pos += 2;
  if (pos + 2 > b.size()) return std::nullopt;
  Node n;
  n.key = std::u16string_view(reinterpret_cast<const WCHAR *>(b.data() + key_start), (pos - key_start) / 2);
  pos = align4(pos + 2);
  size_t value_bytes = type == 1 ? size_t(value_len) * 2 : value_len;
  if (pos > b.size() || b.size() - pos < value_bytes) return std::nullopt;
  n.value = b.subspan(pos, value_bytes);
  n.value_units = value_len;
  pos = align4(pos + value_bytes);
  n.children = pos < b.size() ? b.subspan(pos) : std::span<const BYTE>();
  return n;
}

std::optional<Node> find_child(const Node &parent, std::u16string_view key) {
  std::span<const BYTE> rest = parent.children;
  while (rest.size() >= 6) {
    size_t len = 0;
    auto child = read_node(rest, len);
    if (!child) return std::nullopt;
    if (qv::iequals(child->key, key)) return child;
    size_t step = align4(len);
    if (step >= rest.size()) break;
    rest = rest.subspan(step);
  }
  return std::nullopt;
}

}  // namespace

QVAPI DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  auto block = file_version_block(lptstrFilename);
  if (!block) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return DWORD(block->size());
}

QVAPI BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto block = file_version_block(lptstrFilename);
  if (!block) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::memcpy(lpData, block->data(), std::min<size_t>(dwLen, block->size()));
  return TRUE;
}

QVAPI BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID *lplpBuffer, PUINT puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
  auto *bytes = static_cast<const BYTE *>(pBlock);
  size_t total = WORD(bytes[0] | bytes[1] << 8);
  size_t len = 0;
  auto node = read_node({bytes, total}, len);
  std::u16string_view path = qv::wview(lpSubBlock);
  while (node && !path.empty()) {
    while (!path.empty() && path[0] == u'\\') path.remove_prefix(1);
    if (path.empty()) break;
    size_t end = path.find(u'\\');
    node = find_child(*node, path.substr(0, end));
    path = end == std::u16string_view::npos ? std::u16string_view() : path.substr(end);
  }
  if (!node || node->value.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *lplpBuffer = const_cast<BYTE *>(node->value.data());
  if (puLen) *puLen = node->value_units;
  return TRUE;
}
