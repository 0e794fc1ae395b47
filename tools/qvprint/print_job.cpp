#include "print_job.h"

#include <cstring>

#include "draw_page.h"
#include "qv/paths.h"
#include "win_error.h"
#include "winddi.h"

namespace qvprint {
namespace {

// A printer DC; a document still open when it goes is aborted, so a failed job leaves no output.
class PrinterDc {
 public:
  static Result<PrinterDc> create(const std::u16string &printer, const DEVMODEW &dm) {
    HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &dm);
    if (!dc) return Failure{win_error("opening the printer")};
    return PrinterDc(dc);
  }
  PrinterDc(PrinterDc &&other) noexcept : dc_(other.dc_), in_doc_(other.in_doc_) { other.dc_ = nullptr; }
  PrinterDc &operator=(PrinterDc &&) = delete;
  ~PrinterDc() {
    if (!dc_) return;
    if (in_doc_) AbortDoc(dc_);
    DeleteDC(dc_);
  }
  HDC get() const { return dc_; }
  void set_in_doc(bool in) { in_doc_ = in; }

 private:
  explicit PrinterDc(HDC dc) : dc_(dc) {}
  HDC dc_;
  bool in_doc_ = false;
};

bool same_page_setup(const DEVMODEW &a, const DEVMODEW &b) {
  return a.dmPaperSize == b.dmPaperSize && a.dmOrientation == b.dmOrientation;
}

Result<bool> print_page(HDC dc, const Page &page, size_t number) {
  std::string which = "page " + std::to_string(number);
  if (StartPage(dc) <= 0) return Failure{win_error("starting " + which)};
  auto drawn = draw_page(dc, page);
  if (!drawn) return Failure{which + ": " + drawn.error()};
  if (EndPage(dc) <= 0) return Failure{win_error("ending " + which)};
  return true;
}

}  // namespace

Result<bool> print_document(const Options &o, const Document &doc) {
  DEVMODEW current = page_devmode(o, doc.pages.front());
  auto dc = PrinterDc::create(printer_name(o), current);
  if (!dc) return Failure{dc.error()};
  std::u16string output = qv::windows_path(std::filesystem::absolute(o.output).lexically_normal().string());
  DOCINFOW di{sizeof(DOCINFOW), o.title.c_str(), output.c_str(), nullptr, 0};
  if (StartDocW(dc->get(), &di) <= 0) return Failure{win_error("starting the document")};
  dc->set_in_doc(true);
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    DEVMODEW wanted = page_devmode(o, doc.pages[i]);
    if (!same_page_setup(wanted, current)) {
      if (!ResetDCW(dc->get(), &wanted)) return Failure{win_error("changing the paper for page " + std::to_string(i + 1))};
      current = wanted;
    }
    auto printed = print_page(dc->get(), doc.pages[i], i + 1);
    if (!printed) return printed;
  }
  dc->set_in_doc(false);
  if (EndDoc(dc->get()) <= 0) return Failure{win_error("ending the document")};
  return true;
}

}  // namespace qvprint
