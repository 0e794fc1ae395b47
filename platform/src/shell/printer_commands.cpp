// The shell's printer commands and printui.dll's command line: a test page is a real job through the
// printer's driver, and the property sheet is the spooler's.
#include <string>
#include <vector>

#include "qv/text.h"
#include "win/ddi.h"
#include "win/shellapi.h"
#include "windows.h"

namespace {

// Takes a copy of the name because OpenPrinterW wants a writable string. An empty name is refused
// before the call and leaves the last error as it was. After true the caller owns h and has to
// pass it to ClosePrinter.
bool open_printer(const std::u16string &name, HANDLE &h) {
  std::u16string n = name;
  return !name.empty() && OpenPrinterW(n.data(), &h, nullptr);
}

// One page naming the printer, its driver and its port, as the system's test page does.
BOOL print_test_page(const std::u16string &printer) {
  HANDLE h = nullptr;
  if (!open_printer(printer, h)) return FALSE;
  DWORD needed = 0;
  // Asked without a buffer, the call fails but reports the bytes needed; the second call fills a
  // buffer of that size.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  bool got = needed && GetPrinterW(h, 2, info.data(), needed, &needed);
  ClosePrinter(h);
  if (!got) return FALSE;
  // The record's string pointers lead into info, so info has to live until the last line is drawn,
  // though the printer handle is already closed.
  const auto &pi = *reinterpret_cast<PRINTER_INFO_2W *>(info.data());
  HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc) return FALSE;
  DOCINFOW doc{sizeof(DOCINFOW), u"Test Page", nullptr, nullptr, 0};
  bool ok = StartDocW(dc, &doc) > 0;
  if (ok && StartPage(dc) > 0) {
    // A point is 1/72 inch, so 12 points are dpi / 6: at 600 dpi the height is -100. The minus
    // sign asks for character height rather than cell height.
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    // 12-point text: the printer's own default font is a few device pixels high.
    HFONT font = CreateFontW(-dpi / 6, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    // Text starts one inch in and one inch down, and each line moves a third of an inch: at 600
    // dpi y runs 600, 800, 1000, 1200.
    int y = dpi;
    auto line = [&](const std::u16string &text) {
      TextOutW(dc, dpi, y, text.c_str(), static_cast<int>(text.size()));
      y += dpi / 3;
    };
    line(u"Printer Test Page");
    line(u"Printer name: " + printer);
    line(u"Driver name: " + std::u16string(pi.pDriverName ? pi.pDriverName : u""));
    line(u"Port name: " + std::u16string(pi.pPortName ? pi.pPortName : u""));
    // Putting the old font back returns ours, which may be deleted only once it is no longer
    // selected.
    if (font) DeleteObject(SelectObject(dc, old));
    ok = EndPage(dc) > 0;
  } else {
    ok = false;
  }
  // Only a completed page is sent to the printer; after a failure the job is dropped instead.
  if (ok) ok = EndDoc(dc) > 0;
  else AbortDoc(dc);
  DeleteDC(dc);
  return ok ? TRUE : FALSE;
}

BOOL invoke(HWND hwnd, UINT action, const std::u16string &printer) {
  switch (action) {
    case PRINTACTION_TESTPAGE: return print_test_page(printer);
    case PRINTACTION_PROPERTIES: {
      HANDLE h = nullptr;
      if (!open_printer(printer, h)) return FALSE;
      BOOL ok = PrinterProperties(hwnd, h);
      ClosePrinter(h);
      return ok;
    }
    default: SetLastError(ERROR_NOT_SUPPORTED); return FALSE;
  }
}

// Blank-separated words; a quoted word keeps its blanks.
std::vector<std::u16string> words(const std::u16string &line) {
  // The line /n "My Printer" /k gives three words, the second being My Printer without its quotes.
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == u' ') ++i;
    // Trailing blanks end here, so they add no empty word.
    if (i >= line.size()) break;
    std::u16string w;
    bool quoted = false;
    for (; i < line.size() && (quoted || line[i] != u' '); ++i) {
      // A quote switches the state anywhere in a word, so a"b c"d becomes ab cd. A pair of quotes
      // alone gives an empty word, and an unclosed quote runs to the end of the line.
      if (line[i] == u'"') quoted = !quoted;
      else w += line[i];
    }
    out.push_back(w);
  }
  return out;
}

}  // namespace

// A null name becomes an empty one, which open_printer refuses.
QVAPI BOOL WINAPI SHInvokePrinterCommandW(HWND hwnd, UINT uAction, LPCWSTR lpBuf1, LPCWSTR, BOOL) {
  return invoke(hwnd, uAction, lpBuf1 ? std::u16string(lpBuf1) : std::u16string());
}

QVAPI BOOL WINAPI SHInvokePrinterCommandA(HWND hwnd, UINT uAction, LPCSTR lpBuf1, LPCSTR, BOOL) {
  return invoke(hwnd, uAction, lpBuf1 ? qv::ansi_to_utf16(lpBuf1) : std::u16string());
}

QVAPI DWORD WINAPI PrintUIEntryW(HWND, HINSTANCE, LPCWSTR lpszCmdLine, int) {
  std::u16string printer;
  bool test_page = false;
  std::vector<std::u16string> w = words(lpszCmdLine ? lpszCmdLine : u"");
  for (size_t i = 0; i < w.size(); ++i) {
    // A /n with no word after it falls through to the invalid-parameter answer; of several, the
    // last one counts.
    if (w[i] == u"/n" && i + 1 < w.size()) printer = w[++i];
    else if (w[i] == u"/k") test_page = true;
    else return ERROR_INVALID_PARAMETER;
  }
  if (!test_page || printer.empty()) return ERROR_INVALID_PARAMETER;
  // The caller gets an error code and not a BOOL, so a failure that left no last error is still
  // reported as nonzero.
  return print_test_page(printer) ? ERROR_SUCCESS : (GetLastError() ? GetLastError() : ERROR_GEN_FAILURE);
}
