// The page-number preview of the date/time/page-number settings: the working block's numbering format shown
// with its start (and chapter) number.
#include <string>

#include "settings_helpers.h"

namespace {

std::u16string Number(LONG n) {
  std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

std::u16string PageNumberPreviewText(const OEMDEV &block, const WCHAR *previewText) {
  const OEMDevDateTimePageNo &p = block.DateTimePageNo;
  LONG start = p.nPN_StartNum;
  switch (p.bPN_PageNumFormat) {
    case 1: return Number(start) + u"/" + (previewText ? std::u16string(previewText) : std::u16string());
    case 2: return Number(start);
    case 3: return u"-" + Number(start) + u"-";
    case 4: return Number(p.nPN_ChapterNum) + u"-" + Number(start);
    default: return u"P" + Number(start);
  }
}

void FormatPageNumberText(HWND dialog, const OEMDEV &block, int controlId, const WCHAR *previewText) {
  SetDlgItemTextW(dialog, controlId, PageNumberPreviewText(block, previewText).c_str());
}
