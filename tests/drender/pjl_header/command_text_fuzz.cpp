// Random command files and random command texts through the loader and the writer: no read may pass the
// file's end, no walk may run away, and no expansion may write past its buffers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pjl/command_texts.h"
#include "pjl/pjl_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OEMDEV settings{};
  qv::render::MemorySink sink;
  qv::render::PjlJob job;
  job.settings = &settings;
  job.sink = &sink;
  job.document_name = u"fuzz";

  VmdFile *file = VmdOpenMemory(std::span(reinterpret_cast<const std::byte *>(data), size));
  if (file) {
    qv::render::ModelCommandTables tables = qv::render::LoadModelCommandTables(file);
    VmdCloseFile(file);
    job.commands = &tables;
    qv::render::WritePjlJobHeader(job);
    for (const auto &group : tables.pjl_start)
      for (const auto &record : group.records) qv::render::EmitCommandText(job, record.text.c_str());
    qv::render::WritePjlJobTrailer(job);
    job.commands = nullptr;
  }
  std::string text(reinterpret_cast<const char *>(data), size);
  qv::render::EmitCommandText(job, text.c_str());
  return 0;
}
