// A 2012 printer whose plug-in list names both plug-ins, printed in this process: the PostScript driver's UI
// hands the job's events to QVPDRA1C, which talks to QVPDRA1G through escapes. A form-creation job writes its
// form file and nothing to the port, later jobs replay the form, and the print-time authentication decides
// whether a job goes out and what it leaves in the user's key.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>
#include <winddiui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "auth_store.h"
#include "demo_tables.h"
#include "devmode.h"
#include "form_store.h"
#include "message_texts.h"
#include "oemdev_block.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/spooler.h"
#include "shell_quote.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "read_file.h"
#include "qvtest_driver.h"
#include "sheet_tabs.h"
#include "vmd_file.h"

namespace {
namespace fs = std::filesystem;

constexpr char16_t kPrinter[] = u"QV RXT410 PS";
constexpr char16_t kDriver[] = u"QV RXT410 PS";
constexpr char16_t kPort[] = u"C:\\out\\job.prn";

using qvtest::quote;

class UiEvents : public DemoModelTables {
 protected:
  // The demo 2012 printer with the settings library `settings` beside the plug-ins.
  void Install(const fs::path &settings, const fs::path &renderer = qvtest::driver_dir() / "QVPDRA1G.DLL") {
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
    const fs::path media = qvtest::root() / "drive_c" / "media";
    fs::create_directories(media);
    std::vector<std::u16string> deps;
    fs::copy_file(renderer, media / "QVPDRA1G.DLL");
    for (const char *f : {"QVPDRA1C.DLL", "QVPDRA1R.DLL", "QVPDRA1S.DLL", "QVPDRA1D.DLL", "QVPDRA1D.VMD",
                          "QVPDRA1M.VMD", "QVPDRJ1K.KEY", "QVPDRA1.QPD"}) {
      fs::copy_file(qvtest::driver_dir() / f, media / f);
      if (std::string(f) != "QVPDRA1.QPD") deps.push_back(u"C:\\media\\" + std::u16string(f, f + std::strlen(f)));
    }
    fs::copy_file(settings, media / "QVPDRA1U.DLL");
    deps.push_back(u"C:\\media\\QVPDRA1G.DLL");
    deps.push_back(u"C:\\media\\QVPDRA1U.DLL");
    // The package's print processor is outside its files: any file stands for it.
    std::ofstream(media / "QVPDRA1P.DLL") << "print processor";
    deps.push_back(u"C:\\media\\QVPDRA1P.DLL");
    std::ofstream(media / "QVPDRA1.INI") << "[OEMFiles]\nOEMDriverFile1=QVPDRA1G.DLL\nOEMConfigFile1=QVPDRA1C.DLL\n";
    deps.push_back(u"C:\\media\\QVPDRA1.INI");
    ASSERT_EQ(qvtest::add_printer_driver(kDriver, u"PSCRIPT5.DLL", u"C:\\media\\QVPDRA1.QPD", u"PS5UI.DLL", deps,
                                         APD_COPY_ALL_FILES), 0u);
    fs::create_directories(qvtest::root() / "drive_c" / "out");
    HANDLE xcv = nullptr;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    std::u16string monitor = u",XcvMonitor Local Port", port = kPort;
    ASSERT_TRUE(OpenPrinterW(monitor.data(), &xcv, &admin));
    DWORD needed = 0, status = 1;
    XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()), static_cast<DWORD>((port.size() + 1) * 2),
             nullptr, 0, &needed, &status);
    ClosePrinter(xcv);
    PRINTER_INFO_2W pi{};
    std::u16string name = kPrinter, driver = kDriver, proc = u"winprint";
    pi.pPrinterName = name.data();
    pi.pPortName = port.data();
    pi.pDriverName = driver.data();
    pi.pPrintProcessor = proc.data();
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(added, nullptr) << GetLastError();
    ClosePrinter(added);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    qv::ui_test::reset();
  }

  // The printer's DEVMODE with its private block changed by `edit`.
  template <class Edit>
  std::vector<BYTE> DevMode(Edit edit) {
    std::u16string name = kPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<BYTE> dm(size > 0 ? size : 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW *>(dm.data()), nullptr,
                                  DM_OUT_BUFFER), IDOK);
    for (size_t at = sizeof(DEVMODEW); at + sizeof(OEMDEV) <= dm.size(); ++at) {
      DWORD head[2];
      std::memcpy(head, dm.data() + at, sizeof head);
      if (head[0] != kOEMDevSize || head[1] != kOEMDevSignature) continue;
      OEMDEV block;
      std::memcpy(&block, dm.data() + at, sizeof block);
      edit(block);
      UpdateOEMDevChecksum(&block);
      std::memcpy(dm.data() + at, &block, sizeof block);
      return dm;
    }
    ADD_FAILURE() << "no private block";
    return dm;
  }

  // A job of `pages` pages, each with a small square; what the port got ("" when nothing reached it). `draw`
  // paints more on each page.
  std::string Print(const std::vector<BYTE> &dm, int pages, bool form_marks = false, bool *ended = nullptr) {
    const fs::path port = qvtest::root() / "drive_c" / "out" / "job.prn";
    fs::remove(port);
    HDC hdc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, reinterpret_cast<const DEVMODEW *>(dm.data()));
    EXPECT_NE(hdc, nullptr) << GetLastError();
    if (!hdc) return {};
    DOCINFOW doc{sizeof doc, u"UI events", nullptr, nullptr, 0};
    bool ok = StartDocW(hdc, &doc) > 0;
    for (int i = 0; ok && i < pages; ++i) {
      ok = StartPage(hdc) > 0;
      PatBlt(hdc, 100, 100, 100, 100, BLACKNESS);
      if (form_marks) PatBlt(hdc, 3000, 4000, 1200, 900, BLACKNESS);
      ok = ok && EndPage(hdc) > 0;
    }
    const bool done = ok && EndDoc(hdc) > 0;
    if (!done) AbortDoc(hdc);
    if (ended) *ended = done;
    DeleteDC(hdc);
    return fs::exists(port) ? qvtest::read_file(port) : std::string();
  }

  HKEY UserKey() {
    HKEY key = nullptr;
    const std::u16string path = qv::auth::PrinterKeyPath({printer_, qv::ps::Tables().vendor.c_str()});
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
  }
  bool UserDword(const char16_t *name, DWORD *value) {
    HKEY key = UserKey();
    DWORD type = 0, size = sizeof *value;
    bool ok = key && RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size) ==
                         ERROR_SUCCESS && type == REG_DWORD;
    if (key) RegCloseKey(key);
    return ok;
  }
  bool UserValueExists(const char16_t *name) {
    HKEY key = UserKey();
    bool ok = key && RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return ok;
  }

  HANDLE printer_ = nullptr;
};

