// QVPDRA1G's object, device record, hooks, escapes, output path and private block, driven as the PostScript
// driver drives them, with a recording driver behind the hooks.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "default_oemdev.h"
#include "layout_geometry.h"
#include "oemdev_block.h"
#include "ps_job_paper.h"
#include "demo_tables.h"
#include "ps_plugin.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "read_file.h"
#include "qvtest_driver.h"
#include "auth_store.h"
#include "cipher_fixture.h"
#include "job_encryption.h"
#include "key_config.h"
#include "password_cipher.h"

// The tests call these exports directly, as the driver would. The hooks get nothing but a SURFOBJ
// to find their job by, so each test passes the fixture's surface_, whose dhpdev SetUp points at
// obj_. The hooks' parameter lists have to match the recording functions below, since a hook hands
// its arguments on unchanged to the driver's function of the same kind.
QV_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, LPVOID *);
QV_EXPORT HRESULT WINAPI DllCanUnloadNow();
QV_EXPORT BOOL WINAPI OEMStartDoc(SURFOBJ *, LPWSTR, DWORD);
QV_EXPORT BOOL WINAPI OEMStartPage(SURFOBJ *);
QV_EXPORT BOOL WINAPI OEMEndDoc(SURFOBJ *, FLONG);
QV_EXPORT ULONG WINAPI OEMEscape(SURFOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID);
QV_EXPORT BOOL WINAPI OEMTextOut(SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *, RECTL *, BRUSHOBJ *, BRUSHOBJ *,
                                 POINTL *, MIX);

namespace {

using namespace qv::ps;

// The class id that DllGetClassObject answers with a factory. The class factory test passes
// IID_IUnknown in its place and expects CLASS_E_CLASSNOTAVAILABLE.
constexpr CLSID kClsid = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// Log of the calls that got through to the recording driver, in order. It is a global because
// DRVFN entries are plain function pointers with no place for a context; SetUp empties it so that
// one test's calls do not show up in the next.
std::vector<std::string> g_calls;
BOOL WINAPI RecStartDoc(SURFOBJ *, LPWSTR, DWORD) { return g_calls.push_back("StartDoc"), TRUE; }
BOOL WINAPI RecStartPage(SURFOBJ *) { return g_calls.push_back("StartPage"), TRUE; }
BOOL WINAPI RecEndDoc(SURFOBJ *, FLONG) { return g_calls.push_back("EndDoc"), TRUE; }
// Returns 77, a value apart from the 0 and 1 of the plug-in's own answers. An escape that gives 77
// was therefore forwarded to the driver, and one that gives 0 or 1 was handled in the plug-in.
ULONG WINAPI RecEscape(SURFOBJ *, ULONG esc, ULONG, PVOID, ULONG, PVOID) {
  g_calls.push_back("Escape " + std::to_string(esc));
  return 77;
}
BOOL WINAPI RecTextOut(SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *, RECTL *, BRUSHOBJ *, BRUSHOBJ *, POINTL *,
                       MIX) {
  return g_calls.push_back("TextOut"), TRUE;
}
// Converts a typed hook to the table's generic PFN. The step through void (*)() keeps GCC's
// function-cast warning quiet, as that type is accepted as a match for every other. A caller has
// to cast back to the hook's real type before calling.
template <class F>
PFN fn(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}
// The driver's side of the hook table. Enable passes it in DRVENABLEDATA, and the plug-in finds
// there the function to call behind each of its own hooks. A test that expects a further hook to
// be forwarded needs an entry and a recording function here.
DRVFN g_driver[] = {{INDEX_DrvStartDoc, fn(&RecStartDoc)}, {INDEX_DrvStartPage, fn(&RecStartPage)},
                    {INDEX_DrvEndDoc, fn(&RecEndDoc)}, {INDEX_DrvEscape, fn(&RecEscape)},
                    {INDEX_DrvTextOut, fn(&RecTextOut)}};

// The driver's service: DrvWriteSpoolBuf collects what the plug-in writes.
struct Service final : IPrintOemDriverPS {
  std::string written;
  // Answers for the PostScript driver interface and for IUnknown, and sets the pointer to null on
  // refusal as COM requires. The comma expression stores the pointer first and then yields the
  // HRESULT.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualIID(riid, IID_IPrintOemDriverPS) || IsEqualIID(riid, IID_IUnknown)) return *ppv = this, S_OK;
    return *ppv = nullptr, E_NOINTERFACE;
  }
  // The counts are constants because the fixture owns the object as a plain member. Nothing here
  // deletes it, so a Release from the plug-in cannot destroy it while a test still reads what was
  // written.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  // Reports the full length as done, so the plug-in never sees a short write. The bytes are
  // appended by count, so text without a terminator or with zeros in it is kept whole.
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID buf, DWORD cb, DWORD *done) override {
    written.append(static_cast<const char *>(buf), cb);
    *done = cb;
    return S_OK;
  }
};

// Holds one device as the driver would present it: obj_ points at the public DEVMODE and the
// private block, and surface_ points at obj_. Tests may change block_ or pub_ after Enable, since
// the plug-in reaches both through these pointers. The usual order is SetUp, changes to the block,
// Enable, then hooks or Command.
class Plugin : public DemoModelTables {
 protected:
  // Obtains the plug-in through its class factory, as a COM client does. The factory can be
  // released at once because the created object holds its own reference. No device record exists
  // yet: pdevOEM stays null until Enable, which lets a test alter the settings before the record
  // is built from them.
  void SetUp() override {
    g_calls.clear();
    IClassFactory *factory = nullptr;
    ASSERT_EQ(DllGetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, reinterpret_cast<void **>(&ps_)), S_OK);
    factory->Release();
    block_ = Tables().defaults;
    pub_.dmSize = sizeof pub_;
    pub_.dmOrientation = 1;
    pub_.dmPaperSize = 9;
    pub_.dmPaperWidth = 2100;
    pub_.dmPaperLength = 2970;
    obj_.dwSize = sizeof obj_;
    obj_.pPublicDM = &pub_;
    obj_.pOEMDM = &block_;
    surface_.dhpdev = reinterpret_cast<DHPDEV>(&obj_);
  }
  // The device record goes back to the object that made it, so DisablePDEV has to come before
  // Release. Tests that never call Enable have a null record and skip that step.
  void TearDown() override {
    if (obj_.pdevOEM) ps_->DisablePDEV(&obj_);
    ps_->Release();
  }
  // Creates the device record from the current block and public DEVMODE, so settings that shape
  // the record must be in place first. The 4960 by 7015 pixels given in GDIINFO are what the
  // plug-in copies into its szlPhysSize. A record from an earlier call has to be given back by the
  // test beforehand, as pdevOEM is overwritten.
  void Enable() {
    DRVENABLEDATA ded{0x10000, static_cast<ULONG>(std::size(g_driver)), g_driver};
    GDIINFO gdi{};
    DEVINFO dev{};
    gdi.szlPhysSize = {4960, 7015};
    ASSERT_EQ(ps_->EnablePDEV(&obj_, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &ded, &obj_.pdevOEM),
              S_OK);
  }
  // Valid only between Enable and DisablePDEV; a reference kept across a new Enable would point at
  // the old record.
  OemPsPdev &pdev() { return *static_cast<OemPsPdev *>(obj_.pdevOEM); }
  // Starts a document with job id 7 and n pages but does not end it, so the counters can be read
  // while the document is still open. The second parameter is unnamed and has no effect.
  void Pages(int n, const wchar_t * = nullptr) {
    OEMStartDoc(&surface_, const_cast<LPWSTR>(u"doc"), 7);
    for (int i = 0; i < n; ++i) OEMStartPage(&surface_);
  }

  Service writer_, other_;  // outlive the object, which keeps the one published to it
  IPrintOemPS2 *ps_ = nullptr;
  OEMDEV block_{};
  DEVMODEW pub_{};
  DEVOBJ obj_{};
  SURFOBJ surface_{};
};

// ---- The module and its object --------------------------------------------------------------------------------
TEST_F(Plugin, GetInfoAnswersSignatureVersionAndRefusesTheRest) {
  // A buffer of 3 bytes is one short of the 4-byte signature. The call fails with
  // ERROR_INSUFFICIENT_BUFFER but still reports 4 bytes needed, so a caller can ask for the size
  // first and then call again.
  DWORD needed = 0;
  BYTE buf[4] = {};
  SetLastError(0);
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETSIGNATURE, buf, 3, &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(ps_->GetInfo(OEMGI_GETSIGNATURE, buf, 4, &needed), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "SPLX");
  DWORD version = 0;
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETVERSION, &version, 4, &needed), S_OK);
  EXPECT_EQ(version, 1u);
  // The last error is cleared so that the 0 read afterwards proves something: the publisher query
  // fails and names 8 bytes, yet sets no error code. The interface version query that follows
  // fails with ERROR_INVALID_PARAMETER instead.
  SetLastError(0);
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETPUBLISHERINFO, buf, 4, &needed), E_FAIL);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETINTERFACEVERSION, buf, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETSIGNATURE, buf, 4, nullptr), E_FAIL);
}

