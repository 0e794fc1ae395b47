// The recorder behind qv/shell_calls.h, shared by the shell and help areas.
#pragma once

#include "qv/shell_calls.h"

namespace qv::shell {

void record_call(RecordedCall call);

}  // namespace qv::shell
