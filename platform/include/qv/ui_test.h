// Driving the window system from tests. Modal loops never wait for a user: a test registers what happens when
// a dialog, message box or popup menu appears; one that nothing answers is reported to the failure handler
// (by default: the message and a dump of the windows on stderr, then abort) and ends, so no test can hang.
// The actions send the messages a user's mouse and keyboard would cause, so dialog procedures see what they
// would see on Windows.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win/user.h"

namespace qv::ui_test {

using DialogScript = std::function<void(HWND dialog)>;

// Scripts for dialogs, matched in this order: template id, template name, caption, class. They stay until
// reset(); a later registration for the same key replaces the earlier one.
QV_PLATFORM_API void on_dialog(WORD template_id, DialogScript script);
QV_PLATFORM_API void on_dialog_named(std::u16string template_name, DialogScript script);
QV_PLATFORM_API void on_dialog_caption(std::u16string caption, DialogScript script);
QV_PLATFORM_API void on_dialog_class(std::u16string class_name, DialogScript script);

struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT flags;
  int answer;  // what MessageBox returned (0 if nothing answered)
};
// Answers for message boxes: by text, then by caption, then the catch-all. The answer must be one of the box's
// buttons, or the failure handler hears of it.
QV_PLATFORM_API void answer_message_box(int answer);
QV_PLATFORM_API void answer_message_box(std::u16string caption, int answer);
// An answer for boxes whose text contains `text_part`; it comes before the answers by caption (two boxes of one
// caption asking different questions get different answers).
QV_PLATFORM_API void answer_message_box_containing(std::u16string text_part, int answer);
QV_PLATFORM_API std::vector<MessageBoxRecord> message_boxes();
// The command the next TrackPopupMenu picks (0: the user dismisses the menu). One answer per menu shown.
QV_PLATFORM_API void answer_popup_menu(UINT command);

// What happens when a modal loop or message box has nobody to answer it.
QV_PLATFORM_API void on_failure(std::function<void(const std::string &message)> handler);
// How long a modal loop (or GetMessage with nothing to wait for) may run; 10 s unless set.
QV_PLATFORM_API void set_time_limit(std::chrono::milliseconds limit);
// Forgets scripts, answers, records and the failure handler.
QV_PLATFORM_API void reset();

// User actions. Like a user's mouse and keyboard they reach only a control that is visible and enabled, with
// every parent up to its top-level window: any other (or a missing one) goes to the failure handler, naming
// the control and why, and nothing is sent. A test of a product's own guard sends its messages itself.
QV_PLATFORM_API void click(HWND control);
QV_PLATFORM_API void click_item(HWND dialog, int id);
QV_PLATFORM_API void set_check(HWND button, UINT state);  // clicks until the button shows `state`
QV_PLATFORM_API void type_text(HWND edit, std::u16string_view text);  // focus, select all, one WM_CHAR each
QV_PLATFORM_API void type_item(HWND dialog, int id, std::u16string_view text);
QV_PLATFORM_API bool choose_combo_item(HWND combo, int index);  // open the list, click the item
QV_PLATFORM_API bool choose_combo_text(HWND combo, std::u16string_view text);
QV_PLATFORM_API bool choose_list_item(HWND list, int index);  // scrolls only as far as the item needs
QV_PLATFORM_API void press_key(HWND target, UINT vk);  // WM_KEYDOWN then WM_KEYUP, through IsDialogMessage
QV_PLATFORM_API void set_key(int vk, bool down, bool toggled = false);  // what GetKeyState reports
QV_PLATFORM_API void run_pending();  // this thread's posted, paint and due timer messages, until idle

// Reading state.
QV_PLATFORM_API std::u16string text(HWND window);
QV_PLATFORM_API std::u16string item_text(HWND dialog, int id);
QV_PLATFORM_API UINT check_state(HWND button);
QV_PLATFORM_API int selection(HWND combo_or_list);
// One line per window: class, id, text, state and screen rectangle, children indented. NULL: every
// top-level window.
QV_PLATFORM_API std::string dump(HWND root = nullptr);

}  // namespace qv::ui_test
