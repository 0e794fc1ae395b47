// Windows Sockets 2.
#pragma once
#include "windows.h"
#include "win/sockets.h"
