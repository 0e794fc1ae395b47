// The checksum, the checks a block from outside must pass, and the search for the block in a DEVMODE.
#include "oemdev_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// The template's own checksum field holds 0, so a plain copy is refused with BadChecksum. Storing
// the sum makes the copy pass, and each test then damages one thing in it.
OEMDEV ValidBlock() {
  OEMDEV block = GetOEMDevTemplate();
  UpdateOEMDevChecksum(&block);
  return block;
}

BYTE *Bytes(OEMDEV &block) { return reinterpret_cast<BYTE *>(&block); }

// The sum runs over the 7396 bytes in front of dwChecksum. Leaving the field itself out is what
// lets the sum be stored without changing what is summed.
TEST(OEMDevChecksum, CoversEveryByteBeforeTheChecksumAndNothingAfter) {
  const OEMDEV base = ValidBlock();
  const DWORD sum = OEMDevChecksum(&base);
  // Flipping one bit changes one dword by a power of two, which cannot vanish modulo 2^32, so the
  // sums must differ. Offset 7395 is the last byte before the checksum at 7396.
  for (std::size_t at : {0u, 1u, 81u, 3103u, 7394u, 7395u}) {
    OEMDEV changed = base;
    Bytes(changed)[at] ^= 0x01;
    EXPECT_NE(OEMDevChecksum(&changed), sum) << "byte " << at;
  }
  OEMDEV checksumOnly = base;
  checksumOnly.dwChecksum ^= 0xFFFFFFFF;
  EXPECT_EQ(OEMDevChecksum(&checksumOnly), sum);
  EXPECT_EQ(OEMDevChecksum(nullptr), 0u);
}

TEST(OEMDevChecksum, SumsLittleEndianDwordsModulo2To32) {
  OEMDEV block;
  std::memset(&block, 0xFF, sizeof block);  // 1849 x 0xFFFFFFFF wraps to -1849
  // 7396 / 4 = 1849 dwords are summed, each equal to -1 modulo 2^32. The checksum dword is
  // 0xFFFFFFFF here too, and counting it would give -1850.
  EXPECT_EQ(OEMDevChecksum(&block), static_cast<DWORD>(0u - 1849u));
  std::memset(&block, 0, sizeof block);
  Bytes(block)[5] = 0x01;  // second byte of dword 1
  Bytes(block)[7395] = 0x80;  // top byte of the last summed dword
  // This pins the byte order. Byte 5 is worth 0x100 and byte 7395 is worth 0x80000000; read
  // big-endian, they would give 0x10000 and 0x80.
  EXPECT_EQ(OEMDevChecksum(&block), 0x100u + 0x80000000u);
}

struct CheckCase {
  const char *name;
  // Runs on a block that is valid up to then. A case aimed at another field stores the checksum
  // again afterwards, so a stale sum cannot be the cause of the refusal.
  std::function<void(OEMDEV &)> corrupt;
  // The length claimed for the span, which may be shorter or longer than the block copied into the
  // buffer.
  std::size_t size;
  OEMDevFault expected;
};

