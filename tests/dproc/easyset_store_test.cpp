// The Easy Set store on a demo printer: chunking at 16 KB with the surplus removed, rewrites that land whole or
// leave the former list (a failure injected at every step), damaged blobs, the order table, and a python3
// reader that decodes what was stored without our code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "easyset_store.h"
#include "oemdev_block.h"
#include "easyset_test_support.h"
#include "qvtest.h"
#include "user_key.h"
#include "value_store.h"

namespace easyset_store_test {

namespace fs = std::filesystem;
// The private store lives under a user key built from driver and printer name, while
// LoadEasySetList gets only the handle and must reach the same key. Both names therefore have to
// agree with what InstallEasySetPrinter sets up; the reader test also looks for this driver name
// in each shared record.
constexpr const char16_t *kPrinter = u"Easy Printer";
constexpr const char16_t *kDriver = u"QV RXT410";

// Cuts each UTF-16 unit to one char, so it suits only ASCII text: the entry names compared in the
// order test and the text of failure messages.
std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

class EasySetStore : public testing::Test {
 protected:
  void SetUp() override {
    InstallEasySetPrinter(kPrinter, &printer_);
    // A fatal assertion inside a helper leaves only that helper, so SetUp has to ask for it before
    // it goes on to use the handle.
    if (HasFatalFailure()) return;
    // Whatever the printer's set-up installed starts the tests empty.
    ASSERT_TRUE(WriteEasySetPrinterChunks(printer_, nullptr, 0));
  }
  void TearDown() override {
    // Zero disarms the injected failure, whatever way the test ended, so it cannot strike the
    // writes of the next test.
    qv::stores::FailValueChangeAt(0);
    if (printer_) ClosePrinter(printer_);
  }

  // The stored chunks of a store, read by name straight from the store.
  std::vector<std::vector<BYTE>> PrinterChunks() {
    std::vector<std::vector<BYTE>> chunks;
    // Chunk names count from 1 and the walk stops at the first one missing, so the result is the
    // unbroken run from the start. Surplus left directly after the last valid chunk therefore
    // shows up as extra elements.
    for (int n = 1; n < 60; ++n) {
      char16_t name[32];
      // Pads the number to four digits: 7 gives EasySetData0007 and 12 gives EasySetData0012.
      std::string t = "EasySetData" + std::string(4 - std::to_string(n).size(), '0') + std::to_string(n);
      std::copy(t.begin(), t.end(), name);
      name[t.size()] = 0;
      DWORD type = 0, needed = 0;
      // With no buffer, a value that exists answers ERROR_MORE_DATA and its size; another result
      // means there is no such chunk and ends the walk.
      if (GetPrinterDataW(printer_, name, &type, nullptr, 0, &needed) != ERROR_MORE_DATA) break;
      std::vector<BYTE> data(needed);
      GetPrinterDataW(printer_, name, &type, data.data(), needed, &needed);
      chunks.push_back(data);
    }
    return chunks;
  }
  // The private chunks straight from the user's key.
  std::vector<std::vector<BYTE>> UserChunks() {
    std::vector<std::vector<BYTE>> chunks;
    HKEY key = nullptr;
    EXPECT_EQ(qv::stores::OpenUserRegistryKey(qv::stores::UserKeyPath(kDriver, kPrinter).c_str(), &key),
              ERROR_SUCCESS);
    if (!key) return chunks;
    for (int n = 1; n < 60; ++n) {
      std::string t = "EasySetData" + std::string(4 - std::to_string(n).size(), '0') + std::to_string(n);
      std::u16string name(t.begin(), t.end());
      DWORD type = 0, size = 0;
      // Unlike the printer data call above, a registry size query without a buffer succeeds when
      // the value exists, so here success means there is a chunk to read.
      if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      std::vector<BYTE> data(size);
      RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
      EXPECT_EQ(type, DWORD{REG_BINARY});
      chunks.push_back(data);
    }
    RegCloseKey(key);
    return chunks;
  }
  // Gives 0 both when the key cannot be opened and when the value is missing, so a 0 from here
  // does not prove that a count was stored.
  DWORD UserCount() {
    HKEY key = nullptr;
    DWORD value = 0, size = 4;
    if (qv::stores::OpenUserRegistryKey(qv::stores::UserKeyPath(kDriver, kPrinter).c_str(), &key) != ERROR_SUCCESS)
      return value;
    RegQueryValueExW(key, u"EasySetDataCnt", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return value;
  }
  DWORD PrinterCount() {
    // Starts at a number no test expects, so a count that was never stored cannot pass for the 0
    // that the empty blob must leave.
    DWORD type = 0, needed = 0, value = 0xFFFF;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(u"EasySetDataCnt"), &type, reinterpret_cast<BYTE *>(&value), 4,
                    &needed);
    return value;
  }
  // Makes an entry from the template block without lists. The fixed numbers 0, 1 and 7 come back
  // in the reader test as the fields |0|1|7|, so change them together. The caller appends the
  // entry to a list, and FreeEasySetList then releases it with the others.
  EasySetEntry *Build(const std::u16string &name, const std::u16string &comment = u"") {
    OEMDEV block = GetOEMDevTemplate();
    return BuildEasySetEntry(name.c_str(), comment.c_str(), DefaultRestoreFlags(), 0, 1, 7, printer_, kPrinter,
                             &block, nullptr);
  }

