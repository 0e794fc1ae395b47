// The text of a failed platform call for the user: what was being done, the error's meaning where it is one
// a user meets while printing, and its number.
#pragma once

#include <string>

namespace qvprint {

std::string win_error(const std::string &what);

}  // namespace qvprint
