// The model's command file (QVPDRJ1M.VMD): its "BeginPage", "PJL_StartCommand" and "PJL_EndCommand" sections
// loaded into the job's lists, and the one writer every PJL byte goes through. The render core adds nothing
// of its own around a command: line ends, the escape byte and the language switch all come from the texts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "color_command_sets.h"
#include "page_commands.h"
#include "vmd_file.h"

namespace qv::render {

struct PjlJob;

// One command of a PJL list: name (at most 31 characters) and stored text (at most 1023).
struct ModelCommandRecord {
  std::string name;
  std::string text;
};

struct PjlCommandGroup {
  std::string name;
  std::vector<ModelCommandRecord> records;
};

inline constexpr size_t kCommandNameChars = 31;
inline constexpr size_t kPjlTextChars = 1023;
inline constexpr size_t kPageTextChars = 511;
inline constexpr size_t kMacroTextChars = 255;
inline constexpr size_t kExpandedCommandBytes = 2048;
inline constexpr size_t kUnescapedTextBytes = 1024;

// The lists of a job; `loaded` is false when the command file was missing. "Macro" (named PostScript
// fragments) is a section of the 2012 command file only.
struct ModelCommandTables {
  bool loaded = false;
  std::vector<ModelCommandGroup> begin_page;
  std::vector<PjlCommandGroup> pjl_start;
  std::vector<PjlCommandGroup> pjl_end;
  std::vector<PjlCommandGroup> macro;
};

// Reads the command sections of an open command file (section names compare without regard to case).
// A missing section leaves its list empty; a damaged chain stops the walk where it breaks.
ModelCommandTables LoadModelCommandTables(VmdFile *file);
// Opens QVPDRJ1M.VMD beside `module` (the render core's own module), loads it, reads the job-value cipher's
// key defaults of its "PJL_Encryption" section, and closes it again.
ModelCommandTables LoadModelCommandTablesBeside(HMODULE module);
// The same for the command file at `path` (QVPDRA1M.VMD for the 2012 plug-in).
ModelCommandTables LoadModelCommandTablesFrom(const std::u16string &path);

// The record of that exact name, or null (an absent command writes nothing).
const ModelCommandRecord *FindCommandRecord(const PjlCommandGroup &group, std::string_view name);
// The 64-byte {name, value} pairs of a colour-mode set (ended by an empty name): the pair of `name`, or null.
const ColorCommandPair *FindNameIndex64(const ColorCommandPair *pairs, std::string_view name);

// Applies the quote and escape rules of a stored text into `out` (at most `capacity` bytes, no terminator
// added). Returns the number of bytes produced.
size_t UnescapeQuotedText(std::string_view stored, char *out, size_t capacity);

// Expands one stored text with the job's values and writes it to the job's sink. 0: nothing written (null
// text, malformed or refused placeholder, no closing brace, expansion beyond 2048 bytes); 1: written, or the
// text is empty; a command left out by "/OMIT" returns its placeholder's nonzero result.
int EmitCommandText(PjlJob &job, const char *stored);

}  // namespace qv::render
