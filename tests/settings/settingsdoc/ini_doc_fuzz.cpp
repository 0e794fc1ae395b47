// Settings documents from outside: any bytes (BOM or none, CR/LF mixes, invalid UTF-8, NULs) parse into a
// document whose text parses again into the same text, and the typed reads stay inside their buffers.
#include "ini_doc.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void ReadValues(const IniDoc *doc) {
  for (const IniSection *section = doc->first; section; section = section->next) {
    if (section->name.empty()) continue;
    int lines = 0;
    for (const IniLine *line = section->first; line && lines < 8; line = line->next, ++lines) {
      if (line->kind != IniLineKind::Entry) continue;
      WCHAR text[8];
      char ansi[8];
      LONG value;
      IniDocGetRaw(doc, section->name.c_str(), line->key.c_str(), text, 8, nullptr);
      IniDocGetString(doc, section->name.c_str(), line->key.c_str(), text, 8);
      IniDocGetAnsiString(doc, section->name.c_str(), line->key.c_str(), ansi, 8);
      IniDocGetInt(doc, section->name.c_str(), line->key.c_str(), &value);
    }
  }
}

std::u16string Text(const IniDoc *doc) {
  DWORD bytes = 0;
  WCHAR *text = IniDocToText(doc, &bytes);
  if (!text) std::abort();
  std::u16string out(text, bytes / sizeof(WCHAR));
  LocalFree(text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  IniDoc *doc = IniDocParseFileBytes(data, size);
  if (!doc) return 0;
  ReadValues(doc);
  std::u16string text = Text(doc);
  IniDoc *again = text.empty() ? nullptr : IniDocParseText(text.data(), text.size());
  if (!text.empty() && (!again || Text(again) != text)) std::abort();
  IniDocSetString(doc, u"Fuzz", u"k", u"v\"\\\n");
  IniDocFree(again);
  IniDocFree(doc);
  return 0;
}
