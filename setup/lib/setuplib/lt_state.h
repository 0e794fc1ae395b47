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
// The owner window of the library's dialogs and spooler calls: the last usable one given, else the desktop.
HWND LTgetOwnerWindow();
void LTsetOwnerWindow(HWND window);
// The colour-management library LTStartup loaded (null when it is missing or LTStartup has not run).
HMODULE LTcolorModule();
// Sets up the state once per process (the colour-management library, the owner window); later calls do nothing.
void LTStartup();
// The installer's settling pauses (the spooler after a change, a queue window closing): Sleep, or what a
// test puts in its place to count them without waiting.
void LTWait(DWORD ms);
void LTSetWaitHook(void (*hook)(DWORD ms));
