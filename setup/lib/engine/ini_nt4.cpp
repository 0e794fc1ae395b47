// The kept INI files of ReadIniStringNT4.
#include "engine/ini_nt4.h"

#include <memory>
#include <vector>

#include "engine/oregman.h"

namespace {

// Answers profile reads from INI files that are loaded once and then kept. The list lives on the
// heap and is not destroyed by itself at exit, so ReleaseIniStringNT4Cache has to empty it.
std::vector<std::unique_ptr<ORegManC>> &KeptFiles() {
  static auto *files = new std::vector<std::unique_ptr<ORegManC>>;
  return *files;
}

// NodeValueEquals returns 0 for a match. A file that fails to load is not kept, so the next read
// tries again.
ORegManC *FindOrLoad(LPCWSTR file) {
  for (auto &f : KeptFiles())
    if (NodeValueEquals(GetTextFilePath(*f).c_str(), file) == 0) return f.get();
  auto loaded = std::make_unique<ORegManC>();
  if (!loaded->LoadTextFile(file)) return nullptr;
  KeptFiles().push_back(std::move(loaded));
  return KeptFiles().back().get();
}

}  // namespace

DWORD ReadIniStringNT4(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR out, DWORD size, LPCWSTR file) {
  if (!out || size == 0) return 0;
  std::u16string value = default_value ? default_value : u"";
  if (ORegManC *f = FindOrLoad(file)) f->GetNodeValue(section, key, default_value ? default_value : u"", value);
  if (value.size() > size - 1) value.resize(size - 1);
  value.copy(out, value.size());
  out[value.size()] = 0;
  return static_cast<DWORD>(value.size());
}

void ReleaseIniStringNT4Cache() {
  for (auto &f : KeptFiles()) f->ReleaseTextFile();
  KeptFiles().clear();
}
