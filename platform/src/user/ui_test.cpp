// Test scripting: dialog scripts, message box and popup menu answers, the failure handler, user actions and
// the window dump.
#include "qv/ui_test.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "qv/platform.h"
#include "qv/text.h"
#include "user/window.h"

namespace qv::user {
// Lets a test play the user: it keeps scripted answers for dialogs, message boxes and popup menus,
// sends the messages that mouse and keyboard input would cause, and writes window trees as text. A
// test registers its answers first; they sit in one shared Scripts object under one lock, and the
// qv::user functions at the end look them up when a dialog, box or menu comes up. Input that
// cannot reach its control ends in report_unanswered, which calls the test's handler or, without
// one, prints the message with a window dump and aborts.
QV_PLATFORM_API void set_key_state(int vk, bool down, bool toggled);
}

namespace qv::ui_test {
namespace {

struct Scripts {
  std::map<WORD, DialogScript> by_id;
  // Keys of by_name and by_class are stored in upper case and looked up the same way, while
  // captions must match exactly.
  std::map<std::u16string, DialogScript> by_name, by_caption, by_class;
  std::map<std::u16string, int> box_by_caption;
  std::vector<std::pair<std::u16string, int>> box_by_text;
  std::optional<int> box_any;
  std::vector<MessageBoxRecord> boxes;
  // Menu answers are used up one by one in the order given; dialog scripts and message box answers
  // stay until reset.
  std::deque<UINT> menus;
  std::function<void(const std::string &)> failure;
  std::chrono::milliseconds limit{10000};
};

// Guards everything in Scripts, so take it before calling scripts(). Dialog scripts and the
// failure handler are copied out under it and run after it is released.
std::recursive_mutex lock;
Scripts &scripts() {
  static Scripts s;
  static std::once_flag hook;
  // The first use hooks reset into the platform's own reset, once, so that answers do not outlive
  // it.
  std::call_once(hook, [] { qv::platform::on_reset(reset); });
  return s;
}

std::u16string upper(std::u16string s) {
  // Only ASCII letters change, so names that differ in the case of other letters stay different.
  for (auto &c : s)
    if (c >= u'a' && c <= u'z') c = WCHAR(c - 32);
  return s;
}

void dump_window(std::string &out, HWND h, int depth) {
  auto w = qv::user::get(h);
  if (!w) return;
  RECT r{};
  GetWindowRect(h, &r);
  char line[256];
  // A focused child button at depth 1 comes out as two spaces, then Button id=1 "OK" [visible
  // focus check=0] and its screen rectangle. Longer output is cut to the buffer. Windows without
  // WS_CHILD show id 0.
  std::snprintf(line, sizeof line, "%*s%s id=%lld \"%s\" [%s%s%s", depth * 2, "", qv::to_utf8(w->cls->name).c_str(),
                static_cast<long long>(w->style & WS_CHILD ? w->id : 0), qv::to_utf8(text(h)).c_str(),
                IsWindowVisible(h) ? "visible" : "hidden", IsWindowEnabled(h) ? "" : " disabled",
                GetFocus() == h ? " focus" : "");
  out += line;
  if (qv::iequals(w->cls->name, u"Button")) out += " check=" + std::to_string(SendMessageW(h, BM_GETCHECK, 0, 0));
  if (qv::iequals(w->cls->name, u"ComboBox") || qv::iequals(w->cls->name, u"ListBox"))
    out += " sel=" + std::to_string(selection(h));
  std::snprintf(line, sizeof line, "] (%d,%d)-(%d,%d)\n", r.left, r.top, r.right, r.bottom);
  out += line;
  for (HWND c : qv::user::children_of(h)) dump_window(out, c, depth + 1);
}

}  // namespace

void on_dialog(WORD id, DialogScript s) {
  std::lock_guard g(lock);
  scripts().by_id[id] = std::move(s);
}
void on_dialog_named(std::u16string name, DialogScript s) {
  std::lock_guard g(lock);
  scripts().by_name[upper(std::move(name))] = std::move(s);
}
void on_dialog_caption(std::u16string caption, DialogScript s) {
  std::lock_guard g(lock);
  scripts().by_caption[std::move(caption)] = std::move(s);
}
void on_dialog_class(std::u16string cls, DialogScript s) {
  std::lock_guard g(lock);
  scripts().by_class[upper(std::move(cls))] = std::move(s);
}
void answer_message_box(int answer) {
  std::lock_guard g(lock);
  scripts().box_any = answer;
}
void answer_message_box(std::u16string caption, int answer) {
  std::lock_guard g(lock);
  scripts().box_by_caption[std::move(caption)] = answer;
}
void answer_message_box_containing(std::u16string text_part, int answer) {
  std::lock_guard g(lock);
  // Parts are appended, not replaced: if two of them occur in the same message, the one registered
  // first gives the answer.
  scripts().box_by_text.emplace_back(std::move(text_part), answer);
}
std::vector<MessageBoxRecord> message_boxes() {
  std::lock_guard g(lock);
  return scripts().boxes;
}
void answer_popup_menu(UINT command) {
  std::lock_guard g(lock);
  scripts().menus.push_back(command);
}
void on_failure(std::function<void(const std::string &)> handler) {
  std::lock_guard g(lock);
  scripts().failure = std::move(handler);
}
void set_time_limit(std::chrono::milliseconds limit) {
  std::lock_guard g(lock);
  scripts().limit = limit;
}
void reset() {
  std::lock_guard g(lock);
  // This also drops the failure handler and the recorded boxes, and puts the time limit back to
  // ten seconds.
  scripts() = Scripts{};
}

namespace {

std::string describe(HWND h) {
  auto w = qv::user::get(h);
  if (!w) return "window";
  std::string s = qv::to_utf8(w->cls->name);
  if (w->style & WS_CHILD) s += " id=" + std::to_string(static_cast<long long>(w->id));
  if (!w->text.empty()) s += " \"" + qv::to_utf8(w->text) + "\"";
  return s;
}

// A user's mouse and keyboard reach only a control that shows and takes input, on a parent chain that does
// too; anything else is the test's mistake and goes to the failure handler.
bool reachable(HWND h, const char *action) {
  std::string why;
  if (!qv::user::get(h)) why = "is no window";
  // Climbs from the control through its parents and stops at the first obstacle, so the message
  // names the window that is in the way.
  for (auto w = qv::user::get(h); w && why.empty(); w = qv::user::get(w->parent)) {
    if (!(w->style & WS_VISIBLE)) why = (w->handle == h ? "is hidden" : "is in hidden " + describe(w->handle));
    else if (w->style & WS_DISABLED)
      why = (w->handle == h ? "is disabled" : "is in disabled " + describe(w->handle));
    // A window without WS_CHILD ends the climb; the state of a window beyond it does not count.
    if (!(w->style & WS_CHILD)) break;
  }
  if (why.empty()) return true;
  // If the handler returns, the caller still gets false and must skip its action.
  qv::user::report_unanswered(std::string(action) + ": " + (h ? describe(h) : "no control") + " " + why +
                                  "; no user can reach it",
                              qv::user::get(h) ? h : nullptr);
  return false;
}

// The user scrolls a list only as far as it takes to see the item, as the list itself does for a selection.
void scroll_to(HWND list, int index) {
  RECT c{}, item{};
  GetClientRect(list, &c);
  int top = int(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  if (index < top) {
    SendMessageW(list, LB_SETTOPINDEX, WPARAM(index), 0);
    return;
  }
  // Moves the top down one item at a time until the wanted one fits. With 16-pixel rows in an
  // 80-pixel list, top 0 and index 7, its bottom goes 128, 112, 96, 80 and the loop stops at top
  // 3. The test against index ends it even when one item is taller than the list.
  while (top < index && SendMessageW(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item)) != LB_ERR &&
         item.bottom > c.bottom)
    SendMessageW(list, LB_SETTOPINDEX, WPARAM(++top), 0);
}

void press(HWND h, LPARAM at) {
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  // The button-down handler may have destroyed the window, so the release is sent only if it still
  // exists.
  if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, at);
}

void click_centre(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  press(h, MAKELPARAM(r.right / 2, r.bottom / 2));
}

}  // namespace

