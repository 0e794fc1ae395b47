// The constraint table over the demo model, the binding lines against the block's fields, the expression
// evaluation, and whole passes on a real page whose procedure calls DoConstraints as a page does.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "constraint_codes.h"
#include "constraint_engine.h"
#include "context_fixture.h"
#include "message_texts.h"
#include "oemdev_fields.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "vmdc.h"

namespace {

// Puts a slash-separated path into drive-letter form: /a/b becomes Z:\a\b. The path has to be
// absolute, since without the leading slash the result would be relative to the current directory
// of Z:.
std::u16string EnginePath(const std::filesystem::path &p) {
  std::u16string s = u"Z:" + p.u16string();
  for (char16_t &c : s)
    if (c == u'/') c = u'\\';
  return s;
}

// Reads at most 32 characters, so a key that fills its field without a terminator is still safe to
// compare. The cast keeps the low byte of each character, which is enough for ASCII keys.
std::string FeatureKey(const WCHAR *w) {
  std::string s;
  for (int i = 0; i < 32 && w[i]; ++i) s.push_back(static_cast<char>(w[i]));
  return s;
}

// The demo model's lists and texts with the given rules (or the demo's own rule file).
struct Tables {
  // Filled by the constructor in dependency order: the option list is built from the model, and
  // the constraint tables from both. Null rules select the demo's rule file, otherwise the text is
  // compiled in memory.
  ModelInfo *model = nullptr;
  DeviceOptionFeature *options = nullptr;
  explicit Tables(const std::string *rules = nullptr) {
    VmdFile *d = VmdOpenFile(reinterpret_cast<LPCWSTR>(EnginePath(qvtest::driver_dir() / "QVPDRJ1D.VMD").c_str()));
    model = BuildModelInfo(d);
    qv::stores::VmdLoadTextPools(d);
    options = BuildDeviceOptionList(d, model);
    VmdCloseFile(d);
    // Declared outside the branch so that the compiled bytes outlive c, which is opened over them
    // and still has to be read by SetUpConstraintTables.
    std::vector<std::byte> bytes;
    VmdFile *c;
    if (rules) {
      bytes = qv::vmdc::CompileFixture(*rules, qv::vmdc::FileKind::Constraint);
      c = VmdOpenMemory(bytes);
    } else {
      c = VmdOpenFile(reinterpret_cast<LPCWSTR>(EnginePath(qvtest::driver_dir() / "QVPDRJ1C.VMD").c_str()));
    }
    SetUpConstraintTables(c, model, options);
    VmdCloseFile(c);
  }
  // Releases in the reverse of the build order, because the constraint tables were set up from the
  // option list and the model.
  ~Tables() {
    TearDownConstraintTables();
    FreeDeviceOptionList(options);
    FreeModelInfo(model);
  }
  // Returns the index of the first entry with this key, or -1 when there is none. Callers that
  // index pEntries with the result need a key that is known to exist.
  LONG Entry(const char *key) {
    ConstraintTableState &t = ProcessConstraintTable();
    for (LONG i = 0; i < t.nEntries; ++i)
      if (FeatureKey(t.pEntries[i].szFeature) == key) return i;
    return -1;
  }
};

TEST(ConstraintTable, DemoModelEntries) {
  Tables tables;
  ConstraintTableState &t = ProcessConstraintTable();
  ASSERT_NE(t.pEntries, nullptr);
  EXPECT_EQ(FeatureKey(t.pEntries[FindConstraintEntry(1003)].szFeature), "MediaType");
  EXPECT_EQ(t.pEntries[FindConstraintEntry(1025)].anDialogs[0], 116);
  EXPECT_EQ(FeatureKey(t.pEntries[FindConstraintEntry(1025)].szFeature), "Nup_op");
  EXPECT_EQ(tables.Entry("NME_Type"), -1);  // the demo has no numbering
  EXPECT_NE(tables.Entry("HF_Type"), -1);
  // The option list ends at an item with an empty key. The sum of the bExpanded flags has to equal
  // its length, so a device option without an expanded entry, or a surplus one, shows up here.
  LONG expanded = 0, options = 0;
  for (LONG i = 0; i < t.nEntries; ++i) expanded += t.pEntries[i].bExpanded;
  for (const DeviceOptionFeature *o = tables.options; o && o->szKey[0]; ++o) ++options;
  EXPECT_EQ(expanded, options);
  EXPECT_GT(options, 0);
  // A check box without a model list still resolves its On/Off options; "DefaultPaper" the default paper.
  EXPECT_EQ(OptionValueFromIndex(tables.Entry("Collate"), OptionIndexFromName(u"CollateOff", tables.Entry("Collate"))), 0);
  // Names resolve in two steps, name to option index and index to stored value, and both steps
  // need the same entry.
  EXPECT_EQ(OptionValueFromIndex(tables.Entry("Staple"), OptionIndexFromName(u"On", tables.Entry("Staple"))), 1);
  LONG paper = tables.Entry("PaperSize");
  EXPECT_EQ(OptionValueFromIndex(paper, OptionIndexFromName(u"DefaultPaper", paper)), 9);
  EXPECT_EQ(OptionIndexFromName(u"NoSuchPaper", paper), kOptionNotFound);
}

// A binding line gives a field and a value type separately. If their widths differed, a store
// through the bound pointer would touch neighbouring bytes or leave part of the field stale.
TEST(ConstraintTable, EveryBindingLineFitsItsField) {
  for (const BindingLine &l : BindingLines()) {
    SCOPED_TRACE(std::string(l.feature));
    const OEMDevField *f = FindOEMDevField(l.field);
    ASSERT_NE(f, nullptr) << l.field;
    EXPECT_EQ(f->size(), ValueTypeWidth(l.type));
  }
}

// Stores -2 through each writable bound entry, reads it back, and compares the block byte by byte
// with a copy taken before the store.
TEST(ConstraintTable, BoundFieldsReadAndWriteOnlyTheirBytes) {
  Tables tables;
  ConstraintTableState &t = ProcessConstraintTable();
  OEMDEV block = GetOEMDevTemplate();
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  LONG bound = 0;
  for (LONG i = 0; i < t.nEntries; ++i) {
    ConstraintEntry &e = t.pEntries[i];
    if (!e.pField || e.bReadOnly) continue;
    ++bound;
    SCOPED_TRACE(FeatureKey(e.szFeature));
    // The entry holds a raw pointer into the block. Its distance from the start gives the byte
    // range the store may change, and the range is checked before anything is written.
    size_t at = static_cast<BYTE *>(e.pField) - reinterpret_cast<BYTE *>(&block);
    size_t width = ValueTypeWidth(e.nValueType);
    ASSERT_LE(at + width, sizeof block);
    OEMDEV before = block;
    StoreConstraintValue(i, e.pField, -2);
    // What -2 becomes after the round trip: four-byte fields and types 5 and 9 keep the sign, type
    // 6 comes back as 0xFFFE (65534), and the remaining types as 0xFE (254).
    LONG want = width == 4 || e.nValueType == 5 || e.nValueType == 9 ? -2 : e.nValueType == 6 ? 0xFFFE : 0xFE;
    EXPECT_EQ(ReadConstraintValue(e.pField, i), want);
    const BYTE *a = reinterpret_cast<const BYTE *>(&before), *b = reinterpret_cast<const BYTE *>(&block);
    for (size_t k = 0; k < sizeof block; ++k)
      if (k < at || k >= at + width) {
        ASSERT_EQ(a[k], b[k]) << "byte " << k;
      }
    // Restored by assignment in place, so the bound pointers stay valid and the next entry starts
    // from the same bytes.
    block = before;
  }
  // Entries without a field or marked read-only are skipped above, so this floor stops the loop
  // from passing with almost nothing bound.
  EXPECT_GT(bound, 150);
  // The unit switch moves the shift entries without touching the values.
  LONG front = tables.Entry("BindShift_Front");
  BYTE *bytes = reinterpret_cast<BYTE *>(&block);
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  EXPECT_EQ(t.pEntries[front].pField, bytes + 2424);
  // Byte 2423 is the switch: the front shift binds at 2424 before it is set and at 2428 once it is
  // 1. The pointers follow when the entries are bound again.
  bytes[2423] = 1;
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  EXPECT_EQ(t.pEntries[front].pField, bytes + 2428);
  // Both brightness entries bind the monochrome field on every model; a forced colour is stored whole.
  EXPECT_EQ(t.pEntries[tables.Entry("ColAdj_Brightness")].pField, bytes + 3322);
  LONG color = tables.Entry("WM_Color");
  // The value has three non-zero bytes, so a store through a one- or two-byte type would lose part
  // of it.
  StoreConstraintValue(color, t.pEntries[color].pField, 0x00123456);
  EXPECT_EQ(ReadConstraintValue(bytes + 2934, color), 0x00123456);
}

// The tray number at offset 120 picks the record that MediaType binds to. Tray 7 gives offset 161;
// tray 258 gives 204 + 43 = 247, which is 161 plus two steps of 43. The entries are bound again
// after each change of tray.
TEST(ConstraintTable, PositionsPastTheRecordsBindNothing) {
  Tables tables;
  ConstraintTableState &t = ProcessConstraintTable();
  OEMDEV block = GetOEMDevTemplate();
  BYTE *bytes = reinterpret_cast<BYTE *>(&block);
  SHORT tray = 258;  // Tray 2: the second record after the automatic tray
  std::memcpy(bytes + 120, &tray, 2);
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  EXPECT_EQ(t.pEntries[tables.Entry("MediaType")].pField, bytes + 204 + 43);
  tray = 7;
  std::memcpy(bytes + 120, &tray, 2);
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  EXPECT_EQ(t.pEntries[tables.Entry("MediaType")].pField, bytes + 161);
  tray = 999;  // not a tray of the model
  std::memcpy(bytes + 120, &tray, 2);
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  EXPECT_EQ(t.pEntries[tables.Entry("MediaType")].pField, nullptr);
}

// Tokens are in postfix order: a plain number pushes the item at that index, an operator combines
// the two values on top, and kTokenEnd closes the expression.
struct ExpressionCase {
  const char *what;
  std::vector<LONG> tokens;
  std::vector<LONG> items;
  LONG want;
};

TEST(ConstraintExpression, Cases) {
  using namespace qv::cst;
  // Pushes item 0 twenty-one times. That item is true, so the expected 0 shows that the expression
  // is rejected for its depth and not evaluated to false.
  std::vector<LONG> overflow(21, 0);
  overflow.push_back(kTokenEnd);
  // Malformed input yields 0, so a damaged rule does not apply. The nested case runs as (0 or 1) =
  // 1, then 1 and item 2, which is 1, giving 1.
  const ExpressionCase cases[] = {
      {"one item", {0, kTokenEnd}, {1}, 1},
      {"and", {0, 1, kTokenAnd, kTokenEnd}, {1, 0}, 0},
      {"or", {0, 1, kTokenOr, kTokenEnd}, {1, 0}, 1},
      {"nested", {0, 1, kTokenOr, 2, kTokenAnd, kTokenEnd}, {0, 1, 1}, 1},
      {"no end", {0}, {1}, 0},
      {"pops an empty stack", {0, kTokenAnd, kTokenEnd}, {1}, 0},
      {"a 21st value", overflow, {1}, 0},
      {"an item the rule lacks", {3, kTokenEnd}, {1}, 0},
      {"nothing", {}, {}, 0},
  };
  for (const ExpressionCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EvaluateRuleExpression(c.tokens.data(), static_cast<LONG>(c.tokens.size()), c.items.data(),
                                     static_cast<LONG>(c.items.size())),
              c.want);
  }
}

