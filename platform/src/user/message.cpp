// Message queues: one per thread. SendMessage to a window of the calling thread calls its procedure
// directly; to another thread's window it queues the message there and waits, running messages sent to the
// waiting thread meanwhile (so two threads sending to each other cannot deadlock). Posted messages, WM_TIMER
// and WM_PAINT are taken in Windows' order: sent, posted, (quit), paint, timers.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "qv/text.h"
#include "user/window.h"
#include "win/errors.h"

namespace qv::user {
namespace {

using Clock = std::chrono::steady_clock;

// Guards all_queues. The entries are weak so that this list alone does not keep a queue alive once
// its thread and windows have let go of it.
std::mutex registry_lock;
std::vector<std::weak_ptr<Queue>> all_queues;

// Milliseconds of the steady clock cut to 32 bits, so the value wraps after about 49.7 days.
// Compare two ticks by unsigned subtraction, not by size.
DWORD tick() {
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Finds a queue only if that thread has already called current_queue; a thread that has not yields
// null, as does one whose queue is gone. The queue returned may already be dead, which post_to
// checks under the queue's lock.
std::shared_ptr<Queue> queue_of_thread(DWORD tid) {
  std::lock_guard g(registry_lock);
  for (auto &wq : all_queues)
    if (auto q = wq.lock(); q && q->thread_id == tid) return q;
  return nullptr;
}

// A range of 0 to 0 means no filter at all; otherwise both ends are included.
bool in_range(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

bool window_matches(HWND filter, HWND hwnd) {
  if (!filter) return true;
  // The handle -1 selects messages that belong to no window, such as those from
  // PostThreadMessageW.
  if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
  return hwnd == filter || IsChild(filter, hwnd);
}

// A window of this thread waiting for WM_PAINT, parents before children.
HWND find_paint(Queue &q, HWND filter, HWND root) {
  for (HWND h : children_of(root)) {
    auto w = get(h);
    // A window of another queue is passed over together with everything below it.
    if (!w || w->queue.get() != &q) continue;
    if (w->invalid && window_matches(filter, h)) return h;
    if (HWND c = find_paint(q, filter, h)) return c;
  }
  return nullptr;
}

// Takes the next message for GetMessage/PeekMessage; false if there is none now.
bool take_message(Queue &q, MSG *out, HWND filter, UINT lo, UINT hi, bool remove, Clock::time_point *next_timer) {
  // Runs before q.lock is taken, because run_incoming takes that lock itself and calls window
  // procedures, which may post to this same queue.
  run_incoming(q);
  std::unique_lock lk(q.lock);
  // The oldest matching message wins, and those the filter rejects keep their place for a later
  // call.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
    if (window_matches(filter, it->hwnd) && in_range(it->message, lo, hi)) {
      *out = *it;
      // Erasing invalidates the iterator, so the function must return right after it.
      if (remove) q.posted.erase(it);
      return true;
    }
  // Quit is a flag rather than an entry in posted, so it surfaces only when no matching posted
  // message is left: a message posted after PostQuitMessage is still delivered first. The window
  // filter does not hold it back.
  if (q.quit && in_range(WM_QUIT, lo, hi)) {
    *out = MSG{nullptr, WM_QUIT, WPARAM(q.quit_code), 0, tick(), {}, 0};
    if (remove) q.quit = false;
    return true;
  }
  // The paint search reads flags kept in the windows, not the queue's lists, so it does without
  // the queue lock.
  lk.unlock();
  // Taking WM_PAINT removes nothing, whatever `remove` says. The window stays invalid, and is
  // found again, until BeginPaint or ValidateRect clears it.
  if (in_range(WM_PAINT, lo, hi))
    if (HWND h = find_paint(q, filter, desktop())) {
      *out = MSG{h, WM_PAINT, 0, 0, tick(), {}, 0};
      return true;
    }
  lk.lock();
  auto now = Clock::now();
  for (Timer &t : q.timers) {
    if (!window_matches(filter, t.hwnd) || !in_range(WM_TIMER, lo, hi)) continue;
    if (t.due <= now) {
      *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), tick(), {}, 0};
      // Counts from now rather than from the missed due time, so late ticks merge: a 10 ms timer
      // noticed 35 ms late gives one message and is next due 10 ms from now.
      if (remove) t.due = now + std::chrono::milliseconds(t.elapse_ms);
      return true;
    }
    // Collects the earliest due time among the timers that pass the filter, so GetMessageW knows
    // how long to sleep. A default time_point means none was found yet.
    if (next_timer && (*next_timer == Clock::time_point() || t.due < *next_timer)) *next_timer = t.due;
  }
  return false;
}

}  // namespace

DWORD current_thread_id() { return DWORD(syscall(SYS_gettid)); }

namespace {

// Marks the queue dead when its thread ends and answers what was sent to it with 0, so senders stop waiting.
struct QueueHolder {
  // Keeps the queue alive for as long as the thread runs; windows can hold further references, so
  // the queue may outlive the thread.
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    if (!q) return;
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      // Setting dead and taking the list under one lock leaves no gap: send_across tests dead
      // under the same lock, so its message is either in the list answered here or refused.
      std::lock_guard g(q->lock);
      q->dead = true;
      pending.swap(q->incoming);
    }
    // Answered after q->lock is released, so the two queues' locks are not held together. Messages
    // without a sender come from SendNotifyMessageW and nobody waits for them.
    for (auto &m : pending)
      if (m->sender) {
        std::lock_guard g(m->sender->lock);
        m->done = true;
        m->sender->wake.notify_all();
      }
  }
};

}  // namespace

