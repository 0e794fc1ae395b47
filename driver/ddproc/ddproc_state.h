// What the device-data library keeps for the whole process: made once on first use, read-only afterwards,
// released when the library leaves the process.
#pragma once

#include <windows.h>

#include "device_model.h"
#include "snmp_manager.h"

namespace ddproc {

struct DeviceDataState {
  HMODULE self = nullptr;
  HMODULE templates = nullptr;  // the dialog-template library beside this one
  SnmpManagerTable snmp;
  DeviceDataModel model;  // the library's own model view, loaded after the siblings
};

// Creates the state on the first call (from any thread, exactly once).
const DeviceDataState &DeviceData();
// The library's own module handle, kept at attach.
void KeepOwnModule(HMODULE self);
// Frees what the state holds; a later first use builds it again.
void ReleaseDeviceData();

}  // namespace ddproc