// Checks the two counts that keep the module loaded, living objects and server locks. The test
// takes the fixture's object away and must put a new one in ps_ before it ends, because TearDown
// releases whatever is there.
TEST_F(Plugin, ClassFactoryAndUnloadFollowTheCounts) {
  void *p = nullptr;
  EXPECT_EQ(ps_->QueryInterface(IID_IPrintOemPS, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DllGetClassObject(IID_IUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory *factory = nullptr;
  ASSERT_EQ(DllGetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown *>(factory), IID_IPrintOemPS2, &p),
            CLASS_E_NOAGGREGATION);
  // The factory makes an object, finds that it does not support the interface asked for, and must
  // drop it again. If that object leaked, the S_OK expected from DllCanUnloadNow further down
  // would not come.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the fixture's object lives
  // Release answers 1 after the extra AddRef, which shows that the fixture holds the sole
  // reference. The release of own below therefore destroys the object.
  ps_->AddRef();
  EXPECT_EQ(ps_->Release(), 1u);
  factory->LockServer(TRUE);
  IPrintOemPS2 *own = ps_;
  ps_ = nullptr;
  own->Release();  // the unknown-riid object went at once, so no object remains
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  // The factory pointer is still held here and the module may unload all the same: a factory in
  // use does not count, only objects and LockServer do.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, reinterpret_cast<void **>(&ps_)), S_OK);
  factory->Release();
}

TEST_F(Plugin, EnableDriverHandsOut27HooksAndTheFirstDriverInterfaceStays) {
  DRVENABLEDATA ded{};
  // The request names version 0x12345 and the table comes back with 0x10000, so the plug-in states
  // its own version and does not echo the caller's.
  ASSERT_EQ(ps_->EnableDriver(0x12345, 0, &ded), S_OK);
  EXPECT_EQ(ded.c, 27u);
  EXPECT_EQ(ded.iDriverVersion, 0x10000u);
  EXPECT_EQ(ded.pdrvfn[15].iFunc, static_cast<ULONG>(INDEX_DrvEscape));
  Service &first = writer_, &second = other_;
  // A null interface is refused and does not take the place of a real one. Of the two that follow
  // both calls succeed, but the first stays in use: the setup commands end up in first.written
  // while second.written remains empty.
  EXPECT_EQ(ps_->PublishDriverInterface(nullptr), E_FAIL);
  EXPECT_EQ(ps_->PublishDriverInterface(&first), S_OK);
  EXPECT_EQ(ps_->PublishDriverInterface(&second), S_OK);
  Enable();
  // Starts at 1 so that the 0 expected after Command shows that the plug-in really stored a
  // result. Other tests start it the same way.
  DWORD result = 1;
  ps_->Command(&obj_, PSINJECT_BEGINSETUP, nullptr, 0, &result);
  EXPECT_EQ(result, 0u);
  EXPECT_NE(first.written.find("%%BeginFeature: *ColorModel CMYK\n"), std::string::npos) << first.written;
  EXPECT_TRUE(second.written.empty());
}

TEST_F(Plugin, CommandWithoutAWriterWritesNothing) {
  Enable();
  DWORD result = 0;
  // Two answers are separate here: the HRESULT says that the call was handled, while the result
  // carries the Win32 error. With no driver interface published the call still returns S_OK, and
  // ERROR_NOT_SUPPORTED in the result is the only sign that nothing was written.
  EXPECT_EQ(ps_->Command(&obj_, PSINJECT_BEGINSETUP, nullptr, 0, &result), S_OK);
  EXPECT_EQ(result, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// ---- Device record and counters -------------------------------------------------------------------------------
TEST_F(Plugin, HooksForwardInOrderAndSuppressionDrawsNothing) {
  Enable();
  EXPECT_EQ(pdev().hCaptureFile, kNoCaptureFile);
  EXPECT_EQ(pdev().szlPhysSize[0], 4960);
  OEMStartDoc(&surface_, const_cast<LPWSTR>(u"doc"), 7);
  OEMStartPage(&surface_);
  OEMTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  // Escape 0x40030 turns drawing off. The next TextOut reports TRUE, so GDI sees no failure, but
  // does not reach the driver: two calls leave one "TextOut" in the log. Page starts and the end
  // of the document are still forwarded, and the escape itself does not appear in the log because
  // the plug-in answers it.
  EXPECT_EQ(OEMEscape(&surface_, 0x40030, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), TRUE);
  OEMStartPage(&surface_);
  OEMEndDoc(&surface_, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"StartDoc", "StartPage", "TextOut", "StartPage", "EndDoc"}));
  // The end of the document moves its two started pages into nPrevDocPages and marks the document
  // closed.
  EXPECT_EQ(pdev().nPrevDocPages, 2u);
  EXPECT_EQ(pdev().bDocOpen, 0);
}

// One row of the counting test: the settings, the number of pages started, and the counters
// expected while the document is open. A face is one printed side of a sheet, and front is 1 when
// the current face is a front.
struct CountCase {
  const char *what;
  BYTE nup, duplex;
  SHORT out_paper, media;
  int pages;
  uint32_t faces, sheets;
  int32_t front;
};

// Faces are pages divided by pages per face, rounded up, and sheets are faces halved and rounded
// up when duplex applies. 4-up with 9 pages needs 3 faces on 3 single-sided sheets. 2-up duplex
// with 5 pages needs 3 faces on 2 sheets, and the third face is a front. Medium 268 takes duplex
// away, so 2 faces need 2 sheets instead of 1.
TEST_F(Plugin, PagesFacesAndSheetsFollowLayoutAndDuplex) {
  const CountCase cases[] = {
      {"4-up single-sided, 9 pages", 2, 1, 9, 0, 9, 3, 3, 1},
      {"2-up duplex, 5 pages", 1, 2, 9, 0, 5, 3, 2, 1},
      {"duplex on paper 2 sized A4 by the public DEVMODE", 0, 2, 2, 0, 2, 2, 1, 0},
      {"the same with medium 268: single-sided", 0, 2, 2, 268, 2, 2, 2, 1},
      {"N-up code 8 lays out one page", 8, 1, 9, 0, 3, 3, 3, 1},
  };
  for (const CountCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs a new record, because the counters live in it and would otherwise go on from
    // the row before. The block is rebuilt from the defaults for the same reason.
    if (obj_.pdevOEM) ps_->DisablePDEV(&obj_);
    block_ = Tables().defaults;
    block_.bNup = 1, block_.nNup = c.nup, block_.nDuplex = c.duplex, block_.nOutPaperSize = c.out_paper;
    block_.nPaperSize = c.out_paper, block_.nMediaType = c.media;
    Enable();
    Pages(c.pages);
    EXPECT_EQ(pdev().nSheetFaces, c.faces);
    EXPECT_EQ(pdev().nPhysicalSheets, c.sheets);
    EXPECT_EQ(pdev().bFrontSide, c.front);
    EXPECT_EQ(pdev().nPagesStarted, static_cast<uint32_t>(c.pages));
    // The UI plug-in reads the same record by escape.
    OemPsPdev copy{};
    EXPECT_EQ(OEMEscape(&surface_, 65539, 0, nullptr, sizeof copy, &copy), 1u);
    EXPECT_EQ(copy.nSheetFaces, c.faces);
  }
}

TEST_F(Plugin, DocumentNameIsCutAt200CharactersOrItsFirstLineFeed) {
  Enable();
  // The name of 300 characters has no line feed, so the limit of 200 alone cuts it. The second
  // document has its line feed after "Report" and is cut there. Its job id 2 shows that the record
  // follows the newest StartDoc.
  std::u16string longer(300, u'a');
  OEMStartDoc(&surface_, longer.data(), 1);
  EXPECT_EQ(std::u16string(pdev().szDocName), std::u16string(200, u'a'));
  OEMEndDoc(&surface_, 0);
  OEMStartDoc(&surface_, const_cast<LPWSTR>(u"Report\nline two"), 2);
  EXPECT_EQ(std::u16string(pdev().szDocName), u"Report");
  EXPECT_EQ(pdev().dwJobId, 2u);
}

// ResetPDEV receives the running device and a new one, and decides what the new record takes over.
// With 4-up and 7 pages started the sheet in progress is only partly filled, which is the state
// where carrying on and starting again give different counters.
TEST_F(Plugin, ResetDuringADocumentCarriesOrRestartsTheLayout) {
  block_.bNup = 1, block_.nNup = 2;  // 4-up
  Enable();
  Pages(7);
  // The new device starts as a copy of the old one, so its pointers have to be turned to copies of
  // the settings. Left as they were, a change made for the new device would change the running one
  // too, and ResetPDEV would find no difference. The null record keeps the lambda from disabling
  // the old device's.
  DEVOBJ fresh = obj_;
  OEMDEV block = block_;
  DEVMODEW pub = pub_;
  fresh.pOEMDM = &block;
  fresh.pPublicDM = &pub;
  fresh.pdevOEM = nullptr;
  // Runs one reset with a single change against the fixture's settings. Both copies are restored
  // first, so an earlier change does not add up with this one. The record is returned by value,
  // because the next reset disables the one it was read from.
  auto reset = [&](auto change) {
    block = block_, pub = pub_;
    change();
    DRVENABLEDATA ded{0x10000, static_cast<ULONG>(std::size(g_driver)), g_driver};
    GDIINFO gdi{};
    DEVINFO dev{};
    if (fresh.pdevOEM) ps_->DisablePDEV(&fresh);
    ps_->EnablePDEV(&fresh, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &ded, &fresh.pdevOEM);
    EXPECT_EQ(ps_->ResetPDEV(&obj_, &fresh), S_OK);
    return *static_cast<OemPsPdev *>(fresh.pdevOEM);
  };
  OemPsPdev colour = reset([&] { block.nColorMode = 1; });
  // A changed colour mode sets nSettingsChanged to -1 but leaves the layout running: all 7 pages
  // still count towards the sheets. A reset without any change gives 0 there.
  EXPECT_EQ(colour.nSettingsChanged, -1);
  EXPECT_EQ(colour.nLayoutPages, 7u);
  EXPECT_EQ(colour.bResetPending, 1);
  OemPsPdev same = reset([] {});
  EXPECT_EQ(same.nSettingsChanged, 0);
  OemPsPdev paper = reset([&] { pub.dmPaperSize = 8; });
  // Another paper cannot share a sheet with the old one, so the layout starts again at 0. The 7
  // pages are rounded up to the end of their second 4-up face, which makes 8 page positions, while
  // the count of pages started stays 7.
  EXPECT_EQ(paper.nLayoutPages, 0u);
  EXPECT_EQ(paper.nPagePositions, 8u);
  EXPECT_EQ(paper.nPagesStarted, 7u);
  // TearDown knows only the record in obj_, so the last one made for the new device has to be
  // given back here.
  ps_->DisablePDEV(&fresh);
}

// ---- Escapes ----------------------------------------------------------------------------------------------------
TEST_F(Plugin, PrivateEscapesCheckTheirSizes) {
  Enable();
  std::vector<BYTE> out(8000);
  // The private block needs 7400 bytes of output and the device record 848. One byte fewer is
  // refused with 0, so a caller built with another structure size gets no partial copy.
  EXPECT_EQ(OEMEscape(&surface_, 65538, 0, nullptr, 7399, out.data()), 0u);
  EXPECT_EQ(OEMEscape(&surface_, 65538, 0, nullptr, 7400, out.data()), 1u);
  EXPECT_EQ(std::memcmp(out.data(), &block_, 7400), 0);
  EXPECT_EQ(OEMEscape(&surface_, 65539, 0, nullptr, 847, out.data()), 0u);
  EXPECT_EQ(OEMEscape(&surface_, 65539, 0, nullptr, 848, out.data()), 1u);
  uint32_t handle = 5;
  // A file handle of 4 bytes is refused and the record keeps kNoCaptureFile. The overlay job test
  // passes the same escape an 8-byte value, which is accepted.
  EXPECT_EQ(OEMEscape(&surface_, 0x40001, 4, &handle, 0, nullptr), 0u);
  EXPECT_EQ(pdev().hCaptureFile, kNoCaptureFile);
  // Escape 0x40003 reports whether drawing is off: 0 at first, and 1 once 0x40030 has been sent.
  EXPECT_EQ(OEMEscape(&surface_, 0x40003, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40030, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40003, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40031, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 4242, 0, nullptr, 0, nullptr), 77u);  // the driver's
}

TEST_F(Plugin, QueryEscSupportHidesPassThroughWhileItIsOff) {
  Enable();
  DWORD code = 19;
  // The switch is set after Enable and works at once, since the plug-in reads the block when the
  // escape comes. While it is on, a query for escape 19 is answered 0 without asking the driver;
  // once it is off the driver's 77 returns.
  block_.bPassthruOff = 1;
  EXPECT_EQ(OEMEscape(&surface_, 8, 4, &code, 0, nullptr), 0u);
  // The same escape number given as 8 bytes goes on to the driver even with the switch on: the
  // plug-in looks into the query when the input is a 4-byte code.
  uint64_t wide = 19;
  EXPECT_EQ(OEMEscape(&surface_, 8, 8, &wide, 0, nullptr), 77u);
  block_.bPassthruOff = 0;
  EXPECT_EQ(OEMEscape(&surface_, 8, 4, &code, 0, nullptr), 77u);
}

TEST_F(Plugin, SettingsEscapesReachTheSettingsLibrary) {
  Enable();
  // 0x12710 is 0x10000 plus 10000. The query is answered with 1 for it, so the upper half of the
  // code does not take part in the comparison.
  DWORD code = 0x12710;  // 10000 in its low half
  EXPECT_EQ(OEMEscape(&surface_, 8, 4, &code, 0, nullptr), 1u);
  // The input is two fixed halves of 4096 bytes, the settings file's path first and the printer's
  // name second. An input of 4096 bytes lacks the name and is refused. Each half must contain its
  // terminator, which is why filling the second one with 'x' makes the call fail.
  std::vector<char> in(8192, 0);
  std::strcpy(in.data(), "C:\\settings.dat");
  std::strcpy(in.data() + 4096, "QV RXT410 PS");
  DWORD result = 9;
  EXPECT_EQ(OEMEscape(&surface_, 10000, 4096, in.data(), 4, &result), 0u);
  EXPECT_EQ(OEMEscape(&surface_, 10000, 8192, in.data(), 4, &result), 1u);
  EXPECT_EQ(result, 0u);
  std::memset(in.data() + 4096, 'x', 4096);  // a printer name that does not end inside its half
  EXPECT_EQ(OEMEscape(&surface_, 10000, 8192, in.data(), 4, &result), 0u);
  int32_t error = 3;
  // The output has room for one character. The escape succeeds and writes just the terminator over
  // the 'z', so a message that does not fit is cut and stays a valid string.
  char text[1] = {'z'};
  EXPECT_EQ(OEMEscape(&surface_, 10004, 4, &error, 1, text), 1u);
  EXPECT_EQ(text[0], 0);
}

// ---- Output path ------------------------------------------------------------------------------------------------
TEST_F(Plugin, AFailingPortWriteFailsTheJob) {
  Enable();
  char bytes[] = "%!PS";
  // Starts at 99 to show that a failed write sets the count back to 0. A write of no bytes
  // succeeds even without a printer, as there is nothing to send.
  DWORD written = 99;
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 4, &written), E_FAIL);  // no printer behind the device
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 0, &written), S_OK);
}

