/*
 * Parses the text key file into a KeyConfig and looks up keys and generation rows in it. Text
 * passes line by line through words_of and apply_line, and the first bad line discards what was
 * gathered so far. One process-wide configuration sits behind g_lock: ActiveKeyConfig loads it on
 * first use and SetKeyConfig replaces it. The lookups take the configuration or table as an
 * argument and use no shared state.
 */
#include "key_config.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

#include "sibling_path.h"

namespace qv::cipher {
namespace {

constexpr size_t kMaxKeyFileBytes = 1 << 20;

// The words of one line, split at blanks and tabs; a '#' ends the line.
std::vector<std::string_view> words_of(std::string_view line) {
  // The views point into the text being parsed, so whatever must outlive parsing is copied into a
  // record.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // A '#' ends the line only where a word would start; in "ab#c" it stays part of the word.
    if (i >= line.size() || line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool parse_int(std::string_view word, int32_t &value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be a number in range: "12x" stops early and is refused, and so is "+5",
  // because from_chars takes no plus sign.
  return ec == std::errc() && end == word.data() + word.size();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <size_t N>
bool parse_hex(std::string_view word, std::array<uint8_t, N> &out) {
  // The exact length is checked first, so the index 2 * i + 1 below stays inside the word.
  if (word.size() != 2 * N) return false;
  for (size_t i = 0; i < N; ++i) {
    int hi = hex_digit(word[2 * i]);
    int lo = hex_digit(word[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "3F" gives hi 3 and lo 15, so 3 << 4 | 15 = 63.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// N distinct positions 0..N-1.
template <size_t N>
bool parse_positions(const std::vector<std::string_view> &words, std::array<uint8_t, N> &out) {
  // The extra word is the record's kind, which stands before the N positions.
  if (words.size() != N + 1) return false;
  std::array<bool, N> seen{};
  for (size_t i = 0; i < N; ++i) {
    int32_t v = 0;
    // The range test must come before seen[v], which v indexes. N distinct values below N use each
    // position once, so the table can later serve as an index without a bounds check.
    if (!parse_int(words[i + 1], v) || v < 0 || static_cast<size_t>(v) >= N || seen[v]) return false;
    seen[v] = true;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

// Key id and model id: the two words after the first.
bool parse_ids(const std::vector<std::string_view> &words, size_t at, int32_t &keyId, int32_t &modelId) {
  // Does not check the word count; the caller has to make sure that at + 1 exists.
  return parse_int(words[at], keyId) && parse_int(words[at + 1], modelId);
}

// One record line into the configuration; false when the line is not a well-formed record.
bool apply_line(const std::vector<std::string_view> &w, KeyConfig &c, bool &havePermutation, bool &haveOrder) {
  // Needs at least one word; ParseKeyConfig skips empty lines before calling.
  const std::string_view kind = w[0];
  if (kind == "des" && w.size() == 4) {
    DesKeyRecord r{};
    if (!parse_ids(w, 1, r.keyId, r.modelId) || !parse_hex(w[3], r.key)) return false;
    c.des.push_back(r);
    return true;
  }
  if (kind == "aes" && w.size() == 4) {
    AesKeyRecord r{};
    if (!parse_ids(w, 1, r.keyId, r.modelId) || !parse_hex(w[3], r.material)) return false;
    c.aes.push_back(r);
    return true;
  }
  // A second default line, or one of another length, falls through to the final false and refuses
  // the file.
  if (kind == "default" && w.size() == 2 && w[1].size() == kKeyMaterialBytes && !c.hasDefaultMaterial) {
    std::memcpy(c.defaultMaterial.data(), w[1].data(), kKeyMaterialBytes);
    c.hasDefaultMaterial = true;
    return true;
  }
  // The flag takes the parse result, so it is set only by a good line; a repeated line no longer
  // matches here and is refused.
  if (kind == "permutation" && !havePermutation) return havePermutation = parse_positions(w, c.permutation);
  if (kind == "des-order" && !haveOrder) return haveOrder = parse_positions(w, c.desOrder);
  if ((kind == "aes-generation" || kind == "des-generation") && w.size() == 4) {
    GenerationRow row{std::string(w[1]), 0, 0};
    if (!parse_ids(w, 2, row.keyId, row.modelId)) return false;
    (kind[0] == 'a' ? c.aesGenerations : c.desGenerations).push_back(std::move(row));
    return true;
  }
  return false;
}

std::mutex g_lock;
std::optional<KeyConfig> g_config;
// Set once the file has been looked for, so a missing or bad file is not read again on every call.
bool g_looked = false;

// The key file beside the module this code is linked into; none for a host program.
std::optional<KeyConfig> load_beside_module() {
  HMODULE self = nullptr;
  // The function's own address identifies the module. The unchanged-refcount flag takes no
  // reference, so there is no handle to free.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(reinterpret_cast<const void *>(&load_beside_module)), &self) ||
      !self)
    return std::nullopt;
  std::u16string path = ModuleSiblingPath(self, kKeyFileName);
  if (path.empty()) return std::nullopt;
  return LoadKeyConfigFile(path).config;
}

template <class Record>
const Record *find_record(const std::vector<Record> &table, int32_t keyId, int32_t modelId) {
  auto first = std::find_if(table.begin(), table.end(), [&](const Record &r) { return r.keyId == keyId; });
  if (first == table.end()) return nullptr;
  // With records (5,1), (5,2), (7,1), asking for (5,0) gives the first, (5,2) the second and (5,9)
  // none.
  if (modelId == 0) return &*first;
  auto hit = std::find_if(first, table.end(), [&](const Record &r) { return r.keyId == keyId && r.modelId == modelId; });
  return hit == table.end() ? nullptr : &*hit;
}

}  // namespace

KeyConfigResult ParseKeyConfig(std::string_view text) {
  KeyConfig config;
  bool havePermutation = false;
  bool haveOrder = false;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline leaves the text empty, which ends the loop after that line is
    // handled.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    auto words = words_of(line);
    if (words.empty()) continue;
    if (!apply_line(words, config, havePermutation, haveOrder))
      return {std::nullopt, "line " + std::to_string(lineNumber) + ": not a key record: " + std::string(words[0])};
  }
  if (!havePermutation) return {std::nullopt, "no permutation line"};
  if (!haveOrder) return {std::nullopt, "no des-order line"};
  return {std::move(config), {}};
}

KeyConfigResult LoadKeyConfigFile(const std::u16string &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {std::nullopt, "the key file cannot be opened"};
  std::string text;
  char chunk[4096];
  DWORD got = 0;
  bool ok = true;
  // A successful read of 0 bytes is the end of the file. The size is tested between chunks, so the
  // text passes the limit by at most one chunk before reading stops.
  while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0 && text.size() <= kMaxKeyFileBytes)
    text.append(chunk, got);
  CloseHandle(file);
  if (!ok) return {std::nullopt, "the key file cannot be read"};
  if (text.size() > kMaxKeyFileBytes) return {std::nullopt, "the key file is too large"};
  return ParseKeyConfig(text);
}

const KeyConfig *ActiveKeyConfig() {
  // Held during the load as well, so a second thread waits for the result instead of reading the
  // file again.
  std::lock_guard lock(g_lock);
  if (!g_config && !g_looked) {
    g_looked = true;
    g_config = load_beside_module();
  }
  // The pointer leads into g_config itself, not to a copy.
  return g_config ? &*g_config : nullptr;
}

void SetKeyConfig(std::optional<KeyConfig> config) {
  std::lock_guard lock(g_lock);
  g_config = std::move(config);
  g_looked = false;
}

DesKey FindDesKey(const KeyConfig &config, int32_t keyId, int32_t modelId) {
  DesKey key{};
  // With desOrder[0] = 3, the key's first byte is byte 3 of the table key.
  if (const DesKeyRecord *r = find_record(config.des, keyId, modelId))
    for (size_t i = 0; i < kDesKeyBytes; ++i) key[i] = r->key[config.desOrder[i]];
  return key;
}

KeyMaterial FindAesKeyMaterial(const KeyConfig &config, int32_t keyId, int32_t modelId) {
  const AesKeyRecord *r = find_record(config.aes, keyId, modelId);
  return r ? r->material : KeyMaterial{};
}

KeyMaterial ScrambleKeyMaterial(const KeyConfig &config, const KeyMaterial &material) {
  KeyMaterial out{};
  for (size_t i = 0; i < kKeyMaterialBytes; ++i) out[i] = material[config.permutation[i]];
  return out;
}

const GenerationRow *FindGeneration(const std::vector<GenerationRow> &rows, std::string_view generation) {
  // An empty name would compare over 0 characters and match the first named row.
  if (generation.empty()) return nullptr;
  for (const GenerationRow &row : rows) {
    if (row.name.empty()) continue;
    // "ABC" against "abcdef" compares three characters and matches, so a short name placed earlier
    // wins over a longer one after it.
    size_t n = std::min(row.name.size(), generation.size());
    if (strncasecmp(row.name.c_str(), generation.data(), n) == 0) return &row;
  }
  return nullptr;
}

}  // namespace qv::cipher
