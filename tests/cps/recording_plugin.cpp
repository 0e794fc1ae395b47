// A rendering plug-in for the host's tests: it notes every call the PostScript driver makes of it, in order, to
// $QV_TEST_PS_LOG, every byte WritePrinter sees to $QV_TEST_PS_BYTES, writes a marker at each DSC place, and
// with $QV_TEST_PS_FAIL_WRITE set fails its writes (after the first one when the value is "later").
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>

#include "win/printoem_ps.h"

namespace {

// Plays the part of a PostScript rendering plug-in so that a test can see what the host does with
// it. DllGetClassObject hands out one static factory, which creates a Recorder; EnableDriver gives
// the host the two hooks, and EnablePDEV builds the Pdev that keeps the driver's own functions for
// those hooks to call on. The hooks find that Pdev through pdevOEM, so it has to live until
// DisablePDEV deletes it. The environment is read again at each use, so a test can change the
// files between jobs in one process.
void Note(const std::string &line) {
  if (const char *log = std::getenv("QV_TEST_PS_LOG"))
    if (FILE *f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      // Closing after each line lets a test read the log or remove it between jobs; the next note
      // then creates it anew.
      std::fclose(f);
    }
}

struct Pdev {
  PFN start_page = nullptr, escape = nullptr;
  // All bits set means no form file yet: escape 65539 reports this value until 0x40001 replaces
  // it.
  uint64_t capture = ~uint64_t{0};
};

using PFN_Page = BOOL(WINAPI *)(SURFOBJ *);
using PFN_Esc = ULONG(WINAPI *)(SURFOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID);

BOOL WINAPI HookStartPage(SURFOBJ *pso) {
  Note("StartPage");
  auto *obj = reinterpret_cast<PDEVOBJ>(pso->dhpdev);
  auto *p = static_cast<Pdev *>(obj->pdevOEM);
  // The driver's function was kept as a generic PFN, so it is cast back to its real signature
  // before the call. Without a Pdev or a saved function the page start fails with FALSE.
  return p && p->start_page ? reinterpret_cast<PFN_Page>(reinterpret_cast<void (*)()>(p->start_page))(pso) : FALSE;
}

// The rendering plug-in's private escapes as the UI plug-in sends them, noted with their sizes: the job's
// private block comes from $QV_TEST_PS_BLOCK, the device record holds the form file handed over (none at
// first), which is closed at once.
ULONG WINAPI HookEscape(SURFOBJ *pso, ULONG esc, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  auto *obj = reinterpret_cast<PDEVOBJ>(pso->dhpdev);
  auto *p = static_cast<Pdev *>(obj->pdevOEM);
  // Codes below 0x10000 go on to the driver's own function and are not noted, so the log's
  // "Escape" lines hold the private codes alone.
  if (esc < 0x10000)
    return p && p->escape ? reinterpret_cast<PFN_Esc>(reinterpret_cast<void (*)()>(p->escape))(pso, esc, cjIn, in, cjOut, out)
                          : 0;
  Note("Escape " + std::to_string(esc) + " " + std::to_string(cjIn) + " " + std::to_string(cjOut));
  switch (esc) {
    case 65538: {
      const char *path = std::getenv("QV_TEST_PS_BLOCK");
      FILE *f = path ? std::fopen(path, "rb") : nullptr;
      if (!f) return 0;
      // At most cjOut bytes are copied. A shorter file still answers 1; an empty file or a null
      // buffer answers 0.
      const size_t got = out ? std::fread(out, 1, cjOut, f) : 0;
      std::fclose(f);
      return got > 0 ? 1 : 0;
    }
    case 65539: {
      if (!out || cjOut < 848) return 0;
      std::memset(out, 0, 848);
      // The form file's value fills bytes 792 to 799 of the 848-byte record; the rest stays zero.
      std::memcpy(static_cast<BYTE *>(out) + 792, &p->capture, 8);
      return 1;
    }
    case 0x40001: {
      if (!in || cjIn < 8) return 0;
      // The value is kept after its handle is closed, so later 65539 answers still show a form
      // file as handed over. From then on it is only a mark and must not be used as a handle.
      std::memcpy(&p->capture, in, sizeof p->capture);
      CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(p->capture)));
      return 1;
    }
    case 0x40031:
      if (out && cjOut >= 4) std::memset(out, 0, 4);
      return 1;
    default: return 1;
  }
}

// EnableDriver passes out a pointer to this table, so it is static, and its entry count must agree
// with the 2 given there.
DRVFN g_hooks[] = {{INDEX_DrvStartPage, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&HookStartPage))},
                   {INDEX_DrvEscape, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&HookEscape))}};

constexpr DWORD kBlockSize = 32;
// Counts writes for the "later" mode alone, across all jobs of the process; nothing resets it.
int g_writes = 0;

