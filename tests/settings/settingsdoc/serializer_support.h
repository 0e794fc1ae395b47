// What the serializer tests share: the demo model's default block with chosen settings, a record with lists
// of every kind, and document helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "default_support.h"
#include "ini_doc_support.h"
#include "oemdev_access.h"
#include "qvtest.h"
#include "settings_serializer.h"

// Reads the text as little-endian UTF-16, one byte pair at a time, so the field needs no
// alignment. Nothing bounds the loop but a zero unit, so the field at the offset must be
// terminated.
inline std::u16string HeaderText(const EasySetHeader &header, std::size_t offset) {
  const BYTE *at = reinterpret_cast<const BYTE *>(&header) + offset;
  std::u16string out;
  for (;; at += 2) {
    // The low byte comes first: bytes 0x50 0x00 give 0x0050, the letter P.
    char16_t c = static_cast<char16_t>(at[0] | at[1] << 8);
    if (!c) return out;
    out += c;
  }
}

// Copies the units without a terminator and without checking for room. The target must be large
// enough and already zeroed, so that the zero after the text is there: "DD-SETTING" writes 20
// bytes and relies on the next two.
inline void PutText(BYTE *at, std::u16string_view text) { std::memcpy(at, text.data(), text.size() * 2); }

// The first field in which two blocks differ, by its document key.
inline void ExpectSameBlock(const OEMDEV &got, const OEMDEV &want) {
  const BYTE *a = reinterpret_cast<const BYTE *>(&got), *b = reinterpret_cast<const BYTE *>(&want);
  // The comparison runs over raw bytes, so bytes that belong to no document key must match too.
  for (std::size_t i = 0; i < sizeof(OEMDEV); ++i) {
    if (a[i] == b[i]) continue;
    // Stays "?" when the differing byte lies in none of the known fields.
    std::string field = "?";
    for (const OEMDevField &f : kOEMDevFields)
      for (unsigned e = 0; e < f.elements; ++e)
        if (i >= f.offsetOf(e) && i < f.offsetOf(e) + f.size()) field = OEMDevKeyName({&f, e});
    ADD_FAILURE() << "blocks differ at byte " << i << " (" << field << "): " << int(a[i]) << " != " << int(b[i]);
    // Stops at the first difference, so one wrong field gives one failure and not one for each of
    // its bytes.
    return;
  }
}

// Compares whole elements bytewise. The assertion on the counts returns from this function only,
// so the caller goes on with its next list. With both counts zero neither pointer is touched, and
// null arrays are accepted.
template <class T>
void ExpectSameArray(const T *got, DWORD gotCount, const T *want, DWORD wantCount, const char *what) {
  ASSERT_EQ(gotCount, wantCount) << what;
  for (DWORD i = 0; i < gotCount; ++i) EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(T)), 0) << what << " " << i;
}

