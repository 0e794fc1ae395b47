// The job id the UI driver hands the render core at STARTDOC (made by common/jobid), the job date and the
// print-start notification.
#include <cstdio>
#include <mutex>
#include <string>

#include "driver_job_id.h"
#include "print_job.h"
#include "ui_module.h"

namespace {

DriverJobId &ProcessJobId() {
  static DriverJobId id;
  return id;
}
std::mutex &ProcessJobIdLock() {
  static std::mutex m;
  return m;
}

}  // namespace

bool SendDriverJobId(HANDLE, HDC hdc, DriverJobId *out) {
  DriverJobId id;
  {
    UiLockScope lock;
    if (!MakeDriverJobIdText(id.text)) return false;
  }
  {
    std::lock_guard lock(ProcessJobIdLock());
    ProcessJobId() = id;
  }
  if (out) *out = id;
  ExtEscape(hdc, kEscSetDriverJobId, sizeof id.text, id.text, 0, nullptr);
  return true;
}

DriverJobId LastDriverJobId() {
  std::lock_guard lock(ProcessJobIdLock());
  return ProcessJobId();
}

void SendJobDate(HANDLE, HDC hdc) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CHAR date[9] = {};
  std::snprintf(date, sizeof date, "%04d%02d%02d", now.wYear % 10000, now.wMonth % 100, now.wDay % 100);
  ExtEscape(hdc, kEscSetJobDate, sizeof date, date, 0, nullptr);
}

void NotifyPrintStart(HANDLE printer, const DriverJobId &id) {
  CallPrintNotification(printer, id.text, UiSiblingPath(u"QVPDRJ1N.DLL"));
}