// Follows a form file from an open handle to its finished state. Data starts behind a header of
// 224 bytes, and the paper size stands at byte 80 of the header. The header begins with A4, so
// finding 2159 by 2794 there at the end proves that the job's own paper was written over it.
TEST_F(Plugin, OverlayCreationJobWritesIntoTheFormFileAndKeepsItsPaper) {
  ASSERT_EQ(Tables().model->Overlay_DlgType, 1);
  block_.bCreateForm = 1;
  block_.nOutPaperSize = 357;
  block_.sizPaper = {2159, 2794};
  Enable();
  char bytes[] = "%!PS\n";
  DWORD written = 0;
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 5, &written), S_OK);  // before the form file: dropped
  EXPECT_EQ(written, 5u);
  const auto path = qvtest::root() / "form.qvo";
  std::vector<char> head(224, 0);
  const int32_t a4[2] = {2100, 2970};
  std::memcpy(head.data() + 80, a4, sizeof a4);
  std::ofstream(path, std::ios::binary).write(head.data(), static_cast<std::streamsize>(head.size()));
  HANDLE file = CreateFileW(qv::windows_path(path.string()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at{};
  // The plug-in writes from the handle's current position, so the pointer is moved behind the
  // header first; from position 0 the document would overwrite it.
  at.QuadPart = 224;
  SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  // The handle travels as a 64-bit integer, the 8-byte form that the escape requires. The plug-in
  // owns it from then on: the test does not close it, and the end of the document closes it and
  // sets the record back to kNoCaptureFile.
  uint64_t value = reinterpret_cast<uintptr_t>(file);
  EXPECT_EQ(OEMEscape(&surface_, 0x40001, 8, &value, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40001, 8, &value, 0, nullptr), 0u);  // one handle a job
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 5, &written), S_OK);
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 5, &written), S_OK);
  OEMStartDoc(&surface_, nullptr, 1);
  OEMEndDoc(&surface_, 0);
  EXPECT_EQ(pdev().hCaptureFile, kNoCaptureFile);
  std::string all = qvtest::read_file(path);
  // 224 bytes of header and two writes of 5 bytes make 234. The write made before the handle
  // arrived was reported as complete, but its bytes are not in the file.
  ASSERT_EQ(all.size(), 234u);
  int32_t paper[2];
  std::memcpy(paper, all.data() + 80, sizeof paper);
  EXPECT_EQ(paper[0], 2159);
  EXPECT_EQ(paper[1], 2794);
  EXPECT_EQ(all.substr(224), "%!PS\n%!PS\n");
}

// ---- The private block ------------------------------------------------------------------------------------------
struct Merge {
  // Input and output of one merge. The input is one piece of memory laid out as the driver does
  // it: the public DEVMODE, 120 bytes of the driver's private data, then the plug-in's block. The
  // plug-in can thus check the block against the public part before it. The vector is never
  // resized, so the pointers from in() and in_block() stay good.
  std::vector<BYTE> in_dm = std::vector<BYTE>(sizeof(DEVMODEW) + 120 + kOEMDevSize);
  DEVMODEW out{};
  OEMDEV out_block{};
  DEVMODEW *in() { return reinterpret_cast<DEVMODEW *>(in_dm.data()); }
  OEMDEV *in_block() { return reinterpret_cast<OEMDEV *>(in_dm.data() + sizeof(DEVMODEW) + 120); }
  // Builds an input that passes the checks: dmDriverExtra covers both private parts, and the
  // driver's part states its own length of 120 at its byte 114. A test then breaks one of these
  // values to see the block refused.
  Merge() {
    in()->dmSize = sizeof(DEVMODEW);
    in()->dmDriverExtra = 120 + kOEMDevSize;
    WORD host = 120;
    std::memcpy(in_dm.data() + sizeof(DEVMODEW) + 114, &host, sizeof host);
    *in_block() = Tables().defaults;
    in()->dmPaperSize = 9;
  }
  // Stamps the checksum after the test's last change and merges. A change made to the block
  // without a new checksum would otherwise turn it into a damaged one and give the defaults.
  HRESULT run() {
    UpdateOEMDevChecksum(in_block());
    return again();
  }
  // Merges the block as it stands, checksum included, so that a test can send a damaged block on
  // purpose. No printer handle is passed; tests that need a printer fill the parameters
  // themselves.
  HRESULT again() {
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.pPublicDMIn = in();
    p.pPublicDMOut = &out;
    p.pOEMDMIn = in_block();
    p.pOEMDMOut = &out_block;
    return HandleOemDevMode(OEMDM_MERGE, &p);
  }
};

