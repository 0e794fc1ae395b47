// The PostScript UI plug-in QVPDRA1C as the driver's UI loads it from the driver folder: its class factory and
// counts, the object's interfaces and the slots it answers itself, DevMode from its own tables; and the
// sibling-library services its sheets and events use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo_tables.h"
#include "oemdev_block.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "settings_helpers.h"
#include "ui_plugin.h"

namespace ui_plugin_test {

using GetClassObjectFn = HRESULT(WINAPI *)(REFCLSID, REFIID, LPVOID *);
using CanUnloadFn = HRESULT(WINAPI *)();

// The factory must serve this class. The rendering class id below differs from it in the first two
// fields alone, which makes it a close but wrong id for the refusal case.
constexpr CLSID kClsidOemUi = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
constexpr CLSID kClsidOemRender = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// Gives null when the library or one of its imports cannot be loaded, so callers test the handle.
// Each success adds a reference to the module that the caller gives back with FreeLibrary.
HMODULE LoadFromDriverFolder(const char *name) {
  return LoadLibraryW(qv::windows_path((qvtest::driver_dir() / name).string()).c_str());
}

template <typename Fn>
Fn Export(HMODULE module, const char *name) {
  // The cast goes through a plain void function pointer because a direct cast from FARPROC to
  // another signature draws compiler warnings. A missing export comes back as null and must be
  // tested before it is called.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The driver's UI service object: answers only its own interface and counts its references.
struct DriverUi final : IUnknown {
  // Starts at one for the test's own hold on the object. It lives on the stack, so Release only
  // counts down and never deletes, and a test can still read the count after the plug-in has let
  // go.
  LONG refs = 1;
  // Set to false, the object refuses even its own interface, which stands for a driver that offers
  // no service.
  bool answers = true;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (answers && IsEqualIID(riid, IID_IPrintOemDriverUI)) {
      *ppv = this;
      // COM has a successful query hand out a counted reference. This is what raises refs from 1
      // to 2 when the plug-in keeps the interface.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
};

// Loads the library anew for each test and looks its two exports up by name, so the tests reach
// the plug-in as a COM client would: class object, factory, object. Objects must be released
// before the test ends, because TearDown may unmap the code behind their method tables.
class UiPlugin : public DemoModelTables {
 protected:
  void SetUp() override {
    module_ = LoadFromDriverFolder("QVPDRA1C.DLL");
    ASSERT_NE(module_, nullptr);
    get_class_ = Export<GetClassObjectFn>(module_, "DllGetClassObject");
    can_unload_ = Export<CanUnloadFn>(module_, "DllCanUnloadNow");
    // A fatal failure here skips the test body but still runs TearDown, so the body may call both
    // pointers unchecked while TearDown has to test the module handle.
    ASSERT_TRUE(get_class_ && can_unload_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // The reference returned belongs to the caller. A refusal is recorded as a non-fatal failure and
  // gives null, so callers check the pointer before using it.
  IClassFactory *Factory() {
    void *factory = nullptr;
    EXPECT_EQ(get_class_(kClsidOemUi, IID_IClassFactory, &factory), S_OK);
    return static_cast<IClassFactory *>(factory);
  }
  // Makes one object through a factory it lets go of at once. The object lives on by its own
  // reference, which the caller releases.
  IPrintOemUI2 *NewObject() {
    IClassFactory *factory = Factory();
    if (!factory) return nullptr;
    void *object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, &object), S_OK);
    factory->Release();
    return static_cast<IPrintOemUI2 *>(object);
  }
  HMODULE module_ = nullptr;
  GetClassObjectFn get_class_ = nullptr;
  CanUnloadFn can_unload_ = nullptr;
};

TEST_F(UiPlugin, TheFactoryServesOnlyTheUiClassAndItsCountsDecideUnloading) {
  // A non-null start value makes it visible that a refused request clears the caller's pointer
  // instead of leaving it alone.
  void *got = reinterpret_cast<void *>(1);
  EXPECT_EQ(get_class_(kClsidOemRender, IID_IClassFactory, &got), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(get_class_(kClsidOemUi, IID_IPrintOemUI2, &got), E_NOINTERFACE);  // the factory is no plug-in
  EXPECT_EQ(got, nullptr);
  // Both requests so far were refused, so S_OK here shows that a failed request leaves nothing
  // counted against unloading.
  EXPECT_EQ(can_unload_(), S_OK);

  IClassFactory *factory = Factory();
  ASSERT_NE(factory, nullptr);
  DriverUi outer;
  // Aggregation has to ask for IUnknown under the COM rules, so with that interface requested the
  // outer object is the one thing left to refuse.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &got), CLASS_E_NOAGGREGATION);
  // An interface the object does not have frees the object at once.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, &got), E_NOINTERFACE);
  EXPECT_EQ(got, nullptr);
  // The factory is still held at this point and the answer is S_OK all the same: a reference to
  // the factory does not keep the library loaded. The steps below show what does, a living object
  // and a server lock.
  EXPECT_EQ(can_unload_(), S_OK);

  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, &got), S_OK);
  EXPECT_EQ(can_unload_(), S_FALSE);
  static_cast<IUnknown *>(got)->Release();
  EXPECT_EQ(can_unload_(), S_OK);
  // A lock counts like an object. LockServer(TRUE) turns the answer to S_FALSE with no object
  // alive, and the matching FALSE turns it back, so locks and unlocks have to pair up.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(can_unload_(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(can_unload_(), S_OK);
  factory->Release();
}

TEST_F(UiPlugin, TheObjectIsBothUiInterfacesAndNothingElse) {
  IPrintOemUI2 *ui = NewObject();
  ASSERT_NE(ui, nullptr);
  for (const IID *iid : {&IID_IUnknown, &IID_IPrintOemUI, &IID_IPrintOemUI2}) {
    void *same = nullptr;
    EXPECT_EQ(ui->QueryInterface(*iid, &same), S_OK);
    // The three interfaces share one address. COM demands a stable pointer for IUnknown, and here
    // the two UI interfaces are that same pointer, so the reference the query added can be dropped
    // through ui.
    EXPECT_EQ(same, static_cast<void *>(ui));
    ui->Release();
  }
  void *other = reinterpret_cast<void *>(1);
  EXPECT_EQ(ui->QueryInterface(IID_IPrintOemDriverUI, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Release returns the count that is left. Zero proves the balance: one from creation, one added
  // and one dropped per query in the loop, and none added by the refused query.
  EXPECT_EQ(ui->Release(), 0u);
}

TEST_F(UiPlugin, GetInfoAnswersSignatureAndVersionOnly) {
  IPrintOemUI2 *ui = NewObject();
  ASSERT_NE(ui, nullptr);
  // The needed size starts at 99 in the loop, so a row with 99 says the call left it alone, as for
  // the unknown mode 7. The publisher rows show that room is checked before support: 2 bytes give
  // the buffer error and a need of 4, while 4 bytes give the unsupported error and a need of 0.
  struct Case {
    DWORD mode, room;
    HRESULT hr;
    DWORD error, needed, value;
  } cases[] = {
      {OEMGI_GETSIGNATURE, 4, S_OK, 0, 4, 0x584C5053},  // "SPLX"
      {OEMGI_GETVERSION, 8, S_OK, 0, 4, 1},
      {OEMGI_GETSIGNATURE, 3, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0},
      {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0},
      {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, ERROR_NOT_SUPPORTED, 0, 0},
      {OEMGI_GETPUBLISHERINFO, 2, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0},
      {7, 4, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.room << " bytes");
    DWORD buffer[2] = {}, needed = 99;
    // Clears the thread's error code, so that the value checked after a failure was set by this
    // call and not by an earlier one. On success the code is not looked at.
    SetLastError(0);
    EXPECT_EQ(ui->GetInfo(c.mode, buffer, c.room, &needed), c.hr);
    if (c.hr != S_OK) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(needed, c.needed);
    // On the failing rows the expected value is 0, the buffer's start value, so this also checks
    // that a refused request writes nothing into it.
    EXPECT_EQ(buffer[0], c.value);
  }
  DWORD buffer = 0;
  SetLastError(0);
  // Without a place for the needed size the request fails even though the mode is valid and the
  // buffer is large enough.
  EXPECT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, &buffer, 4, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ui->Release();
}

TEST_F(UiPlugin, TheColorProfileIsTheDevicesFileOnDisk) {
  IPrintOemUI2 *ui = NewObject();
  ASSERT_NE(ui, nullptr);
  BYTE buffer[32];
  // The fill byte shows which bytes the call wrote. The buffer has 32 bytes and the answer takes
  // 28, so index 28 is the first byte that must keep 0xAA.
  std::memset(buffer, 0xAA, sizeof buffer);
  // One byte short of the 28 needed. The call must fail, put 28 into size and leave the buffer
  // untouched.
  ULONG size = 27;
  FLONG flags = 0;
  SetLastError(0);
  EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, buffer, &size, &flags), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 28u);
  EXPECT_EQ(buffer[0], 0xAA);
  // A null buffer is the plain question for the size. It fails as well, and the size still reads
  // 28 afterwards.
  EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, nullptr, &size, &flags), E_FAIL);
  EXPECT_EQ(size, 28u);
  // Only the device profile is offered.
  EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 1, buffer, &size, &flags), E_FAIL);

  // The size goes in as the room available and comes back as the bytes used, so it has to be set
  // again before the real request.
  size = sizeof buffer;
  ASSERT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, buffer, &size, &flags), S_OK);
  EXPECT_EQ(size, 28u);
  EXPECT_EQ(flags, 2u);
  // The string is built up to the first null. The name has 12 characters, 26 bytes with its
  // terminator, so the last 2 of the 28 reported bytes are not compared here.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buffer)), u"QVPDRA1_.ICM");
  EXPECT_EQ(buffer[28], 0xAA);  // nothing past the 28 bytes
  ui->Release();
}

