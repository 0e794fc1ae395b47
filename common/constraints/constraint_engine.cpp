// One constraint pass over the loaded rules. Pass state is process-wide while the bindings point into one
// sheet's settings, so one lock serialises passes (a pass may re-enter on its own thread from a message box).
#include "constraint_engine.h"
#include "model_generation.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "check_support.h"
#include "constraint_checks.h"
#include "constraint_codes.h"
#include "device_options.h"
#include "dialog_functions.h"
#include "message_texts.h"
#include "sheet_context.h"
#include "sibling_path.h"

namespace {

using namespace qv::cst;
using qv::stores::PoolText;
using qv::stores::TextPool;

constexpr int kStackMax = 20;

// Resolved once per rule by BuildRuleIndexTables and stored at the rule's own position, so a pass
// can go from a rule number to table entries without searching by name. The entries are plain
// indexes into the constraint table, so they go stale when that table is rebuilt.
struct RuleIndex {
  std::vector<LONG> items;  // entry of each condition item, -1 for an empty key
  // Entries of the rule's First and Second features. A negative value means the name matched no
  // entry, which RuleTargetEntry and its callers test for.
  LONG first = -1, second = -1;
  bool customPaper = false;
};

// A run of consecutive rules of one kind: first is the rule number where it starts, and a count of
// 0 makes the loops over it do nothing.
struct Group {
  LONG first = 0, count = 0;
};

struct Process {
  // Recursive because the locked calls nest on one thread: DoConstraints may call
  // EnsureConstraintTables, which calls SetUpConstraintTables, and each takes the lock again.
  std::recursive_mutex lock;
  std::vector<RuleIndex> index;
  Group groups[4];  // forcing, mark, hint, release
  // One flag per rule. EvaluateForcingRules sets it when the rule wants to change its target; the
  // apply step or DropPending clears it again before the pass ends.
  std::vector<BYTE> pending;
  bool built = false;
  // Set when EnsureConstraintTables builds the model record itself. A model handed to
  // SetUpConstraintTables by another caller is not stored here, so the tear-down leaves that one
  // to its owner.
  ModelInfo *ownModel = nullptr;
  DeviceOptionFeature *ownOptions = nullptr;
};

// Freed with the library: a leaked singleton would outlive the module that points at it.
Process &P() {
  static Process p;
  return p;
}

// State of the running pass.
struct Pass {
  // DoConstraints resets the whole structure, fills it and finally restores the previous one. The
  // helpers below read it instead of taking these values as parameters, so outside a pass they see
  // the defaults.
  HWND dialog = nullptr;
  LONG changed = 0;
  // Position among the expanded device option entries, or -1 when the pass was started for an
  // ordinary control.
  LONG deviceIndex = -1;
  bool customPaperTables = false;
  bool deviceFlag = false;
  const FixedSettingsList *fixed = nullptr;
  SheetContext *ctx = nullptr;
  ConstraintFacts facts{};
  bool savedMedia = false;  // media conditions read the value the paper dialog saved at opening
};
Pass g_pass;
std::vector<OptionItemHead *> g_marked;  // the options the mark rules marked since the last refresh pass

ConstraintTableState &T() { return ProcessConstraintTable(); }
const ConstraintRuleSet &R() { return ProcessConstraintRules(); }

// Rule, table and fixed-list names are compared as narrow strings. Any character from 0x80 up
// turns into '?', so two names that differ just in such characters compare equal. Reading stops at
// max characters, which covers a 32-character name field with no terminator.
std::string Narrow(const WCHAR *w, size_t max = 32) {
  std::string s;
  for (size_t i = 0; i < max && w[i]; ++i) s.push_back(w[i] < 0x80 ? static_cast<char>(w[i]) : '?');
  return s;
}

// Codes 512 to 522 count, and so does any value with bit 0x1000 set: 515 and 0x1003 are custom,
// 256 is not.
bool IsCustomPaper(LONG v) { return (v >= 512 && v <= 522) || (v & 0x1000); }

LONG DialogIdOf(HWND dialog) { return dialog ? static_cast<LONG>(GetWindowLongPtrW(dialog, GWLP_ID)) : 0; }

// Whether the entry's dialog list names `id`. A window without an id of its own (a property page, My Tab's
// child holding several pages' controls) stands for any dialog, as IsControlRestricted takes it.
bool ListsDialog(const ConstraintEntry &e, LONG id) {
  // The list ends at the first zero or at kMaxRowIds. An entry with an empty list matches nothing,
  // even when id is 0, because the loop body never runs.
  for (DWORD d = 0; d < kMaxRowIds && e.anDialogs[d]; ++d)
    if (id == 0 || e.anDialogs[d] == id) return true;
  return false;
}

// Both tests are needed. A window whose own id is 0 passes the list test for any entry that lists
// a dialog, so the GetDlgItem lookup is what proves that the control really exists there. Negative
// entries are accepted and give false, so callers may pass an unresolved target.
bool EntryOnDialog(LONG entry, HWND dialog) {
  if (entry < 0 || entry >= T().nEntries || !dialog) return false;
  const ConstraintEntry &e = T().pEntries[entry];
  return ListsDialog(e, DialogIdOf(dialog)) && GetDlgItem(dialog, e.nControlId) != nullptr;
}

bool InFixedList(const WCHAR *feature, const char **value = nullptr) {
  if (!g_pass.fixed) return false;
  std::string key = Narrow(feature);
  LONG count = g_pass.fixed->nCount;  // a copy: the list lies unaligned in the packed UI state
  // The count is held between 0 and kFixedSettingsMax, so a damaged value cannot take the loop
  // past the array.
  LONG n = count < 0 ? 0 : std::min<LONG>(count, kFixedSettingsMax);
  for (LONG i = 0; i < n; ++i)
    if (strnlen(g_pass.fixed->aItems[i].szFeature, 32) == key.size() &&
        std::strncmp(g_pass.fixed->aItems[i].szFeature, key.c_str(), 32) == 0) {
      if (value) *value = g_pass.fixed->aItems[i].szValue;
      return true;
    }
  return false;
}

LONG Current(LONG entry) { return ReadConstraintValue(T().pEntries[entry].pField, entry); }

// An operator code outside the listed ones makes the condition false instead of raising an error.
bool Compare(LONG current, LONG reference, LONG op) {
  switch (op) {
    case kOpEqual: return current == reference;
    case kOpNotEqual: return current != reference;
    case kOpLess: return current < reference;
    case kOpGreater: return current > reference;
    case kOpLessEqual: case kOpLessEqual2: return current <= reference;
    case kOpGreaterEqual: case kOpGreaterEqual2: return current >= reference;
    default: return false;
  }
}

// The entry a rule acts on: its Second feature when that resolved, otherwise its First. The result
// can still be negative, so it has to be checked before it indexes the table.
LONG RuleTargetEntry(LONG rule) {
  const RuleIndex &ix = P().index[rule];
  return ix.second >= 0 ? ix.second : ix.first;
}

// The changed control's entry on this dialog (or the device option's).
LONG FindChangedEntry() {
  if (g_pass.deviceIndex != -1) {
    // Counts just the expanded entries. If those are entries 4, 7 and 9, index 1 gives entry 7,
    // and an index past the last one falls back to entry 4 in the second loop.
    LONG position = 0;
    for (LONG i = 0; i < T().nEntries; ++i)
      if (T().pEntries[i].bExpanded && position++ == g_pass.deviceIndex) return i;
    for (LONG i = 0; i < T().nEntries; ++i)
      if (T().pEntries[i].bExpanded) return i;
    return kOptionNotFound;
  }
  LONG id = DialogIdOf(g_pass.dialog);
  for (LONG i = 0; i < T().nEntries; ++i) {
    const ConstraintEntry &e = T().pEntries[i];
    // Compared as 16-bit values because DoConstraints cuts the changed control id down to a WORD,
    // so a wider or sign-extended id in the table still matches.
    if (static_cast<WORD>(e.nControlId) == static_cast<WORD>(g_pass.changed) && ListsDialog(e, id)) return i;
  }
  return kOptionNotFound;
}

// A custom-paper limit of the selected paper: width for the width entries, length for the length entries.
bool CompareCustomPaperLimit(LONG entry, LONG reference, LONG op) {
  const ConstraintTableState &t = T();
  bool width = entry == t.iUserPaperWidth || entry == t.iOutUserPaperWidth;
  bool input = entry == t.iUserPaperWidth || entry == t.iUserPaperLength;
  if (!width && entry != t.iUserPaperLength && entry != t.iOutUserPaperLength) return false;
  // The limits belong to the paper item, not to the width or length entry, so the matching paper
  // entry is read first and its selected code is then looked up in that entry's option list.
  LONG paper = input ? t.iPaperSize : t.iOutPaperSize;
  if (paper < 0 || !t.pEntries[paper].pOptions) return false;
  LONG value = Current(paper);
  if (!IsCustomPaper(value)) return false;
  if (!t.pModel || !input) return false;
  for (LONG k = 0;; ++k) {
    OptionItemHead *o = OptionAt(t.pEntries[paper].pOptions, k);
    if (!o) return false;
    if (o->nValue != value) continue;
    auto *item = reinterpret_cast<PaperSizeItem *>(o);
    LONG limit = width ? item->nWidth : item->nLength;
    // A limit of 0 counts as no limit given and makes the condition false, whatever the operator.
    return limit != 0 && Compare(reference, limit, op);
  }
}

// Tells whether the entry's option list offers this value. The walk ends when OptionAt returns
// null.
bool InList(LONG entry, LONG value) {
  for (LONG k = 0;; ++k) {
    OptionItemHead *o = OptionAt(T().pEntries[entry].pOptions, k);
    if (!o) return false;
    if (o->nValue == value) return true;
  }
}

}  // namespace