// Creates the calling thread's queue on first use and registers it for queue_of_thread. The
// thread_local holder's destructor closes it when the thread ends.
std::shared_ptr<Queue> current_queue() {
  thread_local QueueHolder holder;
  if (!holder.q) {
    holder.q = std::make_shared<Queue>();
    holder.q->thread_id = current_thread_id();
    std::lock_guard g(registry_lock);
    // The registry grows only here, so this is also where entries of vanished queues are dropped.
    std::erase_if(all_queues, [](auto &w) { return w.expired(); });
    all_queues.push_back(holder.q);
  }
  return holder.q;
}

LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = get(hwnd);
  if (!w || !w->proc) return 0;
  // The procedure is copied before the call, since it may replace itself or destroy the window
  // while it runs.
  WNDPROC proc = w->proc;
  auto q = current_queue();
  q->last = MSG{hwnd, msg, wp, lp, tick(), {}, 0};
  return proc(hwnd, msg, wp, lp);
}

// Runs sent messages until the list is empty, including those that arrive meanwhile, and tells
// whether there were any. Must be called without q.lock held.
bool run_incoming(Queue &q) {
  bool ran = false;
  for (;;) {
    std::shared_ptr<SentMessage> m;
    {
      // The lock covers just the removal. The procedure called below may send, post or set timers
      // on this queue.
      std::lock_guard g(q.lock);
      if (q.incoming.empty()) return ran;
      m = q.incoming.front();
      q.incoming.pop_front();
    }
    // A counter and not a flag, because the procedure may itself wait in send_across, which comes
    // back here for nested messages. InSendMessage reads it.
    ++q.in_send;
    LRESULT r = call_proc(m->hwnd, m->msg, m->wp, m->lp);
    --q.in_send;
    ran = true;
    if (m->sender) {
      // Result and done are written under the sender's lock, the one send_across holds when it
      // reads them. If the sender has timed out, the shared pointer keeps m valid and the late
      // answer is simply dropped.
      std::lock_guard g(m->sender->lock);
      m->result = r;
      m->done = true;
      m->sender->wake.notify_all();
    }
  }
}

