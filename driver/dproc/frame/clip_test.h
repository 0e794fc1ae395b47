// The text-fit diagnostics: with the left Ctrl, Shift and Alt keys held and the printer's "ClipTest" value set,
// a dialog reports each control text and list item too wide for its control to the debugger output.
#pragma once

#include <windows.h>

enum ClipTestKind : int { kClipPlain = 0, kClipButton = 1, kClipCheck = 3, kClipRadio = 4, kClipGroup = 5,
                          kClipComboItem = 6, kClipListItem = 7 };

// The report mode (the printer's "ClipTest" value), 0 unless the three keys are held.
DWORD ClipTestEnabled(HWND window, HANDLE printer);
void ClipTestBanner(const WCHAR *name, BOOL start);
// One line: "Check!!" when the text is wider than 95% of what the margins leave (at least 4 pixels free).
void ClipTestReport(int kind, const WCHAR *label, int controlWidth, int textWidth, int margin, int extraMargin,
                    const WCHAR *text, int mode);
// A visible control's text without its mnemonic marks; a password edit is never measured or written.
void ClipTestControl(HWND dialog, int controlId, int kind, int mode);
// Every item of a visible combo box or list box.
void ClipTestCombo(HWND dialog, int controlId, const WCHAR *label, int extraMargin, int mode);
void ClipTestList(HWND dialog, int controlId, const WCHAR *label, int extraMargin, int mode);