TEST_F(UiPlugin, TheDriversServiceInterfaceIsKeptUntilTheObjectGoes) {
  IPrintOemUI2 *ui = NewObject();
  ASSERT_NE(ui, nullptr);
  DriverUi refusing;
  refusing.answers = false;
  // The service object is alive but answers E_NOINTERFACE, and the plug-in passes that on as a
  // failure. Neither this call nor the null one may leave something kept, or the good driver below
  // would not be taken.
  EXPECT_EQ(ui->PublishDriverInterface(&refusing), E_FAIL);
  EXPECT_EQ(ui->PublishDriverInterface(nullptr), E_FAIL);
  DriverUi driver;
  EXPECT_EQ(ui->PublishDriverInterface(&driver), S_OK);
  // One reference is the test's, the other the plug-in's. Releasing the plug-in object must bring
  // the count back to 1.
  EXPECT_EQ(driver.refs, 2);
  // This object would refuse the query, yet the call succeeds, because an interface is held
  // already and the new one is not needed. The unchanged count below shows that the first driver
  // is neither replaced nor counted twice.
  EXPECT_EQ(ui->PublishDriverInterface(&refusing), S_OK);  // one is kept already
  EXPECT_EQ(driver.refs, 2);
  ui->Release();
  EXPECT_EQ(driver.refs, 1);
  EXPECT_EQ(refusing.refs, 1);
}

