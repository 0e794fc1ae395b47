// Separator and cover pages made in the stream when the model leaves them to the driver. A separator is a
// banner before the job (ENDSETUP) or after it (EOF) naming the user, the host and the access number, the end
// page also the sheets printed; those values come from printer data and the user's name and enter the program
// only as escaped PostScript strings. Covers are blank sheets from their own trays, the front one after the
// setup, the back one at the stream's end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "job_model_lookups.h"
#include "ps_job_paper.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

constexpr SHORT kBodyTray = 32767;

std::string Quoted(const std::string &text) { return "(" + PsStringText(text) + ")\r\n"; }

bool Collated(const OEMDEV &b, const DEVMODEW *pub) {
  return pub && (pub->dmCollate == 1 || (pub->dmCollate == 0 && b.bCollate == 1));
}

const SeparatorLabel *Label(const ModelTables &t, size_t i) {
  return i < t.separator_labels.size() ? &t.separator_labels[i] : nullptr;
}
std::string LabelText(const ModelTables &t, size_t i) {
  const SeparatorLabel *l = Label(t, i);
  return l ? l->label : std::string();
}
LONG LabelSize(const ModelTables &t, size_t i, LONG fallback) {
  const SeparatorLabel *l = Label(t, i);
  return l && l->size > 0 ? l->size : fallback;
}

// The vendor word at the page's foot: the model's, plain ASCII.
std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The banner program: arguments off the stack, the fonts, the page in a 612 x 792 design fit to the printable
// area, and the procedures that draw and show it.
std::string Program(const ModelTables &t, const JobIdentityTexts &id, bool end) {
  const ModelInfo *m = t.model;
  char sizes[160];
  std::snprintf(sizes, sizeof sizes,
                "/medium1 %ld D /medium2 %ld D /big1 18 D /bigger %ld D /huge 34 D /border 1 D\r\n",
                static_cast<long>(LabelSize(t, 3, 10)), static_cast<long>(LabelSize(t, 2, 10)),
                static_cast<long>(LabelSize(t, end ? 1 : 0, 48)));
  const std::string access = m && m->Separator_AccessNum ? LabelText(t, 4) + " :" : std::string();
  const std::string host = m && m->Separator_HostName ? LabelText(t, 3) + "       :" : std::string();
  std::string s =
      "/QVBannerDict 60 dict def QVBannerDict begin\r\n"
      "/D {def} bind def /inch {72 mul} D\r\n"
      "/lm 0.75 inch D /rm 7.75 inch D /tab 2.5 inch D\r\n";
  s += sizes;
  s += "/HeiseiKakuGo-W5-90ms-RKSJ-H /Font resourcestatus\r\n"
       "{pop pop /bodyfont /HeiseiKakuGo-W5-90ms-RKSJ-H D /titlefont /HeiseiKakuGo-W5-90ms-RKSJ-H D}\r\n"
       "{/latin1 {findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\r\n"
       "/Encoding ISOLatin1Encoding def currentdict end definefont pop} D\r\n"
       "/QVBanner-Helvetica /Helvetica latin1 /QVBanner-Helvetica-Bold /Helvetica-Bold latin1\r\n"
       "/bodyfont /QVBanner-Helvetica D /titlefont /QVBanner-Helvetica-Bold D} ifelse\r\n"
       "/font {exch findfont exch scalefont setfont} D\r\n"
       "/at {moveto show} D\r\n"
       "/fitpage {clippath pathbbox newpath /ury exch D /urx exch D /lly exch D /llx exch D llx lly translate\r\n"
       "urx llx sub 612 div ury lly sub 792 div 2 copy gt {exch} if pop dup scale} D\r\n"
       "/jfswitch exch D /jArgs exch D /jKind exch D /jCharNum exch D /jHost exch D /jFor exch D\r\n"
       "jArgs 5 eq {/jSheets exch D} if\r\n"
       "/jLabels\r\n";
  char labels[600];
  std::snprintf(labels, sizeof labels, "\t  [ (%s) (%s       :) (%s) (%s) (%s:) () () ] def\r\n",
                PsStringText(LabelText(t, end ? 1 : 0)).c_str(), PsStringText(LabelText(t, 2)).c_str(),
                PsStringText(access).c_str(), PsStringText(host).c_str(), PsStringText(LabelText(t, 5)).c_str());
  s += labels;
  s += "/entry {/y exch D /v exch D /k exch D k length 0 gt {bodyfont medium1 font k lm y at v tab y at} if} D\r\n"
       "/do_page {gsave fitpage border setlinewidth 0.5 inch 0.5 inch 7.5 inch 10 inch rectstroke\r\n"
       "titlefont huge font jLabels 0 get lm 9 inch at\r\n"
       "jLabels 1 get jFor 7.5 inch entry jLabels 3 get jHost 7 inch entry jLabels 2 get jCharNum 6.5 inch entry\r\n"
       "jArgs 5 eq {jLabels 4 get jSheets 6 inch entry} if\r\n"
       "bodyfont medium2 font (" + PsStringText(Narrow(t.vendor)) + ") lm 0.75 inch at\r\n"
       "(" + PsStringText(id.printer) + ") tab 0.75 inch at\r\n"
       // The printer's own logo, when its memory holds one.
       "/ProductLogo /Form resourcestatus {pop pop gsave lm 1 inch translate /ProductLogo /Form findresource\r\n"
       "execform grestore} if\r\n"
       "grestore end systemdict /showpage get exec} D\r\n"
       "/do_HeaderPage {do_page} D /do_TrailerPage {do_page} D\r\n";
  s += end ? "do_TrailerPage\r\n" : "do_HeaderPage\r\n";
  return s;
}

