// The accessors over every host, the host items and apply-now of the plug-in's hosts, and the printer host
// address of a sheet.
#include <gtest/gtest.h>

#include <cstring>

#include "context_fixture.h"
#include "port_address.h"

namespace {

// One member per accessor. Ask and the expected lists fill it by position, and neighbours share
// types (three BOOLs, two OEMDEV pointers), so a changed order would compile and compare the wrong
// things.
struct Answers {
  OEMDEV *work;
  DEVMODEW *devmode;
  DeviceOptionBlock *options;
  HANDLE printer;
  DWORD modeFlags;
  BOOL editable, deviceChanges, easySet;
  OEMDEV *saved, *snapshot;
  LONG pageIndex;
  SheetUiState *ui;
  SheetPaperSettings *paper;
};

// Only collects pointers and values and follows none of them, so it can also be asked about a null
// context.
Answers Ask(const SheetContext *ctx) {
  return {GetWorkOEMDev(ctx),           GetSheetDevMode(ctx),         GetSheetDeviceOptions(ctx),
          GetSheetPrinter(ctx),         GetSheetModeFlags(ctx),       IsSettingsEditable(ctx),
          CanChangeDeviceSettings(ctx), CanEditEasySet(ctx),          GetSavedOEMDev(ctx),
          GetSnapshotOEMDev(ctx),       GetSheetPageIndex(ctx),       GetSheetUiState(ctx),
          GetSheetPaperSettings(ctx)};
}

// Pointers are compared by address: an accessor has to return the host's own record, and a copy
// with equal contents fails. The checks are non-fatal, so one run lists every accessor that
// differs for the host named in the trace.
void ExpectAnswers(const Answers &got, const Answers &want, const char *host) {
  SCOPED_TRACE(host);
  EXPECT_EQ(got.work, want.work);
  EXPECT_EQ(got.devmode, want.devmode);
  EXPECT_EQ(got.options, want.options);
  EXPECT_EQ(got.printer, want.printer);
  EXPECT_EQ(got.modeFlags, want.modeFlags);
  EXPECT_EQ(got.editable, want.editable);
  EXPECT_EQ(got.deviceChanges, want.deviceChanges);
  EXPECT_EQ(got.easySet, want.easySet);
  EXPECT_EQ(got.saved, want.saved);
  EXPECT_EQ(got.snapshot, want.snapshot);
  EXPECT_EQ(got.pageIndex, want.pageIndex);
  EXPECT_EQ(got.ui, want.ui);
  EXPECT_EQ(got.paper, want.paper);
}

TEST(SheetAccessors, AnswerForEveryHost) {
  for (WORD hostWord : {kSheetHostDocument, kSheetHostPrinter}) {
    SheetStateHolder sheet(hostWord);
    SheetState *s = sheet.state;
    // Both sheet kinds answer from the same places in the state, and only the Easy Set right
    // differs, through the sheet mode the fixture derives from the host word. The 3 is the
    // fixture's pageValue, and mode flags read 0 here.
    ExpectAnswers(Ask(&sheet.ctx),
                  {&s->workingRecord.devmode.block, &s->workingRecord.devmode.dm, &s->workingRecord.settings.Options,
                   s->printer, 0, TRUE, TRUE, hostWord == kSheetHostDocument,
                   &s->savedRecord.devmode.block, reinterpret_cast<OEMDEV *>(s->pageBlockB), 3,
                   reinterpret_cast<SheetUiState *>(SheetPageDataPart(s)),
                   reinterpret_cast<SheetPaperSettings *>(&s->pageData)},
                  hostWord ? "device sheet" : "document sheet");
    EXPECT_FALSE(IsPluginHost(&sheet.ctx));
  }
  PluginHost plugin;
  plugin.context.modeFlags = 0x20 | 0x40;
  PluginPageRecord *page = plugin.page.get();
  // 0x20 | 0x40 gives 0x60: settings are locked and Easy Set is refused, while device changes stay
  // allowed.
  ExpectAnswers(Ask(&plugin.pageCtx),
                {&plugin.block, &plugin.publicDm, &page->options, plugin.context.printer, 0x60, FALSE, TRUE, FALSE,
                 &page->saved, &page->snapshot, 2, &page->uiState.common, &page->paper},
                "plug-in page");
  PluginNestedRecord *nested = plugin.nested.get();
  // The nested record answers with its own block, options, printer, snapshot, page index and UI
  // state. The public DEVMODE, mode flags, saved block and paper settings come through its parent
  // page.
  ExpectAnswers(Ask(&plugin.nestedCtx),
                {&nested->block, &plugin.publicDm, &nested->options, nested->printer, 0x60, FALSE, TRUE, FALSE,
                 &page->saved, &nested->snapshot, 5, &nested->uiState.common, &page->paper},
                "nested record");
  // Without a context all three rights are granted, and the printer is INVALID_HANDLE_VALUE, not
  // null.
  ExpectAnswers(Ask(nullptr),
                {nullptr, nullptr, nullptr, INVALID_HANDLE_VALUE, 0, TRUE, TRUE, TRUE, nullptr, nullptr, 0, nullptr,
                 nullptr},
                "null context");
  // A plug-in record of an unknown kind answers as a null context does.
  plugin.page->recordKind = 7;
  // The plug-in context still holds 0x60, yet the flags read 0 and all rights are granted, so the
  // record kind decides before the context's flags count.
  ExpectAnswers(Ask(&plugin.pageCtx),
                {nullptr, nullptr, nullptr, INVALID_HANDLE_VALUE, 0, TRUE, TRUE, TRUE, nullptr, nullptr, 0, nullptr,
                 nullptr},
                "unknown record");
  EXPECT_EQ(GetSummaryTable(&plugin.pageCtx), nullptr);
}

// Bit 0x20 takes away editing and 0x01 device changes. Bit 0x40 takes away Easy Set unless 0x10 is
// set too: 0x40 refuses it, 0x50 allows it.
TEST(SheetAccessors, ModeFlagsOfPluginHostsDecideRights) {
  PluginHost plugin;
  struct Case {
    DWORD flags;
    BOOL editable, device, easySet;
  } cases[] = {{0, TRUE, TRUE, TRUE},          {0x20, FALSE, TRUE, TRUE}, {0x01, TRUE, FALSE, TRUE},
               {0x40, TRUE, TRUE, FALSE},      {0x50, TRUE, TRUE, TRUE},  {0x10, TRUE, TRUE, TRUE}};
  for (const Case &c : cases) {
    plugin.context.modeFlags = c.flags;
    for (const SheetContext *ctx : {&plugin.pageCtx, &plugin.nestedCtx}) {
      EXPECT_EQ(IsSettingsEditable(ctx), c.editable) << c.flags;
      EXPECT_EQ(CanChangeDeviceSettings(ctx), c.device) << c.flags;
      EXPECT_EQ(CanEditEasySet(ctx), c.easySet) << c.flags;
    }
  }
  SheetStateHolder sheet;
  // UI driver sheets have no such flags. There the sheet mode decides on Easy Set (0 and 1 allow
  // it, 2 and 3 do not), and the permission field decides the other two rights.
  for (LONG mode : {0, 1, 2, 3}) {
    sheet.state->sheetMode = mode;
    EXPECT_EQ(CanEditEasySet(&sheet.ctx), mode <= 1) << mode;
  }
  sheet.state->permission = 0;
  EXPECT_FALSE(IsSettingsEditable(&sheet.ctx));
  EXPECT_FALSE(CanChangeDeviceSettings(&sheet.ctx));
}

TEST(SheetContextOfWindow, WindowWithoutOneGetsTheZeroedFallback) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefDlgProcW;
  // Reserves the extra window bytes that hold DWLP_USER, which is written further down.
  cls.cbWndExtra = DLGWINDOWEXTRA;
  cls.lpszClassName = u"QvSheetContextTest";
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(0, cls.lpszClassName, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SheetContext *fallback = GetSheetContext(window);
  ASSERT_NE(fallback, nullptr);
  // A null window and a window without a context share one fallback object, so its address alone
  // does not tell which case occurred.
  EXPECT_EQ(GetSheetContext(nullptr), fallback);
  EXPECT_EQ(GetWorkOEMDev(fallback), nullptr);
  EXPECT_EQ(GetSheetDevMode(fallback), nullptr);
  EXPECT_EQ(GetSheetDeviceOptions(fallback), nullptr);
  // The fallback is a zeroed sheet and not a null context: the printer is null instead of
  // INVALID_HANDLE_VALUE, and zero permission denies editing and device changes. Easy Set stays
  // allowed because sheet mode 0 allows it.
  EXPECT_EQ(GetSheetPrinter(fallback), nullptr);
  EXPECT_FALSE(IsSettingsEditable(fallback));
  EXPECT_FALSE(CanChangeDeviceSettings(fallback));
  EXPECT_TRUE(CanEditEasySet(fallback));
  ASSERT_NE(GetSheetUiState(fallback), nullptr);
  ASSERT_NE(GetSavedOEMDev(fallback), nullptr);
  // The unary plus yields a temporary, so EXPECT_EQ does not bind a reference to the member inside
  // the block. Other block fields are compared the same way.
  EXPECT_EQ(+GetSavedOEMDev(fallback)->dwSize, 0u);
  // What a page wrote into the fallback is gone the next time it is handed out.
  std::strcpy(GetSheetUiState(fallback)->szPrinterHost, "10.0.0.1");
  SetSheetChanged(fallback, 1);
  EXPECT_EQ(GetSheetChanged(fallback), 1);
  fallback = GetSheetContext(window);
  EXPECT_EQ(GetSheetUiState(fallback)->szPrinterHost[0], 0);
  EXPECT_EQ(GetSheetChanged(fallback), 0);

  SheetStateHolder sheet;
  // GetSheetContext finds a window's context in DWLP_USER. The context belongs to the holder, so
  // it can still be used after the window is destroyed.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&sheet.ctx));
  EXPECT_EQ(GetSheetContext(window), &sheet.ctx);
  DestroyWindow(window);
  ASSERT_NE(GetSummaryTable(&sheet.ctx), nullptr);
  EXPECT_STREQ(GetSummaryTable(&sheet.ctx)[4].szKey, "16up");
  DWORD stringId = GetSummaryTable(&sheet.ctx)[4].dwStringId;  // a packed row: copied before comparing
  EXPECT_EQ(stringId, 64870u);
  EXPECT_EQ(GetSummaryTable(&sheet.ctx)[8].szKey[0], 0);
}

// Marking with 0 clears the flag and leaves the snapshot alone; marking with 1 copies the working
// block into it. The value 42 makes the copy visible, and the check before the second call shows
// that it was not there earlier.
TEST(SheetChanged, MarkingTakesASnapshotOfTheWorkingBlock) {
  SheetStateHolder sheet;
  PluginHost plugin;
  for (const SheetContext *ctx : {&sheet.ctx, &plugin.pageCtx, &plugin.nestedCtx}) {
    GetWorkOEMDev(ctx)->nCopies = 42;
    SetSheetChanged(ctx, 0);
    EXPECT_EQ(GetSheetChanged(ctx), 0);
    EXPECT_NE(+GetSnapshotOEMDev(ctx)->nCopies, 42);
    SetSheetChanged(ctx, 1);
    EXPECT_EQ(GetSheetChanged(ctx), 1);
    EXPECT_EQ(+GetSnapshotOEMDev(ctx)->nCopies, 42);
  }
  EXPECT_EQ(plugin.page->changed, 1);
  EXPECT_EQ(plugin.nested->changed, 1);
  SetSheetChanged(nullptr, 1);  // nothing to mark
}

TEST(HostItems, ChangeTheFirstMatchingItemAndStayHidden) {
  PluginHost plugin;
  plugin.SetItems({Item(DMPUB_ORIENTATION), Item(DMPUB_DUPLEX), Item(DMPUB_DUPLEX)});
  // The nested context reaches the same items through its parent. In the second round the item
  // already has selection 2 and the changed flag, and the driver must still be told exactly once.
  for (const SheetContext *ctx : {&plugin.pageCtx, &plugin.nestedCtx}) {
    plugin.driverUI.calls.clear();
    SetHostItemSel(ctx, DMPUB_DUPLEX, 2);
    EXPECT_EQ(plugin.items[1].Sel, 2);
    EXPECT_EQ(plugin.items[2].Sel, -1);
    EXPECT_EQ(plugin.items[1].Flags, static_cast<DWORD>(OPTIF_HIDE | OPTIF_CHANGED));
    ASSERT_EQ(plugin.driverUI.calls.size(), 1u);
    const UpdateCall &call = plugin.driverUI.calls[0];
    EXPECT_EQ(call.driverContext, plugin.context.driverContext);
    EXPECT_EQ(call.item, &plugin.items[1]);
    EXPECT_EQ(call.previous, 0u);
    EXPECT_EQ(call.mode, static_cast<DWORD>(OEMCUIP_DOCPROP));
    // The recorder notes the flags at the time of the call, because the item itself shows them
    // only after the hide bit has been put back.
    EXPECT_EQ(call.flagsDuringCall & OPTIF_HIDE, 0u);  // shown to the driver for the update only
    EXPECT_EQ(call.sel, 2);
  }
  plugin.driverUI.calls.clear();
  SetHostItemSel(&plugin.pageCtx, DMPUB_COLOR, 1);  // no such item
  EXPECT_TRUE(plugin.driverUI.calls.empty());
  SheetStateHolder sheet;  // the UI driver's host has no items
  SetHostItemSel(&sheet.ctx, DMPUB_DUPLEX, 1);
  EXPECT_TRUE(plugin.driverUI.calls.empty());
}

TEST(HostItems, SelectionByValueNumbersAndTexts) {
  // pData 5 and 0x20 are numbers: they must never be read as texts.
  WCHAR letter[] = u"Letter", a4[] = u"A4";
  OPTPARAM options[4] = {};
  options[0].pData = reinterpret_cast<LPWSTR>(5);
  options[1].pData = letter;
  options[2].pData = reinterpret_cast<LPWSTR>(0x20);
  options[3].pData = a4;
  OPTTYPE type{};
  type.Count = 4;
  type.pOptParam = options;
  PluginHost plugin;
  // The last two items share DMPUB_NONE and carry numbers in place of name pointers, so only the
  // number tells them apart.
  plugin.SetItems({Item(DMPUB_FORMNAME, nullptr, &type), Item(DMPUB_COPIES_COLLATE),
                   Item(DMPUB_NONE, reinterpret_cast<LPWSTR>(464)), Item(DMPUB_NONE, reinterpret_cast<LPWSTR>(419))});
  OPTITEM &form = plugin.items[0];
  // A second buffer with the same letters: a match has to come from comparing the text, not the
  // address.
  std::u16string a4Copy = u"A4";
  struct Case {
    ULONG_PTR value;
    LONG sel;
  } cases[] = {{0x20, 2},
               {5, 0},
               {reinterpret_cast<ULONG_PTR>(a4Copy.c_str()), 3},
               {reinterpret_cast<ULONG_PTR>(u"Letter"), 1},
               {7, 0},
               {reinterpret_cast<ULONG_PTR>(u"Legal"), 0}};
  // Sel is set back to -1 each time so that a written 0 shows. Entry 0 is the answer for a real
  // match (5) and also for a number or text that is not in the list (7, "Legal").
  for (const Case &c : cases) {
    form.Sel = -1;
    SetHostItemSelByValue(&plugin.pageCtx, DMPUB_FORMNAME, c.value);
    EXPECT_EQ(form.Sel, c.sel) << c.value;
  }
  // The type has four options, so the last index is 3.
  SelectLastFormNameItem(&plugin.pageCtx);
  EXPECT_EQ(form.Sel, 3);
  SetHostCollateChecked(&plugin.pageCtx, 0, TRUE);
  EXPECT_EQ(plugin.items[1].Flags & OPTIF_ECB_CHECKED, static_cast<DWORD>(OPTIF_ECB_CHECKED));
  SetHostCollateChecked(&plugin.pageCtx, 0, FALSE);
  EXPECT_EQ(plugin.items[1].Flags & OPTIF_ECB_CHECKED, 0u);
  SetHostItemSelByNameId(&plugin.pageCtx, 0, 4);
  EXPECT_EQ(plugin.items[2].Sel, 4);
  // The item still has its initial selection of -1, which must not count as on.
  EXPECT_FALSE(IsHostItem419On(&plugin.pageCtx));
  plugin.items[3].Sel = 1;
  EXPECT_TRUE(IsHostItem419On(&plugin.nestedCtx));
  for (const OPTITEM &item : plugin.items) EXPECT_TRUE(item.Flags & OPTIF_HIDE);
}

// Keeps copies of the callback's parameter and record, so the checks do not rely on the sender's
// structures outliving the call. The OEM parameter is kept as a pointer because only its identity
// is compared.
struct CallbackLog {
  int calls = 0;
  CPSUICBPARAM param{};
  ApplyNowRecord record{};
  POEMCUIPPARAM oem = nullptr;
};
// Global because the callback is a plain function with a fixed signature and its UserData already
// carries the record under test. Each test has to reset it first.
CallbackLog g_callback;

LONG APIENTRY RecordApplyNow(PCPSUICBPARAM param, POEMCUIPPARAM oem) {
  ++g_callback.calls;
  g_callback.param = *param;
  g_callback.record = *reinterpret_cast<ApplyNowRecord *>(param->UserData);
  g_callback.oem = oem;
  return 1;
}

// The six members are window, reserved, context, callback data and the two nested pointers. For a
// page the nested pointers are null. For a nested record they are filled in and the same callback
// is reached through the parent.
TEST(ApplyNow, ReachesTheCallbackWithItsSixMembers) {
  PluginHost plugin;
  plugin.param.OEMCUIPCallback = RecordApplyNow;
  g_callback = {};
  NotifyHostApplyNow(&plugin.pageCtx);
  ASSERT_EQ(g_callback.calls, 1);
  EXPECT_EQ(g_callback.param.Reason, CPSUICB_REASON_APPLYNOW);
  EXPECT_EQ(g_callback.param.cbSize, 0);
  EXPECT_EQ(g_callback.oem, &plugin.param);
  EXPECT_EQ(g_callback.record.window, plugin.page->window);
  EXPECT_EQ(g_callback.record.reserved, 0u);
  EXPECT_EQ(g_callback.record.context, &plugin.context);
  EXPECT_EQ(g_callback.record.callbackData, plugin.page->callbackData);
  EXPECT_EQ(g_callback.record.nestedOptions, nullptr);
  EXPECT_EQ(g_callback.record.nestedSecondState, nullptr);
  EXPECT_EQ(plugin.page->applyPending, 1);  // page index 2

  NotifyHostApplyNow(&plugin.nestedCtx);
  ASSERT_EQ(g_callback.calls, 2);
  EXPECT_EQ(g_callback.record.nestedOptions, &plugin.nested->options);
  EXPECT_EQ(g_callback.record.nestedSecondState, plugin.nested->secondState);
  EXPECT_EQ(plugin.nested->applyPending, 1);

  // Clears the mark left by the first call, which would otherwise hide whether page 0 sets it.
  plugin.page->applyPending = 0;
  plugin.page->pageIndex = 0;  // the first page does not mark itself pending
  NotifyHostApplyNow(&plugin.pageCtx);
  EXPECT_EQ(plugin.page->applyPending, 0);
  SheetStateHolder sheet;
  NotifyHostApplyNow(&sheet.ctx);
  // Page, nested record and first page make three calls. The UI driver's sheet adds none, and
  // neither does a plug-in without a callback.
  EXPECT_EQ(g_callback.calls, 3);
  plugin.param.OEMCUIPCallback = nullptr;
  NotifyHostApplyNow(&plugin.pageCtx);
  EXPECT_EQ(g_callback.calls, 3);
}

TEST(PrinterHostAddress, FollowsTheAcquisitionKind) {
  DeviceOptionBlock options{};
  char out[64];
  // 2: the block's address, read within its 64 characters even without a terminator.
  options.CustomAcquisition = 2;
  for (WCHAR &c : options.IPAddress) c = u'9';
  GetPrinterHostAddress(0, nullptr, &options, out);
  // All 64 characters are filled, so the result is cut to 63 to leave room for the terminator in
  // the 64-byte buffer.
  EXPECT_EQ(std::strlen(out), 63u);
  std::memset(options.IPAddress, 0, sizeof options.IPAddress);
  // 26 bytes are 12 characters and the terminator, at two bytes each. The array is cleared first,
  // or the earlier 9s would remain behind the address.
  std::memcpy(options.IPAddress, u"192.168.1.20", 26);
  GetPrinterHostAddress(0, nullptr, &options, out);
  EXPECT_STREQ(out, "192.168.1.20");
  // Another kind leaves the buffer as it is.
  options.CustomAcquisition = 1;
  std::strcpy(out, "kept");
  GetPrinterHostAddress(0, nullptr, &options, out);
  EXPECT_STREQ(out, "kept");
  // 0: the address behind the printer's port, or nothing.
  options.CustomAcquisition = 0;
  // The buffer still holds "kept", so the check shows that a failed lookup empties it instead of
  // leaving it alone.
  GetPrinterHostAddress(0, INVALID_HANDLE_VALUE, &options, out);
  EXPECT_EQ(out[0], 0);
  // The port name has a prefix the address lacks, so returning the name by mistake would fail the
  // comparison.
  settingstest::AddTcpPort(u"IP_10.3.3.3", u"10.3.3.3");
  HANDLE printer = settingstest::AddPrinterOn(u"Host Printer", u"IP_10.3.3.3", u"QV Context Driver");
  GetPrinterHostAddress(0, printer, &options, out);
  EXPECT_STREQ(out, "10.3.3.3");

  SheetStateHolder sheet;
  sheet.state->printer = printer;
  // The fixture zeroes the sheet's options, so the acquisition kind is 0 and the address again
  // comes from the printer's port, this time into the UI state. The printer therefore has to stay
  // open until after this call.
  RefreshPrinterHost(0, &sheet.ctx);
  EXPECT_STREQ(GetSheetUiState(&sheet.ctx)->szPrinterHost, "10.3.3.3");
  ClosePrinter(printer);
}

}  // namespace
