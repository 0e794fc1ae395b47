// The change check (messages that join the pass's change question) and the silent resets, each giving a
// control-state list the pass applies once the user agreed.
#include <algorithm>
#include <cstring>

#include "check_support.h"
#include "constraint_checks.h"
#include "constraint_table.h"
#include "device_options.h"
#include "layout_geometry.h"
#include "model_generation.h"

using namespace qv::checks;
using qv::stores::TextPool;

namespace {

// For these controls the model's BindingEdge does not matter; the 2012 library drops the few
// listed again in kOnly2016ChangeControls.
constexpr LONG kChangeControls[] = {1078, 1081, 1092, 1138, 1149, 1159, 1208, 1222, 1227, 1228, 1230, 1610,
                                    1779, 2189, 2190, 2266, 2583, 2585, 3168};
// These count only while the model has no BindingEdge, or when there is no model.
constexpr LONG kTwoEdgeControls[] = {1000, 1020, 1023, 1025, 1040, 1046, 1296};

// Adds a record for a bound entry of the control; the list keeps room for its terminator.
void Add(ControlStateRecord *list, LONG controlId, LONG value) {
  LONG entry = FindConstraintEntry(controlId);
  if (entry < 0 || entry == kOptionNotFound) return;
  ConstraintEntry &e = ProcessConstraintTable().pEntries[entry];
  // An entry without a field has nowhere to store a value, and a read-only one must not change, so
  // neither gets a record.
  if (!e.pField || e.bReadOnly) return;
  // Looks for the first free slot; control id 0 marks the end of the list. When no slot is left
  // besides the terminator's, the record is dropped.
  DWORD n = 0;
  while (n < kControlStateRecords - 1 && list[n].nControlId) ++n;
  if (n >= kControlStateRecords - 1) return;
  // The entry is stored plus one, so table entry 0 becomes 1 and a stored 0 can mean the end.
  // ApplyControlStateList takes the one off again.
  list[n] = {controlId, e.pField, e.nValueType, value, entry + 1};
  list[n + 1] = {};
}

bool PaperListHas(const ModelInfo *model, const char *key) {
  // The list ends at an item with an empty key, and a null model counts as an empty list. The
  // comparison is limited to the key field's size.
  for (const PaperSizeItem *p = model ? model->pPaperSize : nullptr; p && p->head.szKey[0]; ++p)
    if (std::strncmp(p->head.szKey, key, sizeof p->head.szKey) == 0) return true;
  return false;
}

// The selections begin at OptionCount inside the device-option block, so the pointer is good only
// as long as that block.
const DeviceOptionSelections *Selections() {
  DeviceOptionBlock *o = DeviceOptions();
  return o ? reinterpret_cast<const DeviceOptionSelections *>(&o->OptionCount) : nullptr;
}

}  // namespace

// The Per Page Setting list combo, its check box and the list beside it (2016 library only).
constexpr LONG kOnly2016ChangeControls[] = {1092, 1159, 1222};

// A control in the first list is decided there and never reaches the BindingEdge test. 1092 gives
// false in the 2012 library and true otherwise; 1078 gives true in both.
bool IsChangeCheckControl(const ModelInfo *model, LONG changed) {
  if (std::find(std::begin(kChangeControls), std::end(kChangeControls), changed) != std::end(kChangeControls))
    return LibraryGeneration() != ModelGeneration::k2012 ||
           std::find(std::begin(kOnly2016ChangeControls), std::end(kOnly2016ChangeControls), changed) ==
               std::end(kOnly2016ChangeControls);
  return (!model || !model->BindingEdge) &&
         std::find(std::begin(kTwoEdgeControls), std::end(kTwoEdgeControls), changed) != std::end(kTwoEdgeControls);
}

