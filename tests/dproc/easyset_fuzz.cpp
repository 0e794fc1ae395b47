// Damaged Easy Set blobs and VSF files. A valid store blob and a valid file are built once; the input mutates
// them (byte changes at places it names, a cut) so that headers, lengths and documents are damaged in ways a
// random blob rarely reaches. Loading must never read past the blob, every entry it keeps must have its body
// inside what was given, and imports must refuse or take the file without faults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "easyset_files.h"
#include "oemdev_block.h"
#include "qv/paths.h"

namespace {

std::vector<BYTE> Mutated(std::vector<BYTE> base, const uint8_t *data, size_t size) {
  if (size < 2) return base;
  // First two bytes: where to cut (scaled over the base); then (offset, value) triples.
  size_t cut = (static_cast<size_t>(data[0]) << 8 | data[1]) * (base.size() + 1) / 65536;
  for (size_t i = 2; i + 2 < size; i += 3) {
    size_t at = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) * base.size() / 65536;
    if (at < base.size()) base[at] = data[i + 2];
  }
  if (cut > 16 && cut < base.size()) base.resize(cut);
  return base;
}

const std::vector<BYTE> &BaseBlob() {
  static const std::vector<BYTE> blob = [] {
    EasySetList list;
    OEMDEV block = GetOEMDevTemplate();
    for (const char16_t *name : {u"One", u"Two"})
      AppendEasySetEntry(&list, BuildEasySetEntry(name, u"c", DefaultRestoreFlags(), 0, 1, 3, nullptr, u"P", &block, nullptr), 0);
    // Short records in front so that mutations reach the headers often.
    std::vector<BYTE> out;
    for (int i = 0; i < 3; ++i) {
      EasySetHeader h{};
      std::memcpy(h.magic, "VQES", 4);
      h.version = 1;
      h.textLength = 8;
      const auto *p = reinterpret_cast<const BYTE *>(&h);
      out.insert(out.end(), p, p + sizeof h);
      const char16_t text[4] = {u'[', u'A', u']', u'\r'};
      const auto *t = reinterpret_cast<const BYTE *>(text);
      out.insert(out.end(), t, t + 8);
    }
    std::vector<BYTE> stored = EasySetBlob(&list, 0);
    out.insert(out.end(), stored.begin(), stored.end());
    FreeEasySetList(&list);
    return out;
  }();
  return blob;
}

const std::vector<BYTE> &BaseFile() {
  static const std::vector<BYTE> file = [] {
    const char *text =
        "\xEF\xBB\xBF[DriverInfo]\r\nmodel=\"QV RXT410\"\r\nversion=\"1.2.6\"\r\nversionnum=1\r\nsystem=\"Windows NT "
        "x64\"\r\nlanguage=\"EN\"\r\n[EasySetName]\r\nname=\"N\"\r\ncomment=\"C\"\r\n[OEMDEV]\r\nnCopies=2\r\n"
        "[Overlay]\r\nFormListNum=2\r\nForm1.szPath=\"C:\\\\a.vfo\"\r\nForm2.szPath=\"\"\r\n[Watermark_Private]\r\n"
        "WMInfoCnt=2\r\nWMInfo1.szWmkTitle=\"T\"\r\nWMInfo2.szWmkTitle=\"\"\r\n[Watermark_Public]\r\nWMInfoCnt=1\r\n"
        "WMInfo1.szKey=\"K\"\r\n[Watermark_Order]\r\nWMOrderCnt=1\r\n";
    return std::vector<BYTE>(text, text + std::strlen(text));
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    std::vector<BYTE> blob = Mutated(BaseBlob(), data + 1, size - 1);
    EasySetList list;
    AppendEasySetBlob(&list, blob.data(), blob.size(), data[0] & 2 ? 1 : 0);
    size_t total = 0;
    for (EasySetEntry *e = list.head; e; e = e->next) {
      total += sizeof(EasySetHeader) + e->head.header.textLength;
      if (std::memcmp(e->head.header.magic, "VQES", 4) != 0) __builtin_trap();
      IniDocFree(ParseEasySetBody(e));
    }
    if (total > blob.size() || CountEasySets(&list, -1) > kMaxEasySets) __builtin_trap();
    if (list.tail) RewriteEasySetEntry(list.tail, &list);
    FreeEasySetList(&list);
    return 0;
  }
  std::vector<BYTE> file = Mutated(BaseFile(), data + 1, size - 1);
  static const std::u16string path = u"C:\\fuzz.vsf";
  {
    std::ofstream out(qv::host_path(path).value_or("/dev/null"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  EasySetHeader header{};
  ReadEasySetFileHeader(path.c_str(), &header);
  if (EasySetEntry *entry = ImportEasySetFile(path.c_str(), data[0] & 2 ? u"Name" : nullptr, nullptr)) {
    if (entry->isPrivate != 1) __builtin_trap();
    IniDocFree(ParseEasySetBody(entry));
    FreeEasySetEntry(entry);
  }
  return 0;
}