void click(HWND h) {
  if (reachable(h, "click")) click_centre(h);
}
void click_item(HWND dlg, int id) {
  HWND h = GetDlgItem(dlg, id);
  if (!h) {
    qv::user::report_unanswered("click: " + describe(dlg) + " has no control id=" + std::to_string(id), dlg);
    return;
  }
  click(h);
}
void set_check(HWND h, UINT state) {
  if (!reachable(h, "set_check")) return;
  // The state is read before each click, so a button already in it is not touched. A three-state
  // button going from checked to unchecked passes through indeterminate and takes two clicks; the
  // limit of three ends the loop for a button that never reaches the state.
  for (int i = 0; i < 3 && UINT(SendMessageW(h, BM_GETCHECK, 0, 0)) != state; ++i) click_centre(h);
}
void type_text(HWND edit, std::u16string_view s) {
  if (!reachable(edit, "type_text")) return;
  SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageW(edit, WM_LBUTTONUP, 0, 0);
  // Selecting everything makes the first character replace the old text. With an empty string no
  // character follows, and the old text stays, selected.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (WCHAR c : s) SendMessageW(edit, WM_CHAR, c, 1);
}
void type_item(HWND dlg, int id, std::u16string_view s) {
  HWND h = GetDlgItem(dlg, id);
  if (!h) {
    qv::user::report_unanswered("type_text: " + describe(dlg) + " has no control id=" + std::to_string(id), dlg);
    return;
  }
  type_text(h, s);
}

