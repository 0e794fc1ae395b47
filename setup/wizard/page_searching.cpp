/*
 * Gives the wait box its dialog id and control texts, and keeps one program-wide busy flag that
 * callers both read and set through the returned reference.
 */
#include "wizard/page_searching.h"

#include <vector>

#include "engine/ini_keys.h"
#include "wizard/lang_key.h"
#include "wizard/page_core.h"
#include "wizard/setup_ids.h"

UINT PageSearching::GetIDD() const { return IDD_SEARCHING; }

const CtrlTextRow *PageSearching::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      {kCaptionRowId, kLangIniNoText, kLangIniNoText, 0},
      LangRow(1093, u"UI.PrinterSelect", u"Searching"),
      LangRowsEnd(),
  };
  return rows.data();
}

bool &SearchInProgress() {
  static bool busy = false;
  return busy;
}
