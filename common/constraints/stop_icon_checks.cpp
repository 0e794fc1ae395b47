// The stop-icon explanations that depend on printer facts, model settings, device options and list contents:
// one table row per icon, each a condition giving the lines (ToolChipStr slots) it adds.
#include <commctrl.h>

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "check_support.h"
#include "constraint_checks.h"
#include "constraint_table.h"
#include "device_options.h"
#include "model_generation.h"

using namespace qv::checks;
using qv::stores::PoolText;
using qv::stores::TextPool;

// ---- The rows' lines ----

namespace {

// Keyed by the row's address, so a row must stay where it is between adding lines and
// ResetTipMessages. Each list holds the slots already in that row's tip, in the order added;
// header slots are not in it.
std::map<const StopIconRow *, std::vector<LONG>> g_rowMessages;

// One tip for a pair of control and option value. The text buffer gets its full kStopIconTipChars
// length when the tip is made and is not resized afterwards, so its address holds as long as the
// tip does.
struct OptionTip {
  LONG controlId, value;
  std::vector<WCHAR> text;
  std::vector<LONG> ids;
};
// A list, because adding a tip leaves the existing ones in place and keeps the text pointers
// handed out by OptionTooltipText good.
std::list<OptionTip> g_optionTips;

// The line is copied into a writable buffer because the escapes are expanded in place before it is
// appended. The capacity counts characters, not bytes.
void AppendText(WCHAR *text, DWORD capacity, std::u16string line) {
  std::vector<WCHAR> copy(line.begin(), line.end());
  // The string's iterators stop before its terminator, and the calls below get no length, so the
  // zero has to be added here.
  copy.push_back(0);
  ExpandNewlineEscapes(copy.data());
  AppendHintLine(text, capacity, copy.data());
}

// Adds a line the row has not had; headers are kept apart from the message count.
void AddLine(StopIconRow *row, int slot, int headerSlot, std::u16string line) {
  if (!row) return;
  std::vector<LONG> &ids = g_rowMessages[row];
  // A repeated slot, or one past kStopIconMessagesMax, is dropped before the header is looked at,
  // so a refused line cannot leave a header standing alone in the tip.
  if (std::find(ids.begin(), ids.end(), slot) != ids.end() || ids.size() >= kStopIconMessagesMax) return;
  ids.push_back(slot);
  // Each header appears once per row, tracked by one bit: header 1 uses bit 0 and header 9 uses
  // bit 8, value 256. The limit of 31 keeps the shift below the sign bit of a LONG. Header 0 means
  // the line has none.
  if (headerSlot > 0 && headerSlot <= 31 && !(row->nHeaderFlags & (1L << (headerSlot - 1)))) {
    AppendText(row->szTip, kStopIconTipChars, PoolText(TextPool::ToolChip, headerSlot));
    row->nHeaderFlags |= 1L << (headerSlot - 1);
  }
  AppendText(row->szTip, kStopIconTipChars, std::move(line));
}

}  // namespace

// Clears the record of slots but leaves szTip and nHeaderFlags in the rows. Text that is kept
// across this call gets the same lines appended a second time by the next pass.
void qv::checks::ResetTipMessages() { g_rowMessages.clear(); }

void qv::checks::AddTipLine(StopIconRow *row, int slot, int headerSlot) {
  AddLine(row, slot, headerSlot, PoolText(TextPool::ToolChip, slot));
}

// Collects lines for one option of a control, making its tip on first use. The same duplicate and
// count limits apply as for icon rows, but there are no headers.
void AppendOptionTooltip(LONG controlId, LONG optionValue, LONG slot) {
  auto it = std::find_if(g_optionTips.begin(), g_optionTips.end(),
                         [&](const OptionTip &t) { return t.controlId == controlId && t.value == optionValue; });
  if (it == g_optionTips.end()) {
    // The zero-filled buffer reads as an empty string, which the first append needs as its
    // starting point.
    g_optionTips.push_back({controlId, optionValue, std::vector<WCHAR>(kStopIconTipChars, 0), {}});
    it = std::prev(g_optionTips.end());
  }
  if (std::find(it->ids.begin(), it->ids.end(), slot) != it->ids.end() || it->ids.size() >= kStopIconMessagesMax)
    return;
  it->ids.push_back(slot);
  AppendText(it->text.data(), kStopIconTipChars, PoolText(TextPool::ToolChip, slot));
}