// Sends to a window of another thread; false on timeout or if the window went away.
bool send_across(const WindowPtr &w, UINT msg, WPARAM wp, LPARAM lp, int timeout_ms, LRESULT *result) {
  auto me = current_queue();
  // Shared between both threads, because either may finish with it first: the sender on timeout,
  // the receiver after answering.
  auto m = std::make_shared<SentMessage>(SentMessage{w->handle, msg, wp, lp, 0, false, false, me});
  {
    std::lock_guard g(w->queue->lock);
    if (w->queue->dead) return false;
    w->queue->incoming.push_back(m);
    w->queue->wake.notify_all();
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    // Each round first runs what others sent to this thread. If A waits for B and B sends to A, A
    // answers here and B can go on to answer A.
    run_incoming(*me);
    std::unique_lock lk(me->lock);
    if (m->done) {
      *result = m->result;
      return true;
    }
    // A message that came in after run_incoming returned has already sent its wake-up, so sleeping
    // now would miss it.
    if (!me->incoming.empty()) continue;
    if (!IsWindow(w->handle)) return false;
    if (timeout_ms >= 0) {
      // The answer may arrive just as the wait runs out. With done set, the loop goes round once
      // more and returns it instead of reporting a timeout.
      if (me->wake.wait_until(lk, deadline) == std::cv_status::timeout && !m->done) {
        m->abandoned = true;
        return false;
      }
    } else {
      // Wakes at least every 50 ms to repeat the IsWindow test, so the wait ends even if the
      // window is destroyed without anyone notifying this queue.
      me->wake.wait_for(lk, std::chrono::milliseconds(50));
    }
  }
}

// Sends WM_COMMAND with the control's id in the low word and the code in the high word: id 5 with
// code 0x300 gives 0x03000005. It returns after the target has handled it, and the control may be
// gone by then.
void notify_parent(HWND control, WORD code) {
  HWND target = notify_target(control);
  if (target) SendMessageW(target, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

HWND notify_target(HWND control) {
  auto w = get(control);
  if (!w) return nullptr;
  return w->style & WS_CHILD ? w->parent : w->owner;
}

}  // namespace qv::user

using namespace qv::user;

QVAPI LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : top_level_windows()) SendMessageW(h, Msg, wParam, lParam);
    return 0;
  }
  auto w = get_checked(hWnd);
  if (!w) return 0;
  // A window of the calling thread gets a plain nested call; nothing is queued, and messages
  // already waiting are not run first.
  if (w->queue == current_queue()) return call_proc(hWnd, Msg, wParam, lParam);
  LRESULT r = 0;
  // The outcome is not looked at: if the window vanishes or its thread has ended, r is still 0,
  // which the caller cannot tell from a real answer of 0.
  send_across(w, Msg, wParam, lParam, -1, &r);
  return r;
}

QVAPI LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                         UINT uTimeout, PDWORD_PTR lpdwResult) {
  (void)fuFlags;
  if (lpdwResult) *lpdwResult = 0;
  if (hWnd == HWND_BROADCAST) {
    // The time limit holds for each window separately, so three unresponsive windows at 100 ms can
    // take 300 ms. Their results are not collected.
    for (HWND h : top_level_windows()) SendMessageTimeoutW(h, Msg, wParam, lParam, fuFlags, uTimeout, nullptr);
    return 1;
  }
  auto w = get_checked(hWnd);
  if (!w) return 0;
  LRESULT r = 0;
  // The limit does not apply within one thread, as the procedure runs on this very stack.
  if (w->queue == current_queue()) {
    r = call_proc(hWnd, Msg, wParam, lParam);
  } else if (!send_across(w, Msg, wParam, lParam, int(uTimeout), &r)) {
    SetLastError(IsWindow(hWnd) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwResult) *lpdwResult = DWORD_PTR(r);
  return 1;
}

QVAPI BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  if (w->queue == current_queue()) {
    call_proc(hWnd, Msg, wParam, lParam);
    return TRUE;
  }
  // With a null sender, run_incoming discards the result and wakes no one. The call returns before
  // the message is run, so data that lParam points to must live on.
  auto m = std::make_shared<SentMessage>(SentMessage{hWnd, Msg, wParam, lParam, 0, false, false, nullptr});
  std::lock_guard g(w->queue->lock);
  w->queue->incoming.push_back(m);
  w->queue->wake.notify_all();
  return TRUE;
}

namespace {

// Appends to the queue under its lock, stamped with the time of posting. A queue whose thread has
// ended refuses the message, since nobody would take it.
BOOL post_to(const std::shared_ptr<Queue> &q, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  std::lock_guard g(q->lock);
  if (q->dead) {
    SetLastError(ERROR_INVALID_THREAD_ID_VALUE);
    return FALSE;
  }
  q->posted.push_back(MSG{hwnd, msg, wp, lp, tick(), {}, 0});
  q->wake.notify_all();
  return TRUE;
}

}  // namespace

