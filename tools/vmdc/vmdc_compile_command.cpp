// Lays out the command file (M file): 40-byte section entries each followed by {count, array} up to the end
// offset; then the linked items of item sections, the groups and command entries of command sections, and
// the 64-byte name/value items of parameter sections; then the string pool.
#include "vmdc_compile.h"

namespace qv::vmdc {

namespace {

struct Group {
  const Line *line;
  std::vector<const Line *> commands;
};

// Names go into 32-byte fields; the limit of 31 leaves a byte for the terminating zero.
bool NameFits(CompileContext &ctx, const Atom &a, int line, const char *what) {
  auto bytes = ToBytes(a.text);
  if (bytes && !bytes->empty() && bytes->size() <= 31) return true;
  return ctx.Error(line, std::string(what) + " names are ASCII of 1 to 31 characters");
}

// Places the items as one run of 16-byte records, each holding the next one's offset at +12. Three
// items starting at 400 lie at 400, 416 and 432, with links 416 and 432; the last gets none.
// Unlike the other section kinds, the entry holds the first item's offset at +32, and only the
// count goes into the list behind the entry.
bool EmitItems(CompileContext &ctx, Image &image, const Section &s, uint32_t entry) {
  const RecordKind &kind = *FindKind("items");
  bool ok = true;
  std::vector<const Line *> lines;
  for (const Line &l : s.lines) {
    if (l.directive) ok = ctx.Error(l.line, "an items section has no directives");
    else lines.push_back(&l);
  }
  auto n = static_cast<uint32_t>(lines.size());
  uint32_t at = n ? image.Reserve(16 * n, 4) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    // StoreRecord stands before ok so that a line after a bad one is still checked and reported.
    ok = StoreRecord(ctx, image, at + 16 * i, kind, *lines[i]) && ok;
    if (i + 1 < n) image.U32(at + 16 * i + 12, at + 16 * (i + 1));
  }
  image.U32(entry + 32, at);
  image.U32(entry + kCommandEntrySize, n);
  return ok;
}

// Works in two passes: the first groups and checks the lines, the second lays them out. The second
// dereferences ToBytes without a test, which holds only because the function has returned by then
// on any error.
bool EmitCommands(CompileContext &ctx, Image &image, const Section &s, uint32_t entry) {
  std::vector<Group> groups;
  bool ok = true;
  for (const Line &l : s.lines) {
    if (l.directive) {
      if (Narrow(l.words[0]) != "group" || l.words.size() != 2 || !l.fields.empty()) {
        // A malformed group line opens no group, so commands below it join the group before it or,
        // with none, are reported as well.
        ok = ctx.Error(l.line, "a commands section takes \"@group NAME\" and command lines");
        continue;
      }
      ok = NameFits(ctx, l.words[1], l.line, "group") && ok;
      groups.push_back(Group{&l, {}});
    } else if (groups.empty()) {
      ok = ctx.Error(l.line, "a command comes after its \"@group NAME\"");
    } else if (l.words.size() != 2 || !l.fields.empty()) {
      ok = ctx.Error(l.line, "a command line is NAME TEXT");
    } else {
      ok = NameFits(ctx, l.words[0], l.line, "command") && ok;
      auto text = ToBytes(l.words[1].text);
      if (!text) ok = ctx.Error(l.line, "a command text is ASCII: write other bytes as \\xHH");
      else if (text->size() > kCommandTextMax)
        ok = ctx.Error(l.line, "a command text holds at most " + std::to_string(kCommandTextMax) + " characters");
      groups.back().commands.push_back(&l);
    }
  }
  if (!ok) return false;
  auto g = static_cast<uint32_t>(groups.size());
  // The offset array comes before the groups and is filled as each is placed; a group's commands
  // are reserved right after it.
  uint32_t array = g ? image.Reserve(4 * g, 4) : 0;
  for (uint32_t i = 0; i < g; ++i) {
    const Group &group = groups[i];
    uint32_t at = image.Reserve(kGroupSize, 4);
    image.U32(array + 4 * i, at);
    image.Bytes(at, *ToBytes(group.line->words[1].text));
    auto c = static_cast<uint32_t>(group.commands.size());
    image.U32(at + 32, c);
    uint32_t first = c ? image.Reserve(kCommandSize * c, 4) : 0;
    image.U32(at + 36, first);
    for (uint32_t k = 0; k < c; ++k) {
      uint32_t cmd = first + kCommandSize * k;
      std::string text = *ToBytes(group.commands[k]->words[1].text);
      image.Bytes(cmd, *ToBytes(group.commands[k]->words[0].text));
      // The stored length counts the terminating zero: a text of 5 bytes gives 6, an empty one 1.
      image.U32(cmd + 32, static_cast<uint32_t>(text.size()) + 1);
      image.AsciiRef(cmd + 36, text);
      if (k + 1 < c) image.U32(cmd + 40, cmd + kCommandSize);
    }
  }
  image.U32(entry + kCommandEntrySize, g);
  image.U32(entry + kCommandEntrySize + 4, array);
  return true;
}

// Builds a chain: the entry's list holds count 1 and an array of one offset, which leads to a
// header with the item count and the items' offset. So the 1 counts headers, not parameters, and a
// section without lines still gets a header, with 0 items at offset 0.
bool EmitParams(CompileContext &ctx, Image &image, const Section &s, uint32_t entry) {
  bool ok = true;
  std::vector<const Line *> lines;
  for (const Line &l : s.lines) {
    if (l.directive || l.words.size() != 2 || !l.fields.empty()) {
      ok = ctx.Error(l.line, "a params line is NAME VALUE");
      continue;
    }
    ok = NameFits(ctx, l.words[0], l.line, "parameter") && ok;
    auto v = ToBytes(l.words[1].text);
    if (!v || v->size() > 31) ok = ctx.Error(l.line, "a parameter value is ASCII of at most 31 characters");
    lines.push_back(&l);
  }
  if (!ok) return false;
  uint32_t array = image.Reserve(4, 4);
  uint32_t header = image.Reserve(8, 4);
  auto n = static_cast<uint32_t>(lines.size());
  uint32_t items = n ? image.Reserve(kParamSize * n, 4) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    image.Bytes(items + kParamSize * i, *ToBytes(lines[i]->words[0].text));
    image.Bytes(items + kParamSize * i + 32, *ToBytes(lines[i]->words[1].text));
  }
  image.U32(array, header);
  image.U32(header, n);
  image.U32(header + 4, items);
  image.U32(entry + kCommandEntrySize, 1);
  image.U32(entry + kCommandEntrySize + 4, array);
  return true;
}

}  // namespace