// The page: its procedure writes the working block as a page does and runs a pass after each change.
struct Page {
  SheetStateHolder sheet;
  HWND dialog = nullptr;
  // Result of the latest pass started by Proc. Passes that a test starts by calling DoConstraints
  // itself do not change it.
  int last = -1;
  OEMDEV &block() { return sheet.state->workingRecord.devmode.block; }
  // Gives a reference into the live block, so assigning to it changes what the next pass sees. The
  // offset is not range-checked.
  BYTE &byteAt(size_t at) { return reinterpret_cast<BYTE *>(&block())[at]; }
  // Copied with memcpy because the tests also use odd offsets such as 161, where a SHORT pointer
  // would be misaligned.
  SHORT shortAt(size_t at) { SHORT v; std::memcpy(&v, &byteAt(at), 2); return v; }
  void setShort(size_t at, SHORT v) { std::memcpy(&byteAt(at), &v, 2); }
  DeviceOptionBlock &options() { return sheet.state->workingRecord.settings.Options; }
  SheetUiState *ui() { return GetSheetUiState(&sheet.ctx); }

  static INT_PTR CALLBACK Proc(HWND d, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
      // The creation parameter is the sheet context. It has to be in DWLP_USER before the first
      // command arrives, because the command branch reads it from there.
      SetWindowLongPtrW(d, DWLP_USER, static_cast<LONG_PTR>(l));
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto *ctx = reinterpret_cast<SheetContext *>(GetWindowLongPtrW(d, DWLP_USER));
    Page *page = reinterpret_cast<Page *>(GetPropW(d, u"page"));
    // The page property is set after CreateDialogParamW returns, so commands sent while the dialog
    // is being created end here without a pass.
    if (!ctx || !page) return FALSE;
    int id = LOWORD(w), code = HIWORD(w);
    HWND c = reinterpret_cast<HWND>(l);
    if (code == CBN_SELCHANGE) {
      LRESULT sel = SendMessageW(c, CB_GETCURSEL, 0, 0);
      // The stored value is the item data and not the list position: picking index 1 in combo 1000
      // writes 11 to the block.
      LONG v = static_cast<LONG>(SendMessageW(c, CB_GETITEMDATA, sel, 0));
      if (id == 1138) page->byteAt(603) = static_cast<BYTE>(v);
      if (id == 1000) page->setShort(66, static_cast<SHORT>(v));
    } else if (code == BN_CLICKED && id == 1014) {
      page->byteAt(600) = IsDlgButtonChecked(d, 1014) == BST_CHECKED;
    } else {
      return FALSE;
    }
    // The block is updated before the pass, so the rules judge the new value. The control id tells
    // the engine which setting the user changed, where the tests pass 0 for a plain refresh.
    page->last = DoConstraints(0, d, 0, id, -1);
    return TRUE;
  }

