// EngComputeGlyphSet: the Unicode characters of a range of a code page, in runs, each mapped to the code it
// has in the code page (the glyph handle a device font uses).
#include <algorithm>
#include <cstring>
#include <vector>

#include "qv/ddi.h"
#include "win/codepage.h"

QVAPI FD_GLYPHSET *WINAPI EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
  if (cChars <= 0 || nFirstChar < 0 || nFirstChar + cChars > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  UINT cp = nCodePage == 0 ? 1252 : static_cast<UINT>(nCodePage);
  std::vector<std::pair<WCHAR, HGLYPH>> map;
  for (INT i = 0; i < cChars; ++i) {
    char byte = static_cast<char>(nFirstChar + i);
    WCHAR wc = 0;
    if (MultiByteToWideChar(cp, 0, &byte, 1, &wc, 1) == 1) map.emplace_back(wc, static_cast<HGLYPH>(nFirstChar + i));
  }
  std::sort(map.begin(), map.end());
  map.erase(std::unique(map.begin(), map.end(), [](auto &a, auto &b) { return a.first == b.first; }), map.end());
  std::vector<std::pair<size_t, size_t>> runs;  // first index, count
  for (size_t i = 0; i < map.size(); ++i) {
    if (!runs.empty() && map[i].first == map[i - 1].first + 1)
      ++runs.back().second;
    else
      runs.emplace_back(i, 1);
  }
  size_t head = offsetof(FD_GLYPHSET, awcrun) + std::max<size_t>(runs.size(), 1) * sizeof(WCRUN);
  size_t total = head + map.size() * sizeof(HGLYPH);
  auto *gs = static_cast<FD_GLYPHSET *>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), 0));
  if (!gs) return nullptr;
  gs->cjThis = static_cast<ULONG>(total);
  gs->flAccel = GS_8BIT_HANDLES;
  gs->cGlyphsSupported = static_cast<ULONG>(map.size());
  gs->cRuns = static_cast<ULONG>(runs.size());
  auto *handles = reinterpret_cast<HGLYPH *>(reinterpret_cast<BYTE *>(gs) + head);
  for (size_t i = 0; i < map.size(); ++i) handles[i] = map[i].second;
  WCRUN *run = gs->awcrun;  // the runs go on past the declared one
  for (size_t r = 0; r < runs.size(); ++r) {
    run[r].wcLow = map[runs[r].first].first;
    run[r].cGlyphs = static_cast<USHORT>(runs[r].second);
    run[r].phg = handles + runs[r].first;
  }
  return gs;
}
