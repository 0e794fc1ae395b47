#include "print_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "draw_page.h"
#include "form_store.h"
#include "model_generation.h"
#include "user_key.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "win/commdlg.h"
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

// The render core's escapes for a tab sheet drawn now and printed before the next page.
constexpr int kEscCapturedTabPending = 0x20014, kEscBeginTabPage = 0x30012, kEscEndTabPage = 0x30013;

// An index-tab sheet: a black tab at the right edge, one fifth of the height, lower for each sheet.
Result<bool> capture_tab_sheet(HDC dc, size_t number) {
  DWORD on = 1;
  if (ExtEscape(dc, kEscCapturedTabPending, sizeof on, reinterpret_cast<LPCSTR>(&on), 0, nullptr) <= 0 ||
      ExtEscape(dc, kEscBeginTabPage, 0, nullptr, 0, nullptr) <= 0)
    return Failure{"the printer's driver does not draw tab sheets"};
  int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
  int step = height / 5, top = static_cast<int>((number - 1) % 5) * step;
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, brush);
  BOOL drawn = Rectangle(dc, width - width / 12, top, width, top + step);
  SelectObject(dc, old);
  DeleteObject(brush);
  if (ExtEscape(dc, kEscEndTabPage, 0, nullptr, 0, nullptr) <= 0 || !drawn)
    return Failure{win_error("drawing tab sheet " + std::to_string(number))};
  return true;
}

Result<bool> print_page(HDC dc, const Page &page, size_t number, bool tab_sheet_after) {
  std::string which = "page " + std::to_string(number);
  if (StartPage(dc) <= 0) return Failure{win_error("starting " + which)};
  auto drawn = draw_page(dc, page);
  if (!drawn) return Failure{which + ": " + drawn.error()};
  if (tab_sheet_after) {
    auto tab = capture_tab_sheet(dc, number);
    if (!tab) return tab;
  }
  if (EndPage(dc) <= 0) return Failure{win_error("ending " + which)};
  return true;
}

std::u16string windows_file(const std::filesystem::path &p) {
  return qv::windows_path(std::filesystem::absolute(p).lexically_normal().string());
}

// The form-name edit of the settings library's form-file template.
constexpr int kFormNameEdit = 1281;

// A form-creation job: the UI driver asks for the form's file and name in its save dialog at the start of the
// document, writes the header and hands the file to the render core. The print command answers that dialog as
// its user would: the file name, the form name (the file's stem), Save.
void answer_form_file_dialog(const std::filesystem::path &file) {
  std::u16string path = windows_file(file);
  std::u16string name = qv::to_utf16(file.stem().string().substr(0, 31));
  qv::ui_test::on_dialog_caption(u"Create Overlay Form File", [path, name](HWND dlg) {
    HWND child = FindWindowExW(dlg, nullptr, u"#32770", nullptr);
    if (HWND edit = child ? GetDlgItem(child, kFormNameEdit) : nullptr) qv::ui_test::type_text(edit, name);
    qv::ui_test::type_item(dlg, cmb13, path);
    qv::ui_test::click_item(dlg, IDOK);
  });
}

// The blank-page question of the driver's settings library, at the end of a job with the blank-page check: the
// print command shows it on stderr and answers it as the options say.
constexpr WORD kBlankPageQuestion = 3229;
constexpr int kBlankRatioText = 3230, kBlankPageList = 3231, kBlankQuestionText = 3232;

// The flag it gives turns true once the question is answered No.
std::shared_ptr<bool> answer_blank_page_question(bool print) {
  auto declined = std::make_shared<bool>(false);
  qv::ui_test::on_dialog(kBlankPageQuestion, [print, declined](HWND dlg) {
    auto text = [dlg](int id) {
      WCHAR buffer[1024] = {};
      GetDlgItemTextW(dlg, id, buffer, 1024);
      return qv::to_utf8(buffer);
    };
    WCHAR caption[256] = {};
    GetWindowTextW(dlg, caption, 256);
    std::fprintf(stderr, "qvprint: %s: %s %s %s %s\n", qv::to_utf8(caption).c_str(), text(kBlankRatioText).c_str(),
                 text(kBlankPageList).c_str(), text(kBlankQuestionText).c_str(), print ? "Yes" : "No");
    *declined = !print;
    qv::ui_test::click_item(dlg, print ? IDYES : IDNO);
  });
  return declined;
}

// The user's form list of the printer: the --form files in their order. A PostScript printer's forms are
// the 2012 plug-in's kind, as its settings library lists them.
Result<bool> write_form_list(const Options &o, bool postscript) {
  const ModelGeneration was = LibraryGeneration();
  SetLibraryGeneration(postscript ? ModelGeneration::k2012 : ModelGeneration::k2016);
  struct Restore {
    ModelGeneration generation;
    ~Restore() { SetLibraryGeneration(generation); }
  } restore{was};
  std::u16string printer = printer_name(o);
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) return Failure{win_error("opening the printer")};
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(std::max<DWORD>(needed, sizeof(PRINTER_INFO_2W)));
  bool got = GetPrinterW(h, 2, info.data(), static_cast<DWORD>(info.size()), &needed);
  ClosePrinter(h);
  if (!got) return Failure{win_error("reading the printer's driver")};
  const auto *pi = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
  qv::stores::FormList *list = qv::stores::OpenFormList(qv::stores::GetCompanyName(), printer.c_str(), pi->pDriverName);
  if (!list) return Failure{"the form list cannot be opened"};
  while (!list->entries.empty()) qv::stores::RemoveFormListEntry(list, &list->entries.front());
  for (const auto &form : o.forms) {
    if (!qv::stores::AddFormListEntry(windows_file(form).c_str(), list)) {
      qv::stores::CloseFormList(list);
      return Failure{form.string() + " is no overlay form file"};
    }
  }
  bool saved = qv::stores::SaveFormList(list);
  qv::stores::CloseFormList(list);
  if (!saved) return Failure{"the form list cannot be written"};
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
  if (!o.forms.empty()) {
    auto listed = write_form_list(o, !job.ps_devmode.empty());
    if (!listed) return listed;
  }
  if (o.create_form) answer_form_file_dialog(*o.create_form);
  auto declined = answer_blank_page_question(o.print_blank_pages);
  auto dc = PrinterDc::create(printer_name(o), current.get());
  if (!dc) return Failure{dc.error()};
  const std::u16string output =
      o.to_port ? std::u16string() : qv::windows_path(std::filesystem::absolute(o.output).lexically_normal().string());
  DOCINFOW di{sizeof(DOCINFOW), o.title.c_str(), o.to_port ? nullptr : output.c_str(), nullptr, 0};
  if (StartDocW(dc->get(), &di) <= 0) return Failure{win_error("starting the document")};
  dc->set_in_doc(true);
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    PageDevMode wanted = make_page_devmode(o, doc.pages[i], job);
    if (!same_page_setup(*wanted.get(), *current.get())) {
      if (!ResetDCW(dc->get(), wanted.get())) return Failure{win_error("changing the paper for page " + std::to_string(i + 1))};
      current = wanted;
    }
    auto printed = print_page(dc->get(), doc.pages[i], i + 1, o.tab_sheets && i + 1 < doc.pages.size());
    if (!printed) return printed;
  }
  dc->set_in_doc(false);
  if (EndDoc(dc->get()) <= 0) {
    if (*declined) return Failure{"the job was cancelled at the blank-page question; nothing printed"};
    return Failure{win_error("ending the document")};
  }
  return true;
}

}  // namespace qvprint
