// Printer entries and the manager's list: what a copy carries and leaves behind, what release frees, and the
// list's bounds and network question.
#include "engine/printer_entry.h"

#include <gtest/gtest.h>

#include "engine/drv_mang.h"
#include "entry_text.h"

namespace {

using entrytest::Text;

// Duplex starts at 2 and not at 0 because 0 is a real state: the copy test below stores 0 and must
// get it back.
TEST(PrinterEntry, FreshEntryIsEmptyWithUnknownDuplex) {
  PrinterEntry e;
  EXPECT_EQ(e.duplex, 2);
  EXPECT_EQ(e.connection_type, 0);
  EXPECT_EQ(e.driver_count, 0);
  EXPECT_EQ(e.address, nullptr);
  EXPECT_EQ(e.owner, nullptr);
  for (int i = 0; i < kMaxEntryDrivers; ++i) {
    EXPECT_EQ(e.queue_names[i], nullptr);
    EXPECT_EQ(e.driver_data[i], nullptr);
    EXPECT_FALSE(e.queue_created[i]);
  }
}

// The source mixes facts about the printer with the results of an installation. The values differ
// from a fresh entry's, such as duplex 0 against 2, so a described field that is not carried over
// shows up.
TEST(PrinterEntry, CopyDescribesThePrinterWithoutInstallationResults) {
  PrinterEntry src;
  src.connection_type = kConnSnmp;
  src.installed = true;
  src.address = DupText(u"10.0.0.5");
  src.display_name = DupText(u"QV RXT410");
  src.device_name = DupText(u"rxt");
  src.ipv4 = 0x0500000A;
  src.ipv6[15] = 1;
  src.duplex = 0;
  src.queue_names[0] = DupText(u"QV RXT410");
  src.queue_names[1] = DupText(u"QV RXT410 PS");
  src.queue_created[0] = src.queue_created[1] = true;
  src.driver_data[0] = LTallocDriverData();
  src.driver_data[1] = LTallocDriverData();
  DRVINI_COMP_INF component;
  // Both slots borrow one stack object that is destroyed before src, so nothing that runs for src
  // at the end of the test may follow or delete these pointers.
  src.components[0] = src.components[1] = &component;
  src.driver_count = 2;

  PrinterEntry dest;
  CopyPrinterEntry(dest, src);
  EXPECT_EQ(dest.connection_type, kConnSnmp);
  EXPECT_TRUE(dest.installed);
  EXPECT_EQ(Text(dest.address), u"10.0.0.5");
  // The copy must have its own buffer. With a shared pointer, releasing both entries would free
  // the same text twice.
  EXPECT_NE(dest.address, src.address);
  // Queue names travel with the copy, while the flags saying that the queues were created do not.
  // Slot 1 shows that the copy goes past the first slot.
  EXPECT_EQ(Text(dest.queue_names[1]), u"QV RXT410 PS");
  EXPECT_EQ(dest.ipv4, 0x0500000Au);
  EXPECT_EQ(dest.ipv6[15], 1);
  EXPECT_EQ(dest.duplex, 0);
  EXPECT_EQ(dest.printer_name, nullptr) << "a missing text stays missing";
  EXPECT_EQ(dest.driver_count, 0);
  for (int i = 0; i < kMaxEntryDrivers; ++i) {
    EXPECT_EQ(dest.driver_data[i], nullptr);
    EXPECT_EQ(dest.components[i], nullptr);
    EXPECT_FALSE(dest.queue_created[i]);
  }
}

TEST(PrinterEntry, ReleaseFreesEveryOwnedSlotAndKeepsBorrowedOnes) {
  PrinterEntry e;
  // Slot 3 is filled while driver_count is still 0, so release has to visit the slots themselves
  // and cannot stop at the count.
  e.driver_data[3] = LTallocDriverData();
  e.queue_names[3] = DupText(u"q");
  e.description = DupText(u"d");
  PRINTER_INFO_2A shared{};
  // This points at a stack object. Release must neither free it nor clear the pointer, because the
  // entry does not own it.
  e.shared_info = &shared;
  ReleasePrinterEntry(e);
  for (int i = 0; i < kMaxEntryDrivers; ++i) EXPECT_EQ(e.driver_data[i], nullptr);
  EXPECT_EQ(e.queue_names[3], nullptr);
  EXPECT_EQ(e.description, nullptr);
  EXPECT_EQ(e.shared_info, &shared);
}

TEST(PrinterEntryList, BoundsAndNetworkEntries) {
  PrinterEntryList list;
  // A null entry gives 0, which is also the index returned for the first entry added, so the
  // result alone does not tell the two apart.
  EXPECT_EQ(AddPrinterEntryCopy(list, nullptr), 0);
  struct Case {
    LONG types[5];
    int count;
    // Entries of the address and SNMP kinds count as network entries. The third row shows that
    // USB, shared, http, https and port entries do not.
    int network;
  } cases[] = {
      {{kConnUsb, kConnAddress}, 2, 1},
      {{kConnSnmp}, 1, 1},
      {{kConnUsb, kConnShared, kConnHttp, kConnHttps, kConnPort}, 5, 0},
      {{}, 0, 0},
  };
  for (const auto &c : cases) {
    // One list serves the whole table, so it is emptied first; otherwise the returned indexes
    // would not start at 0 again.
    ClearPrinterEntryList(list);
    for (int i = 0; i < c.count; ++i) {
      // This entry dies at the end of each round, so the later read of the last item can succeed
      // only through the list's own copy.
      PrinterEntry e;
      e.connection_type = c.types[i];
      EXPECT_EQ(AddPrinterEntryCopy(list, &e), i);
    }
    EXPECT_EQ(GetPrinterEntryCount(list), c.count);
    EXPECT_EQ(HasNetworkEntry(list), c.network) << c.count;
    EXPECT_EQ(GetPrinterEntry(list, -1), nullptr);
    EXPECT_EQ(GetPrinterEntry(list, c.count), nullptr);
    if (c.count) {
      EXPECT_EQ(GetPrinterEntry(list, c.count - 1)->connection_type, c.types[c.count - 1]);
    }
  }
}

TEST(DrvMang, AddPrinterEntryNamesItAfterTheSetAndOwnsTheCopy) {
  DrvMang manager;
  EXPECT_EQ(manager.printers.owner, &manager);
  manager.media_set.name = u"QV Page Printer";
  PrinterEntry found;
  found.address = DupText(u"10.0.0.5");
  ASSERT_EQ(manager.AddPrinterEntry(&found), 1);
  PrinterEntry named;
  named.display_name = DupText(u"Office");
  ASSERT_EQ(manager.AddPrinterEntry(&named), 1);
  ASSERT_EQ(manager.printers.count, 2);
  EXPECT_EQ(manager.printers.items[0]->owner, &manager);
  EXPECT_EQ(Text(manager.printers.items[0]->display_name), u"QV Page Printer");
  EXPECT_EQ(Text(manager.printers.items[1]->display_name), u"Office");
  EXPECT_EQ(found.display_name, nullptr) << "the caller's entry is left alone";
  // Null is a request to empty the list and counts as success: two entries before, none after,
  // result 1.
  ASSERT_EQ(manager.AddPrinterEntry(nullptr), 1);
  EXPECT_EQ(manager.printers.count, 0);
  EXPECT_NE(DrvMangMessageId(kMsgSearchUsb), 0u);
  // Registering the same text again yields the same message number, which lets separate modules
  // agree on it through the text alone.
  EXPECT_EQ(DrvMangMessageId(kMsgInstallF), RegisterWindowMessageW(u"RIZORAZAZI-INSTALLINGMSGF"));
}

TEST(DrvMang, SubnetSearchSetting) {
  DrvMang manager;
  struct Case {
    const char16_t *address, *mask;
    int stored;
  } cases[] = {
      {u"192.168.1.0", u"255.255.255.0", 1},
      {u"192.168.1.0", u"255.255.255.255", 0},  // the parser's failure value
      {u"0.0.0.0", u"255.255.0.0", 0},
      {u"printer", u"255.255.0.0", 0},
      {nullptr, u"255.255.0.0", 0},
  };
  for (const auto &c : cases) {
    // Switching the search off first removes the pair stored by the previous row; otherwise a
    // refused row could read back the older address and mask.
    ASSERT_EQ(manager.SetSNMPSearchUC(FALSE, nullptr, nullptr), 1);
    EXPECT_EQ(manager.SetSNMPSearchUC(TRUE, c.address, c.mask), c.stored);
    WCHAR a[32] = {}, m[32] = {};
    EXPECT_EQ(manager.GetSNMPSearchSetting(a, m), c.stored);
    if (c.stored) {
      EXPECT_EQ(std::u16string(a), c.address);
      EXPECT_EQ(std::u16string(m), c.mask);
    }
  }
}

}  // namespace