// The UI's private block is the rendering plug-in's: same size, same defaults from the same model, its units
// those of the user's measurement system.
TEST_F(UiPlugin, DevModeGivesTheRenderingPluginsBlockFromItsOwnTables) {
  IPrintOemUI2 *ui = NewObject();
  ASSERT_NE(ui, nullptr);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  ASSERT_EQ(ui->DevMode(OEMDM_SIZE, &p), S_OK);
  EXPECT_EQ(p.cbBufSize, kOEMDevSize);
  // A mode the call does not know is refused even though the parameter block is otherwise filled
  // in properly.
  EXPECT_EQ(ui->DevMode(5, &p), E_FAIL);

  OEMDEV block{};
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  p.pPublicDMOut = &pub;
  p.pOEMDMOut = &block;
  ASSERT_EQ(ui->DevMode(OEMDM_DEFAULT, &p), S_OK);
  OEMDEV want = qv::ps::Tables().defaults;
  // The units come from the user's locale and not from the model's defaults, so the expected value
  // depends on the machine the test runs on: 1 for US measure, 0 otherwise. This is why they are
  // not compared with want.
  const BYTE unit = IsUsMeasureLocale() ? 1 : 0;
  EXPECT_EQ(block.byUnitInUserDefPaper, unit);
  EXPECT_EQ(block.byUnitOutUserDefPaper, unit);
  EXPECT_EQ(block.byBindingUnit, unit);
  EXPECT_EQ(block.byImageShiftUnit, unit);
  EXPECT_EQ(block.nPaperSize, want.nPaperSize);
  EXPECT_EQ(block.dwSignature, kOEMDevSignature);
  EXPECT_EQ(block.dwChecksum, OEMDevChecksum(&block));

  // A block the checks refuse is replaced by the defaults.
  OEMDEV damaged = block;
  // The wrong size alone spoils the block. Its checksum field is copied from the good block and is
  // not renewed.
  damaged.dwSize = 12;
  // The output starts zeroed, so the size and units found in it afterwards must have been written
  // by the merge.
  OEMDEV merged{};
  p.pOEMDMIn = &damaged;
  p.pOEMDMOut = &merged;
  p.pPublicDMIn = &pub;
  ASSERT_EQ(ui->DevMode(OEMDM_MERGE, &p), S_OK);
  EXPECT_EQ(merged.dwSize, kOEMDevSize);
  EXPECT_EQ(merged.byBindingUnit, unit);
  ui->Release();
}