// The arguments are not interchangeable: a record that was read must have a list for each of the
// ten sheets, while the wanted record may have null there.
inline void ExpectSameLists(const EasySetRecord &got, const EasySetRecord &want) {
  for (int n = 0; n < 10; ++n) {
    const auto *a = got.interSheets[n], *b = want.interSheets[n];
    ASSERT_NE(a, nullptr) << n;
    // A sheet the wanted record lacks must have been read as a list without pages.
    if (!b) {
      EXPECT_EQ(a->page_count, 0u) << n;
      continue;
    }
    EXPECT_EQ(std::memcmp(a->name, b->name, sizeof a->name), 0) << n;
    EXPECT_EQ(std::memcmp(a->tab_settings, b->tab_settings, sizeof a->tab_settings), 0) << n;
    ExpectSameArray(a->entries, a->page_count, b->entries, b->page_count, "inter-sheet entries");
  }
  const ModelInfo *model = GetDevModeModel().info;
  // Overlay types 1 and 2 identify a form by its path, other types by its names and source type,
  // so only that half is compared. The model set now must be the one the document was written and
  // read with.
  bool paths = model && (model->Overlay_DlgType == 1 || model->Overlay_DlgType == 2);
  // An assertion and not an expectation, since the loop indexes both form arrays by one count.
  ASSERT_EQ(got.formCount, want.formCount);
  for (DWORD i = 0; i < got.formCount; ++i) {
    if (paths) {
      EXPECT_EQ(std::memcmp(got.forms[i].szPath, want.forms[i].szPath, sizeof got.forms[i].szPath), 0) << i;
    } else {
      EXPECT_STREQ(got.forms[i].szFname, want.forms[i].szFname);
      EXPECT_STREQ(got.forms[i].szFormName, want.forms[i].szFormName);
      EXPECT_EQ(got.forms[i].dwSrcType, want.forms[i].dwSrcType);
    }
  }
  ExpectSameArray(got.publicWatermarks, got.publicCount, want.publicWatermarks, want.publicCount, "public");
  ExpectSameArray(got.privateWatermarks, got.privateCount, want.privateWatermarks, want.privateCount, "private");
  ExpectSameArray(got.watermarkOrder, got.orderCount, want.watermarkOrder, want.orderCount, "order");
  EXPECT_EQ(std::memcmp(&got.customPaper, &want.customPaper, sizeof got.customPaper), 0);
  EXPECT_EQ(got.excelJobCtrl, want.excelJobCtrl);
  // The device-option block keeps its bytes that no document carries: compare what documents do.
  const DeviceOptionBlock &a = got.deviceOptions, &b = want.deviceOptions;
  EXPECT_EQ(a.OptionCount, b.OptionCount);
  EXPECT_EQ(std::memcmp(a.Option, b.Option, sizeof a.Option), 0);
  for (int t = 0; t < 10; ++t) {
    EXPECT_EQ(a.SourceTray[t].PaperSize, b.SourceTray[t].PaperSize) << t;
    EXPECT_EQ(a.SourceTray[t].PaperColor, b.SourceTray[t].PaperColor) << t;
    EXPECT_EQ(a.SourceTray[t].PaperPrePunched, b.SourceTray[t].PaperPrePunched) << t;
  }
  EXPECT_EQ(std::memcmp(a.IPAddress, b.IPAddress, sizeof a.IPAddress), 0);
  EXPECT_EQ(a.AutoAcquisition, b.AutoAcquisition);
  EXPECT_EQ(a.Tallyview, b.Tallyview);
  EXPECT_EQ(a.HardSecurityMode, b.HardSecurityMode);
}

