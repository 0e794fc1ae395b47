// QVPDRA1C's parts: the module's per-process state, the UI object the PostScript driver's UI talks to, and the
// sibling libraries the object's methods reach.
#pragma once

#include <windows.h>

#include <string>

#include "ps_plugin.h"
#include "win/printoem_ps.h"

namespace qv::psui {

// ---- Per-process state, built at the first DllGetClassObject -------------------------------------------------
// The model tables the UI answers from (the rendering plug-in's reader over QVPDRA1D.VMD); the defaults' unit
// bytes follow the user's measurement system.
const ps::ModelTables &UiTables();
void EnsureUiStartup();
// The plug-in's own folder, with a trailing backslash.
std::u16string UiFolder();

extern LONG g_ui_locks, g_ui_objects;

// ---- The UI object ---------------------------------------------------------------------------------------------
IPrintOemUI2 *NewOemPsUi();  // reference count 1; null without memory

// ---- Sibling libraries ---------------------------------------------------------------------------------------
// QVPDRA1U.DLL from the plug-in's own folder; the caller frees it.
HMODULE LoadSettingsLibrary();

// The settings library's entry points the sheets, events and printer initialisation call; each one the library
// does not export stays null and the step needing it is skipped.
struct SettingsEntryPoints {
  FARPROC lapi_create = nullptr;                    // LAPICom_Create
  FARPROC lapi_delete = nullptr;                    // LAPICom_Delete
  FARPROC printer_event_initialize = nullptr;       // Bidi_PrnterEvent_Initialize
  FARPROC document_sheets_init = nullptr;           // Bidi_DocumentPropertySheets_Init
  FARPROC device_sheets_init = nullptr;             // Bidi_DevicePropertySheets_Init
  FARPROC document_event_create_dc = nullptr;       // Bidi_DocumentEvent_CreateDC
  FARPROC get_auth_capability = nullptr;            // Bidi_PrintStart_GetAuthCapability
  FARPROC verify_and_encrypt_key = nullptr;         // Bidi_PrintStart_VerifyAndEncryptKey
  FARPROC get_encryption_key = nullptr;             // Bidi_PrintStart_GetEncryptionKey
  FARPROC is_communicate = nullptr;                 // Bidi_PrintStart_IsCommunicate
};
// Bound afresh from `library` (all null for a null library).
SettingsEntryPoints BindSettingsEntryPoints(HMODULE library);

// String resource `id` of `library` (at most 259 characters) in a block of `heap` just large enough for it and
// its terminator; null when the string is missing or empty or the heap has no room. The caller frees it.
WCHAR *LoadOemResourceString(HANDLE heap, HINSTANCE library, UINT id);

// A page title (at most 47 characters) from the settings library's display strings; FALSE, with `title`
// empty, when the library or its SetDispStringSingle is missing.
BOOL LoadPageTitle(LPCSTR section, LPCSTR key, WCHAR (&title)[48]);

}  // namespace qv::psui
