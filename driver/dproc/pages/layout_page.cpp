// The Layout page: N-up and posters, the combination of pages, double-sided and booklet printing, binding edge
// and margin, rotation, blank-paper saving, chapters and image shift. The N-up, poster and booklet fields the
// render core lays sheets out by are derived when the page is left.
#include <prsht.h>

#include <cstring>
#include <string>

#include "dialog_functions.h"
#include "layout_geometry.h"
#include "message_texts.h"
#include "page_list.h"
#include "paper_codes.h"
#include "page_common.h"
#include "preview.h"
#include "settings_fixups.h"

namespace {

// kMarginSetting, kStyle, kBooklet, kShiftSetting and kTabShiftSetting are buttons that open
// sub-dialogs; OnCommand maps each to its template.
constexpr int kNupOn = 1779, kNupKind = 1025, kLayoutOn = 1296, kLayoutMode = 1031, kDuplex = 1286,
              kBinding = 1046, kAdhesive = 1230, kMargin = 1288, kRotate = 1289, kBlank = 1290, kChapterOn = 1294,
              kChapters = 1147, kChapterLabel = 1035, kImageShift = 1291, kTabShift = 2306, kStyle = 1124,
              kBooklet = 1128, kMarginSetting = 1052, kBindingLabel = 1049, kShiftSetting = 1212,
              kTabShiftSetting = 2307, kDefault = 1032;
// The chapter list's messages: empty, pages given twice, a page past the last, malformed, too many chapters.
constexpr int kNoChaptersMessage = 120, kTwiceMessage = 230, kPastHighestMessage = 231, kMalformedMessage = 232,
              kTooManyMessage = 234;
constexpr UINT kHelpContext = 2000;

constexpr int kLockList[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1779, 1025, 1065, 1286, 1230,
                             1049, 1046, 1288, 1289, 1290, 1291, 1204, 1294, 1035, 1147, 2306, 1032};

struct BuiltinRow {
  const char *key;
  LONG value;
  const char16_t *text;
};
// The values are stored in nNup as they stand: 1 to 5 for pages per sheet, 7 to 9 for posters.
// IsPoster, the poster page count and the picture arithmetic all rely on these ranges.
constexpr BuiltinRow kNupRows[] = {{"2up", 1, u"2 in 1"}, {"4up", 2, u"4 in 1"}, {"6up", 3, u"6 in 1"},
                                   {"9up", 4, u"9 in 1"}, {"16up", 5, u"16 in 1"}};
constexpr BuiltinRow kPosterRows[] = {{"2x2", 7, u"Poster 2 x 2"}, {"3x3", 8, u"Poster 3 x 3"},
                                      {"4x4", 9, u"Poster 4 x 4"}};
// The first index is the result of GetNupRotation, 0 or 1.
constexpr BuiltinRow kBindingRows4[2][4] = {
    {{"LongEdgeLeft", 0, u"Long Edge (Left)"}, {"LongEdgeRight", 1, u"Long Edge (Right)"},
     {"ShortEdgeTop", 6, u"Short Edge (Top)"}, {"ShortEdgeBottom", 7, u"Short Edge (Bottom)"}},
    {{"LongEdgeTop", 2, u"Long Edge (Top)"}, {"LongEdgeBottom", 3, u"Long Edge (Bottom)"},
     {"ShortEdgeLeft", 4, u"Short Edge (Left)"}, {"ShortEdgeRight", 5, u"Short Edge (Right)"}}};
// Only the key ties these rows to the model's. The stored value comes from here, and the text here
// stands in when the model's is empty.
constexpr BuiltinRow kBindingRowsMfp[] = {{"AutoBinding", 14, u"Auto"}, {"LeftBinding", 15, u"Left"},
                                          {"RightBinding", 16, u"Right"}, {"TopBinding", 17, u"Top"}};

// This is the sheet's working block itself, not a copy, so a write through it takes effect at
// once. The page must already have its sheet context, as the pointer is dereferenced directly.
OEMDEV &Block(HWND page) { return *GetWorkOEMDev(GetSheetContext(page)); }
bool IsPoster(LONG kind) { return kind >= 7 && kind <= 9; }
bool IsBooklet(const OEMDEV &b) { return b.nDuplex == 3 || b.nDuplex == 4; }
bool DriverBooklet() { return PageModel() && PageModel()->BookletPrint; }

void Check(HWND page, int id, LONG on) { ShowCheck(page, id, on); }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

void FillNup(HWND page) {
  if (!GetDlgItem(page, kNupKind)) return;
  SendDlgItemMessageW(page, kNupKind, CB_RESETCONTENT, 0, 0);
  for (const BuiltinRow &r : kNupRows) AddComboItem(page, kNupKind, r.text, r.value);
  if (PageModel() && PageModel()->Poster)
    for (const BuiltinRow &r : kPosterRows) AddComboItem(page, kNupKind, r.text, r.value);
}

// Only the combinations the printed sheet's orientation allows, in the model's order.
void FillCombination(HWND page) {
  if (!GetDlgItem(page, kLayoutMode)) return;
  SendDlgItemMessageW(page, kLayoutMode, CB_RESETCONTENT, 0, 0);
  const ModelInfo *m = PageModel();
  const OEMDEV &b = Block(page);
  // The orientation is that of the sheet after layout, which can differ from the document's own. A
  // portrait sheet (1) offers the R_U and R_D rows, any other R_L and R_R.
  const bool portraitSheet = GetLayoutOrientation(m, b.nOrientation, b) == 1;
  const char *allowed[] = {"TwoInOne", "TwoRepeat", portraitSheet ? "TwoRepeatR_U" : "TwoRepeatR_L",
                           portraitSheet ? "TwoRepeatR_D" : "TwoRepeatR_R"};
  ForEachOptionRow(m ? m->pCombination : nullptr, [&](const OptionItemHead &head, const WCHAR *text) {
    for (const char *key : allowed)
      if (std::strncmp(head.szKey, key, kOptionKeyChars) == 0) {
        AddComboItem(page, kLayoutMode, OptionRowText(head, text).c_str(), head.nValue);
        // This leaves the callback for one row only; the walk over the model's rows goes on, which
        // is what keeps their order.
        return;
      }
  });
}

// Four-edge models list the edges of the N-up rotation; the others the model's named bindings.
bool FillBinding(HWND page) {
  // The result tells the caller whether the combo is to be shown: false for a missing control or,
  // on four-edge models, a rotation other than 0 or 1, which leaves the list empty.
  if (!GetDlgItem(page, kBinding)) return false;
  SendDlgItemMessageW(page, kBinding, CB_RESETCONTENT, 0, 0);
  const ModelInfo *m = PageModel();
  if (m && m->BindingEdge) {
    const LONG rotation = GetNupRotation(Block(page));
    if (rotation != 0 && rotation != 1) return false;
    for (const BuiltinRow &r : kBindingRows4[rotation]) AddComboItem(page, kBinding, r.text, r.value);
    return true;
  }
  ForEachOptionRow(m ? m->pBindingEdgeMfp : nullptr, [&](const OptionItemHead &head, const WCHAR *text) {
    for (const BuiltinRow &r : kBindingRowsMfp)
      if (_stricmp(head.szKey, r.key) == 0)
        AddComboItem(page, kBinding, text[0] ? OptionRowText(head, text).c_str() : r.text, r.value);
  });
  return true;
}

void ShowBinding(HWND page) {
  OEMDEV &b = Block(page);
  if (!GetDlgItem(page, kBinding)) return;
  // Call this after FillBinding, since it selects from the list as it stands and may change the
  // block to suit it.
  if (SelectComboValue(page, kBinding, b.nBinding)) return;
  // A value the list lacks takes the first row's, so the block never keeps an edge the sheet cannot print.
  if (SendDlgItemMessageW(page, kBinding, CB_GETCOUNT, 0, 0) > 0) {
    SendDlgItemMessageW(page, kBinding, CB_SETCURSEL, 0, 0);
    LONG v = 0;
    if (SelectedComboValue(page, kBinding, &v)) b.nBinding = static_cast<BYTE>(v);
  }
}

void ControlStates(HWND page) {
  const OEMDEV &b = Block(page);
  ShowControl(page, kStyle, b.bNup);
  ShowControl(page, kNupKind, b.bNup);
  const bool booklet = IsBooklet(b) && DriverBooklet();
  // Where the model has BindingShift, a booklet cannot keep a binding margin, so this function
  // changes the block as well as the controls. The reference b sees the cleared flag in the lines
  // below.
  if (booklet && PageModel() && PageModel()->BindingShift && Block(page).bBinding) {
    Block(page).bBinding = 0;
    Check(page, kMargin, 0);
  }
  for (int id : {kMargin, kBinding, kMarginSetting, kBindingLabel}) ShowControl(page, id, !booklet);
  ShowControl(page, kBooklet, booklet);
  ShowControl(page, kLayoutMode, b.bLayout);
  // This narrows the state the loop above gave the margin button: it now also needs the margin to
  // be on, so it has to come after the loop.
  ShowControl(page, kMarginSetting, b.bBinding && !booklet);
  ShowControl(page, kShiftSetting, b.bImgShift);
  ShowControl(page, kChapters, b.bChapterMode);
  ShowControl(page, kChapterLabel, b.bChapterMode);
  ShowControl(page, kTabShiftSetting, b.bTABImageShift);
  EnablePrinterInfoButton(page, GetSheetContext(page));
  // The lock list is applied last so that it has the final word over the states set above.
  ApplyLockList(page, GetSheetContext(page), kLockList, std::size(kLockList));
}

void FillAndShow(HWND page) {
  const ModelInfo *m = PageModel();
  OEMDEV &b = Block(page);
  // The lists are filled before any value is selected, because refilling a combo empties it and
  // loses its selection.
  FillNup(page);
  FillCombination(page);
  FillOptionCombo(page, kDuplex, m ? m->pDoubleSides : nullptr);
  ShowControl(page, kBinding, FillBinding(page));
  const ModelInfo *model = m;
  LONG limit = 160;
  // Models with 32 to 99 chapters get five characters for each: 50 chapters give 250, while 32
  // give the usual 160. Other counts keep 160.
  if (model && model->ChapterMaxCnt > 31 && model->ChapterMaxCnt < 100) limit = std::max<LONG>(160, 5 * model->ChapterMaxCnt);
  SendDlgItemMessageW(page, kChapters, EM_LIMITTEXT, WPARAM(limit), 0);
  Check(page, kNupOn, b.bNup);
  SelectComboValue(page, kNupKind, b.nNup);
  Check(page, kLayoutOn, b.bLayout);
  SelectComboValue(page, kLayoutMode, b.nLayoutMode);
  SelectComboValue(page, kDuplex, b.nDuplex);
  Check(page, kAdhesive, b.bMusenToji);
  ShowBinding(page);
  Check(page, kMargin, b.bBinding);
  Check(page, kRotate, b.bRotate180);
  Check(page, kBlank, b.bStopBlankPaper);
  Check(page, kImageShift, b.bImgShift);
  Check(page, kChapterOn, b.bChapterMode);
  WCHAR chapters[512] = {};
  // The copy stops one character short of the buffer, so the text is terminated even when the
  // block's field is full.
  std::memcpy(chapters, b.szChapterPage, sizeof chapters - sizeof(WCHAR));
  SetDlgItemTextW(page, kChapters, chapters);
  Check(page, kTabShift, b.bTABImageShift);
  // This comes last because ShowBinding may have changed the block and the control states are read
  // from it.
  ControlStates(page);
}

// The N-up, poster and booklet fields the sheet layout reads, from the choices of the page and its dialogs.
void DeriveLayoutFields(OEMDEV &b) {
  // The fields start from a plain sheet, and the blocks below override them in order, so where two
  // apply the later one decides bNupBorder.
  b.bNupBorder = 0;
  b.byNupPages = 1;
  b.byBookletOrder = 1;
  b.bPosterBorder = 0;
  // A poster counts as kind 0 here, which keeps the N-up border choice from applying to it.
  const LONG kind = IsPoster(b.nNup) ? 0 : b.nNup;
  if (b.bNup && kind != 0 && b.bNupBorder_ui) b.bNupBorder = 1;
  if (IsBooklet(b) && DriverBooklet()) {
    b.byNupPages = 0;
    b.byBookletOrder = b.nBookletOrder;
    b.bNupBorder = b.bBookletBorder ? 1 : 0;
  }
  // With nNup 8 and a margin line chosen, bPosterBorder becomes 1 and bNupBorder 2; without the
  // line both are 0.
  if (b.bNup && IsPoster(b.nNup)) {
    b.bPosterBorder = b.nPosterMarginLine ? 1 : 0;
    b.bNupBorder = b.nPosterMarginLine ? 2 : 0;
  }
}

// Cuts the chapter list to what 511 bytes of the system code page hold, never inside a double-byte character.
void CutChapterText(HWND page) {
  WCHAR text[1024] = {};
  GetDlgItemTextW(page, kChapters, text, 1024);
  char bytes[2048] = {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
  // The count includes the terminator, so n - 1 is the length of the text: 511 bytes pass
  // unchanged, 512 are cut.
  if (n <= 0 || n - 1 < 512) return;
  int cut = 0;
  while (cut < 511) {
    const int step = IsDBCSLeadByte(static_cast<BYTE>(bytes[cut])) ? 2 : 1;
    // When a lead byte sits at 510, its pair would end at 512, so the cut stays at 510 and drops
    // the whole character.
    if (cut + step > 511) break;
    cut += step;
  }
  WCHAR back[1024] = {};
  MultiByteToWideChar(CP_ACP, 0, bytes, cut, back, 1023);
  // Setting the text moves the caret, so the selection is saved first and put back afterwards;
  // otherwise typing at the limit would jump to the start.
  DWORD start = 0, end = 0;
  SendDlgItemMessageW(page, kChapters, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  SetDlgItemTextW(page, kChapters, back);
  SendDlgItemMessageW(page, kChapters, EM_SETSEL, start, end);
}

// The chapter pages typed in 1147 while chapters are on: a list the page-list rules refuse (empty, pages given
// twice, a page past 9999, a malformed list, more chapter pages than the model allows) keeps the page with its
// message; a good list is written back in its normal form (sorted and merged). False keeps the page.
bool ReadChapterList(HWND page) {
  const OEMDEV &b = Block(page);
  if (!GetDlgItem(page, kChapters) || !b.bChapterMode) return true;
  WCHAR text[kPageListTextChars] = {};
  GetDlgItemTextW(page, kChapters, text, kPageListTextChars);
  // It returns false so that each refusal can show its message and keep the page in one statement.
  auto warn = [page](int slot, UINT count) {
    qv::stores::MessageBoxFromSlots(page, 1, slot, 0, MB_OK | MB_ICONWARNING, count, 0);
    return false;
  };
  if (!text[0]) return warn(kNoChaptersMessage, 0);
  const ModelInfo *m = PageModel();
  // A model limit of 31 to 99 is used as given and anything else means 30: 50 stays 50, 100
  // becomes 30.
  const LONG chapters = m && m->ChapterMaxCnt > 30 && m->ChapterMaxCnt < 100 ? m->ChapterMaxCnt : 30;
  // The limits go in before the list is normalized, since that call takes none of its own.
  SetPageListLimits(9999, DWORD(chapters));
  WCHAR *conflicts = nullptr;
  const int r = NormalizeChapterPageList(text, &conflicts);
  // Overlaps are handled apart because their message quotes the pages in conflict. That string is
  // released with GlobalFree after the message on this path, and right below on all others.
  if (r == kPageListOverlap) {
    qv::stores::MessageBoxFromSlotsEx(page, 1, kTwiceMessage, 0, MB_OK | MB_ICONWARNING,
                                      conflicts ? conflicts : u"", nullptr);
    if (conflicts) GlobalFree(conflicts);
    return false;
  }
  if (conflicts) GlobalFree(conflicts);
  if (r == kPageListAboveHighest) return warn(kPastHighestMessage, 0);
  // This relies on the order of the result codes: whatever lies between these two is reported as
  // malformed, so a new code must not be placed among them unless it means that.
  if (r >= kPageListZero && r <= kPageListSecondDash) return warn(kMalformedMessage, 0);
  if (r == kPageListTotalTooLarge) return warn(kTooManyMessage, UINT(chapters));
  if (r == kPageListOk) SetDlgItemTextW(page, kChapters, text);
  return true;
}

// Called to leave the page. Choices go into the block as they are read, so a refusal further down
// does not take back the fields already stored.
INT_PTR Validate(HWND page) {
  OEMDEV &b = Block(page);
  auto reject = [page](int focus) {
    FocusDlgItem(page, focus);
    RejectPageChange(page);
    return TRUE;
  };
  LONG v = 0;
  if (GetDlgItem(page, kNupOn)) b.bNup = Checked(page, kNupOn);
  if (GetDlgItem(page, kNupKind)) {
    if (!SelectedComboValue(page, kNupKind, &v)) return reject(kNupKind);
    b.nNup = static_cast<BYTE>(v);
    // A poster's pages per side follow from its kind: 7 gives 2, 8 gives 3 and 9 gives 4. Every
    // other kind gives 1.
    b.byPosterPages = static_cast<BYTE>(IsPoster(v) ? v - 5 : 1);
  }
  // The layout controls are read only while visible, so a hidden one leaves the block's value as
  // it was.
  if (IsWindowVisible(GetDlgItem(page, kLayoutOn))) b.bLayout = Checked(page, kLayoutOn);
  if (IsWindowVisible(GetDlgItem(page, kLayoutMode))) {
    if (!SelectedComboValue(page, kLayoutMode, &v)) return reject(kLayoutMode);
    b.nLayoutMode = static_cast<BYTE>(v);
  }
  if (GetDlgItem(page, kDuplex)) {
    if (!SelectedComboValue(page, kDuplex, &v)) return reject(kDuplex);
    b.nDuplex = static_cast<BYTE>(v);
  }
  if (GetDlgItem(page, kBinding)) {
    // A booklet may have no binding selected. The test reads nDuplex, so the double-sided combo
    // must have been stored before this point.
    if (SelectedComboValue(page, kBinding, &v)) b.nBinding = static_cast<BYTE>(v);
    else if (!IsBooklet(b)) return reject(kBinding);
  }
  // A good list is put back into the control in normal form, and the lines below read it from
  // there, so the block receives the sorted and merged text.
  if (!ReadChapterList(page)) return reject(kChapters);
  if (IsWindowVisible(GetDlgItem(page, kChapters)) && b.bChapterMode) {
    WCHAR text[512] = {};
    GetDlgItemTextW(page, kChapters, text, 512);
    std::memset(b.szChapterPage, 0, sizeof b.szChapterPage);
    std::memcpy(b.szChapterPage, text, std::min(sizeof text - sizeof(WCHAR), sizeof b.szChapterPage - sizeof(WCHAR)));
  }
  // The derived fields are worked out once all choices are in the block; a rejected page never
  // gets here.
  DeriveLayoutFields(b);
  // A zero message result tells the property sheet that the page may be left.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return FALSE;
}

// Both wrappers pass ControlStates as the last callback, so the controls that depend on the
// changed field are brought up to date. The optional follow-up carries work needed for that field
// alone.
INT_PTR OnCheck(HWND page, int id, BlockField field, std::function<void()> followUp = {}) {
  return CheckBoxChange(page, id, field, std::move(followUp), [=] { ControlStates(page); });
}

INT_PTR OnCombo(HWND page, int id, BlockField field, std::function<void()> followUp = {}) {
  return OptionComboChange(page, id, field, std::move(followUp), [=] { ControlStates(page); });
}

// The order matters: the edge in the block is corrected first, then the list is rebuilt for the
// current layout, then the edge is selected in it.
void RefreshBinding(HWND page) {
  FixBindingEdgeOfSheet(GetSheetContext(page));
  ShowControl(page, kBinding, FillBinding(page));
  ShowBinding(page);
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  OEMDEV &b = Block(page);
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // The capture of b refers to the sheet's block, not to a local copy, so the follow-up works on
  // the values as changed by the control.
  auto layoutFollowUp = [page, &b] {
    RefreshBinding(page);
    FixPageLayout(&b);
    FillCombination(page);
    SelectComboValue(page, kLayoutMode, b.nLayoutMode);
  };
  switch (id) {
    case kNupOn: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bNup), layoutFollowUp) : 0;
    case kNupKind:
      if (code != CBN_SELENDOK) return 0;
      {
        const INT_PTR r = OnCombo(page, id, Field(b.nNup), layoutFollowUp);
        // nNup is changed through the field passed to OnCombo, so the page count and the binding
        // list are worked out after it returns.
        b.byPosterPages = static_cast<BYTE>(IsPoster(b.nNup) ? b.nNup - 5 : 1);
        RefreshBinding(page);
        return r;
      }
    case kLayoutOn:
      return code == BN_CLICKED ? OnCheck(page, id, Field(b.bLayout), [page, &b] {
        FillCombination(page);
        SelectComboValue(page, kLayoutMode, b.nLayoutMode);
      }) : 0;
    case kLayoutMode: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nLayoutMode)) : 0;
    case kDuplex:
      if (code != CBN_SELENDOK) return 0;
      return OnCombo(page, id, Field(b.nDuplex), [page, &b] {
        // The binding, layout and booklet direction are corrected before the side is asked for,
        // since it depends on them. The host's DEVMODE and its duplex item are then set to match
        // the block; the DEVMODE may be absent.
        RefreshBinding(page);
        FixPageLayout(&b);
        FixBookletDirection(&b);
        FillCombination(page);
        SelectComboValue(page, kLayoutMode, b.nLayoutMode);
        const bool side = IsBindingOnSide(PageModel(), b.nOrientation, b);
        if (DEVMODEW *dm = GetSheetDevMode(GetSheetContext(page)))
          dm->dmDuplex = b.nDuplex == 1 ? DMDUP_SIMPLEX : side ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
        SelectHostDuplexItem(GetSheetContext(page), b.nDuplex, side);
      });
    case kBinding: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nBinding)) : 0;
    case kAdhesive: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bMusenToji)) : 0;
    case kMargin: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bBinding)) : 0;
    case kRotate: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bRotate180)) : 0;
    case kBlank: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bStopBlankPaper)) : 0;
    case kChapterOn: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bChapterMode)) : 0;
    case kImageShift: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bImgShift)) : 0;
    case kTabShift: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bTABImageShift)) : 0;
    case kChapters:
      // EN_UPDATE arrives before EN_CHANGE, so the comparison below sees the text already cut to
      // length.
      if (code == EN_UPDATE) {
        CutChapterText(page);
        return 1;
      }
      if (code == EN_CHANGE) {
        WCHAR text[512] = {};
        GetDlgItemTextW(page, kChapters, text, 512);
        // Text equal to the block's does not mark the page as changed, which covers FillAndShow
        // writing the stored list into the control. The stored length is capped at 511 to match
        // what the buffer can hold.
        if (std::u16string_view(text) != std::u16string_view(b.szChapterPage, std::char_traits<char16_t>::length(b.szChapterPage) > 511 ? 511 : std::char_traits<char16_t>::length(b.szChapterPage)))
          NotifyPageChanged(page);
        return 1;
      }
      return 0;
    case kMarginSetting:
    case 1204:  // Print Position Setting
      if (code == BN_CLICKED && OpenSubDialog(page, id == kMarginSetting ? 117 : 163) == 1) {
        NotifyDialogAccepted(page);
        RepaintPreview(page);
      }
      return code == BN_CLICKED ? 1 : 0;
    case kStyle:
    case kBooklet:
    case kShiftSetting:
    case kTabShiftSetting:
      if (code == BN_CLICKED) {
        const int templateId = id == kStyle ? 116 : id == kBooklet ? 134 : id == kShiftSetting ? 135 : 2322;
        const INT_PTR r = OpenSubDialog(page, templateId);
        // The style's Cancel gave the block back: the page's rules run again over what it shows.
        if (r != 1 && id == kStyle) RunPageConstraints(page, 0);
        if (r == 1) NotifyDialogAccepted(page);
        // The page is shown afresh whatever the dialog answered, but only an accepted one (1) is
        // reported as a change.
        FillAndShow(page);
        RepaintPreview(page);
      }
      return code == BN_CLICKED ? 1 : 0;
    case kDefault:
      if (code != BN_CLICKED) return 0;
      {
        const OEMDEV &d = PageDefaultBlock();
        bool changed = false;
        // Assigning only on a difference lets the button find out whether anything moved; pressing
        // it on a page already at its defaults reports no change.
        auto copy = [&](auto &field, auto value) {
          if (field != value) {
            field = value;
            changed = true;
          }
        };
        copy(b.bNup, d.bNup);
        copy(b.nNup, d.nNup);
        copy(b.byNupPages, d.byNupPages);
        copy(b.bLayout, d.bLayout);
        copy(b.nLayoutMode, d.nLayoutMode);
        copy(b.nDuplex, d.nDuplex);
        copy(b.bMusenToji, d.bMusenToji);
        copy(b.bBinding, d.bBinding);
        copy(b.nBinding, d.nBinding);
        copy(b.bRotate180, d.bRotate180);
        copy(b.bStopBlankPaper, d.bStopBlankPaper);
        copy(b.bImgShift, d.bImgShift);
        copy(b.bChapterMode, d.bChapterMode);
        copy(b.bTABImageShift, d.bTABImageShift);
        // The whole field is compared, so differing bytes after the terminator count as a change
        // too.
        if (std::memcmp(b.szChapterPage, d.szChapterPage, sizeof b.szChapterPage) != 0) {
          std::memcpy(b.szChapterPage, d.szChapterPage, sizeof b.szChapterPage);
          changed = true;
        }
        if (changed) {
          // The defaults are copied field by field, so the binding edge and the page's rules are
          // run over the combination before the change is reported.
          FixBindingEdge(PageModel(), &b);
          RunPageConstraints(page, 0);
          NotifyPageChanged(page);
        }
        FillAndShow(page);
        RepaintPreview(page);
        return 1;
      }
  }
  return 0;
}