TEST_F(Plugin, DevModeSizesDefaultsAndMergesWithChecks) {
  OEMDMPARAM p{};
  EXPECT_EQ(HandleOemDevMode(OEMDM_SIZE, &p), S_OK);
  EXPECT_EQ(p.cbBufSize, kOEMDevSize);
  EXPECT_EQ(HandleOemDevMode(5, &p), E_FAIL);
  EXPECT_EQ(HandleOemDevMode(OEMDM_DEFAULT, &p), E_FAIL);  // nowhere to put the defaults

  Merge copies;
  // DM_COPIES marks the public count as given. A count of 0 is raised to 1, and 30000 is lowered
  // to the model's maximum.
  copies.in()->dmFields = DM_COPIES;
  copies.in()->dmCopies = 0;
  ASSERT_EQ(copies.run(), S_OK);
  EXPECT_EQ(copies.out_block.nCopies, 1u);
  copies.in()->dmCopies = 30000;
  copies.run();
  EXPECT_EQ(copies.out_block.nCopies, static_cast<WORD>(Tables().model->nCopiesMax));

  // A block that fails its checksum is thrown away as a whole. The 42 copies were stored before
  // the checksum and the scale of 77 after it, yet both come out as defaults. The result carries a
  // checksum that matches its own contents, so it can serve as the input of the next merge.
  Merge bad;
  bad.in_block()->nCopies = 42;
  UpdateOEMDevChecksum(bad.in_block());
  bad.in_block()->nScale = 77;  // after the checksum: the block is no longer whole
  bad.again();
  EXPECT_EQ(bad.out_block.nScale, Tables().defaults.nScale);
  EXPECT_EQ(bad.out_block.nCopies, Tables().defaults.nCopies);
  EXPECT_EQ(OEMDevChecksum(&bad.out_block), [&] {
    DWORD stored;
    std::memcpy(&stored, reinterpret_cast<BYTE *>(&bad.out_block) + kOEMDevChecksumAt, 4);
    return stored;
  }());

  Merge wrong_extra;
  // The checksum is right here, but the stated private size is one byte short. That alone is
  // enough to drop the block, and the 42 copies are lost.
  wrong_extra.in()->dmDriverExtra = 120 + kOEMDevSize - 1;
  wrong_extra.in_block()->nCopies = 42;
  wrong_extra.run();
  EXPECT_EQ(wrong_extra.out_block.nCopies, Tables().defaults.nCopies);
}

TEST_F(Plugin, APageTooLargeForItsResolutionTakesOneItFits) {
  Merge m;
  m.in()->dmPaperSize = 256;
  m.in()->dmPaperWidth = 2100;
  // 7000 tenths of a millimetre at 1200 dpi are 7000 * 1200 / 254, about 33071 pixels, which is
  // too many. The merge goes down to 600 dpi, about 16535 pixels, and keeps the paper's length. At
  // 6935 the page has 32764 pixels and 1200 dpi remains. The public part reports the lowered
  // resolution too.
  m.in()->dmPaperLength = 7000;
  m.in_block()->nResoH = m.in_block()->nResoV = 1200;
  m.run();
  EXPECT_EQ(m.out_block.sizPaper.cy, 7000);
  EXPECT_EQ(m.out_block.nResoV, 600);
  EXPECT_EQ(m.out.dmYResolution, 600);
  m.in()->dmPaperLength = 6935;  // 32764 pixels at 1200
  m.run();
  EXPECT_EQ(m.out_block.nResoV, 1200);
}

TEST_F(Plugin, MergeKeepsOnlyTheModelsInputTrays) {
  Merge m;
  // The model has no tray 15, so both the public part and the block get 7, while 258 is one of its
  // trays and is kept. No bit is set in dmFields, so the merge takes the tray from the public part
  // without it.
  m.in()->dmDefaultSource = 15;
  m.run();
  EXPECT_EQ(m.out.dmDefaultSource, 7);
  EXPECT_EQ(m.out_block.nDefaultSource, 7);
  m.in()->dmDefaultSource = 258;  // Tray2
  m.run();
  EXPECT_EQ(m.out_block.nDefaultSource, 258);
}

TEST_F(Plugin, SquarePaperCountsAsPortraitForTheBindingPosition) {
  // The block asks for landscape, but paper of equal sides counts as portrait, and 2-up turns a
  // portrait page, hence the rotation of 1. The second half keeps sizPaper square while the
  // user-defined size is not, and the answer stays 1.
  OEMDEV b = Tables().defaults;
  b.bNup = 1, b.nNup = 1;  // 2-up turns a portrait page
  b.nOrientation = 2;
  b.nPaperSize = 256;
  b.sizInUserDefPaperMM = {2100, 2100};
  b.sizPaper = {2100, 2100};
  EXPECT_EQ(GetNupRotation(b, true), 1);
  // The shared code this module links answers as the 2012 library does: its start-up says which it serves.
  EXPECT_EQ(GetNupRotation(b), 1);
  b.nPaperSize = 9, b.sizInUserDefPaperMM = {2100, 2970};  // a paper whose sizPaper sides are equal is square too
  EXPECT_EQ(GetNupRotation(b, true), 1);

  // Works on copies of the model record, so the edge setting of the suite's shared model is not
  // touched. The pointers inside the copies still lead to the shared tables, which this test only
  // reads.
  ModelInfo one_edge = *Tables().model, four_edges = one_edge;
  one_edge.BindingEdge = 0, four_edges.BindingEdge = 1;
  b.nBinding = 3;
  // Returns whether the binding was changed. A model without four edges does not know position 3
  // and gets 14, the automatic one; the second call finds nothing to do and returns false.
  EXPECT_TRUE(NormalizeBindingPosition(&one_edge, b));
  EXPECT_EQ(b.nBinding, 14);
  EXPECT_FALSE(NormalizeBindingPosition(&one_edge, b));
  // The position is carried over to the sheet's own orientation. On the turned 2-up sheet a foot
  // binding 7 for portrait becomes 5, the foot for landscape. On the upright 4-up sheet below,
  // head 4 for landscape becomes 6 for portrait.
  b.nBinding = 7;
  EXPECT_TRUE(NormalizeBindingPosition(&four_edges, b));
  EXPECT_EQ(b.nBinding, 5);
  b.nOrientation = 1, b.sizPaper = {2100, 2970};
  b.nNup = 2;  // 4-up keeps a portrait page upright
  b.nBinding = 4;
  EXPECT_TRUE(NormalizeBindingPosition(&four_edges, b));
  EXPECT_EQ(b.nBinding, 6);
}

// ---- The job's paper ----------------------------------------------------------------------------------------------
TEST_F(Plugin, JobPaperFollowsTheOutputPaperCode) {
  const ModelInfo *model = Tables().model;
  LONG size[2], margins[4];
  // With code 358 the job's paper is the document's, so size and margins come from the block
  // itself. Code 8 names a paper of its own, and both then come from the model's table, where A3
  // is 4200 long with margins of 42.
  block_.nOutPaperSize = 358;
  block_.sizPaper = {2100, 2970};
  block_.rcMargin = {11, 12, 13, 14};
  ASSERT_TRUE(GetJobPaperSize(model, block_, size, margins));
  EXPECT_EQ(size[0], 2100);
  EXPECT_EQ(size[1], 2970);
  EXPECT_EQ(margins[3], 14);
  EXPECT_TRUE(IsOutputPaperTheDocumentPaper(model, block_));

  block_.nOutPaperSize = 8;  // A3 of its own
  ASSERT_TRUE(GetJobPaperSize(model, block_, size, margins));
  EXPECT_EQ(size[1], 4200);
  EXPECT_EQ(margins[0], 42);
  EXPECT_EQ(std::string(GetJobPaperEntry(model, block_)->head.szKey), "A3");

  // A custom document paper past the model's largest prints on the model's default paper.
  block_.nOutPaperSize = 357;
  block_.nPaperSize = 256;
  // Here the output code asks for the document's paper, but its 13000 exceeds what the model can
  // print. Size and table entry both move to the model's default paper and have to agree, which
  // the comparison of size[0] with the entry's width checks.
  block_.sizInUserDefPaperMM = {3200, 13000};
  block_.sizPaper = {3200, 13000};
  ASSERT_TRUE(IsPaperOverModelMaximum(model, block_));
  ASSERT_TRUE(GetJobPaperSize(model, block_, size, margins));
  const PaperSizeItem *fallback = GetJobPaperEntry(model, block_);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->head.nValue, Tables().default_paper);
  EXPECT_EQ(size[0], fallback->nWidth);
}

TEST_F(Plugin, DeviceCommandsNameTheJobsPaper) {
  Service &writer = writer_;
  ps_->PublishDriverInterface(&writer);
  // Code 356 stands for the document's paper, so the command has to name paper 11, A5, and not the
  // output code.
  block_.nOutPaperSize = 356;
  block_.nPaperSize = 11;
  Enable();
  DWORD result = 1;
  ps_->Command(&obj_, PSINJECT_BEGINSETUP, nullptr, 0, &result);
  EXPECT_NE(writer.written.find("%%BeginFeature: *PageSize A5\n%%EndFeature\n"), std::string::npos)
      << writer.written;
  writer.written.clear();
  // A command that has nothing to write for this job still reports 0, in contrast to the
  // ERROR_NOT_SUPPORTED given when no writer is published.
  ps_->Command(&obj_, PSINJECT_BEGINPROLOG, nullptr, 0, &result);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(writer.written.empty());
}

