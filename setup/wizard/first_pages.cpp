/*
 * Runs the wizard's opening steps: the licence, the readme and the setup menu, each a content page
 * paired with a bar of buttons. Pages fill their controls when the dialog is created and refresh
 * what may have changed when WM_SHOWWINDOW shows them, while the bars turn clicks into codes for
 * the page manager. The agreement picked on the licence page also switches the wizard's language.
 * The menu compares the package's driver records with the installed ones to decide which choices
 * are open, and its bar stores the chosen mode before it reports Next. AttachFirstPages registers
 * the three pairs and has to run before the page manager can show them.
 */
#include "wizard/first_pages.h"

#include <algorithm>

#include "engine/drv_mang.h"
#include "engine/file_utils.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/uninstall.h"
#include "engine/unf_mang.h"
#include "engine/web_update.h"
#include "qv/text.h"
#include "wizard/page_mang.h"
#include "wizard/setup_app.h"

namespace {

constexpr int kKeyLicenseStep = 3, kKeyReadmeStep = 9, kKeyMenuStep = 14, kKeyMessageTitleRow = 269;
constexpr int kKeyLatestExist = 26, kKeyLatestNone = 27, kKeyLatestNotFound = 28;
// The menu's Next: on to the printer selection, the update list or the uninstall list.
constexpr int kNextInstall = 1170, kNextUpdate = 1171, kNextUninstall = 1172;

// The getters hand these tables out as bare pointers with no length, so the closing row with id 0
// marks the end; new rows go before it.
constexpr CtrlTextRow kLicenseRows[] = {{IDC_LICENSE_TEXT, 4, kNoKey, 2}, {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kLicenseBarRows[] = {
    {IDC_AGREE, 5, kNoKey, 0}, {IDC_DISAGREE, 6, kNoKey, 0}, {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kReadmeRows[] = {{0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kReadmeBarRows[] = {{IDC_BAR_BACK, 11, kNoKey, 0},
                                          {IDC_BAR_NEXT, 10, kNoKey, 0},
                                          {IDC_BAR_CANCEL, 12, kNoKey, 0},
                                          {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kMenuRows[] = {
    {IDC_MENU_DESC, 15, kNoKey, 0},         {IDC_MENU_INSTALL, 16, kNoKey, 0},
    {IDC_MENU_INSTALL_DESC, 17, kNoKey, 0}, {IDC_MENU_IP_GROUP, 18, kNoKey, 0},
    {IDC_MENU_IPV4, 20, kNoKey, 0},         {IDC_MENU_IPV6, 19, kNoKey, 0},
    {IDC_MENU_UPDATE, 21, kNoKey, 0},       {IDC_MENU_UPDATE_DESC, 22, kNoKey, 0},
    {IDC_MENU_UNINSTALL, 23, kNoKey, 0},    {IDC_MENU_UNINSTALL_DESC, 24, kNoKey, 0},
    {IDC_MENU_LATEST, 25, kNoKey, 0},       {0, kNoKey, kNoKey, -1}};
constexpr CtrlTextRow kMenuBarRows[] = {{IDC_BAR_NEXT, 29, kNoKey, 0},
                                        {IDC_BAR_BACK, 30, kNoKey, 0},
                                        {IDC_BAR_CANCEL, 31, kNoKey, 0},
                                        {IDC_BAR_HELP, 32, kNoKey, 0},
                                        {0, kNoKey, kNoKey, -1}};

// The IP group takes 7.5 to 10.0 (7.5 + 2.5), just where the update row begins. Moving one of
// these rows means moving those below it too.
constexpr CtrlLayoutRow kMenuBothIp[] = {
    {IDC_MENU_DESC, 1, 2.0, 1.0, 38.0, 0},          {IDC_MENU_INSTALL, 1, 3.0, 3.0, 39.0, 0},
    {IDC_MENU_INSTALL_DESC, 0, 5.0, 4.5, 35.0, 3.0}, {IDC_MENU_IP_GROUP, 0, 14.0, 7.5, 26.0, 2.5},
    {IDC_MENU_IPV4, 1, 16.0, 8.5, 10.0, 0},         {IDC_MENU_IPV6, 1, 28.0, 8.5, 10.0, 0},
    {IDC_MENU_UPDATE, 1, 3.0, 10.0, 39.0, 0},       {IDC_MENU_UPDATE_DESC, 0, 5.0, 11.5, 35.0, 4.0},
    {IDC_MENU_UNINSTALL, 1, 3.0, 16.5, 39.0, 0},    {IDC_MENU_UNINSTALL_DESC, 0, 5.0, 18.0, 35.0, 4.0},
    {0, -1, 0, 0, 0, 0}};
// Without the IP group the update and uninstall rows move up by 1.0 (10.0 to 9.0, 16.5 to 15.5).
// The IP controls have no row here; RefreshMenuChoices hides them in modes 4 and 6.
constexpr CtrlLayoutRow kMenuOneIp[] = {
    {IDC_MENU_DESC, 1, 2.0, 1.0, 38.0, 0},          {IDC_MENU_INSTALL, 1, 3.0, 3.0, 39.0, 0},
    {IDC_MENU_INSTALL_DESC, 0, 5.0, 4.5, 35.0, 4.0}, {IDC_MENU_UPDATE, 1, 3.0, 9.0, 39.0, 0},
    {IDC_MENU_UPDATE_DESC, 0, 5.0, 10.5, 35.0, 4.0}, {IDC_MENU_UNINSTALL, 1, 3.0, 15.5, 39.0, 0},
    {IDC_MENU_UNINSTALL_DESC, 0, 5.0, 17.0, 35.0, 4.0}, {0, -1, 0, 0, 0, 0}};

// Works on a copy, so the caller's rectangle stays as it was. Only the left edge moves; the width
// shrinks or grows with it.
RECT WithLeft(RECT r, int left) {
  r.left = left;
  return r;
}

// Strips every trailing backslash, so that callers can append "\\EULA" or "\\Readme.ini" without
// doubling the separator. An empty folder stays empty.
std::u16string WithoutSlash(std::u16string folder) {
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return folder;
}

// The test against 0 turns any nonzero answer into true before the comparison with a bool.
bool SameDirection(LANGID lang, bool rtl) { return (IsRtlLangId(lang) != 0) == rtl; }

// The built-in English is used when the language texts lack the key, so a message box always has
// something to say.
std::u16string LangOr(int key, const char16_t *fallback) {
  std::u16string text;
  if (!PageLangText(key, &text)) text = fallback;
  return text;
}

// Enter in a page (the dialog manager's default-button query) presses the bar's button; Esc goes to the bar.
bool KeysToBar(HWND page, HWND bar, int button, UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  // Without a bar there is nobody to pass the key to, and the message takes the page's ordinary
  // route.
  if (!bar) return false;
  if (message == DM_GETDEFID) {
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(bar, button)));
    // A dialog procedure's own return value only says that the message was handled; the answer
    // travels in DWLP_MSGRESULT. The 1 has no DC_HASDEFID in its high word, so it names no default
    // button of the page.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
    *result = TRUE;
    return true;
  }
  // The dialog manager turns Esc into a WM_COMMAND with IDCANCEL. It is passed on unchanged, so
  // the bar sees the same id and code as for a cancel of its own.
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    SendMessageW(bar, WM_COMMAND, wparam, lparam);
    *result = TRUE;
    return true;
  }
  return false;
}

bool IsChecked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

}  // namespace

// The path taken from the menu: 0 install, 1 update, 2 uninstall. The menu bar writes it on Next;
// until then it reads as install.
int &TheWizardMode() {
  static int mode = 0;
  return mode;
}

// Turns true once the user accepted a newer driver and its component sets loaded. From then on
// FetchNewestDriver returns at once and the button for it stays grey.
bool &TheNewerDriverFlag() {
  static bool accepted = false;
  return accepted;
}

// ---- the agreement list and the readme choice ----

EulaChoice ReadEulaList(const std::u16string &eula_ini, bool rtl, LANGID license_lang, LANGID default_lang) {
  EulaChoice out;
  WCHAR value[1025];
  DWORD size = 1025;
  if (!ReadIniWithSentinel(u"Common", u"Num", nullptr, value, size, eula_ini.c_str())) return out;
  // The count is the media's: a bound keeps a broken file from asking for millions of keys.
  int num = 0;
  // Reads leading digits only: "12x" gives 12 and text that starts with no digit gives 0. "250"
  // passes through 2 and 25 to 250, which ends the loop and is then cut to 100. Stopping above 100
  // also keeps the multiplication from overflowing.
  for (const WCHAR *p = value; *p >= u'0' && *p <= u'9' && num <= 100; ++p) num = num * 10 + (*p - u'0');
  num = std::min(num, 100);
  // Positions of the best candidates so far, -1 for none. Among entries of equal rank the last one
  // wins.
  int exact = -1, same_primary = -1, fallback = -1;
  // Keys are numbered from 1. An entry that lacks its name, file or code is skipped without ending
  // the loop, so gaps in the numbering do no harm.
  for (int i = 1; i <= num; ++i) {
    const std::u16string n = qv::to_utf16(std::to_string(i));
    WCHAR name[1025], file[261], code[11];
    DWORD s1 = 1025, s2 = 261, s3 = 11;
    if (!ReadIniWithSentinel(u"Common", (u"EULA" + n).c_str(), nullptr, name, s1, eula_ini.c_str()) ||
        !ReadIniWithSentinel(u"Common", (u"File" + n).c_str(), nullptr, file, s2, eula_ini.c_str()) ||
        !ReadIniWithSentinel(u"Common", (u"EULACode" + n).c_str(), nullptr, code, s3, eula_ini.c_str()))
      continue;
    const LANGID lang = ParseLangIdHex(code);
    if (!SameDirection(lang, rtl)) continue;
    // Counts the entries kept, not the key number: if EULA1 is skipped, EULA2 gets index 0. The
    // selected value therefore always fits the entries vector.
    const int index = static_cast<int>(out.entries.size());
    out.entries.push_back({name, file, lang});
    // The low ten bits of a LANGID are the primary language: 0x0409 and 0x0809 both give 0x009,
    // English. So a licence language of 0x0809 falls back on a 0x0409 agreement before the default
    // language is considered.
    if (lang == license_lang) exact = index;
    else if ((lang & 0x3FF) == (license_lang & 0x3FF)) same_primary = index;
    else if (lang == default_lang) fallback = index;
  }
  // An exact match beats the same primary language, which beats the default. With none of them the
  // result is -1 and the licence page preselects nothing.
  out.selected = exact >= 0 ? exact : same_primary >= 0 ? same_primary : fallback;
  return out;
}

std::u16string ChooseReadme(const std::u16string &readme_dir, const std::vector<LANGID> &langs, WORD dest_code,
                            std::u16string *text) {
  const std::u16string folder = WithoutSlash(readme_dir);
  const std::u16string ini = folder + u"\\Readme.ini";
  // The order of the list is the order of preference. A language without an entry, with a name
  // outside the folder or with a file that does not load just passes the turn to the next; a
  // language listed twice costs only a second try.
  for (LANGID lang : langs) {
    WCHAR path[MAX_PATH + 1] = {};
    // Destination code in the high word, language in the low one: code 1 with 0x0409 gives
    // 0x00010409. The cast comes before the shift so that it works on 32 unsigned bits.
    const DWORD wanted = static_cast<DWORD>(dest_code) << 16 | lang;
    if (!GetReadmePath(ini.c_str(), path, wanted, MAX_PATH - 1 - static_cast<DWORD>(folder.size()))) continue;
    // The readme lies in its folder; a name leaving it shows nothing.
    const std::u16string file = JoinInside(folder, path);
    if (file.empty()) continue;
    if (wiz::LoadUtf16TextFile(file, text)) return file;
  }
  return {};
}

// ---- PageLicense ----

const CtrlTextRow *PageLicense::GetCtrlTextTable() const { return kLicenseRows; }

BOOL PageLicense::CreatePage(HWND parent, const RECT &rect) { return PageCore::CreatePage(parent, WithLeft(rect, 196)); }

BOOL PageLicense::OnInitDialog() {
  SetupMang &setup = TheSetupMang();
  const bool rtl = IsRtlLanguage() == 1;
  const std::u16string eula_ini = WithoutSlash(setup.GetLangDir()) + u"\\EULA\\EULA.ini";
  choice_ = ReadEulaList(eula_ini, rtl, setup.GetEulaLangId(), setup.GetDefaultLangId());
  HWND box = Item(IDC_LICENSE_LANG);
  for (size_t i = 0; i < choice_.entries.size(); ++i) {
    // The box may sort its strings, so the position it returns need not be i. The item data ties
    // each row to its entry instead, counted from 1 so that 0 can mean no entry.
    const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice_.entries[i].name.c_str()));
    SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
  }
  // The languages the wizard itself can switch to, limited to the current reading direction.
  // Cleared first so that a second initialisation does not add them twice.
  allowed.clear();
  for (LanguageEntry *e = setup.GetLanguageList(); e; e = e->next)
    if (SameDirection(e->lang, rtl)) allowed.push_back(e->lang);
  if (TheApp().fix_lang) EnableWindow(box, FALSE);
  text_box_.Subclass(hwnd_, IDC_LICENSE_TEXT);
  PageCore::OnInitDialog();
  UpdateCtrlStates();
  // Looks for the row through its item data, since rows and entries may be in different orders.
  // File names are compared without regard to case.
  if (choice_.selected >= 0) {
    const std::u16string &file = choice_.entries[static_cast<size_t>(choice_.selected)].file;
    const int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const auto data = static_cast<size_t>(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      if (data && data <= choice_.entries.size() && lstrcmpiW(choice_.entries[data - 1].file.c_str(), file.c_str()) == 0) {
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the agreement text and the language switch have
        // to be started by hand.
        OnLanguageSelected();
      }
    }
  }
  return TRUE;
}

void PageLicense::OnLanguageSelected() {
  HWND box = Item(IDC_LICENSE_LANG);
  const LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return;
  const auto data = static_cast<size_t>(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  // Also catches a failed query: CB_ERR is -1, which as a size_t is larger than any entry count.
  if (!data || data > choice_.entries.size()) return;
  const EulaEntry &entry = choice_.entries[data - 1];
  SetupMang &setup = TheSetupMang();
  // The agreement lies in the EULA folder: a file name leaving it is not read.
  const std::u16string path = JoinInside(WithoutSlash(setup.GetLangDir()) + u"\\EULA", entry.file);
  std::u16string text;
  if (!path.empty() && wiz::LoadUtf16TextFile(path, &text)) SetDlgItemTextW(hwnd_, IDC_LICENSE_TEXT, text.c_str());
  // The agreement's language is stored apart from the wizard's, because the two may differ: an
  // agreement in a language missing from the allowed list is kept as chosen, while the wizard
  // changes to its default language.
  setup.languages.eula_lang = entry.lang;
  const bool known = std::find(allowed.begin(), allowed.end(), entry.lang) != allowed.end();
  if (page_mang) page_mang->ChangeLanguage(known ? entry.lang : setup.GetDefaultLangId());
}

void PageLicense::LoadLangTexts() {
  std::u16string title;
  // If the new language has no title text, the title set before stays in place.
  if (PageLangText(kKeyMessageTitleRow, &title)) TheApp().SetMessageTitle(title.c_str());
  SetHeaderStepText(kKeyLicenseStep);
}

BOOL PageLicense::OnCommand(WORD id, WORD code, HWND control) {
  if (id == IDC_LICENSE_LANG && code == CBN_SELCHANGE) return OnLanguageSelected(), TRUE;
  return PageCore::OnCommand(id, code, control);
}

bool PageLicense::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  HWND bar = partner_page ? partner_page->hwnd() : nullptr;
  // A nonzero wparam means the page is being shown, zero that it is being hidden. The message is
  // not consumed here and still reaches PageCore.
  if (message == WM_SHOWWINDOW && wparam) {
    if (selection_ && selection_->hwnd()) selection_->UpdateCtrlStates();
    // Going back to the licence undoes an earlier Update or Uninstall choice, so the menu starts
    // from Install again. The menu may have no window yet, which ResetMenuChoice checks.
    if (menu_) menu_->ResetMenuChoice();
    SetHeaderStepText(kKeyLicenseStep);
  }
  // Enter in the agreement means Agree; Esc goes to the bar as its own cancel.
  if (KeysToBar(hwnd_, bar, IDC_AGREE, message, wparam, lparam, result)) return true;
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- PageLicenseS ----

const CtrlTextRow *PageLicenseS::GetCtrlTextTable() const { return kLicenseBarRows; }

BOOL PageLicenseS::CreatePage(HWND parent, const RECT &rect) { return PageCore::CreatePage(parent, WithLeft(rect, 0)); }

BOOL PageLicenseS::OnInitDialog() {
  PageCore::OnInitDialog();
  // Makes Agree the bar's default button, matching what KeysToBar does for Enter pressed in the
  // page.
  SendMessageW(hwnd_, DM_SETDEFID, IDC_AGREE, 0);
  static constexpr int kButtons[] = {IDC_AGREE, IDC_DISAGREE, 0};
  SubscribeButtons(kButtons);
  const bool rtl = IsRtlLanguage() == 1;
  HWND box = Item(IDC_WIZARD_LANG);
  SetupMang &setup = TheSetupMang();
  for (LanguageEntry *e = setup.GetLanguageList(); e; e = e->next) {
    if (!SameDirection(e->lang, rtl)) continue;
    const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name.c_str()));
    // Here the item data is the LANGID itself, not a position in a list as in the licence page's
    // box; OnCommand passes it straight to ChangeLanguage.
    SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), e->lang);
    if (e->lang == setup.GetUILangId()) SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  if (TheApp().fix_lang) EnableWindow(box, FALSE);
  ShowWindow(box, SW_HIDE);
  UpdateCtrlStates();
  return TRUE;
}

BOOL PageLicenseS::OnCommand(WORD id, WORD code, HWND control) {
  // The button's id doubles as the code sent to the page manager, so renumbering the ids changes
  // what it receives.
  if (code == BN_CLICKED && (id == IDC_AGREE || id == IDC_DISAGREE)) return NotifyMang(id), TRUE;
  if (id == IDC_WIZARD_LANG && code == CBN_SELCHANGE) {
    const LRESULT at = SendMessageW(Item(IDC_WIZARD_LANG), CB_GETCURSEL, 0, 0);
    if (at != CB_ERR && page_mang)
      page_mang->ChangeLanguage(static_cast<LANGID>(SendMessageW(Item(IDC_WIZARD_LANG), CB_GETITEMDATA, at, 0)));
    return TRUE;
  }
  return PageCore::OnCommand(id, code, control);
}

// ---- PageReadme ----

const CtrlTextRow *PageReadme::GetCtrlTextTable() const { return kReadmeRows; }

BOOL PageReadme::CreatePage(HWND parent, const RECT &rect) { return PageCore::CreatePage(parent, WithLeft(rect, 38)); }

BOOL PageReadme::OnInitDialog() {
  text_box_.Subclass(hwnd_, IDC_README_TEXT);
  PageCore::OnInitDialog();
  UpdateCtrlStates();
  return TRUE;
}

void PageReadme::ShowReadme() {
  SetHeaderStepText(kKeyReadmeStep);
  const SetupMang &setup = TheSetupMang();
  // In order of preference: the agreement's language, the wizard's current one, the UI language
  // and the default.
  const std::vector<LANGID> langs = {setup.GetEulaLangId(), setup.GetCurrentLangId(), setup.GetUILangId(),
                                     setup.GetDefaultLangId()};
  std::u16string text;
  if (!ChooseReadme(setup.GetReadmeDir(), langs, static_cast<WORD>(setup.dest_code), &text).empty())
    SetDlgItemTextW(hwnd_, IDC_README_TEXT, text.c_str());
}

bool PageReadme::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  HWND bar = partner_page ? partner_page->hwnd() : nullptr;
  // The readme is chosen at each showing, not once in OnInitDialog, because the language may have
  // changed on the licence page in between.
  if (message == WM_SHOWWINDOW && wparam) ShowReadme();
  // Enter means Next; Esc goes to the bar as its own cancel.
  if (KeysToBar(hwnd_, bar, IDC_BAR_NEXT, message, wparam, lparam, result)) return true;
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- PageReadmeS ----

const CtrlTextRow *PageReadmeS::GetCtrlTextTable() const { return kReadmeBarRows; }

BOOL PageReadmeS::CreatePage(HWND parent, const RECT &rect) { return PageCore::CreatePage(parent, WithLeft(rect, 0)); }

BOOL PageReadmeS::OnInitDialog() {
  PageCore::OnInitDialog();
  static constexpr int kButtons[] = {IDC_BAR_NEXT, IDC_BAR_BACK, IDC_BAR_CANCEL, 0};
  SubscribeButtons(kButtons);
  return TRUE;
}

BOOL PageReadmeS::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && (id == IDC_BAR_NEXT || id == IDC_BAR_BACK || id == IDC_BAR_CANCEL))
    return NotifyMang(id), TRUE;
  return PageCore::OnCommand(id, code, control);
}