// ---- The combos' pictures ----

bool RowRestricted(const void *list, const char *key, LONG value) {
  bool restricted = false;
  ForEachOptionRow(list, [&](const OptionItemHead &head, const WCHAR *) {
    if ((key ? std::strncmp(head.szKey, key, kOptionKeyChars) == 0 : head.nValue == value) && head.bConflict)
      restricted = true;
  });
  return restricted;
}

LONG SheetOrientation(const OEMDEV &b) { return GetLayoutOrientation(PageModel(), b.nOrientation, b); }

// Frames come in pairs, the even one for a portrait document. "6 in 1" (3) gives 6 or 7, and
// "Poster 3 x 3" (8) gives 18 or 19. The restricted poster cells lie six further on, one for each
// of three kinds in two orientations, so 19 becomes 25.
ComboPicture NupPicture(const OEMDEV &b, LONG row) {
  ComboPicture p{6050, 6051, b.nOrientation != 1 ? 1 : 0};
  if (row >= 1 && row <= 5) {
    p.frame += 2 * int(row);
  } else if (IsPoster(row)) {
    p.frame += 16 + 2 * int(row - 7);
    // While N-up is on, a marked poster row turns the posters' pictures to their restricted cells.
    if (b.bNup && !NoPosterNupOption()) p.frame += 6;
  } else {
    p.frame = 0;
  }
  return p;
}