// Evaluates a rule's condition in postfix order: a number pushes the result of that condition
// item, and an AND or OR token replaces the top two values with one. With item results {1, 0}, the
// tokens 0, 1, OR, end push 1 and 0, combine them to 1 and return 1; with AND in place of OR they
// return 0. A malformed expression counts as false, so a damaged rule has no effect.
LONG EvaluateRuleExpression(const LONG *values, LONG count, const LONG *itemResults, LONG itemCount) {
  LONG stack[kStackMax];
  LONG depth = 0;
  for (LONG i = 0; i < count; ++i) {
    LONG t = values[i];
    // A well-formed expression leaves one value. With several left over the topmost one decides,
    // and with none the result is false.
    if (t == kTokenEnd) return depth == 1 ? stack[0] : (depth > 1 ? stack[depth - 1] : 0);
    if (t == kTokenAnd || t == kTokenOr) {
      if (depth < 2) return 0;  // pops an empty stack: false
      LONG b = stack[--depth], a = stack[--depth];
      stack[depth++] = t == kTokenAnd ? (a && b) : (a || b);
    } else {
      if (t < 0 || t >= itemCount || depth >= kStackMax) return 0;  // unknown item or a 21st value: false
      stack[depth++] = itemResults[t] ? 1 : 0;
    }
  }
  return 0;  // no end token: false
}

