// The settings library's per-process state: made once, on the first call that needs it (never inside the
// loader's attach notification, since it loads libraries and reads files), and torn down when the library is
// freed. No failure stops the start-up; each leaves its item empty.
#pragma once

#include <windows.h>

// The instance the loader gave (recorded at attach).
void SetSettingsInstance(HINSTANCE instance);
HINSTANCE SettingsInstance();

// Runs the start-up once per process; a second thread waits for the first to finish.
void EnsureSettingsStarted();
bool SettingsStarted();
// The shut-down of a FreeLibrary; after it the next use starts again.
void ShutDownSettings();

// The 400- and 36-byte hint blocks of a dialog of the built-in hint table; null when the id has none.
HGLOBAL DialogHintBlock(int dialogId, bool large);
