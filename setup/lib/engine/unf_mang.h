// The driver list of the update and uninstall pages: for each driver component of the current set, what the
// media (or a downloaded set) says of the driver, what its installed copies say, and the queues that use it.
#pragma once
#include "engine/component_set.h"
#include "setuplib/lt_unf.h"
#include "windows.h"

constexpr int kUnfSlots = 10;
constexpr int kUnfMaxPrinters = 100;
constexpr int kOtherMediaRecords = 4;  // a slot's media descriptions for other platforms

struct UnfSource {
  DWORD os_type = 0;
  LPCWSTR unf_path = nullptr;
  LPCWSTR version = nullptr;
  DWORD date = 0;
  DWORD driver_code = 0;
};

class UnfMang {
 public:
  UnfMang() = default;
  virtual ~UnfMang();
  UnfMang(const UnfMang &) = delete;
  UnfMang &operator=(const UnfMang &) = delete;

  int loaded = 0;
  UnfRecord media{};
  UnfRecord *other_media = nullptr;       // 4 records, on Windows 2000 and later
  UnfRecord *installed = nullptr;         // for the running system's environment
  UnfRecord *installed_others = nullptr;  // ended by a zeroed record
  int has_file = 0, installed_here = 0;
  WCHAR driver_name[256] = {};
  WCHAR *printer_names[kUnfMaxPrinters] = {};
  WCHAR *port_names[kUnfMaxPrinters] = {};
  WCHAR *locations[kUnfMaxPrinters] = {};
  int printer_count = 0;
  // More queues used the driver than the lists hold: those past the last were left out.
  int printers_cut = 0;
  int remove = 0;
  int other_remove[16] = {};
  WCHAR installed_version[255] = {};
  WCHAR media_version[255] = {};

  void ReleasePrinters();
  void ReleaseInstalled();
};

int LoadFromUnfFile(UnfMang &record, LPCWSTR driver_name, LPCWSTR unf_path);
int LoadFromComponents(UnfMang &record, LPCWSTR driver_name, const UnfSource &running, const UnfSource &win9x,
                       const UnfSource &nt4, const UnfSource &x86);
int LoadUnfOfComponent(UnfMang &record, const ComponentSet &set, int index);
int LoadUnfForDriverList(UnfMang &record, const ComponentSet &set);
void MakeUnfSource(UnfSource &source, int kind, const ComponentSet &set, int index);
UnfMang *GetUnfSlot(int index);
int &UnfTableSelector();
int &UnfSlotCount();

inline int IsUnfLoaded(const UnfMang &r) { return r.loaded; }
inline const UnfRecord &GetMediaUnf(const UnfMang &r) { return r.media; }
inline const UnfRecord *GetOtherPlatformUnfs(const UnfMang &r) { return r.other_media; }
inline const UnfRecord *GetInstalledUnf(const UnfMang &r) { return r.installed; }
inline const UnfRecord *GetInstalledOtherUnfs(const UnfMang &r) { return r.installed_others; }
inline int HasInstalledUnfFile(const UnfMang &r) { return r.has_file; }
inline int IsDriverInstalled(const UnfMang &r) { return r.installed_here; }
inline LPCWSTR GetUnfDriverName(const UnfMang &r) { return r.driver_name; }
inline int GetPrinterCount(const UnfMang &r) { return r.printer_count; }
LPCWSTR GetPrinterName(const UnfMang &r, int i);
LPCWSTR GetPrinterPort(const UnfMang &r, int i);
inline int IsRemoveSelected(const UnfMang &r) { return r.remove; }
int IsOsGroupRemoveSelected(const UnfMang &r, DWORD os_type);
void SetRemoveSelected(UnfMang &r, int value);
void SetOsGroupRemoveSelected(UnfMang &r, DWORD os_type, int value);
// The record of the slot's other-platform media records for that OS type, or null.
const UnfRecord *FindUnfInfoByCode(const UnfMang &r, DWORD os_type);

// A shared buffer, overwritten by the next call.
LPCWSTR LoadUnfDisplayOsName(DWORD os_type);
LPWSTR LoadUnfDisplayLangName(LPWSTR out, DWORD driver_code);
