/*
 * Loads a host library with dlopen on first use and lets the caller's resolver fill in its
 * function pointers, keeping the outcome for later calls. A process-wide table can swap the soname
 * for a key. load marks the key as looked up under the same lock that guards the swaps, so a
 * replacement must be registered before the first load.
 */
#include "modules/host_library.h"

#include <cstdio>
#include <map>
#include <set>

#include "qv/host_libraries.h"
#include "windows.h"

namespace qv::platform {
namespace {

struct Replacements {
  std::mutex lock;
  std::map<std::string, std::string, std::less<>> names;
  std::set<std::string, std::less<>> looked;
};

Replacements &TheReplacements() {
  static auto *r = new Replacements;
  return *r;
}

}  // namespace

bool replace_host_library(std::string_view key, std::string_view soname) {
  Replacements &r = TheReplacements();
  std::lock_guard guard(r.lock);
  // Refused once the key has been looked up; until then a later replacement overwrites an earlier
  // one.
  if (r.looked.count(key)) return false;
  r.names[std::string(key)] = soname;
  return true;
}

DWORD HostLibrary::load(const std::function<DWORD(Symbols &)> &resolve) {
  std::call_once(once_, [&] {
    std::string soname = soname_;
    {
      Replacements &r = TheReplacements();
      std::lock_guard guard(r.lock);
      r.looked.insert(key_);
      if (auto it = r.names.find(key_); it != r.names.end()) soname = it->second;
    }
    // Never closed: the libraries keep global state for the life of the process.
    void *library = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "qvplatform: cannot load %s: %s\n", soname.c_str(), dlerror());
      error_ = ERROR_MOD_NOT_FOUND;
      return;
    }
    Symbols symbols(library);
    error_ = resolve(symbols);
    // A missing symbol overrides whatever resolve returned, even success.
    if (!symbols.missing().empty()) {
      std::fprintf(stderr, "qvplatform: %s has no %s\n", soname.c_str(), symbols.missing().c_str());
      error_ = ERROR_PROC_NOT_FOUND;
    }
  });
  return error_;
}

}  // namespace qv::platform