QVAPI BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : top_level_windows()) PostMessageW(h, Msg, wParam, lParam);
    return TRUE;
  }
  // Without a window the message goes to the calling thread itself. DispatchMessageW drops such
  // messages, WM_TIMER with a callback aside, so the message loop has to handle them.
  if (!hWnd) return post_to(current_queue(), nullptr, Msg, wParam, lParam);
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  return post_to(w->queue, hWnd, Msg, wParam, lParam);
}

QVAPI BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // The calling thread's queue is created if need be, while another thread must already have made
  // its own.
  auto q = idThread == current_thread_id() ? current_queue() : queue_of_thread(idThread);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID_VALUE);
    return FALSE;
  }
  return post_to(q, nullptr, Msg, wParam, lParam);
}

QVAPI void WINAPI PostQuitMessage(int nExitCode) {
  auto q = current_queue();
  std::lock_guard g(q->lock);
  q->quit = true;
  q->quit_code = nExitCode;
  q->wake.notify_all();
}

// Does not wait for a message, but sent messages are run even when it returns FALSE. WM_QUIT
// counts as a message here and gives TRUE, unlike in GetMessageW.
QVAPI BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi, UINT wRemoveMsg) {
  if (!lpMsg) return FALSE;
  auto q = current_queue();
  return take_message(*q, lpMsg, hWnd, lo, hi, (wRemoveMsg & PM_REMOVE) != 0, nullptr);
}

// Returns 0 for WM_QUIT and -1 on an error or when it gives up, so a loop should test for a result
// above 0.
QVAPI BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto q = current_queue();
  auto idle_since = Clock::now();
  for (;;) {
    Clock::time_point next{};
    if (take_message(*q, lpMsg, hWnd, lo, hi, true, &next)) return lpMsg->message != WM_QUIT;
    std::unique_lock lk(q->lock);
    // Catches what was queued between take_message releasing the lock and this line taking it; its
    // wake-up has already passed.
    if (!q->incoming.empty() || !q->posted.empty() || q->quit) continue;
    // Sleeps until the next timer is due. Without one it sleeps 50 ms at a time, so that the time
    // limit below is checked and an invalidated window is noticed even if its wake-up was missed.
    auto wait_until = next != Clock::time_point() ? next : Clock::now() + std::chrono::milliseconds(50);
    q->wake.wait_until(lk, wait_until);
    // Nothing can wake a thread that has no timers and hears from no one: give up rather than hang a test.
    if (next == Clock::time_point() && Clock::now() - idle_since > modal_time_limit()) {
      // Unlocked first so that the report does not run with the queue locked.
      lk.unlock();
      report_unanswered("GetMessageW waited with nothing to do", hWnd);
      SetLastError(ERROR_TIMEOUT);
      return -1;
    }
    // A pending timer will bring a message, so waiting for it does not count as idle time.
    if (next != Clock::time_point()) idle_since = Clock::now();
  }
}

QVAPI BOOL WINAPI WaitMessage(void) {
  auto q = current_queue();
  std::unique_lock lk(q->lock);
  // Waits 50 ms at most and returns TRUE either way, so the caller has to look at the queue again.
  // Quit, paint and timers are not tested here and are found by that next look.
  if (q->posted.empty() && q->incoming.empty()) q->wake.wait_for(lk, std::chrono::milliseconds(50));
  return TRUE;
}

QVAPI BOOL WINAPI TranslateMessage(const MSG *m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM vk = m->wParam;
  WCHAR ch = 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  // Virtual keys for letters equal the capitals, so 'A' (65) without Shift becomes 'a' (97).
  // Digits ignore Shift, and keys not listed here produce no character.
  if (vk >= 'A' && vk <= 'Z') ch = shift ? WCHAR(vk) : WCHAR(vk + 32);
  else if (vk >= '0' && vk <= '9') ch = WCHAR(vk);
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) ch = WCHAR(vk);
  if (!ch) return FALSE;
  // Goes to the end of the queue, so the character comes after messages that were already posted.
  PostMessageW(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, m->lParam);
  return TRUE;
}

