// The status word: validation in its order, short input, a destination too small at every segment, null
// pointers, sizes the frame header cannot hold, and no write past the capacity. Also the pixel order flag
// and independent calls on two threads.
#include <gtest/gtest.h>

#include <thread>

#include "jpeg_support.h"

namespace {

using namespace jpegtest;
using qv::jpeg::encode_start;

// Several cases break more than one field at once; the status then tells which check came first.
// The resulting order is dimensions, then quality and subsampling, then bits, then pass.
TEST(Validation, EachFieldInOrder) {
  const TestImage img = make_image(Pattern::gradient, 8, 8, 24);
  struct Case {
    const char *what;
    uint32_t width, height;
    uint16_t bits;
    uint8_t quality, subsampling, pass;
    uint16_t status;
  };
  // Quality, subsampling and pass share 0x2F00, so their place in the order shows only against a
  // field with another status: bits 15 with quality 0 gives 0x2F00, while bits 1 with pass 2 gives
  // 0x21A0.
  const Case cases[] = {
      {"width 0 before anything else", 0, 8, 15, 0, 9, 7, 0x2030},
      {"height 0", 8, 0, 24, 75, 0, 0, 0x2030},
      {"quality 0", 8, 8, 24, 0, 0, 0, 0x2F00},
      {"quality 101", 8, 8, 24, 101, 0, 0, 0x2F00},
      {"quality before bits", 8, 8, 15, 0, 0, 0, 0x2F00},
      {"subsampling 3", 8, 8, 24, 75, 3, 0, 0x2F00},
      {"subsampling checked for grey too", 8, 8, 8, 75, 3, 0, 0x2F00},
      {"subsampling before bits", 8, 8, 15, 75, 255, 0, 0x2F00},
      {"bits 15", 8, 8, 15, 75, 0, 0, 0x21A0},
      {"bits 0", 8, 8, 0, 75, 0, 0, 0x21A0},
      {"bits before pass", 8, 8, 1, 75, 0, 2, 0x21A0},
      {"pass 2", 8, 8, 24, 75, 0, 2, 0x2F00},
      {"pass 255", 8, 8, 24, 75, 0, 255, 0x2F00},
      {"quality 1 is valid", 8, 8, 24, 1, 0, 0, 0},
      {"quality 100 is valid", 8, 8, 24, 100, 2, 0, 0},
  };
  for (const Case &c : cases) {
    JpegEncodeParams p = params_for(img, c.quality, c.subsampling);
    p.width = c.width;
    p.height = c.height;
    p.bits_per_pixel = c.bits;
    // Starts at a nonzero value, so the zero expected after a failure must have been stored by the
    // call.
    p.output_size = 12345;
    EXPECT_EQ(encode_start(&p, c.pass), c.status) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(p.output_size, 0u) << c.what << ": a failed call reports no bytes";
    }
  }
}

TEST(Validation, NullRecord) { EXPECT_EQ(encode_start(nullptr, 0), 0x2F00); }

// Rows are stored bottom-up, so the top picture row is the last in the buffer and a short buffer
// loses the top of the picture first.
TEST(Input, ShortOrMissingInputFailsInTheScan) {
  const TestImage img = make_image(Pattern::photo, 21, 13, 24);
  // 21 pixels take 63 bytes in a 64-byte row. With 13 rows the smallest accepted input is 12 * 64
  // + 63 = 831 bytes, and 830 must fail.
  const uint32_t row = (21 * 24 + 31) / 32 * 4;
  struct Case { const char *what; bool null_input; uint32_t size; uint16_t status; };
  const Case cases[] = {
      {"empty", false, 0, 0x2085},
      {"one byte short of the top row's pixels", false, 12 * row + 21 * 3 - 1, 0x2085},
      {"the top row's padding may be missing", false, 12 * row + 21 * 3, 0},
      {"half the rows", false, 6 * row, 0x2085},
      {"null input", true, uint32_t(img.input.size()), 0x2085},
  };
  for (const Case &c : cases) {
    // The buffer is exactly as long as the size given, so a read past it is a sanitizer error.
    std::vector<uint8_t> exact(img.input.begin(), img.input.begin() + std::min<size_t>(c.size, img.input.size()));
    JpegEncodeParams p = params_for(img, 75, 0);
    // The null case keeps the full size, so only the pointer can cause the failure.
    p.input = c.null_input ? nullptr : exact.data();
    p.input_size = c.size;
    for (uint8_t pass : {0, 1}) {
      // Far more room than this picture needs. An output that is too small in the scan also gives
      // 0x2085, so a tight buffer here would hide which side was short.
      std::vector<uint8_t> out(64 * 1024);
      p.output = out.data();
      p.output_size = static_cast<uint32_t>(out.size());
      EXPECT_EQ(encode_start(&p, pass), c.status) << c.what << ", pass " << int(pass);
    }
  }
}

