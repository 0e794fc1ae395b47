// The setup library's process-wide state: the last system error of a failed spooler or setup call, the
// window and message that receive progress, and the log hook (which writes nothing).
#pragma once
#include "windows.h"

DWORD LTgetLastError();
void LTsetLastError(DWORD error);
// Progress goes to `window` as message `message` (percentage, 0) while the window exists; null stops it.
void LTsetProgressTarget(HWND window, UINT message);
void LTreportProgress(int percent);
// Level 0 information, 1 warning, 2 error; formats name the steps.
void LTlog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
