// The colour setting dialogs as real dialogs: the settings library's MyDialogBox opens the template under a
// host procedure that offers every message to DDProc_DlgProc first, as the settings library's own host does.
// The device-data library runs from a folder of its own beside a stand-in settings library that records the
// constraint passes and answers them as the case asks.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oemdev.h"
#include "plugin_records.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include <commctrl.h>
#include <prsht.h>
#include "qvtest.h"
#include "sheet_context.h"
#include "sheet_state.h"
#include "test_printers.h"
#include <winspool.h>

namespace fs = std::filesystem;

namespace {

using HookFn = LRESULT(WINAPI *)(int, HWND, UINT, WPARAM, LPARAM, BOOL *);
using MyDialogBoxFn = INT_PTR(WINAPI *)(HINSTANCE, HWND, int, DLGPROC, LPARAM);

// These are globals because a dialog procedure has no argument of the test's own. The fixture sets
// the hook once per test, and Open sets the id just before it opens a dialog.
HookFn g_hook = nullptr;
int g_hookId = 0;

// The host: the hook first (with the hook id the dialog opened with); what it leaves is the host's (here only
// closing).
INT_PTR CALLBACK HostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The id is fixed to the window when it opens. A dialog opened on top changes the global, but
  // messages of the first one still reach the hook with the first one's id.
  if (message == WM_INITDIALOG) SetPropW(dialog, u"HookId", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(g_hookId)));
  const int hookId = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(dialog, u"HookId")));
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG. The property is not
  // there yet, so they are left to the default handling.
  if (!hookId) return FALSE;
  BOOL handled = FALSE;
  const LRESULT result = g_hook(hookId, dialog, message, wParam, lParam, &handled);
  // The property goes after the hook has seen WM_DESTROY, since the hook needs the id for it.
  // Later messages such as WM_NCDESTROY find no id and skip the hook.
  if (message == WM_DESTROY) RemovePropW(dialog, u"HookId");
  if (handled) {
    // The return value of WM_INITDIALOG is read directly and decides about the keyboard focus:
    // FALSE tells Windows not to set the default focus. The message result is not used for it.
    if (message == WM_INITDIALOG) return FALSE;
    // A dialog procedure returns only whether it handled the message. The message's real result
    // travels through DWLP_MSGRESULT, which has to be set before TRUE is returned.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// Starts from a zeroed record, so two records made from the same texts are equal byte for byte, as
// SameRecord needs. The copies take the terminator along and do not check the length, so the names
// must fit their fields. The lists show location 0 as "Computer" and 1 as "Printer".
OEMDevProfile Profile(const std::u16string &download, const std::u16string &name, LONG location) {
  OEMDevProfile p{};
  std::memcpy(p.szDownloadName, download.c_str(), (download.size() + 1) * 2);
  std::memcpy(p.szProfileName, name.c_str(), (name.size() + 1) * 2);
  p.dwSrcType = location;
  return p;
}

// Takes fields of exactly 41 characters; another length does not compile. The copy gives the
// string constructor an aligned buffer, and the text must be terminated within it.
std::u16string Text(const WCHAR (&field)[41]) {
  WCHAR copy[41];
  std::memcpy(copy, field, sizeof copy);
  return std::u16string(copy);
}

// Field access by value: the block is packed.
template <class T>
T At(const OEMDEV *block, size_t offset) {
  // Copying the bytes avoids an unaligned read. T has to be the field's own width: a BYTE field
  // read as SHORT would take its neighbour in as well.
  T v;
  std::memcpy(&v, reinterpret_cast<const BYTE *>(block) + offset, sizeof v);
  return v;
}
// Callers name T explicitly. Left to deduction, a literal such as 1 would be an int and overwrite
// four bytes of a two-byte field.
template <class T>
void Put(OEMDEV *block, size_t offset, T v) {
  std::memcpy(reinterpret_cast<BYTE *>(block) + offset, &v, sizeof v);
}
#define FIELD(f) offsetof(OEMDEV, f)

// Compares the complete record, including the bytes behind the text terminators, so leftovers of
// an earlier, longer name count as a difference.
bool SameRecord(const OEMDEV *block, size_t offset, const OEMDevProfile &p) {
  return std::memcmp(reinterpret_cast<const BYTE *>(block) + offset, &p, sizeof p) == 0;
}

enum class Host { UiDriver, Plugin };

// A sheet of either host with the user's printer-resident profiles: the UI driver's sheet state, or the
// PostScript plug-in's page record.
struct Sheet {
  // One of the two hosts is filled in and the other pointer stays null, which is how Lock tells
  // them apart. Either way work points to the block the dialog edits, so the tests read and write
  // through it without asking for the host.
  std::unique_ptr<SheetState> state;
  std::unique_ptr<PluginPageRecord> page;
  // The page record keeps this member's address and ctx keeps the address of the state or page. A
  // Sheet must therefore stay where it was built and outlive any dialog or page that uses its
  // context.
  PluginContext plugin{};
  std::unique_ptr<OEMDEV> pluginBlock;
  OEMDEV *work = nullptr;
  SheetContext ctx{};
  std::vector<OEMDevProfile> rgb, simulation, destination;
  explicit Sheet(Host host = Host::Plugin) {
    if (host == Host::UiDriver) {
      state = std::make_unique<SheetState>();
      // Wipes the whole state, so it has to come before the pointers and the permission are set.
      std::memset(state.get(), 0, sizeof(SheetState));
      state->working = &state->workingRecord;
      state->saved = &state->savedRecord;
      state->permission = 1;
      work = &state->workingRecord.devmode.block;
      ctx.lParam = reinterpret_cast<LPARAM>(state.get());
    } else {
      page = std::make_unique<PluginPageRecord>();
      pluginBlock = std::make_unique<OEMDEV>();
      work = pluginBlock.get();
      plugin.block = work;
      page->context = &plugin;
      ctx.lParam = reinterpret_cast<LPARAM>(page.get());
    }
    // Every byte distinct-ish, so a copy that strays shows.
    auto *bytes = reinterpret_cast<BYTE *>(work);
    // Steps of 7 modulo 256 repeat only after 256 bytes, so neighbouring bytes always differ and a
    // copy that lands a byte off is noticed.
    for (size_t i = 0; i < sizeof(OEMDEV); ++i) bytes[i] = static_cast<BYTE>(i * 7 + 3);
    // The position in these lists decides the item data the dialogs give the entries: device RGB
    // profiles count from 256 and simulation and destination profiles from 128. RGBB, the second
    // one here, is thus 257, and DSTB is 129.
    rgb = {Profile(u"RGBA", u"Office", 0), Profile(u"RGBB", u"", 1)};
    simulation = {Profile(u"SIMA", u"Press", 1)};
    destination = {Profile(u"DSTA", u"Coated", 0), Profile(u"DSTB", u"Matte", 1)};
    Publish();
    // The values every case starts from: each on an entry of its list.
    for (size_t f : {FIELD(nImageRGBColor), FIELD(nCharRGBColor), FIELD(nCommonRGBColor), FIELD(nSimProfileMode)})
      Put<SHORT>(work, f, 1);
    // Graphics start with another RGB source than image and text, which have 1. When graphics are
    // made to follow one of them, the copied value can be told from the old one.
    Put<SHORT>(work, FIELD(nGraphicsRGBColor), 0);
    for (size_t group : {FIELD(ColorImage), FIELD(ColorChar), FIELD(ColorGraphics)})
      for (size_t b = 0; b < 3; ++b) Put<BYTE>(work, group + b, 1);
    for (size_t f : {FIELD(nImageDestColor), FIELD(nCharDestColor), FIELD(nGraphDestColor), FIELD(nSimCMYKGray),
                     FIELD(nDestProfileMode)})
      Put<SHORT>(work, f, 0);
    for (size_t f : {FIELD(bImageEdgeEnhance), FIELD(bCharEdgeEnhance), FIELD(bGraphEdgeEnhance),
                     FIELD(bMatchPaperColor), FIELD(nColorGraphics)})
      Put<BYTE>(work, f, 0);
  }
  // Hands over bare pointers into the vectors. After a vector is changed this has to be called
  // again, because growing may move the records and the count would be out of date.
  void Publish() {
    SheetUiState &ui = *GetSheetUiState(&ctx);
    ui.rgbSourceProfiles = rgb.data(), ui.nRgbSourceProfiles = DWORD(rgb.size());
    ui.simulationProfiles = simulation.data(), ui.nSimulationProfiles = DWORD(simulation.size());
    ui.destinationProfiles = destination.data(), ui.nDestinationProfiles = DWORD(destination.size());
  }
  // Makes the sheet read-only in the way its host does it: the UI driver's state has a permission
  // field, the plug-in a flag in its context. It must run before the dialog opens to be seen
  // there.
  void Lock() {
    if (state) state->permission = 0;
    else plugin.modeFlags = 0x20;
  }
  std::vector<BYTE> Bytes() const {
    const auto *b = reinterpret_cast<const BYTE *>(work);
    return {b, b + sizeof(OEMDEV)};
  }
};

std::vector<std::u16string> Items(HWND combo) {
  std::vector<std::u16string> items;
  const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // CB_GETLBTEXT is given no buffer size, so this buffer has to hold the longest list entry with
    // its terminator.
    WCHAR text[300] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}
LONG Data(HWND combo, int index) { return LONG(SendMessageW(combo, CB_GETITEMDATA, index, 0)); }
// Finds the entry by its stored value, so the tests do not depend on how many entries the model
// puts in front. Gives -1 when no entry carries the value.
int IndexOfData(HWND combo, LONG data) {
  for (int i = 0, n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i)
    if (Data(combo, i) == data) return i;
  return -1;
}

class ColourDialogs : public testing::Test {
 protected:
  // A folder of this process's own: ctest runs the cases side by side, and a library file replaced while
  // another process has it mapped crashes that process.
  static fs::path Folder() {
    return fs::path(QV_COLOUR_DIALOG_DIR) / ("run-" + std::to_string(GetCurrentProcessId()));
  }
  virtual std::string Variant() const { return {}; }
  void SetUp() override {
    const fs::path driver = qvtest::driver_dir(), built = QV_COLOUR_DIALOG_DIR;
    fs::create_directories(Folder());
    for (const char *file : {"QVPDRJ1D.DLL", "QVPDRJ1D.VMD", "QVPDRJ1S.DLL"})
      fs::copy_file(driver / file, Folder() / file, fs::copy_options::overwrite_existing);
    fs::copy_file(built / "QVPDRJ1U.DLL", Folder() / "QVPDRJ1U.DLL", fs::copy_options::overwrite_existing);
    // A case of another dialog class puts its model variant in the demo model's place.
    if (!Variant().empty())
      fs::copy_file(built / (Variant() + ".VMD"), Folder() / "QVPDRJ1D.VMD", fs::copy_options::overwrite_existing);
    // The files, including a model variant, are all in place before the first library is loaded,
    // because a mapped library cannot be overwritten and the model file must be there when the
    // device-data library wants it.
    standin_ = Load(Folder() / "QVPDRJ1U.DLL");
    device_ = Load(Folder() / "QVPDRJ1D.DLL");
    settings_ = Load(driver / "QVPDRJ1U.DLL");
    templates_ = Load(driver / "QVPDRJ1S.DLL");
    images_ = Load(driver / "QVPDRJ1R.DLL");
    ASSERT_TRUE(standin_ && device_ && settings_ && templates_ && images_);
    g_hook = Entry<HookFn>(device_, "DDProc_DlgProc");
    reset_ = Entry<void (*)(HMODULE, HINSTANCE)>(standin_, "StandIn_Reset");
    verdict_ = Entry<void (*)(int, int)>(standin_, "StandIn_SetVerdict");
    count_ = Entry<int (*)(const char *)>(standin_, "StandIn_Count");
    ASSERT_TRUE(g_hook && reset_ && verdict_ && count_);
    reset_(settings_, images_);
    qv::ui_test::reset();
    // Problems the dialog driver finds by itself, outside any expectation of the test, are turned
    // into test failures instead of being lost.
    qv::ui_test::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    fs::create_directories(qvtest::root() / "colour_dialogs");
  }
  void TearDown() override {
    qv::ui_test::reset();
    // Releases in the reverse order of loading and tests each handle, because a failed SetUp may
    // have left some of them null. The folder can be removed only afterwards, as Windows does not
    // delete a library file that is still mapped.
    for (HMODULE m : {images_, templates_, settings_, device_, standin_})
      if (m) FreeLibrary(m);
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  }
  static HMODULE Load(const fs::path &file) { return LoadLibraryW(qv::windows_path(file.string()).c_str()); }
  template <class Fn>
  static Fn Entry(HMODULE m, const char *name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(m, name)));
  }
  // Opens member `id` for `sheet`; `script` runs once it is up. The dialog's result.
  INT_PTR Open(int id, Sheet &sheet, const std::function<void(HWND)> &script) {
    // One number serves as template id and hook id. It has to be set before the box opens, because
    // the host picks it up in WM_INITDIALOG.
    g_hookId = id;
    // The script is registered first because the box is modal: the call below returns only after
    // the dialog has closed. A script that does not end with OK, Cancel or a key that closes the
    // dialog leaves the call waiting.
    qv::ui_test::on_dialog_caption(u"Color Setting", [&](HWND dialog) { script(dialog); });
    auto box = Entry<MyDialogBoxFn>(settings_, "MyDialogBox");
    return box(templates_, nullptr, id, HostProc, reinterpret_cast<LPARAM>(&sheet.ctx));
  }
  static void Shot(HWND dialog, const std::string &name) {
    EXPECT_TRUE(qv::user::write_window_png(dialog, qvtest::root() / "colour_dialogs" / (name + ".png")));
  }
  HMODULE standin_ = nullptr, device_ = nullptr, settings_ = nullptr, templates_ = nullptr, images_ = nullptr;
  void (*reset_)(HMODULE, HINSTANCE) = nullptr;
  void (*verdict_)(int, int) = nullptr;
  int (*count_)(const char *) = nullptr;
};