// The driver's document sheet: one item of the plug-in's ("PostScript Pass through", Disable/Enable, selected
// by bPassthruOff), the driver items the package's pages replace hidden, the choice stored at apply with a new
// checksum.
TEST_F(UiPlugin, TheDocumentSheetGetsThePassThroughItemAndLosesTheReplacedItems) {
  IPrintOemUI2 *ui = NewObject();
  ASSERT_NE(ui, nullptr);
  SetLastError(0);
  OEMCUIPPARAM p{};
  p.cbSize = sizeof p;
  EXPECT_EQ(ui->CommonUIProp(3, &p), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  OEMDEV block = qv::ps::Tables().defaults;
  block.bPassthruOff = 1;
  // The block has just been changed, so its checksum has to be renewed before the plug-in sees it.
  // Every direct change of a block in these tests is followed by this step when the block must be
  // accepted.
  UpdateOEMDevChecksum(&block);
  p.pOEMDM = &block;
  p.hOEMHeap = HeapCreate(0, 0, 0);
  // The sheet is set up in two calls. With no item array given, this one reports how many items
  // the plug-in adds; the second one, with room for them, fills the item in and hides driver
  // items.
  ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, &p), S_OK);
  EXPECT_EQ(p.cOEMOptItems, 1u);  // the first call asks for room

  struct Driver {
    BYTE pub;
    UINT_PTR name;  // a resource number, or 0 for a text name
    bool hidden;
  } drivers[] = {{DMPUB_ORIENTATION, 0, true}, {DMPUB_COPIES_COLLATE, 0, true}, {DMPUB_MEDIATYPE, 0, true},
                 {DMPUB_DITHERTYPE, 0, false}, {DMPUB_OUTPUTBIN, 0, false}, {DMPUB_NUP, 0, true},
                 {DMPUB_PAGEORDER, 0, true}, {DMPUB_NONE, 459, true}, {DMPUB_NONE, 471, true},
                 {DMPUB_NONE, 460, false}, {DMPUB_NONE, 0, false}};
  std::vector<OPTITEM> items(std::size(drivers));
  std::u16string text = u"Halftoning";
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].cbSize = sizeof(OPTITEM);
    items[i].DMPubID = drivers[i].pub;
    // A small number in place of a pointer names a string resource, so it must be recognised
    // before anyone reads through it. Text names all point into the one string above, which has to
    // outlive both calls.
    items[i].pName = drivers[i].name ? reinterpret_cast<LPWSTR>(drivers[i].name) : text.data();
  }
  OPTITEM own{};
  p.pDrvOptItems = items.data();
  p.cDrvOptItems = static_cast<DWORD>(items.size());
  p.pOEMOptItems = &own;
  ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, &p), S_OK);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ((items[i].Flags & OPTIF_HIDE) != 0, drivers[i].hidden) << "item " << i;
  ASSERT_NE(own.pName, nullptr);
  EXPECT_EQ(std::u16string(own.pName), u"PostScript Pass through");
  EXPECT_EQ(own.Level, 1);
  EXPECT_TRUE(own.Flags & OPTIF_CALLBACK);
  ASSERT_NE(own.pOptType, nullptr);
  EXPECT_EQ(own.pOptType->Type, TVOT_COMBOBOX);
  ASSERT_EQ(own.pOptType->Count, 2);
  EXPECT_EQ(std::u16string(own.pOptType->pOptParam[0].pData), u"Disable");
  EXPECT_EQ(std::u16string(own.pOptType->pOptParam[1].pData), u"Enable");
  // The item's selection is the reverse of the stored flag: bPassthruOff 1 shows "Disable", index
  // 0, and choosing "Enable", index 1, stores 0.
  EXPECT_EQ(own.Sel, 0);  // passing through is off
  ASSERT_NE(p.OEMCUIPCallback, nullptr);

  // The user picks "Enable" and applies.
  own.Sel = 1;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = CPSUICB_REASON_SETACTIVE;
  // Activating the page reports changed item flags but does not store the selection, so the block
  // still holds 1. The new choice reaches it with the apply message alone.
  EXPECT_EQ(p.OEMCUIPCallback(&cb, &p), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_EQ(block.bPassthruOff, 1);
  cb.Reason = CPSUICB_REASON_APPLYNOW;
  EXPECT_EQ(p.OEMCUIPCallback(&cb, &p), CPSUICB_ACTION_NONE);
  EXPECT_EQ(block.bPassthruOff, 0);
  EXPECT_EQ(block.dwChecksum, OEMDevChecksum(&block));
  ui->Release();
  HeapDestroy(p.hOEMHeap);
}

