/*
 * Runs one outside program from start to end: the process is created, waited for and, past the
 * bound, terminated, and both handles are closed before the return.
 */
#include "setuplib/lt_run.h"

#include <string>

#include "setuplib/lt_state.h"

LTRunOutcome LTrunAndWait(LPCSTR command_line, DWORD timeout_ms) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = command_line ? command_line : "";
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    LTlog(2, "CreateProcess(%s) fail(%d)", command_line ? command_line : "", static_cast<int>(GetLastError()));
    return LTRunOutcome::NotStarted;
  }
  LTRunOutcome outcome = LTRunOutcome::Finished;
  if (WaitForSingleObject(pi.hProcess, timeout_ms) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    // TerminateProcess only starts the ending; this wait lasts until the process is gone.
    WaitForSingleObject(pi.hProcess, INFINITE);
    outcome = LTRunOutcome::Killed;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return outcome;
}
