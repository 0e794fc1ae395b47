/*
 * Supplies the template id, the UI.PrinterSelect texts and the close button of the search box: a
 * click on 1130 goes through DoCancel, which ends the dialog with IDCANCEL, and other commands go
 * to PageCore.
 */
#include "wizard/page_finding.h"

#include <vector>

#include "wizard/lang_key.h"
#include "wizard/setup_ids.h"

UINT PageFinding::GetIDD() const { return IDD_FINDING; }

const CtrlTextRow *PageFinding::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, u"UI.PrinterSelect", u"SAFTitle"),
      LangRow(1129, u"UI.PrinterSelect", u"SAFMessage"),
      LangRow(1130, u"UI.PrinterSelect", u"SAFClose"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageFinding::OnCommand(WORD id, WORD code, HWND control) {
  if (id == 1130 && code == BN_CLICKED) {
    DoCancel();
    return TRUE;
  }
  return PageCore::OnCommand(id, code, control);
}