TEST(OEMDevCheck, RefusesEachKindOfCorruption) {
  // The template's model id is "RXT410". Changing index 5 gives "RXT411" and writing index 6
  // replaces the NUL to give "RXT410X", both refused. Index 10 lies behind the NUL and does not
  // count. The last two cases leave the checksum stale on purpose.
  const std::vector<CheckCase> cases = {
      {"valid", [](OEMDEV &) {}, kOEMDevSize, OEMDevFault::None},
      {"longer span", [](OEMDEV &) {}, kOEMDevSize + 16, OEMDevFault::None},
      {"one byte short", [](OEMDEV &) {}, kOEMDevSize - 1, OEMDevFault::ShortBuffer},
      {"empty", [](OEMDEV &) {}, 0, OEMDevFault::ShortBuffer},
      {"size 7401", [](OEMDEV &b) { b.dwSize = 7401; UpdateOEMDevChecksum(&b); }, kOEMDevSize, OEMDevFault::BadSize},
      {"size copy 0", [](OEMDEV &b) { b.dwSizeCopy = 0; UpdateOEMDevChecksum(&b); }, kOEMDevSize, OEMDevFault::BadSize},
      {"signature SPLY", [](OEMDEV &b) { Bytes(b)[7] = 'Y'; UpdateOEMDevChecksum(&b); }, kOEMDevSize,
       OEMDevFault::BadSignature},
      {"version 2", [](OEMDEV &b) { b.dwVersion = 2; UpdateOEMDevChecksum(&b); }, kOEMDevSize, OEMDevFault::BadVersion},
      {"other model", [](OEMDEV &b) { b.szModelId[5] = '1'; UpdateOEMDevChecksum(&b); }, kOEMDevSize,
       OEMDevFault::BadModelId},
      {"model id longer", [](OEMDEV &b) { b.szModelId[6] = 'X'; UpdateOEMDevChecksum(&b); }, kOEMDevSize,
       OEMDevFault::BadModelId},
      {"bytes after the model id's NUL", [](OEMDEV &b) { b.szModelId[10] = 'Q'; UpdateOEMDevChecksum(&b); },
       kOEMDevSize, OEMDevFault::None},
      {"PostScript PDL", [](OEMDEV &b) { std::memcpy(b.szPdlName, "PS\0\0\0", 5); UpdateOEMDevChecksum(&b); },
       kOEMDevSize, OEMDevFault::BadPdlName},
      {"field changed after the checksum", [](OEMDEV &b) { b.nCopies = 3; }, kOEMDevSize, OEMDevFault::BadChecksum},
      {"checksum off by one", [](OEMDEV &b) { b.dwChecksum += 1; }, kOEMDevSize, OEMDevFault::BadChecksum},
  };
  for (const CheckCase &c : cases) {
    // The 16 spare bytes keep the "longer span" case inside real memory.
    std::vector<BYTE> buffer(kOEMDevSize + 16, 0);
    OEMDEV block = ValidBlock();
    c.corrupt(block);
    std::memcpy(buffer.data(), &block, sizeof block);
    EXPECT_EQ(CheckOEMDev({buffer.data(), c.size}, GetOEMDevTemplate()), c.expected) << c.name;
  }
}

TEST(OEMDevCheck, ModelIdWithoutNulIsComparedWithinItsField) {
  OEMDEV reference = GetOEMDevTemplate();
  // Copies 16 characters without the literal's NUL, so the id fills its field and a comparison
  // that waits for a NUL would run on into szPdlName.
  std::memcpy(reference.szModelId, "ABCDEFGHIJKLMNOP", 16);
  OEMDEV block = reference;
  UpdateOEMDevChecksum(&block);
  // The span views the block rather than a copy, so the changes made below are seen by the second
  // check.
  std::span<const BYTE> bytes{Bytes(block), sizeof block};
  EXPECT_EQ(CheckOEMDev(bytes, reference), OEMDevFault::None);
  // Differs only in the last character of the field, so the comparison has to reach index 15.
  block.szModelId[15] = 'Z';
  UpdateOEMDevChecksum(&block);
  EXPECT_EQ(CheckOEMDev(bytes, reference), OEMDevFault::BadModelId);
}

// A DEVMODE of 220 public bytes followed by `extra` driver-extra bytes, with blocks placed in the extra area.
struct DevModeBuffer {
  // Sized once and never resized, so the pointers handed out below stay valid. The zero fill means
  // that no header exists until one is placed.
  std::vector<BYTE> bytes;
  explicit DevModeBuffer(std::size_t extra) : bytes(sizeof(DEVMODEW) + extra, 0) {
    devmode()->dmSize = sizeof(DEVMODEW);
    devmode()->dmDriverExtra = static_cast<WORD>(extra);
  }
  DEVMODEW *devmode() { return reinterpret_cast<DEVMODEW *>(bytes.data()); }
  BYTE *extra() { return bytes.data() + sizeof(DEVMODEW); }
  // Writes only the first 12 bytes of a block: size, signature and version. The caller keeps at +
  // 12 within the extra area, as there is no check here. The copy goes through memcpy because the
  // offset may be odd.
  void PlaceHeader(std::size_t at, DWORD version = kOEMDevVersion) {
    const DWORD header[3] = {kOEMDevSize, kOEMDevSignature, version};
    std::memcpy(extra() + at, header, sizeof header);
  }
};

