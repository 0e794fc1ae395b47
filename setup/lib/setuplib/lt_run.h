// Starting an outside program and waiting for it a bounded time.
#pragma once
#include "windows.h"

enum class LTRunOutcome {
  NotStarted,  // the program could not be started
  Finished,    // it ended within the bound
  Killed,      // still running at the bound: terminated with exit code 99
};

// Runs the command line (no inheritance, default environment and folder) and waits up to `timeout_ms`.
LTRunOutcome LTrunAndWait(LPCSTR command_line, DWORD timeout_ms);
