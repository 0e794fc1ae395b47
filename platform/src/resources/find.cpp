// FindResource and friends over the module's embedded .res data. HRSRC points at the parsed entry, which
// lives as long as the process; the data itself is the module's read-only array, so Load/Lock hand it out as
// it is and FreeResource has nothing to do (it returns FALSE, as on Windows).
#include "resources/find.h"

#include <array>

#include "qv/platform.h"
#include "resources/module_image.h"
#include "win/errors.h"
#include "win/resources.h"

namespace qv::res {
namespace {

// The order in which languages are tried when the caller names none.
std::array<WORD, 6> preference() {
  LANGID ui = qv::platform::current_settings()->ui_language;
  return {ui, WORD(MAKELANGID(PRIMARYLANGID(ui), SUBLANG_NEUTRAL)), 0, 0x400, 0x409, WORD(MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL))};
}

}  // namespace

const Entry *find(HMODULE module, const ResId &type, const ResId &name, WORD language) {
  const ModuleResources *mod = module_resources(module);
  if (!mod) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const std::vector<const Entry *> *named = mod->named(type, name);
  if (!named || named->empty()) {
    SetLastError(mod->has_type(type) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  auto pick = [&](WORD lang) -> const Entry * {
    for (const Entry *e : *named)
      if (e->language == lang) return e;
    return nullptr;
  };
  if (language != 0) {
    for (WORD lang : {language, WORD(MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL)), WORD(0)})
      if (const Entry *e = pick(lang)) return e;
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  }
  for (WORD lang : preference())
    if (const Entry *e = pick(lang)) return e;
  return named->front();
}

std::optional<std::span<const std::byte>> load(HMODULE module, LPCWSTR type, LPCWSTR name) {
  const Entry *e = find(module, id_from_arg(type), id_from_arg(name));
  if (!e) return std::nullopt;
  return e->data;
}

}  // namespace qv::res

using qv::res::Entry;

QVAPI HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  if (!lpType || !lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Entry *e = qv::res::find(hModule, qv::res::id_from_arg(lpType), qv::res::id_from_arg(lpName), wLanguage);
  return reinterpret_cast<HRSRC>(const_cast<Entry *>(e));
}

QVAPI HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return FindResourceExW(hModule, lpType, lpName, 0);
}

QVAPI HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  if (!lpType || !lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Entry *e = qv::res::find(hModule, qv::res::id_from_arg_a(lpType), qv::res::id_from_arg_a(lpName), 0);
  return reinterpret_cast<HRSRC>(const_cast<Entry *>(e));
}

QVAPI HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto *e = reinterpret_cast<const Entry *>(hResInfo);
  // A zero-length resource still loads; hand out the entry itself so the handle is not NULL.
  return e->data.empty() ? static_cast<HGLOBAL>(hResInfo) : const_cast<std::byte *>(e->data.data());
}

QVAPI LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

QVAPI DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return DWORD(reinterpret_cast<const Entry *>(hResInfo)->data.size());
}

QVAPI BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }
