// The hand-written checks of the constraint pass on real pages: the spooling, poster, booklet and overlay
// conflicts by printer facts and host, the binding-edge change of staple and punch, the EMF spooling
// questions and silent resets, the stop-icon table, the tooltip windows, and the Color Setting dialog state.
#include <gtest/gtest.h>
#include <commctrl.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check_support.h"
#include "constraint_checks.h"
#include "constraint_engine.h"
#include "context_fixture.h"
#include "library_generation_scope.h"
#include "message_texts.h"
#include "qv/platform.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "vmdc.h"

// Named: the test sources are built as one unit beside the engine tests' own fixtures.
namespace conflict_checks {

// Drives the constraint pass through real dialog pages and checks its return code, the message
// boxes, the marked options and the settings block it leaves. Tables loads a model, its options
// and a rule set into process-wide tables. Page creates a dialog on a sheet context of either
// host, and its window procedure turns a control notification into a stored value followed by a
// pass. Tests that need both build Tables first, so the page is destroyed while the tables still
// exist. Expected texts come from the loaded text pools rather than from literals in most checks.
std::u16string DriverFile(const char *name) {
  std::u16string s = u"Z:" + (qvtest::driver_dir() / name).u16string();
  for (char16_t &c : s)
    if (c == u'/') c = u'\\';
  return s;
}

std::u16string PoolSlot(qv::stores::TextPool pool, int slot) { return qv::stores::PoolText(pool, slot); }

// The demo model and rules (or the given rules); the model can be changed before the tables are built.
struct Tables {
  ModelInfo *model = nullptr;
  DeviceOptionFeature *options = nullptr;
  explicit Tables(const std::function<void(ModelInfo &)> &change = {}, const std::string *rules = nullptr) {
    VmdFile *d = VmdOpenFile(reinterpret_cast<LPCWSTR>(DriverFile("QVPDRJ1D.VMD").c_str()));
    model = BuildModelInfo(d);
    qv::stores::VmdLoadTextPools(d);
    options = BuildDeviceOptionList(d, model);
    VmdCloseFile(d);
    // The change runs after BuildDeviceOptionList and before SetUpConstraintTables. It therefore
    // reaches the constraint tables but comes too late to influence how the option list is built.
    if (change) change(*model);
    // Declared outside the branch so that the compiled rules outlive the file opened over them, up
    // to VmdCloseFile below.
    std::vector<std::byte> bytes;
    VmdFile *c;
    if (rules) {
      bytes = qv::vmdc::CompileFixture(*rules, qv::vmdc::FileKind::Constraint);
      c = VmdOpenMemory(bytes);
    } else {
      c = VmdOpenFile(reinterpret_cast<LPCWSTR>(DriverFile("QVPDRJ1C.VMD").c_str()));
    }
    SetUpConstraintTables(c, model, options);
    VmdCloseFile(c);
  }
  ~Tables() {
    // The constraint tables were set up from the model and the option list, so they go first.
    // Clearing the services last keeps a callback installed by one test from being called in the
    // next.
    TearDownConstraintTables();
    FreeDeviceOptionList(options);
    FreeModelInfo(model);
    ProcessConstraintServices() = {};
  }
};

void SetOs(DWORD major) {
  // The current settings are read first so that only the version changes. SetOs(5) saves 5.1 and
  // SetOs(6) saves 6.1. Nothing here restores the old version, so a test that depends on it sets
  // its own.
  qv::platform::Settings s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = major >= 6 ? 1 : 1;
  qv::platform::save_settings(s);
}

// A local printer (RAW-only when asked) the tests' sheets point at.
HANDLE LocalPrinter(const char16_t *name, DWORD attributes = 0) {
  // The counter lives as long as the process, so each call gets its own output file: the first
  // uses conflicta.prn, the second conflictb.prn. The caller owns the returned printer handle.
  static int ports = 0;
  std::u16string port = u"C:\\conflict" + std::u16string(1, char16_t(u'a' + ports++)) + u".prn";
  settingstest::AddLocalPort(port);
  return settingstest::AddPrinterOn(name, port, u"QV Conflict Driver", attributes);
}

// A page of either host whose procedure stores each change through the control's constraint entry and runs a
// pass, as the pages do.
struct Page {
  // The constructor fills exactly one of these two holders, and setPrinter tells the host by which
  // one is set. ctx points into that holder and is valid only as long as the page.
  std::unique_ptr<SheetStateHolder> sheet;
  std::unique_ptr<PluginHost> plugin;
  SheetContext *ctx = nullptr;
  HWND dialog = nullptr;
  // Result of the pass run by the latest handled command, or -1 before the first one. refresh()
  // returns its result directly and leaves this untouched.
  int last = -1;

  OEMDEV &block() { return *GetWorkOEMDev(ctx); }
  DeviceOptionBlock &options() { return *GetSheetDeviceOptions(ctx); }
  void setPrinter(HANDLE printer) {
    if (sheet) sheet->state->printer = printer;
    else plugin->context.printer = printer;
  }

  // Plays the part of a page's own procedure. It keeps the sheet context in DWLP_USER at creation;
  // later a command is turned into a value, stored through the constraint entry of its control,
  // and followed by a pass whose result goes to last.
  static INT_PTR CALLBACK Proc(HWND d, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(d, DWLP_USER, static_cast<LONG_PTR>(l));
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    Page *page = reinterpret_cast<Page *>(GetPropW(d, u"page"));
    // The property is set only after CreateDialogParamW has returned, so commands sent while the
    // dialog is being created are ignored here.
    if (!page) return FALSE;
    int id = LOWORD(w), code = HIWORD(w);
    HWND c = reinterpret_cast<HWND>(l);
    LONG value = 0;
    // A combo box gives the data of its selected item, not the index: with the items {"1 page", 0}
    // and {"2x2", 7}, choosing index 1 stores 7. A button gives 1 when checked and 0 otherwise.
    if (code == CBN_SELCHANGE) value = static_cast<LONG>(SendMessageW(c, CB_GETITEMDATA, SendMessageW(c, CB_GETCURSEL, 0, 0), 0));
    else if (code == BN_CLICKED) value = IsDlgButtonChecked(d, id) == BST_CHECKED;
    else return FALSE;
    // The entries' field pointers are shared by the whole process and may still point into another
    // sheet's block. Binding has to come before the store, or the value could land there.
    DoConstraints(1, d, 0, id, -1);  // bind to this sheet
    LONG entry = FindConstraintEntry(id);
    // A control without an entry stores nothing, yet the pass below still runs for it.
    if (entry >= 0 && entry != kOptionNotFound)
      StoreConstraintValue(entry, ProcessConstraintTable().pEntries[entry].pField, value);
    page->last = DoConstraints(0, d, 0, id, -1);
    return TRUE;
  }

