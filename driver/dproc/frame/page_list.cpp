/*
 * Turns a typed page list into ranges, checks them and writes them back in a normal form.
 * NormalizeChapterPageList runs the chain: parse, sort, look for overlaps, add up the pages,
 * merge, format. Overlaps have to be looked for before merging, because merging joins the very
 * ranges that would be reported. The two limits are shared by the whole process, so a caller with
 * its own limits sets them before it checks a list. Each step reports a PageListResult code, and
 * the caller's text is overwritten only at the very end, once every check has passed.
 */
#include "page_list.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "devmode.h"

namespace {

DWORD g_highestPage = 9999;
DWORD g_highestTotal = 9999;

bool Before(const PageRangeItem &a, const PageRangeItem &b) {
  return a.first != b.first ? a.first < b.first : a.last < b.last;
}

// A new GlobalAlloc copy of the text; null when memory runs out.
WCHAR *GlobalCopy(const std::u16string &text) {
  auto *copy = static_cast<WCHAR *>(GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return copy;
}

// Writes `*page` only on kPageListOk. The highest page itself is still allowed.
int ReadPageNumber(const WCHAR *text, size_t length, DWORD *page) {
  int code = CheckPageNumberText(text, length);
  if (code != kPageListOk) return code;
  // The digits are checked; the value saturates instead of wrapping, however many there are.
  unsigned long long value = 0;
  for (size_t i = 0; i < length; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Leaving at the first digit that goes over keeps the value small: with a limit of 9999,
    // "123456" ends at 12345 and the 6 is never read.
    if (value > g_highestPage) return kPageListAboveHighest;
  }
  if (value == 0) return kPageListZero;
  *page = static_cast<DWORD>(value);
  return kPageListOk;
}

// A range of one page is written as a single number: {2,2},{6,10} gives "2,6-10". A piece needs at
// most 23 characters (comma, ten digits, dash, ten digits, terminator), so 32 are enough.
std::u16string FormatRanges(const std::vector<PageRangeItem> &items) {
  std::u16string out;
  for (size_t i = 0; i < items.size(); ++i) {
    char piece[32];
    if (items[i].first < items[i].last)
      std::snprintf(piece, sizeof piece, i ? ",%u-%u" : "%u-%u", static_cast<unsigned>(items[i].first),
                    static_cast<unsigned>(items[i].last));
    else
      std::snprintf(piece, sizeof piece, i ? ",%u" : "%u", static_cast<unsigned>(items[i].first));
    for (const char *p = piece; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  }
  return out;
}

}  // namespace

void SetPageListLimits(DWORD highestPage, DWORD highestTotal) {
  g_highestPage = highestPage;
  g_highestTotal = highestTotal;
}

// Reports the first character outside `allowed`. A comma or dash gets its own code only when the
// caller's set lacks it; ParsePageList allows both.
int CheckPageListChars(const WCHAR *text, const WCHAR *allowed) {
  if (!text || !*text) return kPageListEmptyNumber;
  for (const WCHAR *p = text; *p; ++p) {
    bool ok = false;
    for (const WCHAR *a = allowed; *a && !ok; ++a) ok = *a == *p;
    if (ok) continue;
    return *p == u',' ? kPageListMisplacedComma : *p == u'-' ? kPageListSecondDash : kPageListBadChar;
  }
  return kPageListOk;
}

int CheckPageNumberText(const WCHAR *text, size_t length) {
  if (length == 0) return kPageListEmptyNumber;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == u'-') return kPageListSecondDash;
    if (text[i] == u',') return kPageListMisplacedComma;
    if (text[i] < u'0' || text[i] > u'9') return kPageListBadChar;
  }
  // A leading zero refuses "05" as well as "0", but only after all characters have passed, so "0x"
  // reports kPageListBadChar.
  return text[0] == u'0' ? kPageListZero : kPageListOk;
}

// Cuts the text at commas and each piece at its first dash. "1-2-3" leaves "2-3" as the second
// number and gives kPageListSecondDash; "5-" and "-5" give kPageListEmptyNumber; "1,,2" gives
// kPageListMisplacedComma. An empty text is kPageListOk with no items. On success the caller frees
// the array with LocalFree.
int ParsePageList(const WCHAR *text, PageRangeItem **items, int *count) {
  if (!items || !count || !text) return kPageListBadArgument;
  *items = nullptr;
  *count = 0;
  if (!*text) return kPageListOk;
  int code = CheckPageListChars(text, u"0123456789-,");
  if (code != kPageListOk) return code;
  std::vector<PageRangeItem> ranges;
  const WCHAR *p = text;
  while (*p) {
    if (*p == u',') return kPageListMisplacedComma;
    const WCHAR *end = p;
    while (*end && *end != u',') ++end;
    const WCHAR *dash = p;
    while (dash < end && *dash != u'-') ++dash;
    DWORD first = 0, last = 0;
    code = ReadPageNumber(p, static_cast<size_t>(dash - p), &first);
    if (code != kPageListOk) return code;
    last = first;
    if (dash < end) {
      code = ReadPageNumber(dash + 1, static_cast<size_t>(end - dash - 1), &last);
      if (code != kPageListOk) return code;
    }
    // A range typed backwards is turned round: "10-6" becomes 6 to 10. Later steps rely on first
    // <= last.
    ranges.push_back(PageRangeItem{std::min(first, last), std::max(first, last), 0, 32767, 0});
    p = *end ? end + 1 : end;  // a comma at the very end ends the list
  }
  auto *out = static_cast<PageRangeItem *>(LocalAlloc(LMEM_FIXED, ranges.size() * sizeof(PageRangeItem)));
  if (!out) return kPageListNoMemory;
  std::copy(ranges.begin(), ranges.end(), out);
  *items = out;
  *count = static_cast<int>(ranges.size());
  return kPageListOk;
}

