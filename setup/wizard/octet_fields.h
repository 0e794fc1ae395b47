// The address boxes of the subnet and device-address dialogs: one edit per octet, each exchanged with a text
// field and limited to three characters, the subnet mask proposed from the address, and the typing rules
// (digits only, a dot or a third digit moves on to the next box).
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "windows.h"

class PageCore;

class OctetFields {
 public:
  // The edits in the order of their fields.
  explicit OctetFields(std::vector<int> ids);
  void Clear();
  void ToControls(HWND dialog) const;
  void FromControls(HWND dialog);
  void LimitControls(HWND dialog) const;
  std::u16string &Field(int id);
  bool AllFilled() const;
  // The four fields of the edits given, joined with "." (empty parts stay empty).
  std::u16string Joined(const std::array<int, 4> &ids);
  bool AnyEmpty(const std::array<int, 4> &ids);
  // Fills the mask edits from the first two address octets when every mask field is empty and every address
  // field holds text: true when it did.
  bool ProposeMask(const std::array<int, 4> &address, const std::array<int, 4> &mask);
  // A mask edit got the focus: the proposal, when there is one, goes into the edits without moving the focus
  // on, and the change rule runs for the edit that has the focus.
  void ProposeMaskOnFocus(HWND dialog, const std::array<int, 4> &address, const std::array<int, 4> &mask,
                          const std::function<void(int id)> &on_change);

  // The change rule of one edit: the digit filter, then (unless the fields are being filled by the dialog)
  // the move to the next box once the edit holds three characters, for the edits in `jumping`.
  void OnEditChange(PageCore &page, int id, const std::vector<int> &jumping) const;
  bool auto_fill = false;

 private:
  std::vector<int> ids_;
  std::vector<std::u16string> fields_;
};

// The classful mask for an address given by its first two octets: 10 → 255.0.0.0, 172.16-31 → 255.255.0.0,
// anything else 255.255.255.0.
std::array<std::u16string, 4> ClassfulMask(const std::u16string &first, const std::u16string &second);