  explicit Page(int templateId, bool pluginHost = false) {
    qv::ui_test::reset();
    if (pluginHost) {
      plugin = std::make_unique<PluginHost>();
      ctx = &plugin->pageCtx;
    } else {
      sheet = std::make_unique<SheetStateHolder>();
      ctx = &sheet->ctx;
    }
    // Messages are on by default, so a conflict opens a box. Tests of the silent mode set this
    // back to 0 after construction.
    options().DisplayConstMsg = 1;
    dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr, Proc,
                                reinterpret_cast<LPARAM>(ctx));
    EXPECT_NE(dialog, nullptr);
    SetWindowLongPtrW(dialog, GWLP_ID, templateId);
    // Set after creation, which is what makes Proc start handling commands. The property holds a
    // plain pointer, so a Page must stay at its address while the dialog lives.
    SetPropW(dialog, u"page", this);
    // IsWindowVisible is true only if the parents are visible too, so the dialog must be shown
    // before tests can check its children.
    ShowWindow(dialog, SW_SHOW);
  }
  ~Page() {
    // The dialog goes while the sheet or plug-in holder still exists, because members are released
    // only after this body. Its context pointer is thus valid during destruction.
    DestroyWindow(dialog);
    qv::ui_test::reset();
  }
  void fill(int id, std::initializer_list<std::pair<const char16_t *, LONG>> items) {
    HWND c = GetDlgItem(dialog, id);
    for (auto &[text, value] : items) {
      // CB_ADDSTRING returns where the item ended up, which in a sorted combo box can differ from
      // the order of the calls, so the data is attached to that index.
      LRESULT i = SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendMessageW(c, CB_SETITEMDATA, i, value);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so filling a list neither stores a value nor runs a
    // pass. The first item is the starting point from which choose() makes a change.
    SendMessageW(c, CB_SETCURSEL, 0, 0);
  }
  void choose(int id, int index) { ASSERT_TRUE(qv::ui_test::choose_combo_item(GetDlgItem(dialog, id), index)); }
  void click(int id) { qv::ui_test::click(GetDlgItem(dialog, id)); }
  // Control id 0 means that no control was changed: the pass updates marks, icons and resets for
  // the block as it stands.
  int refresh() { return DoConstraints(0, dialog, 0, 0, -1); }
  LONG selected(int id) {
    HWND c = GetDlgItem(dialog, id);
    return static_cast<LONG>(SendMessageW(c, CB_GETITEMDATA, SendMessageW(c, CB_GETCURSEL, 0, 0), 0));
  }
};

bool Marked(const WCHAR *feature, const char *option) {
  OptionItemHead *o = FindOptionItem(feature, option);
  // An option that is not in the tables counts as unmarked.
  return o && o->bConflict;
}

bool Contains(const std::u16string &text, const std::u16string &part) { return text.find(part) != std::u16string::npos; }

// ---- Layout and spooling ----

TEST(LayoutConflicts, RawOnlyQueueOnThePluginHostWarnsForPosters) {
  Tables tables;
  HANDLE raw = LocalPrinter(u"Raw Queue", PRINTER_ATTRIBUTE_RAW_ONLY);
  Page page(101, true);
  page.setPrinter(raw);
  page.block().bNup = 1;
  page.block().bScaleAuto = 1;
  page.fill(1025, {{u"1 page", 0}, {u"2x2", 7}});
  // The answer has to be queued before choose(), because the box opens while that call is still
  // running.
  qv::ui_test::answer_message_box(IDOK);
  page.choose(1025, 1);
  EXPECT_EQ(page.last, kPassWarned);
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Conflict");
  // The box joins more than one text, so the test looks for slots 71 and 1 separately instead of
  // comparing the whole message.
  EXPECT_TRUE(Contains(boxes[0].text, PoolSlot(qv::stores::TextPool::CstMessage, 71)));
  EXPECT_TRUE(Contains(boxes[0].text, PoolSlot(qv::stores::TextPool::CstMessage, 1)));
  EXPECT_TRUE(boxes[0].flags & MB_ICONWARNING);
  // The marks of what the queue cannot print.
  EXPECT_TRUE(Marked(u"Nup_op", "2x2") && Marked(u"Nup_op", "3x3") && Marked(u"Nup_op", "4x4"));
  EXPECT_TRUE(Marked(u"DoubleSides", "Booklet"));
  ClosePrinter(raw);
}

TEST(LayoutConflicts, TheUiDriverHostNeverWarnsOfSpoolingButMarksPostersWithAFixedZoom) {
  Tables tables;
  HANDLE raw = LocalPrinter(u"Raw Queue", PRINTER_ATTRIBUTE_RAW_ONLY);
  Page page(101);
  page.setPrinter(raw);
  page.block().bNup = 1;
  page.block().bScaleAuto = 1;
  page.fill(1025, {{u"1 page", 0}, {u"2x2", 7}});
  page.choose(1025, 1);
  EXPECT_EQ(page.last, kPassDone);
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_FALSE(Marked(u"Nup_op", "2x2"));
  EXPECT_FALSE(Marked(u"DoubleSides", "Booklet"));
  // Written straight into the block, so no control reports a change. The following refresh only
  // updates the marks, which is why posters become marked while the pass still returns kPassDone.
  page.block().bScaleAuto = 0;
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_TRUE(Marked(u"Nup_op", "2x2") && Marked(u"Nup_op", "4x4"));
  EXPECT_FALSE(Marked(u"DoubleSides", "Booklet"));
  // With a fixed zoom the poster kind itself warns (the model has posters).
  page.choose(1025, 0);
  qv::ui_test::answer_message_box(IDOK);
  page.choose(1025, 1);
  EXPECT_EQ(page.last, kPassWarned);
  ASSERT_EQ(qv::ui_test::message_boxes().size(), 1u);
  EXPECT_TRUE(Contains(qv::ui_test::message_boxes()[0].text, PoolSlot(qv::stores::TextPool::CstMessage, 72)));
  ClosePrinter(raw);
}

// The overlay page on the UI-driver host for a local printer spooling EMF.
struct LocalEmfPage : Page {
  // The base page is complete before this handle is opened, so the handle can only be given to the
  // sheet in the constructor body.
  HANDLE printer = LocalPrinter(u"Local Printer");
  LocalEmfPage() : Page(104) {
    setPrinter(printer);
    options().EMFSpool = 1;
  }
  ~LocalEmfPage() { ClosePrinter(printer); }
};

TEST(LayoutConflicts, HostOverlayMarksFollowTheOsVersion) {
  Tables tables([](ModelInfo &m) { m.SoftOverlay_DlgType = 2; });
  LocalEmfPage page;
  // The version changes while the page is already open. The pass reads it again each time, so
  // refresh() is enough to see the effect.
  SetOs(5);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_TRUE(Marked(u"Overlay_Switch", "Ovl_Host_Create"));
  EXPECT_TRUE(Marked(u"Overlay_Switch", "Ovl_Host_Print"));
  SetOs(6);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_FALSE(Marked(u"Overlay_Switch", "Ovl_Host_Create"));
  EXPECT_TRUE(Marked(u"Overlay_Switch", "Ovl_Host_Print"));  // EMF spooling still on
  // Takes away the last reason for the print mark, so that the watermark set next is the only
  // thing that can bring it back.
  page.options().EMFSpool = 0;
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_FALSE(Marked(u"Overlay_Switch", "Ovl_Host_Print"));
  page.block().bWmk = 1;  // from 6.0 a watermark rules out printing with the host overlay
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_TRUE(Marked(u"Overlay_Switch", "Ovl_Host_Print"));
  // Choosing it warns.
  page.fill(3104, {{u"Off", 0}, {u"Create", 1}, {u"Print", 2}});
  qv::ui_test::answer_message_box(IDOK);
  page.choose(3104, 2);
  EXPECT_EQ(page.last, kPassWarned);
  ASSERT_EQ(qv::ui_test::message_boxes().size(), 1u);
  EXPECT_TRUE(Contains(qv::ui_test::message_boxes()[0].text, PoolSlot(qv::stores::TextPool::CstMessage, 142)));
}

TEST(LayoutConflicts, PasswordCopyIsMarkedOnlyBeforeVista) {
  Tables tables([](ModelInfo &m) { m.CopyProtect = 2; });
  LocalEmfPage page;
  page.block().bCopyProtect = 1;
  SetOs(5);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_TRUE(Marked(u"CopyProtect_op", "CP_PasswordCopy"));
  EXPECT_FALSE(Marked(u"CopyProtect_op", "CP_CopyGuard"));
  SetOs(6);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_FALSE(Marked(u"CopyProtect_op", "CP_PasswordCopy"));
}

struct FactsCase {
  const char *what;
  bool plugin, raw, admin, connection;
  DWORD os;
  // Filled by position. Against the first row, the printer connection differs only in the fourth
  // value, bLocal, which drops from 1 to 0. The loop compares six fields by name.
  ConstraintFacts want;
};

TEST(PrinterFacts, FromTheSpoolerPrinterAndThePlatformSettings) {
  const FactsCase cases[] = {
      {"local, UI host, 6.1", false, false, true, false, 6, {0, 1, 1, 1, 1, 0, 1}},
      {"RAW only on the plug-in host", true, true, true, false, 6, {1, 1, 1, 1, 0, 0, 1}},
      {"no administer right, XP", false, false, false, false, 5, {0, 0, 0, 1, 1, 0, 1}},
      {"a printer connection", false, false, true, true, 10, {0, 1, 1, 0, 1, 0, 1}},
  };
  int n = 0;
  for (const FactsCase &c : cases) {
    SCOPED_TRACE(c.what);
    qv::platform::Settings s = qv::platform::settings();
    // The right to administer is granted while the printer is being added, whatever the case asks
    // for. The value under test is saved only after that.
    s.is_admin = true;
    qv::platform::save_settings(s);
    std::u16string name = u"Facts Printer " + std::u16string(1, char16_t(u'A' + n++));
    HANDLE printer = LocalPrinter(name.c_str(), c.raw ? PRINTER_ATTRIBUTE_RAW_ONLY : 0);
    if (c.connection) {
      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers", 0,
                              KEY_ALL_ACCESS, &key),
                ERROR_SUCCESS);
      // Removes the registry key of the printer just added while its handle stays open. The
      // printer can still be asked, but it no longer counts as local, so bLocal must be 0 with
      // bValid still 1.
      RegDeleteTreeW(key, name.c_str());
      RegCloseKey(key);
    }
    // s was read before SetOs and carries the earlier version. Saving it after SetOs would undo
    // the version of this case, so the order matters.
    s.is_admin = c.admin;
    qv::platform::save_settings(s);
    SetOs(c.os);
    Page page(104, c.plugin);
    page.setPrinter(printer);
    ConstraintFacts f = ReadConstraintFacts(page.ctx);
    EXPECT_EQ(f.bRawOnly, c.want.bRawOnly);
    EXPECT_EQ(f.bAdmin, c.want.bAdmin);
    EXPECT_EQ(f.bNt6, c.want.bNt6);
    EXPECT_EQ(f.bLocal, c.want.bLocal);
    EXPECT_EQ(f.bHost, c.want.bHost);
    EXPECT_EQ(f.bValid, c.want.bValid);
    ClosePrinter(printer);
  }
  // A printer that cannot be asked: nothing is valid.
  Page page(104);
  // No printer was set on this page. bHost still comes out as 1, since it depends on the kind of
  // sheet and not on the printer.
  ConstraintFacts f = ReadConstraintFacts(page.ctx);
  EXPECT_EQ(f.bValid, 0);
  EXPECT_EQ(f.bHost, 1);
}