class Recorder final : public IPrintOemPS2 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemPS2)) {
      *ppv = static_cast<IPrintOemPS2 *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    // The note comes before the delete and marks the last reference going, not each Release call.
    if (n == 0) {
      Note("Release");
      delete this;
    }
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE GetInfo(DWORD, PVOID, DWORD, PDWORD) override { return Note("GetInfo"), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM p) override {
    Note("DevMode " + std::to_string(mode));
    if (mode == OEMDM_SIZE) p->cbBufSize = kBlockSize;
    // The size query has no output block to fill; the default query gets a zeroed 32-byte block
    // that starts with its size, signature and version.
    if (mode == OEMDM_DEFAULT && p->pOEMDMOut) {
      std::memset(p->pOEMDMOut, 0, kBlockSize);
      OEM_DMEXTRAHEADER head{kBlockSize, 0x54535651, 1};
      std::memcpy(p->pOEMDMOut, &head, sizeof head);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnableDriver(DWORD, DWORD, PDRVENABLEDATA pded) override {
    Note("EnableDriver");
    pded->iDriverVersion = 0x10000;
    pded->c = 2;
    pded->pdrvfn = g_hooks;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisableDriver() override { return Note("DisableDriver"), S_OK; }
  HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ, PWSTR, ULONG, HSURF *, ULONG, GDIINFO *, ULONG, DEVINFO *,
                                       DRVENABLEDATA *pded, PDEVOEM *out) override {
    Note("EnablePDEV");
    auto *p = new Pdev;
    // The table passed in holds the driver's own functions. One that is not found stays null,
    // which the hooks answer with FALSE or 0.
    for (ULONG i = 0; i < pded->c; ++i)
      if (pded->pdrvfn[i].iFunc == INDEX_DrvStartPage) p->start_page = pded->pdrvfn[i].pfn;
      else if (pded->pdrvfn[i].iFunc == INDEX_DrvEscape) p->escape = pded->pdrvfn[i].pfn;
    *out = p;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ obj) override {
    Note("DisablePDEV");
    delete static_cast<Pdev *>(obj->pdevOEM);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ, PDEVOBJ) override { return Note("ResetPDEV"), S_OK; }
  HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown *unknown) override {
    Note("PublishDriverInterface");
    void *got = nullptr;
    // The pointer obtained here is what Command writes through, so this call must succeed before
    // the first Command.
    if (FAILED(unknown->QueryInterface(IID_IPrintOemDriverPS, &got))) return E_FAIL;
    driver_ = static_cast<IPrintOemDriverPS *>(got);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Command(PDEVOBJ obj, DWORD index, PVOID, DWORD, PDWORD result) override {
    Note("Command " + std::to_string(index));
    // Index 3, for example, puts the line "%QVTST 3" into the job at that place.
    std::string marker = "%QVTST " + std::to_string(index) + "\n";
    DWORD done = 0;
    driver_->DrvWriteSpoolBuf(obj, marker.data(), static_cast<DWORD>(marker.size()), &done);
    *result = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ obj, PVOID buf, DWORD cb, PDWORD written) override {
    // The bytes are recorded before the failure check, so the file also holds those of a write
    // that is then refused.
    if (const char *bytes = std::getenv("QV_TEST_PS_BYTES"))
      if (FILE *f = std::fopen(bytes, "ab")) {
        std::fwrite(buf, 1, cb, f);
        std::fclose(f);
      }
    const char *fail = std::getenv("QV_TEST_PS_FAIL_WRITE");
    // With "later" the first write sees 0 > 0 and goes through, and the second sees 1 > 0 and
    // fails. With another value the first test already decides, so each write fails and the
    // counter stays as it is.
    if (fail && (std::strcmp(fail, "later") != 0 || g_writes++ > 0)) {
      *written = 0;
      return E_FAIL;
    }
    return ::WritePrinter(obj->hPrinter, buf, cb, written) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ, DWORD, PVOID, DWORD, BOOL *) override { return E_NOTIMPL; }

 private:
  LONG refs_ = 1;
  IPrintOemDriverPS *driver_ = nullptr;
};

struct Factory final : IClassFactory {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) return *ppv = this, S_OK;
    return *ppv = nullptr, E_NOINTERFACE;
  }
  // The factory is a static object that is never deleted, so its counts are fixed numbers.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID riid, void **ppv) override {
    auto *r = new Recorder;
    HRESULT hr = r->QueryInterface(riid, ppv);
    // The new object starts at 1 and a successful query makes it 2, so this leaves the caller the
    // one reference. After a refused interface it drops to 0 and deletes the object.
    r->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
} g_factory;

}  // namespace

// The class id is ignored: any class asked for gets the same factory.
QV_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID riid, LPVOID *ppv) {
  Note("DllGetClassObject");
  return g_factory.QueryInterface(riid, ppv);
}
