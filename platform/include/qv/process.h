// The layer's process services that are not Win32 calls.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace qv {

// Splits a command line as Windows programs do (the C runtime's rules): whitespace separates, double quotes
// group, 2n backslashes before a quote give n backslashes and an open/close quote, 2n+1 give n and a literal
// quote, and "" inside quotes is a literal quote. The first word (the program) ends at the first whitespace
// outside quotes and keeps its backslashes as they stand.
QV_PLATFORM_API std::vector<std::u16string> split_command_line(std::u16string_view line);

// The child sees its Windows command line in this environment variable.
inline constexpr const char *kCommandLineVariable = "QV_COMMAND_LINE";

}  // namespace qv
