// A graphics driver for tests. Its entry points come with the printer device context; for now it carries
// the resource the engine's module calls read.
#include "winddi.h"

QV_EXPORT ULONG qv_test_driver_revision() { return 1; }
