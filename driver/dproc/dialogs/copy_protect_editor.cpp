/*
 * Runs two tabbed copy-protect editors and their density dialogs on the sheet's work block. An
 * editor creates its two pages as child dialogs, shows one at a time, and sends the page a leave
 * message before a tab change or OK, which the page can refuse. Pages fill their controls from the
 * block when shown and store most changes as they are made, through RunDialogChange, so that the
 * rules can object. Which controls, lists and fields a window uses comes from constant layout
 * tables attached to it as window properties; these must be set before the frame handles
 * WM_INITDIALOG.
 */
#include "copy_protect_editor.h"

#include <commctrl.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "auth_dialogs.h"
#include "constraint_table.h"
#include "copy_protect_lists.h"
#include "date_time_format_dialog.h"
#include "input_rules.h"
#include "mono_driver.h"
#include "option_rows.h"
#include "setting_dialog.h"
#include "share_number_dialog.h"

namespace {

constexpr int kTabs = 2125;
// Print-item page.
constexpr int kSize = 2142, kAngle = 2144, kReflect = 2581;
// Composite-method page.
constexpr int kCompositeSample = 2146, kCopyProtectRadio = 2147, kStampRadio = 2148, kEffect = 2151, kPlacement = 2153, kPattern = 2155,
              kCpColor = 2157, kSsPlacement = 2161, kSsColor = 2105, kCpDensity = 2158, kSsDensity = 2164;
// Window properties carry the state of a window: the page handles, the item last unticked and the
// layout table it works with. They are taken off again when the window is destroyed.
constexpr const char16_t *kPagesProperty = u"qv.cpe.pages", *kLastUncheckedProperty = u"qv.cpe.last",
                         *kItemLayoutProperty = u"qv.cpe.items", *kEditorLayoutProperty = u"qv.cpe.editor";
// The copy-guard editor and its detail page.
constexpr int kGuardTabs = 3177, kGuardFrame = 3178, kGuardKinds = 3175, kGuardPassword = 3174,
              kDetailAngle = 3195, kDetailSize = 3197, kDetailColor = 3200, kDetailDensity = 3201,
              kDetailPlacement = 3204, kDetailPattern = 3207, kDetailEffect = 3210;

// The print-item page of either editor: its item checks (string, date/time, serial, share and job number) and
// the controls that go with them.
struct ItemLayout {
  int templateId;
  // The order is fixed: ItemField turns a place in this array into a flag of the block, so
  // swapping two ids would store the wrong item.
  int checks[5];
  int strings, formatLabel, formatText, formatEdit, startLabel, startText, shareEdit, reflect;
  StampList list;
  bool textSettings;  // text size and angle are on this page
  bool reducible;     // dialog type 2 hides share and job number
};
const ItemLayout kCpeItems = {kCopyProtectItemTemplate, {2128, 2130, 2134, 2135, 2139}, 2129, 2131, 2132, 2133,
                              2136, 2137, 2138, kReflect, StampList::kCpeString, true, true};
const ItemLayout kCseItems = {kCopyGuardTypeTemplate, {3180, 3182, 3186, 3188, 3192}, 3181, 3183, 3184, 3185,
                              3189, 3190, 3191, 3193, StampList::kCseString, false, false};
const ItemLayout &ItemLayoutOf(HWND page) {
  // Without the property the page is taken for the one of the copy-protect editor.
  const auto *l = static_cast<const ItemLayout *>(GetPropW(page, kItemLayoutProperty));
  return l ? *l : kCpeItems;
}

// Indexes into the static table of RowsOf. kRowLists stands last and so gives the number of lists;
// a new list has to go before it.
enum Rows {
  kSizeRows, kAngleRows, kEffectRows, kPlacementRows, kCpColorRows, kSsPlacementRows, kSsColorRows,
  kCseSizeRows, kCseAngleRows, kCseEffectRows, kCsePlacementRows, kCseColorRows, kRowLists
};

const OptionItem *RowsOf(Rows list) {
  // Four places for at most three rows: the zeroed place left over has an empty key, which ends
  // the list.
  static OptionItem rows[kRowLists][4];
  // The initialiser of this static runs once, on the first call; later calls return the finished
  // rows. Inside it the order matters: the rows are built, copied for the copy-guard editor, and
  // then given the model's texts, which are looked up separately for the CPE and the CSE lists.
  static const bool loaded = [] {
    // The number is the value stored in the block and not the place in the list: Large is stored
    // as 3 although its index is 2, and the colours below are 1, 6 and 7.
    const OptionRowSpec size[] = {{"CPE_TextSize_Small", 0, u"Small"}, {"CPE_TextSize_Normal", 1, u"Normal"},
                                  {"CPE_TextSize_Large", 3, u"Large"}};
    const OptionRowSpec angle[] = {{"CPE_TextAngle_P45", 0, u"+45 degrees"}, {"CPE_TextAngle_0", 1, u"0 degrees"},
                                   {"CPE_TextAngle_M45", 2, u"-45 degrees"}};
    const OptionRowSpec effect[] = {{"CPE_CP_EmbossText", 0, u"Emboss Text"},
                                    {"CPE_CP_EmbossBackground", 1, u"Emboss Background"}};
    const OptionRowSpec placement[] = {{"CPE_CP_Front", 0, u"Front"}, {"CPE_CP_Back", 1, u"Back"}};
    const OptionRowSpec cpColor[] = {{"CPE_CP_Black", 1, u"Black"}, {"CPE_CP_Magenta", 6, u"Magenta"},
                                     {"CPE_CP_Cyan", 7, u"Cyan"}};
    const OptionRowSpec ssPlacement[] = {{"CPE_SS_Front", 0, u"Front"}, {"CPE_SS_Back", 1, u"Back"}};
    const OptionRowSpec ssColor[] = {{"CPE_SS_Black", 1, u"Black"}, {"CPE_SS_Magenta", 6, u"Magenta"},
                                     {"CPE_SS_Cyan", 7, u"Cyan"}};
    BuildOptionRows(rows[kSizeRows], size, 3);
    BuildOptionRows(rows[kAngleRows], angle, 3);
    BuildOptionRows(rows[kEffectRows], effect, 2);
    BuildOptionRows(rows[kPlacementRows], placement, 2);
    BuildOptionRows(rows[kCpColorRows], cpColor, 3);
    BuildOptionRows(rows[kSsPlacementRows], ssPlacement, 2);
    BuildOptionRows(rows[kSsColorRows], ssColor, 3);
    // The copy-guard editor's lists: the same rows under the prefix CSE_.
    for (auto [from, to] : {std::pair{kSizeRows, kCseSizeRows}, std::pair{kAngleRows, kCseAngleRows},
                            std::pair{kEffectRows, kCseEffectRows}, std::pair{kPlacementRows, kCsePlacementRows},
                            std::pair{kCpColorRows, kCseColorRows}}) {
      std::memcpy(rows[to], rows[from], sizeof rows[from]);
      // Overwrites the first three letters in place, so CPE_TextSize_Small becomes
      // CSE_TextSize_Small. The loop ends at the row with the empty key.
      for (OptionItem *r = rows[to]; r->head.szKey[0]; ++r) std::memcpy(r->head.szKey, "CSE", 3);
    }
    LoadOptionRowTexts({{"CPE_TextSize", rows[kSizeRows]}, {"CPE_TextAngle", rows[kAngleRows]},
                        {"CPE_CP_Effect", rows[kEffectRows]}, {"CPE_CP_Placement", rows[kPlacementRows]},
                        {"CPE_CP_Color", rows[kCpColorRows]}, {"CPE_SS_Placement", rows[kSsPlacementRows]},
                        {"CPE_SS_Color", rows[kSsColorRows]}, {"CSE_TextSize", rows[kCseSizeRows]},
                        {"CSE_TextAngle", rows[kCseAngleRows]}, {"CSE_CP_Effect", rows[kCseEffectRows]},
                        {"CSE_CP_Placement", rows[kCsePlacementRows]}, {"CSE_CP_Color", rows[kCseColorRows]}});
    return true;
  }();
  (void)loaded;
  return rows[list];
}

// Addresses a block field by offset and byte width, so that tables can name fields of different
// types. The width has to equal the size of the field: one too large would also overwrite the
// neighbour.
BlockField At(OEMDEV &b, size_t offset, int width) { return {reinterpret_cast<BYTE *>(&b) + offset, width}; }

// A list and the field its value goes to.
struct ListField {
  int combo;
  Rows rows;
  size_t offset;
  int width;
};
const ListField kItemLists[] = {{kSize, kSizeRows, offsetof(OEMDEV, nPatternSize), 1},
                                {kAngle, kAngleRows, offsetof(OEMDEV, nAngle), 2}};
const ListField kPatternLists[] = {{kEffect, kEffectRows, offsetof(OEMDEV, nPattern), 1},
                                   {kPlacement, kPlacementRows, offsetof(OEMDEV, nCPE_CP_Placement), 1},
                                   {kCpColor, kCpColorRows, offsetof(OEMDEV, nCPE_CP_Color), 2},
                                   {kSsPlacement, kSsPlacementRows, offsetof(OEMDEV, nCPE_SS_Placement), 1},
                                   {kSsColor, kSsColorRows, offsetof(OEMDEV, nCPE_SS_Color), 2}};

void FillLists(HWND page, OEMDEV &b, std::initializer_list<ListField> lists) {
  for (const ListField &l : lists) {
    // The rows go in before the selection, because the stored value is looked for among the rows
    // of the filled list.
    FillOptionCombo(page, l.combo, RowsOf(l.rows));
    SelectOptionValue(page, l.combo, At(b, l.offset, l.width).get());
  }
}

// A list's change stores at once; a refusal puts the old value back.
bool ListChange(HWND page, OEMDEV &b, const ListField &l) {
  // No selected row means there is nothing to store, and the block stays as it is.
  const OptionItem *row = SelectedOptionRow(page, l.combo);
  if (!row) return false;
  const BlockField f = At(b, l.offset, l.width);
  // The callback selects from the field and not from the row just picked, so after a refusal the
  // list goes back to the value the block then holds.
  RunDialogChange(page, l.combo, f, row->head.nValue, [&] { SelectOptionValue(page, l.combo, f.get()); });
  return true;
}

// Serves the editor and its pages alike. Two of the rows carry the template id of a page instead
// of a control id; TabLabel searches for these to name the tabs.
std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kCopyProtectEditorTemplate, "Dlg_CopyProtectEdit"), row(kCopyProtectItemTemplate, "CPE_PrintItem"),
          row(2127, "CPE_Type"), row(2128, "CPE_String"), row(2130, "CPE_DateTime"),
          row(2131, "CPE_DateTimeFormat"), row(2133, "CPE_DateTimeEdit"), row(2134, "CPE_SerialNumber"),
          row(2135, "CPE_DistributionNumber"), row(2136, "CPE_StartNumber"), row(2138, "CPE_DistributionNumEdit"),
          row(2139, "CPE_JobNumber"), row(2140, "CPE_TextSetting"), row(2141, "CPE_TextSize"),
          row(2143, "CPE_TextAngle"), row(kCopyProtectPatternTemplate, "CPE_CompositeMethod"),
          row(2147, "CPE_CopyProtect"), row(2148, "CPE_Stamp"), row(2149, "CPE_CopyProtectSetting"),
          row(2150, "CPE_CP_Effect"), row(2152, "CPE_CP_Placement"), row(2154, "CPE_CP_Pattern"),
          row(2156, "CPE_CP_Color"), row(2158, "CPE_CP_ColorSetting"), row(2159, "CPE_StampSetting"),
          row(2160, "CPE_SS_Placement"), row(2162, "CPE_SS_Color"), row(2164, "CPE_SS_ColorSetting"),
          row(2581, "CPE_RefreshOption"), row(1032, "CPE_Printitem_Default")};
}