// ---- the setup menu ----

MenuChoices EvaluateMenuChoices() {
  // The answers only ever go from false to true, so one component that can be updated is enough to
  // open Update for the whole set.
  MenuChoices out;
  DrvMang &engine = TheDrvMang();
  const ComponentSet &set = engine.GetCurrentComponentSet();
  const DWORD os = GetOsType();
  bool any_installed = false;
  for (int i = 0; i < set.component_count && i < kUnfSlots; ++i) {
    const DRVINI_COMPBASE *base = set.components[static_cast<size_t>(i)].get();
    // Only valid components of kind 0 count; the others affect no choice.
    if (!base || !base->valid || base->kind != 0) continue;
    UnfMang &slot = *GetUnfSlot(i);
    if (!LoadUnfForDriverList(slot, set)) continue;
    // A component that is not there can only be installed, and there is no installed record to
    // compare.
    if (!IsDriverInstalled(slot)) {
      out.install = true;
      continue;
    }
    any_installed = true;
    // An installed driver without a readable record cannot be compared, so all three choices are
    // opened.
    const UnfRecord *installed = GetInstalledUnf(slot);
    if (!installed) {
      out.install = out.update = out.uninstall = true;
      continue;
    }
    // A different DriverCode counts as outdated whichever is higher. With equal codes only the
    // date decides: 5 in the package against 4 here is outdated, 4 against 4 is not.
    auto outdated = [](const UnfRecord &package, const UnfRecord &here) {
      return package.DriverCode != here.DriverCode || package.DateNumber > here.DateNumber;
    };
    // The records for other Windows families this system also serves.
    std::vector<DWORD> families;
    if (os & kOsFamilyNt) families.push_back(kOsWin98A);
    if (os & 0x80F800) families.push_back(kOsNt4);
    if (os & kOsFamilyX64) families.push_back(kOsWin2000);
    for (DWORD family : families) {
      const UnfRecord *package = FindUnfInfoByCode(slot, family);
      const UnfRecord *others = GetInstalledOtherUnfs(slot);
      // The list ends at the first record with OSType 0 and after 16 at the latest. A null package
      // or list ends the loop before it starts.
      for (int k = 0; package && others && k < 16 && others[k].OSType; ++k)
        if (static_cast<DWORD>(others[k].OSType) == family && outdated(*package, others[k])) out.update = true;
    }
    // An installed driver may be installed again, so Install stays open beside Uninstall even when
    // nothing is outdated.
    out.install = out.uninstall = true;
    if (outdated(GetMediaUnf(slot), *installed)) out.update = true;
  }
  // Evaluating the menu has a side effect: when no examined component is installed, this clean-up
  // runs, and it does so again at each refresh that finds none.
  if (!any_installed) DeleteOldOEMInf(engine);
  UnfSlotCount() = set.component_count;
  return out;
}