// ---- Binding edge against staple and punch ----

// Staple mode 1 must become 3 when bound on the left; the change message is slot 5.
void StapleGroups(ModelInfo &m) {
  m.BindingEdge = 0;  // two edges: the binding combo runs the change check
  // The rows end at the first one with an empty key.
  for (FinishingOptionItem *row = m.pStaple; row && row->head.szKey[0]; ++row)
    if (row->head.nValue == 1) {
      // The first value is the flag that makes the group count, the third is the new staple mode
      // and the fourth the slot of the change message. Without the flag the binding edge leaves
      // the mode alone, as the test with mode 2 shows.
      LONG left[4] = {1, 0, 3, 5};
      std::memcpy(row->anPosition, left, sizeof left);
    }
}

struct BindingPage : Page {
  BindingPage() : Page(101) {
    block().bStaple = 1;
    block().nStapleMode = 1;
    // Matches the data of "Top", the item that fill() selects, so block and control agree.
    // Choosing index 1 then moves the binding edge from 2 to 15, the left edge.
    block().nBinding = 2;
    fill(1046, {{u"Top", 2}, {u"Left", 15}});
  }
};

TEST(BindingChange, AsksAndOnYesMovesTheStaple) {
  Tables tables(StapleGroups);
  BindingPage page;
  qv::ui_test::answer_message_box(IDYES);
  page.choose(1046, 1);
  EXPECT_EQ(page.last, kPassDone);
  // EXPECT_EQ takes its arguments by reference. The unary plus hands it a promoted copy instead of
  // the field itself, here and in the checks below.
  EXPECT_EQ(+page.block().nStapleMode, 3);
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Change Settings");
  EXPECT_TRUE(Contains(boxes[0].text, PoolSlot(qv::stores::TextPool::ChgMessage, 5)));
  EXPECT_TRUE(boxes[0].flags & MB_YESNO);
}

