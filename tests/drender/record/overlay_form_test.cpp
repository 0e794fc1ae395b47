// Overlay form files as the render core reads and writes them: the header's version and size, the body in
// 64 KB chunks into a page store, the check of a body's operators, the form list's paths and key, and which
// sides get which form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "record/overlay_form.h"

namespace qv::render {
namespace {

const WCHAR *kFolder = u"C:\\forms";

std::u16string FormPath(const std::u16string &name) { return std::u16string(kFolder) + u"\\" + name; }

// CREATE_ALWAYS empties an earlier file, so cases can reuse one name. The result of
// CreateDirectoryW is ignored because the folder usually exists already. A failed ASSERT leaves
// only this helper, not the calling test.
void WriteFileBytes(const std::u16string &path, const std::vector<uint8_t> &bytes) {
  CreateDirectoryW(kFolder, nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // An empty vector may have a null data pointer, so the write is skipped and a zero-length file
  // remains.
  if (!bytes.empty()) {
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  CloseHandle(h);
}

// Bytes 0 to 3 hold the magic, 4 and 5 the version, 6 and 7 the header size, both low byte first;
// 224 is stored as E0 00. The rest stays zero. The size must be at least 8, or these writes run
// past the vector.
std::vector<uint8_t> Header(WORD version, WORD size) {
  std::vector<uint8_t> h(size, 0);
  std::memcpy(h.data(), "VFO1", 4);
  h[4] = static_cast<uint8_t>(version), h[5] = static_cast<uint8_t>(version >> 8);
  h[6] = static_cast<uint8_t>(size), h[7] = static_cast<uint8_t>(size >> 8);
  return h;
}

// A drawing body of exactly `size` bytes: NewPath operators (0x85), each a whole operation.
std::vector<uint8_t> Body(size_t size) { return std::vector<uint8_t>(size, 0x85); }

TEST(OverlayFormHeader, OnlyVersionOneWith96BytesOrVersionTwoWith224) {
  // Version and size must match as a pair, so each valid size is also tried with the other
  // version. The short case ends inside the size field at 7 bytes, and the cut one declares 224
  // bytes but holds 100.
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"v1-96", Header(1, 96), true},
      {"v2-224", Header(2, 224), true},
      {"v2-96", Header(2, 96), false},
      {"v1-224", Header(1, 224), false},
      {"v3-224", Header(3, 224), false},
      {"short", std::vector<uint8_t>{'V', 'F', 'O', '1', 2, 0, 0xE0}, false},
      {"v2-cut", [] { auto h = Header(2, 224); h.resize(100); return h; }(), false},
      {"magic", [] { auto h = Header(2, 224); h[0] = 'X'; return h; }(), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string path = FormPath(u"header.vfo");
    WriteFileBytes(path, c.bytes);
    BYTE header[kFormHeaderV2] = {};
    EXPECT_EQ(ReadOverlayFormHeader(path.c_str(), header) != FALSE, c.ok);
    if (c.ok) {
      // The comparison covers the file's own length: a version 1 header fills just the first 96
      // bytes of the 224-byte buffer.
      EXPECT_EQ(std::memcmp(header, c.bytes.data(), c.bytes.size()), 0);
    }
  }
  BYTE header[kFormHeaderV2] = {};
  EXPECT_FALSE(ReadOverlayFormHeader(u"C:\\forms\\none.vfo", header));
}

TEST(OverlayFormBody, LoadsInChunksBehindTheHeaderAndAFileWithoutBodyFails) {
  // Sizes around the 65536-byte chunk: a single byte, one exact chunk, one byte more, and 200000,
  // which is three full chunks and 3392 bytes.
  for (size_t size : {size_t{1}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> file = Header(2, 224), body = Body(size);
    file.insert(file.end(), body.begin(), body.end());
    std::u16string path = FormPath(u"body.vfo");
    WriteFileBytes(path, file);
    PageStore *store = CreatePageStore(1, kPageStoreMemory);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(LoadFormFileBody(path.c_str(), 224, store));
    // The store counts body bytes alone, so a header copied along by mistake would show up as 224
    // extra.
    ASSERT_EQ(store->used, size);
    std::vector<uint8_t> back(size);
    DWORD got = 0;
    ASSERT_TRUE(ReadPageStore(store, 0, back.data(), static_cast<DWORD>(size), &got));
    EXPECT_EQ(back, body);
    FreePageStore(store);
  }
  std::u16string path = FormPath(u"empty.vfo");
  // A valid header with nothing behind it: loading must fail instead of giving an empty form.
  WriteFileBytes(path, Header(2, 224));
  PageStore *store = CreatePageStore(1, kPageStoreMemory);
  EXPECT_FALSE(LoadFormFileBody(path.c_str(), 224, store));
  FreePageStore(store);
}

TEST(OverlayFormBody, OnlyDrawingOperatorsAreTaken) {
  // Operands come before their operator: 0xE1 opens a box of four 16-bit values, low byte first,
  // here 0, 0, 100 and 100, and 0xF8 0x42 names the attribute they belong to.
  const uint8_t rect[] = {0x85, 0xE1, 0, 0, 0, 0, 100, 0, 100, 0, 0xF8, 0x42, 0x91};  // NewPath, Rectangle of a box
  EXPECT_TRUE(IsFormBodyAcceptable(rect));
  // One bad operator is enough, as EndPage after a valid NewPath shows. The two stream cases carry
  // a complete name operand, so the refusal rests on the operator. In the cut case 0xC1 needs two
  // value bytes and finds one.
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"empty", {}},
      {"EndPage", {0x85, 0x44}},
      {"BeginPage", {0x43}},
      {"EndSession", {0x42}},
      {"CloseDataSource", {0x49}},
      {"ExecStream", {0xC8, 0xC0, 1, 'O', 0xF8, 0x63, 0x5E}},
      {"RemoveStream", {0xC8, 0xC0, 1, 'O', 0xF8, 0x63, 0x5F}},
      {"cut attribute", {0xC1, 0x01}},
      {"unknown tag", {0xFF, 0x85}},
  };
  for (const auto &c : refused) EXPECT_FALSE(IsFormBodyAcceptable(c.bytes)) << c.name;

  // A file whose body runs a stream or ends the page is not loaded.
  std::vector<uint8_t> file = Header(1, 96);
  // The header is a valid version 1, so the failure can only come from the body check during
  // loading.
  file.insert(file.end(), {0x85, 0x44});
  std::u16string path = FormPath(u"page.vfo");
  WriteFileBytes(path, file);
  PageStore *store = CreatePageStore(1, kPageStoreMemory);
  EXPECT_FALSE(LoadFormFileBody(path.c_str(), 96, store));
  FreePageStore(store);
}

TEST(OverlayFormList, PathsMustEndInsideTheirRoomAndNameALocalFile) {
  std::u16string good = FormPath(u"good.vfo");
  WriteFileBytes(good, Header(2, 224));
  // The path has 17 characters. A room of 18 includes the terminator and passes; a room of 17 ends
  // before it and fails, although the file exists.
  EXPECT_TRUE(IsLocalFormPath(good.c_str(), good.size() + 1));
  EXPECT_FALSE(IsLocalFormPath(good.c_str(), good.size())) << "no terminator inside the value";
  // In turn: a network share, a relative path, a drive without a root, a folder, a missing file, a
  // named stream and a device-prefixed path. Several of them lead to the existing file, so being
  // able to open it is not enough.
  const WCHAR *refused[] = {u"\\\\srv\\share\\good.vfo", u"forms\\good.vfo", u"C:good.vfo", u"C:\\forms",
                            u"C:\\forms\\missing.vfo", u"C:\\forms\\good.vfo:stream", u"\\\\?\\C:\\forms\\good.vfo"};
  for (const WCHAR *path : refused) EXPECT_FALSE(IsLocalFormPath(path, 261)) << qv::render::kFormPathChars;
  // 303 characters, passed with room for the terminator, so this refusal is not the
  // missing-terminator case above.
  std::u16string long_path = u"C:\\" + std::u16string(300, u'a');
  EXPECT_FALSE(IsLocalFormPath(long_path.c_str(), long_path.size() + 1));
}

TEST(OverlayFormList, KeyPathOfASharedPrinterEndsInServerAndPrinterAndALongOneIsRefused) {
  WCHAR path[kFormKeyPathChars] = {};
  ASSERT_TRUE(BuildFormKeyPath(u"\\\\srv\\Office 5", path));
  std::u16string key(path);
  EXPECT_EQ(key.rfind(u"Software\\", 0), 0u);
  // The last 13 characters are the server and printer, with the two leading backslashes of the
  // share name reduced to one.
  EXPECT_EQ(key.substr(key.size() - 13), u"\\srv\\Office 5");
  std::u16string long_name = u"\\\\srv\\" + std::u16string(600, u'p');
  // Clearing the earlier result makes the later check meaningful: a refused name must leave no
  // partial path behind.
  std::memset(path, 0, sizeof path);
  EXPECT_FALSE(BuildFormKeyPath(long_name.c_str(), path));
  EXPECT_EQ(path[0], 0);
}

TEST(OverlayFormFile, TheRecordIsAppendedAndTheHandleClosed) {
  PageStore *store = CreatePageStore(1, kPageStoreMemory);
  std::vector<uint8_t> bytes = Body(70000);
  ASSERT_TRUE(WritePageStore(store, 0, bytes.data(), static_cast<DWORD>(bytes.size())));
  PageRecord record{};
  record.store = store;
  // The record starts inside the store and ends at 69005, short of the 70000 bytes written, so a
  // wrong offset or length would change the file size. It is also longer than 65536 bytes.
  record.offset = 5;
  record.length = 69000;
  std::u16string path = FormPath(u"out.vfo");
  WriteFileBytes(path, Header(2, 224));
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER end{};
  // OPEN_EXISTING keeps the header but starts at position 0. Moving to 224 is the caller's job,
  // since the record is written at the handle's current position; without it the header would be
  // overwritten.
  end.QuadPart = 224;
  ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
  // WriteRecordToFile takes over the handle and closes it, so the test must not close it again.
  ASSERT_TRUE(WriteRecordToFile(&record, h));
  // Closed: the file can be opened without sharing.
  HANDLE again = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // With a share mode of 0 this open would fail with a sharing violation while the writing handle
  // was still open.
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  GetFileSizeEx(again, &size);
  EXPECT_EQ(size.QuadPart, 224 + 69000);
  CloseHandle(again);

  // A zeroed record has no store and no length. It is refused, yet ownership of the handle passes
  // all the same, so callers need no separate clean-up on failure.
  PageRecord empty{};
  HANDLE other = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_FALSE(WriteRecordToFile(&empty, other));
  again = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "a refused record still closes the handle";
  CloseHandle(again);
  FreePageStore(store);
}

TEST(OverlayFormSides, TheFormKindPicksTheSides) {
  OEMDEV b{};
  // Two different positions, so the result tells which field was used.
  b.nFormListPos = 3;
  b.nFormListPos2p = 5;
  // Kind 2 covers every side, and with the second form enabled side 1 keeps position 3 while later
  // sides take 5. Kind 3 is side 1 alone, 4 the even sides, 5 the odd ones, and 0 none. A result
  // of -1 means the side gets no form.
  const struct {
    int kind;
    bool second;
    int sides[4];  // the form for sides 1..4
  } cases[] = {
      {2, false, {3, 3, 3, 3}}, {2, true, {3, 5, 5, 5}}, {3, false, {3, -1, -1, -1}},
      {4, false, {-1, 3, -1, 3}}, {5, false, {3, -1, 3, -1}}, {0, false, {-1, -1, -1, -1}},
  };
  for (const auto &c : cases) {
    b.nOverlay = static_cast<BYTE>(c.kind);
    b.bEnable2p = c.second;
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(OverlayFormForSide(b, d), c.sides[d - 1]) << c.kind << " side " << d;
    // Sides count from 1, so side 0 gets no form whatever the kind.
    EXPECT_EQ(OverlayFormForSide(b, 0), -1);
  }
}

}  // namespace
}  // namespace qv::render