// ---- The print-item page ----

BlockField ItemField(OEMDEV &b, const ItemLayout &l, int check) {
  // Compares with the layout's ids in their fixed order. Whatever matches none of the first four
  // is taken as the job number, so callers must pass an id from checks.
  if (check == l.checks[0]) return Field(b.bStamp);
  if (check == l.checks[1]) return Field(b.bTimeDate);
  if (check == l.checks[2]) return Field(b.bSerialNo);
  if (check == l.checks[3]) return Field(b.bDistributionNumber);
  return Field(b.bJobNumber);
}

// The id is kept in the handle value itself, and nothing is allocated. A missing property reads as
// 0 and a page without an unticked item holds -1, so a value above 0 is needed for a control id.
int LastUnchecked(HWND page) { return int(reinterpret_cast<INT_PTR>(GetPropW(page, kLastUncheckedProperty))); }
void SetLastUnchecked(HWND page, int id) { SetPropW(page, kLastUncheckedProperty, reinterpret_cast<HANDLE>(INT_PTR(id))); }

// Dialog type 2 prints neither share nor job number.
bool ReducedItems(const ItemLayout &l) {
  const ModelInfo *m = PageModel();
  return l.reducible && m && m->CopyProtect_DlgType == 2;
}

void ItemEnabling(HWND page, const OEMDEV &b) {
  const ItemLayout &l = ItemLayoutOf(page);
  EnableShownControl(page, l.strings, b.bStamp != 0);
  for (int id : {l.formatLabel, l.formatText, l.formatEdit}) EnableShownControl(page, id, b.bTimeDate != 0);
  for (int id : {l.startLabel, l.startText, l.shareEdit}) EnableShownControl(page, id, b.bDistributionNumber != 0);
  // This comes last because the loop above may have enabled the share-number controls, which the
  // reduced form hides and disables whatever the block says.
  if (ReducedItems(l))
    for (int id : {2230, 2135, 2136, 2137, 2138, 2139}) {
      ShowWindow(GetDlgItem(page, id), SW_HIDE);
      EnableWindow(GetDlgItem(page, id), FALSE);
    }
}

std::u16string FormatText(const OEMDEV &b) {
  const OEMDevTimeFormat f = b.CP_DateTime;  // a copy: the packed block is not aligned for a reference
  const OptionItem *date = FindFormatRow(DateFormatRows(), f.wDateFormat);
  const OptionItem *time = FindFormatRow(TimeFormatRows(), f.wTimeFormat);
  // An unknown format code gives an empty text, on which ShowFormat leaves the control as it was.
  if (!date || !time) return {};
  return DateTimePreviewText(date->szText, time->szText, f.bTimeFormat != 0);
}

void ShowFormat(HWND page, const OEMDEV &b) {
  const std::u16string text = FormatText(b);
  if (!text.empty()) SetDlgItemTextW(page, ItemLayoutOf(page).formatText, reinterpret_cast<LPCWSTR>(text.c_str()));
}
void ShowStart(HWND page, const OEMDEV &b) {
  const std::u16string text = ShareNumberPreview(b.dwStartNumber, b.bDigit == 0);
  SetDlgItemTextW(page, ItemLayoutOf(page).startText, reinterpret_cast<LPCWSTR>(text.c_str()));
}

void ItemFill(HWND page, const SheetContext *ctx) {
  // Runs at the start and again when the page is shown, since PageProc calls it for kCpePageShow.
  // It must therefore take its state from the block and be repeatable. The enabling comes last,
  // after lists, checks and texts are in place.
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const ItemLayout &l = ItemLayoutOf(page);
  SetCopyProtectItemHeights(page);
  FillStampCombo(page, l.strings, SheetStampList(ctx, l.list));
  ShowStampChoice(page, l.strings, *b);
  if (l.textSettings) FillLists(page, *b, {kItemLists[0], kItemLists[1]});
  for (int id : l.checks) CheckDlgButton(page, id, ItemField(*b, l, id).get() ? BST_CHECKED : BST_UNCHECKED);
  ShowFormat(page, *b);
  ShowStart(page, *b);
  // Hidden and also disabled, so that the control cannot be reached by keyboard either.
  ShowWindow(GetDlgItem(page, l.reflect), SW_HIDE);
  EnableWindow(GetDlgItem(page, l.reflect), FALSE);
  ItemEnabling(page, *b);
}

INT_PTR ItemCommand(HWND page, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  const ItemLayout &l = ItemLayoutOf(page);
  for (int check : l.checks) {
    if (id != check) continue;
    if (code != BN_CLICKED) return TRUE;
    const BlockField f = ItemField(*b, l, check);
    RunDialogChange(page, id, f, IsDlgButtonChecked(page, id) == BST_CHECKED,
                    [&] { CheckDlgButton(page, id, f.get() ? BST_CHECKED : BST_UNCHECKED); });
    // Remembers what ItemLeave should tick again if no item is left. The field is read after the
    // rules have run: unticking 2134 stores 2134, while ticking an item, or an untick that was
    // refused, stores -1.
    SetLastUnchecked(page, f.get() ? -1 : id);
    ItemEnabling(page, *b);
    return TRUE;
  }
  if (l.textSettings)
    for (const ListField &f : kItemLists) {
      if (id != f.combo) continue;
      if (code == CBN_SELENDOK) ListChange(page, *b, f);
      return TRUE;
    }
  if (id == l.strings) {
    if (code == CBN_SELENDOK) ChangeStampChoice(page, l.strings, *b);
    return TRUE;
  }
  if (id == l.formatEdit) {
    if (code != BN_CLICKED) return TRUE;
    // The opener is set before the modal dialog runs, because OpenDialogOver does not return until
    // it has closed. The preview is renewed after OK alone; the share-number branch below works
    // the same way.
    SetDateTimeFormatOpener(ctx, kOpenedForCopyProtect);
    if (OpenDialogOver(page, kDateTimeFormatTemplate, DateTimeFormatDlgProc) == IDOK) ShowFormat(page, *b);
    return TRUE;
  }
  if (id == l.shareEdit) {
    if (code != BN_CLICKED) return TRUE;
    SetShareNumberOpener(ctx, kShareNumberForCopyProtect);
    if (OpenDialogOver(page, kShareNumberTemplate, DistributionNumEditDlgProc) == IDOK) ShowStart(page, *b);
    return TRUE;
  }
  return -1;
}

void ItemDefaults(HWND page, OEMDEV &w, const OEMDEV &d) {
  w.bStamp = d.bStamp;
  w.nStampType = d.nStampType;
  w.nFixedStamp = d.nFixedStamp;
  w.nRecordStamp = d.nRecordStamp;
  w.bTimeDate = d.bTimeDate;
  w.CP_DateTime = d.CP_DateTime;
  w.bSerialNo = d.bSerialNo;
  w.bDistributionNumber = d.bDistributionNumber;
  w.dwStartNumber = d.dwStartNumber;
  w.bDigit = d.bDigit;
  w.bJobNumber = d.bJobNumber;
  // In the copy-guard editor text size and angle sit on the detail page, where DetailDefaults
  // resets them, so the type page must leave them alone.
  if (!ItemLayoutOf(page).textSettings) return;
  w.nPatternSize = d.nPatternSize;
  w.nAngle = d.nAngle;
}