TEST(BindingChange, NoLeavesTheStapleAndSilentModeChangesWithoutAsking) {
  Tables tables(StapleGroups);
  {
    BindingPage page;
    qv::ui_test::answer_message_box(IDNO);
    page.choose(1046, 1);
    // Declining has its own result code, distinct from a warning, and the staple keeps its mode.
    EXPECT_EQ(page.last, kPassDeclined);
    EXPECT_EQ(+page.block().nStapleMode, 1);
  }
  {
    BindingPage page;
    // With messages off no answer is queued: the change is made as if it had been accepted, and
    // the pass reports kPassDone.
    page.options().DisplayConstMsg = 0;
    page.choose(1046, 1);
    EXPECT_EQ(page.last, kPassDone);
    EXPECT_EQ(+page.block().nStapleMode, 3);
    EXPECT_TRUE(qv::ui_test::message_boxes().empty());
  }
  {
    // Staple off: the mode is still moved, without a message.
    BindingPage page;
    page.block().bStaple = 0;
    page.choose(1046, 1);
    EXPECT_EQ(+page.block().nStapleMode, 3);
    EXPECT_TRUE(qv::ui_test::message_boxes().empty());
  }
}

TEST(BindingChange, NoPositionFlagOrAnUnknownModeChangesNothing) {
  Tables tables(StapleGroups);
  BindingPage page;
  page.block().nStapleMode = 2;  // its left group has no flag
  page.choose(1046, 1);
  EXPECT_EQ(+page.block().nStapleMode, 2);
  page.block().nStapleMode = 200;  // no such option
  // The binding has already moved to the left edge above. Returning to the top first makes the
  // second choice a change again, this time with mode 200.
  page.choose(1046, 0);
  page.choose(1046, 1);
  EXPECT_EQ(+page.block().nStapleMode, 200);
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
}

LONG WINAPI Refuse(const void *, LONG, LONG, LONG) { return 0; }

TEST(BindingChange, TheDeviceDataLibraryMayRefuse) {
  Tables tables(StapleGroups);
  // Installed after Tables is built; the destructor of Tables clears it again. With the callback
  // returning 0, the move from mode 1 to 3 is dropped without a question, although the staple row
  // asks for it.
  ProcessConstraintServices().availableStaple = Refuse;
  BindingPage page;
  page.choose(1046, 1);
  EXPECT_EQ(+page.block().nStapleMode, 1);
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
}

// ---- EMF spooling ----

TEST(EmfSpooling, TurningItOnForALocalPrinterFromVistaAsksAboutTheHostOverlay) {
  Tables tables([](ModelInfo &m) { m.SoftOverlay_DlgType = 2; });
  HANDLE printer = LocalPrinter(u"Local Printer");
  SetOs(6);
  Page page(107);
  page.setPrinter(printer);
  qv::ui_test::answer_message_box(IDYES);
  // The click checks the box before the notification arrives, so Proc stores 1 for EMF spooling.
  // The pass then asks, and answering yes keeps the 1.
  page.click(2266);
  EXPECT_EQ(page.last, kPassDone);
  EXPECT_EQ(page.options().EMFSpool, 1);
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0].text, PoolSlot(qv::stores::TextPool::ChgMessage, 164)));
  ClosePrinter(printer);
}

TEST(EmfSpooling, TheSilentResetClearsTheOverlayWithoutABox) {
  Tables tables;
  HANDLE printer = LocalPrinter(u"Local Printer");
  SetOs(6);
  Page page(104);
  page.setPrinter(printer);
  page.block().bOverlay = 1;
  // CheckDlgButton sends no notification, so the check box is brought in line with the block by
  // hand. The test can then see that the reset clears both.
  CheckDlgButton(page.dialog, 1205, BST_CHECKED);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_EQ(+page.block().bOverlay, 1);  // EMF spooling off: nothing to reset
  page.options().EMFSpool = 1;
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_EQ(+page.block().bOverlay, 0);
  EXPECT_EQ(IsDlgButtonChecked(page.dialog, 1205), BST_UNCHECKED);
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());
  ClosePrinter(printer);
}

TEST(ControlStateList, OnlyBoundEntriesAndNeverPastItsEnd) {
  Tables tables;
  Page page(104);
  DoConstraints(1, page.dialog, 0, 0, -1);
  ControlStateRecord list[kControlStateRecords];
  std::memset(list, 0xCC, sizeof list);
  // Facts invalid on the UI host with EMF: 1159 has no entry, 1276 and 1205 need valid facts.
  page.options().EMFSpool = 1;
  EXPECT_EQ(page.refresh(), kPassDone);
  // Apply stops at the first record without an entry and skips controls it does not know.
  ControlStateRecord own[3] = {};
  LONG entry = FindConstraintEntry(1208);
  // The last value is the entry index plus one, which leaves 0 free to mean the end of the list.
  // The remaining records of own are zero and end it after this one.
  own[0] = {1208, ProcessConstraintTable().pEntries[entry].pField, 4, 0, entry + 1};
  page.block().bWmk = 1;
  EXPECT_EQ(ApplyControlStateList(page.dialog, 0, own), 0);  // 1208 is not among the list's controls
  EXPECT_EQ(+page.block().bWmk, 1);
  LONG overlay = FindConstraintEntry(1205);
  own[0] = {1205, ProcessConstraintTable().pEntries[overlay].pField, 4, 0, 0};  // no entry index: the end
  page.block().bOverlay = 1;
  EXPECT_EQ(ApplyControlStateList(page.dialog, 0, own), 0);
  EXPECT_EQ(+page.block().bOverlay, 1);
}

// The blank-page check's conflicts belong to the 2016 library: a watermark switched on from Vista, or EMF spooling
// without printer facts, asks about it and the watermark resets "Check Blank Ratio" there; the 2012 library asks
// nothing and keeps the field. The Per Page Setting controls take no change check in the 2012 library.
TEST(ChangeChecks, TheBlankPageCheckAndPerPageControlsByGeneration) {
  using qv::stores::TextPool;
  struct Case {
    const char *what;
    int page, control;
    bool printer;
    int text;  // ChgMessageStr text of the 2016 question
  };
  const Case cases[] = {
      {"a watermark with the blank-page check on", 104, 1208, true, 167},
      {"EMF spooling without printer facts", 107, 2266, false, 166},
  };
  for (const Case &c : cases) {
    for (ModelGeneration g : qvtest::kBothGenerations) {
      SCOPED_TRACE(std::string(c.what) + " " + qvtest::GenerationName(g));
      // The generation must be in force before the tables are built and must stay so until they
      // are gone. The declaration order ensures both, as locals are destroyed in reverse.
      qvtest::LibraryGenerationScope scope(g);
      Tables tables([](ModelInfo &m) { m.ChkBlankRatio = 1, m.EMFSpool = 1; });
      // ClosePrinter only closes the handle and does not delete the printer, so the second round
      // of the loop adds its printer under another name.
      const std::u16string printerName = g == ModelGeneration::k2012 ? u"Blank Check 2012" : u"Blank Check 2016";
      HANDLE printer = c.printer ? LocalPrinter(printerName.c_str()) : nullptr;
      SetOs(6);
      Page page(c.page);
      if (printer) page.setPrinter(printer);
      page.block().bChkBlankRatio = 1;
      // Queued for both generations, although only the 2016 round opens a box that takes it.
      qv::ui_test::answer_message_box(IDYES);
      page.click(c.control);
      EXPECT_EQ(page.last, kPassDone);
      const auto boxes = qv::ui_test::message_boxes();
      const bool of2016 = g == ModelGeneration::k2016;
      ASSERT_EQ(boxes.size(), of2016 ? 1u : 0u);
      if (of2016) {
        // Contains() is true for any text when the part is empty, so an empty slot must be ruled
        // out before the next check can mean anything.
        ASSERT_FALSE(PoolSlot(TextPool::ChgMessage, c.text).empty());
        EXPECT_TRUE(Contains(boxes[0].text, PoolSlot(TextPool::ChgMessage, c.text)));
      }
      // Only the watermark's answer resets the check, and only in the 2016 library.
      EXPECT_EQ(+page.block().bChkBlankRatio, of2016 && c.control == 1208 ? 0 : 1);
      if (printer) ClosePrinter(printer);
    }
  }
  for (ModelGeneration g : qvtest::kBothGenerations) {
    qvtest::LibraryGenerationScope scope(g);
    Tables tables;
    for (LONG id : {1092L, 1159L, 1222L})
      EXPECT_EQ(IsChangeCheckControl(tables.model, id), g == ModelGeneration::k2016) << id << " " << qvtest::GenerationName(g);
    // The controls both builds check.
    for (LONG id : {1078L, 1149L, 1208L, 2266L, 3168L}) EXPECT_TRUE(IsChangeCheckControl(tables.model, id)) << id;
  }
}