// The PJL job header at BEGINSTREAM and the end-job command at ENDSTREAM, from the demo command file: the output
// method picks its groups' commands, and a creation job writing into its form file gets neither.
TEST_F(Plugin, TheStreamOpensWithThePjlHeaderAndEndsWithEndJob) {
  Service &writer = writer_;
  ps_->PublishDriverInterface(&writer);
  struct Case {
    uint8_t output_method;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {0, {"@PJL SET JOBRETENTION=OFF\r\n", "@PJL SET HOLD=OFF\r\n"}, {"HOLD=ON"}},
      {3, {"@PJL SET JOBRETENTION=SECURE\r\n@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n"}, {"HOLD=OFF"}},
      {12, {"@PJL SET NOTIFY=OFF\r\n@PJL SET USERAUTH"}, {"JOBRETENTION", "HOLD"}},
  };
  Enable();
  DWORD result = 1;
  for (const Case &c : cases) {
    // The method is changed on the live block without a new Enable, since Command reads it when
    // the header is written. The text is cleared for each case, so a HOLD line left from the one
    // before cannot satisfy or spoil a check.
    block_.nOutputMethod = c.output_method;
    writer.written.clear();
    ps_->Command(&obj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result);
    EXPECT_EQ(result, 0u);
    const std::string &h = writer.written;
    // A search with rfind from position 0 succeeds only at the very start, so this is a test for
    // the opening text. The last 32 characters are exactly the ENTER LANGUAGE line with its line
    // end: PostScript must follow it directly, with no further PJL between.
    EXPECT_EQ(h.rfind("\x1B%-12345X@PJL\r\n@PJL COMMENT \"RXT410 PostScript\"\r\n", 0), 0u) << h;
    EXPECT_EQ(h.substr(h.size() - 32), "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n") << h;
    for (const std::string &want : c.present) EXPECT_NE(h.find(want), std::string::npos) << want << "\n" << h;
    for (const std::string &not_want : c.absent) EXPECT_EQ(h.find(not_want), std::string::npos) << not_want << "\n" << h;
  }
  writer.written.clear();
  ps_->Command(&obj_, PSINJECT_ENDSTREAM, nullptr, 0, &result);
  EXPECT_EQ(writer.written, "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X");

  // The public copy count is limited to the model's 9999 before the header.
  pub_.dmCopies = 20000;
  ps_->Command(&obj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result);
  EXPECT_EQ(pub_.dmCopies, 9999);

  // An overlay-creation job with its form file open.
  block_.bCreateForm = 1;
  // The number is no real file. The plug-in only looks at whether the field differs from
  // kNoCaptureFile, as both stream commands write nothing. It is put back at the end so that
  // TearDown does not disable a record that appears to hold an open file.
  pdev().hCaptureFile = 1234;
  writer.written.clear();
  ps_->Command(&obj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result);
  ps_->Command(&obj_, PSINJECT_ENDSTREAM, nullptr, 0, &result);
  EXPECT_TRUE(writer.written.empty()) << writer.written;
  pub_.dmCopies = 20000;  // nor is its copy count touched
  ps_->Command(&obj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result);
  EXPECT_EQ(pub_.dmCopies, 20000);
  pdev().hCaptureFile = kNoCaptureFile;
}

// A device with the DES cipher (the demo model with "MachineEncryption" DES for the case): the secure-print
// password the user gave goes out as the upper-case hex of 72 cipher bytes, never in the clear, and openssl
// deciphers it with the device key of the job's key record back to the user's text and its '+' padding.
TEST_F(Plugin, ADesDevicesSecurePrintPasswordDeciphersWithOpenssl) {
  Service &writer = writer_;
  ps_->PublishDriverInterface(&writer);
  auto keys = qv::cipher::ParseKeyConfig(qvtest::read_file(qvtest::driver_dir() / "QVPDRJ1K.KEY"));
  ASSERT_TRUE(keys.config) << keys.error;
  // The key configuration is global to the process. It has to be in place before the header is
  // written, and it is cleared near the end so that later tests run without it.
  qv::cipher::SetKeyConfig(keys.config);
  // Switches the shared model to DES for the length of the test. The destructor restores the old
  // value on every way out, including the early return of a failed ASSERT.
  struct DesModel {  // the suite's demo model, given back as it was
    ModelInfo &m = const_cast<ModelInfo &>(*Tables().model);
    BYTE was = m.byMachineEncryption;
    DesModel() { m.byMachineEncryption = 2; }
    ~DesModel() { m.byMachineEncryption = was; }
  } des;

  const std::string typed = "4711-hold";
  // The whole field is encrypted in place, not just the 9 typed characters, so the buffer has the
  // field's full size and is zero behind the text. The returned length is stored beside it,
  // because the plug-in needs it to recover the password before enciphering it again for the
  // device.
  BYTE pass[sizeof block_.SecurePrintPass] = {};
  std::memcpy(pass, typed.data(), typed.size());
  const DWORD stored = EncryptPassword(PasswordCipherSettings(), nullptr, pass, sizeof pass);
  ASSERT_GT(stored, 0u);
  std::memcpy(block_.SecurePrintPass, pass, sizeof pass);
  block_.nSecurePrintPassLen = static_cast<SHORT>(stored);
  block_.nOutputMethod = 3;
  Enable();
  DWORD result = 1;
  ps_->Command(&obj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result);
  const std::string &h = writer.written;
  EXPECT_EQ(h.find(typed), std::string::npos);

  const std::string field = "@PJL SET HOLDKEY=\"";
  const size_t at = h.find(field);
  ASSERT_NE(at, std::string::npos) << h;
  const size_t end = h.find("\"\r\n", at + field.size());
  ASSERT_NE(end, std::string::npos) << h;
  const std::string hex = h.substr(at + field.size(), end - at - field.size());
  // Two hex digits a byte: 144 digits are 72 cipher bytes. The loop then takes them in pairs, and
  // refuses lower-case digits since the device is sent upper-case hex.
  ASSERT_EQ(hex.size(), 144u) << hex;
  std::vector<uint8_t> cipher;
  for (size_t i = 0; i < hex.size(); i += 2) {
    ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(hex[i])) && !std::islower(static_cast<unsigned char>(hex[i])))
        << hex;
    cipher.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }

  // The device key: the key record the job's (empty) device-option block and the model choose.
  const std::vector<BYTE> no_options(972, 0);
  LONG key_id = 0, model_id = 0;
  // The test picks the key record by the same function as the plug-in and looks the key up in the
  // configuration it loaded. No key is written into the test, so it follows the key file.
  ChooseDesKeyRecord(no_options.data(), Tables().device_options, Tables().model, &key_id, &model_id);
  const qv::cipher::DesKey table = qv::cipher::FindDesKey(*keys.config, key_id, model_id);
  std::string key;
  // Writes the key as hex digits, the form in which openssl takes it after -K.
  for (size_t i = 0; i < table.size(); ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", table[i]);
    key += two;
  }
  qv::cipher::SetKeyConfig(std::nullopt);
  auto plain = OpensslDecrypt("-des-ecb -K " + key, cipher.data(), cipher.size());
  ASSERT_EQ(plain.size(), 72u);
  // Compares the first 64 of the 72 bytes: the 9 characters of the password followed by 55 '+'
  // signs.
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 64), typed + std::string(64 - typed.size(), '+'));
}

// A reset carried into a running document: the next sheet gets the job's device commands again and, when the
// settings changed with it, the separator start page still owed; a page inside a sheet only ends the reset.
TEST_F(Plugin, ASheetAfterAResetRepeatsTheDeviceCommands) {
  Service &writer = writer_;
  ps_->PublishDriverInterface(&writer);
  block_.bWmk = 0;
  block_.CoverPrinter.bSeparator = 1, block_.CoverPrinter.nSeparatorMode = 2;
  Enable();
  Pages(1);
  DWORD result = 1;
  struct Case {
    const char *name;
    int32_t changed;
    bool banner;
  };
  for (const Case &c : {Case{"settings changed", -1, true}, Case{"settings kept", 0, false}}) {
    SCOPED_TRACE(c.name);
    // The three fields put the record in the state that a reset leaves, without running ResetPDEV.
    // They are set for each case because Command clears bResetPending and may note the separator
    // as written.
    pdev().bResetPending = 1, pdev().nSettingsChanged = c.changed, pdev().bSeparatorWritten = 0;
    writer.written.clear();
    ps_->Command(&obj_, PSINJECT_BEGINPAGESETUP, nullptr, 0, &result);
    EXPECT_NE(writer.written.find("%%BeginFeature: *ColorModel"), std::string::npos) << writer.written.substr(0, 200);
    EXPECT_EQ(writer.written.find("(JOB) 4 (1)") != std::string::npos, c.banner);
    EXPECT_EQ(pdev().bResetPending, 0);
  }
  writer.written.clear();
  // With the reset already used up, a further page setup writes no device commands: they are
  // repeated once for each reset and not for each page.
  ps_->Command(&obj_, PSINJECT_BEGINPAGESETUP, nullptr, 0, &result);
  EXPECT_EQ(writer.written.find("%%BeginFeature"), std::string::npos);
  // Inside an N-up sheet the reset only ends.
  block_.bNup = 1, block_.nNup = 2;
  // Layout code 2 with 2 pages puts the job in the middle of a 4-up sheet. Device commands cannot
  // come there, so the reset ends without repeating them.
  pdev().nNupCode = 2, pdev().nLayoutPages = 2;
  pdev().bResetPending = 1;
  writer.written.clear();
  ps_->Command(&obj_, PSINJECT_BEGINPAGESETUP, nullptr, 0, &result);
  EXPECT_EQ(writer.written.find("%%BeginFeature"), std::string::npos);
  EXPECT_EQ(pdev().bResetPending, 0);
}