// Leaving: at least one item must be printed. The item last switched off is switched on again and the page
// refuses, whether or not the model has a text to say so.
LRESULT ItemLeave(HWND page, const SheetContext *ctx) {
  // Returns 1 to keep the page and 0 to let it go; PageProc passes this on as the message result.
  // The test for a ticked item goes by the buttons on the page, not by the block.
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  const ItemLayout &l = ItemLayoutOf(page);
  bool any = false;
  for (int id : l.checks) any = any || IsDlgButtonChecked(page, id) == BST_CHECKED;
  if (!any) {
    const std::u16string text = MessageText(260), caption = MessageText(7);
    if (!text.empty())
      MessageBoxW(page, reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()),
                  MB_OK | MB_ICONWARNING);
    // If no untick is remembered, as right after opening, the first check stands in, which is the
    // string item.
    const int last = LastUnchecked(page) > 0 ? LastUnchecked(page) : l.checks[0];
    FocusDialogControl(page, last);
    CheckDlgButton(page, last, BST_CHECKED);
    // The flag is set directly, without running the rules, so that the block agrees with the
    // ticked box when the page refuses.
    ItemField(*b, l, last).set(1);
    ItemEnabling(page, *b);
    return 1;
  }
  // Leaving writes the controls back once more, so that the block holds what the page shows. A
  // list without a selection keeps its stored value.
  for (int id : l.checks) ItemField(*b, l, id).set(IsDlgButtonChecked(page, id) == BST_CHECKED);
  ReadStampChoice(page, l.strings, *b);
  if (l.textSettings)
    for (const ListField &f : kItemLists)
      if (const OptionItem *row = SelectedOptionRow(page, f.combo)) At(*b, f.offset, f.width).set(row->head.nValue);
  return 0;
}

constexpr HelpIdPair kItemHelp[] = {{2127, 4720}, {2128, 4730}, {2129, 4730}, {2130, 4740}, {2131, 4750},
                                    {2132, 4750}, {2133, 4760}, {2134, 4770}, {2135, 4780}, {2136, 4790},
                                    {2137, 4790}, {2138, 4800}, {2139, 4810}, {2140, 4820}, {2141, 4830},
                                    {2142, 4830}, {2143, 4840}, {2144, 4840}, {1032, 9510}, {2581, 4850},
                                    {0, 0}};
constexpr int kItemReadOnly[] = {2127, 2128, 2129, 2130, 2131, 2132, 2134, 2135, 2136, 2137,
                                 2139, 2140, 2141, 2142, 2143, 2144, 2581, 1032, 0};

const SettingDialog &ItemPage() {
  static const SettingDialog d = [] {
    // There is no accept function here: a page is checked through its leave message, which
    // EditorNotify sends on a tab change and EditorAccept at OK.
    SettingDialog s;
    s.templateId = s.hookId = kCopyProtectItemTemplate;
    s.section = "Dlg_CopyProtectEdit";
    s.strings = &Strings;
    s.helpIds = kItemHelp;
    s.helpContext = 4700;
    s.readOnly = kItemReadOnly;
    s.fill = &ItemFill;
    s.takeDefaults = &ItemDefaults;
    s.command = &ItemCommand;
    s.drawItem = &DrawCopyProtectItem;
    return s;
  }();
  return d;
}

// The copy-guard editor's display strings: the editor, both pages.
std::vector<DisplayStringRow> CseStrings() {
  auto row = &DialogStringRow;
  return {row(kCopyGuardEditorTemplate, "Dlg_CopyProtect2Edit"), row(3172, "CopyProtect_op"),
          row(3173, "CSE_Password"), row(3171, "CSE_PasswordRange"), row(kCopyGuardTypeTemplate, "CSE_Type"),
          row(3180, "CSE_String"), row(3182, "CSE_DateTime"), row(3183, "CSE_DateTimeFormat"),
          row(3185, "CSE_DateTimeEdit"), row(3186, "CSE_SerialNumber"), row(3188, "CSE_DistributionNumber"),
          row(3189, "CSE_StartNumber"), row(3191, "CSE_DistributionNumEdit"), row(3192, "CSE_JobNumber"),
          row(3193, "CSE_RefreshOption"), row(kCopyGuardDetailTemplate, "CSE_Detail"), row(3196, "CSE_TextSize"),
          row(3194, "CSE_TextAngle"), row(3199, "CSE_CP_Color"), row(3201, "CSE_CP_ColorSetting"),
          row(3203, "CSE_CP_Placement"), row(3206, "CSE_CP_Pattern"), row(3209, "CSE_CP_Effect")};
}

constexpr HelpIdPair kTypeHelp[] = {{3180, 4731}, {3181, 4731}, {3182, 4741}, {3183, 4751}, {3184, 4751},
                                    {3185, 4761}, {3186, 4771}, {3188, 4781}, {3187, 4791}, {3189, 4791},
                                    {3190, 4791}, {3191, 4801}, {3192, 4811}, {3193, 4851}, {1032, 9510},
                                    {0, 0}};
constexpr int kTypeReadOnly[] = {3180, 3181, 3182, 3183, 3184, 3186, 3188, 3189, 3190, 3192, 3193, 1032, 0};

const SettingDialog &TypePage() {
  static const SettingDialog d = [] {
    // Starts from a copy of ItemPage, so filling, commands, defaults and drawing are shared;
    // ItemLayoutOf leads them to this page's own controls. The lines below replace ids, texts and
    // help.
    SettingDialog s = ItemPage();
    s.templateId = s.hookId = kCopyGuardTypeTemplate;
    s.hintId = kCopyGuardTypeTemplate;
    s.section = "Dlg_CopyProtect2Edit";
    s.strings = &CseStrings;
    s.helpIds = kTypeHelp;
    s.helpContext = 4701;
    s.readOnly = kTypeReadOnly;
    return s;
  }();
  return d;
}

// ---- The copy-guard editor's detail page ----

const ListField kDetailLists[] = {{kDetailAngle, kCseAngleRows, offsetof(OEMDEV, nAngle), 2},
                                  {kDetailSize, kCseSizeRows, offsetof(OEMDEV, nPatternSize), 1},
                                  {kDetailColor, kCseColorRows, offsetof(OEMDEV, nCPE_CP_Color), 2},
                                  {kDetailPlacement, kCsePlacementRows, offsetof(OEMDEV, nCPE_CP_Placement), 1},
                                  {kDetailEffect, kCseEffectRows, offsetof(OEMDEV, nPattern), 1}};
// The value of nCSE_CopyProtectOp for which pattern, effect and contrast are switched off.
constexpr LONG kRepeatableStamp = 4;

// A repeatable stamp has neither pattern nor effect; the rules may take the effect away too.
void DetailEnabling(HWND page, const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const bool repeatable = b->nCSE_CopyProtectOp == kRepeatableStamp;
  for (int id : {3206, kDetailPattern}) EnableShownControl(page, id, !repeatable);
  // Two things can disable the effect: the kind itself and a restriction that the rules have
  // placed on the control. Asking for the restriction here keeps this function from enabling what
  // the rules had disabled.
  const bool effect = !repeatable && !IsControlRestricted(kCopyGuardDetailTemplate, kDetailEffect);
  for (int id : {3209, kDetailEffect}) EnableShownControl(page, id, effect);
  // On a mono driver the colour label and list are disabled; the colour stored in the block is
  // left as it is.
  if (IsMonoDriver(GetSheetPrinter(ctx), nullptr))
    for (int id : {3199, kDetailColor}) EnableWindow(GetDlgItem(page, id), FALSE);
}

void DetailFill(HWND page, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  SetCopyProtectItemHeights(page);
  // Angle, size, colour, placement and effect come from fixed rows. The pattern is filled
  // separately, because its entries come from the sheet's own list.
  FillLists(page, *b, {kDetailLists[0], kDetailLists[1], kDetailLists[2], kDetailLists[3], kDetailLists[4]});
  FillStampCombo(page, kDetailPattern, SheetStampList(ctx, StampList::kCsePattern));
  ShowPatternChoice(page, kDetailPattern, *b);
  DetailEnabling(page, ctx);
}

INT_PTR DetailCommand(HWND page, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  for (const ListField &l : kDetailLists) {
    if (id != l.combo) continue;
    if (code == CBN_SELENDOK) ListChange(page, *b, l);
    // A rule set off by the change may have restricted the effect or released it, so the enabling
    // is worked out anew.
    DetailEnabling(page, ctx);
    return TRUE;
  }
  if (id == kDetailPattern) {
    if (code == CBN_SELENDOK) ChangePatternChoice(page, kDetailPattern, *b);
    DetailEnabling(page, ctx);
    return TRUE;
  }
  if (id == kDetailDensity) {
    if (code != BN_CLICKED) return TRUE;
    // The density dialog has a colour list too and stores its choice in the work block, so after
    // OK the list on this page is set from the block.
    if (OpenDialogOver(page, kCseDensityTemplate, &CseCpColorSettingDlgProc) == IDOK)
      SelectOptionValue(page, kDetailColor, b->nCPE_CP_Color);
    return TRUE;
  }
  return -1;
}

// Density and contrast go back to their defaults in the density dialog's own Default.
void DetailDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  w.nPatternSize = d.nPatternSize;
  w.nAngle = d.nAngle;
  w.nPattern = d.nPattern;
  w.nBackPattern = d.nBackPattern;
  w.nCPE_CP_Placement = d.nCPE_CP_Placement;
  w.nCPE_CP_Color = d.nCPE_CP_Color;
}

// Every list stores as it changes: leaving has nothing left to check.
LRESULT DetailLeave(HWND, const SheetContext *) { return 0; }

constexpr HelpIdPair kDetailHelp[] = {{3196, 4831}, {3197, 4831}, {3194, 4841}, {3195, 4841}, {3198, 4931},
                                      {3199, 4931}, {3200, 4931}, {3201, 4943}, {3203, 4911}, {3204, 4911},
                                      {3205, 4921}, {3206, 4921}, {3207, 4921}, {3208, 4901}, {3209, 4901},
                                      {3210, 4901}, {1032, 9510}, {0, 0}};
constexpr int kDetailReadOnly[] = {3194, 3195, 3196, 3197, 3199, 3200, 3203, 3204, 3206, 3207, 3209, 3210, 1032, 0};