  HANDLE printer_ = nullptr;
};

TEST_F(EasySetStore, ChunksAreSixteenKilobytesAndTheSurplusGoes) {
  struct Case {
    std::size_t bytes;
    std::vector<std::size_t> chunks;
  };
  // Written in this order: each later, shorter blob must leave no chunk of an earlier one behind.
  const Case cases[] = {{3 * 16384 + 5, {16384, 16384, 16384, 5}},
                        {16385, {16384, 1}},
                        {16384, {16384}},
                        {1, {1}},
                        {0, {}}};
  for (const Case &c : cases) {
    std::vector<BYTE> blob(c.bytes);
    // Adding the size shifts the pattern, so each blob differs from the one written before it even
    // where they overlap: the first bytes are 5, 1, 0 and 1 for the four blobs that have any. A
    // chunk that was not rewritten would therefore fail the comparison below.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 7 + c.bytes);
    ASSERT_TRUE(WriteEasySetPrinterChunks(printer_, blob.data(), blob.size())) << c.bytes;
    auto chunks = PrinterChunks();
    ASSERT_EQ(chunks.size(), c.chunks.size()) << c.bytes;
    EXPECT_EQ(PrinterCount(), c.chunks.size());
    std::vector<BYTE> joined;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].size(), c.chunks[i]) << c.bytes << " chunk " << i;
      joined.insert(joined.end(), chunks[i].begin(), chunks[i].end());
    }
    EXPECT_EQ(joined, blob) << c.bytes;
  }
}

