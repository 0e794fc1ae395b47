// Module handle -> embedded .res image. A handle is either NULL (the host program) or an address inside a
// loaded object, which is what the loader's module handles are (the object's load address). dlsym on a
// library's handle also searches its dependencies, so the symbol found is checked to lie in the module itself.
#include "resources/module_image.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <memory>
#include <mutex>

namespace qv::res {
namespace {

constexpr const char *kDataSymbol = "qv_module_resources";
constexpr const char *kSizeSymbol = "qv_module_resources_size";

// Where the host program's first mapping starts, as dladdr reports dli_fbase.
const void *main_program_base() {
  static const void *base = [] {
    const void *found = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
          ElfW(Addr) low = ~ElfW(Addr)(0);
          for (int i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < low)
              low = info->dlpi_phdr[i].p_vaddr;
          *static_cast<const void **>(out) = reinterpret_cast<const void *>(info->dlpi_addr + (low & ~ElfW(Addr)(0xfff)));
          return 1;  // the first object is the program
        },
        &found);
    return found;
  }();
  return base;
}

struct Image {
  const std::byte *data = nullptr;
  size_t size = 0;
};

Image find_image(HMODULE module) {
  void *handle = nullptr;
  const void *base = nullptr;
  bool close = false;
  if (!module) {
    handle = dlopen(nullptr, RTLD_LAZY);
    base = main_program_base();
  } else {
    Dl_info info{};
    if (!dladdr(module, &info) || !info.dli_fname) return {};
    base = info.dli_fbase;
    handle = base == main_program_base() ? dlopen(nullptr, RTLD_LAZY)
                                         : dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    close = handle && base != main_program_base();
  }
  if (!handle) return {};
  Image img;
  auto *data = static_cast<const std::byte *>(dlsym(handle, kDataSymbol));
  auto *size = static_cast<const size_t *>(dlsym(handle, kSizeSymbol));
  Dl_info where{};
  if (data && size && dladdr(data, &where) && where.dli_fbase == base) img = {data, *size};
  if (close) dlclose(handle);
  return img;
}

}  // namespace

const ModuleResources *module_resources(HMODULE module) {
  Image img = find_image(module);
  if (!img.data) return nullptr;
  static std::mutex lock;
  static std::map<const std::byte *, std::unique_ptr<ModuleResources>> cache;
  std::lock_guard g(lock);
  auto &slot = cache[img.data];
  if (!slot) {
    slot = std::make_unique<ModuleResources>();
    if (auto entries = parse_res({img.data, img.size})) slot->entries = std::move(*entries);
  }
  return slot.get();
}

}  // namespace qv::res