const SettingDialog &DetailPage() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = kCopyGuardDetailTemplate;
    s.hintId = kCopyGuardDetailTemplate;
    s.section = "Dlg_CopyProtect2Edit";
    s.strings = &CseStrings;
    s.helpIds = kDetailHelp;
    s.helpContext = 4701;
    s.readOnly = kDetailReadOnly;
    s.stopIcons = true;
    s.fill = &DetailFill;
    s.takeDefaults = &DetailDefaults;
    s.command = &DetailCommand;
    s.drawItem = &DrawCopyProtectItem;
    return s;
  }();
  return d;
}

// ---- The composite-method page ----

void PatternEnabling(HWND page, const SheetContext *ctx, const OEMDEV &b) {
  const bool protect = b.bCompositeMethod == 1;
  // The ids 2149 to 2158 are one unbroken run of copy-protect controls; a new control with an id
  // in this run would be switched along with them.
  for (int id = 2149; id <= 2158; ++id) EnableShownControl(page, id, protect);
  for (int id : {2159, 2160, 2161, 2162, kSsColor, kSsDensity}) EnableShownControl(page, id, !protect);
  // Must follow the loops above, which would otherwise enable the colour controls again.
  if (IsMonoDriver(GetSheetPrinter(ctx), nullptr))
    for (int id : {2156, kCpColor, 2162, kSsColor}) EnableWindow(GetDlgItem(page, id), FALSE);
}

void ShowRadios(HWND page, const OEMDEV &b) {
  // Both buttons are set explicitly, so one is checked and the other clear whatever state the
  // click left. A method other than 1 shows as stamp.
  CheckDlgButton(page, kCopyProtectRadio, b.bCompositeMethod == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kStampRadio, b.bCompositeMethod == 1 ? BST_UNCHECKED : BST_CHECKED);
}

void PatternFill(HWND page, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  SetCopyProtectItemHeights(page);
  ShowRadios(page, *b);
  InvalidateRect(GetDlgItem(page, kCompositeSample), nullptr, TRUE);
  FillLists(page, *b, {kPatternLists[0], kPatternLists[1], kPatternLists[2], kPatternLists[3], kPatternLists[4]});
  FillStampCombo(page, kPattern, SheetStampList(ctx, StampList::kCpePattern));
  ShowPatternChoice(page, kPattern, *b);
  ShowWindow(GetDlgItem(page, kReflect), SW_HIDE);
  EnableWindow(GetDlgItem(page, kReflect), FALSE);
  PatternEnabling(page, ctx, *b);
}

INT_PTR PatternCommand(HWND page, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  if (id == kCopyProtectRadio || id == kStampRadio) {
    if (code != BN_CLICKED) return TRUE;
    // The new value follows from which button was clicked, not from its check state. The calls
    // below then go by the value the block really holds, so they also fit a change that was
    // refused.
    RunDialogChange(page, id, Field(b->bCompositeMethod), id == kCopyProtectRadio ? 1 : 0,
                    [&] { ShowRadios(page, *b); });
    ShowRadios(page, *b);
    InvalidateRect(GetDlgItem(page, kCompositeSample), nullptr, TRUE);
    PatternEnabling(page, ctx, *b);
    return TRUE;
  }
  for (const ListField &l : kPatternLists) {
    if (id != l.combo) continue;
    if (code == CBN_SELENDOK) ListChange(page, *b, l);
    PatternEnabling(page, ctx, *b);
    return TRUE;
  }
  if (id == kPattern) {
    if (code == CBN_SELENDOK) ChangePatternChoice(page, kPattern, *b);
    return TRUE;
  }
  // The colour and density dialogs; they may change the colour too.
  if (id == kCpDensity || id == kSsDensity) {
    if (code != BN_CLICKED) return TRUE;
    const bool cp = id == kCpDensity;
    // One branch serves two dialogs: cp picks template, procedure, list and field together, so
    // that the copy-protect and the stamp colour are not mixed up.
    if (OpenDialogOver(page, cp ? kCpDensityTemplate : kSsDensityTemplate,
                       cp ? &CpeCpColorSettingDlgProc : &PspCAdjustDlgProc) == IDOK)
      SelectOptionValue(page, cp ? kCpColor : kSsColor, cp ? b->nCPE_CP_Color : b->nCPE_SS_Color);
    return TRUE;
  }
  return -1;
}

void PatternDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  // Unlike DetailDefaults this resets density and contrast as well, although they are edited in
  // the density dialogs and have no field on this page.
  w.bCompositeMethod = d.bCompositeMethod;
  w.nPattern = d.nPattern;
  w.nBackPattern = d.nBackPattern;
  w.nCPE_CP_Placement = d.nCPE_CP_Placement;
  w.nCPE_CP_Color = d.nCPE_CP_Color;
  w.nCPE_SS_Placement = d.nCPE_SS_Placement;
  w.nCPE_SS_Color = d.nCPE_SS_Color;
  w.nCPE_CP_Density = d.nCPE_CP_Density;
  w.nCPE_CP_Contrast = d.nCPE_CP_Contrast;
  w.nCPE_SS_Density = d.nCPE_SS_Density;
}

LRESULT PatternLeave(HWND page, const SheetContext *ctx) {
  if (OEMDEV *b = GetWorkOEMDev(ctx)) {
    b->bCompositeMethod = IsDlgButtonChecked(page, kCopyProtectRadio) == BST_CHECKED;
    for (const ListField &l : kPatternLists)
      if (const OptionItem *row = SelectedOptionRow(page, l.combo)) At(*b, l.offset, l.width).set(row->head.nValue);
    ReadPatternChoice(page, kPattern, *b);
  }
  // 0 lets the page go: the choices come from lists and buttons, so there is no typed value to
  // refuse.
  return 0;
}

constexpr HelpIdPair kPatternHelp[] = {{2146, DWORD(-1)}, {2147, 4870}, {2148, 4880}, {2149, 4890}, {2150, 4900},
                                       {2151, 4900}, {2152, 4910}, {2153, 4910}, {2154, 4920}, {2155, 4920},
                                       {2156, 4930}, {2157, 4930}, {2158, 4940}, {2159, 4950}, {2160, 4960},
                                       {2161, 4960}, {2162, 4970}, {2105, 4970}, {2164, 4980}, {1032, 9510},
                                       {2581, 4850}, {0, 0}};
constexpr int kPatternReadOnly[] = {2147, 2148, 2149, 2150, 2151, 2152, 2153, 2154, 2155, 2156, 2157,
                                    2159, 2160, 2161, 2162, 2105, 2581, 1032, 0};

SettingDialog PatternPageDescription(int templateId) {
  // Shared by the full and the reduced page, whose descriptions differ in the template id alone.
  SettingDialog s;
  s.templateId = s.hookId = templateId;
  s.section = "Dlg_CopyProtectEdit";
  s.strings = &Strings;
  s.helpIds = kPatternHelp;
  s.helpContext = 4700;
  s.readOnly = kPatternReadOnly;
  s.fill = &PatternFill;
  s.takeDefaults = &PatternDefaults;
  s.command = &PatternCommand;
  s.drawItem = &DrawCopyProtectItem;
  return s;
}
const SettingDialog &PatternPage() {
  static const SettingDialog d = PatternPageDescription(kCopyProtectPatternTemplate);
  return d;
}
// Dialog type 2's page: the copy-protect settings alone, without the method, pattern and stamp.
const SettingDialog &ReducedPatternPage() {
  static const SettingDialog d = PatternPageDescription(kCopyProtectReducedPatternTemplate);
  return d;
}

// A page's own messages before the frame's: leave and show.
using PageShow = void (*)(HWND, const SheetContext *);
INT_PTR PageProc(const SettingDialog &d, LRESULT (*leave)(HWND, const SheetContext *), HWND page, UINT message,
                 WPARAM wParam, LPARAM lParam, PageShow reshow = nullptr) {
  // A dialog procedure returns TRUE for a handled message and passes the real result in
  // DWLP_MSGRESULT, which the sender then gets from SendMessage. Without a context there is no
  // block to check, so leaving is allowed. Both leave messages are accepted, so a page need not
  // know which editor holds it.
  if (message == kCpePageLeave || message == kCsePageLeave) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, DialogContext(page) ? leave(page, DialogContext(page)) : 0);
    return TRUE;
  }
  if (message == kCpePageShow) {
    if (const SheetContext *ctx = DialogContext(page)) {
      // The rules run before the controls are filled, so that the page shows the block as the
      // rules leave it.
      RunDialogConstraints(page, 0);
      // With lParam 1 a page that has a reshow function refreshes just that part and keeps its
      // lists as they are; a page without one is filled anew. GuardCommand sends 1 after a change
      // of kind.
      if (lParam == 1 && reshow) reshow(page, ctx);
      else d.fill(page, ctx);
    }
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    // Properties have to be removed before the window is gone. The message still goes on to the
    // frame afterwards.
    RemovePropW(page, kLastUncheckedProperty);
    RemovePropW(page, kItemLayoutProperty);
  }
  return SettingDialogProc(d, page, message, wParam, lParam);
}

// ---- The colour and density dialogs ----