  void fill(int id, std::initializer_list<std::pair<const char16_t *, LONG>> items) {
    HWND c = GetDlgItem(dialog, id);
    for (auto &[text, value] : items) {
      // The returned index is used for the item data, so text and value stay paired even if the
      // list sorts its strings.
      LRESULT i = SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendMessageW(c, CB_SETITEMDATA, i, value);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so filling a list does not start a pass.
    SendMessageW(c, CB_SETCURSEL, 0, 0);
  }

  Page() {
    qv::ui_test::reset();
    options().DisplayConstMsg = 1;
    byteAt(600) = 1;  // collate
    byteAt(603) = 0;  // normal print
    dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), nullptr, Proc,
                                reinterpret_cast<LPARAM>(&sheet.ctx));
    EXPECT_NE(dialog, nullptr);
    // Gives the window the number 100, the dialog number the tests hand to IsControlRestricted for
    // this page.
    SetWindowLongPtrW(dialog, GWLP_ID, 100);
    SetPropW(dialog, u"page", this);
    ShowWindow(dialog, SW_SHOW);
    fill(1138, {{u"Normal Print", 0}, {u"Hold Print", 1}, {u"Private Print", 2}});
    fill(1000, {{u"A4", 9}, {u"A5", 11}, {u"Custom", 256}});
    // Brings the check box in line with byte 600. CheckDlgButton sends no BN_CLICKED, so no pass
    // runs yet.
    CheckDlgButton(dialog, 1014, BST_CHECKED);
    SetDlgItemInt(dialog, 1011, 1, FALSE);
  }
  // The window goes first, while the sheet member that its context pointer refers to still exists.
  ~Page() {
    DestroyWindow(dialog);
    qv::ui_test::reset();
  }
  // The assertion leaves this helper and not the calling test, so after a failed pick the test
  // goes on to its own checks.
  void choose(int id, int index) { ASSERT_TRUE(qv::ui_test::choose_combo_item(GetDlgItem(dialog, id), index)); }
  bool enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
};