const CtrlTextRow *PageInstMenu::GetCtrlTextTable() const { return kMenuRows; }

BOOL PageInstMenu::CreatePage(HWND parent, const RECT &rect) { return PageCore::CreatePage(parent, WithLeft(rect, 0)); }

BOOL PageInstMenu::OnInitDialog() {
  install_desc_.Subclass(hwnd_, IDC_MENU_INSTALL_DESC);
  update_desc_.Subclass(hwnd_, IDC_MENU_UPDATE_DESC);
  uninstall_desc_.Subclass(hwnd_, IDC_MENU_UNINSTALL_DESC);
  PageCore::OnInitDialog();
  static constexpr int kLatest[] = {IDC_MENU_LATEST, 0};
  SubscribeButtons(kLatest);
  const DWORD mode = TheSetupMang().ip_mode;
  // Modes 46 and 64 carry both IP versions and differ in which one is selected. The layout is
  // picked once here, so later switches between the two need no new one.
  both_ip_versions_ = mode == 46 || mode == 64;
  ApplyCtrlLayout(both_ip_versions_ ? kMenuBothIp : kMenuOneIp);
  // Without web update the button is hidden for good: the later EnableWindow calls change only
  // whether it is grey, not whether it is visible.
  if (!TheSetupMang().web_update) ShowWindow(Item(IDC_MENU_LATEST), SW_HIDE);
  else if (GetOsType() == kOsNt4) EnableWindow(Item(IDC_MENU_LATEST), FALSE);
  return TRUE;
}

