// What ShellExecuteW, HtmlHelpW and WinHelpW were asked in this process, for tests.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace qv::shell {

struct RecordedCall {
  std::string api;  // "ShellExecuteW", "HtmlHelpW" or "WinHelpW"
  HWND window = nullptr;
  std::u16string file, verb, parameters, directory;
  UINT command = 0;  // help command, or ShellExecuteW's show command
  ULONG_PTR data = 0;
};

QV_PLATFORM_API std::vector<RecordedCall> recorded_calls();
QV_PLATFORM_API void clear_recorded_calls();

}  // namespace qv::shell
