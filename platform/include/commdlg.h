// The layer's stand-in for the common dialogs header.
#pragma once

#include "windows.h"
#include "win/commdlg.h"