// Returns null when the pair has no tip. The pointer leads into the stored tip: later lines show
// up through it, and it dies with FreeOptionTooltips.
const WCHAR *OptionTooltipText(LONG controlId, LONG optionValue) {
  for (const OptionTip &t : g_optionTips)
    if (t.controlId == controlId && t.value == optionValue) return t.text.data();
  return nullptr;
}

void FreeOptionTooltips() { g_optionTips.clear(); }

// ---- Tooltip windows ----

HWND EnsureStopIconTooltip(HWND dialog, StopIconRow *row) {
  if (!dialog || !row) return nullptr;
  HWND icon = GetDlgItem(dialog, row->nIconControl);
  if (!icon) return nullptr;
  // A window the page or its sheet made for the row is kept.
  if (row->hTooltip && IsWindow(row->hTooltip)) {
    HWND owner = GetWindow(row->hTooltip, GW_OWNER);
    // A popup created for a child page is owned by that page's top-level window, so the owner may
    // be the sheet and not the dialog itself. Testing for equality alone would make a new window
    // on each call for such a page.
    if (owner && (owner == dialog || IsChild(owner, dialog))) return row->hTooltip;
  }
  // The old window went with its dialog (or was never made).
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};  // the tooltip class
  InitCommonControlsEx(&classes);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
  if (!tip) return row->hTooltip = nullptr;
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  // Subclassing lets the tooltip see the icon's mouse messages by itself, so the dialog does not
  // have to relay them.
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = icon;
  tool.uId = 0;
  // The tool is a rectangle in the icon's client coordinates, taken at this moment; it does not
  // follow a later change of the icon's size.
  GetClientRect(icon, &tool.rect);
  tool.lpszText = row->szTip;
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return row->hTooltip = tip;
}

// ---- The checks ----

