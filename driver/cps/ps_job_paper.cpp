// The job's paper (which model paper the page prints on, its size and printable margins) and the texts that
// identify the job on separator pages and in the job header.
#include <algorithm>
#include <cstring>
#include <vector>

#include "paper_codes.h"
#include "ps_job_paper.h"

namespace qv::ps {
namespace {

// Works out from the private block and the model table which paper a job prints on, and gathers
// the job's identity texts. Output codes 356 and 357 follow the document paper and 358 takes its
// size too, while 256, 512 to 522 and codes with bit 0x1000 carry a size of their own. The job
// lookups try the output paper's entry first, then the document paper, and let the default paper
// stand in for one beyond the model's maximum. The geometry functions share GeometryOf, which
// clamps a custom size instead.
bool FollowsDocument(SHORT code) { return code == 356 || code == 357; }
bool OwnSize(SHORT code) { return (code & 0x1000) != 0 || (code >= 512 && code <= 522); }

void MarginsOf(const PaperSizeItem &row, LONG (&m)[4]) { std::copy(row.anMargin, row.anMargin + 4, m); }
void MarginsOf(const OEMDEV &b, LONG (&m)[4]) {
  m[0] = b.rcMargin.left, m[1] = b.rcMargin.top, m[2] = b.rcMargin.right, m[3] = b.rcMargin.bottom;
}

// A printer-data text of at most `chars` characters, converted into `out` (capacity bytes with terminator).
bool PrinterText(HANDLE printer, LPCWSTR name, size_t chars, UINT code_page, char *out, size_t capacity) {
  std::memset(out, 0, capacity);
  std::vector<WCHAR> value(chars + 1, 0);
  DWORD type = 0, needed = 0;
  // The call gets room for chars characters, stored terminator included, so a longer value fails
  // instead of being cut. The extra element of the vector guarantees an end for the length count.
  if (!printer || GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value.data()),
                                  static_cast<DWORD>(chars * sizeof(WCHAR)), &needed) != ERROR_SUCCESS)
    return false;
  value[chars] = 0;
  const int n = static_cast<int>(std::char_traits<char16_t>::length(value.data()));
  // An empty value counts as success. The explicit length means no terminator is written, so the
  // cleared buffer and the byte held back supply it; text needing more than capacity - 1 bytes
  // fails.
  return n == 0 || WideCharToMultiByte(code_page, 0, value.data(), n, out, static_cast<int>(capacity - 1), nullptr,
                                       nullptr) > 0;
}

}  // namespace

const PaperSizeItem *OutputPaperEntry(const ModelInfo *model, const OEMDEV &b) {
  return b.nOutPaperSize == 358 ? nullptr : FindPaperEntry(model, b.nOutPaperSize);
}

bool IsOutputPaperTheDocumentPaper(const ModelInfo *model, const OEMDEV &b) {
  // A model may list 356 or 357 as a paper of its own, and then the output paper no longer follows
  // the document.
  return (FollowsDocument(b.nOutPaperSize) && !OutputPaperEntry(model, b)) || b.nOutPaperSize == 358;
}

bool IsPaperOverModelMaximum(const ModelInfo *model, const OEMDEV &b) {
  // An output paper with its own entry or size is never judged here, however large the document
  // paper is.
  if (!model || !IsOutputPaperTheDocumentPaper(model, b)) return false;
  const LONG w = model->nUserPaperMaxWidth, l = model->nUserPaperMaxLength;
  if (b.nPaperSize & 0x1000) return false;  // spooler forms are judged by the settings library's form list
  if (b.nPaperSize == 256) return b.sizInUserDefPaperMM.cx > w || b.sizInUserDefPaperMM.cy > l;
  const PaperSizeItem *row = FindPaperEntry(model, b.nPaperSize);
  return row && (row->nWidth > w || row->nLength > l);
}

bool GetJobPaperSize(const ModelInfo *model, const OEMDEV &b, LONG (&size)[2], LONG (&margins)[4]) {
  if (const PaperSizeItem *out = OutputPaperEntry(model, b)) {
    size[0] = out->nWidth, size[1] = out->nLength;
    MarginsOf(*out, margins);
    return true;
  }
  if (FollowsDocument(b.nOutPaperSize) || b.nOutPaperSize == 358) {
    size[0] = b.sizPaper.cx, size[1] = b.sizPaper.cy;
    // 358 keeps the document's size even beyond the maximum.
    if (b.nOutPaperSize != 358 && IsPaperOverModelMaximum(model, b))
      if (const PaperSizeItem *d = model ? FindPaperEntry(model, Tables().default_paper) : nullptr)
        size[0] = d->nWidth, size[1] = d->nLength;
    MarginsOf(b, margins);
    return true;
  }
  if (OwnSize(b.nOutPaperSize) || b.nOutPaperSize == 256) {
    // The custom entry 256 lends only its margins; the size comes from the block, unclamped.
    const PaperSizeItem *custom = FindPaperEntry(model, 256);
    if (!custom) return false;
    const OEMDevSize16 s = b.nOutPaperSize == 256 ? b.sizOutUserDefPaperMM : b.sizOutPaper;
    size[0] = s.cx, size[1] = s.cy;
    MarginsOf(*custom, margins);
    return true;
  }
  return false;
}

