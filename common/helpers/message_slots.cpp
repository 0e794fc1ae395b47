/*
 * Measures pooled message texts and shows two of them as a warning box.
 */
#include "settings_helpers.h"

using qv::stores::TextPool;

int GetMessageSlotLength(TextPool pool, int index) {
  return static_cast<int>(qv::stores::PoolText(pool, index).size());
}

BOOL ShowMessageSlots(HWND owner, int captionSlot, int textSlot) {
  // Both slots are checked before anything is shown, so a box cannot appear with a blank caption
  // or text.
  if (GetMessageSlotLength(TextPool::Message, captionSlot) == 0 || GetMessageSlotLength(TextPool::Message, textSlot) == 0)
    return FALSE;
  WCHAR caption[qv::stores::kPoolTextChars];
  WCHAR text[qv::stores::kPoolTextChars];
  qv::stores::GetMessageText(captionSlot, caption, qv::stores::kPoolTextChars);
  qv::stores::GetMessageText(textSlot, text, qv::stores::kPoolTextChars);
  MessageBoxW(owner, text, caption, MB_ICONWARNING);
  return TRUE;
}