namespace {

// What one check may look at, built afresh for each matching row. The model is not null here
// because EvaluateStopIconChecks leaves early without one; ui() and selections() can return null.
struct IconContext {
  HWND dialog;
  StopIconRow *row;
  const ModelInfo *m;
  const ConstraintFacts &f;
  const SheetContext *ctx;
  void line(int slot, int header = 0) const { AddTipLine(row, slot, header); }
  // Lets a check pass over a slot without text, which would otherwise use up a message, bring in
  // its header and mark the row pending.
  bool hasText(int slot) const { return !PoolText(TextPool::ToolChip, slot).empty(); }
  bool emf() const { return m->EMFSpool && DeviceEmfSpool(); }
  bool booklet() const { return m->BookletPrint && (Get("DoubleSides") == 3 || Get("DoubleSides") == 4); }
  // Gives 0 without a work block, so a test such as "not 2" holds in that case while a test for 1
  // fails.
  LONG colorMode() const { const OEMDEV *b = WorkBlock(); return b ? b->nColorMode : 0; }
  const SheetUiState *ui() const { return ctx ? GetSheetUiState(ctx) : nullptr; }
  // The control may be a list box or a combo box, so the second message is tried when the first
  // gives no positive count. A missing control or an error result counts as 0.
  LONG listCount(LONG id) const {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    LRESULT n = SendMessageW(c, LB_GETCOUNT, 0, 0);
    if (n <= 0) n = SendMessageW(c, CB_GETCOUNT, 0, 0);
    return n < 0 ? 0 : static_cast<LONG>(n);
  }
  bool dlManager() const {
    // The service pointer may be null; that counts as not installed.
    auto f = ProcessConstraintServices().isInstalledDLManager;
    return f && f();
  }
  const DeviceOptionSelections *selections() const {
    DeviceOptionBlock *o = DeviceOptions();
    // Views the block from OptionCount onward as a DeviceOptionSelections, so the fields that
    // follow OptionCount must keep the same layout as that structure.
    return o ? reinterpret_cast<const DeviceOptionSelections *>(&o->OptionCount) : nullptr;
  }
  bool deviceOption(const char *option, const char *value) const {
    return IsDeviceOptionValue(selections(), ProcessConstraintTable().pDeviceOptions, option, value);
  }
};

// Lines of the watermark and overlay page for NT 6.0 spooling: header 1, then EMF, watermark, separator.
void SpoolingLines(const IconContext &c, bool emfNeedsText) {
  if (c.emf() && (!emfNeedsText || c.hasText(304))) c.line(304, 1);
  if (c.f.bNt6 && Get("Watermark")) c.line(312, 1);
  if (c.f.bNt6 && Get("SeparatePage")) c.line(314, 1);
}

// Gives -1 when the model's MediaType list lacks the option.
LONG MediaValue(const char *option) {
  OptionItemHead *o = FindOptionItem(u"MediaType", option);
  return o ? o->nValue : -1;
}

// Icon 1154: transparencies interleaved without collation on several copies; the interleave is turned off
// through its entry and check box so the control shows what the block holds.
void TransparencyInterleave(const IconContext &c) {
  if (!c.m->OHP_Interleave) return;
  LONG media = Get("MediaType", -1);
  // The negative test must come first: MediaValue also gives -1 for an option the model lacks, and
  // an unset medium would then match it.
  if (media < 0 || (media != MediaValue("OHP") && media != MediaValue("OHP2"))) return;
  if (Get("Collate") || Get("Copies") < 2) return;
  c.line(132);
  LONG e = EntryOf("OHP_Interleave");
  ConstraintEntry *entry = e >= 0 ? &ProcessConstraintTable().pEntries[e] : nullptr;
  // StoreConstraintValue would ignore such an entry by itself, but the check box below would still
  // be cleared and no longer match the block.
  if (!entry || !entry->pField || entry->bReadOnly) return;
  StoreConstraintValue(e, entry->pField, 0);
  if (IsEntryOnDialog(e, c.dialog)) CheckDlgButton(c.dialog, entry->nControlId, BST_UNCHECKED);
}

// Icon 2216: the watermark's reduced resolution and size (the model record's values the pages' fitting writes)
// in its text when both are set; a text whose directives do not fit two numbers is shown as it stands.
void ModelValuesLine(const IconContext &c) {
  LONG a = c.m->nPageValue1, b = c.m->nPageValue2;
  // Both values must be positive. With 300 and 0, for example, the formatted line is skipped and
  // the separate reasons below are tried instead.
  if (a > 0 && b > 0) {
    std::u16string format = PoolText(TextPool::ToolChip, 164);
    // Goes to AddLine directly because AddTipLine would load slot 164 again and show it without
    // its numbers.
    AddLine(c.row, 164, 0, qv::format_or_verbatim(format, {qv::FormatArg(a), qv::FormatArg(b)}));
    return;
  }
  if (c.colorMode() == 1 && !c.f.bMono) c.line(152);
  if (c.emf()) c.line(153);
  if (c.booklet()) c.line(154);
}

// A row for a single icon leaves the second id at 0, which EvaluateStopIconChecks cannot match
// since a zero icon id ends its table.
struct IconCheck {
  LONG icons[2];
  void (*check)(const IconContext &c);
};

const IconCheck kIconChecks[] = {
    {{1108}, [](const IconContext &c) {
       // The option's number comes from the model's list, so it is looked up by name. If the list
       // has no such option, the line is given for any tray.
       OptionItemHead *autoTray = FindOptionItem(u"InTray", "InTrayAuto");
       if (c.m->Dlg_MediaType && (!autoTray || Get("InTray") != autoTray->nValue)) c.line(40);
     }},
    {{1113}, [](const IconContext &c) { if (!c.f.bHost && c.booklet()) c.line(154); }},
    {{1119}, [](const IconContext &c) {
       LONG match = Get("ColorSetting");
       if (c.f.bHost && match != 8) c.line(252);
       if (!c.f.bHost && match != 7 && match != 8) c.line(251);
     }},
    {{1140}, [](const IconContext &c) {
       if (c.f.bHost && c.emf() && !c.f.bNt6 && c.f.bLocal && c.hasText(315)) c.line(315, 8);
     }},
    {{1153}, [](const IconContext &c) {
       LONG d = Get("DoubleSides");
       if (c.m->PICover && (d == 3 || d == 4) && Get("FrontCover") && Get("BackCover")) c.line(131);
     }},
    {{1154}, TransparencyInterleave},
    {{1158}, [](const IconContext &c) {
       if (c.m->SeparatePagePrintByDriver && c.f.bHost && c.f.bValid && !c.f.bNt6 && c.f.bLocal && c.hasText(311))
         c.line(311);
     }},
    {{1192}, [](const IconContext &c) {
       if (c.m->Overlay && c.m->SoftOverlay_DlgType != 1 && c.m->SoftOverlay_DlgType != 2 && !c.dlManager())
         c.line(205);
     }},
    {{1219}, [](const IconContext &c) {
       if (!(c.f.bValid && c.f.bLocal && c.f.bHost)) return;
       SpoolingLines(c, true);
       if (c.colorMode() == 1 && !c.f.bMono && c.booklet()) {
         c.line(155);
         c.line(156);
         c.line(Get("Overlay_Switch") == 2 ? 158 : 157);
       }
     }},
    {{1399}, [](const IconContext &c) {
       if (Get("DoubleSides") == 1) c.line(91);
       else if (Get("BindShift_Same")) c.line(90);
     }},
    {{1425}, [](const IconContext &c) { if (Get("DoubleSides") == 1) c.line(101); }},
    {{1530}, [](const IconContext &c) { if (!c.m->ColAdj_DLMgr && !c.dlManager()) c.line(205); }},
    {{1548}, [](const IconContext &c) { if (c.listCount(1547) == 10) c.line(292); }},
    {{1929}, [](const IconContext &c) { if (c.listCount(1907) > 19) c.line(4); }},
    {{2214}, [](const IconContext &c) {
       if (c.f.bHost && c.emf() && (!c.f.bValid || (!c.f.bNt6 && c.f.bLocal))) c.line(304, 1);
     }},
    {{2215}, [](const IconContext &) {}},
    {{2216}, ModelValuesLine},
    {{2217}, [](const IconContext &c) {
       const SheetUiState *ui = c.ui();
       if (!ui) return;
       LONG shared = ui->nPublicWatermarks, own = ui->nPrivateWatermarks;
       // An administrator gets the line when both lists are full, since room in either is enough;
       // other users are judged by their own list alone.
       if (c.f.bAdmin && shared >= kPublicWatermarkMax && own >= kPrivateWatermarkMax) c.line(182);
       if (!c.f.bAdmin && own >= kPrivateWatermarkMax) c.line(183);
     }},
    {{2220}, [](const IconContext &c) { if (c.m->Dlg_ColorSetting && c.colorMode() != 2) c.line(250); }},
    {{2221}, [](const IconContext &c) {
       // The fallback of -1 keeps a setting without a value from passing for 0 and bringing up the
       // line.
       if (Get("ColAdj_Object", -1) == 1 && Get("ColAdj_EachObject_op", -1) == 0) c.line(270);
     }},
    {{2222}, [](const IconContext &c) {
       const SheetUiState *ui = c.ui();
       if (DeviceOptions() && DeviceOptions()->Tallyview == 0 && ui && !ui->szPrinterHost[0]) c.line(282);
     }},
    {{2223}, [](const IconContext &c) { if (c.booklet()) c.line(73); }},
    {{2224}, [](const IconContext &c) { if (c.booklet()) c.line(74); }},
    {{2262}, [](const IconContext &c) { c.line(303); }},
    {{2264}, [](const IconContext &c) { c.line(302); }},
    {{2354}, [](const IconContext &c) { if (c.m->PrintWithBlack && c.colorMode() != 1) c.line(271, 1); }},
    {{2501}, [](const IconContext &c) {
       HWND e = GetDlgItem(c.dialog, 1218);
       // Reads the live enabled state of control 1218, so that control must be enabled or disabled
       // before the checks run.
       if (c.m->EmailNotify && e && IsWindowEnabled(e)) c.line(301);
     }},
    {{2502}, [](const IconContext &c) {
       if (!c.f.bHost || !c.emf()) return;
       // The same slot appears under header 2 or 3 by case. With bValid set, a local printer on NT
       // 6.0 gets neither, and a printer that is not local gets header 3.
       if (!c.f.bValid || (!c.f.bNt6 && c.f.bLocal)) c.line(315, 2);
       else if (!c.f.bLocal) c.line(315, 3);
     }},
    {{2503}, [](const IconContext &c) {
       if (!c.f.bHost || !c.emf()) return;
       if (c.f.bLocal && !c.f.bNt6 && c.hasText(329)) c.line(329, 9);
       DeviceOptionBlock *o = DeviceOptions();
       if (c.m->FixSecurePrintMode == 1 && o && o->dwDeviceWord968) c.line(326, 1);
       if (c.m->FixSecurePrintMode == 2 && c.deviceOption("OpFixSecurePrint", "EnaOpFixSecurePrint")) c.line(327, 1);
     }},
    {{2504}, [](const IconContext &c) {
       if (c.f.bHost && (!c.f.bValid || (!c.f.bNt6 && c.f.bLocal)) && c.emf() && c.m->UserAuthentication)
         c.line(315, 2);
     }},
    {{2523}, [](const IconContext &c) {
       if (c.f.bValid && c.f.bLocal && !c.f.bNt6 && c.hasText(311)) c.line(311);
     }},
    {{2533}, [](const IconContext &c) {
       if (c.f.bValid && !c.f.bNt6 && c.f.bLocal && c.f.bHost && c.m->Overlay && c.emf() && c.hasText(304))
         c.line(304, 1);
     }},
    {{2544}, [](const IconContext &c) {
       if (c.f.bHost && c.m->ColorSeparation && c.colorMode() == 1) c.line(254, 2);
     }},
    {{2563}, [](const IconContext &c) {
       LONG id = static_cast<LONG>(GetWindowLongPtrW(c.dialog, GWLP_ID));
       // Exactly one of the two lines is given. Only a result of 1 counts as restricted; other
       // return values lead to 342.
       c.line(IsControlRestricted(id, 2551) == 1 || IsControlRestricted(id, 2555) == 1 ? 340 : 342);
     }},
    {{2596}, [](const IconContext &c) {
       if (c.f.bHost && LibraryGeneration() != ModelGeneration::k2012) SpoolingLines(c, false);
     }},
    // Trapping and black overprint beside 3156 and 3157: the 2012 library's pages, off the UI driver's sheets.
    {{3159}, [](const IconContext &c) {
       if (LibraryGeneration() == ModelGeneration::k2012 && !c.f.bHost && c.m->AutoTrapping && c.colorMode() == 1)
         c.line(254, 2);
     }},
    {{3160}, [](const IconContext &c) {
       if (LibraryGeneration() == ModelGeneration::k2012 && !c.f.bHost && c.m->BlackOverPrint && c.colorMode() == 1)
         c.line(254, 2);
     }},
    {{3105}, [](const IconContext &c) {
       if (c.m->SoftOverlay_DlgType != 2 || Get("Overlay_Switch") != 2) return;
       if (c.colorMode() == 1 && !c.f.bMono) c.line(155);
       const SheetUiState *ui = c.ui();
       if (!ui || !ui->overlayList) c.line(323);
     }},
    {{3179}, [](const IconContext &c) {
       if (c.m->CopyProtect == 2 && Get("CopyProtect_op") != 2) c.line(230, 1);
     }},
    {{3205, 3208}, [](const IconContext &c) {
       if (c.m->CopyProtect == 2 && Get("CopyProtect_op") == 4) c.line(231, 2);
     }},
    {{3221}, [](const IconContext &c) {
       if (c.m->CopyProtect == 2 && Get("CopyProtect_op") == 4) c.line(231, 2);
     }},
};

}  // namespace