// The form-file dialog answered: the form's name in the dialog's own field (1281), the file's in the system's.
void NameTheForm(HWND dialog, const char16_t *name, const char16_t *file) {
  HWND extension = FindWindowExW(dialog, nullptr, nullptr, nullptr);
  while (extension && !GetDlgItem(extension, 1281)) extension = FindWindowExW(dialog, extension, nullptr, nullptr);
  ASSERT_NE(extension, nullptr);
  qv::ui_test::type_item(extension, 1281, name);
  qv::ui_test::type_item(dialog, cmb13, file);
  qv::ui_test::click_item(dialog, IDOK);
}

// Each page's marks as Ghostscript's bbox device sees them: the right edge of the page's box, in points.
std::vector<int> PageRightEdges(const std::string &job, std::string *messages) {
  const fs::path file = qvtest::root() / "replay.ps";
  std::ofstream(file, std::ios::binary) << job;
  qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + quote(file) + " 2>&1", messages);
  std::vector<int> edges;
  const std::regex box("%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)");
  for (std::sregex_iterator it(messages->begin(), messages->end(), box), end; it != end; ++it)
    edges.push_back(std::stoi((*it)[3]));
  return edges;
}

// A 3-page document printed as a form: the dialog's file gets the "VFO2" header and the job's PostScript, the
// port nothing; a second creation into the same file keeps its number; later jobs lay page 1 under the sheets
// their rule names.
TEST_F(UiEvents, AFormCreationJobWritesTheFormAndLaterJobsReplayItsFirstPage) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  fs::create_directories(qvtest::root() / "drive_c" / "forms");
  qv::stores::WriteFormInitialDir(qv::ps::Tables().vendor.c_str(), kPrinter, kDriver, u"C:\\forms\\");
  int dialogs = 0;
  qv::ui_test::on_dialog_caption(u"Create Overlay Form File", [&](HWND dialog) {
    ++dialogs;
    NameTheForm(dialog, u"Letterhead", u"letter");
  });
  qv::ui_test::answer_message_box_containing(u"already exists", IDYES);  // the second round makes it again
  const std::vector<BYTE> create = DevMode([](OEMDEV &b) { b.bCreateForm = 1; });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    bool ended = false;
    EXPECT_EQ(Print(create, 3, true, &ended), "");
    EXPECT_TRUE(ended);
    DWORD count = 0, last = 0;
    EXPECT_TRUE(UserDword(u"FormCount", &count));
    EXPECT_TRUE(UserDword(u"FormLastAccessed", &last));
    EXPECT_EQ(count, 1u);  // the known file keeps its number
    EXPECT_EQ(last, 1u);
  }
  EXPECT_EQ(dialogs, 2);
  const std::string form = qvtest::read_file(qvtest::root() / "drive_c" / "forms" / "letter.VFO");
  ASSERT_GT(form.size(), 224u);
  EXPECT_EQ(form.substr(0, 4), "VFO2");
  qv::stores::FormFileHeader header{};
  ASSERT_TRUE(qv::stores::ParseFormFileHeader(
      std::span<const BYTE>(reinterpret_cast<const BYTE *>(form.data()), 224), &header));
  EXPECT_EQ(qv::stores::FormHeaderName(header), u"Letterhead");
  EXPECT_EQ(form.find("@PJL"), std::string::npos);  // the job's header is the printer's, not the form's
  EXPECT_NE(form.find("(%%[Page: 1]%%)"), std::string::npos);

  struct Case {
    const char *name;
    BYTE rule;
    std::vector<bool> under;  // which of the two pages carry the form
  } cases[] = {{"every page", 2, {true, true}}, {"the first page", 3, {true, false}},
               {"even pages", 4, {false, true}}, {"odd pages", 5, {true, false}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> replay = DevMode([&](OEMDEV &b) {
      b.bOverlay = 1;
      b.nFormListPos = 0;
      b.nOverlay = c.rule;
      b.nFormLaying = 0;
    });
    const std::string job = Print(replay, 2);
    ASSERT_FALSE(job.empty());
    std::string messages;
    const std::vector<int> edges = PageRightEdges(job, &messages);
    EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
    ASSERT_EQ(edges.size(), 2u) << messages;
    // The page's own square ends near 24 points; the form's marks reach past 500.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(edges[i] > 300, c.under[i]) << "page " << i + 1 << ": " << edges[i];
  }
}

// The printer's own files as the spooler installed them.
fs::path InstalledFile(const char *name) {
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(dir), sizeof dir, &needed);
  return *qv::host_path(std::u16string(dir) + u"\\3\\" + std::u16string(name, name + std::strlen(name)));
}

// The UI plug-in object of the printer's installed QVPDRA1C; the caller releases it and frees `module`.
IPrintOemUI2 *InstalledUi(HMODULE *module) {
  *module = LoadLibraryW(qv::windows_path(InstalledFile("QVPDRA1C.DLL").string()).c_str());
  if (!*module) return nullptr;
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(
      reinterpret_cast<void (*)()>(GetProcAddress(*module, "DllGetClassObject")));
  constexpr CLSID kOemUi = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
  IClassFactory *factory = nullptr;
  if (!get || get(kOemUi, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
  void *object = nullptr;
  factory->CreateInstance(nullptr, IID_IPrintOemUI2, &object);
  factory->Release();
  return static_cast<IPrintOemUI2 *>(object);
}

DeviceOptionBlock ReadDevOption(HANDLE printer) {
  DeviceOptionBlock o{};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), &type, reinterpret_cast<BYTE *>(&o),
                            sizeof o, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, sizeof o);
  return o;
}