// Joins neighbours in place, so the ranges must be sorted. Going from the back lets a joined range
// meet its left neighbour next: 1-2,3-4,5-6 becomes 1-2,3-6 and then 1-6. The left range's kind
// and paper stay.
void MergePageRanges(PageRangeItem *items, int *count) {
  for (int i = *count - 2; i >= 0; --i) {
    PageRangeItem &a = items[i];
    const PageRangeItem &b = items[i + 1];
    // The + 1 makes adjoining ranges touch too: 2-4 and 5-7 become 2-7.
    const bool touch = (b.first <= a.last + 1 && b.last + 1 >= a.first) || (a.first <= b.last + 1 && a.last + 1 >= b.first);
    if (!touch) continue;
    a.first = std::min(a.first, b.first);
    a.last = std::max(a.last, b.last);
    std::copy(items + i + 2, items + *count, items + i + 1);
    --*count;
  }
}

namespace {

// Ranges compete when both classes agree. Those read from a text all have kind 0 and paper 32767,
// so they compete on every model.
int KindClass(LONG kind) { return kind == 0 ? 0 : kind == 4 ? 1 : 2; }
int PaperClass(LONG paper) { return paper == 1001 || paper == 1002 ? 0 : 1; }

// On models with the per-page tab paper settings of type 0 to 2, ranges of different kinds or papers do not
// compete for the same pages.
bool Compete(const PageRangeItem &a, const PageRangeItem &b) {
  const ModelInfo *m = GetDevModeModel().info;
  if (!m || m->PPS_TabPaperSetting < 0 || m->PPS_TabPaperSetting > 2) return true;
  return KindClass(a.kind) == KindClass(b.kind) && PaperClass(a.paper) == PaperClass(b.paper);
}

}  // namespace

// Compares every pair, so the input order does not matter. 2-8 and 6-10 share 6-8. The caller
// frees `*conflicts` with LocalFree; it stays null unless the result is kPageListOverlap.
int FindPageRangeConflicts(const PageRangeItem *items, int count, PageRangeItem **conflicts, int *conflictCount) {
  std::vector<PageRangeItem> found;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (items[i].last >= items[j].first && items[j].last >= items[i].first && Compete(items[i], items[j]))
        found.push_back(PageRangeItem{std::max(items[i].first, items[j].first), std::min(items[i].last, items[j].last),
                                      items[i].kind, items[i].paper, 0});
  *conflicts = nullptr;
  *conflictCount = 0;
  if (found.empty()) return kPageListOk;
  // Pairs can report the same page more than once: 1-3, 2-4 and 3-5 give 2-3, 3-4 and 3-3, which
  // sorting and merging turn into 2-4.
  std::sort(found.begin(), found.end(), Before);
  int n = static_cast<int>(found.size());
  MergePageRanges(found.data(), &n);
  auto *out = static_cast<PageRangeItem *>(LocalAlloc(LMEM_FIXED, n * sizeof(PageRangeItem)));
  if (!out) return kPageListNoMemory;
  std::copy(found.begin(), found.begin() + n, out);
  *conflicts = out;
  *conflictCount = n;
  return kPageListOverlap;
}

int FormatPageList(const PageRangeItem *items, int count, WCHAR **text) {
  if (!text) return kPageListBadArgument;
  *text = GlobalCopy(FormatRanges(std::vector<PageRangeItem>(items, items + count)));
  return *text ? kPageListOk : kPageListFormatFailed;
}

int NormalizeChapterPageList(WCHAR *text, WCHAR **conflicts) {
  if (!text) return kPageListBadArgument;
  if (conflicts) *conflicts = nullptr;
  PageRangeItem *items = nullptr;
  int count = 0;
  int code = ParsePageList(text, &items, &count);
  if (code != kPageListOk) return code;
  // ParsePageList accepts an empty text, but a chapter needs at least one page. Nothing was
  // allocated in that case.
  if (count == 0) return kPageListBadArgument;
  std::sort(items, items + count, Before);
  PageRangeItem *overlaps = nullptr;
  int overlapCount = 0;
  code = FindPageRangeConflicts(items, count, &overlaps, &overlapCount);
  if (code == kPageListOverlap) {
    if (conflicts) {
      WCHAR *formatted = nullptr;
      if (FormatPageList(overlaps, overlapCount, &formatted) != kPageListOk) code = kPageListFormatFailed;
      *conflicts = formatted;
    }
    LocalFree(overlaps);
    LocalFree(items);
    return code;
  }
  if (code != kPageListOk) {
    LocalFree(items);
    return code;
  }
  unsigned long long total = 0;
  // Overlaps are already ruled out, so no page counts twice; 6-10 adds 10 - 6 + 1 = 5.
  for (int i = 0; i < count; ++i) total += items[i].last - items[i].first + 1ull;
  if (total > g_highestTotal) {
    LocalFree(items);
    return kPageListTotalTooLarge;
  }
  MergePageRanges(items, &count);
  std::u16string normal = FormatRanges(std::vector<PageRangeItem>(items, items + count));
  LocalFree(items);
  if (normal.size() > kPageListTextChars - 1) normal.resize(kPageListTextChars - 1);
  std::copy(normal.begin(), normal.end(), text);
  text[normal.size()] = 0;
  return kPageListOk;
}