// Before a separator page after the job, a job ending on the front of a sheet gets a blank back; a booklet's
// faces are the driver's, so it ends on a front only when it has one page.
TEST_F(Plugin, TheSeparatorAfterTheJobStartsASheetOfItsOwn) {
  Service &writer = writer_;
  ps_->PublishDriverInterface(&writer);
  block_.bWmk = 0;
  block_.CoverPrinter.bSeparator = 1, block_.CoverPrinter.nSeparatorMode = 3;
  block_.nPaperSize = 9, block_.nOutPaperSize = 357;
  struct Case {
    const char *name;
    int16_t duplex;
    int pages;
    bool blank;
  };
  // With 3 pages the last face is the front of the second sheet, so a blank back is due; 2 pages
  // end on a back and need none. A booklet of 3 pages gets none although 3 is odd, because its
  // faces are not counted as pages here.
  const Case cases[] = {{"double-sided, 3 pages", 2, 3, true},
                        {"double-sided, 2 pages", 2, 2, false},
                        {"booklet of 1 page", 3, 1, true},
                        {"booklet of 3 pages", 3, 3, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    block_.nDuplex = c.duplex;
    if (obj_.pdevOEM) ps_->DisablePDEV(&obj_), obj_.pdevOEM = nullptr;
    Enable();
    // Guards the meaning of the cases: if the model and paper could not print on both sides, no
    // blank back would be due and the rows would test nothing.
    ASSERT_TRUE(DuplexCapable(Tables().model, block_, &pub_));
    Pages(c.pages);
    writer.written.clear();
    DWORD result = 1;
    ps_->Command(&obj_, PSINJECT_TRAILER, nullptr, 0, &result);
    // The whole text has to be the single showpage, so the blank side carries no other marks. The
    // trailer is asked for while the document is open, when the counters still describe its last
    // face.
    EXPECT_EQ(writer.written == "showpage\n", c.blank) << writer.written;
  }
}

// The watermark block of an N-up sheet takes the cells' image shift and, with the binding reduction, its scale.
TEST_F(Plugin, AnNupWatermarkTakesTheSheetsBindingReduction) {
  Service &writer = writer_;
  ps_->PublishDriverInterface(&writer);
  block_.bWmk = 1, block_.WmkInfo.bFstPg = 0;
  block_.bNup = 1, block_.nNup = 2;  // 4-up
  // Binding mode 1 with a margin of 10 mm reduces the page to make room, which gives a scale below
  // 1. Mode 0, set further down, shifts the page without reducing it.
  block_.bBinding = 1, block_.nBindingMode = 1, block_.nBinding = 15, block_.nBindingUp = 10;
  block_.nResoH = block_.nResoV = 600;
  block_.nPaperSize = 9, block_.nOutPaperSize = 357;  // A4: the driver's page fills its printable width
  Enable();
  Pages(1);
  DWORD result = 1;
  ps_->Command(&obj_, PSINJECT_SHOWPAGE, nullptr, 0, &result);
  const std::string &text = writer.written;
  const std::string cells = "/definenup where {begin nupimageshift end} if\n";
  const size_t shift = text.find(cells);
  ASSERT_NE(shift, std::string::npos) << text.substr(0, 300);
  const size_t scale = text.find(" scale\n", shift);
  ASSERT_NE(scale, std::string::npos);
  // The scale must follow the cells' shift directly, and a leading "0." shows that it is a
  // reduction. With mode 0 the same place must not hold such a number.
  EXPECT_EQ(text.substr(shift + cells.size(), 2), "0.") << text.substr(shift, 80);
  block_.nBindingMode = 0;
  writer.written.clear();
  ps_->Command(&obj_, PSINJECT_SHOWPAGE, nullptr, 0, &result);
  EXPECT_EQ(writer.written.find("/definenup where {begin nupimageshift end} if\n0."), std::string::npos);
}

// An overlay-creation job writing into its form file wraps its prolog, setup, page setups and trailer so that a
// later job's replay runs only the first page's marks, in the replaying job's overlay matrix; its pages' own
// ends are comments. A job that only asks for a form, without the file handed over, is not wrapped.
TEST_F(Plugin, AnOverlayCreationJobWrapsWhatAReplayMustNotRun) {
  Service &writer = writer_;
  ps_->PublishDriverInterface(&writer);
  block_.bCreateForm = 1;
  block_.bWmk = 0, block_.bNup = 0;
  Enable();
  Pages(1);
  DWORD result = 1;
  // Runs one command and returns just what that command wrote. The text is returned as a copy,
  // because the next call clears the writer.
  auto at = [&](DWORD index) {
    writer.written.clear();
    ps_->Command(&obj_, index, nullptr, 0, &result);
    return writer.written;
  };
  // Before the form file arrives as after: the driver may hand the early bytes on only with the first page.
  EXPECT_EQ(at(PSINJECT_BEGINSTREAM), "");
  EXPECT_EQ(at(PSINJECT_BEGINPROLOG), "false{\r\n");
  // The driver writes its own showpage right behind this text, so "%%" turns that line into a
  // comment and a replayed form does not eject the page.
  EXPECT_EQ(at(PSINJECT_SHOWPAGE), "%%");
  pdev().hCaptureFile = 1234;
  EXPECT_EQ(at(PSINJECT_BEGINSTREAM), "");
  EXPECT_EQ(at(PSINJECT_BEGINPROLOG), "false{\r\n");
  EXPECT_EQ(at(PSINJECT_ENDPROLOG), "}if\r\n");
  EXPECT_EQ(at(PSINJECT_BEGINSETUP).rfind("false{\r\n%%BeginFeature", 0), 0u);
  // The text first closes the block that BEGINSETUP opened with "false{", so the skipped part ends
  // exactly here. What follows runs in a replay: where ovlsetup is defined it resets matrix and
  // clip, applies the half turn if asked, and only then adds the overlay's matrix.
  const std::string setup = at(PSINJECT_ENDSETUP);
  EXPECT_TRUE(setup.ends_with("}if\r\n/ovlsetup where {pop\r\ninitmatrix initclip\r\n"
                              "/rotate180 where {begin rotate180 end}{false} ifelse {\r\n"
                              "currentpagedevice /PageSize get aload pop translate 180 rotate\n} if\r\n"
                              "ovlsetup concat\r\n} if\r\n/ovlimageshift where {begin ovlimageshift end} if\r\n"))
      << setup;
  EXPECT_EQ(at(PSINJECT_BEGINPAGESETUP).rfind("false{\r\n", 0), 0u);
  EXPECT_TRUE(at(PSINJECT_ENDPAGESETUP).ends_with("}if\r\nsave\r\n"));
  EXPECT_EQ(at(PSINJECT_SHOWPAGE), "%%");
  EXPECT_EQ(at(PSINJECT_TRAILER), "false{\r\n");
  // The trailer opens a skipped block and the end of the file closes it. Each "false{" needs its
  // "}if", as an unbalanced pair would make the form file invalid PostScript.
  EXPECT_EQ(at(PSINJECT_EOF), "}if\r\n%%");
  EXPECT_EQ(at(PSINJECT_ENDSTREAM), "");
  pdev().hCaptureFile = kNoCaptureFile;
}

}  // namespace

// ---- The private block against a printer: its driver name, forms, device options and per-user values -------
namespace {

// A printer on a driver named `driver`, opened with every right; the driver's files are stand-ins.
HANDLE AddTestPrinter(const std::u16string &name, const std::u16string &driver) {
  namespace fs = std::filesystem;
  // The three driver files hold nothing but their own names, which is enough because the spooler
  // copies them and the tests do not load them. The folder drive_c/media under the test root is
  // the C:\media of the paths passed on.
  fs::path media = qvtest::root() / "drive_c" / "media";
  fs::create_directories(media);
  for (const char *f : {"TSTPS1G.DLL", "TSTPS1C.DLL", "TSTPS1D.VMD"}) std::ofstream(media / f) << f;
  EXPECT_EQ(qvtest::add_printer_driver(driver, u"C:\\media\\TSTPS1G.DLL", u"C:\\media\\TSTPS1D.VMD",
                                       u"C:\\media\\TSTPS1C.DLL", {}, APD_COPY_NEW_FILES), 0u);
  PRINTER_INFO_2W pi{};
  // The structure takes pointers to writable text, so the names are copied into local strings that
  // live until AddPrinterW has returned.
  std::u16string printer = name, port = u"NUL:", proc = u"winprint", drv = driver;
  pi.pPrinterName = printer.data();
  pi.pPortName = port.data();
  pi.pDriverName = drv.data();
  pi.pPrintProcessor = proc.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  if (added) ClosePrinter(added);
  // The handle from AddPrinterW is closed and the printer opened anew with full access, which the
  // tests need to add forms and store printer data. The caller closes the returned handle.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(printer.data(), &h, &all)) << GetLastError();
  return h;
}

void SetUserDword(HANDLE printer, const char16_t *name, DWORD value) {
  // The key path comes from the function shared with the product code, so the value lands where
  // the plug-in looks for this printer's settings under the current user. The key is created if it
  // is not there yet.
  std::u16string path = qv::auth::PrinterKeyPath({printer, Tables().vendor.c_str()});
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
  RegCloseKey(key);
}

// The code of the spooler form named `name`: 0x1000 + its place in the printer's list, from 1.
LONG FormCode(HANDLE printer, const std::u16string &name) {
  DWORD needed = 0, count = 0;
  // The first call only asks for the size and is expected to fail; the second fills the buffer. A
  // failure or an unknown name gives 0, which no form can have since codes start at 0x1001. The
  // code depends on the place in the list, so it has to be looked up after the forms were added.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return 0;
  const auto *forms = reinterpret_cast<const FORM_INFO_1W *>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (forms[i].pName && name == forms[i].pName) return 0x1000 + static_cast<LONG>(i) + 1;
  return 0;
}

}  // namespace

TEST_F(Plugin, AMonoDriverDefaultsToBlack) {
  HANDLE mono = AddTestPrinter(u"PS Mono Printer", u"QV RXT410 PS Mono");
  HANDLE colour = AddTestPrinter(u"PS Colour Printer", u"QV RXT410 PS Colour");
  for (auto [printer, mono_expected] : {std::pair{mono, true}, std::pair{colour, false}}) {
    OEMDMPARAM p{};
    OEMDEV out{};
    p.hPrinter = printer;
    p.pOEMDMOut = &out;
    ASSERT_EQ(HandleOemDevMode(OEMDM_DEFAULT, &p), S_OK);
    // A mono driver is recognised by three settings together: colour mode, header text colour and
    // the background overlay's colour. The colour printer must not have all three, and its colour
    // mode must be the default.
    EXPECT_EQ(out.nColorMode == 1 && out.nHFE_TextColor == 1 && out.DevOvlInfo.DevOvlBack.nDevOvlColor == 2,
              mono_expected);
    if (!mono_expected) {
      EXPECT_EQ(out.nColorMode, Tables().defaults.nColorMode);
    }
  }
  // Without a handle the printer the public part names is asked.
  OEMDMPARAM p{};
  OEMDEV out{};
  DEVMODEW pub{};
  std::u16string name = u"PS Mono Printer";
  // Copies the name without its terminator; the zeroed DEVMODE supplies it. With hPrinter left
  // null, this name is the only way to the printer, so black as the result shows that its driver
  // was looked up.
  std::memcpy(pub.dmDeviceName, name.c_str(), name.size() * sizeof(WCHAR));
  pub.dmSize = sizeof pub;
  p.pPublicDMIn = &pub;
  p.pOEMDMOut = &out;
  ASSERT_EQ(HandleOemDevMode(OEMDM_DEFAULT, &p), S_OK);
  EXPECT_EQ(out.nColorMode, 1);
  ClosePrinter(mono);
  ClosePrinter(colour);
}