// The device-option value `value` of option `option` chosen in the block.
void Choose(DeviceOptionBlock &o, const char *option, const char *value) {
  for (const DeviceOptionFeature *f = qv::ps::Tables().device_options; f && f->szKey[0]; ++f) {
    if (std::strcmp(f->szKey, option) != 0) continue;
    for (DWORD k = 0; f->pValues[k].head.szKey[0]; ++k)
      if (std::strcmp(f->pValues[k].head.szKey, value) == 0) o.Option[f->nIndex] = k;
    return;
  }
  ADD_FAILURE() << "no option " << option;
}

// A new printer gets its defaults at the spooler's initialise event, once.
TEST_F(UiEvents, PrinterInitialisationLeavesTheNewPrintersDefaults) {
  ASSERT_NO_FATAL_FAILURE(Install(QV_AUTH_STANDIN));
  for (const char16_t *name : {u"HF_PsCompatible", u"HF_ImageMode", u"InitializeData", u"LDCol"}) {
    DWORD type = 0, value = 7, needed = 0;
    EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE *>(&value),
                              sizeof value, &needed), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, std::u16string(name) == u"InitializeData" ? 1u : 0u) << qv::to_utf8(name);
  }
  WCHAR text[32] = {};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &type,
                            reinterpret_cast<BYTE *>(text), sizeof text, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(text), u"QVPDR8_Y.dll");
  EXPECT_EQ(needed, 26u);
  const DeviceOptionBlock o = ReadDevOption(printer_);
  EXPECT_EQ(o.OptionCount, static_cast<DWORD>(qv::ps::Tables().default_option_choices.nCount));
  EXPECT_EQ(o.Option[0], static_cast<DWORD>(qv::ps::Tables().default_option_choices.anSelection[0]));
}

// The authentication dialog of the settings library and the device's answer decide whether the job goes out
// and what the job header will find in the user's key.
TEST_F(UiEvents, PrintTimeAuthenticationDecidesWhetherTheJobGoesOut) {
  ASSERT_NO_FATAL_FAILURE(Install(QV_AUTH_STANDIN));
  HMODULE standin = LoadLibraryW(qv::windows_path(InstalledFile("QVPDRA1U.DLL").string()).c_str());
  ASSERT_NE(standin, nullptr);
  auto set = reinterpret_cast<void(WINAPI *)(LONG, LONG, BOOL)>(
      reinterpret_cast<void (*)()>(GetProcAddress(standin, "QvStandInSet")));
  auto log = reinterpret_cast<const char *(WINAPI *)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(standin, "QvStandInLog")));
  auto caches = reinterpret_cast<int(WINAPI *)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(standin, "QvStandInCaches")));
  ASSERT_TRUE(set && log && caches);
  // Authentication by the device, the dialog at print time, the login checked with the address the block holds.
  DeviceOptionBlock o = ReadDevOption(printer_);
  Choose(o, "DevUserAuthentication", "DevUserAuthentic_Engin");
  o.nDeviceWord962 = 1;
  o.nDeviceWord964 = 1;
  o.AutoAcquisition = 0;
  o.CustomAcquisition = 2;
  std::memcpy(o.IPAddress, u"127.0.0.1", sizeof u"127.0.0.1");
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DevOption"), REG_BINARY, reinterpret_cast<BYTE *>(&o),
                            sizeof o), static_cast<DWORD>(ERROR_SUCCESS));
  const std::vector<BYTE> dm = DevMode([](OEMDEV &) {});

  struct Case {
    const char *name;
    LONG dialog, rejections;
    int box;  // the answer to "enter them again?", 0 when no box may come
    bool printed;
    const char *calls;
  } cases[] = {
      {"accepted", 1, 0, 0, true, "communicate 127.0.0.1\nuser dialog\nverify\n"},
      {"refused, then accepted", 1, 1, IDYES, true, "communicate 127.0.0.1\nuser dialog\nverify\nuser dialog\nverify\n"},
      {"refused and the user gives up", 1, 1, IDNO, false, "communicate 127.0.0.1\nuser dialog\nverify\n"},
      {"dialog cancelled", 2, 0, 0, false, "communicate 127.0.0.1\nuser dialog\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
    if (c.box) qv::ui_test::answer_message_box(c.box);
    HKEY key = UserKey();
    RegDeleteValueW(key, u"UserAuth");
    RegDeleteValueW(key, u"UserAuthSet");
    RegCloseKey(key);
    set(c.dialog, c.rejections, TRUE);
    const std::string job = Print(dm, 1);
    EXPECT_EQ(std::string(log()), c.calls);
    EXPECT_EQ(!job.empty(), c.printed);
    DWORD stored = 9;
    EXPECT_TRUE(UserDword(u"UserAuthSet", &stored));
    EXPECT_EQ(stored, c.printed ? 1u : 0u);
    EXPECT_EQ(UserValueExists(u"UserAuth"), c.printed);
    if (c.box) {
      const auto boxes = qv::ui_test::message_boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, u"The device refused the user name or password.\nEnter them again?");
      EXPECT_EQ(boxes[0].caption, u"User Authentication");
    }
    EXPECT_EQ(caches(), 0);  // every event gave its cache back
  }
  // The option ids the job header reads: the model's count, then each option's chosen value.
  HKEY key = UserKey();
  BYTE ids[260] = {};
  DWORD type = 0, size = sizeof ids;
  ASSERT_EQ(RegQueryValueExW(key, u"OptionIdList", nullptr, &type, ids, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(size, 260u);
  DWORD count = 0;
  std::memcpy(&count, ids, 4);
  EXPECT_EQ(count, static_cast<DWORD>(qv::ps::Tables().default_option_choices.nCount));
  FreeLibrary(standin);
}

// Capability questions through the spooler: the model's papers and the user's forms, resolutions, copies and
// the selected machine's print rates.
TEST_F(UiEvents, DeviceCapabilitiesAnswerFromTheModelAndTheSpoolersForms) {
  ASSERT_NO_FATAL_FAILURE(Install(QV_AUTH_STANDIN));
  for (const char16_t *name : {u"Form one", u"Form two"}) {
    FORM_INFO_1W form{};
    std::u16string n = name;
    form.Flags = FORM_USER;
    form.pName = n.data();
    form.Size = SIZE{150000, 200000};
    form.ImageableArea = RECTL{0, 0, 150000, 200000};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<BYTE *>(&form))) << GetLastError();
  }
  LONG model_papers = 0;
  for (const PaperSizeItem *p = qv::ps::Tables().model->pPaperSize; p && p->head.nValue; ++p) ++model_papers;
  const int papers = DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERS, nullptr, nullptr);
  EXPECT_EQ(papers, model_papers + 2);
  std::vector<WORD> codes(papers > 0 ? papers : 0);
  ASSERT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), nullptr), papers);
  DWORD needed = 0, forms = 0;
  EnumFormsW(printer_, 1, nullptr, 0, &needed, &forms);
  std::vector<BYTE> list(needed);
  ASSERT_TRUE(EnumFormsW(printer_, 1, list.data(), needed, &needed, &forms));
  std::vector<WORD> user;
  for (DWORD i = 0; i < forms; ++i)
    if (reinterpret_cast<const FORM_INFO_1W *>(list.data())[i].Flags == FORM_USER) user.push_back(0x1000 + i + 1);
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(std::vector<WORD>(codes.end() - 2, codes.end()), user);
  std::vector<POINT> sizes(papers > 0 ? papers : 0);
  DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes.data()), nullptr);
  EXPECT_EQ(sizes.back().x, 1500);
  EXPECT_EQ(sizes.back().y, 2000);

  struct Case {
    WORD capability;
    int answer;
  } cases[] = {
      {DC_COPIES, 9999},      // the model's most copies
      {DC_COLLATE, 1},
      {DC_ENUMRESOLUTIONS, 1},  // without a buffer the driver's own count
      {DC_PRINTRATE, 40},     // the selected machine's, by its whole key
      {DC_PRINTRATEUNIT, 4},  // IPM
      {DC_PRINTRATEPPM, 40},
      {DC_FIELDS, static_cast<int>(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION |
                                   DM_COLOR | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_DEFAULTSOURCE)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, c.capability, nullptr, nullptr), c.answer) << c.capability;
  LONG resolutions[8] = {};
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_ENUMRESOLUTIONS, reinterpret_cast<LPWSTR>(resolutions), nullptr), 2);
  EXPECT_EQ(std::vector<LONG>(resolutions, resolutions + 4), (std::vector<LONG>{600, 600, 1200, 1200}));
  // With a buffer the copy count is the driver's own answer.
  WORD room[4] = {};
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_COPIES, reinterpret_cast<LPWSTR>(room), nullptr), 999);
}

