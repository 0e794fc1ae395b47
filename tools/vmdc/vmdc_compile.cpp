// The compiler's front: the "file" line picks the layout and its options; nothing comes out on any error.
#include "vmdc_compile.h"

#include <stdexcept>

namespace qv::vmdc {

std::string CompileResult::error_text() const {
  std::string out;
  for (const Diagnostic &d : errors) out += d.text() + "\n";
  return out;
}

// ReadFileLine accepts these same words and CompileFixture builds its file line from them, so a
// change here must be made there too.
std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Command: return "command";
    case FileKind::Constraint: return "constraint";
    default: return "model";
  }
}

// Compares the last path component without regard to case: "out/qvpdrj1m.vmd" becomes
// QVPDRJ1M.VMD, a command file. The two fixed names are tested first because they also end in
// .VMD; a bare ".vmd" gives no kind.
std::optional<FileKind> KindFromFileName(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char &c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "QVPDRJ1M.VMD") return FileKind::Command;
  if (base == "QVPDRJ1C.VMD") return FileKind::Constraint;
  if (base.size() > 4 && base.substr(base.size() - 4) == ".VMD") return FileKind::Model;
  return std::nullopt;
}

namespace {

// Runs before any layout, since it picks the kind and sets the string limit in ctx.
bool ReadFileLine(CompileContext &ctx, const Document &doc, FileKind &kind, uint32_t &word0) {
  if (doc.preamble.empty() || doc.preamble[0].directive || doc.preamble[0].words.size() != 2 ||
      Narrow(doc.preamble[0].words[0]) != "file")
    return ctx.Error(doc.preamble.empty() ? 1 : doc.preamble[0].line,
                     "the source starts with \"file model\", \"file command\" or \"file constraint\"");
  const Line &line = doc.preamble[0];
  std::string name = Narrow(line.words[1]);
  if (name == "model") kind = FileKind::Model;
  else if (name == "command") kind = FileKind::Command;
  else if (name == "constraint") kind = FileKind::Constraint;
  else return ctx.Error(line.line, "unknown file kind " + name);
  bool ok = true;
  for (const Field &f : line.fields) {
    // -1 stands for anything but a single number from 0 to UINT32_MAX, and 64 bits hold it beside
    // that range. Such a value, an unknown option and word0 in a constraint file all fall to the
    // last branch.
    int64_t v = -1;
    if (f.atoms.size() == 1) v = ParseNumber(f.atoms[0], 0, UINT32_MAX).value_or(-1);
    if (f.name == "maxlen" && v >= 0) ctx.maxChars = static_cast<uint32_t>(v);
    else if (f.name == "word0" && v >= 0 && kind != FileKind::Constraint) word0 = static_cast<uint32_t>(v);
    else ok = ctx.Error(f.line, "the file line takes maxlen=N and, but for constraint files, word0=N");
  }
  return ok;
}

}  // namespace

CompileResult CompileDocument(const Document &doc, std::string_view file) {
  CompileResult result;
  CompileContext ctx{std::string(file), result.errors};
  uint32_t word0 = 0;
  if (!ReadFileLine(ctx, doc, result.kind, word0)) return result;
  Image image;
  bool ok = false;
  switch (result.kind) {
    case FileKind::Model:
      ok = doc.preamble.size() == 1 || ctx.Error(doc.preamble[1].line, "lines before the first section");
      ok = ok && CompileModel(ctx, doc, word0, image);
      break;
    case FileKind::Command:
      ok = doc.preamble.size() == 1 || ctx.Error(doc.preamble[1].line, "lines before the first section");
      ok = ok && CompileCommand(ctx, doc, word0, image);
      break;
    case FileKind::Constraint: ok = CompileConstraint(ctx, doc, image); break;
  }
  if (!ok || !result.errors.empty()) {
    // CompileResult::ok looks only at the diagnostics, so a failure without one must gain one
    // here, or the caller would take empty bytes for success.
    if (result.errors.empty()) ctx.Error(0, "compile failed");
    return result;
  }
  // The string pool follows the records, so it is finished after the layout has placed them all
  // and before the bytes are taken.
  image.FinishPool();
  result.bytes = image.Take();
  return result;
}

CompileResult Compile(std::string_view source, std::string_view file) {
  CompileResult result;
  auto doc = ParseDocument(source, file, result.errors);
  if (!doc) return result;
  return CompileDocument(*doc, file);
}

std::vector<std::byte> CompileFixture(std::string_view lines, FileKind kind) {
  std::string source = "file " + std::string(KindName(kind)) + " maxlen=4096\n" + std::string(lines);
  CompileResult result = Compile(source, "fixture");
  if (!result.ok()) throw std::runtime_error(result.error_text());
  return std::move(result.bytes);
}

}  // namespace qv::vmdc
