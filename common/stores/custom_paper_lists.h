// The paper lists the pages offer: the model's papers, the administrator's custom papers and, where wanted,
// the print server's forms that fit the model; and the output-paper list built from it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "custom_paper.h"
#include "model_info.h"

namespace qv::stores {

#pragma pack(push, 1)
struct PaperListRow {
  uint32_t size;  // 188
  char key[32];   // the model paper's key, or "CustomPaper", "OutServerPaper", "OutCustomPaper"
  int32_t value;
  uint32_t reserved0;
  uint16_t kind;  // 0x7F03
  uint16_t reserved1;
  WCHAR name[48];
  int32_t paper_id;
  int32_t width, length;              // tenths of a millimetre
  int32_t width_um, length_um;        // thousandths
  int32_t left, top, right, bottom;   // margins, tenths
  int16_t in_inches;
  int16_t reserved2;
  int32_t in_range;
};
#pragma pack(pop)
static_assert(sizeof(PaperListRow) == 188 && offsetof(PaperListRow, value) == 36 && offsetof(PaperListRow, kind) == 44 &&
              offsetof(PaperListRow, name) == 48 && offsetof(PaperListRow, paper_id) == 144 &&
              offsetof(PaperListRow, width_um) == 156 && offsetof(PaperListRow, left) == 164 &&
              offsetof(PaperListRow, in_inches) == 180 && offsetof(PaperListRow, in_range) == 184);

// Whether the server form is offered beside the model's and the custom papers: inside the model's custom-size
// range (or exactly the size of a model paper), not landscape on a model that takes portrait papers only, and not
// named like a model or custom paper. `inRange` tells whether it lay inside the range.
BOOL IsServerFormOffered(const ModelInfo *model, const CustomPaperData *custom, const FORM_INFO_1W &form,
                         BOOL *inRange);

// Model papers, custom papers and (with `serverForms`) the offered forms of the print server, as rows handed
// out with an empty row after them (LocalAlloc; the caller frees with LocalFree). The result is the row count;
// 0 hands out nothing. Server forms are left out when the server cannot be asked.
// The 2012 library counts the user forms it lists without the switch, and on a model whose paper-width rule is 3
// (CustomPaperType) takes a form wider than `printableWidth` (tenths of a millimetre; 0 the model's own) only
// when its imageable area is the one the custom paper dialog gives such a form: from 0 to short of its width.
DWORD BuildCustomPaperLists(const ModelInfo *model, const WCHAR *printer, const CustomPaperData *custom,
                            BOOL serverForms, PaperListRow **rows, LONG printableWidth = 0);
// The model's output papers, the custom papers as "OutCustomPaper" and the in-range server forms of `list`.
DWORD BuildOutCustomPaperList(const ModelInfo *model, const CustomPaperData *custom, const PaperListRow *list,
                              PaperListRow **rows);

}  // namespace qv::stores
