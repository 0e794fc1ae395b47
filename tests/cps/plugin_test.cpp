// QVPDRA1G's object, device record, hooks, escapes, output path and private block, driven as the PostScript
// driver drives them, with a recording driver behind the hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "layout_geometry.h"
#include "oemdev_block.h"
#include "ps_job_paper.h"
#include "ps_plugin.h"
#include "qv/paths.h"
#include "qvtest.h"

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

constexpr CLSID kClsid = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

std::vector<std::string> g_calls;
BOOL WINAPI RecStartDoc(SURFOBJ *, LPWSTR, DWORD) { return g_calls.push_back("StartDoc"), TRUE; }
BOOL WINAPI RecStartPage(SURFOBJ *) { return g_calls.push_back("StartPage"), TRUE; }
BOOL WINAPI RecEndDoc(SURFOBJ *, FLONG) { return g_calls.push_back("EndDoc"), TRUE; }
ULONG WINAPI RecEscape(SURFOBJ *, ULONG esc, ULONG, PVOID, ULONG, PVOID) {
  g_calls.push_back("Escape " + std::to_string(esc));
  return 77;
}
BOOL WINAPI RecTextOut(SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *, RECTL *, BRUSHOBJ *, BRUSHOBJ *, POINTL *,
                       MIX) {
  return g_calls.push_back("TextOut"), TRUE;
}
template <class F>
PFN fn(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}
DRVFN g_driver[] = {{INDEX_DrvStartDoc, fn(&RecStartDoc)}, {INDEX_DrvStartPage, fn(&RecStartPage)},
                    {INDEX_DrvEndDoc, fn(&RecEndDoc)}, {INDEX_DrvEscape, fn(&RecEscape)},
                    {INDEX_DrvTextOut, fn(&RecTextOut)}};

// The driver's service: DrvWriteSpoolBuf collects what the plug-in writes.
struct Service final : IPrintOemDriverPS {
  std::string written;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualIID(riid, IID_IPrintOemDriverPS) || IsEqualIID(riid, IID_IUnknown)) return *ppv = this, S_OK;
    return *ppv = nullptr, E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID buf, DWORD cb, DWORD *done) override {
    written.append(static_cast<const char *>(buf), cb);
    *done = cb;
    return S_OK;
  }
};

class Plugin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadTablesFrom(qv::windows_path(qvtest::driver_dir().string()) + u"\\");
    ASSERT_NE(Tables().model, nullptr);
  }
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
  void TearDown() override {
    if (obj_.pdevOEM) ps_->DisablePDEV(&obj_);
    ps_->Release();
  }
  void Enable() {
    DRVENABLEDATA ded{0x10000, static_cast<ULONG>(std::size(g_driver)), g_driver};
    GDIINFO gdi{};
    DEVINFO dev{};
    gdi.szlPhysSize = {4960, 7015};
    ASSERT_EQ(ps_->EnablePDEV(&obj_, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &ded, &obj_.pdevOEM),
              S_OK);
  }
  OemPsPdev &pdev() { return *static_cast<OemPsPdev *>(obj_.pdevOEM); }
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
  SetLastError(0);
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETPUBLISHERINFO, buf, 4, &needed), E_FAIL);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETINTERFACEVERSION, buf, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ps_->GetInfo(OEMGI_GETSIGNATURE, buf, 4, nullptr), E_FAIL);
}

TEST_F(Plugin, ClassFactoryAndUnloadFollowTheCounts) {
  void *p = nullptr;
  EXPECT_EQ(ps_->QueryInterface(IID_IPrintOemPS, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DllGetClassObject(IID_IUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory *factory = nullptr;
  ASSERT_EQ(DllGetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown *>(factory), IID_IPrintOemPS2, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the fixture's object lives
  ps_->AddRef();
  EXPECT_EQ(ps_->Release(), 1u);
  factory->LockServer(TRUE);
  IPrintOemPS2 *own = ps_;
  ps_ = nullptr;
  own->Release();  // the unknown-riid object went at once, so no object remains
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, reinterpret_cast<void **>(&ps_)), S_OK);
  factory->Release();
}

TEST_F(Plugin, EnableDriverHandsOut27HooksAndTheFirstDriverInterfaceStays) {
  DRVENABLEDATA ded{};
  ASSERT_EQ(ps_->EnableDriver(0x12345, 0, &ded), S_OK);
  EXPECT_EQ(ded.c, 27u);
  EXPECT_EQ(ded.iDriverVersion, 0x10000u);
  EXPECT_EQ(ded.pdrvfn[15].iFunc, static_cast<ULONG>(INDEX_DrvEscape));
  Service &first = writer_, &second = other_;
  EXPECT_EQ(ps_->PublishDriverInterface(nullptr), E_FAIL);
  EXPECT_EQ(ps_->PublishDriverInterface(&first), S_OK);
  EXPECT_EQ(ps_->PublishDriverInterface(&second), S_OK);
  Enable();
  DWORD result = 1;
  ps_->Command(&obj_, PSINJECT_BEGINSETUP, nullptr, 0, &result);
  EXPECT_EQ(result, 0u);
  EXPECT_NE(first.written.find("%%BeginFeature: *ColorModel CMYK\n"), std::string::npos) << first.written;
  EXPECT_TRUE(second.written.empty());
}

TEST_F(Plugin, CommandWithoutAWriterWritesNothing) {
  Enable();
  DWORD result = 0;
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
  EXPECT_EQ(OEMEscape(&surface_, 0x40030, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), TRUE);
  OEMStartPage(&surface_);
  OEMEndDoc(&surface_, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"StartDoc", "StartPage", "TextOut", "StartPage", "EndDoc"}));
  EXPECT_EQ(pdev().nPrevDocPages, 2u);
  EXPECT_EQ(pdev().bDocOpen, 0);
}

