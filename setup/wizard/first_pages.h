// The pages a user meets first: the licence with its language choice, the readme that fits the languages,
// the system and the destination code, and the setup menu that offers install, update or uninstall as the
// installed drivers allow.
#pragma once
#include <string>
#include <vector>

#include "wizard/custom_controls.h"
#include "wizard/page_core.h"

class PageInstMenu;
class PageLicenseS;

// Template and control ids of these pages.
enum FirstPageIds : int {
  IDD_LICENSE = 129,
  IDD_LICENSE_BAR = 130,
  IDD_INST_MENU = 164,
  IDD_INST_MENU_BAR = 165,
  IDD_README = 174,
  IDD_README_BAR = 175,
  IDC_LICENSE_TEXT = 1003,
  IDC_LICENSE_LANG = 1184,
  IDC_WIZARD_LANG = 1005,
  IDC_AGREE = 1006,
  IDC_DISAGREE = 1007,
  IDC_README_TEXT = 1186,
  IDC_BAR_BACK = 1142,
  IDC_BAR_NEXT = 1143,
  IDC_BAR_CANCEL = 1144,
  IDC_BAR_HELP = 1141,
  IDC_MENU_DESC = 1135,
  IDC_MENU_INSTALL = 1134,
  IDC_MENU_INSTALL_DESC = 1140,
  IDC_MENU_IP_GROUP = 1192,
  IDC_MENU_IPV4 = 1190,
  IDC_MENU_IPV6 = 1189,
  IDC_MENU_UPDATE = 1136,
  IDC_MENU_UPDATE_DESC = 1139,
  IDC_MENU_UNINSTALL = 1137,
  IDC_MENU_UNINSTALL_DESC = 1138,
  IDC_MENU_LATEST = 1185,
};

// One agreement of EULA.ini.
struct EulaEntry {
  std::u16string name, file;
  LANGID lang = 0;
};
// The agreements of the current reading direction and the one to select for the licence language (-1: none).
struct EulaChoice {
  std::vector<EulaEntry> entries;
  int selected = -1;
};
EulaChoice ReadEulaList(const std::u16string &eula_ini, bool rtl, LANGID license_lang, LANGID default_lang);
// The readme file for the languages tried in order with the destination code; empty when none reads.
std::u16string ChooseReadme(const std::u16string &readme_dir, const std::vector<LANGID> &langs, WORD dest_code,
                            std::u16string *text);

class PageLicense : public PageCore {
 public:
  PageLicense(PageCore *selection_page, PageInstMenu *menu_page) : selection_(selection_page), menu_(menu_page) {}
  UINT GetIDD() const override { return IDD_LICENSE; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void LoadLangTexts() override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void OnLanguageSelected();
  const EulaChoice &Choice() const { return choice_; }
  std::vector<LANGID> allowed;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  PageCore *selection_;
  PageInstMenu *menu_;
  EulaChoice choice_;
  wiz::CWhiteEdit text_box_;
};

class PageLicenseS : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_LICENSE_BAR; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(IDC_DISAGREE); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

class PageReadme : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_README; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void ShowReadme();

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  wiz::CWhiteEdit text_box_;
};

class PageReadmeS : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_README_BAR; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(IDC_BAR_CANCEL); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

// What the menu offers: install, update, uninstall.
struct MenuChoices {
  bool install = false, update = false, uninstall = false;
};
// From the drivers of the current set against what is installed here.
MenuChoices EvaluateMenuChoices();

class PageInstMenu : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_INST_MENU; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void ResetMenuChoice();
  void RefreshMenuChoices();
  // Button 1185: the newest driver from the download site.
  void FetchNewestDriver();
  bool InstallChosen() const;
  bool UpdateChosen() const;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void EnableIpChoice(bool enable);
  // Vista and later: the IP group and its buttons fitted to their texts (which differ per language).
  void FitIpGroup();
  bool both_ip_versions_ = false, shown_once_ = false;
  wiz::stcTextC install_desc_, update_desc_, uninstall_desc_;
};

class PageInstMenuS : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_INST_MENU_BAR; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(IDC_BAR_CANCEL); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

// Pixel width of a control's text in its own font, without the mnemonic ampersands.
int ControlTextWidth(HWND control);

// The wizard mode the menu's Next chose (0 install, 1 update, 2 uninstall) and whether a newer driver from the
// download site was accepted.
int &TheWizardMode();
bool &TheNewerDriverFlag();

// The program's pages of these steps, attached to the page manager.
void AttachFirstPages();
PageLicense &TheLicensePage();
PageReadme &TheReadmePage();
PageInstMenu &TheMenuPage();