// Apply-now on the document sheet first puts back a poster N-up (7 to 9) and a booklet duplex (3, 4) that the
// driver's sheet forbids (its item 419 on), then seals the block; allowed, they stay.
TEST_F(UiPlugin, ApplyNowPutsBackAPosterOrBookletTheDriversSheetForbids) {
  const OEMDEV &defaults = qv::ps::Tables().defaults;
  // A row gives the stored values, item 419's selection and what must be left. N-up 7 with
  // selection 1 goes back to the model's default while duplex 1 stays; 8 and 4 survive selection
  // 0; 2 and 2 lie outside both ranges, so selection 1 does not touch them.
  struct Case {
    const char *name;
    BYTE nup;
    BYTE duplex;
    LONG item419;
    BYTE want_nup, want_duplex;
  } cases[] = {
      {"poster forbidden", 7, 1, 1, defaults.nNup, 1},
      {"poster 4x4 forbidden", 9, 1, 1, defaults.nNup, 1},
      {"booklet forbidden", 1, 3, 1, 1, BYTE(defaults.nDuplex)},
      {"both allowed", 8, 4, 0, 8, 4},
      {"no poster, nothing to do", 2, 2, 1, 2, 2},
  };
  for (const Case &c : cases) {
    // Each row gets a new object, block and heap, so a value put back in one row cannot help the
    // next.
    IPrintOemUI2 *ui = NewObject();
    ASSERT_NE(ui, nullptr);
    OEMDEV block = defaults;
    block.bNup = 1;
    block.nNup = c.nup;
    block.nDuplex = c.duplex;
    UpdateOEMDevChecksum(&block);
    OEMCUIPPARAM p{};
    p.cbSize = sizeof p;
    p.pOEMDM = &block;
    p.hOEMHeap = HeapCreate(0, 0, 0);
    OPTITEM items[1]{};
    items[0].cbSize = sizeof(OPTITEM);
    items[0].pName = reinterpret_cast<LPWSTR>(UINT_PTR(419));
    items[0].Sel = c.item419;
    p.pDrvOptItems = items;
    p.cDrvOptItems = 1;
    ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, &p), S_OK);
    OPTITEM own{};
    p.pOEMOptItems = &own;
    ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, &p), S_OK);
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof cb;
    cb.Reason = CPSUICB_REASON_APPLYNOW;
    EXPECT_EQ(p.OEMCUIPCallback(&cb, &p), CPSUICB_ACTION_NONE);
    EXPECT_EQ(block.nNup, c.want_nup) << c.name;
    EXPECT_EQ(block.nDuplex, c.want_duplex) << c.name;
    EXPECT_EQ(block.dwChecksum, OEMDevChecksum(&block)) << c.name;
    ui->Release();
    HeapDestroy(p.hOEMHeap);
  }
}