struct CountCase {
  const char *what;
  BYTE nup, duplex;
  SHORT out_paper, media;
  int pages;
  uint32_t faces, sheets;
  int32_t front;
};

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
  std::u16string longer(300, u'a');
  OEMStartDoc(&surface_, longer.data(), 1);
  EXPECT_EQ(std::u16string(pdev().szDocName), std::u16string(200, u'a'));
  OEMEndDoc(&surface_, 0);
  OEMStartDoc(&surface_, const_cast<LPWSTR>(u"Report\nline two"), 2);
  EXPECT_EQ(std::u16string(pdev().szDocName), u"Report");
  EXPECT_EQ(pdev().dwJobId, 2u);
}

TEST_F(Plugin, ResetDuringADocumentCarriesOrRestartsTheLayout) {
  block_.bNup = 1, block_.nNup = 2;  // 4-up
  Enable();
  Pages(7);
  DEVOBJ fresh = obj_;
  OEMDEV block = block_;
  DEVMODEW pub = pub_;
  fresh.pOEMDM = &block;
  fresh.pPublicDM = &pub;
  fresh.pdevOEM = nullptr;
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
  EXPECT_EQ(colour.nSettingsChanged, -1);
  EXPECT_EQ(colour.nLayoutPages, 7u);
  EXPECT_EQ(colour.bResetPending, 1);
  OemPsPdev same = reset([] {});
  EXPECT_EQ(same.nSettingsChanged, 0);
  OemPsPdev paper = reset([&] { pub.dmPaperSize = 8; });
  EXPECT_EQ(paper.nLayoutPages, 0u);
  EXPECT_EQ(paper.nPagePositions, 8u);
  EXPECT_EQ(paper.nPagesStarted, 7u);
  ps_->DisablePDEV(&fresh);
}

// ---- Escapes ----------------------------------------------------------------------------------------------------
TEST_F(Plugin, PrivateEscapesCheckTheirSizes) {
  Enable();
  std::vector<BYTE> out(8000);
  EXPECT_EQ(OEMEscape(&surface_, 65538, 0, nullptr, 7399, out.data()), 0u);
  EXPECT_EQ(OEMEscape(&surface_, 65538, 0, nullptr, 7400, out.data()), 1u);
  EXPECT_EQ(std::memcmp(out.data(), &block_, 7400), 0);
  EXPECT_EQ(OEMEscape(&surface_, 65539, 0, nullptr, 847, out.data()), 0u);
  EXPECT_EQ(OEMEscape(&surface_, 65539, 0, nullptr, 848, out.data()), 1u);
  uint32_t handle = 5;
  EXPECT_EQ(OEMEscape(&surface_, 0x40001, 4, &handle, 0, nullptr), 0u);
  EXPECT_EQ(pdev().hCaptureFile, kNoCaptureFile);
  EXPECT_EQ(OEMEscape(&surface_, 0x40003, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40030, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40003, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40031, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 4242, 0, nullptr, 0, nullptr), 77u);  // the driver's
}

TEST_F(Plugin, QueryEscSupportHidesPassThroughWhileItIsOff) {
  Enable();
  DWORD code = 19;
  block_.bPassthruOff = 1;
  EXPECT_EQ(OEMEscape(&surface_, 8, 4, &code, 0, nullptr), 0u);
  uint64_t wide = 19;
  EXPECT_EQ(OEMEscape(&surface_, 8, 8, &wide, 0, nullptr), 77u);
  block_.bPassthruOff = 0;
  EXPECT_EQ(OEMEscape(&surface_, 8, 4, &code, 0, nullptr), 77u);
}

TEST_F(Plugin, SettingsEscapesReachTheSettingsLibrary) {
  Enable();
  DWORD code = 0x12710;  // 10000 in its low half
  EXPECT_EQ(OEMEscape(&surface_, 8, 4, &code, 0, nullptr), 1u);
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
  char text[1] = {'z'};
  EXPECT_EQ(OEMEscape(&surface_, 10004, 4, &error, 1, text), 1u);
  EXPECT_EQ(text[0], 0);
}

