/*
 * Fills in, for the staple and punch options a model offers, which binding edges they clash with
 * and which option takes their place. ApplyFinishingPositionTable passes each option list with its
 * constant table to ApplyPositions, which finds options by key and writes their position groups.
 * Replacements are looked up in the same list to get the model's own values, so both lists must be
 * loaded before this runs.
 */
#include "finishing_positions.h"

#include <cstring>

#include "model_text.h"

namespace {

// The three bindings stand in the order left, right, top. The first row says that a staple at the
// left top clashes with right binding and moves to the right top. The TwoStaplesCenter row has no
// clash, but it still makes sure the option's groups are zeroed.
constexpr FinishingPositionRow kBuiltinStaplePositions[] = {
    {"OneStapleLeftTop", {{false, nullptr}, {true, "OneStapleRightTop"}, {false, nullptr}}},
    {"OneStapleRightTop", {{true, "OneStapleLeftTop"}, {false, nullptr}, {false, nullptr}}},
    {"TwoStaplesLeft", {{false, nullptr}, {true, "TwoStaplesRight"}, {true, "TwoStaplesTop"}}},
    {"TwoStaplesRight", {{true, "TwoStaplesLeft"}, {false, nullptr}, {true, "TwoStaplesTop"}}},
    {"TwoStaplesTop", {{true, "TwoStaplesLeft"}, {true, "TwoStaplesRight"}, {false, nullptr}}},
    {"TwoStaplesCenter", {{false, nullptr}, {false, nullptr}, {false, nullptr}}},
};

// Relies on adjacent string literals being joined, "Two" "HolesLeft" becoming "TwoHolesLeft", so
// the argument must be a literal.
#define QV_HOLES(n)                                                                              \
  {n "HolesLeft", {{false, nullptr}, {true, n "HolesRight"}, {true, n "HolesTop"}}},             \
      {n "HolesRight", {{true, n "HolesLeft"}, {false, nullptr}, {true, n "HolesTop"}}},         \
      {n "HolesTop", { {true, n "HolesLeft"}, {true, n "HolesRight"}, {false, nullptr} }}
constexpr FinishingPositionRow kBuiltinPunchPositions[] = {QV_HOLES("Two"), QV_HOLES("Three"), QV_HOLES("Four")};
#undef QV_HOLES

FinishingOptionItem *FindFinishingOption(FinishingOptionItem *list, const char *key) {
  for (FinishingOptionItem *row = list; row && row->head.szKey[0]; ++row)
    if (KeyEquals(row->head.szKey, key)) return row;
  return nullptr;
}

template <size_t N>
void ApplyPositions(FinishingOptionItem *list, const FinishingPositionRow (&table)[N], LONG message) {
  for (const FinishingPositionRow &r : table) {
    FinishingOptionItem *option = FindFinishingOption(list, r.key);
    if (!option) continue;
    // Starts at zero for every option, so a binding without a clash overwrites its old group with
    // four zeros.
    LONG values[kFinishingPositionGroups * kFinishingGroupValues] = {};
    for (int b = 0; b < kFinishingPositionGroups; ++b) {
      if (!r.binding[b].conflicts) continue;
      const FinishingOptionItem *replacement = FindFinishingOption(list, r.binding[b].replacement);
      // If TwoStaplesRight has the value 7, the right group of TwoStaplesLeft becomes {1, 0, 7,
      // 5}; without that option in the list it is {1, 0, -1, 5}.
      LONG *group = values + b * kFinishingGroupValues;
      group[0] = 1;
      group[2] = replacement ? replacement->head.nValue : -1;
      group[3] = message;
    }
    std::memcpy(option->anPosition, values, sizeof values);
  }
}

}  // namespace

void ApplyFinishingPositionTable(ModelInfo *info) {
  if (!info) return;
  ApplyPositions(info->pStaple, kBuiltinStaplePositions, kStapleMovedMessage);
  ApplyPositions(info->pHolePunch, kBuiltinPunchPositions, kPunchMovedMessage);
}