namespace {

LONG EvaluateCondition(LONG rule, const ConstraintFeature &item, LONG entry, LONG reference) {
  const ConstraintRule &r = R().pRules[rule];
  // A forcing rule must not move a setting that the fixed list holds. Each of its conditions
  // therefore reads as false, and since expressions know just AND and OR, the plain evaluation
  // comes out false too.
  if (r.nKind == kForcing && InFixedList(r.Second.szFeature)) return 0;
  const ConstraintEntry &e = T().pEntries[entry];
  // An entry that is not bound to a field has no value to compare, so its condition is false.
  if (!e.pField) return 0;
  LONG current = g_pass.savedMedia && Narrow(e.szFeature) == "MediaType" ? SheetMediaDialogState(g_pass.ctx).nSavedMedia
                                                                         : Current(entry);
  return Compare(current, reference, item.nValue);
}

// Works in three stages: optionally check that the changed control is among the conditions, then
// compute one result per condition item, then combine them with the rule's expression. The return
// code tells whether the rule could be evaluated at all, while the truth value goes to result. A
// caller must test for kEvaluated first, because result is not written on the other paths.
LONG EvaluateRuleConditions(LONG rule, LONG itemCount, bool requireChanged, LONG *firstEntry, LONG *result) {
  const ConstraintRule &r = R().pRules[rule];
  const RuleIndex &ix = P().index[rule];
  itemCount = std::clamp<LONG>(itemCount, 0, r.byConditions);
  // In a change pass a rule should react just to the control the user touched. The match is by
  // feature name and not by entry, so any radio button of a group counts as a change of that
  // feature.
  if (requireChanged) {
    LONG changed = FindChangedEntry();
    if (changed == kOptionNotFound) return kOptionNotFound;
    std::string key = Narrow(T().pEntries[changed].szFeature);
    bool found = false;
    for (LONG i = 0; i < itemCount && !found; ++i) found = Narrow(r.pConditions[i].szFeature) == key;
    if (!found) return kNotAmongItems;
  }
  LONG results[256] = {};
  LONG references[256] = {};
  for (LONG i = 0; i < itemCount; ++i) {
    LONG entry = ix.items[i];
    // One unresolved item makes the whole rule unusable, even if an OR could have been satisfied
    // without it.
    if (entry < 0) return kOptionNotFound;
    // Written before the remaining items are looked at, so firstEntry may be set although the call
    // ends with an error code. It is meaningful together with kEvaluated.
    if (i == 0 && firstEntry) *firstEntry = entry;
    const ConstraintFeature &item = r.pConditions[i];
    LONG index = item.szOption[0] ? OptionIndexFromName(item.szOption, entry) : kOptionEmpty;
    if (index == kOptionNotFound) return kOptionNotFound;
    LONG reference = OptionValueFromIndex(entry, index);
    if (reference == kOptionNoList) return kOptionNoList;
    references[i] = reference;
    results[i] = EvaluateCondition(rule, item, entry, reference);
  }
  LONG value = EvaluateRuleExpression(r.pValues, r.nValues, results, itemCount);
  // Custom papers: the rule names the one user-defined size, the sheet holds several custom codes.
  if (!value && g_pass.deviceIndex == -1 && g_pass.customPaperTables && ix.customPaper) {
    for (LONG i = 0; i < itemCount; ++i) {
      const ConstraintFeature &item = r.pConditions[i];
      LONG entry = ix.items[i];
      std::string key = Narrow(item.szFeature), option = Narrow(item.szOption);
      if ((key == "PaperSize" && option == "UserPaper") || (key == "OutPaperSize" && option == "OutUserPaper")) {
        LONG v = T().pEntries[entry].pField ? Current(entry) : 0;
        // The selected custom code stands for the rule's user-defined paper, so the two sides
        // count as equal. Compare(1, 1, op) then leaves it to the operator: equal, less-or-equal
        // and greater-or-equal give true, while not-equal, less and greater give false.
        results[i] = IsCustomPaper(v) && InList(entry, v) && Compare(1, 1, item.nValue);
      } else if (key == "UserPaper_Width" || key == "UserPaper_Length" || key == "OutUserPaper_Width" ||
                 key == "OutUserPaper_Length") {
        results[i] = CompareCustomPaperLimit(entry, references[i], item.nValue);
      }
    }
    value = EvaluateRuleExpression(r.pValues, r.nValues, results, itemCount);
  }
  if (result) *result = value;
  return kEvaluated;
}

// Folds "cannot be evaluated" and "evaluated to false" into one answer. MarkOptions needs to tell
// the two apart and therefore calls EvaluateRuleConditions directly.
bool Holds(LONG rule, LONG itemCount, bool requireChanged, LONG *firstEntry = nullptr) {
  LONG result = 0;
  return EvaluateRuleConditions(rule, itemCount, requireChanged, firstEntry, &result) == kEvaluated && result;
}

// The value of the rule's second option on its target; false when it does not name a real option.
bool SecondValue(LONG rule, LONG target, LONG *value, LONG *index = nullptr) {
  const ConstraintRule &r = R().pRules[rule];
  if (target < 0) return false;
  LONG i = r.Second.szOption[0] ? OptionIndexFromName(r.Second.szOption, target) : kOptionEmpty;
  // The index is handed out before the checks, so it is also set when the function goes on to
  // return false. The value is written on success alone.
  if (index) *index = i;
  if (i == kOptionNotFound || i == kOptionEmpty) return false;
  LONG v = OptionValueFromIndex(target, i);
  if (v == kOptionEmptyValue || v == kOptionNoList) return false;
  *value = v;
  return true;
}

}  // namespace

// Appends one message line from the pool. The first call for a text puts the pool's slot 1 in
// front as a heading and sets header, so the caller has to keep the same flag for the whole text
// and start it at false.
void qv::checks::AppendPoolSlot(WCHAR *text, DWORD capacity, TextPool pool, int slot, bool &header) {
  if (!header) {
    std::u16string h = PoolText(pool, 1);
    // ExpandNewlineEscapes edits its buffer in place, so the heading is copied into a writable,
    // terminated array.
    std::vector<WCHAR> copy(h.begin(), h.end());
    copy.push_back(0);
    ExpandNewlineEscapes(copy.data());
    AppendHintLine(text, capacity, copy.data());
    header = true;
  }
  std::u16string line = PoolText(pool, slot);
  AppendHintLine(text, capacity, reinterpret_cast<const WCHAR *>(line.c_str()));
}