// The driver's printer sheet: the installable options the Configure page owns are hidden by the start of their
// names, the duplex unit's item gets the plug-in's callback.
TEST_F(UiPlugin, ThePrinterSheetHidesTheInstallableOptions) {
  IPrintOemUI2 *ui = NewObject();
  ASSERT_NE(ui, nullptr);
  // A name hides its item when it begins with a known option name and the item is at level 2:
  // "PaperCassette2 (500 sheets)" goes, while "PaperCassette1" at level 1 stays. The bare "Paper"
  // is too short to match, and resource 407 is hidden at level 1.
  struct Driver {
    BYTE level;
    const char16_t *name;  // null: the driver's string resource 407
    bool hidden;
  } drivers[] = {{2, u"PaperCassette2 (500 sheets)", true}, {2, u"Paper", false}, {2, u"HardDisk", true},
                 {2, u"InstalledMemory: 512 MB", true}, {1, u"PaperCassette1", false}, {1, nullptr, true},
                 {2, u"\u4E21\u9762\u30D7\u30EA\u30F3\u30C8\u30E6\u30CB\u30C3\u30C8 (optional)", false},
                 {2, u"", false}};
  // The items below point into these strings, so the vector is filled completely first. Growing it
  // later would move short strings and leave the item names dangling.
  std::vector<std::u16string> names;
  for (const Driver &d : drivers) names.emplace_back(d.name ? d.name : u"");
  std::vector<OPTITEM> items(std::size(drivers));
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].cbSize = sizeof(OPTITEM);
    items[i].Level = drivers[i].level;
    items[i].pName = drivers[i].name ? names[i].data() : reinterpret_cast<LPWSTR>(UINT_PTR{407});
  }
  OEMCUIPPARAM p{};
  p.cbSize = sizeof p;
  p.pDrvOptItems = items.data();
  p.cDrvOptItems = static_cast<DWORD>(items.size());
  // A non-zero start value shows that the plug-in writes 0 itself: it adds no item of its own to
  // this sheet.
  p.cOEMOptItems = 5;
  ASSERT_EQ(ui->CommonUIProp(OEMCUIP_PRNPROP, &p), S_OK);
  EXPECT_EQ(p.cOEMOptItems, 0u);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ((items[i].Flags & OPTIF_HIDE) != 0, drivers[i].hidden) << "item " << i;
  EXPECT_TRUE(items[6].Flags & OPTIF_CALLBACK);
  EXPECT_EQ(items[6].DMPubID, 101);
  ASSERT_NE(p.OEMCUIPCallback, nullptr);
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = CPSUICB_REASON_SEL_CHANGED;
  cb.pCurItem = &items[6];
  EXPECT_EQ(p.OEMCUIPCallback(&cb, &p), CPSUICB_ACTION_NONE);  // only an item 102 asks for new items
  // The sheet gave this item id 101. The test changes the id by hand to reach the other branch of
  // the callback, with the same reason and the same item.
  items[6].DMPubID = 102;
  EXPECT_EQ(p.OEMCUIPCallback(&cb, &p), CPSUICB_ACTION_REINIT_ITEMS);
  ui->Release();
}

TEST(UiPluginSiblings, TheSettingsLibrarysEntryPointsAreBoundByName) {
  HMODULE settings = LoadFromDriverFolder("QVPDRA1U.DLL");
  ASSERT_NE(settings, nullptr);
  const qv::psui::SettingsEntryPoints all = qv::psui::BindSettingsEntryPoints(settings);
  for (FARPROC fn : {all.lapi_create, all.lapi_delete, all.printer_event_initialize, all.document_sheets_init,
                     all.device_sheets_init, all.document_event_create_dc, all.get_auth_capability,
                     all.verify_and_encrypt_key, all.get_encryption_key, all.is_communicate})
    EXPECT_NE(fn, nullptr);
  // Non-null pointers alone would not reveal two names bound to each other's fields, so one entry
  // is compared with its export.
  EXPECT_EQ(all.is_communicate, GetProcAddress(settings, "Bidi_PrintStart_IsCommunicate"));
  FreeLibrary(settings);

  // A library without them leaves every step that needs one to be skipped.
  HMODULE other = LoadFromDriverFolder("QVPDRA1R.DLL");
  ASSERT_NE(other, nullptr);
  const qv::psui::SettingsEntryPoints none = qv::psui::BindSettingsEntryPoints(other);
  EXPECT_EQ(none.lapi_create, nullptr);
  EXPECT_EQ(none.verify_and_encrypt_key, nullptr);
  FreeLibrary(other);
  EXPECT_EQ(qv::psui::BindSettingsEntryPoints(nullptr).lapi_delete, nullptr);
}