// ---- The paper dialogs ----

TEST(PaperDialogs, MediaRulesTestTheMediaTheDialogOpenedWithOnceTheTrayMoved) {
  Tables tables;  // the demo: transparencies force 1-sided
  for (bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "Paper Setting" : "without list 1848");
    Page page(130);
    // The page counts as the Paper Setting dialog only while list 1848 exists. Destroying the list
    // gives the second case on the same template.
    if (!withList) DestroyWindow(GetDlgItem(page.dialog, 1848));
    page.options().DisplayConstMsg = 0;
    LONG transparency = FindOptionItem(u"MediaType", "Transparency")->nValue;
    SheetMediaDialogState(page.ctx) = {2, 7, transparency};  // opened on the automatic tray with transparencies
    page.block().nDefaultSource = 258;  // the user moved to tray 2
    page.block().nDuplex = 2;
    page.fill(1003, {{u"Thick", 3}, {u"Plain", 1}});
    // "Thick" is selected by fill(), so this is a change to plain paper. The newly chosen medium
    // alone would not trigger the transparency rule.
    page.choose(1003, 1);
    EXPECT_EQ(page.last, kPassDone);
    // With the list, the rule still sees the saved transparency medium and forces the duplex value
    // from 2 to 1, silently because messages are off. Without it the rule has nothing to act on
    // and 2 remains.
    EXPECT_EQ(+page.block().nDuplex, withList ? 1 : 2);
    ClearSheetMediaDialogState(page.ctx);
  }
}

TEST(PaperDialogs, APaperDialogOnAnotherSheetIsNotThisSheets) {
  Tables tables;
  SheetStateHolder other;
  LONG transparency = FindOptionItem(u"MediaType", "Transparency")->nValue;
  SheetMediaDialogState(&other.ctx) = {2, 7, transparency};  // the other sheet's dialog opened with transparencies
  Page page(130);
  page.options().DisplayConstMsg = 0;
  page.block().nDefaultSource = 258;
  page.block().nDuplex = 2;
  page.fill(1003, {{u"Thick", 3}, {u"Plain", 1}});
  page.choose(1003, 1);
  EXPECT_EQ(page.last, kPassDone);
  EXPECT_EQ(+page.block().nDuplex, 2) << "this sheet opened no dialog with transparencies";
  // The pass on this page must leave the other sheet's saved state as it was. Clearing that state
  // afterwards returns its mode to 0.
  EXPECT_EQ(SheetMediaDialogState(&other.ctx).nSavedMedia, transparency);
  ClearSheetMediaDialogState(&other.ctx);
  EXPECT_EQ(SheetMediaDialogState(&other.ctx).nMode, 0);
}

TEST(PaperDialogs, PaperWidthAndLengthBindToTheSelectedCustomPaper) {
  Tables tables;
  qv::stores::CustomPaperData papers{};
  // With two papers the positions 0 and 1 exist. Entry 0 keeps its zeros, so reading the wrong
  // paper would not give 150000 and 250000.
  papers.count = 2;
  papers.entries[1].width = 150000;
  papers.entries[1].length = 250000;
  ProcessCustomPaperDialog() = {&papers, 1};
  Page page(115);
  DoConstraints(1, page.dialog, 0, 0, -1);
  ConstraintTableState &t = ProcessConstraintTable();
  LONG width = qv::checks::EntryOf("Paper_Width"), length = qv::checks::EntryOf("Paper_Length");
  ASSERT_GE(width, 0);
  EXPECT_EQ(ReadConstraintValue(t.pEntries[width].pField, width), 150000);
  EXPECT_EQ(ReadConstraintValue(t.pEntries[length].pField, length), 250000);
  EXPECT_EQ(t.pEntries[width].bDevicePart, 1);
  // A position past the stored papers, and a dialog without the list, bind nothing.
  ProcessCustomPaperDialog().nPosition = 2;
  DoConstraints(1, page.dialog, 0, 0, -1);
  EXPECT_EQ(t.pEntries[width].pField, nullptr);
  ProcessCustomPaperDialog().nPosition = 1;
  Page other(104);
  DoConstraints(1, other.dialog, 0, 0, -1);
  EXPECT_EQ(t.pEntries[width].pField, nullptr);
  // papers is a local of this test, while the dialog state belongs to the process. The pointer has
  // to be dropped before the test returns.
  ProcessCustomPaperDialog() = {nullptr, -1};
}

// ---- Stop icons ----

std::u16string Tip(LONG icon) {
  StopIconRow *row = FindStopIconRow(icon);
  // A missing row gives an empty text just like an icon that is off, so tests that need the row
  // check the pointer separately.
  return row ? std::u16string(reinterpret_cast<const char16_t *>(row->szTip)) : u"";
}

struct IconCase {
  const char *what;
  LONG icon;
  // Makes the change that must turn the icon on. When it is empty, only the off state is checked.
  std::function<void(Page &, ModelInfo &)> on;
  // Slots of the ToolChip pool in the order in which their texts must appear, one line each.
  std::vector<int> lines;
  // Slot of a heading above the lines; 0 means the text has none.
  int header = 0;
};

