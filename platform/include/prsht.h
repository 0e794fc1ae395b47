// The layer's stand-in for the property sheet header.
#pragma once

#include "windows.h"
#include "win/prsht.h"
