// The combined paper list and the paper lookups over it.
#include "paper_list.h"

#include <algorithm>

#include "custom_paper_lists.h"

namespace {

// The first EnumFormsW call has no buffer and just reports the size needed; the second fills it.
// If either yields nothing, the list is empty, not an error.
std::vector<PaperListForm> OfferedForms(HANDLE printer, const ModelInfo *info,
                                        const qv::stores::CustomPaperData *custom) {
  std::vector<PaperListForm> out;
  DWORD needed = 0, count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return out;
  std::vector<BYTE> buffer(needed);
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return out;
  const auto *forms = reinterpret_cast<const FORM_INFO_1W *>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    BOOL inRange = FALSE;
    if (!qv::stores::IsServerFormOffered(info, custom, forms[i], &inRange)) continue;
    // The code counts the form's place in the spooler's full list, so filtering does not shift it:
    // if form 1 is refused, forms 0 and 2 get the base plus 1 and plus 3. The name is copied
    // because pName points into the buffer, which is freed on return.
    out.push_back({kPaperServerFormBase + static_cast<LONG>(i) + 1, forms[i].pName ? forms[i].pName : u"",
                   forms[i].Size.cx, forms[i].Size.cy});
  }
  return out;
}

}  // namespace

const PaperSizeItem *FindModelPaperRow(const ModelInfo *info, LONG code) {
  for (const PaperSizeItem *row = info ? info->pPaperSize : nullptr; row && row->head.szKey[0]; ++row)
    if (row->head.nValue == code) return row;
  return nullptr;
}

// The model's rows are counted even without a printer handle; the list then consists of them
// alone. Custom papers are read before the forms because the form filter takes them as input.
PaperList::PaperList(const OEMDEV *block, const DeviceSettingsBlock *settings) : info_(GetDevModeModel().info) {
  for (const PaperSizeItem *row = info_ ? info_->pPaperSize : nullptr; row && row->head.szKey[0]; ++row)
    ++modelCount_;
  HANDLE printer = block ? block->hPrinter : nullptr;
  if (!printer) return;
  qv::stores::CustomPaperData data{};
  if (qv::stores::ReadCustomPaperData(printer, &data)) custom_ = data;
  if (settings && settings->Options.UseServerForm)
    forms_ = OfferedForms(printer, info_, custom_ ? &*custom_ : nullptr);
}

// Positions run through the model rows, then the custom papers, then the forms. With 20 model rows
// and 3 custom papers, the second form is at 20 + 3 + 1 = 24. If a code occurs twice, the earlier
// part wins. codeAt, nameAt and sizeAt divide positions the same way, so the order must change in
// all of them together.
LONG PaperList::find(LONG code) const {
  for (LONG i = 0; i < modelCount_; ++i)
    if (info_->pPaperSize[i].head.nValue == code) return i;
  if (code >= kPaperCustomFirst && code <= kPaperCustomLast)
    for (LONG i = 0; i < customCount(); ++i)
      if (custom_->entries[i].paper_id == code) return modelCount_ + i;
  for (std::size_t i = 0; i < forms_.size(); ++i)
    if (forms_[i].code == code) return modelCount_ + customCount() + static_cast<LONG>(i);
  return -1;
}

std::optional<LONG> PaperList::codeAt(LONG position) const {
  if (position < 0) return std::nullopt;
  if (position < modelCount_) return info_->pPaperSize[position].head.nValue;
  // Subtracting each part's length turns the position into an index within the next: 24 becomes 4
  // after 20 model rows, then 1 after 3 custom papers.
  position -= modelCount_;
  if (position < customCount()) return custom_->entries[position].paper_id;
  position -= customCount();
  if (position < static_cast<LONG>(forms_.size())) return forms_[position].code;
  return std::nullopt;
}

std::u16string PaperList::nameAt(LONG position) const {
  if (position < 0) return {};
  if (position < modelCount_) {
    const WCHAR *text = info_->pPaperSize[position].szText;
    // The search for the terminator stops at 48 characters, so a text that fills its field still
    // ends there.
    return {text, std::find(text, text + 48, u'\0')};
  }
  position -= modelCount_;
  if (position < customCount()) {
    const WCHAR *text = custom_->entries[position].name;
    return {text, std::find(text, text + 20, u'\0')};
  }
  position -= customCount();
  if (position < static_cast<LONG>(forms_.size())) return forms_[position].name;
  return {};
}

