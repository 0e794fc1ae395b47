// The field table against the record it describes and against the block's documented shape: every row at its
// member's offset and size, no two rows overlapping, and the key counts a settings document carries.
#include "oemdev_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// What the compiler says about one listed field. The names are spelled as in the table, where an
// array carries a literal "[%d]" in place of the index.
struct MemberLayout {
  std::string name;
  std::size_t offset;
  std::size_t size;      // of one element
  std::size_t elements;
  // Distance in bytes between neighbouring elements, 0 for a field that is not an array.
  std::size_t stride;
};

// The record's own view of each listed field, taken with offsetof/sizeof.
const std::vector<MemberLayout> &RecordLayout() {
// The offset and type columns of the list are deliberately left unused. Taking the numbers from
// OEMDEV itself is what makes the later comparison with the table mean something.
#define QV_OEMDEV_FIELD(member, offset, type, count, t, doc) \
  {#member, offsetof(OEMDEV, member), sizeof(OEMDEV::member), 1, 0},
// The elements of such an array are records, so the stride is measured between the same member of
// elements 0 and 1. It is larger than the member's own size when the record has other members.
#define QV_OEMDEV_RECORDS(array, member, offset, stride, elements, type, count, t, doc)                    \
  {#array "[%d]." #member, offsetof(OEMDEV, array[0].member), sizeof(OEMDEV::array[0].member),            \
   std::extent_v<decltype(OEMDEV::array)>, offsetof(OEMDEV, array[1].member) - offsetof(OEMDEV, array[0].member)},
// The elements lie back to back, so the stride equals the size of one element.
#define QV_OEMDEV_ARRAY(array, offset, stride, elements, type, count, t, doc)                            \
  {#array "[%d]", offsetof(OEMDEV, array[0]), sizeof(OEMDEV::array[0]), std::extent_v<decltype(OEMDEV::array)>, \
   sizeof(OEMDEV::array[0])},
  // Each entry of the included list expands to one braced initializer. The three macros must be
  // defined before the include, and the vector is built once, on the first call.
  static const std::vector<MemberLayout> layout = {
#include "oemdev_fields.def"
  };
#undef QV_OEMDEV_FIELD
#undef QV_OEMDEV_RECORDS
#undef QV_OEMDEV_ARRAY
  return layout;
}

TEST(OEMDevTable, EveryRowMatchesItsMember) {
  // The loop below walks the record's list, so a row that exists only in the table would go
  // unnoticed without this comparison of counts.
  ASSERT_EQ(RecordLayout().size(), kOEMDevFields.size());
  for (const MemberLayout &member : RecordLayout()) {
    SCOPED_TRACE(member.name);
    const OEMDevField *row = FindOEMDevField(member.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->offset, member.offset);
    EXPECT_EQ(row->size(), member.size);
    EXPECT_EQ(row->elements, member.elements);
    // Only arrays are compared, because the record side stores 0 as the stride of a single field.
    if (row->isArray()) {
      EXPECT_EQ(row->stride, member.stride);
    }
  }
}

TEST(OEMDevTable, RowsCoverDisjointBytesInsideTheBlock) {
  // For each byte of the block, the index of the row that claimed it, or -1 while it is free.
  std::vector<int> owner(kOEMDevSize, -1);
  for (std::size_t r = 0; r < kOEMDevFields.size(); ++r) {
    const OEMDevField &row = kOEMDevFields[r];
    for (unsigned e = 0; e < row.elements; ++e) {
      for (std::size_t b = 0; b < row.size(); ++b) {
        std::size_t at = row.offsetOf(e) + b;
        // Has to stop the test before owner[at] is read, since an offset past the block would
        // index outside the vector.
        ASSERT_LT(at, kOEMDevSize) << row.name;
        // The message is built only on failure. At that point owner[at] is a real row index, so
        // the lookup of the other row's name is valid.
        ASSERT_EQ(owner[at], -1) << row.name << " overlaps " << kOEMDevFields[owner[at]].name << " at " << at;
        owner[at] = static_cast<int>(r);
      }
    }
  }
  EXPECT_EQ(FindOEMDevField("dwChecksum")->offset, kOEMDevChecksumAt);
}

TEST(OEMDevTable, RowsAreInBlockOrderWithUniqueNames) {
  std::set<std::string_view> names;
  for (std::size_t r = 0; r < kOEMDevFields.size(); ++r) {
    EXPECT_TRUE(names.insert(kOEMDevFields[r].name).second) << kOEMDevFields[r].name;
    if (r > 0) {
      // Compares the offsets of first elements only. Rows for members of one record array
      // interleave in memory, so a row's last element may lie behind the start of the next row.
      EXPECT_LT(kOEMDevFields[r - 1].offset, kOEMDevFields[r].offset) << kOEMDevFields[r].name;
    }
  }
}

// An array counts once as a row but once per element as a key: 384 + 10 = 394 rows become 384 +
// 168 = 552 keys. The 168 is the total over all ten arrays.
TEST(OEMDevTable, DocumentCarries384ScalarsAnd10ArraysOf168Keys) {
  std::size_t scalars = 0, arrays = 0, arrayKeys = 0;
  for (const OEMDevField &row : kOEMDevFields) {
    if (!row.inDocument) continue;
    if (row.isArray()) {
      ++arrays;
      arrayKeys += row.elements;
    } else {
      ++scalars;
    }
  }
  EXPECT_EQ(scalars, 384u);
  EXPECT_EQ(arrays, 10u);
  EXPECT_EQ(arrayKeys, 168u);
  EXPECT_EQ(scalars + arrays, 394u);
  EXPECT_EQ(OEMDevDocumentKeys().size(), 384u + 168u);
}

TEST(OEMDevTable, FieldsNoDocumentCarriesAreMarked) {
  // The comparison below works in both directions. A new row that no document carries must be
  // added here, and a name listed here must not be marked as carried.
  const std::set<std::string_view> notInDocument = {
      "dwSize", "dwSignature", "dwVersion", "dwSizeCopy", "szModelId", "szPdlName", "hPrinter",
      "nJobNameMode", "szJobName", "bHidePassword", "SecurePrintPass", "nSecurePrintPassLen",
      "nServerSetting", "szTreeDomainName", "szExpenseCode", "ExpenseCodePass", "nExpenseCodePassLen",
      "bFullBleed", "PassCopyPass", "nPassCopyPassLen", "bAttestation", "bDepartmentAdmin", "bEmailNotify",
      "szEmailAddress", "nUserType", "szUserName", "UserPass", "nUserPassLen", "szDepartmentName",
      "DepartmentPass", "nDepartmentPassLen", "szAccessNumber", "bLandscape270", "nDeviceFontLimit", "nEasySetState",
      "szEasySetName", "szHostExeName", "dwHostExeVersion", "dwChecksum"};
  for (const OEMDevField &row : kOEMDevFields)
    EXPECT_EQ(row.inDocument, !notInDocument.contains(row.name)) << row.name;
}

TEST(OEMDevTable, DocumentKeysExpandRecordsElementByElement) {
  const auto &keys = OEMDevDocumentKeys();
  // Index of a key in document order, or -1 if the document does not carry it.
  auto position = [&](std::string_view name) {
    auto it = std::find_if(keys.begin(), keys.end(), [&](const OEMDevDocumentKey &k) { return k.name == name; });
    return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
  };
  EXPECT_EQ(keys.front().name, "bPassthruOff");
  // The last key of record 0 is followed directly by the first key of record 1, so keys go record
  // by record and not member by member.
  EXPECT_EQ(position("PTInfoEach[0].nPaperPrePunched") + 1, position("PTInfoEach[1].szKey"));
  // Document order is not block order here. The separate font arrays are also walked together by
  // index, although all 27 names of the first lie before the second in the block.
  EXPECT_EQ(position("SubTTFontName[0]") + 1, position("bySubPrnFontIndex[0]"));
  EXPECT_EQ(position("SubPrnFontName[26]") + 1, position("SubFontEntryNum"));
  EXPECT_EQ(keys.back().name, "sizServerPaper.cy");
  EXPECT_EQ(position("szUserName"), -1);
  std::set<std::string> unique;
  for (const OEMDevDocumentKey &k : keys) {
    EXPECT_TRUE(unique.insert(k.name).second) << k.name;
    // Turning the key back into text must give the name it is listed under.
    EXPECT_EQ(OEMDevKeyName(k.key), k.name);
  }
}

}  // namespace
