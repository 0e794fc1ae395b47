#include "xlfont_support.h"

#include <cstring>
#include <fstream>

#include "qv/paths.h"
#include "qvtest.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace xlfonttest {
namespace {

template <typename T>
void Put(std::vector<char> &out, size_t at, const T &value) {
  if (out.size() < at + sizeof value) out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

VmdSectionEntry Entry(const char *name, DWORD next) {
  VmdSectionEntry e = {};
  std::strncpy(e.szName, name, sizeof e.szName - 1);
  e.dwNext = next;
  return e;
}

}  // namespace

std::u16string DriverLibraryPath() {
  return qv::windows_path((qvtest::driver_dir() / "QVPDRJ1F.DLL").string());
}

std::vector<char> ModelWithFilter(const std::vector<FilterEntry> &entries, bool with_section) {
  constexpr DWORD kOther = 8, kFilter = kOther + 64, kArray = kFilter + 64;
  std::vector<char> out;
  Put(out, kOther, Entry("FeatureSetting", with_section ? kFilter : 0));
  Put(out, kOther + kVmdListHeaderAt, VmdListHeader{0, 0, 0});
  if (with_section) {
    const DWORD records = kArray + 4 * static_cast<DWORD>(entries.size());
    Put(out, kFilter, Entry("XLUserDeviceFont", 0));
    Put(out, kFilter + kVmdListHeaderAt, VmdListHeader{static_cast<LONG>(entries.size()), 0, kArray});
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto at = static_cast<DWORD>(records + 36 * i);
      Put(out, kArray + 4 * i, at);
      char name[32] = {};
      std::strncpy(name, entries[i].name.c_str(), sizeof name - 1);
      Put(out, at, name);
      Put(out, at + 32, static_cast<DWORD>(entries[i].enabled));
    }
  }
  Put(out, 0, VmdFileHeader{0, static_cast<DWORD>(out.size())});
  return out;
}

void WriteModel(const std::string &folder, const std::vector<char> &model) {
  std::ofstream out(qvtest::root() / folder / "QVPDRJ1D.VMD", std::ios::binary | std::ios::trunc);
  out.write(model.data(), static_cast<std::streamsize>(model.size()));
}

std::u16string PrivateLibrary(const std::string &folder, const std::vector<char> *model) {
  const std::filesystem::path dir = qvtest::root() / folder;
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(qvtest::driver_dir() / "QVPDRJ1F.DLL", dir / "QVPDRJ1F.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  if (model) WriteModel(folder, *model);
  return qv::windows_path((dir / "QVPDRJ1F.DLL").string());
}

std::vector<std::pair<int, std::string>> ListedFonts(const XLFontLibrary &lib, DWORD flag) {
  std::vector<XLFontEntry> fonts;
  std::vector<std::pair<int, std::string>> listed;
  if (!lib.ReadFonts(flag, &fonts)) return listed;
  for (const XLFontEntry &f : fonts) {
    std::string name;
    if (flag == kXLFontsFromDeviceFont) {
      name = reinterpret_cast<const char *>(f.szName);
    } else {
      for (size_t i = 0; i + 1 < sizeof f.szName; i += 2) {
        const unsigned c = f.szName[i] | f.szName[i + 1] << 8;
        if (c == 0) break;
        name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      }
    }
    listed.emplace_back(f.nResourceId, name);
  }
  return listed;
}

}  // namespace xlfonttest