// Runs the numbered checks in order, appending message texts as it goes, and builds the
// control-state list at the end from the findings. The return value is 1 when at least one message
// was appended, not a count; hasList tells separately whether there is something to apply. Nothing
// is stored in the settings here: that is left to ApplyControlStateList.
LONG CheckChangeConsequences(HWND dialog, LONG changed, ControlStateRecord *list, WCHAR *text, DWORD capacity,
                             BOOL showMessages, LONG *hasList) {
  (void)dialog;
  // Both outputs are reset before the first early return, so a caller never sees results of an
  // earlier pass.
  if (hasList) *hasList = 0;
  if (list) list[0] = {};
  const ModelInfo *model = Model();
  const OEMDEV *block = WorkBlock();
  const SheetContext *ctx = PassContext();
  if (!model || !block || !list) return 0;
  const ConstraintFacts &f = PassFacts();
  ConstraintTableState &t = ProcessConstraintTable();
  bool header = text && text[0];
  LONG messages = 0, counted = 0;
  auto message = [&](int slot) {
    // Counted even when messages are off or there is no text buffer, because the list in step 9 is
    // built only if something was counted.
    ++counted;
    if (!showMessages || !text || !capacity) return;
    AppendPoolSlot(text, capacity, TextPool::ChgMessage, slot, header);
    messages = 1;
  };
  bool emf = model->EMFSpool && DeviceEmfSpool();
  bool wmkOrSeparator = Get("Watermark") || Get("SeparatePage");
  LONG overlayMode = model->SoftOverlay_DlgType;
  // 1. Staple and punch against the binding position.
  bool staple = false, punch = false;
  LONG stapleValue = 0, punchValue = 0;
  // The position is worth checking when 1046 itself changed or when the binding is automatic,
  // where other settings can move it.
  if (changed == 1046 || block->nBinding == kAutoBinding) {
    LONG position = GetBindingPosition(model, block->nOrientation, *block);
    // Needs the model's "PaperSizeTwice" entry as well as one of the listed changes or settings.
    // It makes the device's own check decide whether a message appears.
    bool twice = PaperListHas(model, "PaperSizeTwice") &&
                 (changed == 1230 || changed == 1286 || changed == 1296 || Get("Combination") || Get("AdhesiveBind") ||
                  Get("DoubleSides") == 4);
    auto finishing = [&](LONG entry, const char *onKey, LONG (*available)(const ModelInfo *, LONG, LONG, LONG *,
                                                                          const SheetContext *, LONG),
                         DeviceFinishingCheck changeMessage, LONG *replacement) {
      // Leaves out an entry that is missing, has no field, or carries a forced value other than
      // -1.
      if (entry < 0 || t.pEntries[entry].nForcedValue != -1 || !t.pEntries[entry].pField) return false;
      // The result is the number of the message to show, with 0 for no conflict; the value to
      // change to comes back through replacement.
      LONG slot = available(model, ReadConstraintValue(t.pEntries[entry].pField, entry), position, replacement, ctx,
                            changed);
      if (!slot) return false;
      // The message needs the finishing to be switched on, and AskDevice is called only when twice
      // is set.
      if (Get(onKey) && (!twice || AskDevice(changeMessage, ctx, changed))) message(slot);
      // Counts the conflict again apart from the message, so the replacement value reaches the
      // list even when no message was due.
      ++counted;
      return true;
    };
    const ConstraintServices &s = ProcessConstraintServices();
    staple = finishing(t.iStapleOp, "Staple", IsStapleAvailableOnDevice, s.changeMessageStaple, &stapleValue);
    punch = finishing(t.iHolePunchOp, "HolePunch", IsPunchAvailableOnDevice, s.changeMessagePunch, &punchValue);
  }
  // 2. Password copy with EMF spooling.
  if (changed == 2266 && f.bHost && !f.bNt6 && f.bLocal && model->CopyProtect == 2 && emf && Get("CopyProtect") &&
      Get("CopyProtect_op") == 2)
    message(168);
  // 3. Overlays, watermarks and separator pages against EMF spooling.
  if (f.bValid && f.bLocal && f.bHost) {
    if (f.bNt6) {
      // From NT 6 on a change of 2266 gives one message, 164 for overlay mode 2 and 153 otherwise.
      // The older branch below gives two: 163 and 164, or 152 and 153.
      if (changed == 2266 && DeviceEmfSpool()) message(overlayMode == 2 ? 164 : 153);
      if (changed == 1149 || changed == 1208 || changed == 1610) {
        // Overlay mode 2 keeps its state in "Overlay_Switch", where 2 is the value that conflicts;
        // the other modes use the plain "Overlay" setting.
        if (overlayMode == 2) {
          if (Get("Overlay_Switch") == 2 && wmkOrSeparator) message(162);
        } else if (Get("Overlay") && wmkOrSeparator) {
          message(160);
        }
      }
    } else if (changed == 2266 && DeviceEmfSpool()) {
      message(overlayMode == 2 ? 163 : 152);
      message(overlayMode == 2 ? 164 : 153);
    }
  }
  // 4. Secure print needs its text before EMF spooling.
  DeviceOptionBlock *options = DeviceOptions();
  if (changed == 2583 && f.bHost && f.bLocal && !f.bNt6 && DeviceEmfSpool() && options) {
    // Both ways to message 149 need an empty text. The first takes any non-zero FixSecurePrintMode
    // together with the device word, the second needs mode 2 and the device option enabled.
    bool empty = block->nSecurePrintPassLen == 0;
    if ((options->dwDeviceWord968 && model->FixSecurePrintMode && empty) ||
        (model->FixSecurePrintMode == 2 &&
         IsDeviceOptionValue(Selections(), ProcessConstraintTable().pDeviceOptions, "OpFixSecurePrint",
                             "EnaOpFixSecurePrint") &&
         empty))
      message(149);
  }
  // 5. Without facts: the overlay spooling and blank-page capabilities (the 2012 library has no blank-page check).
  const bool blankPageCheck = LibraryGeneration() != ModelGeneration::k2012;
  // Remembered because step 9 resets 2189 and 2190 separately, each only if its own message was
  // due.
  bool step5a = false, step5b = false;
  if (changed == 2266 && f.bHost && !f.bValid && emf && options) {
    // The comma keeps both actions under the one condition; splitting it into two statements needs
    // braces.
    if (model->Overlay && options->nDeviceWord962) message(157), step5a = true;
    if (options->nDeviceWord964) message(158), step5b = true;
    if (model->ChkBlankRatio && blankPageCheck) message(166);
  }
  // 6. Blank-page check with watermarks or separator pages.
  bool step6 = (changed == 1208 || changed == 1149) && f.bNt6 && blankPageCheck && model->ChkBlankRatio &&
               Get("ChkBlankRatio") && wmkOrSeparator;
  if (step6) message(167);
  // 7. Poster kinds against zoom.
  bool poster = Get("Nup") && Get("Nup_op") >= 7 && Get("Nup_op") <= 9 && model->Poster && !Get("Zoom");
  // The conflict is settled in favour of the control just changed: after 1227 or 1228 the list
  // clears 1779, while after 1779 it sets 1025 to 1.
  if (poster && (changed == 1227 || changed == 1228)) message(73);
  if (poster && changed == 1779) message(74);
  // 8. Device overlay pages.
  bool step8 = changed == 3168 && model->PrinterOverlay_MgrType == 2 && Get("Ovl_OtherPages") && Get("Ovl_Pages") != 2;
  if (step8) message(165);
  // 9. The control-state list.
  if (counted) {
    // The records are applied in the order they are added here. A control added to this list must
    // also be in kCombos or kChecks, or ApplyControlStateList skips it.
    if (staple) Add(list, 1047, stapleValue);
    if (punch) Add(list, 1050, punchValue);
    if (hasList) *hasList = staple || punch;
    // Not tied to the changed control: once anything was counted, an overlay together with a
    // watermark or separator page on NT 6 also clears 1205.
    if (f.bValid && f.bLocal && f.bHost && f.bNt6 && Get("Overlay") && wmkOrSeparator) Add(list, 1205, 0);
    if (changed == 2266) {
      if (step5a) Add(list, 2189, 0);
      if (step5b) Add(list, 2190, 0);
    }
    if (step6) Add(list, 2597, 0);
    if (poster && (changed == 1227 || changed == 1228)) Add(list, 1779, 0);
    if (poster && changed == 1779) Add(list, 1025, 1);
    if (step8) Add(list, 1272, 2);
    if (list[0].nControlId && hasList) *hasList = 1;
  }
  if (hasList && *hasList) return showMessages ? messages : 0;
  return messages;
}