TEST_F(Plugin, SpoolerFormsStandByTheirKindAndTheAllFormsSwitch) {
  HANDLE printer = AddTestPrinter(u"PS Forms Printer", u"QV RXT410 PS Forms");
  struct Form {
    std::u16string name;
    DWORD flags;
    SIZEL size;
  };
  // Form sizes are in thousandths of a millimetre and the plug-in's in tenths: 250000 by 350000
  // becomes 2500 by 3500.
  const Form forms[] = {{u"Wide Stock", FORM_USER, {250000, 350000}}};
  for (const Form &f : forms) {
    FORM_INFO_1W info{};
    std::u16string n = f.name;
    info.Flags = f.flags;
    info.pName = n.data();
    info.Size = f.size;
    info.ImageableArea = {0, 0, f.size.cx, f.size.cy};
    ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  }
  const LONG user = FormCode(printer, u"Wide Stock"), device = FormCode(printer, u"Statement"),  // built in
             clash = FormCode(printer, u"A5");  // the built-in form, named like a model paper
  ASSERT_NE(user, 0);
  ASSERT_NE(device, 0);
  ASSERT_NE(clash, 0);
  const ModelInfo *model = Tables().model;
  SIZE size{};
  EXPECT_TRUE(IsPaperSizeIdSupported(model, printer, user, false, &size));
  EXPECT_EQ(size.cx, 2500);
  EXPECT_EQ(size.cy, 3500);
  // A user's form is accepted with the switch off, while a built-in form needs it on. A form named
  // like one of the model's papers is refused even then, as are a place beyond the list's end and
  // a code without a printer to look it up on.
  EXPECT_FALSE(IsPaperSizeIdSupported(model, printer, device, false));
  EXPECT_TRUE(IsPaperSizeIdSupported(model, printer, device, true));
  EXPECT_FALSE(IsPaperSizeIdSupported(model, printer, clash, true));
  EXPECT_FALSE(IsPaperSizeIdSupported(model, printer, 0x1000 + 999, true));
  EXPECT_FALSE(IsPaperSizeIdSupported(model, nullptr, user, true));

  // Through a merge: the user form's size; a built-in form only once "DevOption" allows every form.
  Merge m;
  m.in()->dmPaperSize = static_cast<short>(user);
  OEMDMPARAM p{};
  // Merge::run passes no printer, and without one the spooler's forms cannot be read. So the
  // parameters are filled here with the handle, after a new checksum for the changed block.
  auto merge = [&] {
    UpdateOEMDevChecksum(m.in_block());
    p.hPrinter = printer;
    p.pPublicDMIn = m.in();
    p.pPublicDMOut = &m.out;
    p.pOEMDMIn = m.in_block();
    p.pOEMDMOut = &m.out_block;
    return HandleOemDevMode(OEMDM_MERGE, &p);
  };
  ASSERT_EQ(merge(), S_OK);
  EXPECT_EQ(m.out_block.nPaperSize, user);
  EXPECT_EQ(m.out_block.sizPaper.cx, 2500);
  m.in()->dmPaperSize = static_cast<short>(device);
  // Emptied so that the form taken by the first merge cannot be mistaken for a result of the
  // second.
  m.out = {};
  merge();
  EXPECT_NE(m.out_block.nPaperSize, device);
  BYTE option[972] = {};
  // Byte 956 of the 972-byte "DevOption" record is the switch that allows every form. It is stored
  // with the printer, so the same input that was refused before is accepted by the next merge,
  // with Statement's 1397 by 2159.
  option[956] = 1;
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), REG_BINARY, option, sizeof option),
            static_cast<DWORD>(ERROR_SUCCESS));
  merge();
  EXPECT_EQ(m.out_block.nPaperSize, device);
  EXPECT_EQ(m.out_block.sizPaper.cx, 1397);
  EXPECT_EQ(m.out_block.sizPaper.cy, 2159);
  ClosePrinter(printer);
}

TEST_F(Plugin, ABlockExcelConvertedKeepsItsDuplexWhenExcelJobCtrlIsOn) {
  HANDLE printer = AddTestPrinter(u"PS Excel Printer", u"QV RXT410 PS Excel");
  Merge m;
  // The odd mix of cases is deliberate: the host program's name has to be recognised whatever its
  // case.
  const std::u16string excel = u"excel.EXE";
  std::memcpy(m.in_block()->szHostExeName, excel.c_str(), (excel.size() + 1) * sizeof(WCHAR));
  m.in_block()->nDuplex = 2;
  m.in()->dmFields = DM_DUPLEX;
  m.in()->dmDuplex = DMDUP_SIMPLEX;
  OEMDMPARAM p{};
  auto merge = [&] {
    UpdateOEMDevChecksum(m.in_block());
    p.hPrinter = printer;
    p.pPublicDMIn = m.in();
    p.pPublicDMOut = &m.out;
    p.pOEMDMIn = m.in_block();
    p.pOEMDMOut = &m.out_block;
    return HandleOemDevMode(OEMDM_MERGE, &p);
  };
  // The block says double-sided and the public part says simplex. With the value at 1 the block
  // wins and the public part is corrected to match it. With 0 the public part wins as for other
  // programs, and the block becomes single-sided.
  SetUserDword(printer, u"ExcelJobCtrl", 1);
  ASSERT_EQ(merge(), S_OK);
  EXPECT_EQ(m.out_block.nDuplex, 2);
  EXPECT_NE(m.out.dmDuplex, DMDUP_SIMPLEX);  // the public part follows the block
  SetUserDword(printer, u"ExcelJobCtrl", 0);
  merge();
  EXPECT_EQ(m.out_block.nDuplex, 1);
  EXPECT_EQ(m.out.dmDuplex, DMDUP_SIMPLEX);
  ClosePrinter(printer);
}

TEST_F(Plugin, DoubleSidedBindingFollowsTheFlipAndThePapersOrientation) {
  // The demo has four binding edges: the application's flip puts the binding into the family it asks for (the
  // sides 0/1 on portrait, 2/3 on landscape for the long edge; head and foot 6/7, 4/5 for the short edge), and
  // the public duplex the merge gives back is the one asked for.
  ASSERT_TRUE(Tables().model->BindingEdge);
  struct Case {
    BYTE orientation;
    short duplex;
    BYTE binding, expected;
  };
  // A binding already in the family the flip asks for is kept, such as 1 on portrait with a
  // long-edge flip. One from another family moves to the first of the right one: head binding 6 on
  // portrait with a long-edge flip becomes 0, and side 0 with a short-edge flip becomes 6.
  const Case cases[] = {
      {1, DMDUP_VERTICAL, 0, 0},   {1, DMDUP_VERTICAL, 1, 1},   {1, DMDUP_VERTICAL, 6, 0},
      {1, DMDUP_VERTICAL, 2, 0},   {1, DMDUP_HORIZONTAL, 0, 6}, {1, DMDUP_HORIZONTAL, 7, 7},
      {2, DMDUP_VERTICAL, 2, 2},   {2, DMDUP_VERTICAL, 0, 2},   {2, DMDUP_HORIZONTAL, 0, 4},
      {2, DMDUP_HORIZONTAL, 5, 5},
  };
  for (const Case &c : cases) {
    Merge m;
    m.in_block()->nOrientation = c.orientation;
    m.in_block()->bNup = 0;
    // Starts single-sided, so the 2 expected afterwards has to come from the public duplex
    // setting.
    m.in_block()->nDuplex = 1;
    m.in_block()->nBinding = c.binding;
    m.in()->dmFields = DM_DUPLEX | DM_ORIENTATION;
    m.in()->dmOrientation = c.orientation;
    m.in()->dmDuplex = c.duplex;
    ASSERT_EQ(m.run(), S_OK);
    const OEMDEV &b = m.out_block;
    const std::string name = std::to_string(c.orientation) + " " + std::to_string(c.duplex) + " " +
                             std::to_string(c.binding);
    EXPECT_EQ(b.nDuplex, 2) << name;
    EXPECT_EQ(b.nBinding, c.expected) << name;
    EXPECT_EQ(m.out.dmDuplex, c.duplex) << name;
  }
  // A 2-up layout turns the sheet: the long edge of a portrait document binds on the turned sheet's side.
  Merge turned;
  // The document is portrait, but 2-up turns the sheet, so the binding must come from the
  // landscape sides: 0 becomes 2, although the block's orientation is still 1.
  turned.in_block()->nOrientation = 1;
  turned.in_block()->bNup = 1;
  turned.in_block()->nNup = 1;
  turned.in_block()->nBinding = 0;
  turned.in()->dmFields = DM_DUPLEX;
  turned.in()->dmDuplex = DMDUP_VERTICAL;
  ASSERT_EQ(turned.run(), S_OK);
  EXPECT_EQ(turned.out_block.nBinding, 2);
  // Simplex input makes the block single-sided and leaves the binding alone; a booklet stays a booklet.
  Merge simplex;
  simplex.in_block()->nDuplex = 2;
  simplex.in_block()->nBinding = 6;
  simplex.in()->dmFields = DM_DUPLEX;
  simplex.in()->dmDuplex = DMDUP_SIMPLEX;
  ASSERT_EQ(simplex.run(), S_OK);
  EXPECT_EQ(simplex.out_block.nDuplex, 1);
  EXPECT_EQ(simplex.out.dmDuplex, DMDUP_SIMPLEX);
  Merge booklet;
  // A booklet is double-sided by nature, so a simplex request does not change it, and the public
  // part answers with a long-edge flip in place of the simplex asked for.
  booklet.in_block()->nDuplex = 3;
  booklet.in()->dmFields = DM_DUPLEX;
  booklet.in()->dmDuplex = DMDUP_SIMPLEX;
  ASSERT_EQ(booklet.run(), S_OK);
  EXPECT_EQ(booklet.out_block.nDuplex, 3);
  EXPECT_EQ(booklet.out.dmDuplex, DMDUP_VERTICAL);
}