// A density dialog: its colour list, density slider, edit and spin with their range labels, and for the
// copy-protect pattern the contrast.
struct DensityDialog {
  int templateId;
  const char *section;
  Rows colours;
  int colour, slider, edit, spin, minLabel, zeroLabel, maxLabel;
  const char *lightKey, *darkKey;
  int contrastSlider, contrastEdit, contrastSpin;  // 0: none
  // Offsets of two-byte fields in the block. A contrastAt of 0 means that there is no such field,
  // and DensityDefaults skips it.
  size_t colourAt, densityAt, contrastAt;
  bool colourAtOnce;  // the colour stores on change, not at OK
  UINT helpContext;
};
// The contrast has a fixed range, while that of the density can come from an input rule.
constexpr LONG kContrastMin = -2, kContrastMax = 2;
const DensityDialog kCpDensityDialog = {kCpDensityTemplate, "Dlg_CPE_CP_ColorSetting", kCpColorRows, 2092, 2094,
                                        2095, 2096, 2097, 2568, 2098, "CPE_CP_Density_Light", "CPE_CP_Density_Dark",
                                        2100, 2101, 2102, offsetof(OEMDEV, nCPE_CP_Color),
                                        offsetof(OEMDEV, nCPE_CP_Density), offsetof(OEMDEV, nCPE_CP_Contrast), false,
                                        5800};
const DensityDialog kSsDensityDialog = {kSsDensityTemplate, "Dlg_CPE_SS_ColorSetting", kSsColorRows, 2105, 2108,
                                        2109, 2110, 2111, 2570, 2112, "CPE_SS_Density_Light", "CPE_SS_Density_Dark",
                                        0, 0, 0, offsetof(OEMDEV, nCPE_SS_Color), offsetof(OEMDEV, nCPE_SS_Density),
                                        0, true, 5850};
// Works on the same three block fields as kCpDensityDialog; the template, control ids, texts and
// help are its own.
const DensityDialog kCseDensityDialog = {kCseDensityTemplate, "Dlg_CSE_CP_ColorSetting", kCseColorRows, 3212, 3215,
                                         3216, 3217, 3219, 3218, 3220, "CSE_CP_Density_Light", "CSE_CP_Density_Dark",
                                         3223, 3224, 3225, offsetof(OEMDEV, nCPE_CP_Color),
                                         offsetof(OEMDEV, nCPE_CP_Density), offsetof(OEMDEV, nCPE_CP_Contrast), false,
                                         5801};

constexpr const char16_t *kDensityProperty = u"qv.cpe.density";
const DensityDialog &DensityOf(HWND dialog) {
  // DensityProc sets the property before the frame sees WM_INITDIALOG, so filling and commands
  // find the table of their own dialog. Without the property the copy-protect table is taken.
  const auto *k = static_cast<const DensityDialog *>(GetPropW(dialog, kDensityProperty));
  return k ? *k : kCpDensityDialog;
}
const SettingDialog *DialogDescriptionOf(int templateId);

// The density range: the edit's input rule, -1..+1 for an edit without one (each dialog on each opening).
std::pair<LONG, LONG> DensityRange(const DensityDialog &k) {
  // The rule counts when both limits are given and in order. A half-open or reversed one gives -1
  // to 1 instead, so the slider and the checks still have a range to work with.
  const InputRule *rule = FindInputRule(k.edit);
  if (rule && rule->minimum != kNoLimit && rule->maximum != kNoLimit && rule->minimum <= rule->maximum)
    return {rule->minimum, rule->maximum};
  return {-1, 1};
}

std::u16string DensityStringText(const DensityDialog &k, const char *key) {
  // An unknown key gives an empty text, for which DensityFill uses its built-in format.
  for (const DisplayStringRow *r = DialogDisplayStrings(*DialogDescriptionOf(k.templateId)); !EndsDisplayStringTable(*r);
       ++r)
    if (std::strcmp(r->szKey, key) == 0) return r->szText;
  return {};
}

// The typed number; false for a text that is none.
bool TypedNumber(HWND dialog, int edit, LONG *value) {
  const std::u16string text = KeepNumericChars(dialog, edit, false, true);
  // At most three characters are taken, so the number built below stays within 999 and cannot
  // overflow. A lone minus is a number half typed and is turned down.
  if (text.empty() || text == u"-" || text.size() > 3) return false;
  LONG v = 0;
  // A minus counts at the front alone: -12 skips it, builds 1 and then 12, and changes the sign at
  // the end, while 1-2 fails at its second character. The caller's value is written on success,
  // otherwise it keeps what it had.
  for (size_t i = text[0] == u'-' ? 1 : 0; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
  }
  *value = text[0] == u'-' ? -v : v;
  return true;
}

void SetNumber(HWND dialog, int edit, int spin, int slider, LONG v) {
  // Keeps edit, spin and slider on one number. TBM_SETPOS sends no WM_HSCROLL, so moving the thumb
  // here does not come back through DensityScroll.
  SetEditText(dialog, edit, qv::format_or_verbatim(u"%ld", {long(v)}));
  SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, LPARAM(v));
  SendDlgItemMessageW(dialog, slider, TBM_SETPOS, TRUE, LPARAM(v));
}

void PrepareSlider(HWND dialog, int slider, int edit, int spin, LONG lo, LONG hi) {
  // Two characters hold a sign and one digit, as in -2.
  SendDlgItemMessageW(dialog, edit, EM_LIMITTEXT, 2, 0);
  // UDM_SETRANGE32 takes minimum and maximum in separate parameters, so negative limits need no
  // packing into words. The slider is redrawn with the second of its range messages, when both
  // ends are known.
  SendDlgItemMessageW(dialog, spin, UDM_SETRANGE32, WPARAM(lo), LPARAM(hi));
  SendDlgItemMessageW(dialog, slider, TBM_SETRANGEMIN, FALSE, LPARAM(lo));
  SendDlgItemMessageW(dialog, slider, TBM_SETRANGEMAX, TRUE, LPARAM(hi));
}

// The zero label stands centred under the slider's thumb at 0.
void PlaceZeroLabel(HWND dialog, int slider, int label) {
  HWND s = GetDlgItem(dialog, slider), l = GetDlgItem(dialog, label);
  if (!s || !l) return;
  // Moves the thumb to 0 just to measure it there. The range has to be set before, and the real
  // position after, which DensityFill does with PrepareSlider and SetNumber.
  SendMessageW(s, TBM_SETPOS, TRUE, 0);
  RECT thumb{}, at{};
  SendMessageW(s, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  MapWindowPoints(s, dialog, reinterpret_cast<POINT *>(&thumb), 2);
  GetWindowRect(l, &at);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&at), 2);
  const int width = at.right - at.left;
  // The label keeps its vertical place and moves sideways: a thumb from 100 to 110 and a label 20
  // wide give 105 - 10 = 95.
  SetWindowPos(l, nullptr, (thumb.left + thumb.right) / 2 - width / 2, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void DensityFill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const DensityDialog &k = DensityOf(dialog);
  SetCopyProtectItemHeights(dialog);
  FillOptionCombo(dialog, k.colour, RowsOf(k.colours));
  SelectOptionValue(dialog, k.colour, At(*b, k.colourAt, 2).get());
  const auto [lo, hi] = DensityRange(k);
  // The order counts from here on: range, labels, zero label, value. PlaceZeroLabel leaves the
  // slider at 0, so the stored density has to be set after it.
  PrepareSlider(dialog, k.slider, k.edit, k.spin, lo, hi);
  const std::u16string light = DensityStringText(k, k.lightKey), dark = DensityStringText(k, k.darkKey);
  // The model's text serves as a format into which the limit is put. Without a text the limits -1
  // and 1 appear as -1 and +1.
  const std::u16string low = qv::format_or_verbatim(light.empty() ? u"%d" : light, {long(lo)});
  const std::u16string high = qv::format_or_verbatim(dark.empty() ? u"+%d" : dark, {long(hi)});
  SetDlgItemTextW(dialog, k.minLabel, reinterpret_cast<LPCWSTR>(low.c_str()));
  SetDlgItemTextW(dialog, k.maxLabel, reinterpret_cast<LPCWSTR>(high.c_str()));
  PlaceZeroLabel(dialog, k.slider, k.zeroLabel);
  SetNumber(dialog, k.edit, k.spin, k.slider, At(*b, k.densityAt, 2).get());
  if (k.contrastSlider) {
    PrepareSlider(dialog, k.contrastSlider, k.contrastEdit, k.contrastSpin, kContrastMin, kContrastMax);
    SetNumber(dialog, k.contrastEdit, k.contrastSpin, k.contrastSlider, At(*b, k.contrastAt, 2).get());
  }
  // The label of the colour list has the id just below that of the list in the three dialogs:
  // 2091, 2104 and 3211.
  if (IsMonoDriver(GetSheetPrinter(ctx), nullptr))
    for (int id : {k.colour - 1, k.colour}) EnableWindow(GetDlgItem(dialog, id), FALSE);
  // A repeatable stamp prints without contrast.
  if (k.templateId == kCseDensityTemplate && b->nCSE_CopyProtectOp == kRepeatableStamp)
    for (int id = 3222; id <= 3228; ++id) EnableWindow(GetDlgItem(dialog, id), FALSE);
}

// A typed value within its range is stored and moves its slider; another waits for OK's check.
void FollowEdit(HWND dialog, OEMDEV &b, int edit, int slider, size_t at, LONG lo, LONG hi) {
  LONG v = 0;
  if (!TypedNumber(dialog, edit, &v) || v < lo || v > hi) return;
  At(b, at, 2).set(v);
  SendDlgItemMessageW(dialog, slider, TBM_SETPOS, TRUE, LPARAM(v));
}

INT_PTR DensityCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  const DensityDialog &k = DensityOf(dialog);
  // contrastEdit is 0 in a dialog without contrast; the test for it keeps a command with id 0 from
  // matching.
  if (id == k.edit || (k.contrastEdit && id == k.contrastEdit)) {
    if (code != EN_CHANGE) return TRUE;
    const auto [lo, hi] = id == k.edit ? DensityRange(k) : std::pair<LONG, LONG>{kContrastMin, kContrastMax};
    FollowEdit(dialog, *b, id, id == k.edit ? k.slider : k.contrastSlider, id == k.edit ? k.densityAt : k.contrastAt,
               lo, hi);
    return TRUE;
  }
  if (id == k.colour) {
    // Where colourAtOnce is false the pick is not stored here but waits for DensityAccept, which
    // writes it without running the rules.
    if (code == CBN_SELENDOK && k.colourAtOnce)
      if (const OptionItem *row = SelectedOptionRow(dialog, id)) {
        const BlockField f = At(*b, k.colourAt, 2);
        RunDialogChange(dialog, id, f, row->head.nValue, [&] { SelectOptionValue(dialog, id, f.get()); });
      }
    return TRUE;
  }
  return -1;
}