TEST_F(ColourDialogs, FillsEveryListWithTheDeviceProfilesAfterTheModelsEntries) {
  Sheet sheet;
  // Image, character destination and simulation are set up to be found in three ways: by value, by
  // a record name that disagrees with the value, and by name when the value is in no list.
  Put<SHORT>(sheet.work, FIELD(nImageRGBColor), 257);  // the second device RGB profile
  Put<SHORT>(sheet.work, FIELD(nCharDestColor), 128);
  OEMDevProfile named = Profile(u"dstb", u"", 0);  // found by download name, case aside
  std::memcpy(reinterpret_cast<BYTE *>(sheet.work) + FIELD(CharDestSc), &named, sizeof named);
  Put<SHORT>(sheet.work, FIELD(nSimProfileMode), 140);  // no such item: found by name
  OEMDevProfile sim = Profile(u"SIMA", u"", 0);
  std::memcpy(reinterpret_cast<BYTE *>(sheet.work) + FIELD(SimProfile), &sim, sizeof sim);
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              Shot(d, "2505");
              HWND image = GetDlgItem(d, 1504);
              const auto items = Items(image);
              ASSERT_GE(items.size(), 4u);
              // An entry is built from the download name, the profile name in brackets and the
              // location. RGBB has no profile name, so the brackets are dropped with it.
              EXPECT_EQ(items[items.size() - 2], u"RGBA (Office) Computer");
              EXPECT_EQ(items.back(), u"RGBB Printer");
              EXPECT_EQ(Data(image, int(items.size()) - 1), 257);
              EXPECT_EQ(qv::ui_test::selection(image), int(items.size()) - 1);
              HWND dest = GetDlgItem(d, 1592);
              EXPECT_EQ(Items(dest).size(), 3u);
              EXPECT_EQ(Data(dest, 1), 128);
              EXPECT_EQ(Data(dest, 2), 129);
              // The stored value 128 is the item data of entry 1, but the record names DSTB and
              // entry 2 is selected. For destinations the name decides which device profile is
              // meant.
              EXPECT_EQ(qv::ui_test::selection(dest), 2);
              HWND simu = GetDlgItem(d, 1524);
              const auto sims = Items(simu);
              EXPECT_EQ(sims.back(), u"SIMA (Press) Printer");
              EXPECT_EQ(qv::ui_test::selection(simu), int(sims.size()) - 1);
              EXPECT_EQ(Data(simu, int(sims.size()) - 1), 128);
              qv::ui_test::click_item(d, IDOK);
            }),
            IDOK);
  // OK stored every control again: the device choices with their records.
  EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nImageRGBColor)), 257);
  EXPECT_TRUE(SameRecord(sheet.work, FIELD(ImageRGBSc), sheet.rgb[1]));
  // Entry 2 carries 129, yet 128 is stored: a destination field says only that a device profile is
  // in use, and the record beside it says which one. Both have to be written together.
  EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nCharDestColor)), 128);
  EXPECT_TRUE(SameRecord(sheet.work, FIELD(CharDestSc), sheet.destination[1]));
  EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nSimProfileMode)), 128);
  EXPECT_TRUE(SameRecord(sheet.work, FIELD(SimProfile), sheet.simulation[0]));
  EXPECT_GT(count_("labels"), 0);
}

