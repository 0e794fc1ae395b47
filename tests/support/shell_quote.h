// Test support: a path as one single-quoted word of a shell command line, for the programs tests start through
// the shell.
#pragma once

#include <filesystem>
#include <string>

namespace qvtest {

inline std::string quote(const std::filesystem::path &p) {
  std::string word = "'";
  for (char c : p.string()) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace qvtest