// A slider moved: its spin and edit follow (the edit's change stores a valid value).
void DensityScroll(HWND dialog, HWND slider) {
  const DensityDialog &k = DensityOf(dialog);
  const int id = GetDlgCtrlID(slider);
  // Scroll messages of other controls are ignored. A contrastSlider of 0 means there is none and
  // must not match a source whose id is 0.
  if (id != k.slider && (!k.contrastSlider || id != k.contrastSlider)) return;
  const LONG v = LONG(SendMessageW(slider, TBM_GETPOS, 0, 0));
  const bool density = id == k.slider;
  SendDlgItemMessageW(dialog, density ? k.spin : k.contrastSpin, UDM_SETPOS32, 0, LPARAM(v));
  SetEditText(dialog, density ? k.edit : k.contrastEdit, qv::format_or_verbatim(u"%ld", {long(v)}));
}

void DensityDefaults(HWND dialog, OEMDEV &w, const OEMDEV &d) {
  const DensityDialog &k = DensityOf(dialog);
  // At wants a writable block, but the defaults are just read through it with get, so the cast
  // changes nothing in them.
  OEMDEV &from = const_cast<OEMDEV &>(d);
  for (size_t at : {k.colourAt, k.densityAt, k.contrastAt})
    if (at) At(w, at, 2).set(At(from, at, 2).get());
}

bool DensityAccept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  const DensityDialog &k = DensityOf(dialog);
  // Colour, density and contrast are checked in this order, and each is stored as soon as it
  // passes. A refusal at a later one therefore leaves the earlier ones written in the block.
  const OptionItem *colour = SelectedOptionRow(dialog, k.colour);
  if (!colour) {
    FocusDialogControl(dialog, k.colour);
    return false;
  }
  At(*b, k.colourAt, 2).set(colour->head.nValue);
  const auto [lo, hi] = DensityRange(k);
  LONG v = 0;
  if (!TypedNumber(dialog, k.edit, &v) || v < lo || v > hi) {
    // The message is optional, the refusal is not: without a model text the focus alone shows
    // which edit is wrong.
    if (!MessageText(94).empty()) ShowRangeWarning(dialog, 94, {long(lo), long(hi)});
    FocusDialogControl(dialog, k.edit);
    return false;
  }
  At(*b, k.densityAt, 2).set(v);
  if (k.contrastEdit) {
    if (!TypedNumber(dialog, k.contrastEdit, &v) || v < kContrastMin || v > kContrastMax) {
      if (!MessageText(95).empty()) ShowRangeWarning(dialog, 95, {long(kContrastMin), long(kContrastMax)});
      FocusDialogControl(dialog, k.contrastEdit);
      return false;
    }
    At(*b, k.contrastAt, 2).set(v);
  }
  return true;
}

std::vector<DisplayStringRow> CpDensityStrings() {
  auto row = &DialogStringRow;
  return {row(kCpDensityTemplate, "Dlg_CPE_CP_ColorSetting"), row(2091, "CPE_CP_Color"),
          row(2093, "CPE_CP_Density"), row(2097, "CPE_CP_Density_Light"), row(2568, "CPE_CP_Density_0"),
          row(2098, "CPE_CP_Density_Dark"), row(2099, "CPE_CP_Contrast"), row(2120, "CPE_CP_Contrast_Min"),
          row(2569, "CPE_CP_Contrast_0"), row(2121, "CPE_CP_Contrast_Max")};
}
std::vector<DisplayStringRow> CseDensityStrings() {
  auto row = &DialogStringRow;
  return {row(kCseDensityTemplate, "Dlg_CSE_CP_ColorSetting"), row(3211, "CSE_CP_Color"),
          row(3214, "CSE_CP_Density"), row(3219, "CSE_CP_Density_Light"), row(3218, "CSE_CP_Density_0"),
          row(3220, "CSE_CP_Density_Dark"), row(3222, "CSE_CP_Contrast"), row(3226, "CSE_CP_Contrast_Min"),
          row(3227, "CSE_CP_Contrast_0"), row(3228, "CSE_CP_Contrast_Max")};
}
std::vector<DisplayStringRow> SsDensityStrings() {
  auto row = &DialogStringRow;
  return {row(kSsDensityTemplate, "Dlg_CPE_SS_ColorSetting"), row(2104, "CPE_SS_Color"),
          row(2106, "CPE_SS_Density"), row(2111, "CPE_SS_Density_Light"), row(2570, "CPE_SS_Density_0"),
          row(2112, "CPE_SS_Density_Dark")};
}

