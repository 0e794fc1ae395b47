// The layer's stand-in for the common controls header.
#pragma once

#include "windows.h"
#include "win/commctrl.h"
#include "win/prsht.h"
