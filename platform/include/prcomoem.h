#pragma once
#include <windows.h>
#include "win/printoem_ps.h"
