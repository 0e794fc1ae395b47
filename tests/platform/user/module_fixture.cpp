// A module with its own resources, loaded by the tests as a deliverable would be.
#include <windows.h>

QV_EXPORT int qv_fixture_marker() { return 1; }