ComboPicture CombinationPicture(const OEMDEV &b, LONG row) {
  const bool portrait = SheetOrientation(b) == 1;
  switch (row) {
    case 0: return portrait ? ComboPicture{965, 966} : ComboPicture{963, 964};
    case 1: return portrait ? ComboPicture{973, 974} : ComboPicture{967, 968};
    case 2: return {969, 970};
    case 3: return {971, 972};
    case 4: return {978, 977};
    case 5: return {975, 976};
  }
  return {178, 180};
}

ComboPicture DuplexPicture(const OEMDEV &b, LONG row) {
  // The orientation is asked of a copy set to one-sided, so the current double-sided choice does
  // not affect it and the sheet's block stays untouched.
  OEMDEV flat = b;
  flat.nDuplex = 1;
  LONG orientation = SheetOrientation(flat);
  const LONG kind = NupLayoutKind(b);
  // A booklet turns the sheet except for layout kinds 1, 3 and those from 6 up: orientation 1 with
  // kind 2 becomes 2 and takes the 449 pictures.
  if (IsBooklet(b) && DriverBooklet() && !(kind == 1 || kind == 3 || kind >= 6)) orientation = orientation == 1 ? 2 : 1;
  ComboPicture p = orientation == 2 ? ComboPicture{449, 450} : ComboPicture{451, 452};
  const void *rows = PageModel() ? PageModel()->pDoubleSides : nullptr;
  switch (row) {
    case 2: p.frame = 1; break;
    case 3: p.frame = NoBookletOption() ? 2 : 3; break;
    case 4: p.frame = RowRestricted(rows, "Booklet_Noreduction", 0) ? 3 : 2; break;
    default: p.frame = 0;
  }
  return p;
}

