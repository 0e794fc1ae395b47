/*
 * Builds the paper choices as fixed-size rows, gathered in a vector and copied into one LocalAlloc
 * block for the caller. Model papers come first, then custom papers, then the server forms that
 * pass the size, orientation and name tests. The output list takes such a finished list as input,
 * so BuildCustomPaperLists has to run first if server forms are wanted there. Model sizes are in
 * tenths of a millimetre, custom papers and forms in thousandths, so a factor of 100 lies between
 * them. The library generation decides how form rows are labelled and which forms are taken.
 */
#include "custom_paper_lists.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "model_generation.h"

namespace qv::stores {

namespace {

constexpr uint32_t kRowSize = sizeof(PaperListRow);
constexpr uint16_t kRowKind = 0x7F03;
constexpr int32_t kServerFormBit = 0x1000;

// No record counts as no papers, and the clamp keeps loops inside `entries` whatever count the
// caller's record holds.
int CustomCount(const CustomPaperData *custom) {
  return custom ? std::clamp<int>(custom->count, 0, kMaxCustomPapers) : 0;
}

template <size_t N>
std::u16string_view TextOf(const WCHAR (&text)[N]) {
  size_t n = 0;
  while (n < N && text[n]) ++n;
  return {text, n};
}

// A form without a name counts as an empty one, since a string_view cannot be built from null.
std::u16string_view TextOf(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

template <size_t N>
void SetName(WCHAR (&dest)[N], std::u16string_view text) {
  // One place is kept for the terminator, so a row name holds at most 47 characters and a longer
  // one is cut.
  size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, dest);
  dest[n] = 0;
}

// strncpy adds no terminator to a key of 31 or more characters; the zeroed row supplies it, so
// rows must start out as PaperListRow{}.
void SetKey(PaperListRow &row, const char *key) { std::strncpy(row.key, key, sizeof row.key - 1); }

PaperListRow StartRow(const OptionItemHead &head) {
  PaperListRow row{};
  static_assert(sizeof head == 48);
  // The 48 bytes cover everything before `name`, so key, value and kind come from the model's
  // table. The size is set afterwards because the copy overwrites it.
  std::memcpy(&row, &head, sizeof head);
  row.size = kRowSize;
  return row;
}

PaperListRow ModelPaperRow(const PaperSizeItem &paper) {
  PaperListRow row = StartRow(paper.head);
  SetName(row.name, TextOf(paper.szText));
  row.paper_id = paper.head.nValue;
  row.width = paper.nWidth;
  row.length = paper.nLength;
  // 2100 tenths become 210000 thousandths.
  row.width_um = paper.nWidth * 100;
  row.length_um = paper.nLength * 100;
  row.left = paper.anMargin[0];
  row.top = paper.anMargin[1];
  row.right = paper.anMargin[2];
  row.bottom = paper.anMargin[3];
  return row;
}

PaperListRow CustomRow(const CustomPaperEntry &entry, const char *key) {
  PaperListRow row{};
  row.size = kRowSize;
  SetKey(row, key);
  row.kind = kRowKind;
  row.value = row.paper_id = entry.paper_id;
  SetName(row.name, TextOf(entry.name));
  // The division drops the rest, so a width of 98425 becomes 984 here while width_um keeps the
  // exact figure.
  row.width = entry.width / 100;
  row.length = entry.length / 100;
  row.width_um = entry.width;
  row.length_um = entry.length;
  row.left = entry.left / 100;
  row.top = entry.top / 100;
  // The entry holds the right and bottom edges of the imageable area, the row holds margins: width
  // 210000 with its right edge at 206000 gives 40 tenths.
  row.right = (entry.width - entry.right) / 100;
  row.bottom = (entry.length - entry.bottom) / 100;
  row.in_inches = entry.in_inches;
  return row;
}

// The 2012 library's rows are "ServerPaper" rows without the sizes in thousandths.
PaperListRow ServerFormRow(const ModelInfo *model, const FORM_INFO_1W &form, int32_t position, BOOL inRange) {
  const bool postscript = LibraryGeneration() == ModelGeneration::k2012;
  PaperListRow row{};
  row.size = kRowSize;
  SetKey(row, postscript ? "ServerPaper" : "OutServerPaper");
  row.kind = kRowKind;
  // The position counts from 1 over all forms the server listed, not just the offered ones. The
  // third form gets 0x1003 even when the first two were skipped.
  row.value = row.paper_id = position | kServerFormBit;
  SetName(row.name, TextOf(form.pName));
  row.width = form.Size.cx / 100;
  row.length = form.Size.cy / 100;
  row.width_um = postscript ? 0 : form.Size.cx;
  row.length_um = postscript ? 0 : form.Size.cy;
  if (model) {
    row.left = model->anUserPaperMargin[0];
    row.top = model->anUserPaperMargin[1];
    row.right = model->anUserPaperMargin[2];
    row.bottom = model->anUserPaperMargin[3];
  }
  row.in_range = inRange ? 1 : 0;
  return row;
}

template <class Visit>
void ForEachPaper(const ModelInfo *model, Visit visit) {
  if (!model || !model->pPaperSize) return;
  // The table ends at the first item with an empty key.
  for (const PaperSizeItem *p = model->pPaperSize; p->head.szKey[0]; ++p) visit(*p);
}

bool InRange(const ModelInfo *model, const SIZEL &size) {
  // Both limits are inclusive: a maximum width of 2100 takes a form of 210000 but not one of
  // 210001. Without a model no form is in range.
  return model && size.cx >= model->nUserPaperMinWidth * 100 && size.cx <= model->nUserPaperMaxWidth * 100 &&
         size.cy >= model->nUserPaperMinLength * 100 && size.cy <= model->nUserPaperMaxLength * 100;
}

bool IsModelPaperSize(const ModelInfo *model, const SIZEL &size) {
  bool found = false;
  ForEachPaper(model, [&](const PaperSizeItem &p) {
    // The match is exact and not turned: a 2100 by 2970 paper does not match a form of 297000 by
    // 210000.
    found = found || (p.nWidth * 100 == size.cx && p.nLength * 100 == size.cy);
  });
  return found;
}

bool NameTaken(const ModelInfo *model, const CustomPaperData *custom, std::u16string_view name) {
  bool taken = false;
  ForEachPaper(model, [&](const PaperSizeItem &p) { taken = taken || TextOf(p.szText) == name; });
  // Custom papers are also offered as server forms under the same name, so without this test such
  // a paper could be listed twice.
  for (int i = 0; i < CustomCount(custom); ++i) taken = taken || TextOf(custom->entries[i].name) == name;
  return taken;
}

// The server's forms; empty when it cannot be asked.
std::vector<BYTE> ServerForms(const WCHAR *printer, DWORD *count) {
  *count = 0;
  HANDLE h = nullptr;
  // A null `printer` opens the local print server.
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return {};
  DWORD needed = 0;
  std::vector<BYTE> buffer;
  // The first call only asks for the size. If the forms grow before the second call, that one
  // fails and the result is empty.
  EnumFormsW(h, 1, nullptr, 0, &needed, count);
  if (needed != 0) {
    buffer.resize(needed);
    if (!EnumFormsW(h, 1, buffer.data(), needed, &needed, count)) buffer.clear();
  }
  // Callers loop by the count, so it must not stay above zero when there is no buffer behind it.
  if (buffer.empty()) *count = 0;
  ClosePrinter(h);
  return buffer;
}

DWORD HandOut(const std::vector<PaperListRow> &list, PaperListRow **rows) {
  if (!rows) return 0;
  *rows = nullptr;
  if (list.empty()) return 0;
  // The zeroed extra row has an empty key, which is where BuildOutCustomPaperList stops reading.
  auto *out = static_cast<PaperListRow *>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (list.size() + 1) * kRowSize));
  if (!out) return 0;
  std::copy(list.begin(), list.end(), out);
  *rows = out;
  return static_cast<DWORD>(list.size());
}

}  // namespace