// What a sheet shows: its tabs' titles, and the lines of the driver's item page.
using qvtest::SheetTabTitles;
HWND ItemList(HWND sheet) {
  return FindWindowExW(PropSheet_GetCurrentPageHwnd(sheet), nullptr, u"ListBox", nullptr);
}
std::vector<std::u16string> ListLines(HWND list) {
  std::vector<std::u16string> out;
  const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::u16string line(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0)), u'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data()));
    out.push_back(line);
  }
  return out;
}
const OEMDEV *BlockIn(const std::vector<BYTE> &dm) {
  for (size_t at = sizeof(DEVMODEW); at + sizeof(OEMDEV) <= dm.size(); ++at) {
    DWORD head[2];
    std::memcpy(head, dm.data() + at, sizeof head);
    if (head[0] == kOEMDevSize && head[1] == kOEMDevSignature) return reinterpret_cast<const OEMDEV *>(dm.data() + at);
  }
  return nullptr;
}

// DocumentPropertiesW with a prompt: the driver's item page keeps only what the package's pages do not replace,
// the package's pages follow it (My Tab first when the model shows it) and the sheet opens on them; the
// pass-through item, stepped to "Enable", leaves its choice in the returned DEVMODE with a new checksum.
TEST_F(UiEvents, TheDocumentSheetShowsThePackagesPagesAndStoresThePassThroughItem) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  std::vector<BYTE> in = DevMode([](OEMDEV &b) { b.bPassthruOff = 1; });
  std::vector<BYTE> out(in.size());
  std::vector<std::u16string> tabs, before, after;
  int start = -1;
  qv::ui_test::on_dialog_caption(u"QV RXT410 PS Printing Preferences", [&](HWND sheet) {
    tabs = SheetTabTitles(sheet);
    HWND strip = PropSheet_GetTabControl(sheet);
    start = static_cast<int>(SendMessageW(strip, TCM_GETCURSEL, 0, 0));
    // Every tab shows whole: those that do not fit one row go to another.
    RECT client{};
    GetClientRect(strip, &client);
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
      RECT r{};
      SendMessageW(strip, TCM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
      EXPECT_LE(r.right, client.right) << i;
    }
    EXPECT_GE(SendMessageW(strip, TCM_GETROWCOUNT, 0, 0), 2);
    qv::user::write_window_png(sheet, qvtest::root() / "ps_document_sheet.png");
    PropSheet_SetCurSel(sheet, nullptr, 0);
    HWND list = ItemList(sheet);
    before = ListLines(list);
    const auto at = std::find(before.begin(), before.end(), u"  PostScript Pass through: Disable");
    if (at != before.end()) {
      SendMessageW(list, LB_SETCURSEL, WPARAM(at - before.begin()), 0);
      SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    }
    after = ListLines(list);
    qv::user::write_window_png(sheet, qvtest::root() / "ps_document_items.png");
    qv::ui_test::click_item(sheet, IDOK);
  });
  std::u16string name = kPrinter;
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW *>(out.data()),
                                reinterpret_cast<DEVMODEW *>(in.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  ASSERT_GE(tabs.size(), 7u);
  EXPECT_EQ(tabs[0], u"Advanced");
  EXPECT_EQ(start, 1);  // the package's first page
  const std::vector<std::u16string> shown = {u"Paper/Output",     u"  Output Bin: Automatically Select",
                                             u"Graphic",          u"  Halftoning: Auto Select",
                                             u"Document Options", u"  PostScript Pass through: Disable"};
  EXPECT_EQ(before, shown);
  ASSERT_EQ(after.size(), shown.size());
  EXPECT_EQ(after.back(), u"  PostScript Pass through: Enable");
  const OEMDEV *block = BlockIn(out);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->bPassthruOff, 0);
  EXPECT_EQ(block->dwChecksum, OEMDevChecksum(block));
}

