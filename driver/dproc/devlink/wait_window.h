// The small window with an animation shown while a device is asked. It runs on a thread of its own so it keeps
// painting while the caller waits on the device; it exists exactly between the return of the start and the
// return of the stop that brings the start count back to 0.
#pragma once

#include <windows.h>

namespace qv::devlink {

inline constexpr int kWaitWindowTemplate = 211;
inline constexpr int kWaitAnimationPlace = 3166;
inline constexpr int kWaitText = 3167;
inline constexpr int kWaitAnimationControl = 12345;
inline constexpr int kWaitAnimation = 11141;
inline constexpr int kWaitMessage = 543;

class WaitWindow {
 public:
  WaitWindow() = default;
  WaitWindow(const WaitWindow &) = delete;
  WaitWindow &operator=(const WaitWindow &) = delete;
  virtual ~WaitWindow();

  char magic[4] = {};
  WCHAR *title = nullptr;  // the printer's name
  WCHAR *text = nullptr;   // message 543
  UINT animation = 0;
  HWND owner = nullptr;
  HANDLE thread = nullptr;
  HANDLE shownEvent = nullptr;
  HANDLE stopEvent = nullptr;
  LONG startCount = 0;
  HWND animationControl = nullptr;
  HWND window = nullptr;  // the window thread's dialog, null until shown and after it is gone
  DWORD threadId = 0;
};

void WaitWindowInit(WaitWindow *w, HANDLE printer);
// Starts the window's thread and returns once the window is shown; only the first start of an object does so,
// later ones count.
void WaitWindowStart(WaitWindow *w, HWND owner);
// The stop that brings the count to 0 closes the window and waits for its thread.
void WaitWindowStop(WaitWindow *w);
// Stops a still-running window and frees the texts; an object never started has no thread to wait for.
void WaitWindowDestroy(WaitWindow *w);

// Start and stop as the acquisitions use them: a started object only counts one more start.
void WaitWindowBegin(WaitWindow *w, HWND owner);
void WaitWindowEnd(WaitWindow *w);

}  // namespace qv::devlink
