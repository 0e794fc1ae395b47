#pragma once
#include <windows.h>
#include "win/icm.h"