// In either store: shared entries in the printer's data, private ones under the user's key.
TEST_F(EasySetStore, AFailedRewriteLeavesTheFormerListWhole) {
  for (const LONG isPrivate : {0, 1}) {
    SCOPED_TRACE(isPrivate ? "private" : "shared");
    auto save = [&](const EasySetList *list) {
      return isPrivate ? SavePrivateEasySets(list, kPrinter, kDriver) : SaveSharedEasySets(list, printer_);
    };
    auto chunks = [&] { return isPrivate ? UserChunks() : PrinterChunks(); };
    auto count = [&] { return isPrivate ? UserCount() : PrinterCount(); };
    EasySetList before;
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(AppendEasySetEntry(&before, Build(u"Old " + std::u16string(1, u'A' + i)), isPrivate));
    // Make the former list span several chunks so the rewrite touches chunks, the count and the surplus.
    std::vector<BYTE> old = EasySetBlob(&before, isPrivate);
    // Adds entries until the blob fills at least three chunks. The names run on from "More 0"
    // through the following characters, so no two entries are alike.
    for (char16_t n = u'0'; old.size() < 3 * kEasySetChunkBytes; ++n) {
      ASSERT_TRUE(AppendEasySetEntry(&before, Build(std::u16string(u"More ") + n), isPrivate));
      old = EasySetBlob(&before, isPrivate);
    }
    ASSERT_TRUE(save(&before));
    const auto stored = chunks();
    EasySetList after;
    ASSERT_TRUE(AppendEasySetEntry(&after, Build(u"New"), isPrivate));
    // Steps of the rewrite: the new chunks, the count, and the surplus chunks removed.
    const std::size_t newChunks =
        (EasySetBlob(&after, isPrivate).size() + kEasySetChunkBytes - 1) / kEasySetChunkBytes;
    // The chunk count above is rounded up: with 16384-byte chunks, 16385 bytes give 2. The rewrite
    // must need fewer chunks than are stored, or the loop would never reach the removal of
    // surplus.
    ASSERT_GT(stored.size(), newChunks);
    // One step for each value changed. With 3 chunks stored and 1 new, that is 1 chunk, 1 count
    // and 2 removals, so k runs from 1 to 4 and each change fails once.
    const int steps = static_cast<int>(newChunks + 1 + (stored.size() - newChunks));
    for (int k = 1; k <= steps; ++k) {
      // Each round relies on the one before having left the old list in place, since it is not
      // saved again; k then counts the changes of this save from its start.
      qv::stores::FailValueChangeAt(k);
      EXPECT_FALSE(save(&after)) << k;
      qv::stores::FailValueChangeAt(0);
      EXPECT_EQ(chunks(), stored) << "failure at step " << k;
      EXPECT_EQ(count(), stored.size());
      EasySetList read;
      if (isPrivate) LoadPrivateEasySets(kPrinter, kDriver, &read);
      else LoadSharedEasySets(printer_, &read);
      // The loader must agree with the raw values: it has to find as many entries as the old list
      // had, where -1 counts shared and private ones together.
      EXPECT_EQ(CountEasySets(&read, -1), CountEasySets(&before, -1)) << k;
      FreeEasySetList(&read);
    }
    // The same save succeeds once nothing is injected, which shows that the failures above came
    // from the injection and not from the new list.
    ASSERT_TRUE(save(&after));
    EXPECT_EQ(chunks().size(), newChunks);
    FreeEasySetList(&before);
    FreeEasySetList(&after);
  }
}

TEST_F(EasySetStore, DamagedBlobsEndTheWalkAndKeepWhatCameBefore) {
  EasySetList good;
  ASSERT_TRUE(AppendEasySetEntry(&good, Build(u"First"), 0));
  ASSERT_TRUE(AppendEasySetEntry(&good, Build(u"Second"), 0));
  const std::vector<BYTE> blob = EasySetBlob(&good, 0);
  // Size in bytes of the first record, header plus body, and so the offset at which the second
  // header begins. The damage functions below use it to hit the second record and leave the first
  // intact.
  const std::size_t first = sizeof(EasySetHeader) + good.head->head.header.textLength;
  struct Case {
    const char *what;
    std::function<void(std::vector<BYTE> &)> damage;
    DWORD kept;
  };
  const Case cases[] = {
      {"whole", [](std::vector<BYTE> &) {}, 2},
      {"second body cut short", [](std::vector<BYTE> &b) { b.resize(b.size() - 2); }, 1},
      {"second header cut short", [&](std::vector<BYTE> &b) { b.resize(first + 100); }, 1},
      {"second length past the blob",
       [&](std::vector<BYTE> &b) {
         // This is 16 short of 2 to the power 32, so a 32-bit sum of offset and length would wrap:
         // 1000 plus this value gives 984, which looks as if it fits. The length has to be
         // compared in a way that survives this.
         DWORD huge = 0xFFFFFFF0u;
         std::memcpy(b.data() + first + offsetof(EasySetHeader, textLength), &huge, 4);
       },
       1},
      {"second magic wrong", [&](std::vector<BYTE> &b) { b[first] = 'X'; }, 1},
      {"first version wrong", [](std::vector<BYTE> &b) { b[4] = 2; }, 0},
  };
  for (const Case &c : cases) {
    std::vector<BYTE> damaged = blob;
    c.damage(damaged);
    EasySetList list;
    AppendEasySetBlob(&list, damaged.data(), damaged.size(), 0);
    // When the first record is the damaged one, nothing is kept although the second is intact: the
    // walk stops at a bad record and does not search for the next good one.
    EXPECT_EQ(CountEasySets(&list, -1), c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(EasySetName(list.head), u"First") << c.what;
    }
    FreeEasySetList(&list);
  }
  // A stored count past what the store can hold reads nothing (and allocates nothing for it).
  ASSERT_TRUE(WriteEasySetPrinterChunks(printer_, blob.data(), blob.size()));
  DWORD count = 0x7FFFFFFF;
  // The chunks just written stay valid and only the count is replaced, so an empty result can come
  // from nothing but the count.
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"EasySetDataCnt"), REG_DWORD,
                            reinterpret_cast<BYTE *>(&count), 4),
            ERROR_SUCCESS);
  EasySetList list;
  LoadSharedEasySets(printer_, &list);
  EXPECT_EQ(CountEasySets(&list, -1), 0u);
  // More records than a list holds stop at 50.
  std::vector<BYTE> many;
  // Sixty copies of one record, all with the same name. The list was just found empty, and the
  // limit is reached only because equal names are not merged on loading.
  for (int i = 0; i < 60; ++i) many.insert(many.end(), blob.begin(), blob.begin() + first);
  AppendEasySetBlob(&list, many.data(), many.size(), 0);
  EXPECT_EQ(CountEasySets(&list, -1), kMaxEasySets);
  FreeEasySetList(&list);
  FreeEasySetList(&good);
}

