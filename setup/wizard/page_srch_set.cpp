/*
 * Collects a network address and mask in eight edit boxes, gives them to the engine as the range
 * of its printer search, and gathers the printers found. Opening fills octets from the engine's
 * stored setting; OnSearch reads the boxes back, hands them to the engine and calls RunSearch. The
 * engine reports through a window message, so WindowProc is what fills results and raises found.
 * OnSearch tests found right after RunSearch returns, which works only for reports handled by
 * then.
 */
#include "wizard/page_srch_set.h"

#include <vector>

#include "engine/drv_mang.h"
#include "engine/settings_transfer.h"
#include "wizard/lang_key.h"
#include "wizard/page_searching.h"
#include "wizard/setup_ids.h"

namespace {

constexpr std::array<int, 4> kAddress = {1034, 1035, 1036, 1037}, kMask = {1038, 1039, 1040, 1041};
constexpr int kSearch = 1043, kCancel = 1044, kHelp = 1042;
constexpr int kRunSearch = 103;  // the step's pseudo id: the searching box until the results are in

// "a.b.c.d" into four parts (missing parts empty, parts past the fourth dropped).
std::array<std::u16string, 4> SplitDotted(const std::u16string &text) {
  // The text is split without checking digits: "10.0..7" gives "10", "0", "" and "7". In
  // "1.2.3.4.5" the fourth dot ends the loop, before an index past the array could be used.
  std::array<std::u16string, 4> parts;
  size_t part = 0;
  for (char16_t c : text) {
    if (c == u'.') {
      if (++part == parts.size()) break;
      continue;
    }
    parts[part] += c;
  }
  return parts;
}

}  // namespace

PageSrchSet::PageSrchSet(PageSearching *searching)
    : octets({1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041}), searching_page(searching) {}

UINT PageSrchSet::GetIDD() const { return IDD_SRCH_SET; }

const CtrlTextRow *PageSrchSet::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, u"UI.PrinterSelect", u"ATitle"), LangRow(1045, u"UI.PrinterSelect", u"AComment"),
      LangRow(1046, u"UI.PrinterSelect", u"AAddr"),           LangRow(1047, u"UI.PrinterSelect", u"AMask"),
      LangRow(kSearch, u"UI.PrinterSelect", u"ASearch"),      LangRow(kCancel, u"UI.PrinterSelect", u"ACancel"),
      LangRow(kHelp, u"UI.PrinterSelect", u"AHelp"),          LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageSrchSet::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  octets.LimitControls(hwnd_);
  WCHAR address[32] = {}, mask[32] = {};
  octets.Clear();
  // When the engine has no setting to give, the fields stay as Clear left them.
  if (TheDrvMang().GetSNMPSearchSetting(address, mask)) {
    const auto a = SplitDotted(address), m = SplitDotted(mask);
    for (size_t i = 0; i < 4; ++i) {
      octets.Field(kAddress[i]) = a[i];
      octets.Field(kMask[i]) = m[i];
    }
  }
  octets.ToControls(hwnd_);
  // Id 0 stands for no edit box, so this only reads the controls back into octets and skips the
  // OnEditChange step.
  OnOctetChange(0);
  UpdateCtrlStates();
  return focus;
}

void PageSrchSet::OnOctetChange(int id) {
  octets.FromControls(hwnd_);
  if (id) octets.OnEditChange(*this, id, {1034, 1035, 1036, 1037, 1038, 1039, 1040});
}

void PageSrchSet::RunSearch() {
  // WindowProc only appends, so the last search's copies must go first. BeginWait comes before the
  // threads start, so that the NotifyEnd of a quick search cannot precede it.
  ClearPrinterEntryList(results);
  if (searching_page) searching_page->BeginWait();
  TheDrvMang().StartSearchThreads(hwnd_);
  NotifyMang(kRunSearch);
}

void PageSrchSet::OnSearch() {
  SearchInProgress() = true;
  octets.FromControls(hwnd_);
  const std::u16string address = octets.Joined(kAddress), mask = octets.Joined(kMask);
  DrvMang &engine = TheDrvMang();
  // One blank box out of the eight drops the whole range: 192.168.1 with its last part missing
  // searches without a network, whatever the mask. This branch closes the dialog whether or not
  // printers turn up.
  if (octets.AnyEmpty(kAddress) || octets.AnyEmpty(kMask)) {
    engine.SetSNMPSearchUC(FALSE, nullptr, nullptr);
    RunSearch();
    EndDialog(IDOK);
  } else {
    found = 0;
    // If the engine refuses the range, no search runs and found stays 0, so the user gets the
    // message and the dialog stays open for another try.
    if (engine.SetSNMPSearchUC(TRUE, address.c_str(), mask.c_str())) RunSearch();
    if (found) {
      EndDialog(IDOK);
    } else {
      const std::u16string text = LangTextOr(u"UI.PrinterSelect", u"APrtNotFound", u"*Printer Not Found*");
      ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
    }
  }
  SearchInProgress() = false;
}

BOOL PageSrchSet::OnCommand(WORD id, WORD code, HWND control) {
  if (id >= 1034 && id <= 1041 && code == EN_CHANGE) return OnOctetChange(id), TRUE;
  if (id >= 1038 && id <= 1041 && code == EN_SETFOCUS) {
    octets.ProposeMaskOnFocus(hwnd_, kAddress, kMask, [this](int edit) { OnOctetChange(edit); });
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kSearch: return OnSearch(), TRUE;
      case kCancel: return DoCancel(), TRUE;
      case kHelp: return NotifyMang(kHelp), TRUE;
      default: break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}

bool PageSrchSet::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  TheDrvMang();  // the search messages are registered by the engine's first start
  if (message == DrvMangMessageId(kMsgSearchSnmp)) {
    // wparam is the number of records at lparam.
    if (wparam) found = 1;
    const auto *records = reinterpret_cast<const PrinterEntry *>(lparam);
    for (WPARAM i = 0; records && i < wparam; ++i) AddPrinterEntryCopy(results, &records[i]);
    // The end is reported for an empty search too, otherwise the searching page would keep
    // waiting.
    if (searching_page) searching_page->NotifyEnd();
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}
