// What the file queue calls need of an open INF: its files (a copy that stays valid after the handle is
// closed) and the directory ids set on it.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "setupapi/inf_file.h"
#include "win/setupapi.h"

namespace qv::setupapi {

struct InfView {
  qv::inf::InfSet set;
  std::map<DWORD, std::u16string> dirids;
};

std::optional<InfView> inf_view(HINF handle);
// Sets (or with nullopt clears) a directory id of the INF; false for a handle that is not one.
bool set_directory_id(HINF handle, DWORD id, const std::optional<std::u16string> &dir);

}  // namespace qv::setupapi