// While JobRetention equals RetentionSecure, which the tests reach with byte 603 at 2, Collate is
// forced to CollateOff after a question built with message 4. "value 0" pushes the first
// condition, and "value end" closes the expression.
const std::string kForceCollate =
    "rule forcing first=Collate,\"\",0 second=Collate,CollateOff,0\n"
    "cond JobRetention RetentionSecure eq\nvalue 0\nvalue end\naction ask 4\n";

TEST(ConstraintPass, AnnouncedChangeAsksAndYesForcesBlockAndControl) {
  // Declared before the page so that it is destroyed after it: the dialog is gone before the
  // constraint tables are torn down.
  Tables tables(&kForceCollate);
  Page page;
  // Queued before the choice, because the box opens inside the pass that the choice starts.
  qv::ui_test::answer_message_box(IDYES);
  page.choose(1138, 2);
  EXPECT_EQ(page.last, kPassDone);
  EXPECT_EQ(page.byteAt(600), 0);
  EXPECT_EQ(IsDlgButtonChecked(page.dialog, 1014), BST_UNCHECKED);
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Change Settings");
  EXPECT_NE(boxes[0].text.find(u"will be changed"), std::u16string::npos);
  EXPECT_NE(boxes[0].text.find(u"custom sizes cannot be stapled"), std::u16string::npos);
  EXPECT_TRUE(boxes[0].flags & MB_YESNO);
}