std::optional<std::pair<LONG, LONG>> PaperList::sizeAt(LONG position, const OEMDEV *block) const {
  if (position < 0) return std::nullopt;
  if (position < modelCount_) {
    const PaperSizeItem &row = info_->pPaperSize[position];
    // The user-defined row takes its size from the block, where the user's dimensions are kept;
    // the row's own size serves only when no block is given.
    if (row.head.nValue == kUserDefinedPaper && block)
      return std::pair<LONG, LONG>{LONG{block->sizInUserDefPaperMM.cx}, LONG{block->sizInUserDefPaperMM.cy}};
    return std::pair<LONG, LONG>{row.nWidth, row.nLength};
  }
  position -= modelCount_;
  // Thousandths of a millimetre become tenths, and the remainder is dropped: 210000 gives 2100.
  if (position < customCount())
    return std::pair<LONG, LONG>{custom_->entries[position].width / 100, custom_->entries[position].length / 100};
  position -= customCount();
  if (position < static_cast<LONG>(forms_.size()))
    return std::pair<LONG, LONG>{forms_[position].width / 100, forms_[position].length / 100};
  return std::nullopt;
}

const PaperSizeItem *PaperList::modelRow(LONG position) const {
  return position >= 0 && position < modelCount_ ? &info_->pPaperSize[position] : nullptr;
}

// Each of these lookups builds a new list, reading the printer again when the block has a handle.
// A position therefore carries over to the next call only while the printer's papers and forms and
// the settings stay the same.
LONG FindModelPaperIndex(const DEVMODEW *, const OEMDEV *block, const DeviceSettingsBlock *settings, ULONG_PTR,
                         LONG paperCode) {
  return PaperList(block, settings).find(paperCode);
}

LONG GetPaperCodeAt(const DEVMODEW *, const OEMDEV *block, const DeviceSettingsBlock *settings, ULONG_PTR,
                    LONG position) {
  std::optional<LONG> code = PaperList(block, settings).codeAt(position);
  // A position outside the list gives the block's current paper code, or 0 without a block.
  return code ? *code : (block ? block->nPaperSize : 0);
}

BOOL GetPaperSizeName(const DEVMODEW *, const OEMDEV *block, const DeviceSettingsBlock *settings, ULONG_PTR,
                      LONG position, WCHAR *buffer, DWORD capacity) {
  if (!buffer || capacity == 0) return FALSE;
  std::u16string name = PaperList(block, settings).nameAt(position);
  // The capacity counts characters including the terminator, so 32 leaves room for 31 and a longer
  // name is cut. An empty name still terminates the buffer but returns FALSE.
  std::size_t n = std::min<std::size_t>(name.size(), capacity - 1);
  std::copy_n(name.begin(), n, buffer);
  buffer[n] = 0;
  return n > 0;
}

BOOL GetPaperSizeCode(const DEVMODEW *, const OEMDEV *block, const DeviceSettingsBlock *settings, ULONG_PTR,
                      LONG position, LONG *width, LONG *length) {
  auto size = PaperList(block, settings).sizeAt(position, block);
  if (!size) return FALSE;
  if (width) *width = size->first;
  if (length) *length = size->second;
  return TRUE;
}

// Works from a code instead of a list position and does not read the printer. Side 0 picks the
// input paper's size and any other value the output's; a model row gives the same size for both.
// On FALSE the outputs are left unwritten.
BOOL GetPaperDimensions(const DEVMODEW *, const OEMDEV *block, const DeviceSettingsBlock *, ULONG_PTR,
                        LONG paperCode, int side, LONG *width, LONG *length, LONG *left, LONG *top, LONG *right,
                        LONG *bottom) {
  const ModelInfo *info = GetDevModeModel().info;
  if (!block || !info) return FALSE;
  LONG w = 0, l = 0;
  // These margins hold for user-defined, custom and form papers; just a model row replaces them.
  const LONG *margins = info->anUserPaperMargin;
  if (paperCode == kUserDefinedPaper) {
    const OEMDevSize16 &size = side == 0 ? block->sizInUserDefPaperMM : block->sizOutUserDefPaperMM;
    w = size.cx;
    // Custom and form sizes are the ones the block has recorded, since the code alone does not
    // give them.
    l = size.cy;
  } else if ((paperCode >= kPaperCustomFirst && paperCode <= kPaperCustomLast) || paperCode > kPaperServerFormBase) {
    const OEMDevSize16 &size = side == 0 ? block->sizServerPaper : block->sizOutPaper;
    w = size.cx;
    l = size.cy;
  } else if (const PaperSizeItem *row = FindModelPaperRow(info, paperCode)) {
    w = row->nWidth;
    l = row->nLength;
    margins = row->anMargin;
  } else {
    return FALSE;
  }
  if (width) *width = w;
  if (length) *length = l;
  if (left) *left = margins[0];
  if (top) *top = margins[1];
  if (right) *right = margins[2];
  if (bottom) *bottom = margins[3];
  return TRUE;
}
