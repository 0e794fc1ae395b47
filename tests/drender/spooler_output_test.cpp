// The output buffer against the platform's spooler: a printer on a file port shows exactly which bytes
// reached the spooler and in which order; a job byte limit makes WritePrinter fail.
#include <gtest/gtest.h>

#include <string>

#include "qv/spooler.h"
#include "spooler_fixture.h"
#include "spooler_output.h"
#include "xl_encoder.h"

using namespace qv::render;

namespace {

// Each test gets a fresh printer on a file port with one RAW job already started, so out_ can be
// written to at once. Bytes wait in out_ until a flush or a large write passes them on.
class SpoolerOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spltest::add_test_driver();
    port_ = spltest::add_file_port(u"C:\\out\\job.prn", &file_);
    // The printer is created on the port just made, so the port has to come first, and the printer
    // before the handle is opened.
    spltest::add_test_printer(port_);
    out_.printer = spltest::open(spltest::kPrinter);
    std::u16string name = u"Render", type = u"RAW";
    DOC_INFO_1W di{name.data(), nullptr, type.data()};
    // WritePrinter needs a started document, so without this every flush in the tests would fail.
    ASSERT_NE(StartDocPrinterW(out_.printer, 1, reinterpret_cast<LPBYTE>(&di)), 0u) << GetLastError();
  }
  void TearDown() override { ClosePrinter(out_.printer); }

  // Ends the job and returns what arrived at the port.
  std::string Delivered() {
    // Ending the job does not flush out_: a test flushes first, or the waiting bytes are missing
    // from the file. Call this once per test, as it closes the document.
    EXPECT_TRUE(EndDocPrinter(out_.printer)) << GetLastError();
    return spltest::read_file(file_);
  }
  BOOL Write(const std::string &s) { return WriteSpoolerBytes(out_, s.data(), static_cast<DWORD>(s.size())); }
  // A limit of -1 lifts an earlier one.
  void LimitJobTo(int64_t bytes) { qv::spooler::limit_job_bytes(spltest::kPrinter, bytes); }

  SpoolerOutput out_;
  std::u16string port_;
  std::string file_;
};

}  // namespace

TEST_F(SpoolerOutputTest, ExactlyFullBufferWaitsUntilTheNextWrite) {
  std::string full(512, 'a');
  ASSERT_TRUE(Write(full));
  // The buffer holds 512 bytes, and filling an empty one exactly sends nothing; the "b" that no
  // longer fits pushes them out.
  EXPECT_EQ(out_.waiting, 512u);
  ASSERT_TRUE(Write("b"));
  EXPECT_EQ(out_.waiting, 1u);
  ASSERT_TRUE(FlushSpoolerBuffer(out_));
  EXPECT_EQ(Delivered(), full + "b");
}

TEST_F(SpoolerOutputTest, FillingTheBufferFlushesWhatWaitsFirst) {
  std::string head(100, 'h'), rest(412, 'r');
  ASSERT_TRUE(Write(head));
  ASSERT_TRUE(Write(rest));
  // 100 + 412 is exactly 512 and would fit, yet the 100 waiting bytes go out first and only the
  // 412 stay.
  EXPECT_EQ(out_.waiting, 412u);
  ASSERT_TRUE(FlushSpoolerBuffer(out_));
  EXPECT_EQ(Delivered(), head + rest);
}

TEST_F(SpoolerOutputTest, LargeBlocksGoStraightThroughAfterTheWaitingBytes) {
  // 513 is one byte more than the buffer holds, the smallest block that bypasses it. The waiting
  // head must still leave first, or the output would be out of order.
  std::string head(100, 'h'), block(513, 'B'), tail = "tail";
  ASSERT_TRUE(Write(head));
  ASSERT_TRUE(Write(block));
  EXPECT_EQ(out_.waiting, 0u);
  ASSERT_TRUE(Write(tail));
  ASSERT_TRUE(FlushSpoolerBuffer(out_));
  EXPECT_EQ(Delivered(), head + block + tail);
}

TEST_F(SpoolerOutputTest, AFailedWriteDropsEverythingAfter) {
  LimitJobTo(600);
  std::string first(500, 'x');
  ASSERT_TRUE(Write(first));
  ASSERT_TRUE(FlushSpoolerBuffer(out_));
  EXPECT_FALSE(Write(std::string(700, 'y')));  // 100 fit, then WritePrinter fails
  EXPECT_TRUE(out_.flags & kWriteFailed);
  // With the limit lifted the spooler would accept data again, so what is dropped from here on is
  // dropped because of the kWriteFailed flag.
  LimitJobTo(-1);
  EXPECT_TRUE(Write("later"));  // still taken into the buffer ...
  EXPECT_FALSE(FlushSpoolerBuffer(out_));  // ... but dropped
  EXPECT_EQ(out_.waiting, 0u);
  EXPECT_FALSE(Write(std::string(1000, 'z')));
  std::string delivered = Delivered();
  // Only the first 500 bytes are compared, because part of the failed block may have reached the
  // port behind them.
  EXPECT_EQ(delivered.substr(0, 500), first);
  EXPECT_EQ(delivered.find_first_of("z"), std::string::npos);
  EXPECT_EQ(delivered.find("later"), std::string::npos);
}

TEST_F(SpoolerOutputTest, SuppressedOutputIsDroppedAndReportedWritten) {
  ASSERT_TRUE(Write("before "));
  ASSERT_TRUE(FlushSpoolerBuffer(out_));
  out_.suppress = true;
  EXPECT_TRUE(Write("quiet"));
  EXPECT_TRUE(FlushSpoolerBuffer(out_));
  EXPECT_EQ(out_.waiting, 0u);
  EXPECT_TRUE(Write(std::string(2000, 'q')));
  // Dropping on purpose is not an error: the failure flag stays clear, unlike after a failed
  // WritePrinter.
  EXPECT_EQ(out_.flags, 0u);
  EXPECT_EQ(Delivered(), "before ");
}

TEST_F(SpoolerOutputTest, EmptyFlushAndEmptyWriteTouchNothing) {
  LimitJobTo(0);  // any call to the spooler would fail
  EXPECT_TRUE(FlushSpoolerBuffer(out_));
  EXPECT_TRUE(Write(""));
  EXPECT_EQ(out_.flags, 0u);
  LimitJobTo(-1);
  EXPECT_EQ(Delivered(), "");
}

TEST_F(SpoolerOutputTest, StreamWritersReachTheSpoolerThroughTheSink) {
  SpoolerSink sink(out_);
  XLWriterState dev;
  dev.sink = &sink;
  XLOpenJobSession(dev);
  XLCloseJobSession(dev);
  ASSERT_TRUE(FlushSpoolerBuffer(out_));
  std::string delivered = Delivered();
  // rfind from position 0 matches only at the start, so this is a prefix test. The tail check
  // below shows that the session's last bytes came through the sink and the flush too.
  EXPECT_EQ(delivered.rfind(") HP-PCL XL;2;1;\n", 0), 0u);
  EXPECT_EQ(delivered.substr(delivered.size() - 3), std::string("\x48\x49\x42", 3));
}
