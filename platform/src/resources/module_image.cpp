// Module handle -> embedded .res image. The loader knows the dlopen handle behind each HMODULE (NULL is the
// host program); an address inside a loaded object is accepted too, as GetModuleHandleEx would map it.
// dlsym on a handle also searches the object's dependencies, so the symbol found is checked to lie in the
// module itself (same link map).
#include "resources/module_image.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <memory>
#include <mutex>

#include "qv/modules.h"

namespace qv::res {
namespace {

constexpr const char *kSymbol = "qv_module_resources";
using ResourcesFn = const std::byte *(*)(size_t *size);

struct Image {
  const std::byte *data = nullptr;
  size_t size = 0;
};

link_map *map_of_address(const void *address) {
  Dl_info info{};
  void *extra = nullptr;
  if (!dladdr1(address, &info, &extra, RTLD_DL_LINKMAP)) return nullptr;
  return static_cast<link_map *>(extra);
}

link_map *map_of_handle(void *handle) {
  link_map *map = nullptr;
  return handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

Image image_in(void *handle, link_map *target) {
  if (!handle || !target) return {};
  void *fn = dlsym(handle, kSymbol);
  if (!fn || map_of_address(fn) != target) return {};
  Image img;
  img.data = reinterpret_cast<ResourcesFn>(fn)(&img.size);
  return img;
}

Image find_image(HMODULE module) {
  if (void *dl = qv::module_dl_handle(module)) return image_in(dl, map_of_handle(dl));
  link_map *target = module ? map_of_address(module) : nullptr;
  if (!target) return {};
  void *main = dlopen(nullptr, RTLD_LAZY);
  if (target == map_of_handle(main)) return image_in(main, target);
  void *handle = dlopen(target->l_name, RTLD_LAZY | RTLD_NOLOAD);
  Image img = image_in(handle, target);
  if (handle) dlclose(handle);
  return img;
}

std::mutex cache_lock;
std::map<const std::byte *, std::unique_ptr<ModuleResources>> &cache() {
  static std::map<const std::byte *, std::unique_ptr<ModuleResources>> c;
  return c;
}
// The loader's module records already resolved, so a lookup need not ask the dynamic linker again.
std::map<HMODULE, const ModuleResources *> &by_handle() {
  static std::map<HMODULE, const ModuleResources *> m;
  return m;
}

// The parsed entries point into the module's data: drop them before it goes away.
void forget_module(HMODULE module) {
  Image img = find_image(module);
  std::lock_guard g(cache_lock);
  by_handle().erase(module);
  if (!img.data) return;
  auto it = cache().find(img.data);
  if (it == cache().end()) return;
  // Other records of the same file (the system names the platform library plays) go with it.
  std::erase_if(by_handle(), [&](const auto &kv) { return kv.second == it->second.get(); });
  cache().erase(it);
}

void append_key(std::u16string &key, const ResId &id) {
  if (id.is_id()) {
    key += {u'\0', char16_t(id.id)};
  } else {
    key += {u'\1', char16_t(id.name.size())};
    key += id.name;
  }
}

std::u16string key_of(const ResId &type, const ResId *name) {
  std::u16string key;
  append_key(key, type);
  if (name) append_key(key, *name);
  return key;
}

}  // namespace

void ModuleResources::index() {
  for (const Entry &e : entries) {
    by_name[key_of(e.type, &e.name)].push_back(&e);
    types[key_of(e.type, nullptr)] = true;
  }
}

const std::vector<const Entry *> *ModuleResources::named(const ResId &type, const ResId &name) const {
  auto it = by_name.find(key_of(type, &name));
  return it == by_name.end() ? nullptr : &it->second;
}

bool ModuleResources::has_type(const ResId &type) const { return types.count(key_of(type, nullptr)) != 0; }

const ModuleResources *module_resources(HMODULE module) {
  static std::once_flag hook;
  std::call_once(hook, [] { qv::on_module_unload(forget_module); });
  const bool record = module && qv::module_dl_handle(module);
  if (record) {
    std::lock_guard g(cache_lock);
    if (auto it = by_handle().find(module); it != by_handle().end()) return it->second;
  }
  Image img = find_image(module);
  if (!img.data) return nullptr;
  std::lock_guard g(cache_lock);
  auto &slot = cache()[img.data];
  if (!slot) {
    slot = std::make_unique<ModuleResources>();
    if (auto entries = parse_res({img.data, img.size})) slot->entries = std::move(*entries);
    slot->index();
  }
  if (record) by_handle()[module] = slot.get();
  return slot.get();
}

}  // namespace qv::res
