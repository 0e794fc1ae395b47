// Engine handle tables: each kind of engine object lives in its own table, keyed by a handle value no other
// table hands out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "winddi.h"

namespace qv::ddi {

template <class T>
class HandleTable {
 public:
  explicit HandleTable(uintptr_t base) : next_(base) {}

  uintptr_t add(std::unique_ptr<T> object) {
    std::lock_guard lock(mutex_);
    uintptr_t h = next_;
    next_ += 4;
    objects_.emplace(h, std::move(object));
    return h;
  }
  // The object stays valid until removed; callers keep handles for as long as they use it.
  T *find(uintptr_t h) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(h);
    return it == objects_.end() ? nullptr : it->second.get();
  }
  bool remove(uintptr_t h) {
    std::lock_guard lock(mutex_);
    return objects_.erase(h) != 0;
  }
  template <class F>
  auto with_lock(F &&f) {
    std::lock_guard lock(mutex_);
    return f(objects_);
  }

 private:
  std::mutex mutex_;
  uintptr_t next_;
  std::map<uintptr_t, std::unique_ptr<T>> objects_;
};

// Engine palettes.
struct Palette {
  ULONG mode = 0;
  std::vector<ULONG> colors;  // indexed: PALETTEENTRY order, red in the low byte
  FLONG red = 0, green = 0, blue = 0;
};
Palette *find_palette(HPALETTE hpal);

}  // namespace qv::ddi
