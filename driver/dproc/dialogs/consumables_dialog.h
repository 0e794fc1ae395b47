// Consumables (template 152): the device's supplies read over SNMP through the device-data library, one row of
// label, status text, bar and percent per supply, with Refresh and the web shop. It changes no setting.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int kConsumablesTemplate = 152;
constexpr int kConsumableRows = 12;

// The device-data library's records (its supply item list and its query records).
#pragma pack(push, 1)
struct SupplyItemRow {
  char name[32];
  int32_t kind;  // 999 ends the list
  int32_t subItem;
  int32_t receptacle;
  char suffix[32];
  int32_t colour;
};
struct SupplyResult {
  char name[32];
  int32_t kind;  // 0 no answer, 1 level, 2 status, 3 not present
  int32_t value;
  int32_t colour;
};
#pragma pack(pop)
static_assert(sizeof(SupplyItemRow) == 80 && sizeof(SupplyResult) == 44);

// The key of the status text row for a status value (1 empty ... 5 ready); empty for any other value.
const char *ConsumableStatusKey(int32_t value);
// Only http and https addresses are opened; the shop's address when it is one, else empty.
std::u16string ConsumablesShopAddress(const char *modelUrl);

INT_PTR CALLBACK ConsumablesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
