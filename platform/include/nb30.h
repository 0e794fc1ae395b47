// NetBIOS (netapi32): the adapter queries over the host's interfaces.
#pragma once
#include "windows.h"
#include "win/netbios.h"