// My Tab of the 2012 printer shows the model's default layout: orientation and original size in the left
// column, the front cover in the right, each at its column's origin, filled by its own page.
TEST_F(UiEvents, MyTabOnThePostScriptSheetShowsTheModelsLayout) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  std::vector<BYTE> in = DevMode([](OEMDEV &) {});
  std::vector<BYTE> out(in.size());
  struct Clone {
    int id;
    LONG left;  // dialog units
  } clones[] = {{1063, 17}, {1020, -1}, {1001, 17}, {1000, 17}, {1148, 149}, {1305, -1}};
  std::vector<int> missing, misplaced;
  int entries = 0;
  qv::ui_test::on_dialog_caption(u"QV RXT410 PS Printing Preferences", [&](HWND sheet) {
    const auto tabs = SheetTabTitles(sheet);
    const auto at = std::find(tabs.begin(), tabs.end(), u"My Tab");
    ASSERT_NE(at, tabs.end());
    PropSheet_SetCurSel(sheet, nullptr, int(at - tabs.begin()));
    HWND child = FindWindowExW(PropSheet_GetCurrentPageHwnd(sheet), nullptr, u"#32770", nullptr);
    ASSERT_NE(child, nullptr);
    qv::user::write_window_png(sheet, qvtest::root() / "ps_document_mytab.png");
    for (const Clone &c : clones) {
      HWND w = GetDlgItem(child, c.id);
      if (!w) {
        missing.push_back(c.id);
        continue;
      }
      if (c.left < 0) continue;
      RECT r, units{0, 0, c.left, 0};
      GetWindowRect(w, &r);
      MapWindowPoints(nullptr, child, reinterpret_cast<POINT *>(&r), 2);
      MapDialogRect(child, &units);
      if (r.left != units.right) misplaced.push_back(c.id);
    }
    entries = int(SendDlgItemMessageW(child, 1000, CB_GETCOUNT, 0, 0));
    qv::ui_test::click_item(sheet, IDCANCEL);
  });
  std::u16string name = kPrinter;
  DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW *>(out.data()),
                      reinterpret_cast<DEVMODEW *>(in.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
  EXPECT_EQ(missing, std::vector<int>{});
  EXPECT_EQ(misplaced, std::vector<int>{});
  EXPECT_GT(entries, 0) << "the Basics page filled its clone";
}

// An imported 2012 setting carries the auto-apply mark (the last word of the PDL name): the first of the
// package's pages on the next document sheet clears it, shrinks the sheet to 1 x 1 and closes it through OK, so
// the imported DEVMODE comes back unseen; the next opening shows the sheet as usual.
TEST_F(UiEvents, AnImportedSettingAppliesThroughTheDocumentSheetOnceUnseen) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  constexpr size_t kMarkAt = 44;
  std::vector<BYTE> in = DevMode([&](OEMDEV &b) {
    b.bPassthruOff = 1;
    const DWORD mark = 1;
    std::memcpy(reinterpret_cast<BYTE *>(&b) + kMarkAt, &mark, sizeof mark);
  });
  std::vector<BYTE> out(in.size());
  std::u16string name = kPrinter;
  std::vector<int> widths;
  qv::ui_test::on_dialog_caption(u"QV RXT410 PS Printing Preferences", [&](HWND sheet) {
    RECT r{};
    GetWindowRect(sheet, &r);
    widths.push_back(r.right - r.left);
    if (r.right - r.left > 1) qv::ui_test::click_item(sheet, IDCANCEL);  // shown: this opening is the usual one
  });
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW *>(out.data()),
                                reinterpret_cast<DEVMODEW *>(in.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  const OEMDEV *block = BlockIn(out);
  ASSERT_NE(block, nullptr);
  DWORD mark = 7;
  std::memcpy(&mark, reinterpret_cast<const BYTE *>(block) + kMarkAt, sizeof mark);
  EXPECT_EQ(mark, 0u);
  EXPECT_EQ(block->bPassthruOff, 1);  // the imported setting, kept
  EXPECT_EQ(block->dwChecksum, OEMDevChecksum(block));
  for (int w : widths) EXPECT_LE(w, 1);

  widths.clear();
  std::vector<BYTE> again(out.size());
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW *>(again.data()),
                                reinterpret_cast<DEVMODEW *>(out.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
            IDCANCEL);
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_GT(widths[0], 100);
}

