#pragma once
#include <windows.h>
#include "win/htmlhelp.h"
