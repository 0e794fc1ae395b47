// The copy-protect string and pattern lists: the device's stamp names merged over each sheet's copy, the combo
// fill with its "*" marks, the choice shown and stored by kind and number, and the pattern only from device slots.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "copy_protect_lists.h"
#include "dialog_test_helpers.h"

namespace {

using DeviceEntry = DeviceStampEntry;
// The optional count lets a case claim a number of entries other than the one it passes, such as
// 3000 or -2, to show how the merge bounds it.
std::vector<BYTE> DeviceList(std::initializer_list<DeviceEntry> entries, std::optional<int16_t> count = {}) {
  return DeviceStampList(entries, count);
}

// One combo under a hidden popup stands in for the page's control, and two sheet contexts let a
// test prove that a merge into one sheet leaves the other alone.
class StampCombo : public testing::Test {
 protected:
  void SetUp() override {
    parent_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 200, 100, parent_,
                    reinterpret_cast<HMENU>(INT_PTR(kCombo)), nullptr, nullptr);
  }
  void TearDown() override {
    // Destroying the parent also destroys its child combo. The stamp lists of both contexts are
    // dropped while the contexts still exist.
    DestroyWindow(parent_);
    ForgetSheetStampLists(&sheet_);
    ForgetSheetStampLists(&other_);
  }
  // The result keeps the row order, so its index is the combo's row number. CB_GETLBTEXT takes no
  // buffer size, so a row's text must fit in 64 characters with its terminator.
  std::vector<std::u16string> Items() {
    std::vector<std::u16string> out;
    for (int i = 0; i < int(SendDlgItemMessageW(parent_, kCombo, CB_GETCOUNT, 0, 0)); ++i) {
      WCHAR text[64] = {};
      SendDlgItemMessageW(parent_, kCombo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  std::u16string Selected() {
    const LRESULT at = SendDlgItemMessageW(parent_, kCombo, CB_GETCURSEL, 0, 0);
    // CB_ERR is negative; turning it into "(none)" keeps it from being used as an index.
    if (at < 0) return u"(none)";
    return Items()[size_t(at)];
  }
  StampEntry *Strings(const SheetContext *ctx) { return SheetStampList(ctx, StampList::kCpeString); }
  // The unmerged snapshot goes in beside the sheet's own list, so a slot the device no longer
  // names can get the model's text back.
  void Merge(const SheetContext *ctx, const std::vector<BYTE> &device) {
    MergeDeviceStampNames(device, Strings(ctx), StampListSnapshot(StampList::kCpeString));
  }

  static constexpr int kCombo = 2129;
  HWND parent_ = nullptr;
  SheetContext sheet_{}, other_{};
};

std::u16string TextOf(const StampEntry &e) { return e.row.szText; }

TEST_F(StampCombo, ADeviceNameMarksItsSlotOnlyAndASecondFetchTakesItBack) {
  // The list has eight presets at 0 to 7 and then eight device slots, so device slot n sits at
  // index 7 + n: slot 2 is index 9.
  const std::u16string slot2 = TextOf(StampListSnapshot(StampList::kCpeString)[9]);
  Merge(&sheet_, DeviceList({{2, 1, "ABC"}}));
  FillStampCombo(parent_, kCombo, Strings(&sheet_));
  const std::vector<std::u16string> items = Items();
  ASSERT_EQ(items.size(), 16u);
  // The mark belongs to the combo row only; the list entry itself keeps the bare name.
  EXPECT_EQ(items[9], u"*ABC");
  EXPECT_EQ(items[8], TextOf(StampListSnapshot(StampList::kCpeString)[8]));
  // The other sheet keeps the model's texts.
  EXPECT_EQ(TextOf(Strings(&other_)[9]), slot2);
  // An empty device list must undo the earlier name and its flag, not just add nothing.
  Merge(&sheet_, DeviceList({}));
  EXPECT_EQ(TextOf(Strings(&sheet_)[9]), slot2);
  EXPECT_EQ(Strings(&sheet_)[9].deviceNamed, 0);
}

// The cases run on the same sheet without a reset, so each merge must also clear the names the
// previous case left.
TEST_F(StampCombo, DeviceEntriesAreReadWithinTheirFields) {
  struct Case {
    const char *what;
    std::vector<BYTE> device;
    std::vector<std::pair<size_t, std::u16string>> named;  // list index, text
  };
  // Slots 9, 0 and -4 would land on indexes 16, 7 and 3 by the 7 + n rule, past the list or on
  // presets, so they must be dropped. The last case has ten bytes: count 1, slot 2, the registered
  // mark and a single name character, which still names index 9.
  const Case cases[] = {
      {"unregistered entries name nothing", DeviceList({{1, 0, "X"}, {3, 1, "Y"}}), {{10, u"Y"}}},
      {"slots past the eight device entries", DeviceList({{9, 1, "X"}, {0, 1, "Z"}, {-4, 1, "W"}}), {}},
      {"a count over eight takes eight", DeviceList({{1, 1, "A"}, {8, 1, "H"}}, 3000), {{8, u"A"}, {15, u"H"}}},
      {"a negative count takes none", DeviceList({{1, 1, "A"}}, -2), {}},
      {"a name over 32 characters is cut", DeviceList({{4, 1, std::string(39, 'n')}}), {{11, std::u16string(32, u'n')}}},
      {"UTF-8 names", DeviceList({{5, 1, "\xC3\xA9t\xC3\xA9"}}), {{12, u"\u00e9t\u00e9"}}},
      {"a list cut short", std::vector<BYTE>{1, 0, 0, 0, 2, 0, 0, 0, 1, 'Q'}, {{9, u"Q"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Merge(&sheet_, c.device);
    for (size_t i = 0; i < kStampEntries; ++i) {
      const StampEntry &e = Strings(&sheet_)[i];
      // The model's text is the expectation unless the case names this index, so all entries are
      // checked, including those that must stay untouched.
      std::u16string want = TextOf(StampListSnapshot(StampList::kCpeString)[i]);
      bool named = false;
      for (const auto &[at, text] : c.named)
        if (at == i) want = text, named = true;
      EXPECT_EQ(TextOf(e), want) << i;
      EXPECT_EQ(e.deviceNamed, named ? 1 : 0) << i;
    }
  }
}

TEST_F(StampCombo, AnEmptyDeviceNameLeavesItsSlotOut) {
  // A registered entry with an empty name removes its row, unlike an unregistered one, which keeps
  // the model's text. Row numbers then no longer equal list indexes.
  Merge(&sheet_, DeviceList({{1, 1, ""}}));
  FillStampCombo(parent_, kCombo, Strings(&sheet_));
  EXPECT_EQ(Items().size(), 15u);
}

TEST_F(StampCombo, TheChoiceIsShownAndStoredByKindAndNumber) {
  Merge(&sheet_, DeviceList({{3, 1, "Third"}}));
  FillStampCombo(parent_, kCombo, Strings(&sheet_));
  OEMDEV b{};
  // The type decides which number counts: 1 looks up nRecordStamp among the device slots, 0 looks
  // up nFixedStamp among the presets. Both are set here so that a mix-up shows.
  b.nStampType = 1;
  b.nRecordStamp = 3;
  b.nFixedStamp = 5;
  ShowStampChoice(parent_, kCombo, b);
  EXPECT_EQ(Selected(), u"*Third");  // the device slot 3, not the preset of value 3
  b.nStampType = 0;
  ShowStampChoice(parent_, kCombo, b);
  // Preset values start at 1, so value 5 is list index 4.
  EXPECT_EQ(Selected(), TextOf(StampListSnapshot(StampList::kCpeString)[4]));
  SendDlgItemMessageW(parent_, kCombo, CB_SETCURSEL, 9, 0);  // device slot 2
  ASSERT_TRUE(ReadStampChoice(parent_, kCombo, b));
  EXPECT_EQ(b.nStampType, 1);
  EXPECT_EQ(b.nRecordStamp, 2);
  // Storing a device slot leaves the preset number as it was.
  EXPECT_EQ(b.nFixedStamp, 5);
  // Row 1 is the preset of value 2, so the type goes back to 0.
  SendDlgItemMessageW(parent_, kCombo, CB_SETCURSEL, 1, 0);
  ASSERT_TRUE(ReadStampChoice(parent_, kCombo, b));
  EXPECT_EQ(b.nStampType, 0);
  EXPECT_EQ(b.nFixedStamp, 2);
  // Without a selection nothing is stored.
  b.nRecordStamp = 9;
  SendDlgItemMessageW(parent_, kCombo, CB_SETCURSEL, WPARAM(-1), 0);
  EXPECT_FALSE(ReadStampChoice(parent_, kCombo, b));
  // Slot 9 lies beyond the eight device slots, so there is no row to select.
  b.nStampType = 1;
  ShowStampChoice(parent_, kCombo, b);
  EXPECT_EQ(Selected(), u"(none)");
}

TEST_F(StampCombo, PatternsAreChosenAmongDeviceSlots) {
  FillStampCombo(parent_, kCombo, SheetStampList(&sheet_, StampList::kCpePattern));
  // The pattern list fills only its eight device slots, so here row = number - 1: pattern 6 shows
  // as row 5, and row 2 is stored as 3.
  EXPECT_EQ(Items().size(), 8u);
  OEMDEV b{};
  b.nBackPattern = 6;
  ShowPatternChoice(parent_, kCombo, b);
  EXPECT_EQ(SendDlgItemMessageW(parent_, kCombo, CB_GETCURSEL, 0, 0), 5);
  SendDlgItemMessageW(parent_, kCombo, CB_SETCURSEL, 2, 0);
  ASSERT_TRUE(ReadPatternChoice(parent_, kCombo, b));
  EXPECT_EQ(b.nBackPattern, 3);
  // A string list's preset is no pattern.
  FillStampCombo(parent_, kCombo, Strings(&sheet_));
  SendDlgItemMessageW(parent_, kCombo, CB_SETCURSEL, 0, 0);
  // Row 0 of the string list is a preset, so the read fails and the pattern stored before stays 3.
  EXPECT_FALSE(ReadPatternChoice(parent_, kCombo, b));
  EXPECT_EQ(b.nBackPattern, 3);
}

}  // namespace
