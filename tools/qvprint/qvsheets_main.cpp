// qvsheets: pictures the demo printer's sheets. Opens Printing Preferences (the document sheet) and the
// printer Properties (the printer sheet) on the print command's demo printer, shows each page in turn and
// writes the whole sheet with that page as a PNG: OUTDIR/document-<n>.png and OUTDIR/printer-<n>.png, one
// line per file on stdout with the page's tab text. Both sheets end with Cancel, so nothing is stored.
// Exit status: 0 written, 1 bad command line, 2 a sheet did not open or a file could not be written.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "print_options.h"
#include "printer_setup.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "windows.h"
#include "winspool.h"

namespace {

int fail(int status, const std::string &message) { return qvprint::report_failure("qvsheets", status, message); }

std::u16string tab_text(HWND tab, int index) {
  WCHAR text[128] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 128;
  SendMessageW(tab, TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  return text;
}

struct Pictures {
  std::filesystem::path folder;
  std::string prefix;
  int written = 0;
  bool failed = false;
};

// Shows each page of the sheet, writes the sheet, and cancels it.
void picture_sheet(HWND sheet, Pictures &out) {
  HWND tab = PropSheet_GetTabControl(sheet);
  int pages = tab ? int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
  for (int i = 0; i < pages; ++i) {
    PropSheet_SetCurSel(sheet, nullptr, i);
    qv::ui_test::run_pending();
    std::filesystem::path file = out.folder / (out.prefix + "-" + std::to_string(i + 1) + ".png");
    if (!qv::user::write_window_png(sheet, file)) {
      out.failed = true;
      std::cerr << "qvsheets: cannot write " << file << "\n";
      continue;
    }
    ++out.written;
    std::cout << file.string() << "\t" << qv::to_utf8(tab_text(tab, i)) << "\n";
  }
  qv::ui_test::click_item(sheet, IDCANCEL);
}

// The sheets are the top-level dialogs with a tab control; their pages are child dialogs and pass by.
void on_sheets(Pictures *&current) {
  qv::ui_test::on_dialog_class(u"#32770", [&current](HWND dlg) {
    if ((GetWindowLongW(dlg, GWL_STYLE) & WS_CHILD) || !current || !PropSheet_GetTabControl(dlg)) return;
    Pictures *p = std::exchange(current, nullptr);
    picture_sheet(dlg, *p);
  });
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::cout << "usage: qvsheets OUTDIR [--root DIR] [--driver-folder DIR]\n";
    return argc < 2 ? 1 : 0;
  }
  // The print command's options give the demo printer, its driver folder and the platform root.
  std::vector<const char *> args = {argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  for (const char *unused : {"sheets", "-o", "sheets"}) args.push_back(unused);  // no page is read or printed
  auto options = qvprint::parse_arguments(int(args.size()), args.data(), qvprint::program_dir(argv[0]),
                                          std::getenv("QV_PLATFORM_ROOT"));
  if (!options) return fail(1, options.error());
  std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::create_directories(options->root, ec);
  setenv("QV_PLATFORM_ROOT", std::filesystem::absolute(options->root).c_str(), 1);
  qv::platform::reset();
  auto ready = qvprint::ensure_printer(options.value());
  if (!ready) return fail(2, ready.error());

  std::u16string name = qvprint::printer_name(options.value());
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return fail(2, "cannot open the printer " + qv::to_utf8(name));
  qv::ui_test::on_failure([](const std::string &message) { std::cerr << "qvsheets: " << message << "\n"; });

  Pictures document{folder, "document"}, device{folder, "printer"};
  Pictures *current = &document;
  on_sheets(current);
  std::vector<BYTE> out(size_t(DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0)) + 64);
  DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                      DM_IN_PROMPT | DM_OUT_BUFFER);
  current = &device;
  PrinterProperties(nullptr, printer);
  ClosePrinter(printer);
  if (!document.written || !device.written) return fail(2, "a sheet did not open");
  return document.failed || device.failed ? 2 : 0;
}