bool CompileCommand(CompileContext &ctx, const Document &doc, uint32_t word0, Image &image) {
  bool ok = true;
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    const Section &s = doc.sections[i];
    if (s.name.empty() || s.name.size() > 31 || !ToBytes(FromUtf8(s.name)))
      ok = ctx.Error(s.line, "a section name is ASCII of 1 to 31 characters");
    if (!s.kind.empty() && s.kind != "items" && s.kind != "commands" && s.kind != "params")
      ok = ctx.Error(s.line, "a command file's sections are items, commands or params");
    if (!s.attrs.empty()) ok = ctx.Error(s.line, "a command file's sections take no attributes");
  }
  if (!ok) return false;
  image.Reserve(8);
  // All entries are reserved before any section's content, so they stand back to back and the
  // content starts at or after end. With an 8-byte list behind each 40-byte entry, two sections
  // stand at 8 and 56 and end is 104; their links at +36 are 56 and 104.
  std::vector<uint32_t> entries;
  for (size_t i = 0; i < doc.sections.size(); ++i) entries.push_back(image.Reserve(kCommandEntrySize + kCommandListSize));
  uint32_t end = image.size();
  image.U32(0, word0);
  image.U32(4, end);
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    image.Bytes(entries[i], doc.sections[i].name);
    image.U32(entries[i] + 36, i + 1 < entries.size() ? entries[i + 1] : end);
  }
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    const Section &s = doc.sections[i];
    // A section without a kind falls to the last branch and is laid out as items.
    if (s.kind == "commands") ok = EmitCommands(ctx, image, s, entries[i]) && ok;
    else if (s.kind == "params") ok = EmitParams(ctx, image, s, entries[i]) && ok;
    else ok = EmitItems(ctx, image, s, entries[i]) && ok;
  }
  return ok;
}

}  // namespace qv::vmdc