TEST(UiPluginSiblings, AResourceStringTakesABlockOfItsOwnLength) {
  HMODULE strings = LoadFromDriverFolder("QVPDRA1R.DLL");
  ASSERT_NE(strings, nullptr);
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  WCHAR *text = qv::psui::LoadOemResourceString(heap, strings, 9016);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"DuplexNoTumble");
  // The block is exactly the text: 14 characters and the terminator, 15 times 2 bytes, makes 30.
  // The caller frees it from the same heap.
  EXPECT_EQ(HeapSize(heap, 0, text), sizeof(u"DuplexNoTumble"));
  HeapFree(heap, 0, text);
  EXPECT_EQ(qv::psui::LoadOemResourceString(heap, strings, 9999), nullptr);  // no such string
  EXPECT_EQ(qv::psui::LoadOemResourceString(nullptr, strings, 9016), nullptr);
  HeapDestroy(heap);
  FreeLibrary(strings);
}

// Beside the test lies a settings library without display strings: no title, and the caller keeps its own.
TEST(UiPluginSiblings, APageTitleNeedsTheSettingsLibrarysDisplayStrings) {
  // The old text proves that a failed lookup empties the buffer as well as returning false, so the
  // return value has to decide whether the title is used.
  WCHAR title[48] = u"stale";
  EXPECT_FALSE(qv::psui::LoadPageTitle("UITitle", "Basic", title));
  EXPECT_EQ(title[0], u'\0');
}

// DC_ENUMRESOLUTIONS answers each pair of the model's resolution table once, in table order, and writes no more.
TEST(UiPluginCapabilities, ResolutionsAreTheModelTablesDistinctPairs) {
  struct Case {
    const char *name;
    std::vector<std::pair<WORD, WORD>> table;
    std::vector<LONG> answer;
  } cases[] = {
      {"600, 600 again and 1200", {{600, 600}, {600, 600}, {1200, 1200}}, {600, 600, 1200, 1200}},
      {"a repeat after another pair", {{600, 600}, {1200, 1200}, {600, 600}}, {600, 600, 1200, 1200}},
      {"pairs apart in y only", {{600, 600}, {600, 1200}}, {600, 600, 600, 1200}},
      {"no rows", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResolutionItem> table(c.table.size() + 1);  // the last row, without a name, ends it
    for (size_t i = 0; i < c.table.size(); ++i) {
      // A row without a name ends the table, so each real row needs one or the rows after it would
      // not be read.
      std::snprintf(table[i].head.szKey, sizeof table[i].head.szKey, "Res%zu", i);
      table[i].wResolutionX = c.table[i].first;
      table[i].wResolutionY = c.table[i].second;
    }
    std::vector<LONG> out(8, -1);
    EXPECT_EQ(qv::psui::DistinctResolutions(table.data(), out.data()), c.answer.size() / 2);
    std::vector<LONG> expected = c.answer;
    // The unused slots are expected to keep their -1. For 600, 600, 1200, 1200 the call returns 2
    // pairs and slots 4 to 7 stay untouched, which catches a write beyond the answer.
    expected.resize(out.size(), -1);
    EXPECT_EQ(out, expected);
  }
}

// The device's answer kept at a sheet's opening: the count as the device gave it but never more values than the
// block holds, the values, the block's first 480 bytes and the whole block.
TEST(UiPluginSheets, ARefreshKeepsTheDevicesAnswerWithinTheBlock) {
  struct Case {
    // The kept count is the smaller of the device's count and 64. 70 and 0xFFFFFFFF both give 64,
    // so a wild count cannot lead to reading past the option array.
    DWORD count, kept;
  } cases[] = {{3, 3}, {64, 64}, {70, 64}, {0xFFFFFFFF, 64}};
  for (const Case &c : cases) {
    DeviceOptionBlock block{};
    for (DWORD i = 0; i < 64; ++i) block.Option[i] = 100 + i;
    block.OptionCount = c.count;
    block.SourceTray[0].PaperSize = 7;
    const qv::psui::DeviceRefreshResult r = qv::psui::RefreshedBy(block);
    EXPECT_TRUE(r.refreshed);
    EXPECT_EQ(r.option_count, c.kept) << c.count;
    // Option i holds 100 + i, so the last kept value tells its position: 102 for a count of 3, 163
    // for 64 and above.
    EXPECT_EQ(r.values[c.kept - 1], 100 + c.kept - 1) << c.count;
    EXPECT_EQ(std::memcmp(r.head, &block, sizeof r.head), 0);
    EXPECT_EQ(std::memcmp(&r.block, &block, sizeof block), 0);
  }
}

}  // namespace ui_plugin_test
