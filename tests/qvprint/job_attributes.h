// The attribute of a decoded operator by the name the decoder prints for it, for the job tests.
#pragma once

#include <string>

#include "pclxl_decode.h"

namespace qvprint_test {

inline const qv::pclxl::Attribute *named(const qv::pclxl::Operation &op, const std::string &name) {
  for (const auto &a : op.attributes)
    if (qv::pclxl::attribute_name(a.id) == name) return &a;
  return nullptr;
}

}  // namespace qvprint_test