TEST_F(ColourDialogs, FallbacksSelectTheFirstItemAndPlainListsKeepAnUnknownValue) {
  Sheet sheet;
  // The three fields show three ways to meet a value that fits no entry: this one is replaced by
  // the first entry, the colour match is kept without a selection, and the missing destination
  // profile falls back to the first entry with its record cleared.
  Put<SHORT>(sheet.work, FIELD(nImageRGBColor), 77);  // in no list: falls back and stores
  Put<BYTE>(sheet.work, FIELD(ColorImage) + 0, 9);    // colour match 9: no selection, kept
  Put<SHORT>(sheet.work, FIELD(nImageDestColor), 128);  // a device profile no longer there
  OEMDevProfile gone = Profile(u"GONE", u"", 0);
  std::memcpy(reinterpret_cast<BYTE *>(sheet.work) + FIELD(ImageDestSc), &gone, sizeof gone);
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              EXPECT_EQ(qv::ui_test::selection(GetDlgItem(d, 1504)), 0);
              EXPECT_EQ(qv::ui_test::selection(GetDlgItem(d, 1354)), -1);
              EXPECT_EQ(qv::ui_test::selection(GetDlgItem(d, 1599)), 0);
              qv::ui_test::click_item(d, IDOK);
            }),
            IDOK);
  EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nImageRGBColor)), 0);
  const OEMDEV *w = sheet.work;
  // A fallback to an entry of the model still fills the record: it gets the entry's name, so value
  // and record agree after OK.
  EXPECT_EQ(Text(At<OEMDevProfile>(w, FIELD(ImageRGBSc)).szProfileName), u"Device RGB");
  EXPECT_EQ(At<BYTE>(w, FIELD(ColorImage)), 9) << "a combo without a selection stores nothing";
  EXPECT_EQ(At<SHORT>(w, FIELD(nImageDestColor)), 0);
  EXPECT_TRUE(SameRecord(w, FIELD(ImageDestSc), OEMDevProfile{}));
}

TEST_F(ColourDialogs, ChangesStoreAtOnceAndARefusalPutsTheChoiceBack) {
  Sheet sheet;
  verdict_(1354, 100);
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              // Opening the dialog may already have run constraint passes, so the test looks at
              // the difference. One change by the user has to cause exactly one more pass.
              const int before = count_("constraints");
              HWND image = GetDlgItem(d, 1504);
              ASSERT_TRUE(qv::ui_test::choose_combo_item(image, IndexOfData(image, 256)));
              EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nImageRGBColor)), 256);
              EXPECT_TRUE(SameRecord(sheet.work, FIELD(ImageRGBSc), sheet.rgb[0]));
              EXPECT_EQ(count_("constraints"), before + 1);
              HWND dest = GetDlgItem(d, 1584);
              ASSERT_TRUE(qv::ui_test::choose_combo_item(dest, 1));
              EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nGraphDestColor)), 128);
              EXPECT_TRUE(SameRecord(sheet.work, FIELD(GraphDestSc), sheet.destination[0]));
              // Going back to the model's own entry must clear the record as well, or the name of
              // DSTA would stay behind with a value that no longer means a device profile.
              ASSERT_TRUE(qv::ui_test::choose_combo_item(dest, 0));
              EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nGraphDestColor)), 0);
              EXPECT_TRUE(SameRecord(sheet.work, FIELD(GraphDestSc), OEMDevProfile{}));
              HWND simu = GetDlgItem(d, 1524);
              ASSERT_TRUE(qv::ui_test::choose_combo_item(simu, IndexOfData(simu, 5)));  // Simu_DIC
              EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nSimProfileMode)), 5);
              EXPECT_EQ(Text(At<OEMDevProfile>(sheet.work, FIELD(SimProfile)).szProfileName),
                        Items(simu)[size_t(IndexOfData(simu, 5))]);
              // The engine refuses colour match 2: the field and the combo are back on 1.
              HWND match = GetDlgItem(d, 1354);
              // The field started at 1. The new value 2 is refused, so both the block and the
              // combo have to return to 1; checking just one of them would miss a dialog that
              // shows something else than it stores.
              ASSERT_TRUE(qv::ui_test::choose_combo_item(match, IndexOfData(match, 2)));
              EXPECT_EQ(At<BYTE>(sheet.work, FIELD(ColorImage)), 1);
              EXPECT_EQ(Data(match, qv::ui_test::selection(match)), 1);
              qv::ui_test::set_check(GetDlgItem(d, 1526), BST_CHECKED);
              EXPECT_EQ(At<BYTE>(sheet.work, FIELD(bMatchPaperColor)), 1);
              qv::ui_test::click_item(d, IDOK);
            }),
            IDOK);
}

