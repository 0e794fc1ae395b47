// A Driver.ini set: the printer family it serves, how its devices are recognised, and its components for the
// running system and the chosen driver code, with the selection rules the pages apply.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/unf_lang_cache.h"
#include "windows.h"

constexpr int kMaxComponents = 20;
constexpr int kMaxDriverCodes = 100;
constexpr int kMaxUsbIds = 20;
constexpr int kMaxSnmpIds = 100;
constexpr int kMaxOtherOsDrivers = 20;

struct DRVINI_COMPBASE {
  virtual ~DRVINI_COMPBASE() = default;
  virtual std::unique_ptr<DRVINI_COMPBASE> Clone() const = 0;

  BYTE valid = 0;
  std::u16string name;
  DWORD kind = 0;  // 0 INF driver, 1 tool
  std::u16string url;
  DWORD date[2] = {0, 0};
  std::u16string version;
  DWORD driver_code = 0;
  DWORD installed_code = 0;
  BYTE mandatory = 0;
  BYTE is_default = 0;
  BYTE selected = 0;
};

struct DRVINI_COMP_INF : DRVINI_COMPBASE {
  std::unique_ptr<DRVINI_COMPBASE> Clone() const override { return std::make_unique<DRVINI_COMP_INF>(*this); }
  std::u16string inf_path, source_dir, driver_if_path, uninst_info, driver_name, printer_add_name,
      printer_add_short_name, printer_add_suffix_name;
  bool has_driver_if_path = false, has_suffix_name = false;
};

struct DRVINI_COMP_TOOL : DRVINI_COMPBASE {
  std::unique_ptr<DRVINI_COMPBASE> Clone() const override { return std::make_unique<DRVINI_COMP_TOOL>(*this); }
  std::u16string command_line;
};

// The OsType each other-system group is read for: 98, Me, NT 4.0, 2000, XP, Server 2003, Vista, and the x64
// XP, Server 2003 and Vista.
constexpr std::array<DWORD, 10> kOtherOsGroups = {0x5,    0x11,   0x500,    0x900,    0x1100,
                                                  0x2100, 0x4100, 0x801100, 0x802100, 0x804100};

struct ComponentSet {
  std::u16string ini_path;
  int component_count = 0;
  std::array<std::unique_ptr<DRVINI_COMPBASE>, kMaxComponents> components;
  std::array<BYTE, kMaxComponents> select_group{};
  std::array<BYTE, kMaxComponents> choice_group{};
  std::u16string url;
  int driver_code_count = 0;
  std::array<DWORD, kMaxDriverCodes> driver_codes{};
  std::array<std::u16string, kMaxDriverCodes> driver_code_names;
  int selected_code_index = 0;
  std::u16string name;
  DWORD date[2] = {0, 0};
  std::array<WORD, kMaxUsbIds> usb_vendor_ids{};
  std::array<WORD, kMaxUsbIds> usb_product_ids{};
  std::array<std::u16string, kMaxUsbIds> usb_model_names;
  std::array<bool, kMaxUsbIds> usb_has_model{};
  int usb_id_count = 0;
  std::array<std::u16string, kMaxSnmpIds> snmp_ids;
  int snmp_id_count = 0;
  DWORD snmp_status = 0;
  std::u16string snmp_community;
  DWORD snmp_device_index = 0;
  // Drivers other systems' clients of a shared printer can get, per system group (kOtherOsGroups).
  std::array<std::vector<std::unique_ptr<DRVINI_COMP_INF>>, 10> other_os_drivers;
  ComponentSet *next = nullptr;  // the following Tool.ini set of a chain; kept across a reset
};

// What the set reader needs of the setup configuration and the driver list; the owner fills it before a read.
struct ComponentEnvironment {
  WORD dest_code = 0;             // the run's destination (market) code
  bool web_update_allowed = true;  // CompDate and CompURL are then required
  // The code of an already installed driver of that name for the component index, 0 when none.
  DWORD (*installed_driver_lang)(int index, const std::u16string &driver_name, DWORD os_type) = GetInstalledDriverLang;
  std::u16string tool_folder;  // the media's tool folder, as GetToolRelativeDir cuts it from a path
  // With the ordinary peer-to-peer monitor, the setup configuration's copy lists follow the code of the last
  // component read (SetupMang::BuildP2PCopyLists); null otherwise.
  void (*p2p_copy_lists)(DWORD code) = nullptr;
};
ComponentEnvironment &CurrentComponentEnvironment();

void ResetComponentSet(ComponentSet &set);
// The destination must be empty; every component is cloned.
void CopyComponentSet(ComponentSet &dest, const ComponentSet &src);

int LoadDriverIniSet(ComponentSet &set, LPCWSTR driver_ini, LANGID lang);
int LoadToolIniSet(ComponentSet &set, LPCWSTR tool_ini, LANGID lang);
// A new set for <folder>\Driver.ini: 1 and *out, or 0 and nothing made.
int LoadDriverSet(LPCWSTR folder, LANGID lang, ComponentSet **out);
// One set per sub-folder of the folder (names beginning with "." skipped) whose Tool.ini reads, chained in
// enumeration order; the number of sets, *out the first (null when none).
int LoadToolSets(LPCWSTR folder, LANGID lang, ComponentSet **out);
// Destroys a chain of sets made by the two loaders.
void FreeComponentSetList(ComponentSet *first);

// Each answers into its own shared buffer, valid until the next call of the same function.
LPCWSTR GetDirOfPath(LPCWSTR path);
LPCWSTR GetFileNamePart(LPCWSTR path);
// Empty for a driver or an empty path; else the folder of the path relative to the tool folder.
LPCWSTR GetToolRelativeDir(LPCWSTR path, BOOL driver);
int ReadComponents(ComponentSet &set, DWORD driver_code, int force);
// The ten other-system lists; errors make a driver invalid, never the read fail (0 only without components).
int ReadOtherOsDrivers(ComponentSet &set, DWORD driver_code, int force);
// Index of the driver code a request selects: equal, else same language, else the first.
int SelectDriverCodeIndex(const ComponentSet &set, DWORD requested);

int IsComponentSelected(const ComponentSet &set, int index);
int SetComponentSelected(ComponentSet &set, int index, int select);
int MatchSnmpId(const ComponentSet &set, LPCWSTR text);
int MatchUsbId(const ComponentSet &set, WORD vendor, WORD product, LPCSTR description);
int IsDriverCodeOfSet(const ComponentSet &set, DWORD code);
