// The engine's own drawing calls (EngBitBlt, EngTextOut, ...) for the entry points whose device output
// comes later, and for calls on a record that fails its check. They are looked up by name at run time, so
// the render core runs on an engine that offers only some of them; a missing one answers `missing`.
#pragma once

#include <dlfcn.h>
#include <windows.h>

namespace qv::render {

// TRUE for a checked record (its page is drawn by the engine or not at all), FALSE with
// ERROR_INVALID_PARAMETER for a bad one, when the engine lacks the call.
template <typename... Args>
BOOL EngineDraws(bool recordOk, const char *name, Args... args) {
  void *symbol = dlsym(RTLD_DEFAULT, name);
  if (symbol == nullptr) {
    if (recordOk) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  using Fn = BOOL(WINAPI *)(Args...);
  return reinterpret_cast<Fn>(symbol)(args...);
}

}  // namespace qv::render
