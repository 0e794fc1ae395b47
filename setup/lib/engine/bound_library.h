// Entry points that older Windows versions lack, bound by name: the library is loaded for the look-up and
// freed when the owner goes.
#pragma once
#include "windows.h"

struct Library {
  HMODULE module;
  explicit Library(LPCWSTR name) : module(LoadLibraryW(name)) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
};

// An entry point looked up by name, as the function type it has; null when the module or the name is missing.
template <class Fn>
Fn BindEntry(HMODULE module, const char *name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}
