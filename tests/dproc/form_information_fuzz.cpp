// Random bytes as the start of a form file: a header the parser takes gives the information's seven values,
// each read within its field (the names at most 64 characters) and the text of exactly seven labelled lines
// and the one empty line after the folder.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "form_store.h"
#include "overlay_info_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qv::stores::FormFileHeader header{};
  if (!qv::stores::ParseFormFileHeader(std::span<const BYTE>(data, size), &header)) return 0;
  // The path comes from the registry: any text, slashes or none.
  std::u16string path(data, data + std::min<size_t>(size, 40));
  const FormInformationValues v = FormInformation(path, header, nullptr);
  if (v[0].size() > 64 || v[3].size() != 0) __builtin_trap();
  if (v[1].size() + v[2].size() > path.size()) __builtin_trap();
  const std::array<std::u16string, 7> labels = {u"a", u"b", u"c", u"d", u"e", u"f", u"g"};
  const std::u16string text = FormInformationText(v, labels);
  size_t lines = 0;
  for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2)) ++lines;
  size_t inValues = 0;
  for (const auto &value : v)
    for (size_t at = value.find(u"\r\n"); at != std::u16string::npos; at = value.find(u"\r\n", at + 2)) ++inValues;
  if (lines != 8 + inValues) __builtin_trap();
  return 0;
}
