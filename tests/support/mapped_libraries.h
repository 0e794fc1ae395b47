// Which shared libraries this process has mapped, for tests of what is loaded only at first use.
#pragma once

#include <link.h>

#include <string>

namespace qvtest {

// Whether a mapped library's file name contains `name` ("libcurl").
inline bool library_mapped(const std::string &name) {
  struct Search {
    const std::string &name;
    bool found = false;
  } search{name};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(s->name) != std::string::npos) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace qvtest