const PaperSizeItem *GetJobPaperEntry(const ModelInfo *model, const OEMDEV &b) {
  if (const PaperSizeItem *out = OutputPaperEntry(model, b)) return out;
  LONG code = FollowsDocument(b.nOutPaperSize) || b.nOutPaperSize == 358 ? b.nPaperSize : b.nOutPaperSize;
  // Own sizes have no key of their own here, so 515, for example, is looked up as the custom entry
  // 256.
  if (OwnSize(static_cast<SHORT>(code))) code = 256;
  // The default paper is -1 when the model file yields none, hence the test for a positive code.
  if (IsPaperOverModelMaximum(model, b) && Tables().default_paper > 0) code = Tables().default_paper;
  return FindPaperEntry(model, code);
}

// Adding half the divisor rounds to nearest for values from zero up. The middle step shows in the
// result: 16 becomes 6 hundredths and then 4 points, where a direct conversion would round to 5.
LONG TenthsToPoints(LONG v) {
  const LONG hundredths = (v * 100 + 127) / 254;
  return (hundredths * 72 + 50) / 100;
}

namespace {

PaperGeometry GeometryOf(const ModelInfo *m, SHORT code, OEMDevSize16 custom, const DEVMODEW *pub) {
  PaperGeometry g;
  if (!m) return g;
  const LONG *margins = m->anUserPaperMargin;
  if (code & 0x1000) {
    if (!pub) return g;
    g.form = true;
    g.size[0] = pub->dmPaperWidth, g.size[1] = pub->dmPaperLength;
  } else {
    g.custom = code == 256 || (code >= 512 && code <= 522);
    const PaperSizeItem *row = FindPaperEntry(m, g.custom ? 256 : code);
    if (!row) return g;
    // The first flag decides for all four margins; without it the model's common margins stay.
    if (row->abGiven[0]) margins = row->anMargin;
    g.size[0] = row->nWidth, g.size[1] = row->nLength;
    if (g.custom) {
      g.size[0] = custom.cx, g.size[1] = custom.cy;
      // std::clamp is undefined when the upper bound is below the lower, so a reversed range
      // leaves the size as given.
      if (m->nUserPaperMaxWidth >= m->nUserPaperMinWidth)
        g.size[0] = std::clamp<LONG>(g.size[0], m->nUserPaperMinWidth, m->nUserPaperMaxWidth);
      if (m->nUserPaperMaxLength >= m->nUserPaperMinLength)
        g.size[1] = std::clamp<LONG>(g.size[1], m->nUserPaperMinLength, m->nUserPaperMaxLength);
    }
  }
  g.found = true;
  for (int i = 0; i < 4; ++i) g.margins[i] = margins[i], g.margins_pt[i] = TenthsToPoints(margins[i]);
  return g;
}

}  // namespace

PaperGeometry DocumentPaperGeometry(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub) {
  return GeometryOf(model, b.nPaperSize, b.nPaperSize == 256 ? b.sizInUserDefPaperMM : b.sizPaper, pub);
}

PaperGeometry OutputPaperGeometry(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub) {
  const SHORT out = b.nOutPaperSize;
  // A plain code without a model entry also falls back to the document paper here, whereas
  // GetJobPaperSize returns false for it.
  if (FollowsDocument(out) || out == 358 || (!OwnSize(out) && out != 256 && !OutputPaperEntry(model, b)))
    return DocumentPaperGeometry(model, b, pub);
  // A form as the output paper: its size is the block's (the public part describes the document paper).
  if (out & 0x1000) {
    PaperGeometry g;
    if (!model) return g;
    g.found = g.form = true;
    g.size[0] = b.sizOutPaper.cx, g.size[1] = b.sizOutPaper.cy;
    for (int i = 0; i < 4; ++i)
      g.margins[i] = model->anUserPaperMargin[i], g.margins_pt[i] = TenthsToPoints(g.margins[i]);
    return g;
  }
  return GeometryOf(model, out, out == 256 ? b.sizOutUserDefPaperMM : b.sizOutPaper, pub);
}

bool OutputPaperDiffers(const ModelInfo *model, const OEMDEV &b) {
  // 358 needs its own test because IsOutputPaperTheDocumentPaper holds for it as well.
  return b.nOutPaperSize == 358 || !IsOutputPaperTheDocumentPaper(model, b);
}

bool FillJobIdentity(JobIdentity &id, HANDLE printer, DWORD job) {
  std::memset(&id, 0, sizeof id);
  const UINT cp = Tables().code_page ? Tables().code_page : CP_ACP;
  bool ok = PrinterText(printer, u"ChargeNumber", 5, cp, id.charge, sizeof id.charge);
  // The call stands before ok so that the host is still read when the charge number failed.
  ok = PrinterText(printer, u"Host", 16, cp, id.host, sizeof id.host) && ok;
  WCHAR user[257] = {};
  DWORD n = 257;
  if (!GetUserNameW(user, &n)) user[0] = 0;
  std::u16string name = user;
  if (name.empty() || name == u"system" || name == u"SYSTEM") {
    // The spooler's own account prints for the job's owner.
    name.clear();
    DWORD needed = 0;
    // This first call only asks for the buffer size; if needed stays 0, the name stays empty and
    // the result is false.
    GetJobW(printer, job, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    if (needed && GetJobW(printer, job, 2, buf.data(), needed, &needed)) {
      const auto *info = reinterpret_cast<const JOB_INFO_2W *>(buf.data());
      // pUserName points into buf, so the text is copied before the buffer goes.
      if (info->pUserName) name = info->pUserName;
    }
  }
  // Unlike the printer texts, an empty user name is a failure, as is one over 80 bytes once
  // converted.
  const bool user_ok = !name.empty() && WideCharToMultiByte(cp, 0, name.c_str(), static_cast<int>(name.size()),
                                                            id.user, sizeof id.user - 1, nullptr, nullptr) > 0;
  return ok && user_ok;
}

}  // namespace qv::ps
