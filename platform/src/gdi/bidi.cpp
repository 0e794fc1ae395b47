// Arabic joining and display order for text output. The joining types and presentation forms are those of the
// Unicode Character Database (ArabicShaping.txt, the Arabic Presentation Forms-B block); the ordering is a
// single-level reduction of the Unicode Bidirectional Algorithm (UAX #9).
#include "gdi/bidi.h"

#include <algorithm>
#include <array>

namespace qv::gdi {
namespace {

enum class Join : char { none, right, dual, causing };

struct Letter {
  char16_t base;  // isolated form; final = base + 1, initial = base + 2, medial = base + 3
  Join join;
};

// U+0621 .. U+064A. Letters without a presentation form in the block (U+063B .. U+063F) have base 0.
constexpr std::array<Letter, 0x064A - 0x0621 + 1> kLetters = {{
    {0xFE80, Join::none},  {0xFE81, Join::right}, {0xFE83, Join::right}, {0xFE85, Join::right},  // 0621..0624
    {0xFE87, Join::right}, {0xFE89, Join::dual},  {0xFE8D, Join::right}, {0xFE8F, Join::dual},   // 0625..0628
    {0xFE93, Join::right}, {0xFE95, Join::dual},  {0xFE99, Join::dual},  {0xFE9D, Join::dual},   // 0629..062C
    {0xFEA1, Join::dual},  {0xFEA5, Join::dual},  {0xFEA9, Join::right}, {0xFEAB, Join::right},  // 062D..0630
    {0xFEAD, Join::right}, {0xFEAF, Join::right}, {0xFEB1, Join::dual},  {0xFEB5, Join::dual},   // 0631..0634
    {0xFEB9, Join::dual},  {0xFEBD, Join::dual},  {0xFEC1, Join::dual},  {0xFEC5, Join::dual},   // 0635..0638
    {0xFEC9, Join::dual},  {0xFECD, Join::dual},  {0, Join::none},       {0, Join::none},        // 0639..063C
    {0, Join::none},       {0, Join::none},       {0, Join::none},       {0, Join::causing},     // 063D..0640
    {0xFED1, Join::dual},  {0xFED5, Join::dual},  {0xFED9, Join::dual},  {0xFEDD, Join::dual},   // 0641..0644
    {0xFEE1, Join::dual},  {0xFEE5, Join::dual},  {0xFEE9, Join::dual},  {0xFEED, Join::right},  // 0645..0648
    {0xFEEF, Join::right}, {0xFEF1, Join::dual},                                                 // 0649..064A
}};
static_assert(kLetters.size() == 42);

const Letter *letter_of(char16_t c) { return c >= 0x0621 && c <= 0x064A ? &kLetters[size_t(c - 0x0621)] : nullptr; }

// Marks above and below the letters do not break a join.
bool transparent(char16_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; }

Join join_of(char16_t c) {
  const Letter *l = letter_of(c);
  return l ? l->join : Join::none;
}

enum class Dir { ltr, rtl, neutral };

Dir dir_of(char16_t c) {
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return Dir::rtl;
  if (c <= 0x40 || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xBF) || (c >= 0x2000 && c <= 0x206F) ||
      (c >= 0x3000 && c <= 0x3003))
    return (c >= u'0' && c <= u'9') ? Dir::ltr : Dir::neutral;
  return Dir::ltr;
}

char16_t mirrored_bracket(char16_t c) {
  constexpr std::array<std::pair<char16_t, char16_t>, 5> kPairs = {
      {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}, {u'<', u'>'}, {0x00AB, 0x00BB}}};
  for (auto [open, close] : kPairs) {
    if (c == open) return close;
    if (c == close) return open;
  }
  return c;
}

// Spans [from, to) that begin and end with a character of direction `d`, with only `d` or neutrals between.
template <typename Visit>
void spans_of(std::u16string_view text, Dir d, Visit visit) {
  size_t i = 0;
  while (i < text.size()) {
    if (dir_of(text[i]) != d) {
      ++i;
      continue;
    }
    size_t last = i;
    for (size_t j = i + 1; j < text.size(); ++j) {
      Dir k = dir_of(text[j]);
      if (k == d) last = j;
      else if (k != Dir::neutral) break;
    }
    visit(i, last + 1);
    i = last + 1;
  }
}

}  // namespace

bool has_rtl(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return dir_of(c) == Dir::rtl; });
}

std::u16string shape_arabic(std::u16string_view text) {
  std::u16string out(text);
  auto neighbour = [&](size_t i, int step) -> Join {
    for (ptrdiff_t k = ptrdiff_t(i) + step; k >= 0 && k < ptrdiff_t(text.size()); k += step)
      if (!transparent(text[size_t(k)])) return join_of(text[size_t(k)]);
    return Join::none;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const Letter *l = letter_of(text[i]);
    if (!l || !l->base) continue;
    const Join before = neighbour(i, -1), after = neighbour(i, 1);
    // Joined to the letter before when that one joins forwards; to the one after when it joins back.
    const bool from_before = l->join != Join::none && (before == Join::dual || before == Join::causing);
    const bool to_after = l->join == Join::dual && after != Join::none;
    int form = from_before && to_after ? 3 : to_after ? 2 : from_before ? 1 : 0;
    out[i] = char16_t(l->base + form);
  }
  return out;
}

std::u16string visual_order(std::u16string_view text, bool rtl_base) {
  std::u16string out(text);
  auto reverse = [&](size_t from, size_t to) {
    std::reverse(out.begin() + ptrdiff_t(from), out.begin() + ptrdiff_t(to));
  };
  auto mirror = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) out[i] = mirrored_bracket(out[i]);
  };
  if (!rtl_base) {
    spans_of(text, Dir::rtl, [&](size_t from, size_t to) {
      mirror(from, to);
      reverse(from, to);
    });
    return out;
  }
  // Everything runs right to left but the left-to-right spans, which are turned back first.
  std::vector<bool> kept(text.size(), false);
  spans_of(text, Dir::ltr, [&](size_t from, size_t to) {
    reverse(from, to);
    std::fill(kept.begin() + ptrdiff_t(from), kept.begin() + ptrdiff_t(to), true);
  });
  for (size_t i = 0; i < out.size(); ++i)
    if (!kept[i]) out[i] = mirrored_bracket(out[i]);
  reverse(0, out.size());
  return out;
}

}  // namespace qv::gdi