struct FindCase {
  const char *name;
  std::size_t extra;
  std::vector<std::pair<std::size_t, DWORD>> headers;  // offset, version
  long expectedAt;                                     // -1: not found
};

TEST(FindOEMDevPtr, ScansTheDriverExtraAreaByteByByte) {
  // A header counts only if a whole block of 7400 bytes fits behind it. In an area of 7410 bytes
  // the last usable offset is 7410 - 7400 = 10, so a header at 10 is found and one at 11 is not.
  const std::vector<FindCase> cases = {
      {"driver DEVMODE layout", 7412, {{4, 1}}, 4},
      {"odd offset", 7405, {{3, 1}}, 3},
      {"last offset with room", 7410, {{10, 1}}, 10},
      {"one byte too late", 7410, {{11, 1}}, -1},
      {"version 2 skipped", 7420, {{0, 2}, {5, 1}}, 5},
      {"lower of two headers", 7420, {{9, 1}, {1, 1}}, 1},
      {"area smaller than a block", 7399, {{0, 1}}, -1},
      {"area of exactly 12 bytes", 12, {{0, 1}}, -1},
      {"no header", 7412, {}, -1},
  };
  for (const FindCase &c : cases) {
    DevModeBuffer dm(c.extra);
    for (auto [at, version] : c.headers) dm.PlaceHeader(at, version);
    // A marker value, so that ERROR_INVALID_DATA below can only have been set by the search.
    SetLastError(12345);
    OEMDEV *found = FindOEMDevPtr(dm.devmode());
    if (c.expectedAt < 0) {
      EXPECT_EQ(found, nullptr) << c.name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << c.name;
    } else {
      EXPECT_EQ(reinterpret_cast<BYTE *>(found), dm.extra() + c.expectedAt) << c.name;
    }
    std::optional<std::size_t> offset = FindOEMDevOffset({dm.extra(), c.extra});
    // A missing offset is mapped to -1, which holds both search functions to the same expected
    // value.
    EXPECT_EQ(offset ? static_cast<long>(*offset) : -1L, c.expectedAt) << c.name;
  }
}

TEST(FindOEMDevPtr, NullAndTinyAreas) {
  SetLastError(0);
  EXPECT_EQ(FindOEMDevPtr(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Eleven bytes cannot hold even the 12-byte header. The search then returns null and leaves the
  // last error alone, whereas an area of exactly 12 bytes without room for a block sets
  // ERROR_INVALID_DATA.
  DevModeBuffer dm(11);
  SetLastError(12345);
  EXPECT_EQ(FindOEMDevPtr(dm.devmode()), nullptr);
  EXPECT_EQ(GetLastError(), 12345u);
}

TEST(FindOEMDevPtr, FindsAWholeValidBlockInTheDriverDevMode) {
  DevModeBuffer dm(7412);
  OEMDEV block = ValidBlock();
  std::memcpy(dm.extra() + 4, &block, sizeof block);
  OEMDEV *found = FindOEMDevPtr(dm.devmode());
  ASSERT_NE(found, nullptr);
  // 220 public bytes plus offset 4 in the extra area make 224.
  EXPECT_EQ(reinterpret_cast<BYTE *>(found) - dm.bytes.data(), 224);
  // The search settles for a header, as the zero-filled blocks of the other cases show. Whether
  // the rest of the block is sound is a separate question for CheckOEMDev.
  EXPECT_EQ(CheckOEMDev({reinterpret_cast<const BYTE *>(found), kOEMDevSize}, GetOEMDevTemplate()),
            OEMDevFault::None);
}

}  // namespace
