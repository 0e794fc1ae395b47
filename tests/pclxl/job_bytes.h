// The byte pieces the decoder's and the figures' tests build job streams from.
#pragma once

#include "bytes.h"

namespace pclxl_test {

using qvtest::Bytes;
using qvtest::cat;

// A session opening at 600 x 600 dpi and the closing, as the render core frames a job.
inline const Bytes kOpening = {0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x02, 0xF8,
                               0x8F, 0x41, 0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48};
inline const Bytes kClosing = {0x49, 0x42};

}  // namespace pclxl_test
