/*
 * Keeps the texts of a dialog's octet edits in fields_, index for index with the control ids in
 * ids_, and copies them to and from the dialog. For a mask proposal the controls are read into the
 * fields, ClassfulMask fills the mask fields, and all of them are written back with auto_fill set.
 * OnEditChange reads that flag, so a change made by the dialog is still filtered but does not
 * advance the focus.
 */
#include "wizard/octet_fields.h"

#include <algorithm>

#include "wizard/page_core.h"

namespace {

// Reads the leading digits and gives 0 for an empty text. The stop past 100000 keeps a long digit
// string from overflowing the int.
int OctetValue(const std::u16string &text) {
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    if (value > 100000) break;
  }
  return value;
}

}  // namespace

std::array<std::u16string, 4> ClassfulMask(const std::u16string &first, const std::u16string &second) {
  const int a = OctetValue(first), b = OctetValue(second);
  if (a == 10) return {u"255", u"0", u"0", u"0"};
  if (a == 172 && b >= 16 && b <= 31) return {u"255", u"255", u"0", u"0"};
  return {u"255", u"255", u"255", u"0"};
}

OctetFields::OctetFields(std::vector<int> ids) : ids_(std::move(ids)), fields_(ids_.size()) {}

void OctetFields::Clear() {
  for (std::u16string &f : fields_) f.clear();
}

// The id must be one of those given to the constructor, because the position found in ids_ is used
// directly as the index.
std::u16string &OctetFields::Field(int id) {
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  return fields_[static_cast<size_t>(it - ids_.begin())];
}

void OctetFields::ToControls(HWND dialog) const {
  // Each text set is a change the dialog reads back into the fields: write from a copy, or the first box's
  // change would take the other boxes' old texts into the fields before they are set.
  const std::vector<std::u16string> values = fields_;
  for (size_t i = 0; i < ids_.size(); ++i) SetDlgItemTextW(dialog, ids_[i], values[i].c_str());
}

void OctetFields::FromControls(HWND dialog) {
  for (size_t i = 0; i < ids_.size(); ++i) {
    WCHAR text[8] = {};
    GetDlgItemTextW(dialog, ids_[i], text, 8);
    fields_[i] = text;
  }
}

void OctetFields::LimitControls(HWND dialog) const {
  for (int id : ids_) SendDlgItemMessageW(dialog, id, EM_SETLIMITTEXT, 3, 0);
}

bool OctetFields::AllFilled() const {
  return std::none_of(fields_.begin(), fields_.end(), [](const std::u16string &f) { return f.empty(); });
}

std::u16string OctetFields::Joined(const std::array<int, 4> &ids) {
  return Field(ids[0]) + u"." + Field(ids[1]) + u"." + Field(ids[2]) + u"." + Field(ids[3]);
}

bool OctetFields::AnyEmpty(const std::array<int, 4> &ids) {
  return std::any_of(ids.begin(), ids.end(), [this](int id) { return Field(id).empty(); });
}

bool OctetFields::ProposeMask(const std::array<int, 4> &address, const std::array<int, 4> &mask) {
  const bool mask_empty = std::all_of(mask.begin(), mask.end(), [this](int id) { return Field(id).empty(); });
  if (!mask_empty || AnyEmpty(address)) return false;
  const std::array<std::u16string, 4> proposal = ClassfulMask(Field(address[0]), Field(address[1]));
  for (size_t i = 0; i < 4; ++i) Field(mask[i]) = proposal[i];
  return true;
}

void OctetFields::ProposeMaskOnFocus(HWND dialog, const std::array<int, 4> &address, const std::array<int, 4> &mask,
                                     const std::function<void(int id)> &on_change) {
  // The edits are read first because ProposeMask judges the fields, not the controls.
  FromControls(dialog);
  if (!ProposeMask(address, mask)) return;
  auto_fill = true;
  ToControls(dialog);
  const HWND focus = GetFocus();
  on_change(focus ? GetDlgCtrlID(focus) : 0);
  auto_fill = false;
}

void OctetFields::OnEditChange(PageCore &page, int id, const std::vector<int> &jumping) const {
  page.FilterDigitEdit(id);
  if (auto_fill || std::find(jumping.begin(), jumping.end(), id) == jumping.end()) return;
  // Only the box being typed in moves on; texts the dialog puts there itself leave the focus alone.
  HWND edit = page.Item(id);
  // The third character triggers the move. If the filter has already moved the focus because of a
  // dot, GetFocus no longer returns this edit and the move is not made twice.
  if (edit && GetFocus() == edit && GetWindowTextLengthW(edit) > 2) SendMessageW(page.hwnd(), WM_NEXTDLGCTL, 0, 0);
}