TEST_F(ColourDialogs, CancelRestoresTheBlockAsItOpenedAndDefaultCopiesOnlyTheMembersFields) {
  Sheet sheet;
  Put<SHORT>(sheet.work, FIELD(nImageRGBColor), 77);  // the fallback's store is undone by Cancel too
  // Taken before the dialog opens, because opening already replaces the unknown 77. A snapshot
  // taken inside the script would not show whether Cancel undoes that step too.
  const std::vector<BYTE> opened = sheet.Bytes();
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              HWND text = GetDlgItem(d, 1509);
              qv::ui_test::choose_combo_item(text, IndexOfData(text, 257));
              qv::ui_test::set_check(GetDlgItem(d, 2510), BST_CHECKED);
              qv::ui_test::press_key(d, VK_ESCAPE);
            }),
            IDCANCEL);
  EXPECT_EQ(sheet.Bytes(), opened);

  const std::vector<BYTE> before = sheet.Bytes();
  std::vector<BYTE> afterDefault;
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              qv::ui_test::click_item(d, 1032);
              // The copy is made right after Default and before Cancel, since Cancel puts the old
              // block back and would hide what Default changed.
              afterDefault = sheet.Bytes();
              Shot(d, "2505-default");
              qv::ui_test::click_item(d, IDCANCEL);
            }),
            IDCANCEL);
  // Only the member's colour fields moved; everything else is byte for byte as it was.
  const std::pair<size_t, size_t> member[] = {
      {FIELD(ColorImage), 12}, {FIELD(nSimProfileMode), 2 + 172},
      {FIELD(nImageRGBColor), 6 + 3 * 172 + 6 + 3 * 172}, {FIELD(bImageEdgeEnhance), 4}, {FIELD(nSimCMYKGray), 2}};
  // Both snapshots get zeros over the member's fields, so what is left to compare is everything
  // Default must not touch. The ranges rely on fields lying side by side: the third covers three
  // shorts and three 172-byte records, twice, 1044 bytes in all.
  std::vector<BYTE> outside = afterDefault, was = before;
  for (const auto &[at, size] : member) {
    std::memset(outside.data() + at, 0, size);
    std::memset(was.data() + at, 0, size);
  }
  EXPECT_EQ(outside, was);
  // Without a visible change the comparison above would pass even if Default did nothing.
  EXPECT_NE(afterDefault, before) << "the demo model's defaults differ from the case's values";
}

// Default reads the sheet's own printer first: its stored "DefaultOEMDEV" when that is a whole block, else the
// model's defaults.
TEST_F(ColourDialogs, DefaultTakesThePrintersStoredDefaultsFirst) {
  HANDLE printer = settingstest::AddPrinterOn(u"Colour Defaults", u"LPT1:", u"QV Colour Driver");
  ASSERT_NE(printer, nullptr);
  // Runs a complete round on a fresh sheet, Default and then OK, and returns one field as the sign
  // of where the defaults came from. The UI driver's sheet is used because its state holds the
  // printer handle.
  const auto afterDefault = [&](HANDLE on) {
    Sheet sheet(Host::UiDriver);
    sheet.state->printer = on;
    Open(2505, sheet, [&](HWND d) {
      qv::ui_test::click_item(d, 1032);
      qv::ui_test::click_item(d, IDOK);
    });
    return At<SHORT>(sheet.work, FIELD(nSimCMYKGray));
  };
  const SHORT model = afterDefault(nullptr);
  auto stored = std::make_unique<OEMDEV>();
  std::memset(stored.get(), 0, sizeof(OEMDEV));
  // One more than the model's value, so the result tells the two sources apart whatever the
  // model's default is.
  Put<SHORT>(stored.get(), FIELD(nSimCMYKGray), SHORT(model + 1));
  struct Case {
    DWORD bytes;
    SHORT expected;
  };
  // The second round overwrites the stored value with one that is a byte short. It must be ignored
  // as a whole, so the result is the model's value and not the stored one.
  for (const Case &c : {Case{sizeof(OEMDEV), SHORT(model + 1)}, Case{sizeof(OEMDEV) - 1, model}}) {
    SCOPED_TRACE(c.bytes);
    ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"DefaultOEMDEV"), REG_BINARY,
                              reinterpret_cast<BYTE *>(stored.get()), c.bytes),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(afterDefault(printer), c.expected);
  }
  ClosePrinter(printer);
}

TEST_F(ColourDialogs, RefillAfterTheProfileManagerKeepsTheSelections) {
  Sheet sheet;
  Put<SHORT>(sheet.work, FIELD(nImageRGBColor), 257);
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              // Adding a record may move the vector's storage, so the sheet gets the new pointer
              // and count before the dialog is told to fill its lists again.
              sheet.rgb.push_back(Profile(u"RGBC", u"New", 0));
              sheet.Publish();
              SendMessageW(d, 1124, 0, 0);
              HWND image = GetDlgItem(d, 1504);
              EXPECT_EQ(Items(image).back(), u"RGBC (New) Computer");
              // The list was rebuilt with one entry more, so the selection is checked by its
              // value, 257, and not by its position.
              EXPECT_EQ(Data(image, qv::ui_test::selection(image)), 257);
              qv::ui_test::click_item(d, IDCANCEL);
            }),
            IDCANCEL);
}

TEST_F(ColourDialogs, ReadOnlySheetsHelpAndTheUiDriversShortLists) {
  Sheet sheet;
  sheet.Lock();
  qv::shell::clear_recorded_calls();
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              // The choices and the Default button 1032 are greyed out on a locked sheet, while
              // OK, Help and Cancel stay usable so that the settings can be looked at and left.
              for (int id : {1504, 1354, 1524, 1526, 1627, 1393, 1528, 1032})
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, id))) << id;
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
              qv::ui_test::click_item(d, 9);
              qv::ui_test::click_item(d, IDCANCEL);
            }),
            IDCANCEL);
  const auto calls = qv::shell::recorded_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().api, "HtmlHelpW");
  EXPECT_EQ(calls.back().data, 6633u);
  EXPECT_NE(qv::to_utf8(calls.back().file).find("QVPDRJ1_.CHM"), std::string::npos);
  // The folder name contains the process number, so this tells the copy beside the library under
  // test from the help file in the driver folder, which has the same name.
  EXPECT_NE(qv::to_utf8(calls.back().file).find(Folder().filename().string() + "\\QVPDRJ1_.CHM"), std::string::npos)
      << "the help file beside the device-data library: " << qv::to_utf8(calls.back().file);

  // The UI driver's sheet: the short list and no device profiles.
  Sheet ui(Host::UiDriver);
  EXPECT_EQ(Open(2505, ui, [&](HWND d) {
              // The sheet publishes two device RGB profiles here as well, so a count of two proves
              // that this member leaves them out instead of having none to show.
              EXPECT_EQ(Items(GetDlgItem(d, 1504)).size(), 2u);
              qv::ui_test::click_item(d, IDCANCEL);
            }),
            IDCANCEL);
}

