/*
 * Runs a dialog that asks the user for the answers an authentication server wants, or lets the
 * user go on as the public user. The two entry points at the end gather printer, settings and
 * options into one InterimDialogState; the control information read from the printer becomes a
 * linked list of item nodes, from which the template, the layout, the filling, the checks and the
 * collecting work. The dialog edits either the sheet's own answer record or, at print time, a
 * temporary one loaded from the store. OK writes the collected record to the store, while Cancel
 * puts back copies taken before the dialog opened. Layout has to run before filling, and filling
 * before the button states, since each later step corrects what the earlier one showed and
 * enabled.
 */
#include "middle_server_dialog.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "auth_dialogs.h"
#include "auth_state.h"
#include "auth_store.h"
#include "control_info.h"
#include "device_refresh.h"
#include "dialog_functions.h"
#include "interim_answers.h"
#include "interim_template.h"
#include "message_texts.h"
#include "page_common.h"
#include "setting_dialog.h"
#include "sheet_device_state.h"
#include "sheet_ui_state.h"

namespace {

using qv::devlink::CurrentAuthModel;
using qv::devlink::InterimItemNode;
using qv::devlink::LinkApiCache;
using qv::linkapi::InterimAnswer;
using qv::linkapi::InterimItemDefinition;
using qv::linkapi::InterimUIRecord;
using qv::linkapi::MiddleServerSettingRecord;

constexpr int kPublicUser = 999, kGroup = 2172, kVerify = 2177, kSeparator = 1069;
constexpr int kMaxItems = 10;
constexpr size_t kSettingsSize = 7400;
// OEMDEV is copied whole for Cancel, and the build stops here if its size moves away from this
// figure.
static_assert(sizeof(OEMDEV) == kSettingsSize);
// List entry e of a kind 6 item starts at byte 34 + 168 * e of the node's data: entry 0 at 34,
// entry 1 at 202, and the last, entry 19, at 3226.
constexpr size_t kListEntryAt = 34, kListEntrySize = 168, kListEntries = 20;

// The working state of one opening, on the stack of OpenMiddleServerDialog. The dialog procedure
// reaches it through DWLP_USER, so it must outlive the modal loop. Settings, options, cache and
// the sheet's answers are borrowed; the nodes are built and freed by RunDialog.
struct InterimDialogState {
  const SheetContext *ctx = nullptr;
  HANDLE printer = nullptr;
  OEMDEV *settings = nullptr;
  // Taken just before the dialog opens and written back by Cancel. It already contains any change
  // OpenMiddleServerDialog made to nUserType, which is why that function undoes its own change
  // separately.
  OEMDEV settingsCopy{};
  const MiddleServerSettingRecord *controlInfo = nullptr;
  int32_t renewal = 0;
  // Points into the sheet's device state when there is a sheet, otherwise at a record owned by
  // RunDialog; it is null again once RunDialog has finished.
  InterimUIRecord *answers = nullptr;
  // The answers as they were at opening. Cancel restores them for a sheet, and
  // CollectInterimAnswers takes the `named` value of list items from here, because no control
  // shows it.
  InterimUIRecord answersCopy{};
  DeviceOptionBlock *options = nullptr;
  // Null when there is no sheet, which PrintTime uses as the sign that a job is being printed.
  SheetUiState *uiState = nullptr;
  // Set when the control information or the renewal flag could not be read. The dialog then opens
  // without items and offers just the public user.
  bool noControlInfo = false;
  // The combo boxes of kind 6 items hold pointers into the data of these nodes, so the list may be
  // freed only after the dialog has closed.
  InterimItemNode *nodes = nullptr;
  LinkApiCache *cache = nullptr;
};

// Null until WM_INITDIALOG has stored the pointer; messages sent before that must cope with it.
InterimDialogState *State(HWND dialog) {
  return reinterpret_cast<InterimDialogState *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

bool PrintTime(const InterimDialogState &s) { return s.uiState == nullptr; }

// ---- texts ----

std::string Field(const void *at, size_t size) {
  const char *p = static_cast<const char *>(at);
  return std::string(p, strnlen(p, size));
}

std::u16string FromUtf8(const std::string &text) {
  if (text.empty()) return {};
  // UTF-16 never needs more units than the UTF-8 text has bytes, so this buffer is large enough.
  // The length is passed explicitly, so no terminator is counted, and a failed conversion gives an
  // empty text.
  std::u16string out(text.size() + 1, u'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()));
  out.resize(size_t(std::max(n, 0)));
  return out;
}

std::string ToUtf8(const std::u16string &text) {
  if (text.empty()) return {};
  // One UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two
  // units.
  std::string out(text.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr,
                                    nullptr);
  out.resize(size_t(std::max(n, 0)));
  return out;
}

// The text of a control, cut to `maxChars`. Id 0 and an absent control both give an empty text, so
// callers can't tell them from an empty input.
std::u16string ItemText(HWND dialog, int id, size_t maxChars = 260) {
  HWND c = id ? GetDlgItem(dialog, id) : nullptr;
  if (!c) return {};
  const int length = GetWindowTextLengthW(c);
  std::u16string text(size_t(std::max(length, 0)) + 1, u'\0');
  const int n = GetWindowTextW(c, text.data(), int(text.size()));
  text.resize(size_t(std::max(n, 0)));
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

// The dialog's texts: row 0 the caption, then its buttons; the date captions and the list's "None" by key.
const char *const kCaptionKeys[9] = {nullptr,           "InterimDATCDateY",    "InterimDATCDateM",
                                     "InterimDATCDateD", "InterimDATCTimeH",    "InterimDATCTimeM",
                                     "InterimDATCTimeZone", "InterimDATCSlush", "InterimDATCColon"};
const char16_t *const kCaptionDefaults[9] = {u"", u"Year", u"Month", u"Day", u"Hour", u"Minute", u"Time Zone",
                                             u"/", u":"};

// The rows with id -1 belong to no control of their own; TableText finds them by key for the date
// captions and the empty list entry.
std::vector<DisplayStringRow> InterimStrings() {
  std::vector<DisplayStringRow> rows = {DialogStringRow(188, "Dlg_InterimAuthenticSetting"),
                                        DialogStringRow(kPublicUser, "InterimPublicUser"),
                                        DialogStringRow(kVerify, "InterimVerify"),
                                        DialogStringRow(IDOK, "InterimAuthentic_OK"),
                                        DialogStringRow(IDCANCEL, "InterimAuthentic_Cancel")};
  for (int i = 1; i < 9; ++i) rows.push_back(DialogStringRow(-1, kCaptionKeys[i]));
  rows.push_back(DialogStringRow(-1, "InterimSSCNone"));
  return rows;
}

const SettingDialog kInterimTexts = [] {
  SettingDialog d;
  d.templateId = 188;
  d.section = "Dlg_InterimAuthenticSetting";
  d.strings = &InterimStrings;
  return d;
}();

// The fallback is used both when the key has no row and when its row is empty. The key must not be
// null.
std::u16string TableText(const char *key, const char16_t *fallback) {
  for (const DisplayStringRow *r = DialogDisplayStrings(kInterimTexts); !EndsDisplayStringTable(*r); ++r)
    if (_stricmp(r->szKey, key) == 0 && r->szText[0]) return r->szText;
  return fallback;
}

// `index` runs from 1 to 8. Entry 0 of the key table is null and can't be looked up.
std::u16string CaptionText(int index) { return TableText(kCaptionKeys[index], kCaptionDefaults[index]); }

// ---- item attributes ----

bool Hidden(const InterimItemNode &n) { return n.item->displayState == 2 || n.item->inputAttribute == 2; }
bool Editable(const InterimItemNode &n) {
  return n.item->displayState != 2 && n.item->inputAttribute != 2 && n.item->inputAttribute != 4;
}
bool Required(const InterimItemNode &n) { return n.item->inputAttribute == 3; }
std::u16string Label(const InterimItemNode &n) { return FromUtf8(Field(n.item->label, sizeof n.item->label)); }

// Byte 50 of the node's data picks the parts: 1 shows date and time, 2 the date alone, 3 the time
// alone, and 4 date, time and zone. Values outside 1 to 3 count as 4, so 0 or 9 also show the
// zone.
int DateFormat(const InterimItemNode &n) {
  const int f = n.data[50];
  return f >= 1 && f <= 3 ? f : 4;
}
bool ShowsDate(int format) { return format != 3; }
bool ShowsTime(int format) { return format != 2; }
bool ShowsZone(int format) { return format == 4; }

// The date and time fields a format shows: 0 year .. 4 minute.
std::vector<int> DateFields(int format) {
  // The numbers double as offsets from the item's inputId and, up to 4, from its labelId, so
  // format 3 gives 3 and 4 and leaves the date controls alone.
  std::vector<int> f;
  if (ShowsDate(format)) f.insert(f.end(), {0, 1, 2});
  if (ShowsTime(format)) f.insert(f.end(), {3, 4});
  return f;
}

// ---- field checks ----

bool Digits(const std::u16string &t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Judges one part by itself. Shorter input passes: month \"5\" is fine, \"13\" is out of range,
// and \"005\" is refused for its length although its value would fit.
bool DatePartPasses(int field, const std::u16string &t) {
  static const struct {
    size_t chars;
    long lo, hi;
  } kRange[5] = {{4, 0, 9999}, {2, 1, 12}, {2, 1, 31}, {2, 0, 23}, {2, 0, 59}};
  if (!Digits(t) || t.size() > kRange[field].chars) return false;
  const long v = std::strtol(ToUtf8(t).c_str(), nullptr, 10);
  return v >= kRange[field].lo && v <= kRange[field].hi;
}

bool NumberPasses(const std::u16string &t, const uint8_t *data) {
  // Eleven characters hold the longest 32-bit value, -2147483648.
  if (t.empty() || t.size() > 11) return false;
  const std::u16string digits = t[0] == u'-' ? t.substr(1) : t;
  if (!Digits(digits)) return false;
  // Parsed in 64 bits, so eleven digits such as 99999999999 can't overflow before the comparison
  // with the 32-bit range.
  const long long v = std::strtoll(ToUtf8(t).c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  int32_t lower, upper;
  std::memcpy(&lower, data + 8, sizeof lower);
  std::memcpy(&upper, data + 12, sizeof upper);
  // The limits bind only when the lower is below the upper. With 0 and 0 every 32-bit number
  // passes; with 1 and 10 the value 11 fails.
  return lower >= upper || (v >= lower && v <= upper);
}

bool TextPasses(const std::u16string &t, const InterimItemNode &n) {
  // The bytes with the text rules lie behind the item's own data, at 256 for kind 1 and at 304 for
  // the other text kinds.
  const size_t tail = n.kind == 1 ? 256 : 304;
  const int charClass = n.data[tail + 1];
  // A minimum of 0 is raised to 1, so an empty text never passes here; InputPasses lets optional
  // empty inputs through before this is asked.
  const int minimum = std::max<int>(n.data[tail + 2], 1);
  BOOL usedDefault = FALSE;
  // The length is counted in bytes of the system's ANSI code page, not in characters. Where a
  // character takes two bytes, 33 of them make 66 and are refused although the edit control
  // accepts them.
  const int bytes = t.empty() ? 0
                              : WideCharToMultiByte(CP_ACP, 0, t.data(), int(t.size()), nullptr, 0, nullptr,
                                                    &usedDefault);
  if (bytes < minimum || bytes > 64) return false;
  for (char16_t c : t) {
    // Class 2 admits printable ASCII from space to tilde, class 3 letters and digits of ASCII;
    // other class values set no limit on the characters.
    if (charClass == 2 && (c < 0x20 || c > 0x7E)) return false;
    if (charClass == 3 && !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
      return false;
  }
  return true;
}

// One input of an item: an optional item's empty input passes.
bool InputPasses(HWND dialog, const InterimItemNode &n) {
  const std::u16string t = ItemText(dialog, n.inputId);
  if (t.empty() && !Required(n)) return true;
  return n.kind == 2 ? NumberPasses(t, n.data) : TextPasses(t, n);
}

void Warn(HWND dialog, int focusId, const InterimItemNode *n) {
  // The focus moves before the message box opens, so the user returns to the offending control
  // when the box closes. With a node given, its label follows in brackets on a line of its own.
  std::u16string text = MessageText(432);
  if (n) text += u"\n[" + Label(*n) + u"]";
  if (focusId) SetFocus(GetDlgItem(dialog, focusId));
  MessageBoxW(dialog, text.c_str(), MessageText(1).c_str(), MB_OK | MB_ICONWARNING);
}

// ---- the zone and list combo boxes ----

LONG ChosenData(HWND dialog, int comboId, bool *chosen) {
  const LRESULT at = SendDlgItemMessageW(dialog, comboId, CB_GETCURSEL, 0, 0);
  *chosen = at >= 0;
  // The blank zone row carries -1 as its data, so the value alone can't show that nothing is
  // selected; `chosen` tells the two cases apart.
  return at >= 0 ? LONG(SendDlgItemMessageW(dialog, comboId, CB_GETITEMDATA, WPARAM(at), 0)) : 0;
}

// Null both when nothing is selected and when the leading empty entry is, since that entry carries
// 0 as its data. Otherwise the result points into the node's data.
const char *ChosenEntry(HWND dialog, const InterimItemNode &n) {
  const LRESULT at = SendDlgItemMessageW(dialog, n.inputId, CB_GETCURSEL, 0, 0);
  if (at < 0) return nullptr;
  const auto data = SendDlgItemMessageW(dialog, n.inputId, CB_GETITEMDATA, WPARAM(at), 0);
  return data ? reinterpret_cast<const char *>(data) : nullptr;
}

// ---- collecting ----

InterimAnswer *AnswerAt(InterimUIRecord *r, int i) { return &r->answers[i]; }

void PutText(HANDLE printer, uint8_t *buffer, size_t size, int16_t *lengthField, const std::string &text) {
  // Seals the text into the buffer and stores the length it returns. The length is copied
  // bytewise, so the field needs no particular alignment.
  const int16_t length = qv::devlink::SealInterimValue(printer, buffer, size, text);
  std::memcpy(lengthField, &length, sizeof length);
}

// Checks the dialog's answers and, with `store`, writes them into the state's record; on a failed check the
// focus goes to the control and the warning names the item.
BOOL CollectInterimAnswers(HWND dialog, bool store) {
  // Work happens on a copy, so a check that fails midway leaves the state's record as it was. The
  // copy holds typed answers and is wiped on the way out, on the failing paths too.
  InterimDialogState *s = State(dialog);
  if (!s || !s->answers) return FALSE;
  const bool isPublic = IsDlgButtonChecked(dialog, kPublicUser) == BST_CHECKED;
  InterimUIRecord *r = s->answers;
  std::unique_ptr<InterimUIRecord> work(new (std::nothrow) InterimUIRecord);
  if (!work) return FALSE;
  *work = *r;
  if (store) {
    if (s->controlInfo) {
      std::memcpy(work->controlText, s->controlInfo->controlText, sizeof work->controlText);
      std::memset(work->name, 0, sizeof work->name);
      std::memcpy(work->name, s->controlInfo->name, strnlen(s->controlInfo->name, 31));
    }
    work->renewal = s->renewal;
  }
  // Without items and control information there is nothing to collect. Only the user type is
  // recorded, and the stored answers stay untouched.
  if (!s->nodes && s->noControlInfo) {
    if (store && s->settings) s->settings->nUserType = isPublic ? 0 : 1;
    OPENSSL_cleanse(work.get(), sizeof *work);
    return TRUE;
  }
  int16_t count = 0;
  const HANDLE printer = s->printer;
  for (const InterimItemNode *n = s->nodes; n && count < kMaxItems; n = n->next, ++count) {
    InterimAnswer &a = *AnswerAt(work.get(), count);
    // The slot is cleared below, so `named` has to be read first. It comes from the copy made at
    // opening and not from the live record, which an earlier Verify may have rewritten.
    const InterimAnswer *before = qv::devlink::FindStoredAnswer(n->item, &s->answersCopy);
    int32_t named = 0;
    if (before) std::memcpy(&named, &before->value.list.named, sizeof named);
    std::memset(&a, 0, sizeof a);
    std::memcpy(a.key, n->item->key, sizeof a.key);
    a.kind = uint8_t(n->kind);
    switch (n->kind) {
      case 1: case 9: case 10:
        PutText(printer, a.value.text.text, sizeof a.value.text.text, &a.value.text.length,
                ToUtf8(ItemText(dialog, n->inputId)));
        break;
      case 2: {
        const std::u16string t = ItemText(dialog, n->inputId, 11);
        if (t.empty() && n->item->inputAttribute == 1) {
          OPENSSL_cleanse(work.get(), sizeof *work);
          Warn(dialog, n->inputId, n);
          return FALSE;
        }
        PutText(printer, a.value.number.text, sizeof a.value.number.text, &a.value.number.length, ToUtf8(t));
        break;
      }
      // Only the first button of the pair is asked. \"1\" stands for the first and \"0\" for the
      // second, and filling reads them back the same way.
      case 3:
        PutText(printer, a.value.number.text, sizeof a.value.number.text, &a.value.number.length,
                IsDlgButtonChecked(dialog, n->inputId) == BST_CHECKED ? "1" : "0");
        break;
      case 4: {
        auto &d = a.value.date;
        const int format = DateFormat(*n);
        d.form = uint8_t(format);
        // The year has its own buffer; month, day, hour and minute go to fields 0 to 3, that is f
        // - 1. Parts the format does not show stay zero from the clearing above.
        for (int f : DateFields(format)) {
          const std::u16string t = ItemText(dialog, n->inputId + f, 4);
          if (!t.empty() && !DatePartPasses(f, t) && n->item->inputAttribute == 1) {
            OPENSSL_cleanse(work.get(), sizeof *work);
            Warn(dialog, n->inputId + f, n);
            return FALSE;
          }
          if (f == 0) {
            int16_t length = qv::devlink::SealInterimValue(printer, d.year, sizeof d.year, ToUtf8(t));
            std::memcpy(&d.yearLength, &length, sizeof length);
          } else {
            PutText(printer, d.fields[f - 1].text, sizeof d.fields[f - 1].text, &d.fields[f - 1].length,
                    ToUtf8(t));
          }
        }
        if (ShowsZone(format)) {
          bool chosen = false;
          const LONG value = ChosenData(dialog, n->inputId + 5, &chosen);
          std::string hours, minutes;
          // The blank zone row has the value -1, for which both texts come back empty, so choosing
          // it stores the same texts as choosing nothing.
          if (chosen) InterimZoneTexts(value, hours, minutes);
          PutText(printer, d.fields[4].text, sizeof d.fields[4].text, &d.fields[4].length, hours);
          PutText(printer, d.fields[5].text, sizeof d.fields[5].text, &d.fields[5].length, minutes);
        }
        break;
      }
      case 5:
        // This kind takes no input; its text comes from the node's data and not from the control.
        PutText(printer, a.value.text.text, sizeof a.value.text.text, &a.value.text.length, Field(n->data, 256));
        break;
      case 6: {
        std::memcpy(&a.value.list.named, &named, sizeof named);
        // With the empty entry or no selection the key stays all zero with length 0, and only
        // `named` is carried over.
        if (const char *entry = ChosenEntry(dialog, *n)) {
          int16_t length = qv::devlink::SealInterimValue(printer, a.value.list.key, sizeof a.value.list.key,
                                                         Field(entry, 32));
          std::memcpy(&a.value.list.length, &length, sizeof length);
        }
        break;
      }
      default: break;
    }
  }
  if (store) {
    // The count changes together with the answers, so the record never announces items that were
    // not collected.
    std::memcpy(&work->count, &count, sizeof count);
    *r = *work;
    // 0 is the public user and 1 a user with answers; FillInterimControls sets the check box from
    // the same field.
    if (s->settings) s->settings->nUserType = isPublic ? 0 : 1;
  }
  OPENSSL_cleanse(work.get(), sizeof *work);
  return TRUE;
}

// Three passes: typed inputs, then the choices of required items, then a trial run of
// CollectInterimAnswers that stores nothing but applies its own checks. The first failure warns,
// moves the focus and ends the checking. Items the user can't edit are skipped in the first pass.
bool ChecksPass(HWND dialog, const InterimDialogState &s) {
  for (const InterimItemNode *n = s.nodes; n; n = n->next) {
    if (!Editable(*n)) continue;
    switch (n->kind) {
      case 1: case 2: case 9: case 10:
        if (!InputPasses(dialog, *n)) {
          Warn(dialog, n->inputId, n);
          return false;
        }
        break;
      case 4: {
        const std::vector<int> fields = DateFields(DateFormat(*n));
        int empty = 0;
        for (int f : fields)
          if (ItemText(dialog, n->inputId + f).empty()) {
            // Remembers the first empty part, so the focus lands on the leftmost gap.
            if (!empty) empty = n->inputId + f;
          }
        if (empty) {
          if (Required(*n)) {
            Warn(dialog, empty, n);
            return false;
          }
          break;
        }
        // An optional date that is completely filled is not range-checked here. The trial run at
        // the end does that for items whose inputAttribute is 1.
        if (!Required(*n)) break;
        for (int f : fields)
          if (!DatePartPasses(f, ItemText(dialog, n->inputId + f))) {
            Warn(dialog, n->inputId + f, n);
            return false;
          }
        break;
      }
      default: break;
    }
  }
  for (const InterimItemNode *n = s.nodes; n; n = n->next) {
    if (n->item->inputAttribute == 2 || n->item->inputAttribute == 4 || !Required(*n)) continue;
    if (n->kind == 4 && ShowsZone(DateFormat(*n))) {
      bool chosen = false;
      const LONG value = ChosenData(dialog, n->inputId + 5, &chosen);
      // A required zone needs a real row: no selection and the blank row, whose value is -1, both
      // fail.
      if (!chosen || value == -1) {
        Warn(dialog, n->inputId + 5, n);
        return false;
      }
    }
    if (n->kind == 6 && !ChosenEntry(dialog, *n)) {
      Warn(dialog, n->inputId, n);
      return false;
    }
  }
  return CollectInterimAnswers(dialog, false) != FALSE;
}

// ---- filling ----

std::string AnswerText(const InterimDialogState &s, const InterimAnswer *a, const uint8_t *text, size_t size,
                       const int16_t *lengthField) {
  if (!a) return {};
  int16_t length;
  std::memcpy(&length, lengthField, sizeof length);
  return qv::devlink::OpenInterimValue(s.printer, text, size, length);
}

void SetText(HWND dialog, int id, const std::string &utf8) {
  std::u16string t = FromUtf8(utf8);
  SetDlgItemTextW(dialog, id, t.c_str());
  // Wipes the converted copy once the control has its text, because it may be a stored answer.
  OPENSSL_cleanse(t.data(), t.size() * sizeof(char16_t));
}

// Decides the final look of one item: hidden items vanish and are disabled, read-only ones
// (inputAttribute 4) show greyed, and with the public user checked the visible ones are greyed
// too. It relies on the layout for position only.
void ShowItemControls(HWND dialog, const InterimItemNode &n, bool isPublic) {
  std::vector<int> ids;
  switch (n.kind) {
    case 1: case 2: case 6: case 9: case 10: ids = {n.inputId, n.labelId}; break;
    case 3: ids = {n.inputId, n.inputId + 1, n.groupId}; break;
    case 4: {
      const int format = DateFormat(n);
      // Only the controls of the shown parts are touched, so those the layout hid for this format
      // stay hidden.
      for (int f : DateFields(format)) ids.insert(ids.end(), {n.inputId + f, n.labelId + f});
      if (ShowsDate(format)) ids.insert(ids.end(), {n.labelId + 6, n.labelId + 7});
      if (ShowsTime(format)) ids.push_back(n.labelId + 8);
      if (ShowsZone(format)) ids.insert(ids.end(), {n.inputId + 5, n.labelId + 5});
      ids.push_back(n.groupId);
      break;
    }
    case 5: ids = {n.inputId}; break;
    default: break;
  }
  const bool hide = Hidden(n);
  const bool usable = !hide && n.item->inputAttribute != 4 && !isPublic;
  for (int id : ids) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) continue;
    ShowWindow(c, hide ? SW_HIDE : SW_SHOW);
    EnableWindow(c, usable ? TRUE : FALSE);
  }
}

void ItemVisibility(HWND dialog, const InterimDialogState &s) {
  const bool isPublic = IsDlgButtonChecked(dialog, kPublicUser) == BST_CHECKED;
  for (const InterimItemNode *n = s.nodes; n; n = n->next) ShowItemControls(dialog, *n, isPublic);
}

bool AccountTrackOn(const DeviceOptionBlock *o) {
  // Counts as on whenever options exist and the selection is anything but the disabled one.
  return o && !IsDeviceOptionValue(qv::devlink::SelectionsOf(o), CurrentAuthModel().deviceOptions, "DevAccountTrack",
                                   "DevAccountTrack_Dis");
}

void ButtonStates(HWND dialog, const InterimDialogState &s) {
  // With nothing to answer, the public user is the only choice. OpenMiddleServerDialog has already
  // set it, and the disabled box keeps it set.
  if (!s.nodes && s.noControlInfo) EnableWindow(GetDlgItem(dialog, kPublicUser), FALSE);
  const ModelInfo *m = CurrentAuthModel().model;
  HWND verify = GetDlgItem(dialog, kVerify);
  if (m && m->AuthenticationVerify) {
    // The check needs the device's configuration and capability in the cache, and then either an
    // authentication kind or account track switched on. Models without the feature get the button
    // hidden, which also undoes the layout having shown it.
    const bool ready = s.cache && s.cache->configurationCached && s.cache->capabilityCached;
    EnableWindow(verify, ready && (GetDeviceAuthKind(s.options) != 0 || AccountTrackOn(s.options)));
  } else {
    ShowWindow(verify, SW_HIDE);
    EnableWindow(verify, FALSE);
  }
  EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
}

void FillInterimControls(HWND dialog, InterimDialogState &s) {
  ReplaceDlgDispStringRows(dialog, DialogDisplayStrings(kInterimTexts));
  CheckDlgButton(dialog, kPublicUser, s.settings && s.settings->nUserType == 0 ? BST_CHECKED : BST_UNCHECKED);
  for (InterimItemNode *n = s.nodes; n; n = n->next) {
    const InterimAnswer *a = qv::devlink::FindStoredAnswer(n->item, s.answers);
    const uint8_t *data = n->data;
    // At print time a stored value whose mode byte is 2 is not put into the field when the item is
    // visible and can be typed into, so the user enters it again. On a sheet the stored value is
    // filled in.
    const auto masked_start_empty = [&](int mode) {
      const int attr = n->item->inputAttribute, state = n->item->displayState;
      return PrintTime(s) && mode == 2 && (attr == 1 || attr == 3) && (state == 1 || state == 3);
    };
    switch (n->kind) {
      case 2:
        // Matches the eleven characters NumberPasses allows.
        SendDlgItemMessageW(dialog, n->inputId, EM_LIMITTEXT, 11, 0);
        if (!masked_start_empty(data[4]) && a)
          SetText(dialog, n->inputId,
                  AnswerText(s, a, a->value.number.text, sizeof a->value.number.text, &a->value.number.length));
        break;
      case 3: {
        const std::string v =
            a ? AnswerText(s, a, a->value.number.text, sizeof a->value.number.text, &a->value.number.length) : "";
        // Without a stored answer the first button is preset. A stored answer that reads as 0, an
        // empty one included, selects the second.
        const bool first = !a || std::strtol(v.c_str(), nullptr, 10) != 0;
        CheckDlgButton(dialog, n->inputId, first ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, n->inputId + 1, first ? BST_UNCHECKED : BST_CHECKED);
        break;
      }
      case 4: {
        static const int kLimits[5] = {4, 2, 2, 2, 2};
        for (int f = 0; f < 5; ++f) SendDlgItemMessageW(dialog, n->inputId + f, EM_LIMITTEXT, kLimits[f], 0);
        // Captions 1 to 6 go to labels 0 to 5, hence the i - 1. Labels 6 and 7 share the date
        // separator, and label 8 is the one between hour and minute.
        for (int i = 1; i <= 6; ++i) SetDlgItemTextW(dialog, n->labelId + i - 1, CaptionText(i).c_str());
        SetDlgItemTextW(dialog, n->labelId + 6, CaptionText(7).c_str());
        SetDlgItemTextW(dialog, n->labelId + 7, CaptionText(7).c_str());
        SetDlgItemTextW(dialog, n->labelId + 8, CaptionText(8).c_str());
        std::string hours, minutes;
        if (a) {
          const auto &d = a->value.date;
          SetText(dialog, n->inputId, AnswerText(s, a, d.year, sizeof d.year, &d.yearLength));
          for (int f = 1; f < 5; ++f)
            SetText(dialog, n->inputId + f,
                    AnswerText(s, a, d.fields[f - 1].text, sizeof d.fields[f - 1].text, &d.fields[f - 1].length));
          hours = AnswerText(s, a, d.fields[4].text, sizeof d.fields[4].text, &d.fields[4].length);
          minutes = AnswerText(s, a, d.fields[5].text, sizeof d.fields[5].text, &d.fields[5].length);
        }
        HWND zone = GetDlgItem(dialog, n->inputId + 5);
        SendMessageW(zone, CB_RESETCONTENT, 0, 0);
        // Without a stored hour this is -1, the value of the blank row, which then gets selected.
        // A stored zone that matches no row leaves the box without a selection.
        const LONG stored = InterimZoneValue(hours, minutes);
        for (const InterimZoneRow &row : InterimZoneRows()) {
          const LRESULT at = SendMessageW(zone, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text.c_str()));
          if (at < 0) continue;
          SendMessageW(zone, CB_SETITEMDATA, WPARAM(at), LPARAM(row.value));
          if (row.value == stored) SendMessageW(zone, CB_SETCURSEL, WPARAM(at), 0);
        }
        break;
      }
      case 5:
        if (a) SetText(dialog, n->inputId, AnswerText(s, a, a->value.text.text, sizeof a->value.text.text,
                                                      &a->value.text.length));
        break;
      case 6: {
        HWND list = GetDlgItem(dialog, n->inputId);
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        // Without an answer `named` counts as 1 and the list gets no empty entry. An answer with 0
        // adds one and preselects it.
        int32_t named = 1;
        if (a) std::memcpy(&named, &a->value.list.named, sizeof named);
        const bool leadingEmpty = a && named == 0;
        if (leadingEmpty) {
          const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(TableText("InterimSSCNone", u"").c_str()));
          // Data 0 marks the empty entry, so ChosenEntry reports it as no choice.
          if (at >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(at), 0);
        }
        const std::string wanted =
            a ? AnswerText(s, a, a->value.list.key, sizeof a->value.list.key, &a->value.list.length) : "";
        // The count byte is capped at the twenty entries the loop is made for.
        const size_t count = std::min<size_t>(data[33], kListEntries);
        int chosen = leadingEmpty ? 0 : -1;
        for (size_t e = 0; e < count; ++e) {
          // An entry is 168 bytes: a 32-byte key, which is stored as the answer, and a 136-byte
          // text, which is shown.
          const uint8_t *entry = data + kListEntryAt + kListEntrySize * e;
          const std::u16string text = FromUtf8(Field(entry + 32, 136));
          const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
          if (at < 0) continue;
          // Stores a pointer into the node's data instead of a copy, so collecting can read the
          // key straight from the entry.
          SendMessageW(list, CB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(entry));
          if (a && !wanted.empty() && _stricmp(Field(entry, 32).c_str(), wanted.c_str()) == 0) chosen = int(at);
        }
        // A `chosen` of -1 clears the selection.
        SendMessageW(list, CB_SETCURSEL, WPARAM(chosen), 0);
        // Room for one to five entries at 100 pixels apiece: three entries give 300, twelve give
        // 500. On a drop-down combo this height includes the dropped list, while the closed box
        // keeps its size.
        const LRESULT entries = std::min<LRESULT>(std::max<LRESULT>(SendMessageW(list, CB_GETCOUNT, 0, 0), 1), 5);
        RECT r{};
        GetWindowRect(list, &r);
        SetWindowPos(list, nullptr, 0, 0, r.right - r.left, int(100 * entries), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      }
      case 1: case 9: case 10:
        // The limit is in characters; TextPasses checks the same 64 again in bytes.
        SendDlgItemMessageW(dialog, n->inputId, EM_LIMITTEXT, 64, 0);
        if (!(n->kind == 1 && masked_start_empty(data[256])) && a)
          SetText(dialog, n->inputId,
                  AnswerText(s, a, a->value.text.text, sizeof a->value.text.text, &a->value.text.length));
        break;
      default: break;
    }
  }
  // Comes last because it reads the public user box set at the top and overrides what the layout
  // enabled.
  ItemVisibility(dialog, s);
}

// ---- layout in pixels ----

void Place(HWND dialog, int id, int x, int y, int cx, int cy) {
  HWND c = id ? GetDlgItem(dialog, id) : nullptr;
  if (!c) return;
  MoveWindow(c, x, y, cx, cy, FALSE);
  ShowWindow(c, SW_SHOW);
  EnableWindow(c, TRUE);
}

RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  HWND c = GetDlgItem(dialog, id);
  if (!c) return r;
  GetWindowRect(c, &r);
  // GetWindowRect gives screen coordinates; the rectangle is mapped as two points into the
  // dialog's client area, where Place works.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

void HideField(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  ShowWindow(c, SW_HIDE);
  // Disabled as well as hidden, so the control can't take the keyboard.
  EnableWindow(c, FALSE);
}

// Pixel widths shared by the date layout: `w` for each of the five date and time columns, `z` for
// the zone column.
struct DateWidths {
  int w, z;
};

DateWidths MeasureDateCaptions(HWND dialog) {
  HDC dc = GetDC(dialog);
  // The dialog's own font has to be selected before measuring, and the old one put back before the
  // context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  int w = 48, z = 96;
  for (int i = 1; i <= 5; ++i) {
    const std::u16string t = CaptionText(i);
    SIZE size{};
    GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &size);
    w = std::max<int>(w, size.cx);
  }
  SetTextCharacterExtra(dc, 0);
  const std::u16string zone = CaptionText(6);
  SIZE size{};
  GetTextExtentPoint32W(dc, zone.c_str(), int(zone.size()), &size);
  z = std::max<int>(z, size.cx);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  // Keeps a full date row within 800 pixels. Wide captions fall back to 109 for both widths, as
  // 109 + 5 * 109 + 144 = 798 just fits; a longer caption is then cut.
  if (z + 5 * w + 144 > 800) w = z = 109;
  return {w, z};
}

// One date-and-time item with its box at (x, y); the box's right edge and bottom.
RECT LayOutDate(HWND dialog, const InterimItemNode &n, int x, int y) {
  const DateWidths m = MeasureDateCaptions(dialog);
  const int w = m.w, z = m.z, captions = y + 20, inputs = y + 40, format = DateFormat(n);
  const int l = n.labelId, d = n.inputId;
  int pos = x + 5;
  const bool date = ShowsDate(format), time = ShowsTime(format), zone = ShowsZone(format);
  if (date) {
    Place(dialog, l, x + 6, captions, w, 19);
    Place(dialog, d, x + 6, inputs, w, 19);
    // `pos` walks along the row: after each input come a separator and the next column. With w =
    // 48 the date part moves it from x + 54 to x + 210, where the time part starts.
    pos = x + 6 + w;
    Place(dialog, l + 6, pos + 1, inputs, 16, 19);
    pos += 17;
    Place(dialog, l + 1, pos + 1, captions, w, 19);
    Place(dialog, d + 1, pos + 1, inputs, w, 19);
    pos += w + 1;
    Place(dialog, l + 7, pos + 1, inputs, 16, 19);
    pos += 17;
    Place(dialog, l + 2, pos + 1, captions, w, 19);
    Place(dialog, d + 2, pos + 1, inputs, w, 19);
    pos += w + 25;
  }
  if (time) {
    Place(dialog, l + 3, pos, captions, w, 19);
    Place(dialog, d + 3, pos, inputs, w, 19);
    Place(dialog, l + 8, pos + w + 1, inputs, 16, 19);
    Place(dialog, l + 4, pos + w + 18, captions, w, 19);
    Place(dialog, d + 4, pos + w + 18, inputs, w, 19);
  }
  if (zone) {
    // The offset 2 * w + 42 reserves the width of both time columns. The height of 240 gives the
    // zone combo room for its dropped list.
    Place(dialog, l + 5, pos + 2 * w + 42, captions, z, 19);
    Place(dialog, d + 5, pos + 2 * w + 42, inputs, z, 240);
  }
  if (!date)
    for (int id : {l, d, l + 6, l + 1, d + 1, l + 7, l + 2, d + 2}) HideField(dialog, id);
  if (!time)
    for (int id : {l + 3, d + 3, l + 8, l + 4, d + 4}) HideField(dialog, id);
  if (!zone)
    for (int id : {l + 5, d + 5}) HideField(dialog, id);
  // Six pixels remain to the right of the zone, with 480 as the least width. For w = 48 and z = 96
  // the sum is x + 450, so the box ends at x + 480; for 109 and 109 it ends at x + 768.
  const int right = std::max(x + 480, pos + 2 * w + z + 48);
  Place(dialog, n.groupId, x, y, right - x, 72);
  return RECT{x, y, right, y + 72};
}

// One node at (x, y): the next y and the right edge.
POINT LayOutNode(HWND dialog, const InterimItemNode &n, int x, int y) {
  switch (n.kind) {
    case 1: case 2: case 9: case 10:
      Place(dialog, n.labelId, x, y, 480, 15);
      Place(dialog, n.inputId, x, y + 16, 480, 19);
      return {x + 480, y + 40};
    case 3:
      Place(dialog, n.groupId, x, y, 480, 65);
      Place(dialog, n.inputId, x + 8, y + 18, 456, 17);
      Place(dialog, n.inputId + 1, x + 8, y + 37, 456, 17);
      return {x + 480, y + 70};
    case 4: {
      const RECT box = LayOutDate(dialog, n, x, y);
      return {box.right, box.bottom + 5};
    }
    case 5:
      // The label gets a position but stays hidden; the text itself is shown in the input control.
      Place(dialog, n.labelId, x, y, 480, 15);
      HideField(dialog, n.labelId);
      Place(dialog, n.inputId, x, y, 480, 15);
      return {x + 480, y + 20};
    case 6: {
      Place(dialog, n.labelId, x, y, 480, 15);
      // The height asked for is the current one, at least 19. The combo may settle on another, so
      // it is measured again after placing, and the next item starts five pixels below its real
      // bottom edge.
      const RECT now = ChildRect(dialog, n.inputId);
      Place(dialog, n.inputId, x, y + 16, 480, std::max<int>(now.bottom - now.top, 19));
      const RECT placed = ChildRect(dialog, n.inputId);
      return {x + 480, std::max<int>(placed.bottom, y + 35) + 5};
    }
  }
  return {x, y};
}

void LayOut(HWND dialog, const InterimDialogState &s) {
  Place(dialog, kPublicUser, 10, 17, 480, 15);
  RECT check{}, window{};
  GetWindowRect(GetDlgItem(dialog, kPublicUser), &check);
  GetWindowRect(dialog, &window);
  const int top = 57;
  // The check box was just put at client y 17, so this is the height of frame and caption plus 12.
  // With 31 pixels above the client area, base is 43 and limit 67, and a column may reach down to
  // y = 533. Six radio pairs of 70 end at 477, and a seventh goes to the next column.
  const int base = (check.top - window.top) - 5;
  const int limit = base + 24;
  int width = 498, b = top + 5;
  if (s.nodes) {
    int x = 18, y = top, right = 0, bottom = 0;
    for (const InterimItemNode *n = s.nodes; n;) {
      const POINT next = LayOutNode(dialog, *n, x, y);
      right = std::max<int>(right, next.x);
      // A node that does not fit starts a new column; at a column's top it stays, whatever its height.
      if (next.y + limit <= 600 || y == top) {
        bottom = std::max<int>(bottom, next.y);
        y = next.y;
        n = n->next;
        continue;
      }
      // The node is not advanced, so the next pass places it again at the top of the new column.
      // There y equals top, which accepts it and keeps the loop from running forever.
      y = top;
      x = right + 20;
    }
    // The last column may be shorter than an earlier one; the frame is sized by the deepest.
    if (bottom) y = bottom;
    const int groupWidth = std::max(right - 2, 500);
    // The frame starts 20 above the items and ends at y + 5, the same value `b` takes for the
    // button rows below.
    Place(dialog, kGroup, 10, top - 20, groupWidth, y - top + 25);
    // Under the items' own group boxes, which it surrounds.
    SetWindowPos(GetDlgItem(dialog, kGroup), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    width = groupWidth + 25;
    b = y + 5;
  } else {
    HideField(dialog, kGroup);
  }
  Place(dialog, kVerify, width - 195, b + 10, 170, 19);
  const int verifyBottom = b + 10 + 19;
  Place(dialog, kSeparator, 10, verifyBottom + 10, (width - 25) - 10, 1);
  const int buttons = verifyBottom + 10 + 1 + 5;
  Place(dialog, IDOK, width - 195, buttons, 80, 19);
  Place(dialog, IDCANCEL, width - 105, buttons, 80, 19);
  // Adds `base` to client coordinates to get a window height. Without items b is 62, the buttons
  // sit at 107, and with a base of 43 the window becomes 43 + 107 + 19 = 169 high.
  SetWindowPos(dialog, nullptr, 0, 0, width, base + buttons + 19, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterOnDesktop(dialog);
}

// ---- commands ----

void Verify(HWND dialog, InterimDialogState &s) {
  const bool isPublic = IsDlgButtonChecked(dialog, kPublicUser) == BST_CHECKED;
  if (!isPublic && !ChecksPass(dialog, s)) return;
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(s.printer);
  BYTE kept[qv::auth::kInterimRecordSize] = {};
  const bool hadKept = qv::auth::ReadInterimUITmp(place, kept);
  // Stores into the live record and may change nUserType; a later Cancel undoes both from the
  // copies taken at opening.
  if (!CollectInterimAnswers(dialog, true)) return;
  BYTE bytes[qv::auth::kInterimRecordSize];
  // Copies kInterimRecordSize bytes, so the answer record must be at least that large. The buffer
  // is wiped as soon as the store has been written.
  std::memcpy(bytes, s.answers, sizeof bytes);
  qv::auth::WriteInterimUITmp(place, bytes);
  OPENSSL_cleanse(bytes, sizeof bytes);
  WCHAR error[260] = {};
  const LONG status =
      qv::devlink::VerifyDeviceLogin(dialog, s.printer, s.cache, s.options, s.settings, error, TRUE);
  // The answers typed for the check must not go with the next job when nothing was kept before.
  if (hadKept)
    qv::auth::WriteInterimUITmp(place, kept);
  else
    qv::auth::DeleteInterimUITmp(place);
  OPENSSL_cleanse(kept, sizeof kept);
  const WCHAR *text = GetAuthErrorMessage(status, error);
  if (!text || !text[0]) return;
  const WCHAR *caption = GetAuthMessageById(8);
  MessageBoxW(GetActiveWindow(), text, caption ? caption : u"", MB_OK | MB_ICONINFORMATION);
}

// The public user skips ChecksPass but still goes through the collecting, which applies its own
// checks and records the user type. A failure leaves the dialog open; the answers reach the store
// only after both steps succeed.
void Accept(HWND dialog, InterimDialogState &s) {
  const bool isPublic = IsDlgButtonChecked(dialog, kPublicUser) == BST_CHECKED;
  if (!isPublic && !ChecksPass(dialog, s)) return;
  if (!CollectInterimAnswers(dialog, true)) return;
  BYTE bytes[qv::auth::kInterimRecordSize];
  std::memcpy(bytes, s.answers, sizeof bytes);
  qv::auth::WriteInterimUITmp(qv::auth::LibraryPlace(s.printer), bytes);
  OPENSSL_cleanse(bytes, sizeof bytes);
  EndDialog(dialog, IDOK);
}

void Cancel(HWND dialog, InterimDialogState &s) {
  if (s.settings) *s.settings = s.settingsCopy;
  // Needed because Verify may already have written into the sheet's record. At print time the
  // record belongs to RunDialog and is thrown away.
  if (!PrintTime(s) && s.answers) *s.answers = s.answersCopy;
  EndDialog(dialog, IDCANCEL);
}

INT_PTR Init(HWND dialog, InterimDialogState *s) {
  // Hidden and disabled while controls move and fill, so the user sees the finished dialog only.
  ShowWindow(dialog, SW_HIDE);
  EnableWindow(dialog, FALSE);
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Set before anything else uses the state, since moving and filling controls sends messages back
  // to the dialog procedure, which looks it up here.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  if (s) {
    LayOut(dialog, *s);
    FillInterimControls(dialog, *s);
    ButtonStates(dialog, *s);
  }
  SetCursor(before);
  EnableWindow(dialog, TRUE);
  ShowWindow(dialog, SW_SHOW);
  return TRUE;
}

// ---- opening ----

INT_PTR RunDialog(HWND owner, InterimDialogState &s) {
  std::unique_ptr<InterimUIRecord> printAnswers;
  if (s.uiState) {
    s.answers = reinterpret_cast<InterimUIRecord *>(qv::devlink::DeviceStateOf(s.uiState)->interimAnswers);
  } else {
    printAnswers.reset(new (std::nothrow) InterimUIRecord{});
    if (!printAnswers) return 2;
    std::memset(printAnswers.get(), 0, sizeof(InterimUIRecord));
    // Control information without items leaves no answers stored, and needs none.
    if (!s.noControlInfo && s.controlInfo && s.controlInfo->count > 0) {
      BYTE bytes[qv::auth::kInterimRecordSize];
      // At print time, items without a stored record end the call before a dialog appears.
      if (!qv::auth::ReadInterimUITmp(qv::auth::LibraryPlace(s.printer), bytes)) return 2;
      std::memcpy(printAnswers.get(), bytes, sizeof bytes);
      OPENSSL_cleanse(bytes, sizeof bytes);
    }
    s.answers = printAnswers.get();
  }
  // Must follow the loading above and precede the dialog: Cancel and CollectInterimAnswers both
  // depend on this snapshot.
  s.answersCopy = *s.answers;
  INT_PTR result = 2;
  if (s.controlInfo && s.controlInfo->count > 0 && !qv::devlink::BuildInterimItemNodes(s.controlInfo, &s.nodes)) {
    s.nodes = nullptr;
  } else if (s.settings) {
    s.settingsCopy = *s.settings;
    if (DLGTEMPLATE *t = BuildInterimDlgTemplate(s.nodes)) {
      result = DialogBoxIndirectParamW(PageTemplateLibrary(), t, owner, &InterimAuthDlgProc,
                                       reinterpret_cast<LPARAM>(&s)) == IDOK
                   ? 1
                   : 2;
      FreeInterimDlgTemplate(t);
    }
  }
  // Only after the dialog has closed, because its list boxes point into the nodes.
  qv::devlink::FreeInterimItemNodes(s.nodes);
  s.nodes = nullptr;
  OPENSSL_cleanse(&s.settingsCopy, sizeof s.settingsCopy);
  OPENSSL_cleanse(&s.answersCopy, sizeof s.answersCopy);
  if (printAnswers) OPENSSL_cleanse(printAnswers.get(), sizeof(InterimUIRecord));
  // The print-time record is released on return, so the state must not keep its address.
  s.answers = nullptr;
  return result;
}

void WarnTooManyItems(HWND owner) {
  // Without a word every job would be cancelled.
  const std::u16string text =
      u"The authentication server asks for more than ten items, more than this driver can show. "
      u"The job cannot be sent.";
  MessageBoxW(owner, text.c_str(), MessageText(7).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

// ---- zones ----

const std::vector<InterimZoneRow> &InterimZoneRows() {
  // Built on first use and then shared: a blank row with -1, followed by 51 zones from -12:00 to
  // +13:00 in steps of 30 minutes.
  static const std::vector<InterimZoneRow> rows = [] {
    std::vector<InterimZoneRow> r;
    r.push_back({-1, u" "});
    for (int total = -720; total <= 780; total += 30) {
      const int hours = total / 60, minutes = std::abs(total % 60);
      // The high word holds the signed hours and the low word the minutes. For -330 that is -5 and
      // 30. For -30 the hours are 0 and can't carry the sign, so the minutes do: 0xFFFF & -30 =
      // 0xFFE2.
      const LONG value = hours == 0 && total < 0 ? LONG(0xFFFF & -minutes)
                                                 : LONG((uint32_t(int32_t(hours)) << 16) | uint32_t(minutes));
      char text[16];
      std::snprintf(text, sizeof text, "%c%02d:%02d", total < 0 ? '-' : '+', std::abs(hours), minutes);
      r.push_back({value, std::u16string(text, text + std::strlen(text))});
    }
    return r;
  }();
  return rows;
}

// Splits a row value into the texts that are stored. 0xFFE2 has hours 0 and minutes -30 and gives
// \"-0\" and \"30\"; -5 with 30 gives \"-5\" and \"30\"; -1 leaves both empty.
void InterimZoneTexts(LONG value, std::string &hours, std::string &minutes) {
  hours.clear();
  minutes.clear();
  if (value == -1) return;
  const int h = int(int32_t(value) >> 16);
  const int m = int(int16_t(value & 0xFFFF));
  char text[16];
  if (h == 0 && m < 0) {
    hours = "-0";
    std::snprintf(text, sizeof text, "%d", -m);
  } else {
    std::snprintf(text, sizeof text, "%d", h);
    hours = text;
    std::snprintf(text, sizeof text, "%d", m);
  }
  minutes = text;
}

LONG InterimZoneValue(const std::string &hours, const std::string &minutes) {
  if (hours.empty()) return -1;
  const long h = std::strtol(hours.c_str(), nullptr, 10);
  long m = std::strtol(minutes.c_str(), nullptr, 10);
  // Reverses InterimZoneTexts: \"-0\" parses to 0, so the sign is moved to the minutes, and \"-0\"
  // with \"30\" gives 0xFFE2 again. The comparison is exact and depends on that function's
  // spelling.
  if (hours == "-0") m = -m;
  return LONG((uint32_t(int32_t(h)) << 16) | (uint32_t(m) & 0xFFFF));
}

// ---- the dialog ----

INT_PTR CALLBACK InterimAuthDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return Init(dialog, reinterpret_cast<InterimDialogState *>(lParam));
  InterimDialogState *s = State(dialog);
  if (!s) return FALSE;
  switch (message) {
    case WM_ACTIVATE:
      ShowWindow(dialog, SW_SHOW);
      EnableWindow(dialog, TRUE);
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      if (id == kPublicUser && code == BN_CLICKED) {
        ItemVisibility(dialog, *s);
        ButtonStates(dialog, *s);
        return TRUE;
      }
      if (id >= 2500 && id <= 2999 && code == BN_CLICKED) {
        // The buttons of a pair have neighbouring ids with the even one first, so clicking 2503
        // clears 2502 and checks 2503. The inputId of a radio item in this range must therefore be
        // even.
        const int first = id & ~1;
        CheckDlgButton(dialog, first, id == first ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, first + 1, id == first ? BST_UNCHECKED : BST_CHECKED);
        return TRUE;
      }
      if (code == EN_CHANGE || code == CBN_SELENDOK) {
        ButtonStates(dialog, *s);
        return FALSE;
      }
      switch (id) {
        case IDOK: Accept(dialog, *s); return TRUE;
        case kVerify:
          if (code == BN_CLICKED) Verify(dialog, *s);
          return TRUE;
        // Esc and the close box arrive here as well, since the dialog manager sends IDCANCEL for
        // both.
        case IDCANCEL: Cancel(dialog, *s); return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

INT_PTR OpenMiddleServerDialog(const SheetContext *ctx, HWND owner, OEMDEV *settings, DeviceOptionBlock *options,
                               HANDLE printer, LinkApiCache *cache) {
  if (!settings) return 2;
  // Kept outside the state because the failure path below changes nUserType before RunDialog takes
  // the copy that Cancel restores.
  const BYTE keptUserType = settings->nUserType;
  std::unique_ptr<MiddleServerSettingRecord> record(new (std::nothrow) MiddleServerSettingRecord);
  if (!record) return 2;
  std::memset(record.get(), 0, sizeof(MiddleServerSettingRecord));
  InterimDialogState s;
  s.ctx = ctx;
  s.printer = printer;
  s.settings = settings;
  s.options = options;
  s.cache = cache;
  // Without a sheet this stays null, and the dialog works as at print time.
  s.uiState = ctx ? GetSheetUiState(ctx) : nullptr;
  s.controlInfo = record.get();
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  if (qv::devlink::ReadControlInfo(printer, record.get()) && qv::devlink::ReadRenewalFlag(printer, &s.renewal)) {
    DWORD count = 0;
    if (s.uiState && qv::auth::ReadUpdateCount(place, &count)) {
      qv::devlink::SheetDeviceState *d = qv::devlink::DeviceStateOf(s.uiState);
      // The stored answers have changed since the sheet last looked, so they replace the sheet's
      // copy. This has to happen before RunDialog, so that Cancel returns to the refreshed
      // answers.
      if (LONG(count) != d->lastUpdateCount) {
        d->lastUpdateCount = LONG(count);
        BYTE answers[qv::auth::kInterimRecordSize];
        if (qv::auth::ReadInterimUI(place, answers)) std::memcpy(d->interimAnswers, answers, sizeof answers);
        OPENSSL_cleanse(answers, sizeof answers);
      }
    }
  } else {
    MessageBoxW(owner, MessageText(439).c_str(), MessageText(7).c_str(), MB_OK | MB_ICONWARNING);
    settings->nUserType = 0;
    s.noControlInfo = true;
    // The control information may have been read before the renewal flag failed. Clearing the
    // count makes sure no nodes are built from it.
    record->count = 0;
  }
  INT_PTR result = 2;
  // Ten items still open the dialog; eleven bring the warning and a result of 2.
  if (record->count <= kMaxItems) {
    result = RunDialog(owner, s);
    if (result != 1) {
      // The public user was forced above; unless the user confirmed it with OK, the caller gets
      // the earlier type back.
      if (s.noControlInfo) settings->nUserType = keptUserType;
      result = 2;
    }
  } else {
    WarnTooManyItems(owner);
  }
  OPENSSL_cleanse(record.get(), sizeof(MiddleServerSettingRecord));
  return result;
}

// Returns -1 when the sheet has no device options or they don't select this kind of
// authentication, so the caller can tell \"not applicable\" from the 1 and 2 of the dialog.
INT_PTR OpenMiddleServerFromSheet(HWND page, const SheetContext *ctx) {
  DeviceOptionBlock *options = GetSheetDeviceOptions(ctx);
  if (!options || !qv::devlink::IsInterimServerAuth(qv::devlink::SelectionsOf(options))) return -1;
  LinkApiCache *cache = nullptr;
  if (const SheetUiState *ui = GetSheetUiState(ctx)) {
    void *at;
    // The pointer is copied bytewise out of the sheet's state. Without that state the cache stays
    // null, and ButtonStates then keeps the Verify button disabled.
    std::memcpy(&at, &ui->linkApiCache, sizeof at);
    cache = static_cast<LinkApiCache *>(at);
  }
  return OpenMiddleServerDialog(ctx, page, GetWorkOEMDev(ctx), options, GetSheetPrinter(ctx), cache);
}

QV_EXPORT INT_PTR WINAPI Popup_MiddleServerAuthenticDlg(AuthPopupArgs *args) {
  if (!args || !args->settings) return 2;
  // Passing no sheet context selects print-time behaviour: answers come from the temporary store
  // and Cancel has no sheet record to restore. The printer is handed over as a pointer to a handle
  // and may be absent.
  return OpenMiddleServerDialog(nullptr, GetActiveWindow(), args->settings, args->options,
                                args->printer ? *args->printer : nullptr, static_cast<LinkApiCache *>(args->cache));
}