TEST(ConstraintPass, NoLeavesEverySettingAndALaterPassAppliesNothing) {
  Tables tables(&kForceCollate);
  Page page;
  qv::ui_test::answer_message_box(IDNO);
  page.choose(1138, 2);
  EXPECT_EQ(page.last, kPassDeclined);
  EXPECT_EQ(page.byteAt(600), 1);
  // The user's own choice stays in the block. No turns down the forced change to Collate, not the
  // change that triggered it.
  EXPECT_EQ(page.byteAt(603), 2);
  EXPECT_EQ(IsDlgButtonChecked(page.dialog, 1014), BST_CHECKED);
  // Another change: the refused value is not applied behind the user's back.
  page.choose(1000, 1);
  EXPECT_EQ(page.last, kPassDone);
  EXPECT_EQ(page.byteAt(600), 1);
}

TEST(ConstraintPass, WithoutChangeMessagesTheChangeIsSilent) {
  Tables tables(&kForceCollate);
  Page page;
  page.options().DisplayConstMsg = 0;
  page.choose(1138, 2);
  EXPECT_EQ(page.last, kPassDone);
  EXPECT_EQ(page.byteAt(600), 0);
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
}

TEST(ConstraintPass, PickingAMarkedOptionWarnsOnce) {
  // Marks A5 while the job is held. The warn action is given twice on purpose, to show that the
  // repeat does not add a second box.
  const std::string rules =
      "rule mark first=PaperSize,\"\",0 second=PaperSize,A5,0\n"
      "cond JobRetention RetentionHold eq\nvalue 0\nvalue end\naction warn 3\naction warn 3\n";
  Tables tables(&rules);
  Page page;
  page.byteAt(603) = 1;
  // A refresh pass with no changed control sets the mark but does not warn; the warning comes when
  // the user picks the marked option.
  EXPECT_EQ(DoConstraints(0, page.dialog, 0, 0, -1), kPassDone);
  OptionItemHead *a5 = FindOptionItem(u"PaperSize", "A5");
  ASSERT_NE(a5, nullptr);
  EXPECT_EQ(a5->bConflict, 1);
  EXPECT_EQ(FindOptionItem(u"PaperSize", "A4")->bConflict, 0);
  qv::ui_test::answer_message_box(IDOK);
  page.choose(1000, 1);
  EXPECT_EQ(page.last, kPassWarned);
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Conflict");
  EXPECT_EQ(boxes[0].text.find(u"A5"), boxes[0].text.rfind(u"A5"));  // the slot once
  EXPECT_TRUE(boxes[0].flags & MB_ICONWARNING);
  // Without the condition the mark goes.
  page.byteAt(603) = 0;
  DoConstraints(0, page.dialog, 0, 0, -1);
  EXPECT_EQ(a5->bConflict, 0);
}

TEST(ConstraintPass, FixedSettingsStayDisabledAndAreNeverForced) {
  Tables tables(&kForceCollate);
  Page page;
  auto *fixed = SheetFixedSettings(page.ui());
  fixed->nCount = 1;
  std::strcpy(fixed->aItems[0].szFeature, "Collate");
  std::strcpy(fixed->aItems[0].szValue, "CollateOn");
  // Starts the block at odds with the fixed list, so the pass has to write CollateOn back as 1 and
  // disable the check box.
  page.byteAt(600) = 0;
  EXPECT_EQ(DoConstraints(0, page.dialog, 0, 0, -1), kPassDone);
  EXPECT_EQ(page.byteAt(600), 1);  // the fixed value
  EXPECT_FALSE(page.enabled(1014));
  // Would normally force CollateOff after a question. The fixed setting wins, so the value stays 1
  // and no box appears.
  page.choose(1138, 2);
  EXPECT_EQ(page.last, kPassDone);
  EXPECT_EQ(page.byteAt(600), 1);
  EXPECT_FALSE(page.enabled(1014));
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
}

