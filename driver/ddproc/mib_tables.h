// The device queries' constant tables (options, marker supplies, overlays, colour profiles) in the layouts
// the descriptor exports hand out, and the records the query exports fill.
#pragma once

#include <windows.h>

#include <cstddef>

namespace ddproc {

enum MibCompareKind : int32_t {
  kMibCompareExists = 0,   // the answer carries error status 0
  kMibCompareInteger = 1,  // an integer equal to the expected decimal text
  kMibCompareText = 2,     // a text equal to the expected text
  kMibCompareOid = 3,      // an OBJECT IDENTIFIER equal to the expected dotted text
};

struct MibOptionRecord {
  char result[32];
  char oid[256];  // empty: the group's default row
  char suffix[32];
  int32_t compare;
  char expected[256];
};
static_assert(sizeof(MibOptionRecord) == 580 && offsetof(MibOptionRecord, compare) == 320);

struct MibOptionGroup {
  char name[32];
  int32_t count;
  const MibOptionRecord *rows;
};
static_assert(sizeof(MibOptionGroup) == 48 && offsetof(MibOptionGroup, rows) == 40);

struct MibOptionDescriptor {
  int32_t count;
  const MibOptionGroup *groups;
};
static_assert(sizeof(MibOptionDescriptor) == 16);

// 16 bytes of zeros and then the model-check row.
struct MibModelCheckBlock {
  BYTE zeros[16];
  MibOptionRecord row;
};
static_assert(sizeof(MibModelCheckBlock) == 596 && offsetof(MibModelCheckBlock, row) == 16);

enum MarkerSupplyKind : int32_t {
  kSupplyNotQueried = 0,
  kSupplyPercent = 1,
  kSupplyStatus = 2,
  kSupplyNotReported = 3,
  kSupplyEnd = 999,
};

struct MarkerSupplyItem {
  char name[32];
  int32_t kind;
  int32_t indent;
  int32_t receptacle;
  char suffix[32];
  int32_t colour;
};
static_assert(sizeof(MarkerSupplyItem) == 80 && offsetof(MarkerSupplyItem, colour) == 76);

struct MarkerSupplyDescriptor {
  char maxCapacityOid[256];
  char levelOid[256];
  int32_t count;
  const MarkerSupplyItem *items;
};
static_assert(sizeof(MarkerSupplyDescriptor) == 528 && offsetof(MarkerSupplyDescriptor, items) == 520);

struct MibStorageRow {
  char name[32];
  int32_t id;
};
static_assert(sizeof(MibStorageRow) == 36);

struct MibOverlayDescriptor {
  char locationOid[256];
  char nameOid[256];
  char storageOid[256];
  int32_t count;
  const MibStorageRow *storages;
};
static_assert(sizeof(MibOverlayDescriptor) == 784 && offsetof(MibOverlayDescriptor, storages) == 776);

struct MibProfileDescriptor {
  char fileNameOid[256];
  char profileNameOid[256];
  char kindOid[256];
  char storageOid[256];
  int32_t count;
  const MibStorageRow *storages;
};
static_assert(sizeof(MibProfileDescriptor) == 1040 && offsetof(MibProfileDescriptor, storages) == 1032);

// Records of the callers.
struct MibOptionItem {
  char name[32];
  char value[32];
};
static_assert(sizeof(MibOptionItem) == 64);

struct TrayMediaRecord {
  char tray[32];
  char media[6][32];
  int32_t filled;
};
static_assert(sizeof(TrayMediaRecord) == 228 && offsetof(TrayMediaRecord, filled) == 224);

struct MarkerSupplyResult {
  char name[32];
  int32_t kind;
  int32_t value;
  int32_t colour;
};
static_assert(sizeof(MarkerSupplyResult) == 44);

struct OverlayInfo {
  char name[128];
  char fileName[128];
  char storage[32];
};
static_assert(sizeof(OverlayInfo) == 288);

// One allocation: the head, then the entries.
struct OverlayInfoList {
  int32_t count;
  OverlayInfo *entries;
};
static_assert(sizeof(OverlayInfoList) == 16);

struct ProfileInfo {
  char fileName[128];
  char profileName[128];
  char storage[32];
  int32_t colourSpace;  // 6 RGB, 10 CMYK
};
static_assert(sizeof(ProfileInfo) == 292);

struct ProfileInfoList {
  struct {
    int32_t count;
    ProfileInfo *entries;
  } lists[3];
};
static_assert(sizeof(ProfileInfoList) == 48);

extern const MibModelCheckBlock kMibModelCheck;
extern const MibOptionDescriptor kMibOptions;
extern const MarkerSupplyItem kMarkerSupplyItems[13];
extern const MarkerSupplyDescriptor kMarkerSupplies;
extern const MibOverlayDescriptor kMibOverlays;
extern const MibProfileDescriptor kMibProfiles;

}  // namespace ddproc