TEST_F(Plugin, AutomaticBindingOfATwoEdgeModelFollowsTheFlip) {
  // Without four edges an automatic binding resolves by the flip: a short-edge flip of portrait A4 binds at the
  // top, which the public part reports as short-edge (before, the block kept 14, which resolves to the side).
  ModelInfo *model = Tables().model;
  // The shared model is changed in place, because the merge reads it from the common tables and
  // not from a parameter. The saved value goes back after the loop for the tests that follow.
  const LONG four = model->BindingEdge;
  model->BindingEdge = 0;
  struct Case {
    BYTE orientation;
    short duplex;
    BYTE expected;
  };
  // A long-edge flip leaves the automatic 14 alone. A short-edge flip names the short edge itself:
  // the top, 17, on portrait and the left side, 15, on landscape.
  for (const Case c : {Case{1, DMDUP_HORIZONTAL, 17}, Case{1, DMDUP_VERTICAL, 14}, Case{2, DMDUP_VERTICAL, 14},
                       Case{2, DMDUP_HORIZONTAL, 15}}) {
    Merge m;
    m.in_block()->nOrientation = c.orientation;
    m.in_block()->bNup = 0;
    m.in_block()->bLayout = 0;
    m.in_block()->nDuplex = 1;
    m.in_block()->nBinding = 14;
    m.in_block()->nPaperSize = 9;
    m.in()->dmFields = DM_DUPLEX | DM_ORIENTATION;
    m.in()->dmOrientation = c.orientation;
    m.in()->dmDuplex = c.duplex;
    ASSERT_EQ(m.run(), S_OK);
    EXPECT_EQ(m.out_block.nDuplex, 2);
    EXPECT_EQ(m.out_block.nBinding, c.expected) << int(c.orientation) << " " << c.duplex;
    EXPECT_EQ(m.out.dmDuplex, c.duplex) << int(c.orientation) << " " << c.duplex;
  }
  model->BindingEdge = four;
}

TEST_F(Plugin, PrinterOverlaysNeedAStoredFormList) {
  HANDLE printer = AddTestPrinter(u"PS Overlay Printer", u"QV RXT410 PS Overlay");
  ModelInfo model = *Tables().model;
  model.Overlay_DlgType = 0;  // "PrinterOverlay"
  OEMDEV b = Tables().defaults;
  const std::u16string form = u"letterhead";
  // Sets both the switch and the file name, since dropping an overlay clears both and the next
  // check needs them again.
  auto choose = [&] {
    b.bOverlay = 1;
    std::memcpy(b.szOvlFname_PS, form.c_str(), (form.size() + 1) * sizeof(WCHAR));
  };
  choose();
  DropOverlayWithoutForms(&model, Tables().vendor, printer, b);
  EXPECT_EQ(b.bOverlay, 0);
  EXPECT_EQ(b.szOvlFname_PS[0], 0);
  // A count of 2 forms is enough to keep the overlay; its name is not compared with a list here.
  // With overlay type 1 the count has no part in it, and the overlay stays even at 0.
  SetUserDword(printer, u"FormCount", 2);
  choose();
  DropOverlayWithoutForms(&model, Tables().vendor, printer, b);
  EXPECT_EQ(b.bOverlay, 1);
  model.Overlay_DlgType = 1;  // soft overlays keep their own files
  SetUserDword(printer, u"FormCount", 0);
  DropOverlayWithoutForms(&model, Tables().vendor, printer, b);
  EXPECT_EQ(b.bOverlay, 1);
  ClosePrinter(printer);
}

TEST_F(Plugin, AnOutputPaperTheModelCannotPutOutBecomesTheDefaultPaper) {
  ModelInfo model = *Tables().model;
  // The model's output list without B5.
  std::vector<OutPaperSizeItem> out_list;
  // The model's list ends at an entry with an empty key. The copy leaves that entry out, so an
  // empty one has to be added after the loop or a search would run past the end. The vector must
  // live as long as the model copy that points into it.
  for (const OutPaperSizeItem *o = model.pOutPaperSize; o->head.szKey[0]; ++o)
    if (o->head.nValue != 13) out_list.push_back(*o);
  out_list.push_back({});
  model.pOutPaperSize = out_list.data();
  OEMDEV defaults = Tables().defaults;
  defaults.nPaperSize = 9;  // A4
  OEMDEV b = defaults;
  b.nPaperSize = 13;  // B5 1820 x 2570
  b.sizPaper = {1820, 2570};
  b.nOutPaperSize = 357;
  b.bScaleAuto = 1;
  // Code 357 prints on the document's paper, here B5, which the shortened list does not offer. The
  // output paper becomes the default A4 and, with automatic scaling on, the scale is worked out
  // anew for it.
  FixOutputPaper(&model, defaults, b);
  EXPECT_EQ(b.nOutPaperSize, 9);
  EXPECT_EQ(b.sizOutPaper.cx, 2100);
  EXPECT_EQ(b.sizOutPaper.cy, 2970);
  // Printable 1736 x 2486 onto 2016 x 2886: the width ratio (116.1%) is the smaller.
  EXPECT_EQ(b.nScale, 116);

  // These codes are left as they are even though the document is on B5, so the replacement depends
  // on the output code and not on the document's paper alone.
  for (SHORT kept : {SHORT(356), SHORT(9)}) {  // the document paper, or an output paper of its own
    OEMDEV other = defaults;
    other.nPaperSize = 13;
    other.nOutPaperSize = kept;
    FixOutputPaper(&model, defaults, other);
    EXPECT_EQ(other.nOutPaperSize, kept);
  }
  OEMDEV listed = defaults;
  listed.nPaperSize = 11;  // A5 is in the output list
  listed.nOutPaperSize = 358;
  FixOutputPaper(&model, defaults, listed);
  EXPECT_EQ(listed.nOutPaperSize, 358);
}

// ---- The 2012 forms of the model record and the default block -------------------------------------------------
TEST_F(Plugin, The2012BuildersReadThePostScriptDefaults) {
  VmdFile *file = VmdOpenFile((qvtest::driver_dir() / "QVPDRA1D.VMD").u16string().c_str());
  ASSERT_NE(file, nullptr);
  struct Built {
    ModelInfo *info;
    OEMDEV block;
  };
  // Builds a model record and a default block from the same file for one generation, so any
  // difference between the two results comes from the generation. The block starts from the
  // template, which BuildDefaultOEMDev then fills in.
  auto build = [&](ModelGeneration g) {
    Built b{BuildModelInfo(file, g), GetOEMDevTemplate()};
    BuildDefaultOEMDev(file, b.info, &b.block, 1, nullptr, nullptr, nullptr, g);
    return b;
  };
  Built pcl = build(ModelGeneration::k2016), ps = build(ModelGeneration::k2012);
  // The file is closed before the results are read, so record and block may not point into it. The
  // records are freed separately at the end.
  VmdCloseFile(file);
  ASSERT_TRUE(pcl.info && ps.info);
  // The demo model asks for print-with-black made by the driver: only the 2016 record takes it.
  EXPECT_EQ(pcl.info->PrintWithBlack, 1);
  EXPECT_EQ(ps.info->PrintWithBlack, 0);
  EXPECT_EQ(ps.info->SelectColorUI, 1);  // "ComboBox" still reads in both

  EXPECT_STREQ(ps.block.szPdlName, "PS");
  EXPECT_STREQ(pcl.block.szPdlName, "PCLXL");
  EXPECT_EQ(ps.block.CoverPrinter.nSeparatorMode, 2);
  EXPECT_EQ(ps.block.nFontDownLoad, 0);
  EXPECT_EQ(pcl.block.nFontDownLoad, 1);
  EXPECT_EQ(ps.block.SubFontEntryNum, 9);
  EXPECT_EQ(ps.block.nPrintBlack, 0);
  EXPECT_EQ(pcl.block.nPrintBlack, 2);  // "PrnBk_Text"
  EXPECT_EQ(ps.block.bAutoTrapping, 1);
  EXPECT_EQ(ps.block.bBlackOverPrint, 1);
  EXPECT_EQ(ps.block.nBlackOverPrint, 1);  // "BlackOverPrintTextAndGraphics"
  EXPECT_EQ(pcl.block.bAutoTrapping, 0);
  // The plug-in's own defaults are the 2012 form.
  EXPECT_STREQ(Tables().defaults.szPdlName, "PS");
  FreeModelInfo(pcl.info);
  FreeModelInfo(ps.info);

  // A model without the key: the 2012 record starts the colour choice as radio buttons, the 2016 one as a combo.
  VmdFile *empty = VmdOpenMemory({});
  // The second call names no generation and gives the 2016 presets, so that is the default.
  // Callers that want the 2012 form have to ask for it.
  ModelInfo *bare12 = BuildModelInfo(empty, ModelGeneration::k2012), *bare16 = BuildModelInfo(empty);
  VmdCloseFile(empty);
  ASSERT_TRUE(bare12 && bare16);
  EXPECT_EQ(bare12->SelectColorUI, 0);
  EXPECT_EQ(bare16->SelectColorUI, 1);
  EXPECT_EQ(bare12->Collate, 1);  // the other presets are the same
  FreeModelInfo(bare12);
  FreeModelInfo(bare16);
}
