// The selection step on the running wizard as its tests drive it: search results handed to the page as a
// search thread sends them, the media's texts, and the wizard walked from the licence to the step.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/drv_mang.h"
#include "engine/printer_address.h"
#include "engine/printer_entry.h"
#include "qv/text.h"
#include "wizard/page_mang.h"
#include "wizard/progress_pages.h"
#include "wizard/selection_pages.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard_fixture.h"

namespace selecttest {

struct Found {
  LONG kind;
  const char16_t *model, *address, *description, *location;
  bool installed, ipp_installed, ipps_installed;
  LONG ipp;
  const char *ipv4;  // dotted, or null
};

// Contiguous records as a search thread sends them.
inline std::unique_ptr<PrinterEntry[]> Records(const std::vector<Found> &found) {
  auto records = std::make_unique<PrinterEntry[]>(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    PrinterEntry &e = records[i];
    const Found &f = found[i];
    e.connection_type = f.kind;
    e.display_name = DupText(f.model);
    e.address = DupText(f.address);
    e.description = DupText(f.description);
    e.location = DupText(f.location);
    e.installed = f.installed;
    e.ipp_installed = f.ipp_installed;
    e.ipps_installed = f.ipps_installed;
    e.ipp_capability = f.ipp;
    e.ipv4 = f.ipv4 ? TextToIPv4(qv::to_utf16(f.ipv4).c_str()) : 0;
  }
  return records;
}

// `automatic`: the devices answered from automatic (link-local) addresses.
inline void SendResults(HWND page, DrvMangMessage which, const std::vector<Found> &found, bool automatic = false) {
  auto records = Records(found);
  for (size_t i = 0; i < found.size(); ++i) records[i].auto_ip = automatic;
  SendMessageW(page, DrvMangMessageId(which), found.size(), reinterpret_cast<LPARAM>(found.empty() ? nullptr : records.get()));
  // The sender frees its records once the send returns: the page holds copies.
}

inline std::u16string Media(const char16_t *protocols) {
  const std::u16string media = wiztest::MakeMedia();
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini", setup = media + u"\\Setup.ini";
  const std::pair<const char16_t *, const char16_t *> texts[] = {
      {u"Title", u"Select Printers"},   {u"StepTitle", u"Printers"},   {u"SAuto", u"Found printers"},
      {u"PMODEL", u"Model"},            {u"PLOCATION", u"Address"},    {u"PInstalled", u"Installed"},
      {u"PUninstalled", u"New"},        {u"PAvailable", u"Yes"},       {u"PUnavailable", u"No"},
      {u"SuppProtoIPP", u"IPP"},        {u"ATitle", u"Network"},       {u"APrtNotFound", u"Nothing there"},
      {u"MInvalidPath", u"No such printer"}, {u"MTitle", u"By hand"}, {u"MSNMPWarning", u"Silent"},
      {u"Next", u"Next >"},
  };
  for (const auto &[key, text] : texts) WritePrivateProfileStringW(u"UI.PrinterSelect", key, text, lang.c_str());
  WritePrivateProfileStringW(u"UI.DriverSetting", u"Title", u"Driver Settings", lang.c_str());
  for (const auto &[key, text] : {std::pair{u"Title", u"Review"}, {u"Item", u"Item"}, {u"Content", u"Content"},
                                  {u"IPrtPath", u"Printers"}, {u"IDrvLang", u"Language"},
                                  {u"IComponents", u"Components"}, {u"NoInstallingDriver", u"No driver"}})
    WritePrivateProfileStringW(u"UI.Install", key, text, lang.c_str());
  WritePrivateProfileStringW(u"UI.ALL", u"Abort", u"Stopped", lang.c_str());
  if (protocols) WritePrivateProfileStringW(u"Version", u"SupportPrintProtocol", protocols, setup.c_str());
  return media;
}

// The wizard with the selection step's pages; searches the engine cannot start report at once and empty.
struct Wizard {
  SelectionPages pages;
  PageMang &m = ThePageMang();
  explicit Wizard(const char16_t *protocols = u"usb,raw,ipp,ipps") {
    wiztest::ResetApp(Media(protocols));
    m = PageMang();
    AttachSelectionPages(m, pages);
    m.SetPages(12, &TheInstallingPage(), nullptr);
    AttachPageMangToFrame();
    DrvMang &engine = TheDrvMang();
    engine.usb_search_busy = engine.snmp_search_busy = true;
    engine.SetSNMPSearchUC(FALSE, nullptr, nullptr);
    engine.AddPrinterEntry(nullptr);
  }
  ~Wizard() {
    TheFramePageHooks() = FramePageHooks();
    DrvMang &engine = TheDrvMang();
    engine.usb_search_busy = engine.snmp_search_busy = false;
    engine.AddPrinterEntry(nullptr);
  }
  // Runs the wizard from the setup menu's Install to the selection step, then the script.
  void Run(const std::function<void(HWND frame)> &script) {
    int ran = 0;
    qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
      // Past the licence (and the readme, when the media has one) to the menu, as a user walks.
      m.OnPageCommand(1006);
      if (m.current_step == 32) m.OnPageCommand(1143);
      EXPECT_EQ(m.current_step, 22);
      m.OnPageCommand(1143);
      EXPECT_EQ(m.current_step, 1);
      script(frame);
      ++ran;
      EndDialog(frame, IDCANCEL);
    });
    TheApp().InitInstance(u"Setup.exe");
    EXPECT_EQ(ran, 1);
  }
  HWND page() const { return pages.select.hwnd(); }
  HWND list(int id) const { return GetDlgItem(page(), id); }
};

}  // namespace selecttest
