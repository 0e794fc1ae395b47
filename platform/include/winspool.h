#pragma once
#include <windows.h>
#include "win/spooler.h"