// The printer's name in the model's code page, at most 80 bytes.
std::string PrinterNameText(PDEVOBJ obj) {
  DWORD needed = 0;
  GetPrinterW(obj->hPrinter, 1, nullptr, 0, &needed);
  if (!obj->hPrinter || needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(obj->hPrinter, 1, buffer.data(), needed, &needed)) return {};
  const auto *info = reinterpret_cast<const PRINTER_INFO_1W *>(buffer.data());
  if (!info->pName) return {};
  char out[81] = {};
  const UINT cp = Tables().code_page ? Tables().code_page : CP_ACP;
  const int n = WideCharToMultiByte(cp, 0, info->pName, -1, out, sizeof out - 1, nullptr, nullptr);
  return n > 0 ? std::string(out, strnlen(out, sizeof out - 1)) : std::string();
}

// The tray a cover or separator field names: the body tray for 32767.
LONG TrayOf(SHORT field, const OEMDEV &b) { return field == kBodyTray ? b.nDefaultSource : field; }

}  // namespace

bool SelectInputTray(LONG tray, PDEVOBJ obj, const OEMDEV &b, IPrintOemDriverPS *driver) {
  const ModelTables &t = Tables();
  if (!t.model) return true;
  std::string key;
  for (const TrayItem *r = t.model->pInTray; r && r->head.szKey[0]; ++r)
    if (r->head.nValue == tray) key.assign(r->head.szKey, strnlen(r->head.szKey, sizeof r->head.szKey));
  bool ok = true;
  for (const qv::render::ModelCommandGroup &g : t.commands.begin_page)
    if (g.name == "BP_InTray")
      for (const std::string &text : GroupCommandTexts(t, g, key, b)) ok = WriteSpool(obj, driver, text) && ok;
  return ok;
}

