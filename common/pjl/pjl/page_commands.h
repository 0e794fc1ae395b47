// The "BeginPage" groups of a command file: the device command of each option key, by group.
#pragma once

#include <string>
#include <vector>

namespace qv::render {

// One entry of a BeginPage command group: the model's option key and its text.
struct PageCommandRecord {
  std::string name;  // at most 31 characters
  std::string text;  // at most 511 characters
};

// A named group of the command file's "BeginPage" section.
struct ModelCommandGroup {
  std::string name;
  std::vector<PageCommandRecord> records;
};

}  // namespace qv::render
