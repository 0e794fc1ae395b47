// The model compiler and dumper as a library: the vmdc program, the build of the demo model and the tests'
// fixtures all go through these calls.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vmdc_format.h"
#include "vmdc_source.h"

namespace qv::vmdc {

struct CompileResult {
  std::vector<std::byte> bytes;
  std::vector<Diagnostic> errors;
  FileKind kind = FileKind::Model;
  bool ok() const { return errors.empty(); }
  std::string error_text() const;  // every diagnostic, one a line
};

// Compiles source text; `file` names the source in diagnostics. On error `bytes` is empty.
CompileResult Compile(std::string_view source, std::string_view file);
CompileResult CompileDocument(const Document &doc, std::string_view file);

// For tests: compiles a few lines of source with "file KIND maxlen=4096" put in front, so fixtures may hold
// strings longer than the readers accept (diagnostics count that line as line 1). Throws
// std::runtime_error with the diagnostics on error.
std::vector<std::byte> CompileFixture(std::string_view lines, FileKind kind = FileKind::Model);

// Reads a file into the source form. Never fails: what it cannot explain becomes "# !" notes, and a note at
// the top says when compiling the dump would not give the same bytes back.
Document Decode(std::span<const std::byte> bytes, FileKind kind);
std::string Dump(std::span<const std::byte> bytes, FileKind kind);

// The kind a file name implies: QVPDRJ1M.VMD a command file, QVPDRJ1C.VMD a constraint file, else none.
std::optional<FileKind> KindFromFileName(std::string_view name);
std::string_view KindName(FileKind kind);

}  // namespace qv::vmdc
