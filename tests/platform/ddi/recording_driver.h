// The recording test driver: installed as graphics and UI driver of the spooler fixture's driver; it logs
// one line for each DDI call and document event it receives.
#pragma once

#include <string>
#include <vector>

void add_recording_driver();
std::vector<std::string> driver_log();