// Gathers resets that need no question, judged from the current settings alone and not from the
// control that changed. The result is the list; the return value is 0 on every path.
LONG CollectSilentResets(HWND dialog, LONG changed, ControlStateRecord *list) {
  (void)dialog, (void)changed;
  if (!list) return 0;
  list[0] = {};
  const ModelInfo *model = Model();
  if (!model) return 0;
  const ConstraintFacts &f = PassFacts();
  bool emf = model->EMFSpool && DeviceEmfSpool();
  // Covers two cases with EMF spooling: no valid facts, which resets 1159 alone, and a local
  // printer before NT 6, which resets 1276 and 1205 too.
  if ((!f.bValid || (!f.bNt6 && f.bLocal)) && f.bHost && emf) {
    Add(list, 1159, 0);
    if (f.bValid) Add(list, 1276, 0), Add(list, 1205, 0);
  }
  if (f.bValid && f.bLocal && f.bHost && f.bNt6 && emf) Add(list, 1205, 0);
  if (model->SoftOverlay_DlgType == 2 && f.bHost) {
    // Switch value 1 is reset only before NT 6 with EMF spooling. Value 2 is reset with EMF
    // spooling on either system, and on NT 6 also when a watermark or separator page is set.
    LONG overlaySwitch = Get("Overlay_Switch");
    bool here = f.bValid && f.bLocal;
    if ((!f.bNt6 && here && emf && overlaySwitch == 1) || (here && emf && overlaySwitch == 2) ||
        (f.bNt6 && here && (Get("Watermark") || Get("SeparatePage")) && overlaySwitch == 2))
      Add(list, 3104, 0);
  }
  DeviceOptionBlock *options = DeviceOptions();
  if (f.bHost && f.bLocal && !f.bNt6 && options &&
      IsFixSecurePrintEnabled(nullptr, reinterpret_cast<const DeviceOptionSelections *>(&options->OptionCount), nullptr))
    Add(list, 2266, 0);
  return 0;
}

