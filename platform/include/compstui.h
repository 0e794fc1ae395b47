// The layer's stand-in for the common property-sheet UI header.
#pragma once

#include "windows.h"
#include "win/compstui.h"
