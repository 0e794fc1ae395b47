#pragma once
#include <windows.h>
#include "win/shellapi.h"