TEST(StopIcons, EachCheckOnAndOff) {
  using qv::stores::TextPool;
  const IconCase cases[] = {
      {"1113 booklet by the driver on the plug-in host", 1113, nullptr, {}},
      {"1399 1-sided", 1399, [](Page &p, ModelInfo &) { p.block().nDuplex = 1; }, {91}},
      {"1399 same binding shift", 1399, [](Page &p, ModelInfo &) { p.block().nDuplex = 2, p.block().bBindingSame = 1; }, {90}},
      {"1425 1-sided", 1425, [](Page &p, ModelInfo &) { p.block().nDuplex = 1; }, {101}},
      {"2223 booklet", 2223, [](Page &p, ModelInfo &) { p.block().nDuplex = 3; }, {73}},
      {"2224 booklet", 2224, [](Page &p, ModelInfo &) { p.block().nDuplex = 4; }, {74}},
      {"1119 colour matching on the host", 1119, [](Page &p, ModelInfo &) { p.block().nColorMatch = 1; }, {252}},
      {"1153 covers with booklets", 1153,
       [](Page &p, ModelInfo &m) { m.PICover = 1, p.block().nDuplex = 3, p.block().bFrontCover = 1, p.block().bBackCover = 1; },
       {131}},
      {"2214 EMF without facts", 2214, [](Page &p, ModelInfo &) { p.options().EMFSpool = 1; }, {304}, 1},
      {"2596 host with EMF", 2596, [](Page &p, ModelInfo &) { p.options().EMFSpool = 1; }, {304}, 1},
      {"2502 device options unreadable", 2502, [](Page &p, ModelInfo &) { p.options().EMFSpool = 1; }, {315}, 2},
      {"2221 each object without a type", 2221,
       [](Page &p, ModelInfo &) { p.block().ColorAdjustMFP.nMatchSettings = 1, p.block().ColorAdjustMFP.nMatchType = 0; },
       {270}},
      {"3179 copy protect type 2", 3179, [](Page &p, ModelInfo &m) { m.CopyProtect = 2, p.block().nCSE_CopyProtectOp = 1; },
       {230}, 1},
      {"1548 ten custom papers", 1548,
       [](Page &p, ModelInfo &) {
         for (int i = 0; i < 10; ++i) SendMessageW(GetDlgItem(p.dialog, 1547), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Paper"));
       },
       {292}},
      {"2501 e-mail notification", 2501, [](Page &, ModelInfo &m) { m.EmailNotify = 1; }, {301}},
  };
  for (const IconCase &c : cases) {
    SCOPED_TRACE(c.what);
    Tables tables;
    Page page(112);
    // These values keep the tested icons off at first. Duplex 2 is neither 1-sided (1) nor a
    // booklet (3 or 4), and colour match 8 replaces the zeroed or matching values that would raise
    // 1119. A wrong start would already show in the "off" checks.
    page.block().nDuplex = 2;
    page.block().bBindingSame = 0;
    page.block().nColorMatch = 8;
    page.block().ColorAdjustMFP.nMatchSettings = 0;
    tables.model->PICover = 0;
    tables.model->EmailNotify = 0;
    EnableWindow(GetDlgItem(page.dialog, 1218), TRUE);
    EXPECT_EQ(page.refresh(), kPassDone);
    // The row belongs to the constraint tables, so this pointer stays usable over the second
    // refresh below.
    StopIconRow *row = FindStopIconRow(c.icon);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->bPending, 0) << "off";
    EXPECT_EQ(row->szTip[0], 0);
    if (!c.on) continue;
    c.on(page, *tables.model);
    EXPECT_EQ(page.refresh(), kPassDone);
    EXPECT_EQ(row->bPending, 1);
    std::u16string tip = Tip(c.icon);
    std::u16string want;
    // The heading is followed by a line break, and the lines are joined by breaks with none after
    // the last. For icon 2214 that is slot 1, a break, then slot 304.
    if (c.header) want = PoolSlot(TextPool::ToolChip, c.header) + u"\r\n";
    for (size_t i = 0; i < c.lines.size(); ++i)
      want += (i ? u"\r\n" : u"") + PoolSlot(TextPool::ToolChip, c.lines[i]);
    EXPECT_EQ(tip, want);
    // The tooltip window shows the same text.
    ASSERT_NE(row->hTooltip, nullptr);
    WCHAR shown[kStopIconTipChars] = {};
    TOOLINFOW tool = {};
    // A tooltip control finds a tool by its window and its id. The id stays 0 here and the window
    // is the icon button, so the text is found only if the tool was added in the same way.
    tool.cbSize = sizeof tool;
    tool.hwnd = GetDlgItem(page.dialog, c.icon);
    tool.lpszText = shown;
    SendMessageW(row->hTooltip, TTM_GETTEXTW, kStopIconTipChars, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(shown)), want);
    // The tip stays up for 30 seconds; the time is in milliseconds.
    EXPECT_EQ(SendMessageW(row->hTooltip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 30000);
  }
}

// Icons of one build only: the blank-page check's 2596 in the 2016 library, trapping's 3159 and black overprint's
// 3160 on the 2012 library's pages (hosted by the PostScript plug-in, in grayscale).
TEST(StopIcons, IconsOfOneGenerationOnly) {
  using qv::stores::TextPool;
  struct Case {
    const char *what;
    LONG icon;
    bool pluginHost;
    std::function<void(Page &, ModelInfo &)> on;
    // Whether the icon must be on in each generation. A row with false in both must stay off
    // everywhere.
    bool of2016, of2012;
  };
  // Switches on both model features, so the same change serves icons 3159 and 3160. Colour mode 1
  // is the grayscale condition that both need.
  const auto grayscale = [](Page &p, ModelInfo &m) { m.AutoTrapping = m.BlackOverPrint = 1, p.block().nColorMode = 1; };
  const Case cases[] = {
      {"2596 host with EMF", 2596, false, [](Page &p, ModelInfo &) { p.options().EMFSpool = 1; }, true, false},
      {"3159 trapping in grayscale", 3159, true, grayscale, false, true},
      {"3160 black overprint in grayscale", 3160, true, grayscale, false, true},
      {"3159 on the UI driver's sheet", 3159, false, grayscale, false, false},
      {"3159 in colour", 3159, true, [](Page &p, ModelInfo &m) { m.AutoTrapping = 1, p.block().nColorMode = 0; }, false,
       false},
      {"3160 without the model's switch", 3160, true,
       [](Page &p, ModelInfo &m) { m.BlackOverPrint = 0, m.AutoTrapping = 1, p.block().nColorMode = 1; }, false, false},
  };
  for (const Case &c : cases) {
    for (ModelGeneration g : qvtest::kBothGenerations) {
      SCOPED_TRACE(std::string(c.what) + " " + qvtest::GenerationName(g));
      qvtest::LibraryGenerationScope scope(g);
      Tables tables;
      Page page(112, c.pluginHost);
      c.on(page, *tables.model);
      EXPECT_EQ(page.refresh(), kPassDone);
      StopIconRow *row = FindStopIconRow(c.icon);
      ASSERT_NE(row, nullptr);
      const bool active = g == ModelGeneration::k2012 ? c.of2012 : c.of2016;
      EXPECT_EQ(row->bPending, active ? 1 : 0);
      if (!active) {
        EXPECT_EQ(Tip(c.icon), u"");
      } else if (c.icon != 2596) {
        EXPECT_EQ(Tip(c.icon), PoolSlot(TextPool::ToolChip, 2) + u"\r\n" + PoolSlot(TextPool::ToolChip, 254));
      }
    }
  }
}

