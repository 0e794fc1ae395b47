// The setup library's own ANSI copies of the system detection, with their own kept code.
#pragma once
#include "windows.h"

DWORD GetOsTypeA();
DWORD LTGetSystemSPVersionA();
int RebootSystemA();
void ResetOsTypeCacheA();
