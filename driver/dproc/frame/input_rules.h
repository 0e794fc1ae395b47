// Per-control input rules of the edit fields, read from the model description at start-up: allowed characters
// by class, a length limit in characters, double-byte width or UTF-8 bytes, a required length and, for numbers,
// a range in the rule's unit that is shown and checked in the user's unit.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "number_texts.h"
#include "vmd_file.h"

enum InputRuleKind : LONG { kRuleChars = 101, kRuleDoubleByteWidth = 102, kRuleUtf8Bytes = 103, kRuleNoLength = 104 };
enum CharClassMode : DWORD { kClassAllowListed = 107, kClassForbidListed = 108 };
enum RuleCheckMode : LONG {
  kCheckFilterOnChange = 112,
  kCheckAtValidation = 113,
  kCheckLengthAtValidation = 114,
  kCheckNone = 115,
};
constexpr LONG kNoLimit = static_cast<LONG>(0x80000000u);

// Block 0 letters A-Z a-z, 1 digits, 2 other characters below code 256, 3 double-byte characters of the ANSI
// code page (their codes lead byte first).
struct CharClassBlock {
  DWORD mode = 0;
  std::vector<WORD> listed;
};

struct RuleCheck {
  LONG mode = 0;
  LONG captionId = 0;
  LONG textId = 0;
  LONG formatId = 0;      // millimetre and plain units (secondary: the length format)
  LONG inchFormatId = 0;  // inch units; not read for the secondary check
};

struct InputRule {
  LONG kind = 0;
  LONG requiredLength = 0;
  LONG textLimit = 0;
  LONG minimum = kNoLimit;
  LONG maximum = kNoLimit;
  LONG defaultValue = 0;
  CharClassBlock blocks[4];
  RuleCheck primary;
  RuleCheck secondary;
};

// The rule in a section's bytes from its entry's offset 64 on; none when a block or the check records reach past
// the bytes.
std::optional<InputRule> ParseInputRule(std::span<const std::byte> fromRangeBlock);

// Fills every control's rule from its model section (a missing or malformed section: no rule).
void LoadInputRules(VmdFile *file);
void FreeInputRules();
const InputRule *FindInputRule(int controlId);
// Sets one control's rule (tests; the start-up uses LoadInputRules).
void SetInputRule(int controlId, std::optional<InputRule> rule);

// Removes the characters the rule's classes do not allow; the number removed.
int FilterTextByRule(const InputRule &rule, std::u16string &text);
bool IsWithinRuleRange(const InputRule &rule, const WCHAR *text, int ruleUnit, int displayUnit);

// The range message: the caption and the text with the limits in the display unit.
struct RuleMessage {
  std::u16string caption;
  std::u16string text;
};
// The minimum and maximum as the range message fills them in (a missing limit is one blank).
std::pair<std::u16string, std::u16string> RangeLimitTexts(const InputRule &rule, int ruleUnit, int displayUnit);
RuleMessage RangeMessageText(const InputRule &rule, int ruleUnit, int displayUnit);
RuleMessage LengthMessageText(const InputRule &rule, int minimum, int maximum);
// "%s[%s...%s]" of the unit text and the limits in the display unit ("mm [90.0...320.0]").
std::u16string RangeLabelText(const InputRule &rule, int ruleUnit, int displayUnit, int *textLimit,
                              LONG *spinMinimum, LONG *spinMaximum);

// The edit-field checks of the pages and dialogs.
void LimitEditByRule(HWND dialog, const void *context, int controlId, int limit);
int CheckEditByRule(HWND dialog, const InputRule *rule, int controlId, int spinId, int ruleUnit, int displayUnit,
                    int count);
int ClampEditToRule(HWND dialog, const InputRule *rule, int controlId, int spinId, int ruleUnit, int displayUnit);
int CheckEditLengthByRule(HWND dialog, const InputRule *rule, int controlId, int spinId, int count);
int InputRuleOnUpdate(HWND dialog, const void *context, int controlId, int count);
int InputRuleOnUpdateRange(HWND dialog, const void *context, int controlId, int spinId, int ruleUnit,
                           int displayUnit);
int InputRuleOnChange(HWND dialog, const void *context, int controlId, int spinId, int ruleUnit, int displayUnit,
                      int count);
void SetRangeLabel(HWND dialog, const void *context, int editId, int spinId, int labelId, int ruleUnit,
                   int displayUnit);
// For values read by the settings import: 1 when the value may be taken.
int CheckImportedFieldByRule(const char *name, const WCHAR *text, int limit);
