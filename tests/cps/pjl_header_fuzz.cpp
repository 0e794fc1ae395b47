// Random per-user values into the 2012 job header: an interim record (as "UserAuth_MiddleServer" or
// "InterimUITmp" hand it over), a device-option block with random option indices (as "OptionIdList" fills
// it) and random authentication fields of the block (as "UserAuth" brings them), written through the demo
// 2012 command file, once with a random stored "UserAuth" record beside the block. Every line written must stay one PJL line: no control byte but its CR LF, and ESC only in
// the UEL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model_info.h"
#include "pjl_header.h"
#include "pjl_interim.h"
#include "vmdc.h"

namespace {

std::vector<std::byte> Compile(const char *name) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/models/RXT410/" + name);
  std::stringstream s;
  s << in.rdbuf();
  qv::vmdc::CompileResult r = qv::vmdc::Compile(s.str(), name);
  if (!r.ok()) std::abort();
  return r.bytes;
}

struct Fixture {
  ModelInfo *model = nullptr;
  qv::render::ModelCommandTables tables;
  Fixture() {
    std::vector<std::byte> d = Compile("QVPDRA1D.src"), m = Compile("QVPDRA1M.src");
    VmdFile *file = VmdOpenMemory(d);
    model = BuildModelInfo(file);
    VmdCloseFile(file);
    file = VmdOpenMemory(m);
    tables = qv::render::LoadModelCommandTables(file);
    VmdCloseFile(file);
    if (!model || tables.pjl_start.empty()) std::abort();
    model->UserAuthentication_M = 1;
    model->InterimAuthenticSetting = 1;
    model->AccountTrackSetting_M = 1;
  }
};

int Wide(const WCHAR *text, BOOL utf8, char *out, size_t room) {
  std::memset(out, 0, room);
  WideCharToMultiByte(utf8 ? CP_UTF8 : CP_ACP, 0, text, -1, out, static_cast<int>(room - 1), nullptr, nullptr);
  return 1;
}
// Stored values held in the clear: "deciphering" keeps the field's bytes up to the stored length.
DWORD Keep(HANDLE, BYTE *, DWORD length, DWORD size) { return std::min(length, size); }

void CheckLines(const std::string &out) {
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find("\r\n", at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    const bool uel = line.rfind("\x1B%-12345X", 0) == 0;
    for (size_t i = uel ? 9 : 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if ((c < 0x20 || c == 0x7F) && !(c == 0x1B && line.compare(i, 9, "\x1B%-12345X") == 0 && i + 9 == line.size()))
        std::abort();
    }
    at = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fixture fixture;
  std::vector<BYTE> interim(qv::render::kPjlInterimRecordSize, 0), options(972, 0);
  size_t n = std::min(size, interim.size());
  std::memcpy(interim.data(), data, n);
  size_t m = std::min(size - n, options.size());
  std::memcpy(options.data(), data + n, m);
  OEMDEV settings{};
  size_t rest = size - n - m;
  // The block's authentication part, from the user type on (the fields "UserAuth" fills).
  constexpr size_t kAuthAt = 6914;
  std::memcpy(reinterpret_cast<BYTE *>(&settings) + kAuthAt, data + n + m, std::min(rest, sizeof settings - kAuthAt));
  qv::render::MemorySink sink;
  qv::render::PjlJob job;
  job.sink = &sink;
  job.settings = &settings;
  job.model = fixture.model;
  job.commands = &fixture.tables;
  job.document_name = u"fuzz";
  job.device_options = options.data();
  job.interim_record = interim.data();
  job.machine_encryption = 0;
  job.services.wide_to_pjl_text = Wide;
  job.services.decrypt_password = Keep;
  job.services.decrypt_password_aes = Keep;
  job.generation = qv::render::PjlGeneration::kPlugin2012;
  // The stored "UserAuth" record beside the block, from the input's first bytes.
  UserAuthValues stored{};
  std::memcpy(&stored, data, std::min(size, sizeof stored));
  for (const char *kind : {"DevUserAuthentic_InterSV", "DevUserAuthentic_GeneralSV", "DevUserAuthentic_Engin"}) {
    sink.clear();
    job.stored_auth = std::strcmp(kind, "DevUserAuthentic_Engin") == 0 ? &stored : nullptr;
    qv::render::ReadInterimRecord(job, interim.data(), interim.size());
    job.facts.user_authentication = kind;
    job.facts.has_storage = true;
    settings.nUserType = 1;  // a registered user: the path that writes names, passwords and interim items
    qv::render::WritePjlJobHeader(job);
    CheckLines(std::string(sink.bytes().begin(), sink.bytes().end()));
  }
  return 0;
}