// Every member through its hook id on its host: its combos filled, its picture written.
TEST_F(ColourDialogs, EveryMemberOpensFilledOnItsHost) {
  // Pairs each dialog id with the host it belongs to and the combos its template must have. A new
  // member needs a row here; the combos listed must exist and have at least one entry.
  struct Case {
    int id;
    Host host;
    std::vector<int> combos;
  };
  const std::vector<int> all = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1513, 1516, 1519, 1522};
  const Case cases[] = {
      {122, Host::Plugin, {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1524, 1627, 1525}},
      {123, Host::UiDriver, {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330}},
      {124, Host::Plugin, {1504, 1354, 1332, 1509, 1353, 1334, 1330, 1524, 1627}},
      {125, Host::UiDriver, {1634, 1354, 1332, 1353, 1334, 1330}},
      {128, Host::Plugin, {1504, 1354, 1335, 1599, 1332, 1509, 1353, 1334, 1592, 1330, 1513, 1516, 1519, 1584, 1522}},
      {2506, Host::UiDriver, all},
      {2507, Host::Plugin, {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1524, 1627}},
      {2508, Host::UiDriver, {1634, 1354, 1335, 1332, 1353, 1334, 1330}},
      {2529, Host::Plugin, {1332, 1330, 1522}},
      {2530, Host::UiDriver, {1332, 1330, 1522}},
      {2589, Host::Plugin, {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1513, 1516, 1519, 1522, 1524, 1627}},
      {2590, Host::UiDriver, {1634, 1354, 1335, 1332, 1353, 1334, 1330, 1516, 1519, 1522}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    Sheet sheet(c.host);
    // Set inside the script, so the test notices a dialog that returned without having been shown
    // to it.
    bool seen = false;
    EXPECT_EQ(Open(c.id, sheet, [&](HWND d) {
                seen = true;
                for (int id : c.combos) {
                  HWND combo = GetDlgItem(d, id);
                  ASSERT_NE(combo, nullptr) << id;
                  EXPECT_GT(Items(combo).size(), 0u) << id;
                }
                Shot(d, std::to_string(c.id));
                qv::ui_test::click_item(d, IDOK);
              }),
              IDOK);
    EXPECT_TRUE(seen);
  }
}

TEST_F(ColourDialogs, GraphicsFollowTheChosenObjectAsEachMemberSays) {
  {
    SCOPED_TRACE("2508: colour fields only");
    Sheet sheet(Host::UiDriver);
    // The image gets 2 while graphics start with 1, so the 2 found in graphics afterwards can only
    // have come from the image.
    Put<BYTE>(sheet.work, FIELD(ColorImage) + 0, 2);
    EXPECT_EQ(Open(2508, sheet, [&](HWND d) {
                // Control 1477 makes graphics follow the image and stores 1 in nColorGraphics;
                // 1475 makes them follow the text and stores 0.
                qv::ui_test::click_item(d, 1477);
                qv::ui_test::click_item(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(At<BYTE>(sheet.work, FIELD(nColorGraphics)), 1);
    EXPECT_EQ(At<BYTE>(sheet.work, FIELD(ColorGraphics) + 0), 2);
    EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nGraphicsRGBColor)), 0) << "the RGB source stays the common one";
  }
  {
    SCOPED_TRACE("2507: with the source's profile");
    Sheet sheet(Host::Plugin);
    Put<SHORT>(sheet.work, FIELD(nImageRGBColor), 257);
    EXPECT_EQ(Open(2507, sheet, [&](HWND d) {
                qv::ui_test::click_item(d, 1477);
                // Checked while the dialog is still open: the copy from the image happens at the
                // click and does not wait for OK.
                EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nGraphicsRGBColor)), 257);
                EXPECT_TRUE(SameRecord(sheet.work, FIELD(GraphRGBSc), sheet.rgb[1]));
                qv::ui_test::click_item(d, IDOK);
              }),
              IDOK);
  }
  {
    SCOPED_TRACE("123: the source's value, never its record");
    Sheet sheet(Host::UiDriver);
    // Starts with graphics following the image, so that the click on 1475 below is a real change.
    Put<BYTE>(sheet.work, FIELD(nColorGraphics), 1);
    Put<BYTE>(sheet.work, FIELD(ColorChar) + 2, 2);
    const OEMDevProfile graphRecord = At<OEMDevProfile>(sheet.work, FIELD(GraphRGBSc));
    const OEMDevProfile imageRecord = At<OEMDevProfile>(sheet.work, FIELD(ImageRGBSc));
    EXPECT_EQ(Open(123, sheet, [&](HWND d) {
                HWND image = GetDlgItem(d, 1504);
                // Sets the image's source to 0 while the text keeps 1. The 1 expected in graphics
                // can then only be the text's value, not the image's.
                qv::ui_test::choose_combo_item(image, IndexOfData(image, 0));
                qv::ui_test::click_item(d, 1475);
                qv::ui_test::click_item(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(At<BYTE>(sheet.work, FIELD(nColorGraphics)), 0);
    EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nGraphicsRGBColor)), 1) << "the text's RGB source";
    EXPECT_EQ(At<BYTE>(sheet.work, FIELD(ColorGraphics) + 2), 2) << "the text's gray treatment";
    EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nImageRGBColor)), 0);
    EXPECT_TRUE(SameRecord(sheet.work, FIELD(GraphRGBSc), graphRecord));
    EXPECT_TRUE(SameRecord(sheet.work, FIELD(ImageRGBSc), imageRecord)) << "this host stores the value alone";
  }
  {
    SCOPED_TRACE("125: the image has no gray combo; its stored field is taken");
    Sheet sheet(Host::UiDriver);
    // Graphics start with 1 here. The 2 has to come out of the block itself, because this member
    // has no combo the image's value could be read from.
    Put<BYTE>(sheet.work, FIELD(ColorImage) + 2, 2);
    EXPECT_EQ(Open(125, sheet, [&](HWND d) {
                qv::ui_test::click_item(d, 1477);
                qv::ui_test::click_item(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(At<BYTE>(sheet.work, FIELD(ColorGraphics) + 2), 2);
  }
}

TEST_F(ColourDialogs, OneDestinationForAllObjectsAndDefaultsOfTheRecordsOnlyMember) {
  Sheet sheet(Host::Plugin);
  EXPECT_EQ(Open(122, sheet, [&](HWND d) {
              HWND dest = GetDlgItem(d, 1525);
              EXPECT_EQ(Items(dest).size(), 3u);
              // Entry 2 is the second device profile. As with the destinations of single objects,
              // the mode becomes 128 for any device profile and the record tells that it is DSTB.
              ASSERT_TRUE(qv::ui_test::choose_combo_item(dest, 2));
              qv::ui_test::click_item(d, IDOK);
            }),
            IDOK);
  EXPECT_EQ(At<SHORT>(sheet.work, FIELD(nDestProfileMode)), 128);
  EXPECT_TRUE(SameRecord(sheet.work, FIELD(DestProfile), sheet.destination[1]));

  // 2589 shows no destination, yet Default brings the three destination records back (not the modes).
  Sheet other(Host::Plugin);
  const std::vector<BYTE> before = other.Bytes();
  EXPECT_EQ(Open(2589, other, [&](HWND d) {
              qv::ui_test::click_item(d, 1032);
              qv::ui_test::click_item(d, IDOK);
            }),
            IDOK);
  const std::vector<BYTE> after = other.Bytes();
  // The image's record stands for the three here: it held the fill pattern before, so any
  // difference comes from Default. The mode beside it keeps its 0.
  EXPECT_NE(std::memcmp(after.data() + FIELD(ImageDestSc), before.data() + FIELD(ImageDestSc), 172), 0);
  EXPECT_EQ(At<SHORT>(other.work, FIELD(nImageDestColor)), 0);
}

TEST_F(ColourDialogs, HalftoneMembersReselectImageAndTextWhenActivated) {
  Sheet sheet(Host::UiDriver);
  EXPECT_EQ(Open(2530, sheet, [&](HWND d) {
              // CB_SETCURSEL sends no change notification, so the combos now show their first
              // entry while the block still holds the old values. Activation has to read the block
              // again to bring image and text back to 1.
              for (int id : {1332, 1330, 1522}) SendMessageW(GetDlgItem(d, id), CB_SETCURSEL, 0, 0);
              SendMessageW(d, WM_ACTIVATE, WA_ACTIVE, 0);
              EXPECT_EQ(Data(GetDlgItem(d, 1332), qv::ui_test::selection(GetDlgItem(d, 1332))), 1);
              EXPECT_EQ(Data(GetDlgItem(d, 1330), qv::ui_test::selection(GetDlgItem(d, 1330))), 1);
              EXPECT_EQ(qv::ui_test::selection(GetDlgItem(d, 1522)), 0) << "graphics keep their shown item";
              qv::ui_test::click_item(d, IDCANCEL);
            }),
            IDCANCEL);
}

// A second dialog that binds and leaves while the first is up must not unload the library under the first.
TEST_F(ColourDialogs, ADialogClosedOverAnotherLeavesTheFirstBound) {
  Sheet sheet(Host::Plugin), inner(Host::Plugin);
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              // The inner Open overwrites the global hook id with 2529. The outer dialog goes on
              // with 2505, which its window property holds.
              EXPECT_EQ(Open(2529, inner, [&](HWND second) { qv::ui_test::click_item(second, IDCANCEL); }), IDCANCEL);
              const int before = count_("constraints");
              HWND match = GetDlgItem(d, 1354);
              ASSERT_TRUE(qv::ui_test::choose_combo_item(match, IndexOfData(match, 0)));
              EXPECT_EQ(count_("constraints"), before + 1) << "the first dialog's constraint pass is still bound";
              qv::ui_test::click_item(d, IDOK);
            }),
            IDOK);
}

