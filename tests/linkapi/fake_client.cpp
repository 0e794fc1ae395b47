// A stand-in QVPDRJ1O for the binding tests: it attaches slowly and notes each attach and detach in the file
// that QV_FAKE_LINKAPI_LOG names; FAKE_NO_LOGIN builds lack LAPILogin.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
void Note(const char *what) {
  if (const char *path = std::getenv("QV_FAKE_LINKAPI_LOG")) {
    if (FILE *f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", what);
      std::fclose(f);
    }
  }
}
}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Note("attach");
  }
  if (reason == DLL_PROCESS_DETACH) Note("detach");
  return TRUE;
}

#define FAKE_ENTRY(name) \
  QV_EXPORT int name() { return 0; }
FAKE_ENTRY(LAPIConfigurationCheck)
FAKE_ENTRY(LAPIAccessWarmUp)
FAKE_ENTRY(LAPIAccessInit)
FAKE_ENTRY(LAPIAccessEnd)
FAKE_ENTRY(LAPIGetErrorDetail)
FAKE_ENTRY(LAPIGetAuthCapability)
#ifndef FAKE_NO_LOGIN
FAKE_ENTRY(LAPILogin)
#endif
FAKE_ENTRY(LAPILogout)
FAKE_ENTRY(LAPIGetPrinterEncryptionSetting)
FAKE_ENTRY(LAPIGetDevicePermanentSetting)
FAKE_ENTRY(LAPIGetFileInfo)
FAKE_ENTRY(LAPIGetMiddleServerSetting)
FAKE_ENTRY(LAPIGetDeviceInfo)
FAKE_ENTRY(LAPIGetDeviceInfoDetail)
FAKE_ENTRY(LAPIGetAbbrConfiguration)
FAKE_ENTRY(LAPIGetAbbr)
