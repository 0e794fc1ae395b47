// OutputDebugString: to the installed sink, else to stderr when the trace setting is on.
#include <atomic>
#include <cstdio>
#include <string>

#include "qv/platform.h"
#include "qv/text.h"
#include "win/codepage.h"
#include "win/system.h"

namespace {

std::atomic<qv::DebugOutputSink> g_sink{nullptr};

void emit(std::u16string_view text) {
  if (auto sink = g_sink.load()) {
    sink(text);
    return;
  }
  if (!qv::platform::settings().trace) return;
  const std::string utf8 = qv::to_utf8(text);
  std::fprintf(stderr, "[debug] %s%s", utf8.c_str(), !utf8.empty() && utf8.back() == '\n' ? "" : "\n");
}

}  // namespace

namespace qv {
DebugOutputSink set_debug_output_sink(DebugOutputSink sink) { return g_sink.exchange(sink); }
}  // namespace qv

QVAPI void WINAPI OutputDebugStringW(LPCWSTR s) { emit(qv::wview(s)); }
QVAPI void WINAPI OutputDebugStringA(LPCSTR s) {
  if (s) emit(qv::ansi_to_utf16(s));
}