constexpr HelpIdPair kCpDensityHelp[] = {{2091, 4932}, {2092, 4932}, {2093, 5810}, {2094, 5810}, {2095, 5810},
                                         {2096, 5810}, {2097, 5810}, {2098, 5810}, {2099, 5820}, {2120, 5820},
                                         {2121, 5820}, {2100, 5820}, {2101, 5820}, {2102, 5820},
                                         {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr HelpIdPair kSsDensityHelp[] = {{2104, 4972}, {2105, 4972}, {2106, 5860}, {2108, 5860}, {2109, 5860},
                                         {2110, 5860}, {2111, 5860}, {2112, 5860}, {1069, DWORD(-1)},
                                         {1032, 9510}, {0, 0}};
constexpr int kCpDensityReadOnly[] = {2091, 2092, 2093, 2094, 2095, 2096, 2097, 2098, 2099, 2100, 2101, 2102,
                                      2120, 2121, 1032, 0};
constexpr int kSsDensityReadOnly[] = {2104, 2105, 2106, 2108, 2109, 2110, 2111, 2112, 1032, 0};
constexpr HelpIdPair kCseDensityHelp[] = {{3211, 4933}, {3212, 4933}, {3214, 5811}, {3215, 5811}, {3216, 5811},
                                          {3217, 5811}, {3219, 5811}, {3220, 5811}, {3222, 5821}, {3226, 5821},
                                          {3228, 5821}, {3223, 5821}, {3224, 5821}, {3225, 5821},
                                          {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr int kCseDensityReadOnly[] = {3211, 3212, 3214, 3215, 3216, 3217, 3219, 3218, 3220, 3222,
                                       3223, 3224, 3225, 3226, 3227, 3228, 1032, 0};

SettingDialog MakeDensity(const DensityDialog &k, std::vector<DisplayStringRow> (*strings)(), const HelpIdPair *help,
                          const int *readOnly) {
  SettingDialog s;
  s.templateId = s.hookId = k.templateId;
  s.section = k.section;
  s.strings = strings;
  s.helpIds = help;
  s.helpContext = k.helpContext;
  s.readOnly = readOnly;
  s.initConstraints = false;
  s.ownRestorePoint = true;
  s.fill = &DensityFill;
  s.takeDefaults = &DensityDefaults;
  s.accept = &DensityAccept;
  s.command = &DensityCommand;
  s.drawItem = &DrawCopyProtectItem;
  return s;
}

const SettingDialog *DialogDescriptionOf(int templateId) {
  // The three descriptions are built on the first call and kept, since callers receive pointers to
  // them. An id other than the copy-guard and the stamp one gives the copy-protect description.
  static const SettingDialog cp = MakeDensity(kCpDensityDialog, &CpDensityStrings, kCpDensityHelp, kCpDensityReadOnly);
  static const SettingDialog ss = MakeDensity(kSsDensityDialog, &SsDensityStrings, kSsDensityHelp, kSsDensityReadOnly);
  static const SettingDialog cse = [] {
    SettingDialog s = MakeDensity(kCseDensityDialog, &CseDensityStrings, kCseDensityHelp, kCseDensityReadOnly);
    s.stopIcons = true;
    s.initConstraints = true;
    return s;
  }();
  if (templateId == kCseDensityTemplate) return &cse;
  return templateId == kSsDensityTemplate ? &ss : &cp;
}

INT_PTR DensityProc(const DensityDialog &k, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The property goes on before the frame handles the message, because DensityFill asks DensityOf
  // for its table.
  if (message == WM_INITDIALOG) SetPropW(dialog, kDensityProperty, const_cast<DensityDialog *>(&k));
  if (message == WM_DESTROY) RemovePropW(dialog, kDensityProperty);
  // Scroll messages are taken here once the dialog has its context; before that they go to the
  // frame.
  if (message == WM_HSCROLL && DialogContext(dialog)) {
    DensityScroll(dialog, reinterpret_cast<HWND>(lParam));
    return TRUE;
  }
  return SettingDialogProc(*DialogDescriptionOf(k.templateId), dialog, message, wParam, lParam);
}

// ---- The editors ----

struct EditorPages {
  // Null until the page is created. EditorStart allocates the struct, the editor's window property
  // holds it, and EditorDestroy deletes it.
  HWND windows[2] = {};
};
EditorPages *PagesOf(HWND editor) { return static_cast<EditorPages *>(GetPropW(editor, kPagesProperty)); }

struct PageEntry {
  int templateId;
  DLGPROC procedure;
};
// An editor: its tab control, the frame whose rectangle is the page area (0: the tab control's display area),
// its two pages, the message that leaves a page and the display strings that label the tabs.
struct EditorLayout {
  int tabs, frame;
  PageEntry pages[2];
  UINT leave;
  const SettingDialog &(*labels)();
};
const EditorLayout kCpeEditor = {kTabs, 0,
                                 {{kCopyProtectItemTemplate, &CopyProtectItemPageProc},
                                  {kCopyProtectPatternTemplate, &CopyProtectPatternPageProc}},
                                 kCpePageLeave, &ItemPage};
// The same as kCpeEditor but for the second page; CopyProtectEditDlgProc picks it for dialog type
// 2.
const EditorLayout kCpeReducedEditor = {kTabs, 0,
                                        {{kCopyProtectItemTemplate, &CopyProtectItemPageProc},
                                         {kCopyProtectReducedPatternTemplate, &CopyProtectReducedPatternPageProc}},
                                        kCpePageLeave, &ItemPage};
const EditorLayout kCseEditor = {kGuardTabs, kGuardFrame,
                                 {{kCopyGuardTypeTemplate, &CopyProtect2TypePageProc},
                                  {kCopyGuardDetailTemplate, &CopyProtect2DetailPageProc}},
                                 kCsePageLeave, &TypePage};
const EditorLayout &EditorLayoutOf(HWND editor) {
  const auto *l = static_cast<const EditorLayout *>(GetPropW(editor, kEditorLayoutProperty));
  return l ? *l : kCpeEditor;
}

HWND CurrentPage(HWND editor) {
  EditorPages *p = PagesOf(editor);
  // TCM_GETCURSEL gives -1 when no tab is selected, and the pages may not exist yet. Both cases
  // end in a null page, which callers have to expect.
  const LRESULT at = SendDlgItemMessageW(editor, EditorLayoutOf(editor).tabs, TCM_GETCURSEL, 0, 0);
  return p && at >= 0 && at < 2 ? p->windows[at] : nullptr;
}

void ShowPage(HWND page, bool on, LPARAM how = 0) {
  if (!page) return;
  // The page is filled while it is still hidden, so that it appears complete.
  if (on) SendMessageW(page, kCpePageShow, 0, how);
  ShowWindow(page, on ? SW_SHOW : SW_HIDE);
  EnableWindow(page, on);
}

// A tab's label: the display row whose control is the page's template; the page's caption while the model
// gives the row no text.
std::u16string TabLabel(HWND editor, HWND page, int templateId) {
  for (const DisplayStringRow *r = DialogDisplayStrings(EditorLayoutOf(editor).labels()); !EndsDisplayStringTable(*r);
       ++r)
    // The reduced page carries the label of the page it stands for.
    if (r->anControlId[0] == (templateId == kCopyProtectReducedPatternTemplate ? kCopyProtectPatternTemplate : templateId) &&
        r->szText[0])
      return r->szText;
  WCHAR caption[64] = {};
  GetWindowTextW(page, caption, 64);
  return caption;
}

// The page area in the editor's client coordinates.
RECT PageArea(HWND editor, const EditorLayout &layout) {
  RECT area{};
  HWND frame = layout.frame ? GetDlgItem(editor, layout.frame) : nullptr;
  // With a frame, its rectangle is the page area as it stands. Without one, the outer rectangle of
  // the tab control is cut down by TCM_ADJUSTRECT to the part inside the tabs. Screen coordinates
  // are mapped to the editor, because the pages are placed relative to it.
  GetWindowRect(frame ? frame : GetDlgItem(editor, layout.tabs), &area);
  MapWindowPoints(nullptr, editor, reinterpret_cast<POINT *>(&area), 2);
  if (!frame) SendDlgItemMessageW(editor, layout.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  return area;
}

void EditorStart(HWND editor, const SheetContext *ctx) {
  if (PagesOf(editor)) return;  // the pages live as long as the editor
  // The device's stamp names before the pages fill their lists; a device that does not answer stops nothing.
  if (SheetAcquiresAutomatically(ctx)) {
    HCURSOR kept = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    RefreshDeviceStampNames(editor, ctx);
    SetCursor(kept);
  }
  const EditorLayout &layout = EditorLayoutOf(editor);
  auto *pages = new EditorPages;
  // Attached before the first page is made, so that EditorDestroy can find the struct and its
  // pages even if a creation below fails.
  SetPropW(editor, kPagesProperty, pages);
  HWND tabs = GetDlgItem(editor, layout.tabs);
  const RECT area = PageArea(editor, layout);
  auto library = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(editor, GWLP_HINSTANCE));
  for (int i = 0; i < 2; ++i) {
    const PageEntry &e = layout.pages[i];
    // The context travels as the creation parameter; ItemPageStart takes it from lParam at
    // WM_INITDIALOG.
    HWND w = CreateDialogParamW(library, MAKEINTRESOURCEW(e.templateId), editor, e.procedure,
                                reinterpret_cast<LPARAM>(ctx));
    // One page that cannot be created closes the whole editor, since the tabs need both. A page
    // already made is left to EditorDestroy.
    if (!w) {
      EndDialog(editor, IDCANCEL);
      return;
    }
    pages->windows[i] = w;
    // The rules find a page's controls by the page's window id: its template id.
    SetWindowLongPtrW(w, GWLP_ID, e.templateId);
    const std::u16string label = TabLabel(editor, w, e.templateId);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(label.c_str()));
    item.lParam = reinterpret_cast<LPARAM>(w);
    SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    RECT r{};
    GetWindowRect(w, &r);
    const int width = r.right - r.left;
    // Centres the page sideways in the area and puts it at the top: an area 300 wide that starts
    // at 10 and a page 260 wide give 10 + 20 = 30.
    SetWindowPos(w, HWND_TOP, area.left + (area.right - area.left - width) / 2, area.top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(w, SW_HIDE);
    EnableWindow(w, FALSE);
  }
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the first page has to be shown by hand.
  SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
  ShowPage(pages->windows[0], true);
}

INT_PTR EditorNotify(HWND editor, const SheetContext *, NMHDR *header) {
  const EditorLayout &layout = EditorLayoutOf(editor);
  if (header->idFrom != UINT_PTR(layout.tabs)) return -1;
  if (header->code == TCN_SELCHANGING) {
    // During TCN_SELCHANGING the old tab is still selected, so this is the page being left; during
    // TCN_SELCHANGE below, the same call gives the new one.
    HWND page = CurrentPage(editor);
    // Cleared first, so that a result left from an earlier message cannot be taken for a refusal.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    const bool refused = page && SendMessageW(page, layout.leave, 0, 0) && GetWindowLongPtrW(page, DWLP_MSGRESULT);
    if (!refused) ShowPage(page, false);
    // TRUE as the message result makes the tab control keep its tab. The page was not hidden in
    // that case, so tab and page still match.
    SetWindowLongPtrW(editor, DWLP_MSGRESULT, refused ? TRUE : FALSE);
    return TRUE;
  }
  if (header->code == TCN_SELCHANGE) {
    ShowPage(CurrentPage(editor), true);
    return TRUE;
  }
  return -1;
}

// OK: the current page is checked (the other was checked when it was left).
bool EditorAccept(HWND editor, const SheetContext *) {
  HWND page = CurrentPage(editor);
  if (!page) return true;
  // As in EditorNotify the result is cleared before the page is asked; anything but 0 afterwards
  // keeps the editor open.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  SendMessageW(page, EditorLayoutOf(editor).leave, 0, 0);
  return GetWindowLongPtrW(page, DWLP_MSGRESULT) == 0;
}

void EditorDestroy(HWND editor) {
  EditorPages *pages = PagesOf(editor);
  // The pointer was fetched above. With the property gone, PagesOf returns null while the pages
  // are being destroyed, so nothing finds the struct as it is torn down.
  RemovePropW(editor, kPagesProperty);
  RemovePropW(editor, kEditorLayoutProperty);
  if (!pages) return;
  for (HWND w : pages->windows)
    if (w) DestroyWindow(w);
  delete pages;
}

const SettingDialog &Editor() {
  static const SettingDialog d = [] {
    // Here the filling function creates the pages instead of setting values. The pages run the
    // rules themselves when they are shown, and initConstraints is off for the editor.
    SettingDialog s;
    s.templateId = s.hookId = kCopyProtectEditorTemplate;
    s.section = "Dlg_CopyProtectEdit";
    s.strings = &Strings;
    s.helpContext = 4700;
    s.initConstraints = false;
    s.fill = &EditorStart;
    s.notify = &EditorNotify;
    s.accept = &EditorAccept;
    s.destroy = &EditorDestroy;
    return s;
  }();
  return d;
}

// ---- The copy-guard editor: the kind, the password and the two pages ----

constexpr int kPasswordControls[] = {3173, kGuardPassword, 3171};
constexpr LONG kPasswordCopy = 2;
// Counted in characters without the terminator; the buffer in GuardAccept has one more.
constexpr size_t kPasswordChars = 72;
constexpr int kPasswordPromptFlag = 1 << 12;  // in the sheet's dialog flags
// One description of the stored password for both directions, reading in
// DecryptCopyProtectPassword and writing in GuardAccept, so that the two agree on place and
// length.
const PasswordField kCopyGuardPassword = {offsetof(OEMDEV, PassCopyPass), sizeof(OEMDEV::PassCopyPass),
                                          offsetof(OEMDEV, nPassCopyPassLen), kPasswordChars};

bool ListsPasswordCopy(HWND editor) {
  HWND kinds = GetDlgItem(editor, kGuardKinds);
  // Looks at the filled list, so FillCopyGuardCombo has to run first. CB_ERR is -1 and ends the
  // loop before its first pass.
  const LRESULT n = SendMessageW(kinds, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (const OptionItem *r = OptionRowOfItem(kinds, i); r && r->head.nValue == kPasswordCopy) return true;
  return false;
}

// The password controls serve the password-copy kind only (enabled only where shown).
void GuardEnabling(HWND editor, const OEMDEV &b) {
  for (int id : kPasswordControls) EnableShownControl(editor, id, b.nCSE_CopyProtectOp == kPasswordCopy);
  EnableShownControl(editor, 3179, true);
}

void GuardStart(HWND editor, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // A second call finds the pages in place and returns, so a password being typed is not
  // overwritten with the stored one.
  if (!b || PagesOf(editor)) return;
  SetCopyProtectItemHeights(editor);
  FillCopyGuardCombo(editor, kGuardKinds);
  ShowCopyGuardKind(editor, kGuardKinds, *b);
  if (ListsPasswordCopy(editor)) {
    LimitEditByRule(editor, ctx, kGuardPassword, 8);
  } else {
    // Without the password-copy kind in the list the password controls serve no purpose. Hiding
    // them also keeps GuardEnabling from enabling them later.
    for (int id : {3179, 3173, kGuardPassword, 3171}) {
      ShowWindow(GetDlgItem(editor, id), SW_HIDE);
      EnableWindow(GetDlgItem(editor, id), FALSE);
    }
  }
  ShowWindow(GetDlgItem(editor, kGuardFrame), SW_HIDE);  // only its rectangle is used
  RunDialogConstraints(editor, 0);
  std::u16string password = DecryptCopyProtectPassword(GetSheetPrinter(ctx), *b);
  SetDlgItemTextW(editor, kGuardPassword, reinterpret_cast<LPCWSTR>(password.c_str()));
  // The edit has its own copy by now. The local plain text is wiped with OPENSSL_cleanse because a
  // plain memset just before the string is freed could be optimised away.
  OPENSSL_cleanse(password.data(), password.size() * sizeof(char16_t));
  EditorStart(editor, ctx);
  // Has to come before the focus is set: the password gets the focus if the prompt flag is on and
  // this call left the edit enabled, otherwise the list of kinds gets it.
  GuardEnabling(editor, *b);
  FocusDialogControl(editor, CopyGuardPasswordPrompt(ctx) && IsWindowEnabled(GetDlgItem(editor, kGuardPassword))
                                 ? kGuardPassword
                                 : kGuardKinds);
}

INT_PTR GuardCommand(HWND editor, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  if (id == kGuardKinds) {
    if (code != CBN_SELENDOK) return TRUE;
    if (const OptionItem *row = SelectedOptionRow(editor, id)) {
      const BlockField f = Field(b->nCSE_CopyProtectOp);
      RunDialogChange(editor, id, f, row->head.nValue, [&] { ShowCopyGuardKind(editor, id, *b); });
      RefreshDialogHint(editor);
    }
    // Goes by the block and not by the picked row, so a refused kind leaves the password controls
    // as they were.
    GuardEnabling(editor, *b);
    InvalidateRect(editor, nullptr, TRUE);
    // The detail page's pattern and effect follow the kind.
    if (HWND page = CurrentPage(editor)) SendMessageW(page, kCpePageShow, 0, 1);
    return TRUE;
  }
  if (id == kGuardPassword) {
    // EN_UPDATE comes before the edit redraws its text, so the rule can act before the new text is
    // seen.
    if (code == EN_UPDATE) InputRuleOnUpdate(editor, ctx, id, int(kPasswordChars));
    return TRUE;
  }
  return -1;
}

// OK: the current page, the password's own rule for the password-copy kind, then the password enciphered
// whatever the kind (a text outside code page 1252 or one the cipher cannot hold keeps the editor open).
bool GuardAccept(HWND editor, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // A page that refuses ends the attempt before the password is looked at.
  if (!b || !EditorAccept(editor, ctx)) return false;
  if (b->nCSE_CopyProtectOp == kPasswordCopy &&
      InputRuleOnChange(editor, ctx, kGuardPassword, 0, kUnitPlain, kUnitPlain, int(kPasswordChars)) == 0)
    return false;
  // One element more than the longest password, 73 in all, because GetDlgItemTextW counts the
  // terminator in its buffer size.
  std::u16string text(kPasswordChars + 1, u'\0');
  const int n = GetDlgItemTextW(editor, kGuardPassword, reinterpret_cast<LPWSTR>(text.data()), int(text.size()));
  // Cut to the characters really read: 8 typed characters leave a text of 8. An empty edit or a
  // failed read leaves an empty text, which goes to StorePasswordText as well.
  text.resize(n > 0 ? std::min(size_t(n), kPasswordChars) : 0);
  const PasswordStore stored = StorePasswordText(GetSheetPrinter(ctx), *b, kCopyGuardPassword, text);
  // Wiped before the result is looked at, so that both success and failure pass through here.
  OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  if (stored == PasswordStore::Stored) return true;
  WarnPasswordStore(editor, kGuardPassword, stored);
  return false;
}

constexpr HelpIdPair kGuardHelp[] = {{3172, 4702}, {3175, 4702}, {3173, 4705}, {3174, 4705}, {3171, 4705},
                                     {3179, 4705}, {3177, DWORD(-1)}, {3178, DWORD(-1)}, {1069, DWORD(-1)},
                                     {0, 0}};
constexpr int kGuardReadOnly[] = {3172, 3175, 3173, 3174, 3171, 0};

const SettingDialog &GuardEditor() {
  static const SettingDialog d = [] {
    // The copy of Editor keeps its notify and destroy functions. Filling and OK go to the guard
    // versions, which call EditorStart and EditorAccept themselves.
    SettingDialog s = Editor();
    s.templateId = s.hookId = kCopyGuardEditorTemplate;
    s.hintId = kCopyGuardEditorTemplate;
    s.section = "Dlg_CopyProtect2Edit";
    s.strings = &CseStrings;
    s.helpIds = kGuardHelp;
    s.helpContext = 4701;
    s.readOnly = kGuardReadOnly;
    s.stopIcons = true;
    s.fill = &GuardStart;
    s.command = &GuardCommand;
    s.accept = &GuardAccept;
    s.drawItem = &DrawCopyGuardKindItem;
    return s;
  }();
  return d;
}

}  // namespace

std::u16string DecryptCopyProtectPassword(HANDLE printer, const OEMDEV &block) {
  // The result is plain text, and the caller has to wipe it after use, as GuardStart does.
  return StoredPasswordText(printer, block, kCopyGuardPassword);
}

void SetCopyGuardPasswordPrompt(const SheetContext *ctx, bool on) {
  // Sets or clears one bit and writes the other dialog flags back unchanged.
  SetDialogFlags(ctx, on ? DialogFlags(ctx) | kPasswordPromptFlag : DialogFlags(ctx) & ~DWORD(kPasswordPromptFlag));
}
bool CopyGuardPasswordPrompt(const SheetContext *ctx) { return (DialogFlags(ctx) & kPasswordPromptFlag) != 0; }

INT_PTR CALLBACK CopyProtectEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Dialog type 2 takes the reduced second page for this editor only.
    const ModelInfo *m = PageModel();
    const EditorLayout &layout = m && m->CopyProtect_DlgType == 2 ? kCpeReducedEditor : kCpeEditor;
    // Set before SettingDialogProc runs, because EditorStart reads the layout to create the pages.
    // The layouts are static constants, so the property needs no freeing.
    SetPropW(dialog, kEditorLayoutProperty, const_cast<EditorLayout *>(&layout));
  }
  return SettingDialogProc(Editor(), dialog, message, wParam, lParam);
}

INT_PTR CALLBACK CopyProtect2EditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetPropW(dialog, kEditorLayoutProperty, const_cast<EditorLayout *>(&kCseEditor));
  return SettingDialogProc(GuardEditor(), dialog, message, wParam, lParam);
}

namespace {

// A print-item page starts with its layout; a block that prints nothing starts with the first preset string.
void ItemPageStart(HWND page, const ItemLayout &layout, LPARAM lParam) {
  // Runs before PageProc passes WM_INITDIALOG on, so the first filling already finds the layout
  // and a block with at least one item.
  SetPropW(page, kItemLayoutProperty, const_cast<ItemLayout *>(&layout));
  SetLastUnchecked(page, -1);
  if (OEMDEV *b = GetWorkOEMDev(reinterpret_cast<const SheetContext *>(lParam));
      b && !b->bStamp && !b->bTimeDate && !b->bSerialNo && !b->bDistributionNumber && !b->bJobNumber) {
    b->bStamp = 1;
    b->nStampType = 0;
    b->nFixedStamp = 1;
  }
}

}  // namespace

INT_PTR CALLBACK CopyProtectItemPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) ItemPageStart(page, kCpeItems, lParam);
  return PageProc(ItemPage(), &ItemLeave, page, message, wParam, lParam);
}

INT_PTR CALLBACK CopyProtect2TypePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) ItemPageStart(page, kCseItems, lParam);
  return PageProc(TypePage(), &ItemLeave, page, message, wParam, lParam);
}

INT_PTR CALLBACK CopyProtect2DetailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // DetailEnabling as the last argument makes a change of kind refresh the enabling alone, without
  // filling the lists again.
  return PageProc(DetailPage(), &DetailLeave, page, message, wParam, lParam, &DetailEnabling);
}

INT_PTR CALLBACK CopyProtectReducedPatternPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageProc(ReducedPatternPage(), &PatternLeave, page, message, wParam, lParam);
}

INT_PTR CALLBACK CopyProtectPatternPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageProc(PatternPage(), &PatternLeave, page, message, wParam, lParam);
}

INT_PTR CALLBACK CpeCpColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The three density dialogs share DensityProc and differ in the table they hand over.
  return DensityProc(kCpDensityDialog, dialog, message, wParam, lParam);
}

INT_PTR CALLBACK PspCAdjustDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DensityProc(kSsDensityDialog, dialog, message, wParam, lParam);
}

INT_PTR CALLBACK CseCpColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DensityProc(kCseDensityDialog, dialog, message, wParam, lParam);
}