TEST(Input, SizesTheFrameCannotHold) {
  // The frame header holds 16-bit dimensions; larger ones are refused there, before any read.
  std::vector<uint8_t> row(65536, 77);
  struct Case { uint32_t width, height; uint16_t bits; uint16_t status; };
  // The sizes also probe the arithmetic: 65535 x 65535 at 32 bits needs about 16 GiB, more than a
  // 32-bit byte count can hold. A row of 65535 grey pixels pads to 65536 bytes, exactly the
  // buffer's length.
  const Case cases[] = {
      {65536, 1, 8, 0x2070},
      {1, 65536, 8, 0x2070},
      {0xFFFFFFFF, 0xFFFFFFFF, 32, 0x2070},
      {65535, 65535, 32, 0x2085},  // fits the frame, but the input is far too short
      {65535, 1, 8, 0},            // the largest width the frame holds
  };
  for (const Case &c : cases) {
    // The stride stays zero in these records, and the last case still expects success.
    JpegEncodeParams p{};
    p.input = row.data();
    p.input_size = static_cast<uint32_t>(row.size());
    p.width = c.width;
    p.height = c.height;
    p.bits_per_pixel = c.bits;
    p.quality = 75;
    EXPECT_EQ(encode_start(&p, 0), c.status) << c.width << " x " << c.height;
    // A measured size must be reported on success and only then.
    EXPECT_EQ(p.output_size > 0, c.status == 0);
  }
}

// Measures both pictures first, as the length of the entropy-coded data depends on their content,
// then writes with capacities on either side of the segment boundaries.
TEST(Output, TooSmallAtEverySegment) {
  const TestImage grey = make_image(Pattern::photo, 40, 24, 8);
  const TestImage colour = make_image(Pattern::photo, 40, 24, 24);
  JpegEncodeParams probe = params_for(colour, 75, 0);
  ASSERT_EQ(encode_start(&probe, 0), 0);
  const uint32_t colour_size = probe.output_size;
  probe = params_for(grey, 75, 0);
  ASSERT_EQ(encode_start(&probe, 0), 0);
  const uint32_t grey_size = probe.output_size;
  // Colour: SOI+APP0 20 bytes, DHT 420, DQT 134, SOF 19, SOS 14.
  struct Case { const TestImage *img; uint32_t capacity; uint16_t status; };
  // Colour segments end at 20, 440, 574, 593 and 607 bytes. A capacity of 439 fails in the DHT
  // with 0x2045, while 440 holds it and fails in the DQT with 0x2055. From 593 on the status is
  // 0x2085, so the SOS header and the scan data share one code. The grey DQT ends at 20 + 212 + 69
  // = 301, so 300 gives 0x2055.
  const Case cases[] = {
      {&colour, 0, 0x2095},          {&colour, 1, 0x2095},          {&colour, 19, 0x2095},
      {&colour, 20, 0x2045},         {&colour, 439, 0x2045},        {&colour, 440, 0x2055},
      {&colour, 573, 0x2055},        {&colour, 574, 0x2075},        {&colour, 592, 0x2075},
      {&colour, 593, 0x2085},        {&colour, 606, 0x2085},        {&colour, colour_size - 1, 0x2085},
      {&colour, colour_size, 0},     {&colour, colour_size + 100, 0},
      {&grey, 20 + 212 + 69 + 13, 0x2085}, {&grey, 20 + 212 + 68, 0x2055}, {&grey, grey_size - 1, 0x2085},
      {&grey, grey_size, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.img == &grey ? "grey" : "colour") << " capacity " << c.capacity);
    // Guard bytes after the capacity must stay untouched; the sanitizer build also sees the exact end.
    std::vector<uint8_t> out(c.capacity + 16, 0xCC);
    JpegEncodeParams p = params_for(*c.img, 75, 0);
    p.output = out.data();
    p.output_size = c.capacity;
    const uint16_t status = encode_start(&p, 1);
    EXPECT_EQ(status, c.status);
    if (status != 0) {
      // Each status for a full destination in the table ends in hex digit 5, so bits 0 and 2 must
      // both be set.
      EXPECT_EQ(status & 0x0005, 0x0005);
    }
    // Success reports the file's size even when the capacity is 100 bytes larger; failure reports
    // 0 even if earlier segments fitted.
    EXPECT_EQ(p.output_size, status == 0 ? (c.img == &grey ? grey_size : colour_size) : 0u);
    for (size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << "written past the capacity at " << i;
  }
}

