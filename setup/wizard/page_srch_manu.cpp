/*
 * Takes one printer named by hand as a port, a share, an address, a host name or a URL and turns
 * it into a printer entry. The checked radio button sets choice, which decides the field that is
 * enabled and the one ChoiceInput reads. OnSearch passes that text to ResolvePrinterHost and
 * closes the dialog once result_ holds an accepted entry. result_choice remembers how it was
 * given, so RestoreChoice can fill the same field at the next opening, after FillPortBox has
 * filled the port list.
 */
#include "wizard/page_srch_manu.h"

#include <algorithm>

#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/printer_address.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_add_port.h"
#include "setuplib/lt_ports.h"
#include "wizard/lang_key.h"
#include "wizard/setup_ids.h"
#include "win/shlobj.h"

namespace {

constexpr char16_t kSection[] = u"UI.PrinterSelect";
constexpr int kRadioPort = 1060, kPortBox = 1061, kRadioShare = 1054, kShareField = 1038, kBrowse = 1045;
constexpr int kRadioAddress = 1050, kAddressField = 1055, kRadioHost = 1051, kHostField = 1039;
constexpr int kRadioUrl = 1052, kUrlField = 1040, kSearch = 1063, kCancel = 1064, kHelp = 1062;
constexpr int kChoiceOrder[] = {kRadioShare, kRadioAddress, kRadioHost, kRadioUrl, kRadioPort};

// The minor number counts only when the major one is equal: 10.0 passes a test for 6.1, 6.0 does
// not. A failed query gives false.
bool WindowsVersionAtLeast(DWORD major, DWORD minor) {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return false;
  return v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor);
}

std::u16string ItemText(HWND dialog, int id) {
  const int length = GetWindowTextLengthW(GetDlgItem(dialog, id));
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetDlgItemTextW(dialog, id, text.data(), length + 1);
  // GetWindowTextLengthW may report more than the text has, so the string is cut at its
  // terminator.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// Folds only the letters A to Z, so the result does not depend on the locale. An empty prefix
// matches any text.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

// True only on NT 4.0 with LPR supported by the setup, p2p_type other than 1 and no "LPR Port"
// monitor; OnInitDialog then disables the address and host choices.
bool LprMissingOnNt4() {
  const SetupMang &setup = TheSetupMang();
  return GetOsType() == kOsNt4 && setup.p2p_type != 1 && setup.IsProtocolSupported(kProtoLpr) &&
         !EnumMonitors("LPR Port");
}

PageSrchManu::PageSrchManu() = default;
PageSrchManu::~PageSrchManu() = default;

UINT PageSrchManu::GetIDD() const { return IDD_SRCH_MANU; }

const CtrlTextRow *PageSrchManu::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, kSection, u"MTitle"), LangRow(1048, kSection, u"MComment"),
      LangRow(1059, kSection, u"MLocal"),          LangRow(kRadioPort, kSection, u"MLocalPort"),
      LangRow(1053, kSection, u"MNetwork"),        LangRow(kRadioShare, kSection, u"MShare"),
      LangRow(kBrowse, kSection, u"MShre"),        LangRow(kRadioAddress, kSection, u"MIPAddr"),
      LangRow(kRadioHost, kSection, u"MIPHost"),   LangRow(kRadioUrl, kSection, u"MIPPUrl"),
      LangRow(kSearch, kSection, u"MSearch"),      LangRow(kCancel, kSection, u"MCancel"),
      LangRow(kHelp, kSection, u"MHelp"),          LangRowsEnd(),
  };
  return rows.data();
}

// With no result left, the next RestoreChoice falls back to the port choice.
void PageSrchManu::DiscardResult() {
  result_.reset();
  choice = result_choice = -1;
}