QVAPI LRESULT WINAPI DispatchMessageW(const MSG *m) {
  if (!m) return 0;
  // A timer with a callback carries its address in lParam and bypasses the window procedure, which
  // also makes it work without a window.
  if (m->message == WM_TIMER && m->lParam) {
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, tick());
    return 0;
  }
  if (!m->hwnd) return 0;
  auto w = get_checked(m->hwnd);
  if (!w) return 0;
  LRESULT r = call_proc(m->hwnd, m->message, m->wParam, m->lParam);
  // A window left invalid would be found by find_paint again and again, so the loop would get
  // WM_PAINT without end. It is looked up anew because its procedure may have destroyed it.
  if (m->message == WM_PAINT)
    if (auto still = get(m->hwnd); still && still->invalid) ValidateRect(m->hwnd, nullptr);  // no BeginPaint: stop
  return r;
}

// True only while run_incoming is calling a procedure; a direct call from SendMessageW within the
// same thread does not count.
QVAPI BOOL WINAPI InSendMessage(void) { return current_queue()->in_send > 0; }
QVAPI BOOL WINAPI ReplyMessage(LRESULT) { return FALSE; }
QVAPI DWORD WINAPI GetMessageTime(void) { return current_queue()->last.time; }
QVAPI DWORD WINAPI GetMessagePos(void) {
  POINT p;
  GetCursorPos(&p);
  // Packs x into the low word and y into the high word: (960, 540) gives 0x021C03C0.
  return DWORD(MAKELONG(p.x, p.y));
}

QVAPI UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
  static std::mutex lock;
  static std::vector<std::u16string> names;
  if (!lpString || !*lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard g(lock);
  // The index is the identity: the first name gets 0xC000, the next 0xC001. Names are not removed,
  // so an id stays valid, and a name differing only in case gets the same id.
  for (size_t i = 0; i < names.size(); ++i)
    if (qv::iequals(names[i], qv::wview(lpString))) return UINT(0xC000 + i);
  names.emplace_back(qv::wview(lpString));
  return UINT(0xC000 + names.size() - 1);
}

QVAPI UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  std::shared_ptr<Queue> q;
  if (hWnd) {
    auto w = get_checked(hWnd);
    if (!w) return 0;
    // The timer belongs to the window's thread, whichever thread sets it, because that thread's
    // message loop has to deliver it.
    q = w->queue;
  } else {
    q = current_queue();
  }
  // Both ends matter: 0 becomes 10, and the upper bound fits a signed 32-bit count.
  uElapse = std::clamp<UINT>(uElapse, 10, 0x7FFFFFFF);  // USER_TIMER_MINIMUM
  std::lock_guard g(q->lock);
  // Without a window the id passed in is ignored and a fresh one is handed out, starting at
  // 0x8000.
  if (!hWnd) {
    static UINT_PTR next_id = 0x7FFF;
    nIDEvent = ++next_id;
  }
  auto due = Clock::now() + std::chrono::milliseconds(uElapse);
  for (Timer &t : q->timers)
    if (t.hwnd == hWnd && t.id == nIDEvent) {
      t = Timer{hWnd, nIDEvent, uElapse, lpTimerFunc, due};
      return hWnd ? nIDEvent : nIDEvent;
    }
  q->timers.push_back(Timer{hWnd, nIDEvent, uElapse, lpTimerFunc, due});
  // A thread sleeping in GetMessageW has to work out its wait again, as the new timer may be due
  // sooner.
  q->wake.notify_all();
  // A new window timer with id 0 is reported as 1, since 0 would mean failure. It is stored under
  // 0, and KillTimer must be given 0.
  return hWnd && nIDEvent == 0 ? 1 : nIDEvent;
}

QVAPI BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  std::shared_ptr<Queue> q = current_queue();
  if (hWnd)
    if (auto w = get(hWnd)) q = w->queue;
  std::lock_guard g(q->lock);
  size_t n = std::erase_if(q->timers, [&](const Timer &t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  // take_message makes timer messages on the spot and does not put them in posted, so this removes
  // only WM_TIMER messages that were posted explicitly. They do not affect the return value.
  std::erase_if(q->posted, [&](const MSG &m) { return m.message == WM_TIMER && m.hwnd == hWnd && m.wParam == uIDEvent; });
  return n > 0;
}