BOOL IsServerFormOffered(const ModelInfo *model, const CustomPaperData *custom, const FORM_INFO_1W &form,
                         BOOL *inRange) {
  bool in = InRange(model, form.Size);
  // A null model fails both tests, so nothing is offered without one.
  if (!in && !IsModelPaperSize(model, form.Size)) return FALSE;
  if (model && model->Paper_L_LargerThan_W && form.Size.cy < form.Size.cx) return FALSE;
  if (NameTaken(model, custom, TextOf(form.pName))) return FALSE;
  // Written only for an offered form; after FALSE the caller's variable is unchanged.
  if (inRange) *inRange = in ? TRUE : FALSE;
  return TRUE;
}

DWORD BuildCustomPaperLists(const ModelInfo *model, const WCHAR *printer, const CustomPaperData *custom,
                            BOOL serverForms, PaperListRow **rows, LONG printableWidth) {
  std::vector<PaperListRow> list;
  ForEachPaper(model, [&](const PaperSizeItem &p) { list.push_back(ModelPaperRow(p)); });
  for (int i = 0; i < CustomCount(custom); ++i) list.push_back(CustomRow(custom->entries[i], "CustomPaper"));
  // Without the all-forms switch the 2012 library still offers the user forms (flags 0).
  const bool postscript = LibraryGeneration() == ModelGeneration::k2012;
  const bool userForms = postscript && printer;
  if (serverForms || userForms) {
    DWORD count = 0;
    // The names in the FORM_INFO_1W records point into this buffer, so it has to live until the
    // rows have copied them.
    std::vector<BYTE> forms = ServerForms(printer, &count);
    const auto *form = reinterpret_cast<const FORM_INFO_1W *>(forms.data());
    // In tenths, with the caller's width going before the model's. At 2100, a form 297000 wide
    // passes with an imageable area from 0 to 290000 but is skipped when the area reaches 297000;
    // 0 turns the rule off.
    const LONG printable = printableWidth > 0 ? printableWidth : model ? model->nPrintableWidth : 0;
    for (DWORD i = 0; i < count; ++i) {
      BOOL inRange = FALSE;
      if (!serverForms && form[i].Flags != FORM_USER) continue;
      // Under rule 3 a form wider than the printable width prints only with the imageable area the custom
      // paper dialog gives it.
      if (postscript && model && model->CustomPaperType == 3 && printable > 0 && form[i].Size.cx > printable * 100 &&
          !(form[i].ImageableArea.left == 0 && form[i].ImageableArea.right != form[i].Size.cx))
        continue;
      if (IsServerFormOffered(model, custom, form[i], &inRange))
        list.push_back(ServerFormRow(model, form[i], static_cast<int32_t>(i + 1), inRange));
    }
  }
  return HandOut(list, rows);
}

DWORD BuildOutCustomPaperList(const ModelInfo *model, const CustomPaperData *custom, const PaperListRow *list,
                              PaperListRow **rows) {
  std::vector<PaperListRow> out;
  if (model && model->pOutPaperSize)
    for (const OutPaperSizeItem *p = model->pOutPaperSize; p->head.szKey[0]; ++p) {
      // Rows from this table carry no sizes or margins; those fields stay 0.
      PaperListRow row = StartRow(p->head);
      SetName(row.name, TextOf(p->szText));
      row.paper_id = p->head.nValue;
      out.push_back(row);
    }
  for (int i = 0; i < CustomCount(custom); ++i) out.push_back(CustomRow(custom->entries[i], "OutCustomPaper"));
  // A form taken only for matching a model paper's size has in_range 0 and is left out, and
  // "ServerPaper" rows of the 2012 library fail the key test. The list must end with an empty key;
  // null adds nothing.
  for (const PaperListRow *row = list; row && row->key[0]; ++row)
    if (std::strncmp(row->key, "OutServerPaper", sizeof row->key) == 0 && row->in_range == 1) out.push_back(*row);
  return HandOut(out, rows);
}

}  // namespace qv::stores