// A settings document imported by the 2012 settings library marks the user's stored DEVMODE; handed to the next
// document sheet, that DEVMODE applies itself once unseen and comes back with the document's setting, unmarked.
TEST_F(UiEvents, ASettingsImportAppliesThroughTheNextDocumentSheetUnseen) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  HMODULE settings = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRA1U.DLL").string()).c_str());
  ASSERT_NE(settings, nullptr);
  using Transfer = DWORD(WINAPI *)(LPCSTR, LPCSTR);
  auto exportFn = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(settings, "SPRINST_SettingExport")));
  auto importFn = reinterpret_cast<Transfer>(reinterpret_cast<void *>(GetProcAddress(settings, "SPRINST_SettingImport")));
  ASSERT_TRUE(exportFn && importFn);
  fs::create_directories(qvtest::root() / "drive_c" / "settings");
  const std::string printer(kPrinter, kPrinter + std::char_traits<char16_t>::length(kPrinter));
  ASSERT_EQ(exportFn(printer.c_str(), "C:\\settings\\ps.ini"), 0u);
  // The document asks for grayscale.
  const fs::path file = qvtest::root() / "drive_c" / "settings" / "ps.ini";
  std::string document = qvtest::read_file(file);
  const size_t at = document.find("\nnColorMode=0\r\n");
  ASSERT_NE(at, std::string::npos);
  document.replace(at, 15, "\nnColorMode=1\r\n");
  std::ofstream(file, std::ios::binary) << document;
  ASSERT_EQ(importFn(printer.c_str(), "C:\\settings\\ps.ini"), 0u);
  FreeLibrary(settings);

  constexpr size_t kMarkAt = 44;
  auto mark = [&](const std::vector<BYTE> &dm) {
    DWORD m = 7;
    if (const OEMDEV *b = BlockIn(dm)) std::memcpy(&m, reinterpret_cast<const BYTE *>(b) + kMarkAt, sizeof m);
    return m;
  };
  // The user's stored DEVMODE, as an application hands it to the sheet.
  DWORD needed = 0;
  GetPrinterW(printer_, 9, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  ASSERT_TRUE(GetPrinterW(printer_, 9, info.data(), needed, &needed));
  const DEVMODEW *stored = reinterpret_cast<PRINTER_INFO_9W *>(info.data())->pDevMode;
  ASSERT_NE(stored, nullptr);
  std::vector<BYTE> in(reinterpret_cast<const BYTE *>(stored),
                       reinterpret_cast<const BYTE *>(stored) + stored->dmSize + stored->dmDriverExtra);
  EXPECT_EQ(mark(in), 1u);
  std::vector<int> widths;
  qv::ui_test::on_dialog_caption(u"QV RXT410 PS Printing Preferences", [&](HWND sheet) {
    RECT r{};
    GetWindowRect(sheet, &r);
    widths.push_back(r.right - r.left);
    if (r.right - r.left > 1) qv::ui_test::click_item(sheet, IDCANCEL);
  });
  std::vector<BYTE> out(in.size());
  std::u16string name = kPrinter;
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW *>(out.data()),
                                reinterpret_cast<DEVMODEW *>(in.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_LE(widths[0], 1);
  const OEMDEV *block = BlockIn(out);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->nColorMode, 1);  // the document's setting
  EXPECT_EQ(mark(out), 0u);
  EXPECT_EQ(block->dwChecksum, OEMDevChecksum(block));
}

// What the pointer over a stop icon shows: the text of the tooltip that holds the icon as a tool. `held` tells
// whether any tooltip holds it.
std::u16string IconTip(HWND icon, bool *held) {
  struct Search {
    HWND icon;
    bool held;
    std::u16string text;
  } search{icon, false, {}};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto &s = *reinterpret_cast<Search *>(lp);
        WCHAR cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (std::u16string(reinterpret_cast<const char16_t *>(cls)) != TOOLTIPS_CLASSW) return TRUE;
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = s.icon;
        if (!SendMessageW(w, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return TRUE;
        WCHAR text[4096] = {};
        tool.lpszText = text;
        SendMessageW(w, TTM_GETTEXTW, 4096, reinterpret_cast<LPARAM>(&tool));
        s.held = true;
        s.text = reinterpret_cast<const char16_t *>(text);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  *held = search.held;
  return search.text;
}

// The model's stop-icon text of a number, as the demo 2012 model file holds it.
std::u16string ModelTipText(int number) {
  const fs::path file = qvtest::driver_dir() / "QVPDRA1D.VMD";
  VmdFile *vmd = VmdOpenFile(qv::windows_path(file.string()).c_str());
  std::u16string text;
  char key[16];
  std::snprintf(key, sizeof key, "TIP_%03d", number);
  for (const auto &item : qv::stores::ModelSectionItems(vmd, "ToolChipStr"))
    if (item.key == key) text = item.text;
  if (vmd) VmdCloseFile(vmd);
  return text;
}

// The package's Quality page on the PostScript driver's document sheet, run by the installed 2012 settings
// library: trapping (3156), black overprint (3157) and its kind (3158) follow the colour mode, and in grayscale
// the stop icons beside the two check boxes (3159, 3160) are active with the colour-only line under its heading.
TEST_F(UiEvents, TheQualityPagesTrappingAndOverprintFollowTheColourModeOnTheDocumentSheet) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  const std::u16string heading = ModelTipText(2), colourOnly = ModelTipText(254);
  ASSERT_FALSE(heading.empty());
  ASSERT_FALSE(colourOnly.empty());
  struct Case {
    const char *name;
    BYTE mode, overprint;
    bool trapping, overprint_on, kind;  // enabled each
    bool icons_active;
  };
  const Case cases[] = {
      {"colour, overprint on", 0, 1, true, true, true, false},
      {"colour, overprint off", 0, 0, true, true, false, false},
      {"grayscale", 1, 1, false, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> in = DevMode([&](OEMDEV &b) {
      b.nColorMode = c.mode, b.bAutoTrapping = 1, b.bBlackOverPrint = c.overprint;
    });
    std::vector<BYTE> out(in.size());
    bool found = false, shown[5] = {}, enabled[3] = {}, held[2] = {};
    std::u16string tips[2];
    qv::ui_test::on_dialog_caption(u"QV RXT410 PS Printing Preferences", [&](HWND sheet) {
      const std::vector<std::u16string> tabs = SheetTabTitles(sheet);
      const auto at = std::find(tabs.begin(), tabs.end(), u"Quality");
      found = at != tabs.end();
      if (found) {
        PropSheet_SetCurSel(sheet, nullptr, int(at - tabs.begin()));
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        for (int i = 0; i < 5; ++i) shown[i] = IsWindowVisible(GetDlgItem(page, 3156 + i)) != FALSE;
        for (int i = 0; i < 3; ++i) enabled[i] = IsWindowEnabled(GetDlgItem(page, 3156 + i)) != FALSE;
        for (int i = 0; i < 2; ++i) tips[i] = IconTip(GetDlgItem(page, 3159 + i), &held[i]);
        qv::user::write_window_png(sheet, qvtest::root() / (std::string("ps_quality_") +
                                                            (c.mode ? "grayscale" : c.overprint ? "colour" : "colour_off") + ".png"));
      }
      qv::ui_test::click_item(sheet, IDCANCEL);
    });
    std::u16string name = kPrinter;
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW *>(out.data()),
                                  reinterpret_cast<DEVMODEW *>(in.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
              IDCANCEL);
    ASSERT_TRUE(found);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(shown[i]) << 3156 + i;
    EXPECT_EQ(enabled[0], c.trapping);
    EXPECT_EQ(enabled[1], c.overprint_on);
    EXPECT_EQ(enabled[2], c.kind);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(held[i]) << 3159 + i;
      EXPECT_EQ(tips[i], c.icons_active ? heading + u"\r\n" + colourOnly : u"") << 3159 + i;
    }
  }
}

// PrinterProperties: the installable options the Configure page owns are gone from the driver's device items
// (by the start of their names), the others stay; the Configure and Settings pages follow.
TEST_F(UiEvents, ThePrinterSheetHidesTheInstallableOptions) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  std::vector<std::u16string> tabs, lines;
  qv::ui_test::on_dialog_caption(u"QV RXT410 PS Properties", [&](HWND sheet) {
    tabs = SheetTabTitles(sheet);
    PropSheet_SetCurSel(sheet, nullptr, 0);
    lines = ListLines(ItemList(sheet));
    qv::user::write_window_png(sheet, qvtest::root() / "ps_printer_items.png");
    PropSheet_SetCurSel(sheet, nullptr, 1);
    qv::user::write_window_png(sheet, qvtest::root() / "ps_printer_sheet.png");
    qv::ui_test::click_item(sheet, IDCANCEL);
  });
  PrinterProperties(nullptr, printer_);
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0], u"Device Settings");
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Device Settings", u"  Form To Tray Assignment", u"    Auto: A4",
                                                u"    Tray1: A4", u"    Tray2: A4", u"    Manual: A4",
                                                u"  Installable Options", u"    Finisher: None",
                                                u"    Duplex: Installed", u"    Paper: Tray Labels"}));
}

