// A job for the PJL writers: a zeroed settings block, the demo model, a memory sink, fixed user and date,
// and test services (wide text through the platform's code-page conversion, at most room - 1 bytes as the
// render core's own; stored passwords held in the clear, so "deciphering" keeps them; a device cipher that
// marks its bytes so a test can see it ran).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model_info.h"
#include "pjl/command_texts.h"
#include "pjl/pjl_header.h"
#include "pjl/pjl_placeholders.h"
#include "qvtest.h"
#include "vmdc.h"

namespace pjltest {

inline std::string g_user_name = "alice";

inline int TestWideToPjlText(const WCHAR *text, BOOL utf8, char *out, size_t room) {
  std::memset(out, 0, room);
  std::vector<char> all(4096, '\0');
  int n = WideCharToMultiByte(utf8 ? CP_UTF8 : CP_ACP, 0, text, -1, all.data(), 4095, nullptr, nullptr);
  if (n <= 0) return 1;
  std::memcpy(out, all.data(), std::min<size_t>(room - 1, std::strlen(all.data())));
  return 1;
}
inline int TestUserName(HANDLE, char *out, size_t room, int, DWORD) {
  std::memset(out, 0, room);
  std::memcpy(out, g_user_name.data(), std::min<size_t>(room - 1, g_user_name.size()));
  return 1;
}
inline DWORD TestDecrypt(HANDLE, BYTE *buffer, DWORD, DWORD size) {
  return static_cast<DWORD>(strnlen(reinterpret_cast<const char *>(buffer), size));
}
// Stands in for the device cipher: 16 bytes, the value's length then 0xA5 filler.
inline int TestEncrypt(HANDLE, int, const BYTE *, const void *, LPSTR value, DWORD room) {
  if (room < 16) return 0;
  size_t n = std::strlen(value);
  std::memset(value, 0xA5, 16);
  value[0] = static_cast<char>(n);
  return 16;
}

inline std::string ReadSource(const std::string &file) {
  std::ifstream in(qvtest::source_dir() / "models" / "RXT410" / file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The demo model's file compiled from its source. The bytes are kept for the process: nearly every test makes
// jobs over them (tables and model are still loaded afresh for each job), and compiling both files again for
// every job was most of these tests' time. A file that fails to compile is not kept, so each use reports it.
inline std::vector<std::byte> CompileSource(const std::string &file) {
  static std::map<std::string, std::vector<std::byte>> compiled;
  if (auto kept = compiled.find(file); kept != compiled.end()) return kept->second;
  qv::vmdc::CompileResult r = qv::vmdc::Compile(ReadSource(file), file);
  EXPECT_TRUE(r.ok()) << r.error_text();
  if (r.ok()) compiled.emplace(file, r.bytes);
  return r.bytes;
}

struct ModelDeleter {
  void operator()(ModelInfo *m) const { FreeModelInfo(m); }
};

inline qv::render::ModelCommandTables LoadTables(const std::vector<std::byte> &bytes) {
  VmdFile *file = VmdOpenMemory(bytes);
  qv::render::ModelCommandTables t = qv::render::LoadModelCommandTables(file);
  VmdCloseFile(file);
  return t;
}

struct Job {
  qv::render::MemorySink sink;
  OEMDEV settings{};
  std::unique_ptr<ModelInfo, ModelDeleter> model;
  qv::render::ModelCommandTables tables;
  qv::render::PjlJob job;

  explicit Job(qv::render::ModelCommandTables commands = LoadTables(CompileSource("QVPDRJ1M.src"))) {
    std::vector<std::byte> d = CompileSource("QVPDRJ1D.src");
    VmdFile *file = VmdOpenMemory(d);
    model.reset(BuildModelInfo(file));
    VmdCloseFile(file);
    tables = std::move(commands);
    settings.nCopies = 1;
    settings.nDuplex = 1;
    job.sink = &sink;
    job.settings = &settings;
    job.model = model.get();
    job.commands = &tables;
    job.document_name = u"Report";
    job.facts.country_code = 9;
    job.facts.user_authentication = "DevUserAuthentic_Dis";  // a device without user authentication
    job.today = SYSTEMTIME{2026, 12, 2, 15, 0, 0, 0, 0};
    job.services.wide_to_pjl_text = TestWideToPjlText;
    job.services.get_user_name_text = TestUserName;
    job.services.decrypt_password = TestDecrypt;
    job.services.decrypt_password_aes = TestDecrypt;
    job.services.encrypt_pjl_value = TestEncrypt;
  }

  std::string out() const { return std::string(sink.bytes().begin(), sink.bytes().end()); }
};

// The output split after each CR LF; a rest without a line end is the last element.
inline std::vector<std::string> Lines(const std::string &bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) lines.push_back(bytes.substr(at, end - at));
  if (at < bytes.size()) lines.push_back(bytes.substr(at));
  return lines;
}

inline ::testing::AssertionResult SameLines(const std::vector<std::string> &actual, const std::vector<std::string> &expected) {
  for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    std::string a = i < actual.size() ? actual[i] : "<none>";
    std::string e = i < expected.size() ? expected[i] : "<none>";
    if (a != e) return ::testing::AssertionFailure() << "line " << i << "\n  actual:   " << a << "\n  expected: " << e;
  }
  return ::testing::AssertionSuccess();
}

// Writes a UTF-16 field of a packed record byte-wise (the field need not be aligned).
inline void SetWideBytes(BYTE *field, size_t bytes, std::u16string_view text) {
  std::memset(field, 0, bytes);
  std::memcpy(field, text.data(), std::min(text.size(), bytes / 2 - 1) * 2);
}
#define PJL_SET_WIDE(object, member, text)                                                                     \
  pjltest::SetWideBytes(reinterpret_cast<BYTE *>(&(object)) + offsetof(std::remove_reference_t<decltype(object)>, member), \
                        sizeof((object).member), text)

}  // namespace pjltest