TEST(StopIcons, TheBookletIconOfThePluginHost) {
  Tables tables;
  Page page(112, true);
  page.block().nDuplex = 3;
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_EQ(Tip(1113), PoolSlot(qv::stores::TextPool::ToolChip, 154));
  EXPECT_EQ(Tip(1119), PoolSlot(qv::stores::TextPool::ToolChip, 251));  // nColorMatch 0 off the host
}

TEST(StopIcons, TransparencyInterleaveIsSwitchedOffThroughItsCheckBox) {
  Tables tables;
  Page page(112);
  // Binds the entries to this page, so their field pointers refer to its block.
  DoConstraints(1, page.dialog, 0, 0, -1);
  // Looked up before the key is overwritten below, since afterwards no option is found under
  // "Transparency". The value itself does not change.
  LONG media = FindOptionItem(u"MediaType", "Transparency")->nValue;
  // The demo's transparency option is keyed "Transparency": the check looks for OHP media.
  std::strcpy(FindOptionItem(u"MediaType", "Transparency")->szKey, "OHP");
  page.block().bCollate = 0;
  page.block().nCopies = 3;
  page.block().bOHP = 1;
  CheckDlgButton(page.dialog, 1214, BST_CHECKED);
  // The automatic tray's media.
  LONG entry = qv::checks::EntryOf("MediaType");
  ASSERT_GE(entry, 0);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_EQ(FindStopIconRow(1154)->bPending, 0);  // plain paper
  // Stores the medium through the bound entry, as a control would, but without a notification. The
  // change takes effect in the refresh that follows.
  StoreConstraintValue(entry, ProcessConstraintTable().pEntries[entry].pField, media);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_EQ(Tip(1154), PoolSlot(qv::stores::TextPool::ToolChip, 132));
  // The pass does more than show the icon: it clears the setting in the block and unchecks its
  // box, so the two still agree.
  EXPECT_EQ(+page.block().bOHP, 0);
  EXPECT_EQ(IsDlgButtonChecked(page.dialog, 1214), BST_UNCHECKED);
}

TEST(StopIcons, ModelValuesAreFilledIntoTheTextOnlyWhenTheyFit) {
  Tables tables([](ModelInfo &m) { m.nPageValue1 = 600, m.nPageValue2 = 30; });
  Page page(112);
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_EQ(Tip(2216), u"At 600 dpi the watermark prints at 30 points to fit the page.");
  // Empties pools that the whole process shares. A later test gets them back, because the
  // constructor of Tables loads them again.
  qv::stores::ClearTextPools();  // a pool without the slot: nothing but the empty line
  EXPECT_EQ(page.refresh(), kPassDone);
  EXPECT_EQ(Tip(2216), u"");
}

TEST(StopIcons, RuleLinesAtMostTwentyEachOnceAndReleaseRulesAddNone) {
  std::string rules;
  // Rule i names slot 2 + i % 24 and also slot 2. That covers slots 2 to 25, with i = 24 returning
  // to 2, so there are 24 different messages for a limit of twenty and many repeats of slot 2.
  for (int i = 0; i < 25; ++i)
    rules += "rule forcing first=Copies,\"\",0\ncond JobRetention RetentionHold eq\nvalue 0\nvalue end\n"
             "action stopicon " + std::to_string(2 + i % 24) + "\naction stopicon 2\n";
  rules += "rule release first=Collate,\"\",0\ncond JobRetention RetentionHold eq\nvalue 0\nvalue end\n"
           "action stopicon 6\n";
  Tables tables({}, &rules);
  Page page(112);
  // The icon button and the copies field are added by hand as children of the dialog, so they are
  // destroyed together with it.
  HWND icon = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_OWNERDRAW, 0, 0, 10, 10, page.dialog,
                              reinterpret_cast<HMENU>(2260), nullptr, nullptr);
  HWND copies = CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 10, 10, page.dialog, reinterpret_cast<HMENU>(1011),
                                nullptr, nullptr);
  (void)icon, (void)copies;
  SetWindowLongPtrW(page.dialog, GWLP_ID, 100);
  page.block().nOutputMethod = 1;
  EXPECT_EQ(page.refresh(), kPassDone);
  StopIconRow *row = FindStopIconRow(2260);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->bPending, 1);
  std::u16string tip = Tip(2260);
  size_t lines = 1;
  // Counts line feeds on top of the starting 1, so a text with twenty breaks has 21 lines.
  for (char16_t ch : tip) lines += ch == u'\n';
  EXPECT_EQ(lines, 1 + kStopIconMessagesMax);  // the header and twenty messages
  // The first and the last place found are the same when the message was added once, although each
  // of the 25 forcing rules names it.
  EXPECT_EQ(tip.find(PoolSlot(qv::stores::TextPool::ToolChip, 2)), tip.rfind(PoolSlot(qv::stores::TextPool::ToolChip, 2)));
}

TEST(StopIcons, TheTooltipWindowIsMadeAgainForANewDialog) {
  Tables tables;
  StopIconRow *row = FindStopIconRow(2262);
  ASSERT_NE(row, nullptr);
  HWND first;
  {
    Page page(112);
    page.refresh();
    first = row->hTooltip;
    ASSERT_NE(first, nullptr);
    // Asking again for the same dialog returns the existing window, and the tool count of 1 shows
    // that the button was not added a second time.
    EXPECT_EQ(EnsureStopIconTooltip(page.dialog, row), first);
    EXPECT_EQ(SendMessageW(first, TTM_GETTOOLCOUNT, 0, 0), 1);
  }
  // The row outlives the first page and still holds the handle of a tooltip that was destroyed
  // along with its owner. The refresh must replace it with a window owned by the new dialog.
  Page page(112);
  page.refresh();
  EXPECT_NE(row->hTooltip, nullptr);
  EXPECT_TRUE(IsWindow(row->hTooltip));
  EXPECT_EQ(GetWindow(row->hTooltip, GW_OWNER), page.dialog);
  EXPECT_EQ(EnsureStopIconTooltip(page.dialog, FindStopIconRow(1140)), nullptr);  // the page lacks the button
}

// ---- Color Setting ----