// A forcing rule's stop-icon line reaches the tip; a release rule restricts and makes the icon pending only.
TEST(ConstraintPass, RestrictionDisablesControlsAndFillsTheStopIconTip) {
  // Both rules share one condition, so a single choice triggers the two stop icons together and
  // the tip shows which of them supplied text.
  const std::string rules =
      "rule forcing first=Copies,\"\",0\n"
      "cond JobRetention RetentionHold eq\nvalue 0\nvalue end\naction restrict 0\naction stopicon 6\n"
      "rule release first=Collate,\"\",0\n"
      "cond JobRetention RetentionHold eq\nvalue 0\nvalue end\naction restrict 0\naction stopicon 5\n";
  Tables tables(&rules);
  Page page;
  page.choose(1138, 1);
  EXPECT_EQ(page.last, kPassDone);
  // One restriction on Copies disables these four controls together, so releasing it has to enable
  // the same four again.
  for (int id : {1011, 1012, 1064, 1126}) EXPECT_FALSE(page.enabled(id)) << id;
  EXPECT_EQ(IsControlRestricted(100, 1011), 1);
  StopIconRow *row = FindStopIconRow(2260);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->bPending, 1);
  std::u16string tip(reinterpret_cast<const char16_t *>(row->szTip));
  // The tip is a heading and one line, from the forcing rule's message 6. The release rule's
  // message 5 adds nothing to it.
  EXPECT_EQ(tip, u"This setting is restricted:\r\nHold Print keeps copies collated.");
  page.choose(1138, 0);
  for (int id : {1011, 1012, 1064, 1126}) EXPECT_TRUE(page.enabled(id)) << id;
  EXPECT_EQ(row->bPending, 0);
  EXPECT_EQ(row->szTip[0], 0);
}

TEST(ConstraintPass, UserPaperRuleHoldsForACustomPaper) {
  const std::string rules =
      "rule release first=Copies,\"\",0\n"
      "cond PaperSize UserPaper eq\nvalue 0\nvalue end\naction restrict 0\n";
  Tables tables(&rules);
  // A custom paper the sheet's paper tables added to the list.
  FindOptionItem(u"PaperSize", "Executive")->nValue = 515;
  Page page;
  page.setShort(66, 515);
  EXPECT_EQ(DoConstraints(0, page.dialog, 0, 0, -1), kPassDone);
  EXPECT_TRUE(page.enabled(1011));  // without the custom-paper tables the rule names only 256
  // With the flag set, UserPaper also matches 515, so the same block value now restricts Copies.
  page.ui()->bCustomPaperTables = 1;
  EXPECT_EQ(DoConstraints(0, page.dialog, 0, 0, -1), kPassDone);
  EXPECT_FALSE(page.enabled(1011));
  page.setShort(66, 9);
  DoConstraints(0, page.dialog, 0, 0, -1);
  EXPECT_TRUE(page.enabled(1011));
}

TEST(ConstraintPass, WindowWithoutContextAndBindOnly) {
  Tables tables(&kForceCollate);
  Page page;
  // A null window has no sheet context to work on, and the pass returns 0.
  EXPECT_EQ(DoConstraints(0, nullptr, 0, 0, -1), 0);
  page.byteAt(603) = 2;
  // A first argument of 1 binds the entries and stops there. The forcing condition is met with
  // byte 603 at 2, so an unchanged Collate shows that no rule ran.
  EXPECT_EQ(DoConstraints(1, page.dialog, 0, 1138, -1), 0);
  EXPECT_EQ(page.byteAt(600), 1);  // binding only
}

// The demo's own rules end to end: labels force 1-sided after asking, hold print locks Copies.
TEST(ConstraintPass, DemoRules) {
  Tables tables;
  Page page;
  page.byteAt(603) = 1;
  page.byteAt(2404) = 2;  // 2-sided
  page.setShort(161, 7);  // labels on the automatic tray
  EXPECT_EQ(DoConstraints(0, page.dialog, 0, 0, -1), kPassDone);
  EXPECT_EQ(page.byteAt(2404), 1);  // a refresh pass forces 1-sided without asking
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
  EXPECT_EQ(IsControlRestricted(101, 1286), 0);  // not on this page: left as it was
  EXPECT_EQ(IsControlRestricted(100, 1014), 1);  // hold print locks collate
  EXPECT_FALSE(page.enabled(1014));
}

}  // namespace
