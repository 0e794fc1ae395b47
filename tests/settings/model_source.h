// The demo models' source text, for tests that check a loader against what the source says rather than
// against the code: one string per line, comments cut and blanks collapsed.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvtest.h"

inline std::vector<std::string> SourceLines(const std::string &model = "RXT410") {
  std::ifstream in(qvtest::source_dir() / "models" / model / "QVPDRJ1D.src");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    lines.push_back(joined);
  }
  return lines;
}

inline bool SourceHas(const std::string &line, const std::string &model = "RXT410") {
  for (const std::string &l : SourceLines(model))
    if (l == line) return true;
  return false;
}
