#pragma once
#include <windows.h>
#include "win/wintrust.h"