ComboPicture BindingPicture(const OEMDEV &b, LONG row) {
  ComboPicture p = b.nDuplex == 1 ? ComboPicture{6069, 6070} : ComboPicture{6071, 6072};
  const ModelInfo *m = PageModel();
  const LONG sheet = SheetOrientation(b);
  // Auto (14) has no picture of its own; it is replaced by the edge it would use before the frame
  // is chosen.
  if (row == 14) row = GetAutoBindingPosition(m, ResolveOutPaperSize(m, b.nPaperSize, b.nOutPaperSize), sheet, b);
  const bool portraitDoc = b.nOrientation == 1;
  const LONG kind = NupLayoutKind(b);
  const bool turned = kind == 1 || kind == 3;
  switch (row) {
    case 0: p.frame = 0; break;
    case 1: p.frame = 1; break;
    case 2: p.frame = 4; break;
    case 3: p.frame = 5; break;
    case 4: p.frame = 6; break;
    case 5: p.frame = 7; break;
    case 6: p.frame = 2; break;
    case 7: p.frame = 3; break;
    // Left, right and top reuse the pictures of the edges they fall on. Left is frame 0 on a
    // portrait sheet, as for the long left edge, and frame 6 otherwise, as for the short left
    // edge.
    case 15: p.frame = sheet == 1 ? 0 : 6; break;
    case 16: p.frame = sheet == 1 ? 1 : 7; break;
    case 17: p.frame = sheet == 1 ? 2 : 4; break;
    // The two flags are equal when a portrait document is turned or a landscape one is not, that
    // is, when the sheet ends up landscape. Row 10 then takes frame 4 instead of 0.
    case 10: p.frame = portraitDoc == turned ? 4 : 0; break;
    case 11: p.frame = portraitDoc == turned ? 6 : 2; break;
    default: p.frame = 0;
  }
  p.restricted = m && !m->BindingEdge && RowRestricted(m->pBindingEdgeMfp, nullptr, row);
  return p;
}

