/*
 * Turns the numbered strings of a model file into the texts that dialogs show. VmdLoadTextPools
 * fills the pools, VmdLoadMessageStrings the authentication table and LoadErrorMessages the error
 * table; the three read their sections through ModelSectionItems and keep the results in
 * file-scope tables between calls. The message boxes and GetMessageText draw on the Message pool,
 * so the pools have to be loaded first, or the texts come out empty. AuthenticationMessage has its
 * own table and depends on VmdLoadMessageStrings, not on the pools.
 */
#include "message_texts.h"

#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "table_fillers.h"
#include "win/strings.h"

namespace qv::stores {
namespace {

constexpr std::array<const char *, kTextPoolCount> kPoolSections = {
    "MessageStr", "ChgMessageStr", "CstMessageStr", "ToolChipStr", "ViewTipsStr", "HintStr"};
static_assert(kPoolSections.size() == kTextPoolCount);

std::array<std::vector<std::u16string>, kTextPoolCount> g_pools;

// Swaps two characters for two, so the length stays the same and a text cut to fit before the call
// still fits after it.
void make_line_breaks(std::u16string &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'\\' && text[i + 1] == u'n') {
      text[i] = u' ';
      text[i + 1] = u'\n';
    }
}

std::u16string slots_text(int first, int second) {
  std::u16string text = PoolText(TextPool::Message, first);
  if (second > 0) text += PoolText(TextPool::Message, second);
  if (text.size() > kPoolTextChars - 1) text.resize(kPoolTextChars - 1);
  // Line breaks are made after the join, so a backslash ending the first text and an n starting
  // the second also become one, and before the values go in, so an inserted path such as C:\new
  // keeps its backslash.
  make_line_breaks(text);
  return text;
}

int show(HWND owner, int caption_slot, UINT style, std::u16string message) {
  // Filling in the values can lengthen a format that was already cut to 289 characters, hence this
  // second cut.
  if (message.size() > kPoolTextChars - 1) message.resize(kPoolTextChars - 1);
  std::u16string caption = PoolText(TextPool::Message, caption_slot);
  make_line_breaks(caption);
  return MessageBoxW(owner, message.c_str(), caption.c_str(), style);
}

struct AuthRow {
  int number;
  unsigned flags;  // bit 0: the status must match; bit 1: the error detail must match
  int status;
  const char *detail;
};
// The first matching row decides. Status rows come before detail rows, so status 1 gives 424
// whatever the detail says. Row 422 has no condition and matches whatever gets that far, so a new
// conditional row belongs above it.
constexpr std::array<AuthRow, 22> kAuthRows = {{
    {420, 1, 0, nullptr},
    {424, 1, 1, nullptr},
    {424, 1, 6, nullptr},
    {425, 2, 0, "AuthIllegalAccount"},
    {426, 2, 0, "AuthAccessDenied"},
    {427, 2, 0, "AuthIllegalPassword"},
    {428, 2, 0, "AuthServerSettingError"},
    {429, 2, 0, "AuthDnsServerError"},
    {430, 2, 0, "AuthServerNotFound"},
    {431, 2, 0, "AuthServerAuthFailure"},
    {433, 2, 0, "AuthServerBusy"},
    {431, 2, 0, "AuthServerError"},
    {434, 2, 0, "AuthNotAllowedAuthSetting"},
    {435, 2, 0, "AuthNotFoundTrack"},
    {436, 2, 0, "AuthAccessDeniedTrack"},
    {437, 2, 0, "AuthIllegalPasswordTrack"},
    {424, 2, 0, "AuthNotAllowedFunctionTrack"},
    {424, 2, 0, "AuthServerErrorTrack"},
    {422, 0, 0, nullptr},
    {8, 0, 0, nullptr},
    {442, 0, 0, nullptr},
    {350, 0, 0, nullptr},
}};
std::array<std::optional<std::u16string>, kAuthRows.size()> g_auth_texts;

constexpr std::array<const char *, 17> kErrorKeys = {
    "ERMSG_00", "ERMSG_01", "ERMSG_02", "ERMSG_03", "ERMSG_04", "ERMSG_05", "ERMSG_06", "ERMSG_07", "ERMSG_08",
    "ERMSG_09", "ERMSG_10", "ERMSG_11", "ERMSG_12", "ERMSG_13", "ERMSG_14", "ERMSG_15", "ERMSG_XX"};
static_assert(kErrorKeys.size() == 17);
std::array<std::optional<std::string>, kErrorKeys.size()> g_error_texts;

bool equal_no_case(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

std::vector<ModelSectionItem> ModelSectionItems(VmdFile *file, const char *section) {
  std::vector<ModelSectionItem> items;
  DWORD entry = file ? VmdFindSection(file, section) : 0;
  VmdWalk walk{};
  if (!entry || !VmdBeginLinked(file, entry, &walk)) return items;
  DWORD offset = 0;
  while (VmdNextItem(&walk, &offset)) {
    VmdItem item{};
    // A block that cannot be read ends the list, keeping the items gathered so far, whereas an
    // unreadable key below skips that one item.
    if (!VmdReadBlock(file, offset, sizeof item, &item)) break;
    char key[64] = {};
    WCHAR text[kPoolTextChars] = {};
    if (!VmdReadAnsiString(file, item.dwKey, key, sizeof key)) continue;
    if (item.dwText) VmdReadWideString(file, item.dwText, text, kPoolTextChars);
    items.push_back({key, text, item.dwValue});
  }
  return items;
}

const char *PoolSectionName(TextPool pool) { return kPoolSections[static_cast<size_t>(pool)]; }

void ClearTextPools() {
  for (auto &pool : g_pools) pool.clear();
}

void VmdLoadTextPools(VmdFile *file) {
  ClearTextPools();
  for (int p = 0; p < kTextPoolCount; ++p) {
    auto &pool = g_pools[p];
    // Creates the 999 slots up front, so numbers the model lacks read as empty; when two items
    // carry the same number, the later one wins.
    pool.assign(kPoolSlots, std::u16string());
    for (auto &item : ModelSectionItems(file, kPoolSections[p])) {
      int slot = NumberedTextSlot(item.key.c_str());
      if (slot >= 0 && slot < kPoolSlots) pool[slot] = item.text;
    }
  }
}

std::u16string PoolText(TextPool pool, int slot) {
  const auto &texts = g_pools[static_cast<size_t>(pool)];
  if (slot < 0 || static_cast<size_t>(slot) >= texts.size()) return {};
  return texts[slot];
}

void GetMessageText(int slot, WCHAR *dest, DWORD capacity) {
  if (!dest || capacity == 0) return;
  std::u16string text = PoolText(TextPool::Message, slot);
  // The capacity counts characters, not bytes, and one is kept for the terminator: a capacity of 1
  // yields an empty string.
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  make_line_breaks(text);
  std::memcpy(dest, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

BOOL HasMessageText96() { return !PoolText(TextPool::Message, 96).empty(); }
BOOL MessageHasCountFormat() { return PoolText(TextPool::Message, 234).find(u"%d") != std::u16string::npos; }

int MessageBoxFromSlots(HWND owner, int caption_slot, int text_slot, int second_slot, UINT style, UINT first,
                        UINT second) {
  // The model's "%d" reads the values as signed, as the texts were written for.
  std::u16string format = slots_text(text_slot, second_slot);
  return show(owner, caption_slot, style,
              qv::format_or_verbatim(format, {static_cast<int>(first), static_cast<int>(second)}));
}

int MessageBoxFromSlotsEx(HWND owner, int caption_slot, int text_slot, int second_slot, UINT style,
                          const WCHAR *first, const WCHAR *second) {
  std::u16string format = slots_text(text_slot, second_slot);
  return show(owner, caption_slot, style, qv::format_or_verbatim(format, {first, second}));
}

BOOL VmdLoadMessageStrings(VmdFile *file) {
  FreeMessageStrings();
  if (!file || !VmdFindSection(file, "MessageStr")) return FALSE;
  for (auto &item : ModelSectionItems(file, "MessageStr")) {
    int number = NumberedTextSlot(item.key.c_str());
    // There is no break after a hit, because a number can stand on several rows: item 424 fills
    // four of them, item 431 two.
    for (size_t r = 0; r < kAuthRows.size(); ++r) {
      if (kAuthRows[r].number != number) continue;
      std::u16string text = item.text;
      make_line_breaks(text);
      g_auth_texts[r] = text;
    }
  }
  return TRUE;
}

void FreeMessageStrings() {
  for (auto &t : g_auth_texts) t.reset();
}

std::u16string AuthenticationMessage(int status, const char *error_detail) {
  for (size_t r = 0; r < kAuthRows.size(); ++r) {
    const AuthRow &row = kAuthRows[r];
    if ((row.flags & 1) && status != row.status) continue;
    if ((row.flags & 2) && !(error_detail && equal_no_case(error_detail, row.detail))) continue;
    if (g_auth_texts[r]) return *g_auth_texts[r];
    // A matching row without a text ends the search, so later rows are not tried and message 424
    // steps in. Status 5 with "authserverbusy" picks row 433; with no detail it picks 422.
    break;
  }
  for (size_t r = 0; r < kAuthRows.size(); ++r)
    if (kAuthRows[r].number == 424 && g_auth_texts[r]) return *g_auth_texts[r];
  return {};
}

void LoadErrorMessages(VmdFile *file) {
  for (auto &item : ModelSectionItems(file, "DDZEB_ErrMsg")) {
    for (size_t r = 0; r < kErrorKeys.size(); ++r) {
      // The first text loaded for a key stays, the reverse of the pools, where a later item
      // replaces an earlier one.
      if (g_error_texts[r] || !equal_no_case(item.key.c_str(), kErrorKeys[r])) continue;
      char text[kPoolTextChars] = {};
      if (item.value) VmdReadAnsiString(file, item.value, text, sizeof text);
      g_error_texts[r] = std::string(text);
    }
  }
}

void FreeErrorMessages() {
  for (auto &t : g_error_texts) t.reset();
}

std::string ErrorMessageText(int error) {
  // Error 15 reads row 15; 16 or -1 reads row 16, ERMSG_XX. A code in 0..15 whose text is absent
  // gives an empty string, without falling back to ERMSG_XX.
  size_t row = (error >= 0 && error <= 15) ? static_cast<size_t>(error) : kErrorKeys.size() - 1;
  return g_error_texts[row] ? *g_error_texts[row] : std::string();
}

// No sizes are passed, so name must have room for 260 characters and comment for 96. Both are
// emptied before text is read, so neither may share its buffer.
void SplitNameComment(const WCHAR *text, WCHAR *name, WCHAR *comment) {
  if (name) name[0] = 0;
  if (comment) comment[0] = 0;
  if (!text || !name || !comment) return;
  std::u16string_view all(text);
  size_t comma = all.find(u',');
  if (comma == std::u16string_view::npos) return;
  auto put = [](std::u16string_view part, WCHAR *dest, size_t capacity) {
    if (part.size() > capacity - 1) part = part.substr(0, capacity - 1);
    std::memcpy(dest, part.data(), part.size() * sizeof(WCHAR));
    dest[part.size()] = 0;
  };
  put(all.substr(0, comma), name, 260);
  put(all.substr(comma + 1), comment, 96);
}

}  // namespace qv::stores
