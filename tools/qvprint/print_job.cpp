#include "print_job.h"

#include <algorithm>
#include <cstring>

#include "draw_page.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "win_error.h"
#include "winddi.h"

namespace qvprint {
namespace {

// A printer DC; a document still open when it goes is aborted, so a failed job leaves no output.
class PrinterDc {
 public:
  static Result<PrinterDc> create(const std::u16string &printer, const DEVMODEW *dm) {
    HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, dm);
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

Result<bool> check_papers(const Options &o, const Document &doc, const DriverDevModeJob &job) {
  if (job.papers.empty()) return true;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    short paper = doc.pages[i].paper.value_or(o.paper);
    if (std::find(job.papers.begin(), job.papers.end(), paper) != job.papers.end()) continue;
    std::string known;
    for (SHORT code : job.papers)
      if (auto name = paper_name(code)) known += (known.empty() ? "" : ", ") + std::string(*name);
    auto named = paper_name(paper);
    std::string name = named ? std::string(*named) : "paper " + std::to_string(paper);
    return Failure{"page " + std::to_string(i + 1) + ": the printer " + qv::to_utf8(printer_name(o)) +
                   " cannot print on " + name + " (it prints on " + known + ")"};
  }
  return true;
}

Result<bool> print_document(const Options &o, const Document &doc, const DriverDevModeJob &job) {
  PageDevMode current = make_page_devmode(o, doc.pages.front(), job);
  auto dc = PrinterDc::create(printer_name(o), current.get());
  if (!dc) return Failure{dc.error()};
  std::u16string output = qv::windows_path(std::filesystem::absolute(o.output).lexically_normal().string());
  DOCINFOW di{sizeof(DOCINFOW), o.title.c_str(), output.c_str(), nullptr, 0};
  if (StartDocW(dc->get(), &di) <= 0) return Failure{win_error("starting the document")};
  dc->set_in_doc(true);
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    PageDevMode wanted = make_page_devmode(o, doc.pages[i], job);
    if (!same_page_setup(*wanted.get(), *current.get())) {
      if (!ResetDCW(dc->get(), wanted.get())) return Failure{win_error("changing the paper for page " + std::to_string(i + 1))};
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
