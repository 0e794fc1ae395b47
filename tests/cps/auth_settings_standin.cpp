// A settings library for the UI plug-in's print-time tests, installed as QVPDRA1U.DLL: its dialog and device
// exports answer as the test sets them (QvStandInSet) and note each call (QvStandInLog).
#include <windows.h>

#include <string>

#include "auth_popup_args.h"

namespace {

struct Script {
  LONG dialog_answer = 1;  // what the authentication dialog returns
  LONG rejections = 0;     // how many logins the device refuses before it accepts one
  BOOL answers = TRUE;     // the device answers
  LONG device_type = 2;
};
Script g_script;
std::string g_log;
int g_caches = 0;

void Note(const std::string &line) { g_log += line + "\n"; }

}  // namespace

extern "C" {

QV_EXPORT void WINAPI QvStandInSet(LONG dialog_answer, LONG rejections, BOOL answers) {
  g_script = Script{dialog_answer, rejections, answers, 2};
  g_log.clear();
}
QV_EXPORT const char *WINAPI QvStandInLog() { return g_log.c_str(); }
QV_EXPORT int WINAPI QvStandInCaches() { return g_caches; }

QV_EXPORT void *WINAPI LAPICom_Create() {
  ++g_caches;
  return GlobalAlloc(GPTR, 16);
}
QV_EXPORT BOOL WINAPI LAPICom_Delete(void *cache) {
  if (!cache) return FALSE;
  --g_caches;
  GlobalFree(cache);
  return TRUE;
}

QV_EXPORT BOOL WINAPI Bidi_PrintStart_IsCommunicate(HANDLE, void *, const CHAR *address, LONG *type) {
  Note(std::string("communicate ") + (address ? address : ""));
  if (type) *type = g_script.answers ? g_script.device_type : 0;
  return g_script.answers;
}

QV_EXPORT LONG WINAPI Bidi_PrintStart_VerifyAndEncryptKey(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *,
                                                          WCHAR *error, DWORD room, BOOL) {
  Note("verify");
  if (g_script.rejections > 0) {
    --g_script.rejections;
    if (error && room > 8) lstrcpyW(error, u"denied");
    return 7;
  }
  return 0;
}

QV_EXPORT LONG WINAPI Bidi_PrintStart_GetEncryptionKey(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *) {
  Note("encryption key");
  return 0;
}

QV_EXPORT INT_PTR WINAPI Popup_UserAuthenticDlg(AuthPopupArgs *args) {
  Note("user dialog");
  return args && args->settings && args->options && args->printer ? g_script.dialog_answer : 0;
}
QV_EXPORT INT_PTR WINAPI Popup_MiddleServerAuthenticDlg(AuthPopupArgs *) {
  Note("middle server dialog");
  return g_script.dialog_answer;
}

QV_EXPORT const WCHAR *WINAPI GetAuthErrorMessage(LONG status, const WCHAR *) {
  return status == 7 ? u"The device refused the user name or password." : nullptr;
}
QV_EXPORT const WCHAR *WINAPI GetAuthMessageById(LONG id) {
  switch (id) {
    case 8: return u"User Authentication";
    case 350: return u"Enter them again?";
    case 442: return u"The job is not printed.";
    default: return nullptr;
  }
}

}  // extern "C"