TEST(Output, NullDestinationInTheWritePass) {
  const TestImage img = make_image(Pattern::gradient, 8, 8, 24);
  JpegEncodeParams p = params_for(img, 75, 2);
  p.output = nullptr;
  // The capacity is ample, so the null pointer alone must cause the status, the same one as for a
  // buffer too small for the first segment.
  p.output_size = 100000;
  EXPECT_EQ(encode_start(&p, 1), 0x2095);
  // The measure pass never touches the output pointer.
  p.output_size = 0;
  EXPECT_EQ(encode_start(&p, 0), 0);
  EXPECT_GT(p.output_size, 0u);
}

TEST(PixelOrder, FlagSelectsTheByteOrder) {
  // One pixel whose stored bytes (or 16-bit word) read as red in RGB order and as blue in Windows order.
  struct Case { int bits; std::vector<uint8_t> pixel; };
  // The 16-bit pixel is stored low byte first, so 1F 00 is the word 0x001F with only the lowest
  // five bits set: red in RGB order, blue in Windows order.
  const Case cases[] = {{24, {255, 0, 0}}, {32, {255, 0, 0, 0}}, {16, {0x1F, 0x00}}};
  for (const Case &c : cases) {
    for (uint8_t flag : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << c.bits << " bits, flag " << int(flag));
      TestImage img;
      img.width = img.height = 1;
      img.bits = c.bits;
      img.input = c.pixel;
      // Pads the row to the 4-byte stride that params_for computes for one pixel at each of these
      // depths.
      img.input.resize(4, 0);
      JpegEncodeParams p = params_for(img, 90, 2);
      // Replaces the 0 or 1 that params_for derives from the image, so that the value 2 can be
      // tried as well.
      p.windows_order = flag;
      ASSERT_EQ(encode_start(&p, 0), 0);
      std::vector<uint8_t> out(p.output_size);
      p.output = out.data();
      ASSERT_EQ(encode_start(&p, 1), 0);
      const Decoded d = decode_with_libjpeg(out);
      ASSERT_EQ(d.error, "");
      ASSERT_EQ(d.pixels.size(), 3u);
      const bool blue = flag == 1;  // only the value 1 selects Windows order
      // The limits are loose because quantisation and colour conversion shift the values a little;
      // swapped channels would still miss them by far.
      EXPECT_GT(d.pixels[blue ? 2 : 0], 200);
      EXPECT_LT(d.pixels[blue ? 0 : 2], 60);
      EXPECT_LT(d.pixels[1], 60);
    }
  }
}

// Each thread alternates a failing call with a good encode, so a status, table or buffer shared
// between calls could surface as a wrong code or as bytes that differ from the single-threaded
// file.
TEST(Calls, TwoThreadsDoNotShareState) {
  const TestImage good = make_image(Pattern::photo, 64, 48, 24);
  const std::vector<uint8_t> alone = encode(good, 80, 0);
  std::vector<std::vector<uint8_t>> results(2);
  std::vector<uint16_t> bad_status(2);
  // Each worker writes only to its own index, and both outer vectors have their final size before
  // the threads start, so no lock is needed.
  auto worker = [&](int i) {
    for (int round = 0; round < 20; ++round) {
      JpegEncodeParams bad = params_for(good, 80, 0);
      // Ten bytes cannot hold the 20 bytes of SOI and APP0, so the failure comes at the first
      // segment with 0x2095.
      bad.output_size = 10;
      std::vector<uint8_t> tiny(10);
      bad.output = tiny.data();
      bad_status[i] = encode_start(&bad, 1);
      JpegEncodeParams p = params_for(good, 80, 0);
      encode_start(&p, 0);
      // Each round overwrites the one before, so the checks below see the state after the last
      // round.
      results[i].assign(p.output_size, 0);
      p.output = results[i].data();
      encode_start(&p, 1);
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  // Both joins come before the checks, and before the locals that the workers hold by reference go
  // away.
  a.join();
  b.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(bad_status[i], 0x2095);
    EXPECT_TRUE(bytes_equal(results[i], alone));
  }
}

}  // namespace
