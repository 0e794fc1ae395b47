// The spooler's services for tests: faults that a real spooler shows rarely (a full disk under the spool
// folder), made on demand so that callers' failure paths can be exercised.
#pragma once

#include <cstdint>
#include <string_view>

#include "win/types.h"

namespace qv::spooler {

// From now on, jobs of `printer` in this process accept at most `bytes` more bytes; a WritePrinter past
// that writes what fits and fails with ERROR_DISK_FULL. A negative count removes the limit.
QV_PLATFORM_API void limit_job_bytes(std::u16string_view printer, int64_t bytes);

// From now on, jobs this process starts are recorded as submitted from the computer `machine`, as a remote
// client's jobs on a shared printer are: their JOB_INFO pMachineName is "\\machine". An empty name gives
// this computer's own name again.
QV_PLATFORM_API void submit_jobs_from(std::u16string_view machine);

// Adds a web-service device port (monitor "WSD Port") for the device `device_id`: its Xcv "IPAddress" answers
// with size 0 and "DeviceID" with the id, as a port of a discovered device does.
QV_PLATFORM_API void add_wsd_port(std::u16string_view name, std::u16string_view device_id);

// Adds the port a USB print device gets when it is plugged in (the USB monitor's, "Dynamic Print Monitor").
QV_PLATFORM_API void add_usb_port(std::u16string_view name);

// The dwAction of the printer's last SetPrinter level 7 in this process (DSPRINT_UPDATE, ...), 0 for none.
QV_PLATFORM_API DWORD last_publish_action(std::u16string_view printer);

// From now on, in this process, SetPrinterData* of the value `value` (under any key) of `printer` fails with
// `error`, as a spooler that cannot write its store does. An error of 0 removes the fault.
QV_PLATFORM_API void refuse_printer_data(std::u16string_view printer, std::u16string_view value, DWORD error);

// From now on, in this process, SetPrinter of `printer` at `level` fails with `error`; 0 removes the fault.
QV_PLATFORM_API void refuse_set_printer(std::u16string_view printer, DWORD level, DWORD error);

}  // namespace qv::spooler
