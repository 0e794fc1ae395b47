// What the settings-document tests share: an owned document, parsed from text or written back to it, a raw
// value looked up, and a text narrowed for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "ini_doc.h"

struct DocFree {
  void operator()(IniDoc *doc) const { IniDocFree(doc); }
};
using Doc = std::unique_ptr<IniDoc, DocFree>;

inline Doc ParseDoc(std::u16string_view text) { return Doc(IniDocParseText(text.data(), text.size())); }

inline std::u16string Text(const IniDoc *doc) {
  DWORD bytes = 0;
  WCHAR *text = IniDocToText(doc, &bytes);
  EXPECT_NE(text, nullptr);
  std::u16string out(text, bytes / sizeof(WCHAR));
  LocalFree(text);
  return out;
}
inline std::u16string Text(const Doc &doc) { return Text(doc.get()); }

inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

inline std::u16string Raw(const IniDoc *doc, const char16_t *section, const char16_t *key) {
  WCHAR buffer[1100];
  EXPECT_TRUE(IniDocGetRaw(doc, section, key, buffer, 1100, u"<none>"));
  return buffer;
}
inline std::u16string Raw(const Doc &doc, const char16_t *section, const char16_t *key) {
  return Raw(doc.get(), section, key);
}