// A record holding lists of every kind over `block`; it owns them.
struct FilledRecord {
  // The block is only pointed to and must outlive this object. The record starts zeroed, which
  // gives the texts put into it their terminators.
  explicit FilledRecord(OEMDEV *block) {
    record.block = block;
    EasySetHeader &h = record.header;
    std::memcpy(h.magic, "VQES", 4);
    h.version = 1;
    auto *hb = reinterpret_cast<BYTE *>(&h);
    PutText(hb + offsetof(EasySetHeader, name), u"DD-SETTING");
    PutText(hb + offsetof(EasySetHeader, model), u"QV RXT410");
    PutText(hb + offsetof(EasySetHeader, driverVersion), u"1.2.6");
    PutText(hb + offsetof(EasySetHeader, system), u"Windows NT x64");
    PutText(hb + offsetof(EasySetHeader, language), u"EN-US");
    // Numbers run from 1 to 10. Sheets 2 to 10 get empty lists and sheet 1 gets two pages, so both
    // shapes go through the serializer.
    for (int n = 2; n <= 10; ++n) AddInterSheet(n, u"", 0);
    AddInterSheet(1, u"Chapters", 2);
    // LPTR zeroes the memory, which ends the texts put in below. Forms and watermarks come from
    // LocalAlloc but inter-sheet lists from new; FreeEasySetRecord releases them all, so keep each
    // with its own allocator.
    record.forms = static_cast<EasySetForm *>(LocalAlloc(LPTR, 2 * sizeof(EasySetForm)));
    record.formCount = 2;
    // Each form gets both a path and a device name, so the same record serves either overlay type.
    PutText(reinterpret_cast<BYTE *>(record.forms[0].szPath), u"C:\\Forms\\letter head.vfo");
    PutText(reinterpret_cast<BYTE *>(record.forms[1].szPath), u"C:\\Forms\\invoice.vfo");
    std::strcpy(record.forms[0].szFname, "DEVFORM1");
    std::strcpy(record.forms[1].szFname, "DEVFORM2");
    std::strcpy(record.forms[1].szFormName, "Invoice \xe9");
    record.forms[1].dwSrcType = 2;
    record.publicWatermarks = Watermarks(2, "PUB");
    record.publicCount = 2;
    record.privateWatermarks = Watermarks(1, "PRIV");
    record.privateCount = 1;
    // Room for three entries of 100 bytes each; the loop below indexes by the struct, so the two
    // sizes must agree.
    record.watermarkOrder = static_cast<qv::stores::WatermarkOrderEntry *>(LocalAlloc(LPTR, 3 * 100));
    record.orderCount = 3;
    const char *keys[3] = {"PUB1", "PRIV1", "PUB2"};
    for (int i = 0; i < 3; ++i) {
      std::strcpy(record.watermarkOrder[i].szKey, keys[i]);
      // Entries 0 and 2 are public and entry 1 is private, in step with the keys PUB1, PRIV1 and
      // PUB2.
      record.watermarkOrder[i].bPublic = i != 1;
      PutText(reinterpret_cast<BYTE *>(record.watermarkOrder[i].szName), u"Order name");
    }
    DeviceOptionBlock &o = record.deviceOptions;
    o.OptionCount = 5;
    // Gives 1, 4, 7, 10 and 13, all different, so that a shifted or swapped option shows.
    for (int i = 0; i < 5; ++i) o.Option[i] = i * 3 + 1;
    for (int t = 0; t < 10; ++t) {
      o.SourceTray[t].PaperSize = static_cast<SHORT>(9 + t);
      // Sizes run from 9 to 18 and colours from 0 down to -9, so no two trays look alike.
      o.SourceTray[t].PaperColor = -t;
      o.SourceTray[t].PaperPrePunched = t & 1;
    }
    o.AutoAcquisition = 1;
    o.CustomAcquisition = 2;
    PutText(reinterpret_cast<BYTE *>(o.IPAddress), u"192.0.2.7");
    o.EMFSpool = 1;
    o.HardSecurityMode = -1;
    o.Tallyview = 200;
    record.customPaper.count = 2;
    for (int i = 0; i < 2; ++i) {
      auto &e = record.customPaper.entries[i];
      // The quotes in the second name make the document escape them.
      PutText(reinterpret_cast<BYTE *>(e.name), i ? u"Wide \"poster\"" : u"Slip");
      e.width = 100000 + i;
      e.length = 200000;
      e.left = e.top = 4200;
      // For the first paper this leaves the same 4200 on each side: 100000 - 4200 across and
      // 200000 - 4200 down.
      e.right = 95800;
      e.bottom = 195800;
      e.paper_id = static_cast<int16_t>(512 + i);
      e.in_inches = static_cast<int16_t>(i);
    }
    record.excelJobCtrl = 1;
  }
  ~FilledRecord() { FreeEasySetRecord(&record); }

  // Puts a new list in slot number - 1, so the number must be from 1 to 10. The name is copied
  // without a terminator into a zeroed array and must be shorter than it.
  void AddInterSheet(int number, std::u16string_view name, DWORD pages) {
    auto *list = new qv::stores::InterSheetList{};
    std::copy(name.begin(), name.end(), list->name);
    list->page_count = pages;
    // The parentheses zero the entries; without pages the pointer stays null.
    list->entries = pages ? new qv::stores::InterSheetPageEntry[pages]() : nullptr;
    for (DWORD p = 0; p < pages; ++p) {
      BYTE *e = list->entries[p].bytes;
      PutText(e, p ? u"3-5,9" : u"1");
      e[66] = static_cast<BYTE>(p + 1);                 // nPrintType
      e[74] = 0xfe, e[75] = 0xff;                        // nStaple -2
      PutText(e + 86, u"Tab \"text\"\r\nline two");      // TabText.szText
      PutText(e + 488, u"Arial");                        // TabText.szFontName
      e[564] = static_cast<BYTE>(p);                     // nIndex
    }
    for (int i = 0; i < 9; ++i) list->tab_settings[i] = 100 * i - 50;
    // Releases the list the slot already holds, so a test can replace a sheet that the constructor
    // filled.
    qv::stores::FreeInterSheetList(record.interSheets[number - 1]);
    record.interSheets[number - 1] = list;
  }

