// The window system's internal model: windows, classes, per-thread queues. Windows live in a handle table;
// the table lock is never held while a window procedure runs. A window belongs to the thread that made it,
// and messages sent from another thread are handed to that thread's queue and wait for its answer.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "win/user.h"

namespace qv::user {

struct Queue;

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
  bool system = false;
};

// State a built-in control keeps; each control kind derives its own.
struct ControlState {
  virtual ~ControlState() = default;
};

struct ScrollBarState {
  int min = 0, max = 100, pos = 0, track = 0;
  UINT page = 0;
  bool shown = true, enabled = true;
};

struct DialogState;

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::u16string text;
  DWORD style = 0, exstyle = 0;
  HWND parent = nullptr;  // child windows: the parent; top-level windows: the desktop
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};                 // window rectangle in the parent's client coordinates
  LONG_PTR id = 0;
  LONG_PTR userdata = 0;
  HINSTANCE instance = nullptr;
  std::vector<BYTE> extra;
  std::shared_ptr<Queue> queue;
  bool destroying = false;
  bool redraw = true;
  bool invalid = false;  // has a pending WM_PAINT
  bool erase = false;
  RECT update{};
  HFONT font = nullptr;
  HMENU menu = nullptr, system_menu = nullptr;
  std::map<std::u16string, HANDLE> props;
  ScrollBarState hscroll, vscroll;
  std::unique_ptr<ControlState> control;
  std::unique_ptr<DialogState> dialog;
  // The pixels behind the window's DCs, made on the first GetDC or paint and remade when the size changes.
  HBITMAP surface = nullptr;
  SIZE surface_size{};
  ~Window();
};

using WindowPtr = std::shared_ptr<Window>;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse_ms;
  TIMERPROC proc;
  std::chrono::steady_clock::time_point due;
};

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  LRESULT result = 0;
  bool done = false;
  bool abandoned = false;  // the sender stopped waiting (timeout); the receiver still runs it
  std::shared_ptr<Queue> sender;
};

// One per thread that touches the window system.
struct Queue {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  DWORD thread_id = 0;
  HWND focus = nullptr, active = nullptr, capture = nullptr;
  int in_send = 0;
  bool dead = false;  // the thread has ended: nothing will answer its windows
  MSG last{};
};

// The calling thread's queue, made on first use.
std::shared_ptr<Queue> current_queue();
DWORD current_thread_id();

WindowPtr get(HWND hwnd);          // nullptr if no such window
WindowPtr get_checked(HWND hwnd);  // as get, and sets ERROR_INVALID_WINDOW_HANDLE
HWND desktop();
// Guards the handle table and every window's child list (never held while a window procedure runs).
std::mutex &tree_lock();
std::vector<HWND> children_of(HWND parent);  // z-order snapshot
std::vector<HWND> top_level_windows();
// The first child in z-order whose id (as an int, as GetDlgItem compares it) is `id`; null when none is.
HWND child_with_id(HWND parent, int id);

// Calls the window's procedure on this thread (no queue, no cross-thread hand-off).
LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Runs messages other threads sent to this thread; true if any ran.
bool run_incoming(Queue &q);
// Sends WM_COMMAND (id, code) from a control to its parent (or the combo box that owns a list).
void notify_parent(HWND control, WORD code);
HWND notify_target(HWND control);

// Class registry: the built-in classes register themselves through the public registration API.
std::shared_ptr<WindowClass> find_class(std::u16string_view name, HINSTANCE instance);
// The stock class a dialog template names by atom (0x80 Button .. 0x85 ComboBox); other names unchanged.
LPCWSTR template_class_name(LPCWSTR name);

// Non-client insets for a style: the window rect minus these is the client rect.
RECT nonclient_insets(DWORD style, DWORD exstyle);
RECT client_rect_of(const Window &w);  // in the window's own client coordinates
// A window with WS_EX_LAYOUTRTL mirrors its client coordinates: x runs from the right edge leftwards, so its
// children are placed from the right. Screen coordinates are never mirrored.
bool is_mirrored(HWND hwnd);
// Top-left corner of the client area on the screen.
POINT client_origin_on_screen(HWND hwnd);
// The window rectangle on the screen.
RECT screen_rect_of(HWND hwnd);
// Where the client area starts in the parent's client coordinates (top-level windows: on the screen), as
// WM_MOVE reports it.
POINT client_origin_in_parent(HWND hwnd);
void set_pos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);

// Painting: the device context a window paints with (the GDI engine's, when linked in).
HDC window_dc(HWND hwnd);
void release_window_dc(HWND hwnd, HDC dc);

// Dialog pieces other files need.
bool is_dialog(HWND hwnd);
void dialog_set_focus(HWND dlg, HWND control);  // focus as the dialog manager moves it (selects edit text)
void register_builtin_classes();                 // once, on first use of the window system

// Test scripting hooks (ui_test.cpp).
void dialog_appeared(HWND dlg, const std::u16string &template_name, WORD template_id);
bool scripts_match_templates();  // a script waits for a template id or name
bool report_unanswered(const std::string &what, HWND hwnd);  // false: the failure handler asked to go on
std::chrono::milliseconds modal_time_limit();
std::optional<int> scripted_message_box(HWND owner, std::u16string text, std::u16string caption, UINT flags);
void correct_last_message_box(int answer);
std::optional<UINT> scripted_popup_menu();

}  // namespace qv::user