void PageSrchManu::FillPortBox() {
  LTPortW *ports = nullptr;
  const int count = LTgetPortNamesW(&ports);
  if (count > 0 && ports) {
    std::vector<const LTPortW *> sorted;
    for (int i = 0; i < count; ++i) sorted.push_back(&ports[i]);
    // Sorts pointers, so the array goes back to LTfreePortNamesW as it came. The order is by
    // character code: "LPT10:" comes before "LPT1:", since the digit 0 is below the colon. A port
    // without a name counts as empty.
    std::stable_sort(sorted.begin(), sorted.end(), [](const LTPortW *a, const LTPortW *b) {
      return std::u16string_view(a->Name ? a->Name : u"") < std::u16string_view(b->Name ? b->Name : u"");
    });
    port_names.clear();
    HWND box = Item(kPortBox);
    for (const LTPortW *p : sorted) {
      const std::u16string name = p->Name ? p->Name : u"";
      const std::u16string text = name + u"  " + (p->Description ? p->Description : u"");
      const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      if (at < 0) continue;
      // The item carries the index of its name in port_names, because the shown text also has the
      // description and the box may place items in an order of its own. A failed insert skips both
      // steps, so the two stay matched.
      SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(port_names.size()));
      if (name == u"LPT1:") SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
      port_names.push_back(name);
    }
  }
  if (ports) LTfreePortNamesW(ports);
}

// Without a result the port choice is restored. With one, its address goes back into the field it
// was entered through.
void PageSrchManu::RestoreChoice() {
  int restored = kRadioPort;
  if (result_) {
    const std::u16string address = result_->address ? result_->address : u"";
    switch (result_choice) {
      case kRadioAddress: SetDlgItemTextW(hwnd_, kAddressField, address.c_str()); restored = result_choice; break;
      case kRadioHost: SetDlgItemTextW(hwnd_, kHostField, address.c_str()); restored = result_choice; break;
      case kRadioUrl: SetDlgItemTextW(hwnd_, kUrlField, address.c_str()); restored = result_choice; break;
      case kRadioShare: SetDlgItemTextW(hwnd_, kShareField, address.c_str()); restored = result_choice; break;
      case kRadioPort: {
        HWND box = Item(kPortBox);
        const int items = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < items; ++i) {
          const int length = static_cast<int>(SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
          if (length < 0) continue;
          std::u16string text(static_cast<size_t>(length) + 1, u'\0');
          SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
          text.resize(static_cast<size_t>(length));
          // The box text is the name followed by the description, "LPT1:  Printer Port" for
          // example, so the name is compared as a prefix. When nothing matches, the selection made
          // in FillPortBox stands.
          if (StartsWithNoCase(text, address)) {
            SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            break;
          }
        }
        break;
      }
      default: break;
    }
  }
  choice = restored;
  for (int id : kChoiceOrder) CheckDlgButton(hwnd_, id, id == restored ? BST_CHECKED : BST_UNCHECKED);
  SetFocus(Item(restored));
}

BOOL PageSrchManu::OnInitDialog() {
  PageCore::OnInitDialog();
  share_edit_.Subclass(hwnd_, kShareField);
  SetDlgItemTextW(hwnd_, kShareField, u"");  // the edit outlives the window: blank again for this opening
  FillPortBox();
  const DWORD os = GetOsType();
  if (LprMissingOnNt4()) {
    EnableWindow(Item(kRadioAddress), FALSE);
    EnableWindow(Item(kRadioHost), FALSE);
  }
  if (!TheSetupMang().share_printer)
    for (int id : {kRadioShare, kShareField, kBrowse}) EnableWindow(Item(id), FALSE);
  std::u16string text;
  if ((os <= kOsServer2003 || os == kOsWinXPx64 || os == kOsServer2003x64) &&
      LangTextOf(kSection, u"MIPv4Addr", &text))
    SetDlgItemTextW(hwnd_, kRadioAddress, text.c_str());
  EnableWindow(Item(kRadioHost), FALSE);
  if (os == kOsNt4 || (os & kOsFamily9x)) EnableWindow(Item(kRadioUrl), FALSE);
  RestoreChoice();
  // Comes after RestoreChoice, so that SetSharePlaceholder sees a restored path and can put it
  // back. From version 6.1 on there is no hint, and UpdateCtrlStates leaves the browse button
  // disabled there too.
  SetSharePlaceholder(WindowsVersionAtLeast(6, 1)
                          ? std::u16string()
                          : LangTextOr(kSection, u"MEdShPrtComment", u"** Specify Server and Its Printer Here **"));
  UpdateCtrlStates();
  return FALSE;  // the focus is on the restored choice
}

