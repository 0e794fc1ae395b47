// The brand's peer-to-peer port monitor (9x family) and the TCP/IP port monitor's setup program (9x family and
// NT 4.0): copying the monitor's files into the system and Windows folders, registering and removing the
// monitor, running the setup program. Results: 1 success, 0 failure; nothing copied is taken back on failure.
#pragma once
#include "windows.h"

// Lists are comma-separated file names below the source folder; the copies take only the last component.
int installVeQuP2PMonitor_OEM(LPCSTR source_folder, LPCSTR system_files, LPCSTR windows_files, LPCSTR monitor,
                              LPCSTR monitor_file, LPCSTR temp_folder, BOOL already_installed, BOOL update);
// The same with the built-in monitor and its files, each copied without overwriting.
int installVeQuP2Pmonitor(LPCSTR source_folder, BOOL already_installed);
// All three given, or all three null for the built-in monitor; 1 only when the monitor and every file went.
int deleteVeQuP2PMonitor(LPCSTR system_files, LPCSTR windows_files, LPCSTR monitor);

// Runs the setup program with the template's %TEMPDIR% and %LANGNAME% filled in. 1 when it ran and ended;
// 0 when it could not start, was still running at the bound and was terminated, or a value carries a
// double quote (it would change what the program's command line says).
int installVexelP2PMonitor(LPCSTR program, LPCSTR arg_template, LPCSTR temp_folder, LANGID lang, LPCSTR lang_name);
int installVexelP2PMonitorWithin(LPCSTR program, LPCSTR arg_template, LPCSTR temp_folder, LANGID lang,
                                 LPCSTR lang_name, DWORD timeout_ms);
// The setup program's language name for a language identifier.
LPCSTR VexelLanguageName(LANGID lang);

// One copy that keeps an existing target (its read-only attribute cleared).
int CopyFileNoOverwrite(LPCSTR target_folder, LPCSTR source_folder, LPCSTR name);
// One copy that replaces the target, through a temporary copy moved into place (at the next restart when the
// target is in use).
int UpdateP2PFile(LPCSTR target_folder, LPCSTR source_folder, LPCSTR name, LPCSTR temp_folder);