std::string BannerPageText(const ModelTables &t, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev,
                           const JobIdentityTexts &id, bool end, bool duplex_capable) {
  std::string s;
  const bool collated = Collated(b, pub);
  if (end) s += "\r\n";
  if (!collated) s += "<< /NumCopies 1 >> setpagedevice\r\n";
  if (end) {
    const DWORD copies = collated || !pub ? 1 : std::max<DWORD>(1, static_cast<DWORD>(std::max<short>(pub->dmCopies, 1)));
    s += "(" + std::to_string(pdev.nPhysicalSheets * copies) + ")\r\n";
  }
  s += Quoted(id.user) + Quoted(id.host) + Quoted(id.charge);
  s += end ? "(JOB) 5 (1)\r\n" : "(JOB) 4 (1)\r\n";
  s += Program(t, id, end);
  if (!end) {
    const LONG most = t.model && t.model->nCopiesMax > 0 ? t.model->nCopiesMax : 9999;
    char line[96];
    std::snprintf(line, sizeof line, "%s<< /NumCopies %ld >> setpagedevice\r\n",
                  b.nDuplex != 1 && duplex_capable ? "showpage\r\n" : "\r\n",
                  static_cast<long>(std::clamp<LONG>(b.nCopies, 1, most)));
    s += line;
  }
  return s;
}

namespace {

bool Booklet(const OEMDEV &b) { return b.nDuplex == 3 || b.nDuplex == 4; }
bool FrontCoverApplies(const ModelInfo *m, const OEMDEV &b) {
  return b.nFrontCoverMode == 1 && IsDriverFrontCover(m, b);
}
// A back cover at the job's end; a booklet's is made at its front.
bool BackCoverAtEnd(const ModelInfo *m, const OEMDEV &b) {
  return b.nBackCoverMode == 1 && IsDriverBackCover(m, b) && !Booklet(b);
}

// A blank cover sheet: both faces when the job is double-sided on a duplex-capable printer.
std::string BlankSheet(const OEMDEV &b, bool capable) { return b.nDuplex != 1 && capable ? "showpage\nshowpage\n" : "showpage\n"; }

bool WriteFrontCover(PDEVOBJ obj, IPrintOemDriverPS *driver, OEMDEV &b, OemPsPdev &p, bool capable) {
  const ModelInfo *m = Tables().model;
  const bool front = FrontCoverApplies(m, b), back = b.nBackCoverMode == 1 && IsDriverBackCover(m, b);
  if (!front && !back) return true;
  bool ok = WriteSpool(obj, driver, "%%" " Add Front cover page operator _ZEB-PS_Begin_\n");
  if (b.nFrontCoverTray == kBodyTray) b.nFrontCoverTray = b.nDefaultSource;
  if (b.nBackCoverTray == kBodyTray) b.nBackCoverTray = b.nDefaultSource;
  if (front && b.nFrontCoverTray != b.nDefaultSource) ok = SelectInputTray(b.nFrontCoverTray, obj, b, driver) && ok;
  else if (!front && Booklet(b) && b.nBackCoverTray != b.nDefaultSource)
    ok = SelectInputTray(b.nBackCoverTray, obj, b, driver) && ok;
  if (front || Booklet(b)) {
    ok = WriteSpool(obj, driver, BlankSheet(b, capable)) && ok;
    ++p.nPhysicalSheets;
  }
  if (b.nDefaultSource != b.nFrontCoverTray) ok = SelectInputTray(b.nDefaultSource, obj, b, driver) && ok;
  return WriteSpool(obj, driver, "%%" " Add Front cover page operator _ZEB-PS_End_\n") && ok;
}

bool WriteBackCover(PDEVOBJ obj, IPrintOemDriverPS *driver, OEMDEV &b, OemPsPdev &p, bool capable) {
  if (!BackCoverAtEnd(Tables().model, b)) return true;
  bool ok = WriteSpool(obj, driver, "%%" " Add Back cover page operator _ZEB-PS_Begin_\n");
  ok = WriteFeatureCommands(obj, driver) && ok;
  if (b.nBackCoverTray == kBodyTray) b.nBackCoverTray = b.nDefaultSource;
  if (b.nBackCoverTray != b.nDefaultSource) ok = SelectInputTray(b.nBackCoverTray, obj, b, driver) && ok;
  ok = WriteSpool(obj, driver, BlankSheet(b, capable)) && ok;
  ++p.nPhysicalSheets;
  return WriteSpool(obj, driver, "%%" " Add Back cover page operator _ZEB-PS_End_\n") && ok;
}

}  // namespace