// The fields are all disabled first and then only the chosen one is enabled, so nothing of the
// former choice stays open. With no button checked, the last choice stands.
void PageSrchManu::UpdateCtrlStates() {
  if (!hwnd_) return;
  for (int id : kChoiceOrder) {
    if (IsDlgButtonChecked(hwnd_, id) == BST_CHECKED) {
      choice = id;
      break;
    }
  }
  for (int id : {kShareField, kBrowse, kAddressField, kHostField, kUrlField, kPortBox})
    EnableWindow(Item(id), FALSE);
  switch (choice) {
    case kRadioAddress: EnableWindow(Item(kAddressField), TRUE); break;
    case kRadioHost: EnableWindow(Item(kHostField), TRUE); break;
    case kRadioUrl: EnableWindow(Item(kUrlField), TRUE); break;
    case kRadioPort: EnableWindow(Item(kPortBox), TRUE); break;
    case kRadioShare:
      EnableWindow(Item(kShareField), TRUE);
      if (!WindowsVersionAtLeast(6, 1)) EnableWindow(Item(kBrowse), TRUE);
      break;
    default: break;
  }
}

// Reads the chosen field alone; an empty string stands for no usable input, such as a port box
// without a selection.
std::u16string PageSrchManu::ChoiceInput() const {
  switch (choice) {
    case kRadioAddress: return ItemText(hwnd_, kAddressField);
    case kRadioHost: return ItemText(hwnd_, kHostField);
    case kRadioUrl: return ItemText(hwnd_, kUrlField);
    case kRadioShare: {
      if (share_edit_.IsBlank()) return {};  // the placeholder is no path
      std::u16string path = ItemText(hwnd_, kShareField);
      if (path.size() > kSharePathChars) path.resize(kSharePathChars);
      return path;
    }
    case kRadioPort: {
      const LRESULT at = SendDlgItemMessageW(hwnd_, kPortBox, CB_GETCURSEL, 0, 0);
      if (at < 0) return {};
      const auto index = static_cast<size_t>(SendDlgItemMessageW(hwnd_, kPortBox, CB_GETITEMDATA, at, 0));
      // A failed CB_GETITEMDATA gives -1, which turns into a huge index and so ends as an empty
      // name.
      return index < port_names.size() ? port_names[index] : std::u16string();
    }
    default: return {};
  }
}

