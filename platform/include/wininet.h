#pragma once
#include <windows.h>
#include "win/wininet.h"