INT_PTR OnDrawItem(HWND page, const DRAWITEMSTRUCT *item) {
  const int id = int(item->CtlID);
  // These four ids must agree with those given a height in the page's description below; other
  // controls are left undrawn here.
  if (id != kNupKind && id != kLayoutMode && id != kDuplex && id != kBinding) return 0;
  DrawPictureComboItem(item, LayoutComboPicture(id, Block(page), LONG(item->itemData)));
  return 1;
}

}  // namespace

void DocPaper2_UpdateStates(HWND window) { ControlStates(window); }

// The picture depends on the block passed in and the model, not on a window, so it can be asked
// for without the page's controls.
ComboPicture LayoutComboPicture(int comboId, const OEMDEV &block, LONG row) {
  switch (comboId) {
    case kNupKind: return NupPicture(block, row);
    case kLayoutMode: return CombinationPicture(block, row);
    case kDuplex: return DuplexPicture(block, row);
    case kBinding: return BindingPicture(block, row);
  }
  return {};
}

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocPaper2Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static const DocumentPage kPage = {
      kLayoutPageId, kHelpContext,
      [](HWND page, const SheetContext *ctx) {
        HideUnavailable(page, ctx, kLayoutPageId,
                        {1290, 2279, 2210, 1296, 1031, 1294, 1147, 1035, 2211, 1230, 2209, 1128, 1288, 1052, 2224,
                         1291, 1212, 2212, 2306, 2307});
        // Control 3145 goes with 1204 and is hidden together with it.
        if (!IsPageControlAvailable(ctx, kLayoutPageId, 1204)) {
          ShowDlgItem(page, 1204, FALSE);
          ShowDlgItem(page, 3145, FALSE);
        }
        ApplyLockList(page, ctx, kLockList, std::size(kLockList));
      },
      nullptr,
      [](UINT id) -> UINT {
        return id == UINT(kNupKind) || id == UINT(kLayoutMode) || id == UINT(kBinding) || id == UINT(kDuplex) ? 32 : 0;
      },
      OnDrawItem, OnCommand,
      [](HWND page) {
        // The rules run once over the block as it arrives and again after the fixes, since a fix
        // can change fields that the rules look at. The controls are filled only when the block
        // has settled.
        RunPageConstraints(page, 0);
        OEMDEV &b = Block(page);
        const SheetContext *ctx = GetSheetContext(page);
        // The single bars are deliberate: all the fixes must run, and a logical or would skip the
        // rest after the first one that reports a change.
        if (FixPosterSettingOfSheet(ctx) | FixBindingEdgeOfSheet(ctx) | FixPageLayout(&b) | FixBookletDirection(&b))
          NotifyPageChanged(page);
        RunPageConstraints(page, 0);
        FillAndShow(page);
      },
      Validate, 1, 0, true};
  // The result is kept while the lock list is applied, which has to come after the handlers
  // because they set control states themselves.
  const INT_PTR r = DocumentPageProc(kPage, page, message, wParam, lParam);
  // Any other notification: a sheet that may not be edited keeps its lock list disabled.
  if (message == WM_NOTIFY && GetWindowLongPtrW(page, DWLP_USER))
    ApplyLockList(page, GetSheetContext(page), kLockList, std::size(kLockList));
  return r;
}
