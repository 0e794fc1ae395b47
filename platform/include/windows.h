// The layer's stand-in for the Windows SDK umbrella header.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#if __has_include("win/strings.h")
#include "win/strings.h"
#endif
#if __has_include("win/codepage.h")
#include "win/codepage.h"
#endif
#if __has_include("win/memory.h")
#include "win/memory.h"
#endif
#if __has_include("win/system.h")
#include "win/system.h"
#endif
#if __has_include("win/profile.h")
#include "win/profile.h"
#endif
#if __has_include("win/files.h")
#include "win/files.h"
#endif
#if __has_include("win/modules.h")
#include "win/modules.h"
#endif
#if __has_include("win/threads.h")
#include "win/threads.h"
#endif
#if __has_include("win/process.h")
#include "win/process.h"
#endif
#if __has_include("win/registry.h")
#include "win/registry.h"
#endif
#if __has_include("win/security.h")
#include "win/security.h"
#endif
#if __has_include("win/resources.h")
#include "win/resources.h"
#endif
#if __has_include("win/gdi.h")
#include "win/gdi.h"
#endif
#if __has_include("win/user.h")
#include "win/user.h"
#endif
#if __has_include("win/dbt.h")
#include "win/dbt.h"
#endif
#if __has_include("win/spooler.h")
#include "win/spooler.h"
#endif