namespace {

bool WriteSeparatorPlace(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index, bool start_only) {
  auto *b = static_cast<OEMDEV *>(obj->pOEMDM);
  OemPsPdev *p = PdevOf(obj);
  const ModelTables &t = Tables();
  if (!b || !p || !t.model) return true;
  const bool capable = DuplexCapable(t.model, *b, obj->pPublicDM);
  const bool on = IsSeparatorPageOn(t.model, *b);
  // No separator: only the covers, mode 0 matching neither place.
  const BYTE mode = on ? b->CoverPrinter.nSeparatorMode : 0;
  auto identity = [&] {
    JobIdentity raw{};
    FillJobIdentity(raw, obj->hPrinter, p->dwJobId);
    return JobIdentityTexts{std::string(raw.user, strnlen(raw.user, sizeof raw.user)),
                            std::string(raw.host, strnlen(raw.host, sizeof raw.host)),
                            std::string(raw.charge, strnlen(raw.charge, sizeof raw.charge)), PrinterNameText(obj)};
  };
  if (b->CoverPrinter.nSeparatorTray == kBodyTray) b->CoverPrinter.nSeparatorTray = b->nDefaultSource;
  const LONG tray = TrayOf(b->CoverPrinter.nSeparatorTray, *b);
  bool ok = true;
  switch (index) {
    case PSINJECT_ENDSETUP:
      if (mode == 2 && !p->bSeparatorWritten) {
        if (tray != b->nDefaultSource) ok = SelectInputTray(tray, obj, *b, driver);
        p->bSeparatorWritten = 1;
        ok = WriteSpool(obj, driver, BannerPageText(t, *b, obj->pPublicDM, *p, identity(), false, capable)) && ok;
        if (tray != b->nDefaultSource) ok = SelectInputTray(b->nDefaultSource, obj, *b, driver) && ok;
      }
      if (start_only) return ok;
      return WriteFrontCover(obj, driver, *b, *p, capable) && ok;
    case PSINJECT_TRAILER: {
      // What follows the job starts a sheet of its own: the open N-up sheet is shown first (a showpage would
      // be its next cell), and a lone front gets its blank back. (A booklet's faces are the driver's: it ends
      // on a front only when it has one page.)
      const bool follows = mode == 3 || BackCoverAtEnd(t.model, *b);
      if (follows && OemPsNupFactor(p->nNupCode) != 1)
        ok = WriteSpool(obj, driver, "/finalpage where {pop finalpage} if\n");
      if (follows && b->nDuplex != 1 && capable && (Booklet(*b) ? p->nPagesStarted == 1 : p->bFrontSide == 1))
        ok = WriteSpool(obj, driver, "showpage\n") && ok;
      return ok;
    }
    case PSINJECT_EOF:
      ok = WriteBackCover(obj, driver, *b, *p, capable);
      if (mode != 3) return ok;
      ok = WriteFeatureCommands(obj, driver) && ok;
      if (tray != b->nDefaultSource) ok = SelectInputTray(tray, obj, *b, driver) && ok;
      return WriteSpool(obj, driver, BannerPageText(t, *b, obj->pPublicDM, *p, identity(), true, capable)) && ok;
    default: return true;
  }
}

}  // namespace

bool WriteSeparatorAt(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index) {
  return WriteSeparatorPlace(obj, driver, index, false);
}

bool WriteSeparatorStartPage(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  return WriteSeparatorPlace(obj, driver, PSINJECT_ENDSETUP, true);
}

}  // namespace qv::ps