TEST_F(EasySetStore, PythonReaderDecodesEveryStoredRecord) {
  EasySetList list;
  struct Row {
    std::u16string name, comment;
    LONG isPrivate;
  };
  const Row rows[] = {{u"Proofs", u"draft paper, two-sided", 1},
                      {u"Brochure \u00e9t\u00e9", u"colour \u65e5\u672c", 0},
                      {u"Proofs", u"shared twin", 0},
                      {u"Thirty-one characters long name!", u"", 1}};
  for (const Row &r : rows) ASSERT_TRUE(AppendEasySetEntry(&list, Build(r.name, r.comment), r.isPrivate));
  // Both saves get the whole list of four, and each stores only the entries of its own kind, hence
  // two records in each store below. "Proofs" is in both, so a name identifies an entry only
  // together with its kind.
  ASSERT_TRUE(SaveSharedEasySets(&list, printer_));
  ASSERT_TRUE(SavePrivateEasySets(&list, kPrinter, kDriver));

  const auto privateChunks = UserChunks();

  // Writes the chunks to files and passes them to the reader in order; it prints one line per
  // record. The second call overwrites the files of the first, and any left over do no harm
  // because only this call's files are named as arguments.
  auto decode = [&](const std::vector<std::vector<BYTE>> &chunks) {
    std::string args;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      fs::path p = qvtest::root() / ("chunk" + std::to_string(i));
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the reader opens the file.
      std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(chunks[i].data()),
                                               static_cast<std::streamsize>(chunks[i].size()));
      args += " " + p.string();
    }
    std::string out;
    EXPECT_EQ(qvtest::run("python3 " + (qvtest::source_dir() / "tests/dproc/easyset_reader.py").string() + args, &out),
              0)
        << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  // Encodes one UTF-16 unit at a time, so the rows must keep to characters that need no surrogate
  // pair. U+00E9 takes the two-byte branch and gives C3 A9; U+65E5 takes the three-byte branch and
  // gives E6 97 A5.
  auto toUtf8 = [](const std::u16string &s) {
    std::string out;
    for (char16_t c : s) {
      if (c < 0x80) out += static_cast<char>(c);
      else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else
        out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
  };
  auto shared = decode(PrinterChunks());
  auto own = decode(privateChunks);
  ASSERT_EQ(shared.size(), 2u);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(shared[0].substr(0, shared[0].find("|QV")), toUtf8(u"Brochure \u00e9t\u00e9|colour \u65e5\u672c"));
  EXPECT_EQ(shared[1].substr(0, shared[1].find("|QV")), "Proofs|shared twin");
  EXPECT_EQ(own[0].substr(0, own[0].find("|QV")), "Proofs|draft paper, two-sided");
  // 32 characters given: 31 kept, in the header and in the body alike.
  EXPECT_EQ(own[1].substr(0, own[1].find('|')), "Thirty-one characters long name");
  for (const auto &line : shared) {
    EXPECT_NE(line.find("|QV RXT410|1.2.6|Windows NT x64|"), std::string::npos) << line;
    EXPECT_NE(line.find("|0000000000000000|0|1|7|"), std::string::npos) << line;
    EXPECT_NE(line.find("DriverInfo,EasySetName,OEMDEV"), std::string::npos) << line;
    // The body's own name agrees with the header's.
    EXPECT_EQ(line.substr(line.rfind('|') + 1), line.substr(0, line.find('|'))) << line;
  }
  // Loading reads back the same entries, each from its own store.
  EasySetList read;
  // Both loads add to the same list; the second must keep what the first has put there.
  ASSERT_TRUE(LoadSharedEasySets(printer_, &read));
  ASSERT_TRUE(LoadPrivateEasySets(kPrinter, kDriver, &read));
  ASSERT_EQ(CountEasySets(&read, 0), 2u);
  ASSERT_EQ(CountEasySets(&read, 1), 2u);
  ASSERT_NE(FindEasySetEntry(&read, u"Proofs", 1), nullptr);
  EXPECT_EQ(EasySetComment(FindEasySetEntry(&read, u"Proofs", 0)), u"shared twin");
  EXPECT_EQ(EasySetComment(FindEasySetEntry(&read, u"Proofs", 1)), u"draft paper, two-sided");
  FreeEasySetList(&read);
  FreeEasySetList(&list);
}