// Lists the icon ids that have a check, leaving out the zero second places; the row for 3205 and
// 3208 gives two ids.
std::vector<LONG> StopIconCheckIds() {
  std::vector<LONG> ids;
  for (const IconCheck &c : kIconChecks)
    for (LONG id : c.icons)
      if (id) ids.push_back(id);
  return ids;
}

// Runs the checks for the icons present on the dialog and returns 1 on every path, even when an
// argument or the model is null, so the result says nothing about lines added.
LONG EvaluateStopIconChecks(HWND dialog, StopIconRow *table) {
  const ModelInfo *model = Model();
  if (!dialog || !table || !model) return 1;
  for (StopIconRow *row = table; row->nIconControl; ++row) {
    if (!GetDlgItem(dialog, row->nIconControl)) continue;
    for (const IconCheck &check : kIconChecks) {
      if (check.icons[0] != row->nIconControl && check.icons[1] != row->nIconControl) continue;
      // The count before and after tells whether the check added something. A slot the row already
      // had leaves it unchanged, so bPending is then not set; nothing here clears bPending.
      size_t before = g_rowMessages[row].size();
      IconContext c{dialog, row, model, PassFacts(), PassContext()};
      check.check(c);
      if (g_rowMessages[row].size() != before) row->bPending = 1;
    }
  }
  return 1;
}
