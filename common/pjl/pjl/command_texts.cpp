// Loading the command sections and writing one command. The file is outside input: every offset is read
// through the bounded reader and every chain is walked at most as many steps as the file could hold.
#include "command_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "job_encryption.h"
#include "pjl_placeholders.h"
#include "vmd_quoted_text.h"

namespace qv::render {
namespace {

constexpr DWORD kGroupEntryBytes = 40;
constexpr DWORD kCommandEntryBytes = 44;
constexpr DWORD kMaxGroups = 1024;

#pragma pack(push, 1)
// Overlaid directly on file bytes, so the packed layout has to match the stored one; nCount bounds
// the command chain that starts at dwFirst.
struct GroupEntry {
  char szName[32];
  LONG nCount;
  DWORD dwFirst;
};
// One link of a group's chain: dwText and dwNext are file offsets, and a dwNext of 0 ends the
// chain.
struct CommandEntry {
  char szName[32];
  LONG nTextLength;  // including the terminating NUL
  DWORD dwText;
  DWORD dwNext;
};
#pragma pack(pop)
static_assert(sizeof(GroupEntry) == kGroupEntryBytes && offsetof(GroupEntry, dwFirst) == 36);
static_assert(sizeof(CommandEntry) == kCommandEntryBytes && offsetof(CommandEntry, dwNext) == 40);

// A name that fills all 32 bytes without a NUL is cut at 31 characters instead of being read past
// its field.
std::string FixedName(const char (&name)[32]) {
  return std::string(name, strnlen(name, kCommandNameChars));
}

// Offset 0 stands for "no entry", and a short read counts as failure, so the callers below never
// use a half-filled record.
template <class Entry>
bool ReadEntry(VmdFile *file, DWORD offset, Entry *entry) {
  return offset != 0 && VmdReadAt(file, entry, sizeof *entry, offset) == sizeof *entry;
}

// `limit` bytes of text at most; a length of 0 or less is an empty text.
std::string ReadText(VmdFile *file, const CommandEntry &entry, size_t limit) {
  if (entry.nTextLength <= 1 || entry.dwText == 0) return {};
  // The stored length counts the NUL: a length of 6 asks for 5 bytes, and a length of 2000 with a
  // limit of 1023 asks for 1023.
  size_t want = std::min<size_t>(static_cast<size_t>(entry.nTextLength) - 1, limit);
  std::string text(want, '\0');
  DWORD got = VmdReadAt(file, text.data(), static_cast<DWORD>(want), entry.dwText);
  if (got == kVmdReadFailed) return {};
  // A read that comes up short keeps the bytes it did get.
  text.resize(got);
  text.resize(strnlen(text.c_str(), text.size()));  // a NUL inside ends the text, as it would in C
  return text;
}

// Visits each group of a command section: fn(group name, list of (name, text)).
template <class Record>
std::vector<std::pair<std::string, std::vector<Record>>> ReadSection(VmdFile *file, LPCSTR section, size_t limit) {
  std::vector<std::pair<std::string, std::vector<Record>>> groups;
  DWORD entry = VmdFindCommandSection(file, section);
  VmdCommandListHeader list{};
  if (entry == 0 || VmdReadAt(file, &list, sizeof list, entry + sizeof(VmdCommandEntry)) != sizeof list) return groups;
  if (list.nCount <= 0 || list.dwArray == 0) return groups;
  // The stored count is capped both by 1024 and by the number of 4-byte offsets the file could
  // hold, so a damaged count cannot prolong the loop.
  DWORD count = std::min<DWORD>(static_cast<DWORD>(list.nCount), std::min(kMaxGroups, VmdWalkLimit(file, 4)));
  // Bounds a chain whose dwNext leads back to an earlier entry, which would otherwise repeat for
  // as long as nCount allows.
  DWORD command_limit = VmdWalkLimit(file, kCommandEntryBytes);
  for (DWORD g = 0; g < count; ++g) {
    DWORD group_at = 0;
    // An unreadable or zero group offset ends the whole section; the groups collected so far are
    // still returned.
    if (VmdReadDword(file, list.dwArray + 4 * g, &group_at) != 1 || group_at == 0) break;
    GroupEntry group{};
    if (!ReadEntry(file, group_at, &group)) break;
    std::vector<Record> records;
    DWORD next = group.dwFirst;
    for (LONG c = 0; c < group.nCount && next != 0 && records.size() < command_limit; ++c) {
      CommandEntry command{};
      if (!ReadEntry(file, next, &command)) break;
      records.push_back(Record{FixedName(command.szName), ReadText(file, command, limit)});
      next = command.dwNext;
    }
    // The group is kept even when its chain broke early, with the records read up to that point.
    groups.emplace_back(FixedName(group.szName), std::move(records));
  }
  return groups;
}

template <class Group, class Record>
std::vector<Group> ToGroups(std::vector<std::pair<std::string, std::vector<Record>>> raw) {
  std::vector<Group> out;
  out.reserve(raw.size());
  for (auto &[name, records] : raw) out.push_back(Group{std::move(name), std::move(records)});
  return out;
}

// "/OMIT" after the quoted part: the first "/" at or after n + 2 of the stored text begins it.
bool IsOmissible(std::string_view stored, size_t unescaped) {
  // The 2 stands for the surrounding quotes: for "AB"/OMIT the unescaped length is 2, so the
  // search starts at index 4, which is the slash.
  if (unescaped + 2 >= stored.size()) return false;
  size_t slash = stored.find('/', unescaped + 2);
  return slash != std::string_view::npos && stored.substr(slash).starts_with("/OMIT");
}

}  // namespace

ModelCommandTables LoadModelCommandTables(VmdFile *file) {
  ModelCommandTables tables;
  if (!file) return tables;
  // Set before the sections are read, so an open file that has none of them still counts as loaded
  // and differs from a missing file.
  tables.loaded = true;
  tables.begin_page = ToGroups<ModelCommandGroup>(ReadSection<PageCommandRecord>(file, "BeginPage", kPageTextChars));
  tables.pjl_start =
      ToGroups<PjlCommandGroup>(ReadSection<ModelCommandRecord>(file, "PJL_StartCommand", kPjlTextChars));
  tables.pjl_end = ToGroups<PjlCommandGroup>(ReadSection<ModelCommandRecord>(file, "PJL_EndCommand", kPjlTextChars));
  tables.macro = ToGroups<PjlCommandGroup>(ReadSection<ModelCommandRecord>(file, "Macro", kMacroTextChars));
  return tables;
}

ModelCommandTables LoadModelCommandTablesBeside(HMODULE module) {
  WCHAR path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  // GetModuleFileNameW returns the buffer size when it had to truncate, so a result of MAX_PATH is
  // a cut path and is refused.
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string full(path, n);
  size_t slash = full.find_last_of(u'\\');
  // Keeps the trailing backslash so the file name can be appended directly; without a backslash
  // the bare file name remains.
  full.resize(slash == std::u16string::npos ? 0 : slash + 1);
  full += u"QVPDRJ1M.VMD";
  return LoadModelCommandTablesFrom(full);
}

ModelCommandTables LoadModelCommandTablesFrom(const std::u16string &full) {
  if (full.empty() || full.size() > MAX_PATH) return {};
  VmdFile *file = VmdOpenFile(reinterpret_cast<LPCWSTR>(full.c_str()));
  if (!file) return {};
  ModelCommandTables tables = LoadModelCommandTables(file);
  // Has to run while the file is still open. It updates the process-wide key defaults rather than
  // the returned tables.
  ReadPjlEncryptionSection(file);
  VmdCloseFile(file);
  return tables;
}

const ModelCommandRecord *FindCommandRecord(const PjlCommandGroup &group, std::string_view name) {
  for (const ModelCommandRecord &r : group.records)
    if (r.name == name) return &r;
  return nullptr;
}

const ColorCommandPair *FindNameIndex64(const ColorCommandPair *pairs, std::string_view name) {
  // A null list runs the loop zero times and gives null, the same answer as a name that is not in
  // the list.
  for (const ColorCommandPair *p = pairs; p && p->szKey[0]; ++p)
    if (std::string_view(p->szKey, strnlen(p->szKey, sizeof p->szKey)) == name) return p;
  return nullptr;
}

size_t UnescapeQuotedText(std::string_view stored, char *out, size_t capacity) {
  return VmdUnescapeQuotedText(stored, out, capacity);
}

// Unescapes the stored text, replaces its placeholders one after the other into a local string,
// and hands the result to the sink in a single append at the end. An early return therefore leaves
// the sink without a partial command.
int EmitCommandText(PjlJob &job, const char *stored) {
  if (!stored) return 0;
  std::string_view text(stored);
  if (text.empty()) return 1;
  std::array<char, kUnescapedTextBytes + 1> unescaped{};
  size_t n = UnescapeQuotedText(text, unescaped.data(), kUnescapedTextBytes);
  // Judged on the stored text, because the marker stands after the quoted part.
  bool omissible = IsOmissible(text, n);
  std::string_view body(unescaped.data(), n);
  body = body.substr(0, strnlen(body.data(), body.size()));  // a \x00 escape ends the text

  std::string assembled;
  assembled.reserve(kExpandedCommandBytes);
  auto append = [&](std::string_view part) {
    // The comparison keeps the expansion at 2047 bytes or fewer; one byte more makes the whole
    // command fail with 0.
    if (assembled.size() + part.size() >= kExpandedCommandBytes) return false;
    assembled.append(part);
    return true;
  };
  size_t at = 0;
  // Expansion goes on while the next percent sign opens "%s{". The first one that does not ends
  // the loop, and the rest of the body is copied as it stands.
  for (size_t pct = body.find('%'); pct != std::string_view::npos && body.substr(pct).starts_with("%s{");
       pct = body.find('%', at)) {
    if (!append(body.substr(at, pct - at))) return 0;
    PjlValue value;
    int result = ResolvePjlPlaceholder(job, body.substr(pct), value);
    if (result == 0) return 0;
    // One empty value drops the whole command, including text and values already assembled, unless
    // the resolver marked the value with kept_for_omit.
    if (omissible && value.text.empty() && !value.kept_for_omit) return result;
    if (!append(value.text)) return 0;
    size_t close = body.find('}', pct);
    if (close == std::string_view::npos) return 0;
    // Continues behind the brace: in A=%s{N}B the percent sign is at 2 and the brace at 6, so
    // copying resumes at 7 with B.
    at = close + 1;
  }
  if (!append(body.substr(at))) return 0;
  // A job without a sink still returns 1, as does an expansion that came out empty.
  if (job.sink && !assembled.empty())
    job.sink->append(std::span(reinterpret_cast<const uint8_t *>(assembled.data()), assembled.size()));
  return 1;
}

}  // namespace qv::render
