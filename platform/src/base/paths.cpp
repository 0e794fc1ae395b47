// Windows-form path mapping. Case is matched per component only when the exact name does not exist, so the
// common case costs one stat per component.
#include "qv/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "qv/platform.h"
#include "qv/text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// The on-disk spelling of `name` inside `dir`, matched without regard to case.
std::string match_component(const std::string &dir, const std::string &name) {
  // The root is joined separately, so that "/" and "home" give "/home" and not "//home".
  std::string candidate = dir == "/" ? "/" + name : dir + "/" + name;
  if (exists(candidate)) return name;
  DIR *d = opendir(dir.c_str());
  // A folder that is missing or cannot be read leaves the name as given, so paths still to be
  // created can be mapped too.
  if (!d) return name;
  std::u16string want = to_utf16(name);
  std::string found = name;
  while (dirent *e = readdir(d)) {
    // When several entries differ only in case, the first one readdir returns wins.
    if (iequals(to_utf16(e->d_name), want)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Setting bit 0x20 lowers an ASCII letter: 'C' (0x43) becomes 'c' (0x63), giving "drive_c" below
// the root. The folder is created on demand and errors are ignored, so even mapping a path can
// create it.
std::string drive_folder(char16_t letter) {
  char lower = static_cast<char>(letter | 0x20);
  std::string folder = (platform::root() / (std::string("drive_") + lower)).lexically_normal().string();
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::string system_drive_folder() { return drive_folder(u'C'); }

// Turns a Windows path into a host path in three steps: find the drive root and starting folder,
// reduce the components to a list, then match each against the disk. The target itself need not
// exist.
std::optional<std::string> host_path(std::u16string_view p) {
  // The result is used as a C string, where an embedded null would silently cut the path short.
  if (p.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  std::u16string s(p);
  for (auto &c : s)
    if (c == u'/') c = u'\\';
  // This comes after the slashes are unified, so "//?/C:/x" is accepted as well, and before the
  // UNC test, which the prefix itself would match.
  if (s.rfind(u"\\\\?\\", 0) == 0) s.erase(0, 4);
  if (s.rfind(u"\\\\", 0) == 0) return std::nullopt;  // UNC and device namespaces are not mapped
  if (s.empty()) return std::nullopt;

  std::string base;  // host folder the components are relative to; "/" for Z:
  std::string drive_root;
  size_t pos = 0;
  if (s.size() >= 2 && is_drive_letter(s[0]) && s[1] == u':') {
    drive_root = (s[0] == u'Z' || s[0] == u'z') ? std::string("/") : drive_folder(s[0]);
    base = drive_root;
    pos = 2;
  } else if (s[0] == u'\\') {
    // A path with a leading backslash but no drive belongs to the current folder's drive. The
    // recursion goes one level deep, because a string like "C:\" takes the drive branch above.
    std::u16string cwd = windows_path(fs::current_path().string());
    auto r = host_path(cwd.substr(0, 2) + u"\\");
    if (!r) return std::nullopt;
    drive_root = base = *r;
  } else {
    base = fs::current_path().string();
    std::u16string cwd = windows_path(base);
    auto r = host_path(cwd.substr(0, 2) + u"\\");
    drive_root = r ? *r : std::string("/");
  }

  std::vector<std::string> parts;
  // Components of the base below the drive root, so ".." from a relative path can climb them.
  if (base.size() > drive_root.size()) {
    // With a drive root ending in "drive_c" and a current folder ending in "drive_c/users/me", the
    // list starts as "users", "me".
    std::string rest = base.substr(drive_root.size());
    size_t i = 0;
    while (i < rest.size()) {
      size_t j = rest.find('/', i);
      if (j == std::string::npos) j = rest.size();
      if (j > i) parts.push_back(rest.substr(i, j - i));
      i = j + 1;
    }
  }
  std::u16string_view tail = std::u16string_view(s).substr(pos);
  size_t i = 0;
  // The bound is inclusive so that an empty tail still gets one pass; empty components are skipped
  // below.
  while (i <= tail.size()) {
    size_t j = tail.find(u'\\', i);
    if (j == std::u16string_view::npos) j = tail.size();
    std::u16string comp(tail.substr(i, j - i));
    i = j + 1;
    // Windows drops trailing dots and spaces of a component.
    while (!comp.empty() && (comp.back() == u'.' || comp.back() == u' ') && comp != u"." && comp != u"..")
      comp.pop_back();
    if (comp.empty() || comp == u".") continue;
    if (comp == u"..") {
      // Climbing stops at the drive root, so "C:\..\x" gives the same result as "C:\x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(to_utf8(comp));
  }
  if (parts.size() == 1 || !parts.empty()) {
    // The null device is recognised in any folder and any case, for example "C:\temp\nul", before
    // the disk is looked at.
    std::u16string last = to_utf16(parts.back());
    if (iequals(last, u"NUL")) return std::string("/dev/null");
  }
  std::string out = drive_root;
  for (const auto &part : parts) {
    // Each component is looked up in the folder already matched, so a corrected spelling carries
    // over to the lookups below it.
    std::string m = match_component(out, part);
    out = out == "/" ? "/" + m : (out.back() == '/' ? out + m : out + "/" + m);
  }
  return out;
}

// The reverse of host_path: folders drive_a to drive_y below the platform root become their
// letters, and everything else appears on Z:, the host's root.
std::u16string windows_path(std::string_view host) {
  fs::path p = fs::path(std::string(host));
  if (p.is_relative()) p = fs::current_path() / p;
  std::string norm = p.lexically_normal().string();
  if (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  std::string r = platform::root().lexically_normal().string();
  if (!r.empty() && r.back() == '/') r.pop_back();
  std::string prefix = r + "/drive_";
  if (norm.rfind(prefix, 0) == 0 && norm.size() >= prefix.size() + 1) {
    char letter = norm[prefix.size()];
    bool at_end = norm.size() == prefix.size() + 1;
    // The letter must end the path or be followed by a slash, otherwise a folder named "drive_cd"
    // would be taken for C:. The letter z is left out because Z: is the host root.
    if (letter >= 'a' && letter <= 'y' && (at_end || norm[prefix.size() + 1] == '/')) {
      std::u16string out;
      out += static_cast<char16_t>(letter - 32);
      out += u":\\";
      std::u16string rest = to_utf16(at_end ? std::string() : norm.substr(prefix.size() + 2));
      for (auto &c : rest)
        if (c == u'/') c = u'\\';
      return out + rest;
    }
  }
  // The normalized path starts with a slash, which supplies the backslash after the colon: "/home"
  // becomes "Z:\home".
  std::u16string out = u"Z:";
  std::u16string rest = to_utf16(norm);
  for (auto &c : rest)
    if (c == u'/') c = u'\\';
  return out + rest;
}

}  // namespace qv
