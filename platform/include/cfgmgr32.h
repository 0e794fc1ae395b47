#pragma once
#include <windows.h>
#include "win/cfgmgr.h"