namespace {

using qv::checks::AppendPoolSlot;
void AppendSlot(WCHAR *text, DWORD capacity, TextPool pool, int slot, bool &header) {
  AppendPoolSlot(text, capacity, pool, slot, header);
}

// Slot 0 of the pool is the caption. The text is copied with its terminator because the escapes
// are expanded in place. MessageBoxW runs its own message loop while it is open, so the dialog can
// start another pass before this call returns.
void ShowBox(const WCHAR *text, TextPool pool, UINT style, int *answer = nullptr) {
  std::vector<WCHAR> copy(text, text + std::char_traits<char16_t>::length(text) + 1);
  ExpandNewlineEscapes(copy.data());
  std::u16string caption = PoolText(pool, 0);
  int a = MessageBoxW(g_pass.dialog, copy.data(), reinterpret_cast<LPCWSTR>(caption.c_str()), style);
  if (answer) *answer = a;
}

// Finds the forcing rules that hold and records the value each wants in its target's nForcedValue,
// without changing any setting yet. That lets ApplyConstraintRules ask the user first and drop it
// all on a refusal. Returns true when at least one question was added to text.
bool EvaluateForcingRules(bool changeMode, bool showMessages, WCHAR *text, DWORD capacity) {
  const Group &g = P().groups[0];
  std::vector<LONG> shown;
  bool header = false, collected = false;
  // The paper dialogs: media conditions test the media the dialog opened with once the tray moved.
  bool paperDialog = g_pass.dialog && GetDlgItem(g_pass.dialog, 1848);
  LONG tray = qv::checks::Get("InTray", -1);
  bool trayMoved = paperDialog && changeMode && g_pass.changed == 1003 && tray != SheetMediaDialogState(g_pass.ctx).nSavedTray;
  for (LONG rule = g.first; rule < g.first + g.count; ++rule) {
    if (changeMode && g_pass.changed == 1006) break;  // a tray change forces nothing
    const ConstraintRule &r = R().pRules[rule];
    LONG target = RuleTargetEntry(rule), value = 0;
    bool testsMedia = false;
    for (BYTE i = 0; i < r.byConditions; ++i) testsMedia = testsMedia || Narrow(r.pConditions[i].szFeature) == "MediaType";
    g_pass.savedMedia = (trayMoved && (target < 0 || Narrow(T().pEntries[target].szFeature) != "MediaType")) ||
                        (paperDialog && !changeMode && testsMedia);
    bool holds = Holds(rule, r.byConditions, changeMode);
    // Cleared straight after the evaluation because the flag sits in the shared pass state and
    // would otherwise redirect media conditions in the steps that follow.
    g_pass.savedMedia = false;
    if (!holds) continue;
    // Targets that are unresolved, unbound or read-only are skipped before anything is recorded
    // for them.
    if (target < 0 || !T().pEntries[target].pField || T().pEntries[target].bReadOnly) continue;
    if (!SecondValue(rule, target, &value)) continue;
    ConstraintEntry &e = T().pEntries[target];
    // The target already has the wanted value, so nothing is left to force. This also withdraws a
    // value that an earlier rule of the same pass recorded for the entry: the last rule that holds
    // for a target decides.
    if (Current(target) == value) {
      e.nForcedValue = -1;
      continue;
    }
    e.nForcedValue = value;
    P().pending[rule] = 1;
    if (!showMessages) continue;
    for (BYTE a = 0; a < r.byActions; ++a) {
      // Just the ask actions produce text. Several rules can point at the same message slot, and
      // shown keeps that message from appearing twice in one box.
      if (r.pActions[a].nCode != kActAsk) continue;
      LONG slot = r.pActions[a].nArgument;
      if (std::find(shown.begin(), shown.end(), slot) != shown.end()) continue;
      shown.push_back(slot);
      AppendSlot(text, capacity, TextPool::ChgMessage, slot, header);
      collected = true;
    }
  }
  return collected;
}

// Clears the recorded values and the rule flags together. Leaving either behind would let the
// refused change show up in a later pass.
void DropPending() {
  for (LONG i = 0; i < T().nEntries; ++i) T().pEntries[i].nForcedValue = -1;
  std::fill(P().pending.begin(), P().pending.end(), 0);
}

// Writes the recorded value to the bound setting first and then brings the visible control into
// line with it. The value -1 means that nothing is recorded, so -1 itself cannot be forced. When
// two rules flagged the same target, the first call does the work and the second returns here at
// once.
void ApplyForcedValue(LONG entry, BYTE *pending) {
  ConstraintEntry &e = T().pEntries[entry];
  if (e.nForcedValue == -1) return;
  LONG value = e.nForcedValue;
  StoreConstraintValue(entry, e.pField, value);
  HWND d = g_pass.dialog;
  // A device option pass, or an entry whose control is not on this dialog, changes the stored
  // setting and leaves the controls alone.
  if (EntryOnDialog(entry, d) && g_pass.deviceIndex == -1) {
    HWND c = GetDlgItem(d, e.nControlId);
    switch (e.nKind) {
      case kControlCombo:
      case kControlList: {
        bool combo = e.nKind == kControlCombo;
        LRESULT n = SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        // The item is found by its item data, since its position need not equal the setting's
        // value. If no item carries the value, the selection stays as it was.
        for (LRESULT i = 0; i < n; ++i)
          if (static_cast<LONG>(SendMessageW(c, combo ? CB_GETITEMDATA : LB_GETITEMDATA, i, 0)) == value) {
            SendMessageW(c, combo ? CB_SETCURSEL : LB_SETCURSEL, i, 0);
            break;
          }
        break;
      }
      case kControlRadio: {
        std::string key = Narrow(e.szFeature);
        for (LONG k = 0;; ++k) {
          OptionItemHead *o = OptionAt(e.pOptions, k);
          if (!o) break;
          // Each radio button is an entry of its own that shares the feature name. For each option
          // the button with the same option name is looked up, then checked if the option's value
          // is the forced one and unchecked otherwise, so the group ends up consistent.
          for (LONG i = 0; i < T().nEntries; ++i) {
            const ConstraintEntry &s = T().pEntries[i];
            if (s.nKind == kControlRadio && Narrow(s.szFeature) == key && Narrow(s.szOption) == o->szKey &&
                EntryOnDialog(i, d))
              CheckDlgButton(d, s.nControlId, o->nValue == value ? BST_CHECKED : BST_UNCHECKED);
          }
        }
        break;
      }
      case kControlEdit: {
        std::string key = Narrow(e.szFeature);
        if (key != "Paper_Width" && key != "Paper_Length") SetDlgItemInt(d, e.nControlId, value, TRUE);
        break;
      }
      case kControlCheck: CheckDlgButton(d, e.nControlId, value ? BST_CHECKED : BST_UNCHECKED); break;
      default: break;
    }
  }
  e.nForcedValue = -1;
  if (pending) *pending = 0;
}

// Carries the entry's bRestricted flag over to its controls and companion controls. For a radio
// group, a valid option index limits this to the button of that option; any other value, such as
// kOptionEmpty, covers the whole group.
void EnableEntryControls(LONG entry, LONG option) {
  const ConstraintEntry &e = T().pEntries[entry];
  HWND d = g_pass.dialog;
  if (!EntryOnDialog(entry, d)) return;
  BOOL enabled = !e.bRestricted;
  auto enable = [&](LONG id) {
    if (HWND c = GetDlgItem(d, id)) {
      // Windows leaves the keyboard focus on a window that gets disabled, and key presses would
      // then go nowhere, so the focus moves to the dialog first.
      if (!enabled && GetFocus() == c) SetFocus(d);
      EnableVisibleControl(c, enabled);
    }
  };
  if (e.nKind == kControlRadio) {
    std::string key = Narrow(e.szFeature);
    OptionItemHead *o = option >= 0 && option < kOptionDefaultPaper ? OptionAt(e.pOptions, option) : nullptr;
    for (LONG i = 0; i < T().nEntries; ++i) {
      const ConstraintEntry &s = T().pEntries[i];
      if (s.nKind != kControlRadio || Narrow(s.szFeature) != key || !EntryOnDialog(i, d)) continue;
      if (!o || Narrow(s.szOption) == o->szKey) enable(s.nControlId);
    }
  } else {
    enable(e.nControlId);
  }
  for (DWORD c = 0; c < kMaxRowIds && e.anCompanions[c]; ++c) enable(e.anCompanions[c]);
}

// Recomputes which controls of this dialog are locked and which stop icons are due. Rules of the
// forcing, mark and release groups are read first and their results merged per target; the
// controls are touched once at the end, so an entry named by several rules does not flicker
// between states.
void ComputeControlRestrictions() {
  HWND d = g_pass.dialog;
  // Old icon states and tip texts are wiped for the icons of this dialog. BuildStopIconTooltips
  // later fills the tips again from empty.
  for (StopIconRow *row = StopIconTable(); row && row->nIconControl; ++row)
    if (GetDlgItem(d, row->nIconControl)) row->bPending = 0, row->nHeaderFlags = 0, row->szTip[0] = 0;
  std::vector<LONG> listed, restricted, pendingIcon;
  // Returns the entry's position in the three parallel vectors and adds it with both flags at 0 on
  // first sight.
  auto note = [&](LONG entry) -> size_t {
    for (size_t i = 0; i < listed.size(); ++i)
      if (listed[i] == entry) return i;
    listed.push_back(entry), restricted.push_back(0), pendingIcon.push_back(0);
    return listed.size() - 1;
  };
  for (int gi : {0, 1, 3}) {
    const Group &g = P().groups[gi];
    for (LONG rule = g.first; rule < g.first + g.count; ++rule) {
      const ConstraintRule &r = R().pRules[rule];
      LONG target = RuleTargetEntry(rule);
      if (!EntryOnDialog(target, d)) continue;
      bool any = false;
      for (BYTE a = 0; a < r.byActions; ++a)
        any = any || r.pActions[a].nCode == kActStopIcon || (gi != 1 && r.pActions[a].nCode == kActRestrict);
      if (!any) continue;
      // Listed before the rule is evaluated, on purpose: an entry whose rules no longer hold keeps
      // 0 in both flags and is therefore enabled again below.
      size_t at = note(target);
      LONG items = r.byConditions - (gi == 0 && r.First.szOption[0] ? 1 : 0);
      if (!Holds(rule, items, false)) continue;
      if (gi == 1) {  // a mark rule's icon: only while its option is the one chosen
        LONG value = 0;
        if (!SecondValue(rule, target, &value) || Current(target) != value) continue;
      }
      for (BYTE a = 0; a < r.byActions; ++a) {
        const ConstraintAction &act = r.pActions[a];
        if (act.nCode == kActRestrict && gi != 1) restricted[at] = 1;
        if (act.nCode == kActStopIcon) pendingIcon[at] = 1;  // the lines come with the tooltips
      }
    }
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    ConstraintEntry &e = T().pEntries[listed[i]];
    // Overwrites whatever was there, including a lock set by ApplyFixedSettings in an earlier
    // pass. This is why that function has to run again after this one.
    e.bRestricted = restricted[i];
    if (StopIconRow *row = FindStopIconRow(e.nIconControl)) row->bPending = row->bPending || pendingIcon[i];
    EnableEntryControls(listed[i], kOptionEmpty);
  }
}

// Collects the warnings of the mark rules about the option the user has just chosen. A rule counts
// if it targets the changed entry, names the option now selected and holds; each message slot is
// added once.
bool CollectSelectionWarnings(WCHAR *text, DWORD capacity) {
  if (g_pass.changed == 1539) return false;
  LONG changed = FindChangedEntry();
  if (changed == kOptionNotFound) return false;
  const Group &g = P().groups[1];
  std::vector<LONG> shown;
  bool header = false, collected = false;
  for (LONG rule = g.first; rule < g.first + g.count; ++rule) {
    const ConstraintRule &r = R().pRules[rule];
    if (RuleTargetEntry(rule) != changed) continue;
    LONG value = 0;
    if (!SecondValue(rule, changed, &value)) continue;
    LONG current = Current(changed);
    // For the two paper entries the custom codes and 256 are treated as one paper. With 515
    // selected, a rule that names 256 matches although the numbers differ; with 9 selected it
    // matches just a rule for 9.
    bool same = current == value || ((changed == T().iPaperSize || changed == T().iOutPaperSize) &&
                                     (IsCustomPaper(current) || current == 256) && (IsCustomPaper(value) || value == 256));
    if (!same || !Holds(rule, r.byConditions, false)) continue;
    for (BYTE a = 0; a < r.byActions; ++a) {
      if (r.pActions[a].nCode != kActWarn) continue;
      LONG slot = r.pActions[a].nArgument;
      if (std::find(shown.begin(), shown.end(), slot) != shown.end()) continue;
      shown.push_back(slot);
      AppendSlot(text, capacity, TextPool::CstMessage, slot, header);
      collected = true;
    }
  }
  return collected;
}

// Sets the conflict flag on options named by mark rules. A refresh pass first clears the flags of
// the previous passes. A change pass leaves them and rewrites just the options whose rules can be
// evaluated now.
void MarkOptions(bool refresh) {
  std::vector<OptionItemHead *> &marked = g_marked;
  if (refresh) {
    for (OptionItemHead *o : marked) o->bConflict = 0;
    marked.clear();
  }
  std::vector<std::pair<OptionItemHead *, LONG>> pairs;
  // The option tooltips belong to the old marks. BuildStopIconTooltips adds new ones later in the
  // same pass.
  FreeOptionTooltips();
  const Group &g = P().groups[1];
  for (LONG rule = g.first; rule < g.first + g.count; ++rule) {
    LONG target = RuleTargetEntry(rule), index = 0, value = 0;
    if (target < 0 || !SecondValue(rule, target, &value, &index)) continue;
    if (g_pass.deviceFlag && !T().pEntries[target].bDevicePart) continue;
    LONG result = 0;
    if (EvaluateRuleConditions(rule, R().pRules[rule].byConditions, false, nullptr, &result) != kEvaluated) continue;
    std::vector<OptionItemHead *> items{OptionAt(T().pEntries[target].pOptions, index)};
    // A rule about the user-defined paper also speaks for the custom codes in the same list, so
    // their items are marked along with the named one.
    if (g_pass.deviceIndex == -1 && g_pass.customPaperTables && P().index[rule].customPaper &&
        (target == T().iPaperSize || target == T().iOutPaperSize))
      for (LONG k = 0; OptionItemHead *o = OptionAt(T().pEntries[target].pOptions, k); ++k)
        if (IsCustomPaper(o->nValue)) items.push_back(o);
    for (OptionItemHead *o : items) {
      if (!o) continue;
      // Results for one option are joined with OR across the rules of this pass: if one rule gives
      // 1 and a later one gives 0, the option stays marked. The first result replaces a mark left
      // from an earlier pass.
      auto it = std::find_if(pairs.begin(), pairs.end(), [&](auto &p) { return p.first == o; });
      if (it == pairs.end()) pairs.push_back({o, result}), it = pairs.end() - 1;
      else it->second = it->second || result;
      o->bConflict = it->second ? 1 : 0;
      if (std::find(marked.begin(), marked.end(), o) == marked.end()) marked.push_back(o);
    }
  }
}

// Rebuilds the hint lists from nothing. A hint rule with an evaluate action that holds adds its
// action arguments to the list of each dialog named by the entry of its first condition.
void FillHintLists() {
  for (DWORD i = 0; i < kHintListRows; ++i) HintListTable()[i].bActive = 0, HintListTable()[i].nCount = 0;
  const Group &g = P().groups[2];
  for (LONG rule = g.first; rule < g.first + g.count; ++rule) {
    const ConstraintRule &r = R().pRules[rule];
    bool evaluate = false;
    for (BYTE a = 0; a < r.byActions; ++a) evaluate = evaluate || r.pActions[a].nCode == kActEvaluate;
    LONG first = -1;
    if (!evaluate || !Holds(rule, r.byConditions, false, &first) || first < 0) continue;
    const ConstraintEntry &e = T().pEntries[first];
    for (DWORD d = 0; d < kMaxRowIds && e.anDialogs[d]; ++d) {
      HintListRow *row = FindHintList(e.anDialogs[d]);
      if (!row) continue;
      row->bActive = 1;
      for (BYTE a = 0; a < r.byActions; ++a) {
        LONG id = r.pActions[a].nArgument;
        // A full list silently takes no more ids, which keeps the write below inside anIds. Ids
        // already present are not added twice.
        if (row->nCount >= static_cast<LONG>(kHintIdsMax)) break;
        if (std::find(row->anIds, row->anIds + row->nCount, id) == row->anIds + row->nCount) row->anIds[row->nCount++] = id;
      }
    }
  }
}

// The fixed settings: forced to their listed values (refresh passes) and locked (every pass).
void ApplyFixedSettings(bool force) {
  for (LONG i = 0; i < T().nEntries; ++i) {
    const char *value = nullptr;
    ConstraintEntry &e = T().pEntries[i];
    if (!InFixedList(e.szFeature, &value)) continue;
    WCHAR wide[33] = {};
    // Copies at most 32 characters into a zero-filled array of 33, so the name is terminated even
    // when it fills its field.
    for (int k = 0; k < 32 && value[k]; ++k) wide[k] = static_cast<unsigned char>(value[k]);
    LONG index = wide[0] ? OptionIndexFromName(wide, i) : kOptionEmpty;
    if (index == kOptionNotFound) continue;
    if (force && index != kOptionEmpty) {
      LONG v = OptionValueFromIndex(i, index);
      if (v != kOptionNoList && e.pField && !e.bReadOnly && Current(i) != v) {
        e.nForcedValue = v;
        ApplyForcedValue(i, nullptr);
      }
    }
    if (!force) {
      e.bRestricted = 1;
      // The index matters for a radio group, where just the button of the fixed option is
      // disabled. An empty value passes kOptionEmpty and so disables the whole group.
      EnableEntryControls(i, index);
    }
  }
}

// Draws the stop icons of this dialog and hands their finished texts to the tooltips. It has to
// follow BuildStopIconTooltips, which fills szTip.
void UpdateStopIcons() {
  HWND d = g_pass.dialog;
  for (StopIconRow *row = StopIconTable(); row && row->nIconControl; ++row) {
    if (!GetDlgItem(d, row->nIconControl)) continue;
    DrawStopInfoIcon(d, row->nIconControl, nullptr, StopIconTable());
    if (!EnsureStopIconTooltip(d, row)) continue;
    ExpandNewlineEscapes(row->szTip);
    // A tooltip control breaks lines just when a maximum width is set. Without this message the
    // expanded line breaks would not show.
    SendMessageW(row->hTooltip, TTM_SETMAXTIPWIDTH, 0, 1024);
    TOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = GetDlgItem(d, row->nIconControl);
    tool.uId = 0;
    GetClientRect(tool.hwnd, &tool.rect);
    tool.lpszText = row->szTip;
    SendMessageW(row->hTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(row->hTooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
    // The delay is in milliseconds, so a long explanation stays readable for 30 seconds.
    SendMessageW(row->hTooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
  }
}

}  // namespace

// Writes the explanations for what the earlier steps decided: forcing rules add lines to icon rows
// that are pending, and mark rules add tooltips to options that carry a conflict flag.
// ComputeControlRestrictions and MarkOptions must therefore have run before it. The hand-written
// icon checks come last and supply the return value.
LONG BuildStopIconTooltips(HWND dialog, LONG changed, BOOL deviceFlag, StopIconRow *table) {
  (void)changed;
  qv::checks::ResetTipMessages();
  for (int gi : {0, 1, 3}) {
    if (gi == 3) continue;  // release rules restrict and make icons pending; they add no lines
    const Group &g = P().groups[gi];
    for (LONG rule = g.first; rule < g.first + g.count; ++rule) {
      const ConstraintRule &r = R().pRules[rule];
      LONG target = RuleTargetEntry(rule);
      if (!EntryOnDialog(target, dialog)) continue;
      if (deviceFlag && !T().pEntries[target].bDevicePart) continue;
      bool any = false;
      for (BYTE a = 0; a < r.byActions; ++a) any = any || r.pActions[a].nCode == kActStopIcon;
      if (!any) continue;
      LONG items = r.byConditions - (gi == 0 && r.First.szOption[0] ? 1 : 0);
      if (!Holds(rule, items, false)) continue;
      const ConstraintEntry &e = T().pEntries[target];
      for (BYTE a = 0; a < r.byActions; ++a) {
        const ConstraintAction &act = r.pActions[a];
        if (act.nCode != kActStopIcon) continue;
        if (gi == 0) {
          for (StopIconRow *row = table; row && row->nIconControl; ++row)
            if (row->nIconControl == e.nIconControl && row->bPending) qv::checks::AddTipLine(row, act.nArgument, 1);
          continue;
        }
        // A mark rule explains the option it marks.
        std::string key = Narrow(r.First.szOption[0] ? r.First.szOption : r.Second.szOption);
        for (LONG k = 0; OptionItemHead *o = OptionAt(e.pOptions, k); ++k)
          if (o->bConflict && key == o->szKey) AppendOptionTooltip(e.nControlId, o->nValue, act.nArgument);
      }
    }
  }
  return EvaluateStopIconChecks(dialog, table);
}

namespace {

// The Ovl_Pages options follow the second-page switch on models with device-overlay mode 2.
void MarkOverlayPages() {
  const ModelInfo *m = T().pModel;
  if (!m || m->PrinterOverlay_MgrType != 2) return;
  BOOL on = qv::checks::Get("Ovl_OtherPages") != 0;
  for (const char *option : {"Ovl_FirstPage", "Ovl_EvenPage", "Ovl_OddPage", "Ovl_FirstPageOnly"})
    SetOptionConflictMark(u"Ovl_Pages", option, on);
}

// Runs one pass, either after a change (changeMode) or as a refresh. A change pass can stop early
// with kPassWarned or kPassDeclined, and it does so before forced values are written. After that
// point the order matters: values are settled first, then restrictions, marks and hints are
// derived from them, and the tips and icons are built from those results.
int ApplyConstraintRules(bool changeMode, bool showMessages) {
  std::vector<WCHAR> warnings(kChangeTextChars), layout(kChangeTextChars), changes(kChangeTextChars);
  const ModelInfo *model = T().pModel;
  HWND d = g_pass.dialog;
  if (!changeMode && model) {
    if (model->SoftOverlay_DlgType == 2)
      for (const char *option : {"Ovl_Host_Create", "Ovl_Host_Print"})
        if (OptionItemHead *o = FindOptionItem(u"Overlay_Switch", option)) o->bConflict = 0;
    if (model->CopyProtect == 2)
      if (OptionItemHead *o = FindOptionItem(u"CopyProtect_op", "CP_PasswordCopy")) o->bConflict = 0;
  }
  if (changeMode) {
    // Both checks run before a box is shown, so the second one is not skipped when the first finds
    // something. If both have text, just the rule warnings are displayed.
    bool selection = CollectSelectionWarnings(warnings.data(), kChangeTextChars);
    bool handWritten = EvaluateBookletNupAvailability(d, g_pass.changed, layout.data(), kChangeTextChars, 1) != 0;
    if (selection) {
      ShowBox(warnings.data(), TextPool::CstMessage, MB_OK | MB_ICONWARNING);
      return kPassWarned;
    }
    if (handWritten) {
      ShowBox(layout.data(), TextPool::CstMessage, MB_OK | MB_ICONWARNING);
      return kPassWarned;
    }
  } else {
    // Fixed values go in before the forcing rules run, so the rules work from the settings that
    // will really apply.
    ApplyFixedSettings(true);
    ResetLayoutOptionMarks(d, g_pass.changed);
  }
  // Records what should change and collects the questions; nothing is written to the settings
  // until the user has answered.
  bool asked = EvaluateForcingRules(changeMode, showMessages, changes.data(), kChangeTextChars);
  ControlStateRecord changeList[kControlStateRecords] = {}, resetList[kControlStateRecords] = {};
  LONG hasList = 0;
  // The call stands left of the || so that it runs even when a forcing rule has already asked. Its
  // findings go into changeList and into the same text, and the user answers one box for both.
  if (changeMode && IsChangeCheckControl(model, g_pass.changed))
    asked = CheckChangeConsequences(d, g_pass.changed, changeList, changes.data(), kChangeTextChars, showMessages,
                                    &hasList) != 0 ||
            asked;
  if (changeMode && asked) {
    int answer = IDYES;
    ShowBox(changes.data(), TextPool::ChgMessage, MB_YESNO | MB_ICONQUESTION, &answer);
    if (answer == IDNO) {
      DropPending();  // every refused change, so a later pass cannot apply it
      return kPassDeclined;
    }
  }
  const Group &g = P().groups[0];
  // The flag is cleared for each rule, also when its target was not applied, so no request is
  // carried into the next pass.
  for (LONG rule = g.first; rule < g.first + g.count; ++rule) {
    LONG target = RuleTargetEntry(rule);
    if (target >= 0 && P().pending[rule] && T().pEntries[target].nKind != 7)
      ApplyForcedValue(target, &P().pending[rule]);
    P().pending[rule] = 0;
  }
  ApplyControlStateList(d, g_pass.changed, changeList);
  // Collected after the forced values and the change list have been applied, so this step starts
  // from the settings as they now stand.
  CollectSilentResets(d, g_pass.changed, resetList);
  ApplyControlStateList(d, g_pass.changed, resetList);
  ComputeControlRestrictions();
  MarkOverlayPages();
  MarkOptions(!changeMode);
  FillHintLists();
  EvaluateBookletNupAvailability(d, g_pass.changed, nullptr, 0, 0);
  // Must come after ComputeControlRestrictions, which recomputes bRestricted from the rules alone
  // and could unlock a fixed setting.
  ApplyFixedSettings(false);
  BuildStopIconTooltips(d, g_pass.changed, g_pass.deviceFlag, StopIconTable());
  UpdateStopIcons();
  if (d) InvalidateRect(d, nullptr, TRUE);
  return kPassDone;
}

// Tells whether the rule deals with the user-defined paper or its size limits. The answer is
// stored per rule and decides whether the second attempt in EvaluateRuleConditions and the wider
// marking in MarkOptions apply.
bool IsRuleCustomPaper(const ConstraintRule &r) {
  auto paper = [](const ConstraintFeature &f) {
    std::string k = Narrow(f.szFeature), o = Narrow(f.szOption);
    return (k == "PaperSize" && o == "UserPaper") || (k == "OutPaperSize" && o == "OutUserPaper");
  };
  for (BYTE i = 0; i < r.byConditions; ++i) {
    std::string k = Narrow(r.pConditions[i].szFeature);
    if (paper(r.pConditions[i]) || k == "UserPaper_Width" || k == "UserPaper_Length" || k == "OutUserPaper_Width" ||
        k == "OutUserPaper_Length")
      return true;
  }
  // For a mark rule the option name stands in Second, so it is put together with First's feature
  // name on a copy and the same test can be used; the rule itself stays unchanged.
  ConstraintFeature first = r.First;
  if (r.nKind == kMark) std::memcpy(first.szOption, r.Second.szOption, sizeof first.szOption);
  return paper(first);
}

}  // namespace

// Resolves the names in the loaded rules to table entries and finds the run of each rule kind. It
// needs both the rule set and the constraint table in place, and must run again whenever either is
// replaced. With no rules loaded it leaves empty tables and still counts as built.
void BuildRuleIndexTables() {
  Process &p = P();
  p.index.clear();
  for (Group &g : p.groups) g = {};
  const ConstraintRuleSet &set = R();
  LONG n = set.pRules ? set.header.nRules : 0;
  p.index.resize(static_cast<size_t>(n));
  p.pending.assign(static_cast<size_t>(n), 0);
  for (LONG i = 0; i < n; ++i) {
    const ConstraintRule &r = set.pRules[i];
    RuleIndex &ix = p.index[i];
    const WCHAR *q = r.First.szOption;
    for (BYTE k = 0; k < r.byConditions; ++k)
      ix.items.push_back(r.pConditions[k].szFeature[0] ? FindEntryForRuleName(r.pConditions[k].szFeature, q) : -1);
    ix.first = FindEntryForRuleName(r.First.szFeature, q);
    ix.second = FindEntryForRuleName(r.Second.szFeature, q);
    ix.customPaper = IsRuleCustomPaper(r);
  }
  // Each kind's run; a kind outside the four ends the scan.
  const LONG kinds[] = {kForcing, kMark, kHint, kRelease};
  // The scan expects the kinds in this order. Five forcing rules followed by three hint rules give
  // forcing 0 to 4, an empty mark run starting at 5, and hints 5 to 7. A kind that comes back
  // after its run has passed also ends the scan, and the rules from there on belong to no group.
  LONG i = 0;
  for (int k = 0; k < 4 && i < n; ++k) {
    p.groups[k].first = i;
    while (i < n && set.pRules[i].nKind == kinds[k]) ++i;
    p.groups[k].count = i - p.groups[k].first;
    if (i < n && std::find(std::begin(kinds) + k + 1, std::end(kinds), set.pRules[i].nKind) == std::end(kinds)) break;
  }
  p.built = true;
}

void FreeRuleIndexTables() {
  P().index.clear();
  P().pending.clear();
  for (Group &g : P().groups) g = {};
}

// Loads the rules and rebuilds everything derived from them. The order is fixed: the entry table
// is built after the rules are loaded, and the index tables come last because they refer to both.
// The model and device options stay the property of the caller.
void SetUpConstraintTables(VmdFile *ruleFile, const ModelInfo *model, const DeviceOptionFeature *deviceOptions) {
  std::lock_guard<std::recursive_mutex> guard(P().lock);
  ConstraintVmdHeader header{};
  LoadConstraintFile(ruleFile, &header);
  ForgetLayoutOptionItems();
  // These are raw pointers to items of the table's option lists, so they are dropped before the
  // table is rebuilt.
  g_marked.clear();
  BuildConstraintTable(model, deviceOptions);
  BuildStopIconTable();
  BuildRuleIndexTables();
}

// Releases things in reverse: first the tables that refer to others, then the rules, and the model
// and device options last because the constraint table was built from them. Clearing built lets
// EnsureConstraintTables load everything again later.
void TearDownConstraintTables() {
  std::lock_guard<std::recursive_mutex> guard(P().lock);
  FreeRuleIndexTables();
  FreeOptionTooltips();
  ForgetLayoutOptionItems();
  g_marked.clear();
  FreeStopIconTable();
  FreeConstraintTable();
  FreeConstraintVmd();
  FreeDeviceOptionList(P().ownOptions);
  FreeModelInfo(P().ownModel);
  P().ownOptions = nullptr;
  P().ownModel = nullptr;
  P().built = false;
}

// Loads the model and rule files that lie beside the library on first use and returns whether a
// constraint table exists. Later calls do not read the files again until the tables are torn down.
BOOL EnsureConstraintTables() {
  std::lock_guard<std::recursive_mutex> guard(P().lock);
  if (P().built) return T().pEntries != nullptr;
  std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
  VmdFile *model = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  // The model record of this library's own form: the 2012 library reads its model file the 2012 way.
  P().ownModel = BuildModelInfo(model, LibraryGeneration());
  if (model) {
    qv::stores::VmdLoadTextPools(model);
    P().ownOptions = BuildDeviceOptionList(model, P().ownModel);
    // The text pools and device options have been read by now, so the file need not stay open.
    VmdCloseFile(model);
  }
  std::u16string rules = ModuleSiblingPath(LinkedModule(), kConstraintFileName);
  VmdFile *ruleFile = rules.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(rules.c_str()));
  SetUpConstraintTables(ruleFile, P().ownModel, P().ownOptions);
  if (ruleFile) VmdCloseFile(ruleFile);
  return T().pEntries != nullptr;
}

// Returns a pointer into the caller's state, not a copy, so it is valid just as long as that
// state. The const is removed to fit the return type.
FixedSettingsList *SheetFixedSettings(const void *uiState) {
  if (!uiState) return nullptr;
  auto *ui = static_cast<SheetUiState *>(const_cast<void *>(uiState));
  return reinterpret_cast<FixedSettingsList *>(ui->fixedSettings);
}

// Entry point of a pass. With flag 0 the rules run, and the result is one of the pass codes;
// another flag just binds the entries to the sheet's settings and returns 0. It also returns 0,
// without touching the pass state, when the tables cannot be built or the dialog has no user data
// yet.
extern "C" QV_EXPORT int WINAPI DoConstraints(int flag, HWND dialog, LPARAM data, int controlId, int deviceOptionIndex) {
  (void)data;
  std::lock_guard<std::recursive_mutex> guard(P().lock);
  if (!P().built && !EnsureConstraintTables()) return 0;
  if (!dialog || !GetWindowLongPtrW(dialog, DWLP_USER)) return 0;
  Pass saved = g_pass;  // a pass re-entered from its own message box keeps the outer pass's state
  g_pass = {};
  g_pass.dialog = dialog;
  g_pass.changed = static_cast<WORD>(controlId);
  // Any negative index becomes -1, the one value the helpers test for.
  g_pass.deviceIndex = deviceOptionIndex < 0 ? -1 : deviceOptionIndex;
  SheetContext *ctx = GetSheetContext(dialog);
  g_pass.ctx = ctx;
  SheetUiState *ui = GetSheetUiState(ctx);
  g_pass.customPaperTables = ui && ui->bCustomPaperTables;
  DeviceOptionBlock *options = GetSheetDeviceOptions(ctx);
  // The entries point into one sheet's settings, so they are bound afresh for this dialog before a
  // rule reads or writes a value.
  BindConstraintEntries(dialog, g_pass.changed, GetWorkOEMDev(ctx), options, ui);
  const BYTE *kind = reinterpret_cast<const BYTE *>(ctx->lParam);
  // The meaning of the second byte depends on the first: the bytes 0, 1 give true, 1, 1 give false
  // and 1, 2 give true.
  g_pass.deviceFlag = kind && (kind[0] == 0 ? kind[1] != 0 : kind[1] == 2);
  g_pass.fixed = SheetFixedSettings(ui);
  int result = 0;
  if (flag == 0) {
    g_pass.facts = ReadConstraintFacts(ctx);
    // Without a device option block the questions are shown. The setting silences the questions
    // about forced changes; the selection warnings do not consult it.
    bool show = options ? options->DisplayConstMsg != 0 : true;
    // Control id 0 stands for "nothing was changed" and selects a refresh pass; any other id makes
    // it a change pass.
    result = ApplyConstraintRules(g_pass.changed != 0, show);
    // The plug-in host's own items follow what the pass left in the block. A refused change is put back by its
    // caller, so a refusal leaves them as they are.
    if (result == kPassDone && IsPluginHost(ctx) && !g_pass.deviceFlag) RefreshSummaryPanel(dialog, ctx);
  }
  g_pass = saved;
  return result;
}

// ---- What the hand-written checks read of the running pass ----

const ConstraintFacts &PassFacts() { return g_pass.facts; }

namespace qv::checks {

const ModelInfo *Model() { return T().pModel; }
const SheetContext *PassContext() { return g_pass.ctx; }
HWND PassDialog() { return g_pass.dialog; }
LONG PassChanged() { return g_pass.changed; }
OEMDEV *WorkBlock() { return g_pass.ctx ? GetWorkOEMDev(g_pass.ctx) : nullptr; }
DeviceOptionBlock *DeviceOptions() { return g_pass.ctx ? GetSheetDeviceOptions(g_pass.ctx) : nullptr; }

// Several entries can share a feature name, as radio buttons do, so the first one bound to a field
// is preferred. If none is bound, the first entry with the name is returned, and -1 if there is
// none.
LONG EntryOf(const char *key) {
  LONG first = -1;
  for (LONG i = 0; i < T().nEntries; ++i) {
    const ConstraintEntry &e = T().pEntries[i];
    if (Narrow(e.szFeature) != key) continue;
    if (e.pField) return i;
    if (first < 0) first = i;
  }
  return first;
}

// The caller chooses what stands for "no value", because an entry that is absent and one that is
// not bound look the same here.
LONG Get(const char *key, LONG missing) {
  LONG e = EntryOf(key);
  return e >= 0 && T().pEntries[e].pField ? Current(e) : missing;
}

bool Bound(const char *key) {
  LONG e = EntryOf(key);
  return e >= 0 && T().pEntries[e].pField;
}

// Reads the sheet's own option block, so it is false when no pass is running or the sheet has no
// such block.
bool DeviceEmfSpool() {
  DeviceOptionBlock *o = DeviceOptions();
  return o && o->EMFSpool != 0;
}

// Tells whether a mark rule has handled this option since the last refresh. Being listed does not
// mean the option is in conflict, since MarkOptions also lists options whose result was 0.
bool IsInPassMarkList(const OptionItemHead *item) {
  return std::find(g_marked.begin(), g_marked.end(), item) != g_marked.end();
}

bool IsEntryOnDialog(LONG entry, HWND dialog) { return EntryOnDialog(entry, dialog); }

}  // namespace qv::checks
