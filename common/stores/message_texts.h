// The texts the settings library shows: six numbered pools filled from the model file, the authentication
// message table, the error texts of settings export and import, and the message boxes built from them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "vmd_file.h"

namespace qv::stores {

inline constexpr int kPoolSlots = 999;
inline constexpr int kPoolTextChars = 290;

enum class TextPool { Message, ChgMessage, CstMessage, ToolChip, ViewTips, Hint };
inline constexpr int kTextPoolCount = 6;
// The model section of each pool, in the enum's order.
const char *PoolSectionName(TextPool pool);

// Fills every pool from its model section: slot n takes the text of the item whose key carries the number n.
void VmdLoadTextPools(VmdFile *file);
void ClearTextPools();
// The stored text of a slot (at most 289 characters), empty outside 0..998.
std::u16string PoolText(TextPool pool, int slot);

// The items of a linked model section, in the file's order: key (63 characters), text (289) and value.
struct ModelSectionItem {
  std::string key;
  std::u16string text;
  DWORD value;
};
std::vector<ModelSectionItem> ModelSectionItems(VmdFile *file, const char *section);

// The "MessageStr" text of `slot`, cut to capacity - 1 characters, with backslash-n turned into a blank and
// a line feed.
void GetMessageText(int slot, WCHAR *dest, DWORD capacity);
BOOL HasMessageText96();
BOOL MessageHasCountFormat();

// A message box: caption from `caption_slot`, the format from `text_slot` followed (when `second_slot` > 0)
// by that slot, filled with the two values. A model text whose conversions do not fit is shown as it stands.
int MessageBoxFromSlots(HWND owner, int caption_slot, int text_slot, int second_slot, UINT style, UINT first,
                        UINT second);
int MessageBoxFromSlotsEx(HWND owner, int caption_slot, int text_slot, int second_slot, UINT style,
                          const WCHAR *first, const WCHAR *second);

// The authentication message table, from the model's "MessageStr" section.
BOOL VmdLoadMessageStrings(VmdFile *file);
void FreeMessageStrings();
// The text for a device status and error detail: the first matching row's, else message 424's.
std::u16string AuthenticationMessage(int status, const char *error_detail);

// The error texts "ERMSG_00".."ERMSG_15" and "ERMSG_XX" from "DDZEB_ErrMsg" (ASCII, at the item's value); a
// text already loaded is kept until FreeErrorMessages.
void LoadErrorMessages(VmdFile *file);
void FreeErrorMessages();
// The text of error 0..15, else that of "ERMSG_XX"; empty when the model has none.
std::string ErrorMessageText(int error);

// "name,comment": the name (at most 259 characters) and the comment (at most 95); both empty without a comma.
void SplitNameComment(const WCHAR *text, WCHAR *name, WCHAR *comment);

}  // namespace qv::stores