// What the printer keeps as text and as its option block.
std::u16string PrinterText(HANDLE printer, const char16_t *name) {
  WCHAR text[64] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE *>(text), sizeof text - 2,
                      &needed) != ERROR_SUCCESS || type != REG_SZ)
    return u"(none)";
  return text;
}
DeviceOptionBlock PrinterOptions(HANDLE printer) {
  DeviceOptionBlock o{};
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), &type, reinterpret_cast<BYTE *>(&o), sizeof o, &needed);
  return o;
}

// A choice on the printer sheet's Configure page reaches the printer when the sheet closes with OK: the option
// block as edited and its LDCol value, with the host name and charge number the sheet read at its opening kept,
// and the spooler told of the update.
TEST_F(UiEvents, ThePrinterSheetStoresWhatConfigureChanged) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL"));
  std::u16string host = u"print-room-7", charge = u"0421";
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Host"), REG_SZ, reinterpret_cast<BYTE *>(host.data()),
                  DWORD((host.size() + 1) * 2));
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ChargeNumber"), REG_SZ, reinterpret_cast<BYTE *>(charge.data()),
                  DWORD((charge.size() + 1) * 2));
  int openings = 0;
  qv::ui_test::on_dialog_caption(u"QV RXT410 PS Properties", [&](HWND sheet) {
    if (++openings == 1) return qv::ui_test::click_item(sheet, IDCANCEL);  // it initialised the printer
    PropSheet_SetCurSel(sheet, nullptr, 1);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(page, 1078), 0));
    HWND values = GetDlgItem(page, 1081);
    const int now = qv::ui_test::selection(values);
    EXPECT_TRUE(qv::ui_test::choose_combo_item(values, now == 0 ? 1 : 0));
    // What the sheet read at its opening is what it writes back.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"Host"));
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"ChargeNumber"));
    qv::ui_test::click_item(sheet, IDOK);
  });
  PrinterProperties(nullptr, printer_);
  const DeviceOptionBlock before = PrinterOptions(printer_);
  DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"LDCol"));
  PrinterProperties(nullptr, printer_);
  ASSERT_EQ(openings, 2);
  const DeviceOptionBlock after = PrinterOptions(printer_);
  const DWORD first_before = before.Option[0], first_after = after.Option[0];
  EXPECT_NE(first_after, first_before) << "the first option's choice was not stored";
  const DWORD second_before = before.Option[1], second_after = after.Option[1];
  EXPECT_EQ(second_after, second_before);
  DWORD ldcol = 0, type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"LDCol"), &type, reinterpret_cast<BYTE *>(&ldcol),
                            sizeof ldcol, &needed), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(PrinterText(printer_, u"Host"), host);
  EXPECT_EQ(PrinterText(printer_, u"ChargeNumber"), charge);
  EXPECT_EQ(qv::spooler::last_publish_action(kPrinter), DWORD(DSPRINT_UPDATE));
}

// The escapes a form-creation job's events send the rendering plug-in (a recording one here), in order and with
// their sizes: the block and the device record at the document's start, then at each page; the form file is
// handed over once.
TEST_F(UiEvents, AFormJobsEventsSendTheEscapesInOrderAndSize) {
  ASSERT_NO_FATAL_FAILURE(Install(qvtest::driver_dir() / "QVPDRA1U.DLL", QV_RECORDING_PLUGIN));
  OEMDEV block = qv::ps::Tables().defaults;
  block.bCreateForm = 1;
  UpdateOEMDevChecksum(&block);
  const fs::path block_file = qvtest::root() / "block.bin", log = qvtest::root() / "calls.log";
  std::ofstream(block_file, std::ios::binary).write(reinterpret_cast<const char *>(&block), sizeof block);
  setenv("QV_TEST_PS_BLOCK", block_file.c_str(), 1);
  setenv("QV_TEST_PS_LOG", log.c_str(), 1);
  fs::create_directories(qvtest::root() / "drive_c" / "forms");
  qv::stores::WriteFormInitialDir(qv::ps::Tables().vendor.c_str(), kPrinter, kDriver, u"C:\\forms\\");
  bool cancel = false;
  qv::ui_test::on_dialog_caption(u"Create Overlay Form File", [&](HWND dialog) {
    if (cancel) return qv::ui_test::click_item(dialog, IDCANCEL);
    NameTheForm(dialog, u"Form", u"form");
  });
  auto escapes = [&] {
    std::vector<std::string> out;
    std::istringstream in(qvtest::read_file(log));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Escape ", 0) == 0) out.push_back(line.substr(7));
    fs::remove(log);
    return out;
  };
  std::vector<BYTE> dm(sizeof(DEVMODEW));
  reinterpret_cast<DEVMODEW *>(dm.data())->dmSize = sizeof(DEVMODEW);
  Print(dm, 2);
  const std::vector<std::string> block_and_record = {"65538 0 7400", "65539 0 848"};
  std::vector<std::string> want = block_and_record;                     // STARTDOCPOST
  want.insert(want.end(), {"65538 0 7400", "65539 0 848", "262193 0 4", "262145 8 0"});  // page 1: the form file
  want.insert(want.end(), {"65538 0 7400", "65539 0 848", "262193 0 4"});                // page 2: held already
  EXPECT_EQ(escapes(), want);
  EXPECT_TRUE(fs::exists(qvtest::root() / "drive_c" / "forms" / "form.VFO"));

  // A cancelled dialog tells the rendering plug-in, which then writes nothing.
  cancel = true;
  Print(dm, 1);
  const std::vector<std::string> got = escapes();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
            (std::vector<std::string>{"65538 0 7400", "65539 0 848", "262192 0 0"}));
  unsetenv("QV_TEST_PS_BLOCK");
  unsetenv("QV_TEST_PS_LOG");
}