// Stores the value of each record that still fits the constraint table, then brings the dialog's
// control into line if it is there. Returns 1 once at least one value was stored.
LONG ApplyControlStateList(HWND dialog, LONG changed, const ControlStateRecord *list) {
  (void)changed;
  if (!list) return 0;
  // The two arrays decide how a control is shown and also which ones may be applied at all, since
  // a record in neither is passed over.
  static constexpr LONG kCombos[] = {1025, 1047, 1050, 1081, 1272, 3104};
  static constexpr LONG kChecks[] = {1159, 1205, 1276, 1779, 2189, 2190, 2266, 2597};
  ConstraintTableState &t = ProcessConstraintTable();
  LONG applied = 0;
  for (DWORD i = 0; i < kControlStateRecords && list[i].nControlId && list[i].nEntry; ++i) {
    const ControlStateRecord &r = list[i];
    LONG entry = r.nEntry - 1;
    // The entry must still exist and be bound to the same field as when the record was made;
    // otherwise the value could land in another setting.
    if (entry < 0 || entry >= t.nEntries || t.pEntries[entry].pField != r.pField) continue;
    bool combo = std::find(std::begin(kCombos), std::end(kCombos), r.nControlId) != std::end(kCombos);
    bool check = std::find(std::begin(kChecks), std::end(kChecks), r.nControlId) != std::end(kChecks) &&
                 (r.nControlId != 2597 || LibraryGeneration() != ModelGeneration::k2012);
    if (!combo && !check) continue;
    // Stored before the dialog is looked at, so a setting whose control is on no open page still
    // changes.
    StoreConstraintValue(entry, r.pField, r.nValue);
    applied = 1;
    HWND c = IsEntryOnDialog(entry, dialog) ? GetDlgItem(dialog, r.nControlId) : nullptr;
    if (!c) continue;
    if (check) {
      CheckDlgButton(dialog, r.nControlId, r.nValue ? BST_CHECKED : BST_UNCHECKED);
      continue;
    }
    LRESULT n = SendMessageW(c, CB_GETCOUNT, 0, 0);
    // Finds the row by its item data, because a row's index need not equal its value. Without a
    // match the selection stays as it was, and a CB_ERR count of -1 skips the loop.
    for (LRESULT k = 0; k < n; ++k)
      if (static_cast<LONG>(SendMessageW(c, CB_GETITEMDATA, k, 0)) == r.nValue) {
        // CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so this selection does not come back as
        // a user's change.
        SendMessageW(c, CB_SETCURSEL, k, 0);
        break;
      }
  }
  return applied;
}