// ---- Output path ------------------------------------------------------------------------------------------------
TEST_F(Plugin, AFailingPortWriteFailsTheJob) {
  Enable();
  char bytes[] = "%!PS";
  DWORD written = 99;
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 4, &written), E_FAIL);  // no printer behind the device
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 0, &written), S_OK);
}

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
  at.QuadPart = 224;
  SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  uint64_t value = reinterpret_cast<uintptr_t>(file);
  EXPECT_EQ(OEMEscape(&surface_, 0x40001, 8, &value, 0, nullptr), 1u);
  EXPECT_EQ(OEMEscape(&surface_, 0x40001, 8, &value, 0, nullptr), 0u);  // one handle a job
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 5, &written), S_OK);
  EXPECT_EQ(ps_->WritePrinter(&obj_, bytes, 5, &written), S_OK);
  OEMStartDoc(&surface_, nullptr, 1);
  OEMEndDoc(&surface_, 0);
  EXPECT_EQ(pdev().hCaptureFile, kNoCaptureFile);
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(all.size(), 234u);
  int32_t paper[2];
  std::memcpy(paper, all.data() + 80, sizeof paper);
  EXPECT_EQ(paper[0], 2159);
  EXPECT_EQ(paper[1], 2794);
  EXPECT_EQ(all.substr(224), "%!PS\n%!PS\n");
}

// ---- The private block ------------------------------------------------------------------------------------------
struct Merge {
  std::vector<BYTE> in_dm = std::vector<BYTE>(sizeof(DEVMODEW) + 120 + kOEMDevSize);
  DEVMODEW out{};
  OEMDEV out_block{};
  DEVMODEW *in() { return reinterpret_cast<DEVMODEW *>(in_dm.data()); }
  OEMDEV *in_block() { return reinterpret_cast<OEMDEV *>(in_dm.data() + sizeof(DEVMODEW) + 120); }
  Merge() {
    in()->dmSize = sizeof(DEVMODEW);
    in()->dmDriverExtra = 120 + kOEMDevSize;
    WORD host = 120;
    std::memcpy(in_dm.data() + sizeof(DEVMODEW) + 114, &host, sizeof host);
    *in_block() = Tables().defaults;
    in()->dmPaperSize = 9;
  }
  HRESULT run() {
    UpdateOEMDevChecksum(in_block());
    return again();
  }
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
  copies.in()->dmFields = DM_COPIES;
  copies.in()->dmCopies = 0;
  ASSERT_EQ(copies.run(), S_OK);
  EXPECT_EQ(copies.out_block.nCopies, 1u);
  copies.in()->dmCopies = 30000;
  copies.run();
  EXPECT_EQ(copies.out_block.nCopies, static_cast<WORD>(Tables().model->nCopiesMax));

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
  wrong_extra.in()->dmDriverExtra = 120 + kOEMDevSize - 1;
  wrong_extra.in_block()->nCopies = 42;
  wrong_extra.run();
  EXPECT_EQ(wrong_extra.out_block.nCopies, Tables().defaults.nCopies);
}

TEST_F(Plugin, APageTooLargeForItsResolutionTakesOneItFits) {
  Merge m;
  m.in()->dmPaperSize = 256;
  m.in()->dmPaperWidth = 2100;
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
  m.in()->dmDefaultSource = 15;
  m.run();
  EXPECT_EQ(m.out.dmDefaultSource, 7);
  EXPECT_EQ(m.out_block.nDefaultSource, 7);
  m.in()->dmDefaultSource = 258;  // Tray2
  m.run();
  EXPECT_EQ(m.out_block.nDefaultSource, 258);
}

TEST_F(Plugin, SquarePaperCountsAsPortraitForTheBindingPosition) {
  OEMDEV b = Tables().defaults;
  b.bNup = 1, b.nNup = 1;  // 2-up turns a portrait page
  b.nOrientation = 2;
  b.nPaperSize = 256;
  b.sizInUserDefPaperMM = {2100, 2100};
  b.sizPaper = {2100, 2100};
  EXPECT_EQ(GetNupRotation(b, true), 1);
  EXPECT_EQ(GetNupRotation(b), 0);
  b.nPaperSize = 9, b.sizInUserDefPaperMM = {2100, 2970};  // a paper whose sizPaper sides are equal is square too
  EXPECT_EQ(GetNupRotation(b, true), 1);

  ModelInfo one_edge = *Tables().model, four_edges = one_edge;
  one_edge.BindingEdge = 0, four_edges.BindingEdge = 1;
  b.nBinding = 3;
  EXPECT_TRUE(NormalizeBindingPosition(&one_edge, b));
  EXPECT_EQ(b.nBinding, 14);
  EXPECT_FALSE(NormalizeBindingPosition(&one_edge, b));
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
  block_.nOutPaperSize = 356;
  block_.nPaperSize = 11;
  Enable();
  DWORD result = 1;
  ps_->Command(&obj_, PSINJECT_BEGINSETUP, nullptr, 0, &result);
  EXPECT_NE(writer.written.find("%%BeginFeature: *PageSize A5\n%%EndFeature\n"), std::string::npos)
      << writer.written;
  writer.written.clear();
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
    block_.nOutputMethod = c.output_method;
    writer.written.clear();
    ps_->Command(&obj_, PSINJECT_BEGINSTREAM, nullptr, 0, &result);
    EXPECT_EQ(result, 0u);
    const std::string &h = writer.written;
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

}  // namespace
