// The codes of the constraint-rule file (QVPDRJ1C.VMD): rule kinds, condition operators, expression tokens
// and action codes, each with the name the model compiler and dumper use for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::cst {

// Rule kinds; the file keeps each kind's rules together, in this order.
inline constexpr int32_t kForcing = 1022;  // forces a dependent setting
inline constexpr int32_t kMark = 1023;     // marks a conflicting option
inline constexpr int32_t kHint = 1024;     // hint lines and control enabling
inline constexpr int32_t kRelease = 1025;  // restriction only, never forces

// Condition operators: current value against the item's reference value.
inline constexpr int32_t kOpEqual = 1005;
inline constexpr int32_t kOpNotEqual = 1006;
inline constexpr int32_t kOpLess = 1009;
inline constexpr int32_t kOpGreater = 1010;
inline constexpr int32_t kOpLessEqual = 1011;
inline constexpr int32_t kOpLessEqual2 = 1012;
inline constexpr int32_t kOpGreaterEqual = 1013;
inline constexpr int32_t kOpGreaterEqual2 = 1014;

// Expression tokens besides item indexes.
inline constexpr int32_t kTokenAnd = 1003;
inline constexpr int32_t kTokenOr = 1004;
inline constexpr int32_t kTokenEnd = 1017;

// Action codes.
inline constexpr int32_t kActRestrict = 1028;  // disable the target's controls while the rule holds
inline constexpr int32_t kActAsk = 1029;       // announce a forced change (ChgMessageStr slot)
inline constexpr int32_t kActWarn = 1030;      // warn on picking the marked option (CstMessageStr slot)
inline constexpr int32_t kActStopIcon = 1031;  // stop icon pending with a tooltip line (ToolChipStr slot)
inline constexpr int32_t kActEvaluate = 1032;  // evaluate the conditions; the other pairs are hint ids

struct CodeName {
  int32_t code;
  std::string_view name;
};

inline constexpr CodeName kKindNames[] = {
    {kForcing, "forcing"}, {kMark, "mark"}, {kHint, "hint"}, {kRelease, "release"}};
inline constexpr CodeName kOperatorNames[] = {
    {kOpEqual, "eq"},         {kOpNotEqual, "ne"},          {kOpLess, "lt"},  {kOpGreater, "gt"},
    {kOpLessEqual, "le"},     {kOpLessEqual2, "le2"},       {kOpGreaterEqual, "ge"},
    {kOpGreaterEqual2, "ge2"}};
inline constexpr CodeName kTokenNames[] = {{kTokenAnd, "and"}, {kTokenOr, "or"}, {kTokenEnd, "end"}};
inline constexpr CodeName kActionNames[] = {{kActRestrict, "restrict"},
                                            {kActAsk, "ask"},
                                            {kActWarn, "warn"},
                                            {kActStopIcon, "stopicon"},
                                            {kActEvaluate, "evaluate"}};

inline std::optional<int32_t> CodeOfName(std::span<const CodeName> names, std::string_view name) {
  for (const CodeName &n : names)
    if (n.name == name) return n.code;
  return std::nullopt;
}
inline std::optional<std::string_view> NameOfCode(std::span<const CodeName> names, int32_t code) {
  for (const CodeName &n : names)
    if (n.code == code) return n.name;
  return std::nullopt;
}

}  // namespace qv::cst
