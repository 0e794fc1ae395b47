// System libraries that few processes use, loaded at their first use instead of at every process start: a
// test process maps only what its calls need.
#pragma once

#include <dlfcn.h>

#include <functional>
#include <mutex>
#include <string>

#include "win/types.h"

namespace qv::platform {

class HostLibrary {
 public:
  // `key` names the library to replace_host_library; `soname` is what is loaded.
  HostLibrary(const char *key, const char *soname) : key_(key), soname_(soname) {}

  // Looks the library up by name, for `resolve` to fill its table of calls.
  class Symbols {
   public:
    explicit Symbols(void *library) : library_(library) {}
    template <typename F>
    void operator()(const char *name, F &target) {
      target = reinterpret_cast<F>(dlsym(library_, name));
      if (!target && missing_.empty()) missing_ = name;
    }
    const std::string &missing() const { return missing_; }

   private:
    void *library_;
    std::string missing_;
  };

  // Loads the library and resolves its calls the first time; every call gives the first outcome: 0, or
  // ERROR_MOD_NOT_FOUND (no library), ERROR_PROC_NOT_FOUND (a call missing) or what `resolve` returned. The
  // reason goes to stderr once.
  DWORD load(const std::function<DWORD(Symbols &)> &resolve);

 private:
  const char *key_, *soname_;
  std::once_flag once_;
  DWORD error_ = 0;
};

}  // namespace qv::platform
