/*
 * Manages the memory of printer records and of the growing list that owns them. Texts are malloc
 * blocks made by DupText and released by FreeText, while the records themselves come from new and
 * are deleted by the list. AddPrinterEntryCopy stores a deep copy of the texts, so the caller
 * keeps its own entry, and ClearPrinterEntryList, also run by the list's destructor, deletes the
 * copies.
 */
#include "engine/printer_entry.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The block comes from malloc, so it must be released with FreeText and not with delete[]. Null
// comes back for a null source and also when memory runs out.
WCHAR *DupText(LPCWSTR text) {
  if (!text) return nullptr;
  size_t n = std::char_traits<WCHAR>::length(text) + 1;
  auto *out = static_cast<WCHAR *>(std::malloc(n * sizeof(WCHAR)));
  if (out) std::memcpy(out, text, n * sizeof(WCHAR));
  return out;
}

WCHAR *DupTextOrEmpty(LPCWSTR text) { return DupText(text ? text : u""); }

void FreeText(WCHAR *&text) {
  std::free(text);
  // Clearing the pointer makes a second release harmless, which the destructor needs after an
  // explicit ReleasePrinterEntry.
  text = nullptr;
}

PrinterEntry::PrinterEntry()
    : owner(nullptr),
      connection_type(0),
      installed(false),
      ipp_installed(false),
      ipps_installed(false),
      display_name(nullptr),
      printer_name(nullptr),
      short_printer_name(nullptr),
      queue_names{},
      address(nullptr),
      installed_printer_name(nullptr),
      shared_info(nullptr),
      duplex(2),
      existing_port(false),
      device_name(nullptr),
      description(nullptr),
      location(nullptr),
      ipp_capability(0),
      auto_ip(false),
      ipv4(0),
      ipv6{},
      address_changed(false),
      queue_created{},
      driver_data{},
      components{},
      driver_count(0),
      drivers_cut(false) {}

PrinterEntry::~PrinterEntry() { ReleasePrinterEntry(*this); }

// The text pointers are overwritten without being freed, so texts already in the destination would
// leak. The drivers_cut flag is not copied either.
void CopyPrinterEntry(PrinterEntry &dest, const PrinterEntry &src) {
  dest.owner = src.owner;
  dest.connection_type = src.connection_type;
  dest.installed = src.installed;
  dest.ipp_installed = src.ipp_installed;
  dest.ipps_installed = src.ipps_installed;
  // Only the pointer is copied: both entries then refer to the same record, which neither frees.
  dest.shared_info = src.shared_info;
  dest.duplex = src.duplex;
  dest.existing_port = src.existing_port;
  dest.ipp_capability = src.ipp_capability;
  dest.auto_ip = src.auto_ip;
  dest.ipv4 = src.ipv4;
  std::memcpy(dest.ipv6, src.ipv6, sizeof dest.ipv6);
  dest.address_changed = src.address_changed;
  dest.display_name = DupText(src.display_name);
  dest.printer_name = DupText(src.printer_name);
  dest.short_printer_name = DupText(src.short_printer_name);
  for (int i = 0; i < kMaxEntryDrivers; ++i) dest.queue_names[i] = DupText(src.queue_names[i]);
  dest.address = DupText(src.address);
  dest.installed_printer_name = DupText(src.installed_printer_name);
  dest.device_name = DupText(src.device_name);
  dest.description = DupText(src.description);
  dest.location = DupText(src.location);
}

void ReleasePrinterEntry(PrinterEntry &e) {
  for (WCHAR **t : {&e.display_name, &e.printer_name, &e.short_printer_name, &e.address, &e.installed_printer_name,
                    &e.device_name, &e.description, &e.location})
    FreeText(*t);
  for (int i = 0; i < kMaxEntryDrivers; ++i) {
    FreeText(e.queue_names[i]);
    LTfreeDriverData(e.driver_data[i]);
    // Cleared so that a later release does not free the same driver data again.
    e.driver_data[i] = nullptr;
  }
}

int IsNetworkEntry(const PrinterEntry &entry) {
  // HTTP, HTTPS and shared printers do not count here, although they too are reached over a
  // network.
  return entry.connection_type == kConnSnmp || entry.connection_type == kConnAddress;
}

PrinterEntryList::~PrinterEntryList() { ClearPrinterEntryList(*this); }

void ClearPrinterEntryList(PrinterEntryList &list) {
  for (int i = 0; i < list.count; ++i) delete list.items[i];
  std::free(list.items);
  list.items = nullptr;
  list.count = 0;
}

int AddPrinterEntryCopy(PrinterEntryList &list, const PrinterEntry *entry) {
  if (!entry) return list.count;
  // Both allocations come before the list is touched, so a failure of either leaves it intact. The
  // array is replaced by one exactly one slot longer on each addition.
  auto *items = static_cast<PrinterEntry **>(std::malloc(sizeof(PrinterEntry *) * (list.count + 1)));
  if (!items) return list.count;
  auto *copy = new (std::nothrow) PrinterEntry;
  if (!copy) {
    std::free(items);
    return list.count;
  }
  if (list.count) std::memcpy(items, list.items, sizeof(PrinterEntry *) * list.count);
  CopyPrinterEntry(*copy, *entry);
  items[list.count] = copy;
  std::free(list.items);
  list.items = items;
  // Answers the old count, which is the new entry's index. With 3 entries a success answers 3 and
  // the count becomes 4; a failure also answers 3 but the count stays 3, so only the count tells
  // them apart.
  return list.count++;
}

// The list keeps ownership of the entry. The pointer stays valid when more entries are added,
// since only the array of pointers is replaced, and ends with ClearPrinterEntryList.
PrinterEntry *GetPrinterEntry(const PrinterEntryList &list, int index) {
  return index < 0 || index >= list.count ? nullptr : list.items[index];
}

int GetPrinterEntryCount(const PrinterEntryList &list) { return list.count; }

int HasNetworkEntry(const PrinterEntryList &list) {
  for (int i = 0; i < list.count; ++i)
    if (IsNetworkEntry(*list.items[i])) return 1;
  return 0;
}
