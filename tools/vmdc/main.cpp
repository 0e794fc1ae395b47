// vmdc: compiles model description sources into VMD files and dumps VMD files as source.
//   vmdc compile SOURCE -o OUTPUT
//   vmdc dump FILE [--kind=model|command|constraint]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vmdc.h"

namespace {

// Status 2 marks a bad command line; a file that cannot be read or written, or a source with
// errors, ends with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: vmdc compile SOURCE -o OUTPUT\n"
               "       vmdc dump FILE [--kind=model|command|constraint]\n");
  return 2;
}

// Binary mode hands the bytes over unchanged. False means the file did not open; an empty file
// gives true and an empty string.
bool ReadWhole(const std::string &path, std::string &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Writes next to the target and renames, so a failed run never leaves a half-written file.
bool WriteWhole(const std::string &path, const std::vector<std::byte> &bytes) {
  // A rename works only within one file system, which is why the temporary name extends the
  // target's own path.
  std::string temp = path + ".tmp";
  {
    // The block closes the stream before the rename gives the file its final name.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

int CompileCommand(int argc, char **argv) {
  // The five arguments are program, compile, SOURCE, -o and OUTPUT, so -o cannot come before the
  // source.
  if (argc != 5 || std::string(argv[3]) != "-o") return Usage();
  std::string source;
  if (!ReadWhole(argv[2], source)) {
    std::fprintf(stderr, "%s: cannot read\n", argv[2]);
    return 1;
  }
  auto result = qv::vmdc::Compile(source, argv[2]);
  if (!result.ok()) {
    std::fputs(result.error_text().c_str(), stderr);
    return 1;
  }
  // Reached only after a successful compile, so errors in the source leave an existing output as
  // it was.
  if (!WriteWhole(argv[4], result.bytes)) {
    std::fprintf(stderr, "%s: cannot write\n", argv[4]);
    return 1;
  }
  return 0;
}

int DumpCommand(int argc, char **argv) {
  if (argc < 3 || argc > 4) return Usage();
  // The name gives only the default, model when it implies no kind; --kind overrides it, for
  // example to dump a renamed command file.
  auto kind = qv::vmdc::KindFromFileName(argv[2]).value_or(qv::vmdc::FileKind::Model);
  if (argc == 4) {
    std::string opt = argv[3];
    if (opt == "--kind=model") kind = qv::vmdc::FileKind::Model;
    else if (opt == "--kind=command") kind = qv::vmdc::FileKind::Command;
    else if (opt == "--kind=constraint") kind = qv::vmdc::FileKind::Constraint;
    else return Usage();
  }
  std::string bytes;
  if (!ReadWhole(argv[2], bytes)) {
    std::fprintf(stderr, "%s: cannot read\n", argv[2]);
    return 1;
  }
  auto span = std::span(reinterpret_cast<const std::byte *>(bytes.data()), bytes.size());
  std::fputs(qv::vmdc::Dump(span, kind).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "compile") return CompileCommand(argc, argv);
  if (command == "dump") return DumpCommand(argc, argv);
  return Usage();
}
