#pragma once
#include <windows.h>
#include "win/acl.h"
