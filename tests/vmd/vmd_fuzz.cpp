// Feeds arbitrary bytes to the model reader (every lookup, walk and string read a loader makes) and to the
// dumper of all three layouts; input that is source text is compiled as well and its output read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vmd_file.h"
#include "vmdc.h"

namespace {

void ReadEverything(std::span<const std::byte> bytes) {
  VmdFile *f = VmdOpenMemory(bytes);
  if (!f) return;
  static constexpr const char *kNames[] = {"Version", "FeatureSetting", "PaperSize", "Copies", "InTray", "A"};
  for (const char *name : kNames) {
    DWORD entry = VmdFindSection(f, name);
    VmdFindCommandSection(f, name);
    char key[32];
    VmdGetSectionValue(f, name, key, sizeof key);
    LONG range[3];
    VmdReadRange(f, entry + kVmdRangeAt, range);
    for (int indexed = 0; indexed < 2; ++indexed) {
      VmdWalk walk = {};
      if (!(indexed ? VmdBeginIndexed(f, entry, &walk) : VmdBeginLinked(f, entry, &walk))) continue;
      DWORD at = 0;
      while (VmdNextItem(&walk, &at)) {
        VmdItem item = {};
        VmdReadAt(f, &item, sizeof item, at);
        char ascii[291];
        WCHAR wide[291];
        VmdReadAnsiString(f, item.dwKey, ascii, sizeof ascii);
        VmdReadWideString(f, item.dwText, wide, 48);
        BYTE record[320];
        VmdReadRecord320(f, at, record);
      }
    }
    DWORD head = VmdHeadRecord(f, entry), dword = 0;
    VmdReadDword(f, head, &dword);
  }
  VmdCloseFile(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const std::byte> bytes(reinterpret_cast<const std::byte *>(data), size);
  ReadEverything(bytes);
  for (auto kind : {qv::vmdc::FileKind::Model, qv::vmdc::FileKind::Command, qv::vmdc::FileKind::Constraint})
    qv::vmdc::Dump(bytes, kind);
  auto compiled = qv::vmdc::Compile(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz");
  if (compiled.ok()) {
    ReadEverything(compiled.bytes);
    qv::vmdc::Dump(compiled.bytes, compiled.kind);
  }
  return 0;
}