struct ColorPage {
  Page page{146};
  HWND child148 = nullptr;
  // Static because the callbacks below capture nothing and can reach only shared data. The
  // constructor empties it, so results of an earlier test do not remain.
  static inline std::vector<std::pair<int, LONG>> updates;
  ColorPage() {
    updates.clear();
    // Made as a child of page 146, which destroys it with itself. It has no procedure of its own,
    // as the tests only look at the state of its controls.
    child148 = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(148), page.dialog, nullptr, 0);
    ConstraintServices &s = ProcessConstraintServices();
    // The callbacks draw nothing; they record which child page was updated and with which show
    // value. They must be installed while a Tables object exists, as its destructor clears them.
    s.colorMatch = [](HWND, const SheetContext *, LONG show) { updates.push_back({147, show}); };
    s.colorBalance = [](HWND, const SheetContext *, LONG show) { updates.push_back({149, show}); };
    s.colorOther = [](HWND, const SheetContext *, LONG show) { updates.push_back({162, show}); };
    s.iccProf = [](HWND, const SheetContext *, LONG show) { updates.push_back({189, show}); };
  }
};

TEST(ColorSetting, TheChildPageByHostTabAndModel) {
  struct Case {
    const char *what;
    bool plugin;
    // icc goes into the model; settings and type go into the block's object settings. Together
    // with host and tab they decide the page: on the plug-in, tab 1 gives 149 without profiles but
    // 189 with them.
    LONG tab, icc, settings, type;
    int page;
  } cases[] = {
      {"host, tab 1", false, 1, 1, 0, 0, 148},
      {"host, tab 2", false, 2, 1, 0, 0, 149},
      {"host, other tab", false, 0, 1, 0, 0, 147},
      {"plug-in without profiles, tab 1", true, 1, 0, 0, 0, 149},
      {"plug-in without profiles, tab 0", true, 0, 0, 0, 0, 147},
      {"plug-in per object, type 2, tab 1", true, 1, 1, 1, 2, 162},
      {"plug-in per object, type 2, tab 0", true, 0, 1, 1, 2, 189},
      {"plug-in with profiles, tab 1", true, 1, 1, 0, 0, 189},
      {"plug-in with profiles, tab 2", true, 2, 1, 0, 0, 149},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Tables tables([&](ModelInfo &m) { m.ColorAdjustIccProf = c.icc, m.Dlg_ColorAdjust = 0; });
    ColorPage::updates.clear();
    // ColorPage always sits on the UI-driver host, so the page and its callbacks are set up here
    // to cover the plug-in as well. Only its list of updates is shared.
    Page page(146, c.plugin);
    ConstraintServices &s = ProcessConstraintServices();
    s.colorMatch = [](HWND, const SheetContext *, LONG show) { ColorPage::updates.push_back({147, show}); };
    s.colorBalance = [](HWND, const SheetContext *, LONG show) { ColorPage::updates.push_back({149, show}); };
    s.colorOther = [](HWND, const SheetContext *, LONG show) { ColorPage::updates.push_back({162, show}); };
    s.iccProf = [](HWND, const SheetContext *, LONG show) { ColorPage::updates.push_back({189, show}); };
    page.block().ColorAdjustMFP.nMatchSettings = static_cast<BYTE>(c.settings);
    page.block().ColorAdjustMFP.nMatchType = static_cast<BYTE>(c.type);
    HWND children[5];
    for (HWND &w : children)
      w = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, page.dialog, nullptr, nullptr, nullptr);
    // The handles stand in the same order as ids below, so children[2] takes the place of page
    // 149. The last value is the selected tab.
    ColorDialogState state{children[0], children[1], children[2], children[3], children[4], c.tab};
    RefreshColorSettingControls(page.dialog, page.ctx, state);
    const int ids[5] = {147, 148, 149, 162, 189};
    // 5 is SW_SHOW and 0 is SW_HIDE: the chosen page is shown only if colour adjustment is
    // available at all, and the callback receives the same value.
    LONG live = IsColorAdjustAvailable(page.dialog, page.ctx) ? 5 : 0;
    for (int i = 0; i < 5; ++i) {
      bool chosen = ids[i] == c.page;
      if (chosen) {
        EXPECT_EQ(IsWindowVisible(children[i]) != FALSE, live != 0) << ids[i];
      } else if (ids[i] != 162) {
        EXPECT_FALSE(IsWindowVisible(children[i])) << ids[i];
      }
    }
    // Page 148 has no callback among the services, so nothing is recorded for it as the chosen
    // page.
    if (c.page != 148) {
      ASSERT_FALSE(ColorPage::updates.empty());
      EXPECT_EQ(ColorPage::updates[0], (std::pair<int, LONG>{c.page, live}));
    }
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(page.dialog, 1739)) != FALSE, c.settings == 1);
    EXPECT_EQ(IsWindowVisible(GetDlgItem(page.dialog, 1528)) != FALSE, c.icc && tables.model->ColAdj_MngProf);
  }
}

TEST(ColorSetting, PageControlsLockWhenSettingsAreNotEditable) {
  Tables tables([](ModelInfo &m) { m.ColorAdjustIccProf = 1; });
  ColorPage color;
  // Takes away the permission to edit. The page must still be shown with its controls, but with
  // the listed ones disabled.
  color.page.sheet->state->permission = 0;
  // Only page 148 gets a window, and tab 1 on the UI-driver host is the choice that selects it, as
  // in the first case of the test above.
  ColorDialogState state{nullptr, color.child148, nullptr, nullptr, nullptr, 1};
  RefreshColorSettingControls(color.page.dialog, color.page.ctx, state);
  EXPECT_TRUE(IsWindowVisible(color.child148));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(color.child148, 1754)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(color.child148, 1032)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(color.child148, 1999)));  // not one of the locked controls
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(color.child148, 2226)));
}

TEST(ColorSetting, ObjectChoiceIntoRadioButtonsAndList) {
  Tables tables;
  Page page(146);
  page.block().ColorAdjustMFP.nMatchSettings = 1;
  SetObjectRadioButtons(page.dialog, page.ctx);
  EXPECT_EQ(IsDlgButtonChecked(page.dialog, 1741), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page.dialog, 1740), BST_UNCHECKED);
  page.block().ColorAdjustMFP.nMatchSettings = 7;  // unknown: nothing changes
  SetObjectRadioButtons(page.dialog, page.ctx);
  EXPECT_EQ(IsDlgButtonChecked(page.dialog, 1741), BST_CHECKED);
  page.fill(1739, {{u"Text", 0}, {u"Photo", 1}, {u"Graphics", 2}});
  page.block().ColorAdjustMFP.nMatchType = 2;
  // Selection goes by the data of the items and not by their text or position. Here the data
  // happen to equal the index, so type 2 selects "Graphics".
  SelectObjectTextItem(page.dialog, page.ctx);
  EXPECT_EQ(page.selected(1739), 2);
  // A type no item carries (255 reads as CB_ERR's low byte) selects nothing new.
  page.block().ColorAdjustMFP.nMatchType = 255;
  SelectObjectTextItem(page.dialog, page.ctx);
  EXPECT_EQ(page.selected(1739), 2);
}

}  // namespace conflict_checks
