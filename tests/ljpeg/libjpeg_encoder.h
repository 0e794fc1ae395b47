// libjpeg-turbo's compressor for the tests, in a header of its own: jpeglib.h and windows.h both define
// INT32, so files that include windows.h stay away from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace jpegtest {

// libjpeg-turbo's compressor into memory, set up with its defaults, the standard tables at a quality and the
// islow DCT; the caller adjusts `cinfo`, starts, writes, and takes the file from finish().
class LibjpegEncoder {
 public:
  LibjpegEncoder(int width, int height, int components, J_COLOR_SPACE space, int quality);
  ~LibjpegEncoder();
  std::vector<uint8_t> finish();
  jpeg_compress_struct cinfo;

 private:
  jpeg_error_mgr jerr_;
  unsigned char *buf_ = nullptr;
  unsigned long size_ = 0;
};

}  // namespace jpegtest