// A count read from the registry beyond the twelve records the lists hold lists twelve.
TEST_F(ColourDialogs, DeviceProfileCountsAreBoundedToTheRecordsHeld) {
  Sheet sheet(Host::Plugin);
  sheet.rgb.assign(12, Profile(u"MANY", u"", 0));
  sheet.Publish();
  // Changes the count alone, after Publish has set the pointer and the true count of 12; the other
  // way round Publish would overwrite it. Reading 5000 records would run far past the vector.
  GetSheetUiState(&sheet.ctx)->nRgbSourceProfiles = 5000;
  EXPECT_EQ(Open(2505, sheet, [&](HWND d) {
              HWND image = GetDlgItem(d, 1504);
              const auto items = Items(image);
              EXPECT_EQ(std::count(items.begin(), items.end(), u"MANY Computer"), 12);
              qv::ui_test::click_item(d, IDCANCEL);
            }),
            IDCANCEL);
}

// ---- Media Type Setting (hook 156 of the Configure page) ----

UINT g_changedMessages = 0;
// Counts the message a page sends to its property sheet when a setting has changed, and leaves
// everything else to Windows.
LRESULT CALLBACK SheetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_CHANGED) ++g_changedMessages;
  return DefWindowProcW(window, message, wParam, lParam);
}

// The property sheet (counts PSM_CHANGED) and its Configure page, a dialog window holding the sheet context.
struct ConfigurePage {
  // Builds just enough of a property sheet for the hook: a parent that counts and a child that
  // holds the context. The context has to outlive this object, so the tests declare the Sheet
  // first.
  HWND sheet = nullptr, page = nullptr;
  explicit ConfigurePage(const SheetContext *ctx) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SheetWindowProc;
    wc.lpszClassName = u"QvTestSheet";
    // The registration is repeated for each page. Once the class exists the call fails and its
    // result is ignored, since the window can be created from the first registration.
    RegisterClassW(&wc);
    wc.lpfnWndProc = DefWindowProcW;
    // DWLP_USER is an offset into the extra bytes that dialog windows have. This class is no
    // dialog class, so it must reserve them itself or storing the context would fail.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = u"QvTestPage";
    RegisterClassW(&wc);
    sheet = CreateWindowExW(0, u"QvTestSheet", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                            nullptr);
    page = CreateWindowExW(0, u"QvTestPage", u"", WS_CHILD, 0, 0, 300, 200, sheet, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    // The counter is shared by the whole process, so each new page starts it again and a test
    // reads only what came after its latest page.
    g_changedMessages = 0;
  }
  ~ConfigurePage() { DestroyWindow(sheet); }
};

