#pragma once
#include <windows.h>
#include "win/setupapi.h"