void PageInstMenu::EnableIpChoice(bool enable) {
  if (!both_ip_versions_) return;
  for (int id : {IDC_MENU_IP_GROUP, IDC_MENU_IPV4, IDC_MENU_IPV6}) EnableWindow(Item(id), enable);
}

// The licence page calls this each time it is shown, possibly before the menu's dialog exists,
// hence the window check.
void PageInstMenu::ResetMenuChoice() {
  if (!hwnd_) return;
  CheckDlgButton(hwnd_, IDC_MENU_INSTALL, BST_CHECKED);
  CheckDlgButton(hwnd_, IDC_MENU_UPDATE, BST_UNCHECKED);
  CheckDlgButton(hwnd_, IDC_MENU_UNINSTALL, BST_UNCHECKED);
  EnableIpChoice(true);
}

void PageInstMenu::RefreshMenuChoices() {
  // All three are greyed before the evaluation, so answers from an earlier showing cannot be
  // picked while the records are read again.
  for (int id : {IDC_MENU_INSTALL, IDC_MENU_UPDATE, IDC_MENU_UNINSTALL}) EnableWindow(Item(id), FALSE);
  const MenuChoices choices = EvaluateMenuChoices();
  EnableWindow(Item(IDC_MENU_INSTALL), choices.install);
  EnableWindow(Item(IDC_MENU_UPDATE), choices.update);
  EnableWindow(Item(IDC_MENU_UNINSTALL), choices.uninstall);
  const DWORD mode = TheSetupMang().ip_mode;
  if (mode == 4 || mode == 6) {
    for (int id : {IDC_MENU_IP_GROUP, IDC_MENU_IPV4, IDC_MENU_IPV6}) ShowWindow(Item(id), SW_HIDE);
  } else {
    // Shows the mode in force: 64 marks IPv6 and any other value that gets here, such as 46, marks
    // IPv4.
    CheckRadioButton(hwnd_, IDC_MENU_IPV6, IDC_MENU_IPV4, mode == 64 ? IDC_MENU_IPV6 : IDC_MENU_IPV4);
  }
}