TEST_F(EasySetStore, OrderRowsAndTheOrderTable) {
  struct RowCase {
    std::u16string text;
    LONG isPrivate;
    std::u16string name;
  };
  const RowCase rows[] = {{u"1,Proofs", 1, u"Proofs"},
                          {u"0,Default", 0, u"Default"},
                          {u"0,a,b", 0, u"a,b"},
                          {u"Proofs", 0, u""},
                          {u"7,", 1, u""},
                          {u",x", 0, u"x"},
                          {u"1," + std::u16string(40, u'n'), 1, std::u16string(31, u'n')}};
  for (const RowCase &r : rows) {
    // The row is split at its first comma, so "0,a,b" names "a,b". A number other than 0 counts as
    // private, as 7 does, and a missing number as shared. Without a comma the name stays empty,
    // and 40 characters are cut to the 31 that fit before the terminator.
    EasySetOrderRow row = ParseEasySetOrderRow(r.text);
    EXPECT_EQ(row.isPrivate, r.isPrivate) << Narrow(r.text);
    WCHAR name[32];
    std::memcpy(name, row.name, sizeof name);
    EXPECT_EQ(std::u16string(name), r.name) << Narrow(r.text);
  }

  // The list: Default, A (shared), B (private), C (private), A (private).
  EasySetList list;
  // ASSERT_TRUE needs a function returning void and leaves only this lambda, so a failed append
  // does not stop the test itself.
  auto add = [&](const char16_t *name, LONG isPrivate) {
    EasySetEntry *e = Build(name);
    ASSERT_TRUE(AppendEasySetEntry(&list, e, isPrivate));
  };
  add(u"Default", 0);
  // Set by hand while the entry is still the only one and thus the head; LoadEasySetList delivers
  // its own "Default" already marked.
  list.head->builtIn = 1;
  add(u"A", 0);
  add(u"B", 1);
  add(u"C", 1);
  add(u"A", 1);
  auto names = [&] {
    std::string out;
    for (EasySetEntry *e = list.head; e; e = e->next) out += Narrow(EasySetName(e)) + (e->isPrivate ? "p " : "s ");
    return out;
  };
  EasySetOrderTable table;
  for (auto [text, _] : std::initializer_list<std::pair<const char16_t *, int>>{
           {u"1,A", 0}, {u"1,Gone", 0}, {u"Default", 0}, {u"0,Default", 0}, {u"1,C", 0}})
    table.rows[table.count++] = ParseEasySetOrderRow(text);
  // The list starts as "Defaults As Bp Cp Ap". The rows pull out the private A, then Default, then
  // C; the shared A and B follow as they stood.
  ApplyEasySetOrder(table, &list);
  // Named rows first in their order; a row without a comma and one naming no entry match nothing; the rest keep
  // their relative order.
  EXPECT_EQ(names(), "Ap Defaults Cp As Bp ");
  // Moving entries rewrites links in both directions, and names() walks only forward, so the back
  // link is checked here.
  EXPECT_EQ(list.tail->prev->next, list.tail);

  // Saved and read back: every entry, "Default" included; the shared store never holds "Default".
  ASSERT_TRUE(SaveEasySetOrder(&list, kPrinter, kDriver));
  ASSERT_TRUE(SaveSharedEasySets(&list, printer_));
  EasySetOrderTable read;
  ASSERT_TRUE(LoadEasySetOrder(kPrinter, kDriver, &read));
  ASSERT_EQ(read.count, 5);
  EXPECT_EQ(EasySetOrderRowText(read.rows[1]), u"0,Default");
  EXPECT_EQ(EasySetOrderRowText(read.rows[0]), u"1,A");
  EasySetList shared;
  LoadSharedEasySets(printer_, &shared);
  // Two of the five entries are shared, Default and A, and only A may reach the printer's store.
  EXPECT_EQ(CountEasySets(&shared, -1), 1u);
  FreeEasySetList(&shared);

  // A shorter order removes the surplus rows.
  UnlinkEasySetEntry(&list, list.tail);  // the entry is the test's now
  // The tail after the reordering was the private B, so the lookup must find nothing, and four
  // entries remain to be saved.
  EasySetEntry *dropped = FindEasySetEntry(&list, u"B", 1);
  ASSERT_EQ(dropped, nullptr);
  ASSERT_TRUE(SaveEasySetOrder(&list, kPrinter, kDriver));
  ASSERT_TRUE(LoadEasySetOrder(kPrinter, kDriver, &read));
  EXPECT_EQ(read.count, 4);
  HKEY key = nullptr;
  ASSERT_EQ(qv::stores::OpenUserRegistryKey(qv::stores::UserKeyPath(kDriver, kPrinter).c_str(), &key), ERROR_SUCCESS);
  // Looks in the key itself for the fifth row, the first one past the new order, so the check does
  // not depend on how the loader finds its end.
  EXPECT_NE(RegQueryValueExW(key, u"EasySetOrder05", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  FreeEasySetList(&list);
}

TEST_F(EasySetStore, TheSheetListStartsWithDefaultAndFollowsTheOrder) {
  EasySetList stored;
  ASSERT_TRUE(AppendEasySetEntry(&stored, Build(u"Shared One"), 0));
  ASSERT_TRUE(AppendEasySetEntry(&stored, Build(u"Mine"), 1));
  ASSERT_TRUE(SaveSharedEasySets(&stored, printer_));
  ASSERT_TRUE(SavePrivateEasySets(&stored, kPrinter, kDriver));
  // The caller owns the result: FreeEasySetList releases the entries, and the list object itself
  // still has to be deleted afterwards.
  EasySetList *list = LoadEasySetList(printer_);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(CountEasySets(list, -1), 3u);
  EXPECT_EQ(EasySetName(list->head), u"Default");
  EXPECT_EQ(list->head->builtIn, 1);
  EXPECT_EQ(list->head->head.header.fixed, 1);
  EXPECT_EQ(EasySetName(list->tail), u"Mine");
  // Reordered with Default last and saved, the next list follows.
  EasySetEntry *def = list->head;
  UnlinkEasySetEntry(list, def);
  // Unlinking leaves the entry alive, so the same one goes back in at the tail. Default, Shared
  // One, Mine becomes Shared One, Mine, Default, and a fresh load has to reproduce that from the
  // saved order.
  AppendEasySetEntry(list, def, 0);
  ASSERT_TRUE(SaveEasySetOrder(list, kPrinter, kDriver));
  FreeEasySetList(list);
  delete list;
  list = LoadEasySetList(printer_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(EasySetName(list->head), u"Shared One");
  EXPECT_EQ(EasySetName(list->tail), u"Default");
  FreeEasySetList(list);
  delete list;
  FreeEasySetList(&stored);
}

}  // namespace easyset_store_test
