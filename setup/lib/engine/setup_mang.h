// The installer's configuration: what Setup.ini, the language folders, EULA.ini and P2P.ini of the media say,
// and the run's work folders.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/setup_languages.h"
#include "windows.h"

// Protocol bits.
constexpr DWORD kProtoUsb = 1, kProtoRaw = 2, kProtoLpr = 4, kProtoIpp = 8, kProtoIpps = 16;

struct MonitorLanguage {
  LANGID lang = 0;
  std::string name;
};

class SetupMang {
 public:
  SetupMang();
  virtual ~SetupMang();
  SetupMang(const SetupMang &) = delete;
  SetupMang &operator=(const SetupMang &) = delete;

  // 1 loaded, 0 failed (what was read before the failure stays). Null reads the program folder's file.
  int LoadSetupIni(LPCWSTR path);
  int SetLanguage(LANGID lang) { return languages.SetLanguage(lang); }
  int CreateTempDirs();
  // Deletes the work folder with everything below it; the next CreateTempDirs makes a new one.
  void DeleteTempDirs();
  int LoadEulaList(LPCWSTR eula_ini);
  void BuildP2PCopyLists(DWORD lang_code);
  int IsProtocolSupported(DWORD bits) const { return (protocols & bits) ? 1 : 0; }
  int IsRtlLanguage() const { return languages.IsRtlLanguage(); }

  LPCWSTR GetDriverDir() const { return driver_dir.c_str(); }
  LPCWSTR GetToolDir() const { return tool_dir.c_str(); }
  LPCWSTR GetLangDir() const { return lang_dir.c_str(); }
  LPCWSTR GetReadmeDir() const { return readme_dir.c_str(); }
  LPCWSTR GetPortMonDir() const { return port_mon_dir.c_str(); }
  LPCWSTR GetOEMDir() const { return oem_dir.c_str(); }
  LPCWSTR GetSubDirPath() const { return sub_dir_path.c_str(); }
  LPCWSTR GetSetupIniPath() const { return setup_ini_path.c_str(); }
  LPCWSTR GetInstallDirName() const { return install_dir_name.c_str(); }
  LPCWSTR GetUpdateTempDirName() const { return update_temp_dir_name.c_str(); }
  std::u16string GetLatestDriverDir() const { return latest_driver_dir; }
  std::u16string GetP2PWorkDir() const { return p2p_work_dir; }
  LPCWSTR GetSetupIniName() const { return setup_ini_name.empty() ? nullptr : setup_ini_name.c_str(); }
  void SetSetupIniName(std::u16string name) { setup_ini_name = std::move(name); }
  void SetCmdLineLangId(LANGID lang) { languages.cmdline_lang = lang; }
  LANGID GetCurrentLangId() const { return languages.current ? languages.current->lang : 0; }
  LPCWSTR GetLangIniPath() const {
    return languages.current ? languages.current->lang_ini_path.c_str() : nullptr;
  }
  LANGID GetUILangId() const { return languages.cmdline_lang ? languages.cmdline_lang : languages.preferred_lang; }
  LANGID GetDefaultLangId() const { return languages.default_lang; }
  LANGID GetEulaLangId() const { return languages.eula_lang; }
  LanguageEntry *GetLanguageList() const { return languages.first(); }
  static std::u16string GetProgramDir();
  static std::u16string GetProgramFileName();
  // The installer's folder and file as the copy an uninstall runs from sees them.
  static void SetProgramLocation(const std::u16string &dir, const std::u16string &file);

  SetupLanguages languages;
  std::u16string media_date, sub_dir_path, lang_dir, readme_dir, driver_dir, tool_dir, port_mon_dir;
  std::u16string driver_list_url, oem_dir, install_dir_name, update_temp_dir_name, setup_ini_path;
  std::vector<std::u16string> excluded_files;
  std::u16string latest_driver_dir, latest_tool_dir, work_dir, p2p_work_dir;
  std::u16string setup_ini_name = u"Setup.ini";
  std::string read_community = "public", write_community = "private";
  std::string nt4_lpr_port;
  bool has_nt4_lpr_port = false;
  DWORD protocols = 0;
  BYTE web_update = 1, pre_print_setting = 1, auto_ip = 1, host_name = 1;
  DWORD ip_mode = 0;
  BYTE share_printer = 1, need_admin = 0, need_power_user = 0;
  // Windows 9x, NT 4.0, 2000, XP, Vista and later, Server 2003, XP x64, Vista and later x64, Server 2003 x64.
  std::array<BYTE, 9> supported_os{1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Rename, share, properties, print settings, test page.
  std::array<BYTE, 5> finish_actions{1, 1, 1, 1, 1};
  BYTE use_existing_port = 0, delete_port = 0, use_sys_desc = 0, oem_dir_given = 0;
  DWORD p2p_type = 0;  // 0 the ordinary monitor, 1 the brand's own monitor setup program
  std::string p2p_sys_files, p2p_win_files, p2p_help_files, monitor_name, monitor_file, port_info_file,
      port_prefix, monitor_langs, sys_copy_list, win_copy_list, monitor_setup, monitor_setup_args;
  std::vector<MonitorLanguage> monitor_languages;  // at most 100
  DWORD need_disk_space = 0;
  COLORREF step_title_color = 0xFFFFFF;
  BYTE display_readme = 1, register_readme = 1, register_uninstall = 1;
  BYTE dest_chosen = 0;
  DWORD dest_code = 0;
  LOGFONTW ui_font{};
  DWORD setup_mode = 0;  // 0 install, 1 update, 2 uninstall

 private:
  void ResetLoadedFields();
  bool ReadFlags();
  void ReadFinishKeys();
  void LoadP2PIni();
  void ReadTail();
  bool temp_dirs_created_ = false;
};

// The process's one configuration.
SetupMang &TheSetupMang();
