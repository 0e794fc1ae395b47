#pragma once
#include <windows.h>
#include "win/printoem.h"
