// The installer's settling pauses (LTWait: after new drivers, after each deleted queue, after the spooler
// stops) recorded instead of slept while one of these lives. The platform's spooler has settled when its call
// returns, so the pauses only held a whole install or uninstall for seconds each, doing nothing.
#pragma once

#include <mutex>
#include <vector>

#include "setuplib/lt_state.h"
#include "windows.h"

namespace setuptest {

class SettlingWaits {
 public:
  SettlingWaits() {
    std::lock_guard lock(mutex());
    seen_list().clear();
    LTSetWaitHook(&Record);
  }
  ~SettlingWaits() { LTSetWaitHook(nullptr); }
  SettlingWaits(const SettlingWaits &) = delete;
  SettlingWaits &operator=(const SettlingWaits &) = delete;

  // The pauses asked for so far, in milliseconds, in the order they came.
  std::vector<DWORD> seen() const {
    std::lock_guard lock(mutex());
    return seen_list();
  }

 private:
  static std::mutex &mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<DWORD> &seen_list() {
    static std::vector<DWORD> list;
    return list;
  }
  static void Record(DWORD ms) {
    {
      std::lock_guard lock(mutex());
      seen_list().push_back(ms);
    }
    // A polling loop around a pause (the spooler service's start and stop) still gives way to other threads.
    Sleep(1);
  }
};

}  // namespace setuptest