// From Windows Vista on a new printer takes the package's print processor; an upgrade sets it again and the
// driver's removal takes it away.
TEST_F(UiEvents, ThePrintProcessorComesWithANewPrinterAndGoesWithTheDriver) {
  ASSERT_NO_FATAL_FAILURE(Install(QV_AUTH_STANDIN));
  auto processor = [&] {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!needed || !GetPrinterW(printer_, 2, info.data(), needed, &needed)) return std::u16string();
    return std::u16string(reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pPrintProcessor);
  };
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(dir), sizeof dir, &needed));
  const fs::path file = *qv::host_path(std::u16string(dir) + u"\\QVPDRA1P.DLL");
  EXPECT_EQ(processor(), u"QVPDRA1P");
  EXPECT_TRUE(fs::exists(file));

  HMODULE module = nullptr;
  IPrintOemUI2 *ui = InstalledUi(&module);
  ASSERT_NE(ui, nullptr);

  PRINTER_INFO_2W back{};
  std::u16string name = kPrinter, winprint = u"winprint";
  DWORD got = 0;
  {
    GetPrinterW(printer_, 2, nullptr, 0, &got);
    std::vector<BYTE> info(got);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), got, &got));
    back = *reinterpret_cast<PRINTER_INFO_2W *>(info.data());
    back.pPrintProcessor = winprint.data();
    back.pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<BYTE *>(&back), 0));
  }
  EXPECT_EQ(processor(), u"winprint");
  LPWSTR upgrade[8] = {name.data()};  // the upgrade record starts with the printer's name
  EXPECT_EQ(ui->UpgradePrinter(2, reinterpret_cast<BYTE *>(upgrade)), S_OK);
  EXPECT_EQ(processor(), u"QVPDRA1P");
  EXPECT_EQ(ui->UpgradePrinter(1, reinterpret_cast<BYTE *>(upgrade)), E_NOTIMPL);
  // The cache refresh is not this system's: it answers only before Windows Vista.
  EXPECT_EQ(ui->PrinterEvent(name.data(), PRINTER_EVENT_CACHE_REFRESH, 0, 0), E_NOTIMPL);
  EXPECT_EQ(ui->DriverEvent(DRIVER_EVENT_INITIALIZE, 3, nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(ui->DriverEvent(DRIVER_EVENT_DELETE, 3, nullptr, 0), S_OK);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ui->DriverEvent(DRIVER_EVENT_DELETE, 3, nullptr, 0), E_NOTIMPL);  // nothing left to remove
  ui->Release();
  FreeLibrary(module);
}

// Printer event 5 (cache refresh) before Windows Vista: the image flags are cleared as the spooler itself, and
// the caller's identity is back afterwards, also when the printer cannot be opened. From Vista on, and on NT 4,
// the event is not the plug-in's.
TEST_F(UiEvents, TheCacheRefreshClearsTheImageFlagsAsTheSpoolerAndGivesTheIdentityBack) {
  ASSERT_NO_FATAL_FAILURE(Install(QV_AUTH_STANDIN));
  HMODULE module = nullptr;
  IPrintOemUI2 *ui = InstalledUi(&module);
  ASSERT_NE(ui, nullptr);
  const qv::platform::Settings original = qv::platform::settings();
  auto flag = [&](const char16_t *name) {
    DWORD type = 0, value = 7, needed = 0;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE *>(&value), sizeof value, &needed);
    return value;
  };
  auto impersonating = [] {
    HANDLE token = nullptr;
    const bool yes = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
    if (token) CloseHandle(token);
    return yes;
  };
  struct Case {
    const char *name;
    DWORD major, minor;
    const char16_t *printer;
    HRESULT hr;
    DWORD flags_after;
  } cases[] = {
      {"Windows XP", 5, 1, kPrinter, S_OK, 0},
      {"Windows XP, no such printer", 5, 1, u"No such printer", E_NOTIMPL, 1},
      {"Windows Vista", 6, 0, kPrinter, E_NOTIMPL, 1},
      {"Windows NT 4", 4, 0, kPrinter, E_NOTIMPL, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char16_t *name : {u"HF_PsCompatible", u"HF_ImageMode"}) {
      DWORD one = 1;
      SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE *>(&one), sizeof one);
    }
    qv::platform::Settings os = original;
    os.os_major = c.major;
    os.os_minor = c.minor;
    qv::platform::save_settings(os);
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    std::u16string name = c.printer;
    EXPECT_EQ(ui->PrinterEvent(name.data(), PRINTER_EVENT_CACHE_REFRESH, 0, 0), c.hr);
    EXPECT_TRUE(impersonating());
    RevertToSelf();
    qv::platform::save_settings(original);
    EXPECT_EQ(flag(u"HF_PsCompatible"), c.flags_after);
    EXPECT_EQ(flag(u"HF_ImageMode"), c.flags_after);
  }
  ui->Release();
  FreeLibrary(module);
}

}  // namespace
