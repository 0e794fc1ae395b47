// The graphics-driver interface: what a printer graphics driver exports to the engine and what the engine
// offers it back. Layouts are those of 64-bit Windows.
#pragma once
#include <windows.h>

#include "win/ddi.h"