int ControlTextWidth(HWND control) {
  WCHAR raw[256] = {};
  GetWindowTextW(control, raw, 256);
  std::u16string text;
  // Leaves out the ampersands that only mark a shortcut key: "&Next" is measured as "Next" and
  // "A&&B" as "A&B". A single one at the very end is kept.
  for (const WCHAR *p = raw; *p; ++p) {
    if (*p == u'&' && p[1]) ++p;
    text += *p;
  }
  HDC dc = GetDC(control);
  // A fresh device context holds the system font, so the control's own font has to be selected or
  // the width would be that of other letters. The old font goes back before the context is
  // released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

void PageInstMenu::FitIpGroup() {
  const DWORD os = GetOsType();
  // The widths are refitted on Vista alone; other systems keep the positions from the layout
  // table.
  if (os != kOsVista && os != kOsVistaX64) return;
  HWND group = Item(IDC_MENU_IP_GROUP), v4 = Item(IDC_MENU_IPV4), v6 = Item(IDC_MENU_IPV6);
  if (!group || !v4 || !v6) return;
  const int wg = ControlTextWidth(group), w4 = ControlTextWidth(v4), w6 = ControlTextWidth(v6);
  // In the page's own coordinates, so a mirrored page puts them at its (right-to-left) end just the same.
  auto logical = [&](HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // Passing the two corners as one rectangle lets MapWindowPoints keep left smaller than right
    // when the page is mirrored.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  RECT page{};
  GetClientRect(hwnd_, &page);
  const RECT g = logical(group), r4 = logical(v4), r6 = logical(v6);
  // The buttons sit at the page's far edge; the group still holds its own caption.
  int left = page.right - w4 - w6 - 120;
  // With a page 600 wide, both texts 80 wide and the group ending at 580, left is 600 - 160 - 120
  // = 320, leaving 260 for the group. A caption of 100 needs 120 and fits; one of 300 needs 320,
  // so left moves to 580 - 320 = 260.
  if (g.right - left < wg + 20) left = g.right - wg - 20;
  // Changes only the horizontal extent; top and height stay as the layout set them.
  auto place = [&](HWND control, RECT r, int from, int to) {
    MoveWindow(control, from, r.top, to - from, r.bottom - r.top, TRUE);
  };
  place(group, g, left, g.right);
  // Each button gets its text width plus 20, with 30 between the two. For left 320 and widths of
  // 80, IPv4 runs from 350 to 450 and IPv6 from 480 to 580.
  place(v4, r4, left + 30, left + w4 + 50);
  place(v6, r6, left + w4 + 80, left + w4 + w6 + 100);
}

bool PageInstMenu::InstallChosen() const { return hwnd_ && IsChecked(hwnd_, IDC_MENU_INSTALL); }
bool PageInstMenu::UpdateChosen() const { return hwnd_ && IsChecked(hwnd_, IDC_MENU_UPDATE); }

void PageInstMenu::FetchNewestDriver() {
  SetupMang &setup = TheSetupMang();
  if (!setup.web_update || TheNewerDriverFlag()) return;
  PrepareUpdateTempDir(setup);
  const std::u16string folder = setup.GetLatestDriverDir();
  CreateDir(folder.c_str());
  // Asks whether the folder exists instead of relying on CreateDir's result, so a folder left from
  // an earlier try is accepted and an empty name is refused.
  if (folder.empty() || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ShowMessageBoxText(u"Can't Update", MB_OK);
    return;
  }
  DrvMang &engine = TheDrvMang();
  // Starts as "not obtained", so a call that never sets it is treated as a failure. It is tested
  // before the other result, which means something only when the information arrived.
  int not_obtained = 1;
  const int newer = GetNewestDriverInfo(&engine.GetCurrentComponentSet(), folder.c_str(), &not_obtained, 1);
  if (not_obtained) {
    ShowMessageBoxText(LangOr(kKeyLatestNotFound, u"(Newer Driver NOT found.)").c_str(), MB_OK);
  } else if (newer) {
    const int answer =
        ShowMessageBoxText(LangOr(kKeyLatestExist, u"(Newer Driver exists.)").c_str(), MB_YESNO | MB_ICONQUESTION);
    // The component sets are reloaded only after the user agrees. The flag and the selector change
    // only if that works, and before the refresh, so the menu is evaluated again in the new state.
    if (answer != IDNO && engine.LoadComponentSets()) {
      TheNewerDriverFlag() = true;
      UnfTableSelector() = 1;
      RefreshMenuChoices();
    }
    // After a No or a failed reload the flag is still false, so the button stays usable for
    // another try.
    EnableWindow(Item(IDC_MENU_LATEST), !TheNewerDriverFlag());
  } else {
    ShowMessageBoxText(LangOr(kKeyLatestNone, u"(Newer Driver NOT exists.)").c_str(), MB_OK);
  }
}

BOOL PageInstMenu::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_MENU_LATEST:
        FetchNewestDriver();
        return TRUE;
      case IDC_MENU_INSTALL:
        // The IP version matters only to an installation, so the group is open for Install and
        // grey for Update and Uninstall.
        EnableIpChoice(true);
        return TRUE;
      case IDC_MENU_UPDATE:
      case IDC_MENU_UNINSTALL:
        EnableIpChoice(false);
        return TRUE;
      case IDC_MENU_IPV4:
        // 46 and 64 both keep the two versions available; the click changes which one
        // RefreshMenuChoices marks at the next showing.
        TheSetupMang().ip_mode = 46;
        return TRUE;
      case IDC_MENU_IPV6:
        TheSetupMang().ip_mode = 64;
        return TRUE;
      default:
        break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}

bool PageInstMenu::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == WM_SHOWWINDOW && wparam) {
    SetHeaderStepText(kKeyMenuStep);
    RefreshMenuChoices();
    // Install is preset only at the first showing, so coming back from a later page keeps the
    // user's choice. Only passing the licence page resets it.
    if (!shown_once_) {
      CheckDlgButton(hwnd_, IDC_MENU_INSTALL, BST_CHECKED);
      shown_once_ = true;
    }
    const bool fetchable = GetOsType() != kOsNt4 && !TheNewerDriverFlag();
    EnableWindow(Item(IDC_MENU_LATEST), fetchable);
    FitIpGroup();
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

const CtrlTextRow *PageInstMenuS::GetCtrlTextTable() const { return kMenuBarRows; }

BOOL PageInstMenuS::CreatePage(HWND parent, const RECT &rect) { return PageCore::CreatePage(parent, WithLeft(rect, 0)); }

BOOL PageInstMenuS::OnInitDialog() {
  PageCore::OnInitDialog();
  static constexpr int kButtons[] = {IDC_BAR_NEXT, IDC_BAR_BACK, IDC_BAR_CANCEL, IDC_BAR_HELP, 0};
  SubscribeButtons(kButtons);
  return TRUE;
}

BOOL PageInstMenuS::OnCommand(WORD id, WORD code, HWND control) {
  if (code != BN_CLICKED) return PageCore::OnCommand(id, code, control);
  switch (id) {
    case IDC_BAR_HELP:
    case IDC_BAR_BACK:
    case IDC_BAR_CANCEL:
      NotifyMang(id);
      return TRUE;
    case IDC_BAR_NEXT: {
      // The cast is unchecked and relies on AttachFirstPages pairing this bar with the menu page;
      // another partner here would be read as the wrong type.
      const auto *menu = static_cast<const PageInstMenu *>(partner_page);
      if (menu && menu->InstallChosen()) {
        TheApp().install_chosen = 1;
        // The mode is stored before the notification, so whatever the page manager opens in
        // response already finds the new value.
        TheWizardMode() = 0;
        NotifyMang(kNextInstall);
      } else if (menu && menu->UpdateChosen()) {
        TheWizardMode() = 1;
        NotifyMang(kNextUpdate);
      } else {
        // Uninstall is what remains when neither of the other two is checked.
        TheWizardMode() = 2;
        NotifyMang(kNextUninstall);
      }
      return TRUE;
    }
    default:
      return PageCore::OnCommand(id, code, control);
  }
}

// ---- the program's pages ----

PageInstMenu &TheMenuPage() {
  static PageInstMenu page;
  return page;
}

// The licence page keeps the address of the menu page, which is therefore built first. Function
// statics are destroyed in reverse order, so the menu also outlives it.
PageLicense &TheLicensePage() {
  static PageLicense page(nullptr, &TheMenuPage());
  return page;
}

PageReadme &TheReadmePage() {
  static PageReadme page;
  return page;
}

// The bars are static because the page manager receives their addresses, which must stay valid
// after this function returns. The content pages come from their accessors, so callers elsewhere
// reach the same objects.
void AttachFirstPages() {
  static PageLicenseS license_bar;
  static PageReadmeS readme_bar;
  static PageInstMenuS menu_bar;
  PageMang &m = ThePageMang();
  m.SetPages(0, &TheLicensePage(), &license_bar);
  m.SetPages(32, &TheReadmePage(), &readme_bar);
  m.SetPages(22, &TheMenuPage(), &menu_bar);
}