// Returns the text of one cell, cut at 127 characters. Column 0 is the row's own label and higher
// numbers are its subitems.
std::u16string Cell(HWND list, int row, int column) {
  WCHAR text[128] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 128;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

// Copies the entry out because it lies unaligned in the packed block. The result is a snapshot, so
// it has to be read again after each change; n is not checked against the tray array.
SourceTrayEntry Tray(const SheetContext &ctx, size_t n) {
  SourceTrayEntry e;
  std::memcpy(&e, &GetSheetDeviceOptions(&ctx)->SourceTray[n], sizeof e);
  return e;
}

class MediaDialogs : public ColourDialogs {
 protected:
  void SetUp() override {
    ColourDialogs::SetUp();
    // The settings library registers the list view's class at start-up; the test host does it here.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
  }
  // Clicks "Media Type Setting..." on the page; `script` runs on the dialog.
  void Click(Sheet &sheet, ConfigurePage &page, const std::function<void(HWND)> &script) {
    qv::ui_test::on_dialog_caption(u"Media Type Setting", [&](HWND dialog) { script(dialog); });
    // Neither TRUE nor FALSE, so any write to the flag would be noticed. The click is an ordinary
    // one for the page and must not be claimed by the hook.
    BOOL handled = 5;
    // Calls the hook directly as the Configure page would, with control 1847 and notification code
    // 0, a plain click. The dialog is modal, so the script has run completely when the call
    // returns.
    EXPECT_EQ(g_hook(156, page.page, WM_COMMAND, 1847, 0, &handled), 0);
    EXPECT_EQ(handled, 5) << "the page's flag is left as it was";
    (void)sheet;
  }
};

TEST_F(MediaDialogs, RowsPerTrayWithoutTheAutomaticBinAndChangesStoredAtOnce) {
  Sheet sheet(Host::UiDriver);
  ConfigurePage page(&sheet.ctx);
  // Lives outside the script because the tray entries are checked after the dialog has closed, for
  // as many rows as it showed.
  int rows = 0;
  Click(sheet, page, [&](HWND d) {
    HWND list = GetDlgItem(d, 1844);
    rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    ASSERT_GT(rows, 1);
    // Row 0 is selected and every combo shows its tray's values.
    HWND type = GetDlgItem(d, 1003);
    ASSERT_GT(Items(type).size(), 1u);
    const int pick = Items(type).size() > 1 ? 1 : 0;
    ASSERT_TRUE(qv::ui_test::choose_combo_item(type, pick));
    // Checked before OK: the choice goes straight into the tray entry of the selected row, and the
    // value stored is the item data, not the position in the list.
    EXPECT_EQ(Tray(sheet.ctx, 0).PaperType, SHORT(Data(type, pick)));
    EXPECT_EQ(Cell(list, 0, 3), Items(type)[size_t(pick)]) << "the row shows the new type at once";
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1086))) << "the demo model has basis weights";
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 3256)));
    Shot(d, "155");
    qv::ui_test::click_item(d, IDOK);
  });
  EXPECT_EQ(g_changedMessages, 1u) << "OK tells the sheet";
  for (int n = 0; n < std::min(rows, 10); ++n) {
    const SourceTrayEntry e = Tray(sheet.ctx, size_t(n));
    LONG id;
    // The bin id is read as four bytes at offset 32 of the reserved area, where the dialog writes
    // it next to the tray's name at the start.
    std::memcpy(&id, e.reserved0 + 32, 4);
    EXPECT_NE(e.reserved0[0], 0) << n;
    EXPECT_NE(id, 7) << "the automatic bin is never a row";
  }
}

TEST_F(MediaDialogs, AnUnknownTypeShowsEmptyAndCancelRestoresTheTrays) {
  Sheet sheet(Host::UiDriver);
  DeviceOptionBlock *block = GetSheetDeviceOptions(&sheet.ctx);
  // Matches no media type of the model, so the combo has no selection and the cell stays empty.
  // The value itself has to survive the dialog.
  const SHORT unknown = 999;
  std::memcpy(reinterpret_cast<BYTE *>(&block->SourceTray[0]) + offsetof(SourceTrayEntry, PaperType), &unknown, 2);
  ConfigurePage page(&sheet.ctx);
  std::vector<BYTE> opened;
  Click(sheet, page, [&](HWND d) {
    EXPECT_EQ(qv::ui_test::selection(GetDlgItem(d, 1003)), -1);
    EXPECT_EQ(Cell(GetDlgItem(d, 1844), 0, 3), u"");
    // The names and bin ids the rows wrote stay; the choices come back on Cancel.
    const auto *bytes = reinterpret_cast<const BYTE *>(block->SourceTray);
    // Taken after opening, because filling the rows writes names and bin ids into the trays. A
    // snapshot from before would differ from the result even though Cancel works as intended.
    opened.assign(bytes, bytes + sizeof block->SourceTray);
    qv::ui_test::choose_combo_item(GetDlgItem(d, 1860), 0);
    qv::ui_test::choose_combo_item(GetDlgItem(d, 1003), 0);
    qv::ui_test::click_item(d, IDCANCEL);
  });
  const auto *bytes = reinterpret_cast<const BYTE *>(block->SourceTray);
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + sizeof block->SourceTray), opened);
  EXPECT_EQ(Tray(sheet.ctx, 0).PaperType, unknown);
  EXPECT_EQ(g_changedMessages, 0u);
}

TEST_F(MediaDialogs, ARefusedChangeAndALockedSheet) {
  Sheet sheet(Host::UiDriver);
  verdict_(1860, 101);
  ConfigurePage page(&sheet.ctx);
  Click(sheet, page, [&](HWND d) {
    const SHORT before = Tray(sheet.ctx, 0).PaperSize;
    HWND size = GetDlgItem(d, 1860);
    // Picks an entry other than the selected one, so the refused change is a real one and an
    // unchanged tray means something.
    const int other = qv::ui_test::selection(size) == 0 ? 1 : 0;
    qv::ui_test::choose_combo_item(size, other);
    EXPECT_EQ(Tray(sheet.ctx, 0).PaperSize, before);
    qv::ui_test::click_item(d, IDCANCEL);
  });
  Sheet locked(Host::UiDriver);
  locked.Lock();
  ConfigurePage lockedPage(&locked.ctx);
  Click(locked, lockedPage, [&](HWND d) {
    for (int id : {1844, 1860, 1862, 1003, 1086, 1091, 1094}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDCANCEL)));
    qv::ui_test::click_item(d, 9);
    qv::ui_test::click_item(d, IDCANCEL);
  });
  // The help call is the last one recorded, made from the locked dialog, which shows that Help
  // works there too.
  const auto calls = qv::shell::recorded_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().data, 7300u);
}

// A window's pixels as a person sees it: rows of 0x00RRGGBB from the top.
struct Picture {
  // Stays 0 by 0 when the window cannot be captured, so a test has to check the width before it
  // asks for pixels.
  int width = 0, height = 0;
  std::vector<DWORD> px;
  explicit Picture(HWND window) {
    HBITMAP shot = qv::user::capture_window(window);
    if (!shot) return;
    BITMAP bm{};
    GetObjectW(shot, sizeof bm, &bm);
    width = bm.bmWidth, height = bm.bmHeight;
    BITMAPINFO bi{};
    // The negative height asks for rows from the top down. At 32 bits a pixel the rows need no
    // padding, so pixel x, y is simply at y * width + x.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    px.resize(size_t(width) * size_t(height));
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, shot, 0, UINT(height), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(shot);
  }
  COLORREF At(int x, int y) const {
    const DWORD p = px[size_t(y) * size_t(width) + size_t(x)];
    // The pixels have red in the third byte while a COLORREF has it in the lowest, so the parts
    // are swapped for comparison with GetSysColor: 0x00FF8000 becomes 0x000080FF.
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  // Masks the unused top byte, whose content is not defined, so equal-looking patches compare
  // equal.
  std::vector<DWORD> Patch(int x, int y, int w, int h) const {
    std::vector<DWORD> out;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) out.push_back(px[size_t(j) * size_t(width) + size_t(i)] & 0xFFFFFF);
    return out;
  }
};

