// A stand-in for the outside print-notification library QVPDRJ1N: each notification it is given is appended to
// notify.log in the platform root as "<job id> <printer name>".
#include <windows.h>

#include <fstream>

#include "qv/platform.h"

QV_EXPORT LONG WINAPI BdcSetNotifyPrint(LPCSTR jobId, LPCSTR printerName) {
  std::ofstream(qv::platform::root() / "notify.log", std::ios::app)
      << (jobId ? jobId : "<null>") << ' ' << (printerName ? printerName : "<null>") << '\n';
  return 1;
}