  static qv::stores::WatermarkRecord *Watermarks(int count, const char *prefix) {
    auto *list = static_cast<qv::stores::WatermarkRecord *>(LocalAlloc(LPTR, count * 449));
    for (int i = 0; i < count; ++i) {
      // Numbered from 1, giving PUB1, PUB2 and PRIV1, the keys the order list refers to.
      std::snprintf(list[i].szKey, sizeof list[i].szKey, "%s%d", prefix, i + 1);
      auto *r = reinterpret_cast<BYTE *>(&list[i]);
      PutText(r + offsetof(qv::stores::WatermarkRecord, szWmkTitle), u"Title 'quoted'");
      PutText(r + offsetof(qv::stores::WatermarkRecord, szWmkStr), u"CONFIDENTIAL\\ONLY");
      PutText(r + offsetof(qv::stores::WatermarkRecord, szFontName), u"Arial");
      // Above 32767, so handling it as a signed 16-bit number would change it.
      list[i].wSize = 60000;
      list[i].nAngle = -45;
      list[i].crColor = 0x00ff8000;
      list[i].bMultiStamp = 1;
    }
    return list;
  }

  EasySetRecord record{};
};

class SerializerTest : public ::testing::Test {
 protected:
  // Only a pointer to the model is installed, so a test can change a field of it later and the
  // serializer sees the new value. Type 1 makes forms go by path.
  void SetUp() override {
    model.Overlay_DlgType = 1;
    DevModeModel m;
    m.info = &model;
    SetDevModeModel(m);
  }
  // Drops the global pointer before the model it points to is destroyed with the fixture.
  void TearDown() override { SetDevModeModel({}); }

  // The demo model's default block with settings of every type chosen away from their defaults.
  OEMDEV ChosenBlock() {
    VmdFile *file = VmdOpenFile((qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string().c_str());
    EXPECT_NE(file, nullptr);
    auto built = BuildOver(file, "A4");
    VmdCloseFile(file);
    OEMDEV b = built->block;
    b.nOrientation = 2;
    b.nPaperSize = 8;
    b.rcMargin.left = 50;
    b.nCopies = 999;
    b.PTInfoEach[3].nValue = 5;
    std::strcpy(b.PTInfoEach[3].szKey, "Thick\xe9");
    b.nColorMode = 1;
    b.nDuplex = 2;
    b.nOutputMethod = 3;
    // This flag, bCopyProtect and sizOutPaper are set here although a read does not give them
    // back; ExpectedAfterRead names what comes back instead.
    b.bPPTRmvWhiteBkg = 1;
    b.nOutPaperSize = 357;
    b.sizOutPaper = {1000, 2000};
    b.bCopyProtect = 1;
    b.nCSE_CopyProtectOp = 2;
    EXPECT_TRUE(SetOEMDevInt(b, "WmkInfo.wSize", 65535));
    EXPECT_TRUE(SetOEMDevInt(b, "ColorAdjustMFP.OthersAll.nSmoothing", -3));
    // Quotes, a backslash and a line break in one text, so that the document's escaping is put to
    // work.
    EXPECT_TRUE(SetOEMDevWide(b, *ParseOEMDevKey("WmkInfo.szWmkStr"), u"Say \"no\" \\ or\r\nnot"));
    EXPECT_TRUE(SetOEMDevWide(b, *ParseOEMDevKey("szChapterPage"), u"1,3-5"));
    EXPECT_TRUE(SetOEMDevAnsi(b, *ParseOEMDevKey("SubTTFontName[2]"), "Times 'New'"));
    return b;
  }

  // Writes device settings or an Easy Set from the same record; the returned Doc owns the
  // document. A failed write is reported but the document is still returned.
  Doc Write(EasySetRecord &record, bool device) {
    Doc doc(IniDocCreate());
    EXPECT_TRUE(device ? SerializeDeviceSettings(kSerializeWrite, doc.get(), &record)
                       : SerializeEasySet(kSerializeWrite, doc.get(), &record));
    return doc;
  }

  // Must stay declared before the reference below, which is initialised from it. The model's
  // fields start zeroed.
  std::unique_ptr<ModelInfo> modelStorage = std::make_unique<ModelInfo>();
  ModelInfo &model = *modelStorage;
};

// Turns /tmp/golden.ini into Z:\tmp\golden.ini, Z: being the drive under which Wine shows the Unix
// root. Each byte becomes one unit, which suits ASCII paths only.
inline std::u16string WindowsPath(const std::filesystem::path &path) {
  std::string text = "Z:" + path.string();
  for (char &c : text)
    if (c == '/') c = '\\';
  return std::u16string(text.begin(), text.end());
}