TEST_F(MediaDialogs, TrayRowsAreDrawnWholeWithTheirDirectionIcons) {
  Sheet sheet(Host::UiDriver);
  DeviceOptionBlock *block = GetSheetDeviceOptions(&sheet.ctx);
  // Rows 1 and 3 share a direction and row 2 has the other one. Row 0 is selected and drawn on the
  // highlight colour, so its icon is not used in the comparison.
  const SHORT directions[] = {1, 1, 2, 1};
  for (size_t n = 0; n < std::size(directions); ++n)
    std::memcpy(reinterpret_cast<BYTE *>(&block->SourceTray[n]) + offsetof(SourceTrayEntry, PaperDir), &directions[n], 2);
  ConfigurePage page(&sheet.ctx);
  Click(sheet, page, [&](HWND d) {
    HWND list = GetDlgItem(d, 1844);
    ASSERT_GE(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(GetWindowLongPtrW(list, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(GetProcAddress(standin_, "FullRowRepaintListProc")))
        << "the settings library's repaint procedure is the list's";
    // Repaints the list and waits for it, so the picture shows the finished rows and not a paint
    // request still in the queue.
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    const Picture shot(list);
    ASSERT_GT(shot.width, 0);
    RECT window{}, client{};
    GetWindowRect(list, &window);
    GetClientRect(list, &client);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    // The picture covers the whole window with its border, while the list reports positions in its
    // client area. This offset leads from one to the other.
    const int dx = origin.x - window.left, dy = origin.y - window.top;
    const int direction = dx + int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) + SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
    std::vector<std::vector<DWORD>> icons;
    std::vector<RECT> rows(4);
    for (int r = 0; r < 4; ++r) {
      // LVM_GETITEMRECT reads the kind of rectangle wanted from the left field before it
      // overwrites it.
      rows[size_t(r)].left = LVIR_BOUNDS;
      SendMessageW(list, LVM_GETITEMRECT, r, reinterpret_cast<LPARAM>(&rows[size_t(r)]));
      // The icon is 16 pixels high and centred in its row: a row of 20 pixels starts it 2 pixels
      // below the row's top.
      const int top = dy + rows[size_t(r)].top + (rows[size_t(r)].bottom - rows[size_t(r)].top - 16) / 2;
      icons.push_back(shot.Patch(direction, top, 16, 16));
    }
    EXPECT_EQ(icons[1], icons[3]) << "one direction, one icon";
    EXPECT_NE(icons[1], icons[2]) << "the other direction shows the other icon";
    std::vector<DWORD> colours = icons[1];
    // unique drops only neighbouring duplicates, so the colours are sorted before they are
    // counted. A blank cell would have one colour; an icon needs more than two.
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 2) << "an icon, not a blank cell";
    // The selected row is highlighted to the list's right edge, the others in the window colour.
    const int right = dx + client.right - 2;
    EXPECT_EQ(shot.At(right, dy + rows[0].top + 1), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(shot.At(right, dy + rows[1].top + 1), GetSysColor(COLOR_WINDOW));
    EXPECT_GT(count_("repaints"), 0);
    Shot(d, "155-rows");
    EXPECT_GT(count_("combo items"), 0) << "the combos are drawn by the settings library";
    qv::ui_test::click_item(d, IDCANCEL);
  });
}

TEST_F(MediaDialogs, OnlyTheClickOnAPageWithItsSheetOpensTheDialog) {
  Sheet sheet(Host::UiDriver);
  // The page has no sheet context, so even a proper click on the button must do nothing.
  ConfigurePage page(nullptr);
  BOOL handled = 5;
  // No script: a dialog opening here would fail the test for want of an answer.
  EXPECT_EQ(g_hook(156, page.page, WM_COMMAND, 1847, 0, &handled), 0);
  // The right control with another notification in the high word. The button merely getting the
  // focus is no click.
  EXPECT_EQ(g_hook(156, page.page, WM_COMMAND, MAKEWPARAM(1847, BN_SETFOCUS), 0, &handled), 0);
  EXPECT_EQ(handled, 5);
  EXPECT_EQ(g_changedMessages, 0u);
}

// ---- Other dialog classes, from model variants ----

struct ColourClass3 : MediaDialogs {
  // The name picks the model file that SetUp puts in the demo model's place, which changes the
  // dialog class the library chooses for the same hook ids.
  std::string Variant() const override { return "colour3-media2"; }
};

TEST_F(ColourClass3, Hook123LocksOnlyTheChoicesAndMediaClass2HasNoWeight) {
  // Runs the same dialog unlocked and locked, so the controls expected to go grey are also seen
  // enabled, and the group boxes are checked in both states.
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    Sheet sheet(Host::UiDriver);
    if (locked) sheet.Lock();
    EXPECT_EQ(Open(123, sheet, [&](HWND d) {
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1501))) << "the group boxes stay enabled";
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1502)));
                EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 1504)), !locked);
                EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 1477)), !locked);
                qv::ui_test::click_item(d, IDCANCEL);
              }),
              IDCANCEL);
  }
  Sheet sheet(Host::UiDriver);
  ConfigurePage page(&sheet.ctx);
  Click(sheet, page, [&](HWND d) {
    EXPECT_EQ(GetDlgItem(d, 1086), nullptr) << "template 165";
    EXPECT_NE(GetDlgItem(d, 1091), nullptr);
    HWND header = reinterpret_cast<HWND>(SendDlgItemMessageW(d, 1844, LVM_GETHEADER, 0, 0));
    // The weight column is missing along with its combo, so list and template have to agree on the
    // class.
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 6) << "tray, size, direction, type, colour, hole";
    Shot(d, "165");
    qv::ui_test::click_item(d, IDOK);
  });
  EXPECT_EQ(g_changedMessages, 1u);
}

struct MediaClass3 : MediaDialogs {
  std::string Variant() const override { return "media3"; }
};

TEST_F(MediaClass3, SizeDirectionAndTypeOnly) {
  Sheet sheet(Host::UiDriver);
  // A locked class-1 colour dialog greys its group boxes too (the demo model's class).
  sheet.Lock();
  EXPECT_EQ(Open(123, sheet, [&](HWND d) {
              // Group box 1501 stays enabled on a locked sheet in the variant above and is greyed
              // here, though hook id, host and lock are the same. The model's dialog class makes
              // the difference.
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1501)));
              qv::ui_test::click_item(d, IDCANCEL);
            }),
            IDCANCEL);
  Sheet open(Host::UiDriver);
  ConfigurePage page(&open.ctx);
  Click(open, page, [&](HWND d) {
    EXPECT_EQ(GetDlgItem(d, 1091), nullptr) << "template 166";
    HWND header = reinterpret_cast<HWND>(SendDlgItemMessageW(d, 1844, LVM_GETHEADER, 0, 0));
    // Tray, size, direction and type remain. This class drops the colour and hole columns as well
    // as the weight.
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 4);
    Shot(d, "166");
    qv::ui_test::click_item(d, IDCANCEL);
  });
}

}  // namespace
