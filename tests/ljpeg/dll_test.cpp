// The built library as the render core uses it: loaded from the driver folder by LoadLibraryW (which also
// runs its DllMain), Jpeg_EncodeStart taken by name, measured, written, and the result decoded.
#include <gtest/gtest.h>
#include <windows.h>

#include "jpeg_support.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace {

using namespace jpegtest;
using EncodeStart = uint16_t (*)(JpegEncodeParams *, uint8_t);

TEST(Library, ExportEncodesThroughBothPasses) {
  const std::u16string path = qv::windows_path((qvtest::driver_dir() / "QVPDRJ1J.DLL").string());
  HMODULE lib = LoadLibraryW(path.c_str());
  ASSERT_NE(lib, nullptr) << "error " << GetLastError();
  auto encode_start = reinterpret_cast<EncodeStart>(reinterpret_cast<void *>(GetProcAddress(lib, "Jpeg_EncodeStart")));
  ASSERT_NE(encode_start, nullptr);

  const TestImage img = make_image(Pattern::photo, 123, 45, 32, true);
  JpegEncodeParams p = params_for(img, 85, 1);
  ASSERT_EQ(encode_start(&p, 0), 0);
  std::vector<uint8_t> out(p.output_size);
  p.output = out.data();
  ASSERT_EQ(encode_start(&p, 1), 0);
  EXPECT_EQ(p.output_size, out.size());
  EXPECT_TRUE(bytes_equal(out, encode(img, 85, 1))) << "the library and the linked encoder differ";
  const Decoded d = decode_with_libjpeg(out);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.width, 123);
  EXPECT_EQ(d.height, 45);
  EXPECT_GT(psnr(d.pixels, img.reference), 30.0);

  p.quality = 0;
  EXPECT_EQ(encode_start(&p, 0), 0x2F00);
  EXPECT_TRUE(FreeLibrary(lib));
}

}  // namespace