bool choose_combo_item(HWND combo, int index) {
  if (!reachable(combo, "choose_combo_item")) return false;
  // An index out of range only returns false; unlike an unreachable control, it is not reported as
  // a failure.
  if (index < 0 || index >= int(SendMessageW(combo, CB_GETCOUNT, 0, 0))) return false;
  COMBOBOXINFO ci{sizeof(ci)};
  if (!GetComboBoxInfo(combo, &ci)) return false;
  // An open list is left alone, since a further click could close it again.
  if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) click_centre(combo);
  RECT item{};
  scroll_to(ci.hwndList, index);
  // The rectangle is read after scrolling, which moves the item; the press then lands one pixel
  // inside its corner.
  SendMessageW(ci.hwndList, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  press(ci.hwndList, MAKELPARAM(item.left + 1, item.top + 1));
  return true;
}
bool choose_combo_text(HWND combo, std::u16string_view s) {
  std::u16string key(s);
  int i = int(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(key.c_str())));
  return i >= 0 && choose_combo_item(combo, i);
}
bool choose_list_item(HWND list, int index) {
  if (!reachable(list, "choose_list_item")) return false;
  if (index < 0 || index >= int(SendMessageW(list, LB_GETCOUNT, 0, 0))) return false;
  scroll_to(list, index);
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  press(list, MAKELPARAM(item.left + 1, item.top + 1));
  return true;
}
void press_key(HWND target, UINT vk) {
  HWND root = GetAncestor(target, GA_ROOT);
  for (UINT msg : {UINT(WM_KEYDOWN), UINT(WM_KEYUP)}) {
    MSG m{target, msg, vk, 1, 0, {}, 0};
    // A dialog gets the first look at each key, so that Tab, Enter and Escape work as in its own
    // message loop. Otherwise TranslateMessage may post a WM_CHAR, which run_pending delivers
    // afterwards.
    if (!(root && qv::user::is_dialog(root) && IsDialogMessageW(root, &m))) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  run_pending();
}
void set_key(int vk, bool down, bool toggled) { qv::user::set_key_state(vk, down, toggled); }
void run_pending() {
  MSG m;
  // The bound keeps a window that posts itself a new message for each one handled from holding the
  // test forever.
  for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (m.message == WM_QUIT) {
      // WM_QUIT has been taken off the queue, so it is posted again for the message loop it was
      // meant for.
      PostQuitMessage(int(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

std::u16string text(HWND h) {
  int n = GetWindowTextLengthW(h);
  // The extra character is room for the terminator; the resize then cuts the string to what was
  // really copied.
  std::u16string s(size_t(n) + 1, u'\0');
  s.resize(size_t(GetWindowTextW(h, s.data(), n + 1)));
  return s;
}
std::u16string item_text(HWND dlg, int id) { return text(GetDlgItem(dlg, id)); }
UINT check_state(HWND h) { return UINT(SendMessageW(h, BM_GETCHECK, 0, 0)); }
int selection(HWND h) {
  auto w = qv::user::get(h);
  if (!w) return -1;
  return int(SendMessageW(h, qv::iequals(w->cls->name, u"ComboBox") ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

std::string dump(HWND root) {
  std::string out;
  if (root) dump_window(out, root, 0);
  else
    for (HWND h : qv::user::top_level_windows()) dump_window(out, h, 0);
  return out;
}

}  // namespace qv::ui_test

namespace qv::user {

bool scripts_match_templates() {
  std::lock_guard g(qv::ui_test::lock);
  // Caption and class scripts do not count here, since they are matched against the window and not
  // its template.
  return !qv::ui_test::scripts().by_id.empty() || !qv::ui_test::scripts().by_name.empty();
}

void dialog_appeared(HWND dlg, const std::u16string &name, WORD id) {
  using namespace qv::ui_test;
  DialogScript script;
  {
    std::lock_guard g(lock);
    Scripts &s = scripts();
    auto w = get(dlg);
    // A template name decides over the id, which is tried only when the name is empty. Caption and
    // then class follow if no script has been found.
    if (!name.empty()) {
      if (auto it = s.by_name.find(upper(name)); it != s.by_name.end()) script = it->second;
    } else if (id) {
      if (auto it = s.by_id.find(id); it != s.by_id.end()) script = it->second;
    }
    if (!script && w)
      if (auto it = s.by_caption.find(w->text); it != s.by_caption.end()) script = it->second;
    if (!script && w)
      if (auto it = s.by_class.find(upper(w->cls->name)); it != s.by_class.end()) script = it->second;
  }
  // Runs without the lock, so a script can take its time or open further dialogs while other
  // threads use the scripts.
  if (script) script(dlg);
}

bool report_unanswered(const std::string &what, HWND hwnd) {
  using namespace qv::ui_test;
  std::function<void(const std::string &)> handler;
  {
    std::lock_guard g(lock);
    handler = scripts().failure;
  }
  // Without a window the dump covers all top-level windows, otherwise just the tree that holds
  // this one.
  std::string message = what + "\n" + dump(hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr);
  if (handler) {
    handler(message);
    return false;
  }
  std::fprintf(stderr, "ui_test: %s\n", message.c_str());
  std::abort();
}

std::chrono::milliseconds modal_time_limit() {
  std::lock_guard g(qv::ui_test::lock);
  return qv::ui_test::scripts().limit;
}

// For the message box and menu code.
std::optional<int> scripted_message_box(HWND owner, std::u16string text, std::u16string caption, UINT flags) {
  using namespace qv::ui_test;
  std::lock_guard g(lock);
  Scripts &s = scripts();
  std::optional<int> answer;
  // A matching part of the text wins over the caption, and the caption over the general answer.
  for (const auto &[part, given] : s.box_by_text)
    if (text.find(part) != std::u16string::npos) {
      answer = given;
      break;
    }
  if (!answer) {
    if (auto it = s.box_by_caption.find(caption); it != s.box_by_caption.end()) answer = it->second;
    else answer = s.box_any;
  }
  // Boxes without an answer are recorded too, with 0; correct_last_message_box can replace that
  // value later.
  s.boxes.push_back({owner, std::move(text), std::move(caption), flags, answer.value_or(0)});
  return answer;
}

void correct_last_message_box(int answer) {
  std::lock_guard g(qv::ui_test::lock);
  auto &boxes = qv::ui_test::scripts().boxes;
  if (!boxes.empty()) boxes.back().answer = answer;
}

std::optional<UINT> scripted_popup_menu() {
  std::lock_guard g(qv::ui_test::lock);
  auto &m = qv::ui_test::scripts().menus;
  if (m.empty()) return std::nullopt;
  UINT v = m.front();
  m.pop_front();
  return v;
}

}  // namespace qv::user
