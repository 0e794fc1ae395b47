// Lookups about the job's paper and identity, read from the private block, the model table and printer data.
#pragma once

#include "ps_plugin.h"

namespace qv::ps {

// The model paper the output paper code names (none for the codes that follow the document paper).
const PaperSizeItem *OutputPaperEntry(const ModelInfo *model, const OEMDEV &b);
bool IsOutputPaperTheDocumentPaper(const ModelInfo *model, const OEMDEV &b);
bool IsPaperOverModelMaximum(const ModelInfo *model, const OEMDEV &b);
// Size (tenths of a millimetre) and margins of the page as printed; false when the paper has no model entry.
bool GetJobPaperSize(const ModelInfo *model, const OEMDEV &b, LONG (&size)[2], LONG (&margins)[4]);
// The model paper entry the job prints on (its key names the paper in device commands), or null.
const PaperSizeItem *GetJobPaperEntry(const ModelInfo *model, const OEMDEV &b);

// A paper as the page placement and the watermark and overlay matrices lay it out: its size in tenths of a
// millimetre (a custom size limited to the model's range, a spooler form's as the public part gives it) and
// its printable margins (left, top, right, bottom) from its entry, else the model's common margins.
struct PaperGeometry {
  bool found = false;  // false: no model entry (every value 0)
  bool custom = false, form = false;
  LONG size[2] = {};
  LONG margins[4] = {};     // tenths of a millimetre
  LONG margins_pt[4] = {};  // points
};
PaperGeometry DocumentPaperGeometry(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub);
// The paper the sheets come out on: the output paper's own, else the document paper's.
PaperGeometry OutputPaperGeometry(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub);
// The output paper is not the document paper: a mapped size (358), an entry of its own, or a code of its own.
bool OutputPaperDiffers(const ModelInfo *model, const OEMDEV &b);
// Tenths of a millimetre to points by way of hundredths of an inch, each step rounded.
LONG TenthsToPoints(LONG v);

#pragma pack(push, 1)
struct JobIdentity {
  char user[81];
  char host[17];
  char charge[5];
};
#pragma pack(pop)
static_assert(sizeof(JobIdentity) == 103 && offsetof(JobIdentity, host) == 81 && offsetof(JobIdentity, charge) == 98);
// The three texts in the country's code page; false when one of them could not be had (the others are filled).
bool FillJobIdentity(JobIdentity &id, HANDLE printer, DWORD job);

}  // namespace qv::ps
