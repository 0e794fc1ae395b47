// Dumps a command file: item sections (the "Version" section), command sections with their groups and
// command texts, and the parameter section.
#include <cstring>

#include "vmdc_dump.h"

namespace qv::vmdc {

namespace {

// Follows the section chain of a command file and turns each entry into a Section. DecodeCommand
// sends the parameter section to its own decoder by name, and tells the other two forms apart by
// the list offsets in the entry. Offsets come straight from the file, so the walks along linked
// items, commands and sections remember where they have been and stop at a repeat. A broken chain
// leaves a note, and what was read before it is kept.
bool IsParams(const std::string &name) {
  static constexpr char kParams[] = "PJL_ENCRYPTION";
  if (name.size() != sizeof kParams - 1) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != kParams[i]) return false;
  return true;
}

Atom Chars(const DumpReader &r, uint32_t at, uint32_t n, std::string &note) {
  bool filled = false;
  std::string s = r.Chars(at, n, &filled);
  if (filled) AddNote(note, "a name fills its field without a NUL");
  return Atom{FromBytes(s), false};
}

void DecodeItems(DumpReader &r, uint32_t entry, Section &s) {
  s.kind = "items";
  VmdWalk walk = {};
  // If the walk cannot start, the section stays in the dump without lines.
  if (!VmdBeginCommandLinked(r.file(), entry, &walk)) return;
  std::set<uint32_t> seen;
  DWORD at = 0;
  while (VmdNextItem(&walk, &at)) {
    if (!seen.insert(at).second) {
      s.notes.push_back("item list loops back to " + Hex(at));
      break;
    }
    s.lines.push_back(DecodeRecord(r, *FindKind("items"), at));
  }
}

void DecodeGroup(DumpReader &r, uint32_t group, Section &s) {
  Line head{true, {Word("group")}, {}, 0, ""};
  head.words.push_back(Chars(r, group, 32, head.note));
  if (!r.Has(group, kGroupSize)) AddNote(head.note, "group at " + Hex(group) + " runs past the end of the file");
  s.lines.push_back(head);
  // Read as signed, so a negative count gives no commands.
  auto count = static_cast<int32_t>(r.U32(group + 32));
  uint32_t at = r.U32(group + 36);
  std::set<uint32_t> seen;
  // The walk ends at the count, at a zero link or at the walk limit, whichever comes first.
  for (int32_t k = 0; k < count && at && k < static_cast<int32_t>(VmdWalkLimit(r.file(), kCommandSize)); ++k) {
    Line cmd;
    if (!r.Has(at, kCommandSize) || !seen.insert(at).second) {
      // The note goes to the last line written, which is the group line when the first command is
      // already broken.
      s.lines.back().note += (s.lines.back().note.empty() ? "" : "; ") + std::string("command list broken at ") + Hex(at);
      break;
    }
    cmd.words.push_back(Chars(r, at, 32, cmd.note));
    uint32_t length = r.U32(at + 32), text = r.U32(at + 36);
    std::string bytes;
    if (length > 0 && r.Has(text, length)) {
      // The stored length includes the NUL: length 6 yields the 5 bytes of HELLO.
      for (uint32_t i = 0; i + 1 < length; ++i) bytes.push_back(static_cast<char>(r.U8(text + i)));
      // The last byte must be the NUL and no earlier one may be; strlen stops short of the size
      // when there is one inside.
      if (r.U8(text + length - 1) != 0 || std::strlen(bytes.c_str()) != bytes.size())
        AddNote(cmd.note, "the text's length does not end at its NUL");
    } else if (length > 0) {
      AddNote(cmd.note, "text of " + std::to_string(length) + " bytes at " + Hex(text) + " runs past the end");
    }
    cmd.words.push_back(Atom{FromBytes(bytes), true});
    s.lines.push_back(cmd);
    // The link to the next command is at +40, and 0 ends the list.
    at = r.U32(at + 40);
  }
}

void DecodeCommands(DumpReader &r, uint32_t entry, Section &s) {
  s.kind = "commands";
  auto count = static_cast<int32_t>(r.U32(entry + kCommandEntrySize));
  uint32_t array = r.U32(entry + kCommandEntrySize + 4);
  auto limit = static_cast<int32_t>(VmdWalkLimit(r.file(), 4));
  for (int32_t g = 0; g < count && g < limit; ++g) {
    // Checks only the array slot; DecodeGroup checks the group that the slot points to.
    if (!r.Has(array + 4 * static_cast<uint32_t>(g), 4)) {
      s.notes.push_back("group array at " + Hex(array) + " runs past the end");
      break;
    }
    DecodeGroup(r, r.U32(array + 4 * static_cast<uint32_t>(g)), s);
  }
}

void DecodeParams(DumpReader &r, uint32_t entry, Section &s) {
  s.kind = "params";
  // Two steps lead to the header: the list word gives the offset of a slot, and the slot gives the
  // offset of the header.
  uint32_t header = r.U32(r.U32(entry + kCommandEntrySize + 4));
  auto count = static_cast<int32_t>(r.U32(header));
  uint32_t at = r.U32(header + 4);
  // Multiplied in 64 bits so that a huge count cannot wrap to a small size. A count that could not
  // fit the file is treated as 0.
  if (count < 0 || uint64_t{static_cast<uint32_t>(count)} * kParamSize > r.size()) count = 0;
  for (int32_t i = 0; i < count; ++i, at += kParamSize) {
    Line p;
    p.words.push_back(Chars(r, at, 32, p.note));
    p.words.push_back(Chars(r, at + 32, 32, p.note));
    s.lines.push_back(p);
  }
}

}  // namespace

Document DecodeCommand(DumpReader &r) {
  Document doc;
  Line file{false, {Word("file"), Word("command")}, {}, 0, ""};
  // A zero first word is left out of the file line.
  if (r.U32(0)) file.fields.push_back(Field{"word0", {Word(Hex(r.U32(0)))}, 0});
  doc.preamble.push_back(file);
  uint32_t end = r.U32(4);
  std::set<uint32_t> seen;
  for (uint32_t at = kVmdFirstEntry, n = 0; n < VmdWalkLimit(r.file(), kCommandEntrySize) && at < end; ++n) {
    if (!r.Has(at, kCommandEntrySize + kCommandListSize) || !seen.insert(at).second) {
      doc.notes.push_back("section chain broken at " + Hex(at));
      break;
    }
    Section s;
    std::string note;
    s.name = ToUtf8(Chars(r, at, 32, note).text);
    if (!note.empty()) s.notes.push_back(note);
    if (IsParams(s.name)) DecodeParams(r, at, s);
    else if (r.U32(at + 32) || r.U32(at + kCommandEntrySize + 4) == 0) DecodeItems(r, at, s);
    else DecodeCommands(r, at, s);
    doc.sections.push_back(std::move(s));
    uint32_t next = r.U32(at + 36);
    // The last entry may hold either 0 or the end offset as its link, and both finish the chain
    // without a note.
    if (next == 0 || next >= end) break;
    at = next;
  }
  return doc;
}

}  // namespace qv::vmdc
