/*
 * Loads one rule for each known edit field from the model file and checks typed or imported text
 * against it. LoadInputRules parses the sections into a shared map, which the entry points read by
 * control id; the checks pass a field that has no rule. During typing the update functions strip
 * disallowed characters. At validation InputRuleOnChange either warns and returns 0, or quietly
 * replaces a number out of range with the limit it passed. Range labels, spin limits and
 * comparisons convert limits in the same way, so the range shown is the range accepted.
 */
#include "input_rules.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "message_texts.h"
#include "win/strings.h"

namespace {

struct InputRuleRow {
  const char *section;
  int controlId;
};

// Ties each model section to the edit control it governs. LoadInputRules reads the rows in any
// order, but CheckImportedFieldByRule takes the first row whose name matches as a prefix, so there
// the order decides between names with a common start.
constexpr InputRuleRow kInputRuleRows[] = {
    {"Paper_Name", 1553},         {"UserPaper_Width", 1555},     {"UserPaper_Length", 1559},
    {"Copies", 1011},             {"SecurePrintId", 1424},       {"JobNameCustom", 1417},
    {"PasswordDigits", 2027},     {"BoxFileName", 1421},         {"BoxNum", 1419},
    {"BindShift_Front", 1362},    {"BindShift_Back", 1365},      {"ImgShiftPrn_FrontH", 1258},
    {"ImgShiftPrn_FrontV", 1269}, {"ImgShiftPrn_BackH", 1265},   {"ImgShiftPrn_BackV", 1363},
    {"RecipientUserName", 1874},  {"RecipientPassword", 2028},   {"DepartmentName", 1870},
    {"DepartmentPassword", 2029}, {"PerPageEditListName", 1626}, {"PerPageNumber", 1614},
    {"PerPageCaption", 1146},     {"WM_String", 1678},           {"SaveEasy_Name", 1901},
    {"SaveEasy_Comment", 1906},   {"DestPrinterName", 1857},     {"EncryptionKey_op", 2188},
    {"Prof_FileName", 1543},      {"Prof_ProfName", 1545},       {"OvlForm_FileName", 1572},
    {"OvlForm_FormName", 1574},   {"PBSpinWidth", 2319},         {"TABImageShiftValue", 2325},
    {"CPE_CP_Density", 2095},     {"CPE_SS_Density", 2109},      {"CSE_Password", 3174},
    {"CSE_CP_Density", 3216},
};

// Shared by all pages and dialogs of the process. FindInputRule hands out pointers into this map;
// they stay valid while other rules are added, but not once their own entry is erased or the map
// is cleared.
std::map<int, InputRule> &Rules() {
  static std::map<int, InputRule> rules;
  return rules;
}

// Walks the section bytes in file order and refuses a read that would pass the end. pos_ moves
// only after its check, so it never exceeds the size and the subtraction size minus pos_ cannot
// wrap.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  bool Dword(DWORD &out) {
    if (bytes_.size() - pos_ < 4 || pos_ > bytes_.size()) return false;
    std::memcpy(&out, bytes_.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  bool Long(LONG &out) {
    DWORD v;
    if (!Dword(v)) return false;
    out = static_cast<LONG>(v);
    return true;
  }
  bool Skip(size_t n) {
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  // The pointer leads into the caller's bytes and lives only as long as they do. Null means too
  // few bytes; a length of 0 within a section still gives a pointer, so an empty list is not taken
  // for a failure.
  const std::byte *Take(size_t n) {
    if (bytes_.size() - pos_ < n) return nullptr;
    const std::byte *at = bytes_.data() + pos_;
    pos_ += n;
    return at;
  }

 private:
  std::span<const std::byte> bytes_;
  size_t pos_ = 0;
};

// The && chain fixes the file order of the five values; swapping two terms would put values into
// the wrong fields.
bool ReadCheck(Reader &r, RuleCheck &check) {
  return r.Long(check.mode) && r.Long(check.captionId) && r.Long(check.textId) && r.Long(check.formatId) &&
         r.Long(check.inchFormatId);
}

// The ANSI code of one character: a single byte, or a double-byte code lead byte first.
WORD AnsiCode(WCHAR c) {
  char bytes[4] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
  // On code page 932 the character U+3042 converts to the bytes 82 and A0, giving 0x82A0, the form
  // in which block 3 lists its codes.
  if (n == 2) return static_cast<WORD>((static_cast<BYTE>(bytes[0]) << 8) | static_cast<BYTE>(bytes[1]));
  return n == 1 ? static_cast<BYTE>(bytes[0]) : 0;
}

// The four classes do not overlap and together cover every UTF-16 unit, so exactly one block
// decides on a given character.
bool InClass(int block, WCHAR c) {
  const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  const bool digit = c >= u'0' && c <= u'9';
  switch (block) {
    case 0:
      return letter;
    case 1:
      return digit;
    case 2:
      return c < 256 && !letter && !digit;
    default:
      return c >= 256;
  }
}

// With an empty list, kClassAllowListed forbids the whole class and kClassForbidListed forbids
// nothing. Any other mode, including the default 0, leaves the class unrestricted.
bool Allowed(const CharClassBlock &block, int index, WCHAR c) {
  if (block.mode != kClassAllowListed && block.mode != kClassForbidListed) return true;
  const WORD code = index == 3 ? AnsiCode(c) : static_cast<WORD>(c);
  const bool listed = std::find(block.listed.begin(), block.listed.end(), code) != block.listed.end();
  return block.mode == kClassAllowListed ? listed : !listed;
}

std::u16string ExpandEscapes(std::u16string text) {
  // Replaces the two characters backslash and n by a blank and a line feed. The length stays the
  // same, so stepping by 2 lands just behind the replacement.
  for (size_t i = 0; (i = text.find(u"\\n", i)) != std::u16string::npos; i += 2) text.replace(i, 2, u" \n");
  return text;
}

std::u16string Ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::u16string Message(int slot) { return qv::stores::PoolText(qv::stores::TextPool::Message, slot); }

std::u16string ReadEdit(HWND dialog, int id) {
  // Room for 1024 characters and the terminator; longer text arrives cut.
  WCHAR buffer[1025] = {};
  GetDlgItemTextW(dialog, id, buffer, 1025);
  return buffer;
}

// Sends the focus back to the field once the box is closed. The fixed 0 lets callers return the
// call directly as their refusal.
int Warn(HWND dialog, int id, const RuleMessage &message) {
  MessageBoxW(dialog, message.text.c_str(), message.caption.c_str(), MB_ICONWARNING);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
  return 0;
}

// A limit in the display unit as the range message writes it; a missing limit is one blank.
std::u16string LimitText(LONG limit, int ruleUnit, int displayUnit, int bound) {
  if (limit == kNoLimit) return u" ";
  const LONG v = ConvertUnitValue(ruleUnit, displayUnit, bound, limit);
  WCHAR buffer[48];
  switch (displayUnit) {
    case kUnitTenthMm:
      FormatTenths(v, buffer, 48);
      return buffer;
    case kUnitHundredthInch:
      FormatHundredths(v, buffer, 48);
      return buffer;
    case kUnitThousandthInch:
      FormatThousandths(v, buffer, 48);
      return buffer;
    case kUnitMillimetre: {
      std::u16string text = Ascii(std::to_string(v));
      // The exact value follows when the whole millimetres lie outside the limit.
      const LONG tenths = ConvertUnitValue(ruleUnit, kUnitTenthMm, kBoundNearest, limit);
      // A lower limit of 89.5 mm shown as 89 compares 890 with 895 and becomes "89(89.5)". An
      // upper limit of 320.5 mm shown as 321 compares 3210 with 3205 and becomes "321(320.5)".
      const bool outside = bound == kBoundLower ? v * 10 < tenths : v * 10 > tenths;
      if (outside) {
        FormatTenths(tenths, buffer, 48);
        text += u"(" + std::u16string(buffer) + u")";
      }
      return text;
    }
    default:
      return Ascii(std::to_string(limit));
  }
}

// Index of the first character that no longer fits in limit, or the full size when everything
// fits. It counts UTF-8 bytes, or with doubleByteWidth 2 for each unit from 256 up and 1 below.
// With a UTF-8 limit of 5, the costs 1, 2 and 3 add up to 6 at the third character, so the result
// is 2. In the UTF-8 count a surrogate pair costs 4 and is stepped over whole, so a cut never
// splits it.
size_t Utf8CutPoint(const std::u16string &text, int limit, bool doubleByteWidth) {
  int used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size();
    const int cost = doubleByteWidth ? (c >= 256 ? 2 : 1) : c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
    if (used + cost > limit) return i;
    used += cost;
    if (pair && !doubleByteWidth) ++i;
  }
  return text.size();
}

// True for empty text as well, so callers deal with that first. A sign or a decimal point makes it
// false.
bool AllDigits(const std::u16string &text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// Skips 24 bytes, then reads six values, four character blocks of mode, length and data, and two
// check records. Nothing marks where a block starts, so each length must be taken exactly or all
// later fields shift. Any short read drops the whole rule rather than returning part of it.
std::optional<InputRule> ParseInputRule(std::span<const std::byte> bytes) {
  Reader r(bytes);
  InputRule rule;
  if (!r.Skip(24) || !r.Long(rule.kind) || !r.Long(rule.requiredLength) || !r.Long(rule.textLimit) ||
      !r.Long(rule.minimum) || !r.Long(rule.maximum) || !r.Long(rule.defaultValue))
    return std::nullopt;
  for (int b = 0; b < 4; ++b) {
    DWORD length;
    if (!r.Dword(rule.blocks[b].mode) || !r.Dword(length)) return std::nullopt;
    // Blocks 0 and 1 list bytes, block 2 UTF-16 characters, block 3 double-byte codes (length in bytes).
    const size_t size = b == 2 ? static_cast<size_t>(length) * 2 : length;
    const std::byte *data = r.Take(size);
    if (!data) return std::nullopt;
    auto &listed = rule.blocks[b].listed;
    if (b < 2) {
      for (size_t i = 0; i < size; ++i) listed.push_back(static_cast<BYTE>(data[i]));
    } else {
      // Block 2 with length 3 takes 6 bytes and lists three codes, while block 3 with length 4
      // takes 4 bytes and lists two. An odd last byte is ignored.
      for (size_t i = 0; i + 1 < size; i += 2) {
        WORD w;
        std::memcpy(&w, data + i, 2);
        listed.push_back(w);
      }
    }
  }
  if (!ReadCheck(r, rule.primary) || !ReadCheck(r, rule.secondary)) return std::nullopt;
  return rule;
}

// Clears the old rules first, so a section missing from the new file, or a null file, leaves no
// earlier rule behind.
void LoadInputRules(VmdFile *file) {
  FreeInputRules();
  if (!file) return;
  for (const InputRuleRow &row : kInputRuleRows) {
    const DWORD entry = VmdFindSection(file, row.section);
    VmdSectionEntry head{};
    if (!entry || !VmdReadSectionEntry(file, entry, &head)) continue;
    // The section ends where the next entry begins (or at the end of the file).
    const DWORD from = entry + kVmdRangeAt;
    const DWORD end = head.dwNext > from ? head.dwNext : file->cbBuffer > from ? file->cbBuffer : from + 65536;
    std::vector<std::byte> bytes(end - from);
    // Shrinks the buffer to the bytes really read, so a range guessed too long ends where the data
    // does and ParseInputRule never sees the zero filling.
    bytes.resize(VmdReadAt(file, bytes.data(), static_cast<DWORD>(bytes.size()), from));
    if (auto rule = ParseInputRule(bytes)) Rules()[row.controlId] = std::move(*rule);
  }
}

void FreeInputRules() { Rules().clear(); }

const InputRule *FindInputRule(int controlId) {
  auto it = Rules().find(controlId);
  return it == Rules().end() ? nullptr : &it->second;
}

void SetInputRule(int controlId, std::optional<InputRule> rule) {
  if (rule) Rules()[controlId] = std::move(*rule);
  else Rules().erase(controlId);
}

// Each pass judges one class and keeps the order of what remains. The count is in UTF-16 units,
// which CheckEditByRule uses to shift the selection.
int FilterTextByRule(const InputRule &rule, std::u16string &text) {
  int removed = 0;
  for (int b = 0; b < 4; ++b) {
    std::u16string kept;
    for (char16_t c : text) {
      if (InClass(b, c) && !Allowed(rule.blocks[b], b, c)) ++removed;
      else kept.push_back(c);
    }
    text = std::move(kept);
  }
  return removed;
}

// Converts the limits to the display unit instead of the value to the rule's unit. A value equal
// to a converted limit is accepted, so the user can enter exactly what the range label shows. A
// missing limit is not tested.
bool IsWithinRuleRange(const InputRule &rule, const WCHAR *text, int ruleUnit, int displayUnit) {
  const LONG value = ParseValueInUnit(text, displayUnit);
  if (rule.minimum != kNoLimit && value < ConvertUnitValue(ruleUnit, displayUnit, kBoundLower, rule.minimum))
    return false;
  if (rule.maximum != kNoLimit && value > ConvertUnitValue(ruleUnit, displayUnit, kBoundUpper, rule.maximum))
    return false;
  return true;
}

std::pair<std::u16string, std::u16string> RangeLimitTexts(const InputRule &rule, int ruleUnit, int displayUnit) {
  return {LimitText(rule.minimum, ruleUnit, displayUnit, kBoundLower),
          LimitText(rule.maximum, ruleUnit, displayUnit, kBoundUpper)};
}

// The message is the fixed text followed by the filled-in format. Escapes are expanded last, so
// that both parts get their line breaks.
RuleMessage RangeMessageText(const InputRule &rule, int ruleUnit, int displayUnit) {
  RuleMessage message{Message(rule.primary.captionId), Message(rule.primary.textId)};
  const bool inch = displayUnit == kUnitHundredthInch || displayUnit == kUnitThousandthInch;
  const std::u16string format = Message(inch ? rule.primary.inchFormatId : rule.primary.formatId);
  const auto [low, high] = RangeLimitTexts(rule, ruleUnit, displayUnit);
  // The format is the model's text: one whose conversions do not take two texts is shown as it stands.
  message.text += qv::format_checked(format, {low.c_str(), high.c_str()}).value_or(format);
  message.text = ExpandEscapes(message.text);
  return message;
}

RuleMessage LengthMessageText(const InputRule &rule, int minimum, int maximum) {
  RuleMessage message{Message(rule.secondary.captionId), Message(rule.secondary.textId)};
  // Caption id 0 leaves the fixed text alone, without the two lengths.
  if (rule.secondary.captionId != 0) {
    const std::u16string format = Message(rule.secondary.formatId);
    message.text += qv::format_checked(format, {minimum, maximum}).value_or(format);
  }
  message.text = ExpandEscapes(message.text);
  return message;
}

// Builds the label and, for each pointer that is not null, the matching settings for the edit and
// its spin control. The spin limits are the numbers behind the label, in steps of the display
// unit.
std::u16string RangeLabelText(const InputRule &rule, int ruleUnit, int displayUnit, int *textLimit,
                              LONG *spinMinimum, LONG *spinMaximum) {
  const LONG low = ConvertUnitValue(ruleUnit, displayUnit, kBoundLower, rule.minimum);
  const LONG high = ConvertUnitValue(ruleUnit, displayUnit, kBoundUpper, rule.maximum);
  auto text = [&](LONG v) {
    WCHAR buffer[48];
    switch (displayUnit) {
      case kUnitTenthMm:
        FormatTenths(v, buffer, 48);
        return std::u16string(buffer);
      case kUnitHundredthInch:
        FormatHundredths(v, buffer, 48);
        return std::u16string(buffer);
      case kUnitThousandthInch:
        FormatThousandths(v, buffer, 48);
        return std::u16string(buffer);
      default:
        return Ascii(std::to_string(v));
    }
  };
  const std::u16string unit = displayUnit == kUnitMillimetre || displayUnit == kUnitTenthMm ? u"mm "
                              : displayUnit == kUnitHundredthInch || displayUnit == kUnitThousandthInch ? u"inch "
                                                                                                         : u"";
  const std::u16string lowText = text(low), highText = text(high);
  // The longer limit sets the room for typing: 90.0 and 320.0 give 5 characters.
  if (textLimit) *textLimit = static_cast<int>(std::max(lowText.size(), highText.size()));
  if (spinMinimum) *spinMinimum = low;
  if (spinMaximum) *spinMaximum = high;
  return unit + u"[" + lowText + u"..." + highText + u"]";
}

// A rule's own limit replaces the caller's, which serves only fields without a rule. EM_LIMITTEXT
// restrains typing only; text already in the field or set by the program is not cut.
void LimitEditByRule(HWND dialog, const void *, int controlId, int limit) {
  const InputRule *rule = FindInputRule(controlId);
  if (rule && rule->kind == kRuleNoLength) return;
  SendDlgItemMessageW(dialog, controlId, EM_LIMITTEXT, rule ? rule->textLimit : limit, 0);
}

// Serves both moments, told apart by the primary mode: kCheckFilterOnChange repairs the text in
// place, kCheckAtValidation warns and returns 0. Text that gets past this is then cut to the
// length limit for the three kinds that have one; the other kinds get neither a cut nor a required
// length.
int CheckEditByRule(HWND dialog, const InputRule *rule, int controlId, int spinId, int ruleUnit, int displayUnit,
                    int count) {
  if (!rule || rule->primary.mode == kCheckNone) return 1;
  const bool limited = rule->kind >= kRuleChars && rule->kind <= kRuleUtf8Bytes;
  const int limit = limited ? std::min(count, static_cast<int>(rule->textLimit)) : count;
  const int required = limited ? rule->requiredLength : 0;
  HWND edit = GetDlgItem(dialog, controlId);
  std::u16string text = ReadEdit(dialog, controlId);
  DWORD selStart = 0, selEnd = 0;
  // Read before any SetWindowTextW, which loses the caret position.
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
  if (!text.empty()) {
    std::u16string filtered = text;
    const int removed = FilterTextByRule(*rule, filtered);
    if (removed > 0) {
      if (rule->primary.mode == kCheckAtValidation) return Warn(dialog, controlId, RangeMessageText(*rule, ruleUnit, displayUnit));
      if (rule->primary.mode == kCheckFilterOnChange) {
        SetWindowTextW(edit, filtered.c_str());
        // Assumes the removed characters stood before the caret, as they do while typing. With
        // digits only, "12a3" and the caret at 3 become "123" and the caret at 2. The comparison
        // stops the unsigned value from wrapping below 0.
        selStart = selStart > static_cast<DWORD>(removed) ? selStart - removed : 0;
        selEnd = selEnd > static_cast<DWORD>(removed) ? selEnd - removed : 0;
        SendMessageW(edit, EM_SETSEL, selStart, selEnd);
        text = filtered;
      }
    } else if (rule->primary.mode == kCheckAtValidation && (spinId != 0 || AllDigits(text)) &&
               !IsWithinRuleRange(*rule, text.c_str(), ruleUnit, displayUnit)) {
      // Without a spin control only text made of digits is compared with the range, so names and
      // other free text are not read as numbers.
      return Warn(dialog, controlId, RangeMessageText(*rule, ruleUnit, displayUnit));
    }
  } else if (rule->primary.mode == kCheckAtValidation && required > 0) {
    return Warn(dialog, controlId, RangeMessageText(*rule, ruleUnit, displayUnit));
  }
  if (!limited) return 1;
  // A cut equal to the size means nothing to do, so the edit is rewritten only when the text is
  // too long by the measure of its kind.
  size_t cut = text.size();
  if (rule->kind == kRuleChars && static_cast<int>(text.size()) > limit) cut = limit;
  else if (rule->kind == kRuleDoubleByteWidth && GetDoubleByteWidth(text.c_str()) > limit) cut = Utf8CutPoint(text, limit, true);
  else if (rule->kind == kRuleUtf8Bytes && GetUtf8Length(text.c_str()) > limit) cut = Utf8CutPoint(text, limit, false);
  if (cut < text.size()) {
    text.resize(cut);
    SetWindowTextW(edit, text.c_str());
    // The old selection may lie behind the new end, so both ends are held to the cut.
    SendMessageW(edit, EM_SETSEL, std::min<DWORD>(selStart, cut), std::min<DWORD>(selEnd, cut));
  }
  return 1;
}

// The silent counterpart of CheckEditByRule: it always returns 1. A maximum of 3200 tenths shown
// in whole millimetres turns an entry of 400 into the text for 320. Empty text, text with
// disallowed characters and, without a spin control, text that is not all digits stay as they are.
int ClampEditToRule(HWND dialog, const InputRule *rule, int controlId, int spinId, int ruleUnit, int displayUnit) {
  if (!rule || rule->primary.mode == kCheckNone) return 1;
  std::u16string text = ReadEdit(dialog, controlId);
  if (text.empty()) return 1;
  std::u16string filtered = text;
  if (FilterTextByRule(*rule, filtered) > 0) return 1;
  if (spinId == 0 && !AllDigits(text)) return 1;
  const LONG value = ParseValueInUnit(text.c_str(), displayUnit);
  LONG passed;
  if (rule->minimum != kNoLimit && value < ConvertUnitValue(ruleUnit, displayUnit, kBoundLower, rule->minimum))
    passed = rule->minimum;
  else if (rule->maximum != kNoLimit && value > ConvertUnitValue(ruleUnit, displayUnit, kBoundUpper, rule->maximum))
    passed = rule->maximum;
  else
    return 1;
  WCHAR limitText[48];
  // The limit is still in the rule's unit here, because FormatLimitInUnit is given both units. If
  // it fails, the user's text remains.
  if (FormatLimitInUnit(passed, ruleUnit, displayUnit, limitText, 48)) {
    HWND edit = GetDlgItem(dialog, controlId);
    DWORD selStart = 0, selEnd = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    SetWindowTextW(edit, limitText);
    SendMessageW(edit, EM_SETSEL, selStart, selEnd);
  }
  return 1;
}

// Applies to text fields only: one with a spin control or with both range limits counts as a
// number and passes. With a required length of 4, a text limit of 8 and a count of 6, lengths 4 to
// 6 pass, while 3 and 7 bring the warning.
int CheckEditLengthByRule(HWND dialog, const InputRule *rule, int controlId, int spinId, int count) {
  if (!rule || rule->primary.mode == kCheckNone || spinId != 0 ||
      (rule->minimum != kNoLimit && rule->maximum != kNoLimit))
    return 1;
  const int limit = std::min(count, static_cast<int>(rule->textLimit));
  const int required = rule->textLimit == 0 ? 0 : rule->requiredLength;
  const std::u16string text = ReadEdit(dialog, controlId);
  int length;
  switch (rule->kind) {
    case kRuleChars:
      length = static_cast<int>(text.size());
      break;
    case kRuleDoubleByteWidth: {
      // The explicit size keeps the terminator out of the count; empty text gives 0.
      length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
      break;
    }
    case kRuleUtf8Bytes:
      length = GetUtf8Length(text.c_str());
      break;
    default:
      return 1;
  }
  if (length < required || length > limit)
    return Warn(dialog, controlId, LengthMessageText(*rule, required, limit));
  return 1;
}

// Acts only on rules that filter during typing; the other modes wait for InputRuleOnChange, so no
// message box interrupts the typing.
int InputRuleOnUpdate(HWND dialog, const void *, int controlId, int count) {
  const InputRule *rule = FindInputRule(controlId);
  if (rule && rule->primary.mode == kCheckFilterOnChange)
    return CheckEditByRule(dialog, rule, controlId, 0, kUnitPlain, kUnitPlain, count);
  return 1;
}

// As InputRuleOnUpdate, but for number fields with their units, and with a fixed limit of 16.
int InputRuleOnUpdateRange(HWND dialog, const void *, int controlId, int spinId, int ruleUnit, int displayUnit) {
  const InputRule *rule = FindInputRule(controlId);
  if (rule && rule->primary.mode == kCheckFilterOnChange)
    return CheckEditByRule(dialog, rule, controlId, spinId, ruleUnit, displayUnit, 16);
  return 1;
}

int InputRuleOnChange(HWND dialog, const void *, int controlId, int spinId, int ruleUnit, int displayUnit,
                      int count) {
  const InputRule *rule = FindInputRule(controlId);
  if (!rule) return 1;
  // Length goes first, and a 0 ends the check at once, so the user gets one warning and not two.
  if (rule->secondary.mode == kCheckLengthAtValidation &&
      CheckEditLengthByRule(dialog, rule, controlId, spinId, count) == 0)
    return 0;
  if (rule->primary.mode == kCheckAtValidation)
    return CheckEditByRule(dialog, rule, controlId, spinId, ruleUnit, displayUnit, count);
  // Reached by rules that filter during typing: their characters are already dealt with, so only
  // the range is left to enforce.
  return ClampEditToRule(dialog, rule, controlId, spinId, ruleUnit, displayUnit);
}

// Sets the edit's text limit, the spin range and the label from one RangeLabelText call, which
// keeps the three in step. It must run again when the display unit changes.
void SetRangeLabel(HWND dialog, const void *, int editId, int spinId, int labelId, int ruleUnit, int displayUnit) {
  const InputRule *rule = FindInputRule(editId);
  if (!rule) return;
  int limit = 0;
  LONG low = 0, high = 0;
  const std::u16string label = RangeLabelText(*rule, ruleUnit, displayUnit, &limit, &low, &high);
  SendDlgItemMessageW(dialog, editId, EM_LIMITTEXT, limit, 0);
  if (spinId) SendDlgItemMessageW(dialog, spinId, UDM_SETRANGE32, low, high);
  SetDlgItemTextW(dialog, labelId, label.c_str());
}

// Shows no message and changes nothing; 0 tells the import to refuse the value. Only characters
// and length are tested, not the numeric range, and a name without a rule is accepted.
int CheckImportedFieldByRule(const char *name, const WCHAR *text, int limit) {
  if (!name || !text) return 1;
  const InputRule *rule = nullptr;
  for (const InputRuleRow &row : kInputRuleRows) {
    // Compares only the length of the shorter name, ignoring case, so "copies" and "Copies_2" both
    // find the row "Copies". An empty name matches no row.
    const size_t n = std::min(std::strlen(name), std::strlen(row.section));
    if (n && _strnicmp(name, row.section, n) == 0) {
      rule = FindInputRule(row.controlId);
      break;
    }
  }
  if (!rule || rule->primary.mode == kCheckNone) return 1;
  std::u16string filtered = text;
  if (FilterTextByRule(*rule, filtered) > 0) return 0;
  if (rule->kind != kRuleChars && rule->kind != kRuleDoubleByteWidth) return 1;
  const int cap = std::min(limit, static_cast<int>(rule->textLimit));
  // With -1 the conversion counts the terminator too, hence the minus 1.
  const int length = rule->kind == kRuleChars
                         ? static_cast<int>(std::u16string_view(text).size())
                         : WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr) - 1;
  if (length > cap) return 0;
  if (rule->requiredLength > 0 && length < rule->requiredLength) return 0;
  return 1;
}
