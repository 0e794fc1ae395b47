// A resource library standing in for the image/string library in the owner-draw tests.
#include <windows.h>

QV_EXPORT int qv_dialog_fixture_marker() { return 1; }