// An entry with a status other than -1 closes the dialog at once; an entry with -1 is kept only if
// the user confirms the warning. No entry with -1 shows MInvalidPath, and with another status
// MInvalidDevice; after either the dialog stays open for new input.
void PageSrchManu::OnSearch() {
  result_.reset();
  const std::u16string input = ChoiceInput();
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  int status = -1;
  result_.reset(ResolvePrinterHost(TheDrvMang(), input.c_str(), &status));
  SetCursor(before);
  if (result_ && status == -1) {
    const std::u16string text = LangTextOr(kSection, u"MSNMPWarning", u"*Printer Not Found*");
    if (ShowMessageBoxText(text.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) {
      result_.reset();
      return;
    }
  }
  if (result_) {
    // Recorded only with a result, so that it names the way this entry was given even if another
    // button is chosen later.
    result_choice = choice;
    EndDialog(IDOK);
    return;
  }
  const std::u16string text =
      LangTextOr(kSection, status == -1 ? u"MInvalidPath" : u"MInvalidDevice", u"*Printer Not Found*");
  ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
}

// Setting a placeholder shows it: a restored share path is put back over it.
void PageSrchManu::SetSharePlaceholder(const std::u16string &text) {
  if (share_edit_.IsBlank()) {
    share_edit_.SetPlaceholder(text);
    return;
  }
  const std::u16string path = ItemText(hwnd_, kShareField);
  share_edit_.SetPlaceholder(text);
  SetDlgItemTextW(hwnd_, kShareField, path.c_str());
}

namespace {

// Names the browser (data: its caption) and offers OK only on what converts to a printer's UNC path, where the
// shell can say so.
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM value, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    // The data value is the lParam set in OnBrowse; the caption it points to lives until
    // SHBrowseForFolderW has returned.
    SetWindowTextW(browser, reinterpret_cast<const std::u16string *>(data)->c_str());
  } else if (message == BFFM_SELCHANGED) {
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    if (!shell) return 0;
    using PathEx = BOOL(WINAPI *)(PCIDLIST_ABSOLUTE, LPWSTR, DWORD, GPFIDL_FLAGS);
    // Looked up at run time because SHGetPathFromIDListEx exists only from Vista on; without it
    // the OK button is left as the shell has it.
    auto path_ex = reinterpret_cast<PathEx>(reinterpret_cast<void *>(GetProcAddress(shell, "SHGetPathFromIDListEx")));
    if (path_ex) {
      WCHAR path[MAX_PATH];
      const BOOL printer = path_ex(reinterpret_cast<PCIDLIST_ABSOLUTE>(value), path, MAX_PATH, GPFIDL_UNCPRINTER);
      SendMessageW(browser, BFFM_ENABLEOK, 0, printer);
    }
    FreeLibrary(shell);
  }
  return 0;
}

}  // namespace

void PageSrchManu::OnBrowse() {
  // S_FALSE, for COM already initialized on this thread, counts as success and needs its
  // CoUninitialize; a failed call must not be paired with one.
  const HRESULT com = CoInitialize(nullptr);
  PIDLIST_ABSOLUTE root = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(hwnd_, CSIDL_NETWORK, &root)) && root) {
    const std::u16string instruction = LangTextOr(kSection, u"MShreTitle", u"");
    const std::u16string caption = LangTextOr(kSection, u"MShreDlgTitle", u"*Printer Lookup*");
    WCHAR display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = hwnd_;
    info.pidlRoot = root;
    info.pszDisplayName = display;
    info.lpszTitle = instruction.c_str();
    info.ulFlags = BIF_BROWSEFORPRINTER;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&caption);
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
      WCHAR path[MAX_PATH];
      if (SHGetPathFromIDListW(chosen, path)) SetDlgItemTextW(hwnd_, kShareField, path);
      // The caller owns both ID lists the shell returns; they are freed before COM is closed.
      CoTaskMemFree(chosen);
    }
    CoTaskMemFree(root);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

BOOL PageSrchManu::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case kRadioAddress:
      case kRadioHost:
      case kRadioUrl:
      case kRadioShare:
      case kRadioPort:
        // The other buttons are cleared before UpdateCtrlStates runs, since that takes the first
        // checked one it meets.
        for (int other : kChoiceOrder) CheckDlgButton(hwnd_, other, other == id ? BST_CHECKED : BST_UNCHECKED);
        UpdateCtrlStates();
        return TRUE;
      case kSearch: return OnSearch(), TRUE;
      case kBrowse: return OnBrowse(), TRUE;
      case kCancel: return DoCancel(), TRUE;
      case kHelp: return NotifyMang(kHelp), TRUE;
      default: break;
    }
  }
  // The address is read when the search starts, so its changes need no action here.
  if (id >= 1055 && id <= 1058 && code == EN_CHANGE) return TRUE;
  return PageCore::OnCommand(id, code, control);
}
