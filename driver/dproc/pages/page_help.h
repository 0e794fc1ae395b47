// The document pages' help topics by control and their developer text-fit checks.
#pragma once

#include <windows.h>

#include "control_help.h"

// The help id of a control of the Basics (100), Layout (101), Quality (105) or Watermarks/Forms (190) page; 0 for
// a control without one or another page.
DWORD DocumentPageHelpId(int pageId, int controlId);
// With the text-fit check switched on (ClipTestEnabled) the page's check is written to the debugger output in
// place of its help: true then. False when it is off or the page has none.
bool RunPageTextFitCheck(int pageId, HWND page);
