// DeviceCapabilities of the 2012 printer: the device-data library answers first (installed trays, duplexer,
// stapler); then the plug-in answers papers, resolutions, copies, collation, print rates, staple and colour
// from the model data, the spooler's forms and the printer's device options, and leaves the rest to the driver.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "custom_paper_lists.h"
#include "devmode.h"
#include "settings_helpers.h"
#include "ui_plugin.h"

namespace qv::psui {
namespace {

constexpr size_t kNameChars = 64;

struct ListedPapers {
  std::vector<const PaperSizeItem *> model;
  std::vector<std::pair<DWORD, FORM_INFO_1W>> forms;  // {position in the spooler's list from 1, form}
  bool forms_read = false;
};

// The model's papers, and the spooler's forms the model accepts: user forms, every form with the switch.
ListedPapers ListPapers(HANDLE printer, const DeviceOptionBlock &o, std::vector<BYTE> &storage) {
  ListedPapers l;
  for (const PaperSizeItem *p = UiModel() ? UiModel()->pPaperSize : nullptr; p && p->head.nValue != 0; ++p)
    l.model.push_back(p);
  DWORD needed = 0, count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  storage.resize(needed);
  if (needed && EnumFormsW(printer, 1, storage.data(), needed, &needed, &count)) {
    l.forms_read = true;
    for (DWORD i = 0; i < count && (i + 1) * sizeof(FORM_INFO_1W) <= storage.size(); ++i) {
      FORM_INFO_1W form;
      std::memcpy(&form, storage.data() + i * sizeof form, sizeof form);
      if (qv::stores::IsServerFormOffered(UiModel(), nullptr, form, nullptr) &&
          (o.UseServerForm || form.Flags == FORM_USER))
        l.forms.emplace_back(i + 1, form);
    }
  }
  return l;
}

void PutName(void *out, size_t slot, const WCHAR *text) {
  WCHAR *to = static_cast<WCHAR *>(out) + slot * kNameChars;
  for (size_t i = 0; text && text[i] && i < kNameChars - 1; ++i) to[i] = text[i];
}

// Codes 2, 3, 16 and 29: the model's papers, then the listed forms (a form wider than the printable width of
// a width-rule model only when its printable area starts at the left edge and stops short of the right).
DWORD PaperAnswer(HANDLE printer, const DeviceOptionBlock &o, WORD capability, void *out, DWORD driver_count,
                  DWORD previous) {
  std::vector<BYTE> storage;
  const ListedPapers l = ListPapers(printer, o, storage);
  if (!l.forms_read) return previous;
  DevModeModel model;
  model.info = UiModel();
  model.defaultOptions = &o;
  model.deviceOptions = UiTables().device_options;
  const LONG printable = GetPrintableWidth(model, &o);
  std::vector<std::pair<DWORD, const FORM_INFO_1W *>> written;
  for (const auto &[n, form] : l.forms) {
    const bool wide = UiModel()->CustomPaperType == 3 && form.Size.cx > 100 * printable;
    if (wide && !(form.ImageableArea.left == 0 && form.ImageableArea.right != form.Size.cx)) continue;
    written.emplace_back(n, &form);
  }
  // A form left out takes no slot and is not counted.
  DWORD result = static_cast<DWORD>(l.model.size() + written.size());
  if (capability != DC_MEDIAREADY) result = std::max(result, driver_count);
  if (!out) return result;
  const size_t element = capability == DC_PAPERS ? 2 : capability == DC_PAPERSIZE ? 8 : 2 * kNameChars;
  std::memset(out, 0, result * element);
  size_t slot = 0;
  for (const PaperSizeItem *p : l.model) {
    if (capability == DC_PAPERS) static_cast<WORD *>(out)[slot] = static_cast<WORD>(p->head.nValue);
    else if (capability == DC_PAPERSIZE) static_cast<POINT *>(out)[slot] = POINT{p->nWidth, p->nLength};
    else PutName(out, slot, p->szText);
    ++slot;
  }
  for (const auto &[n, form] : written) {
    if (capability == DC_PAPERS) static_cast<WORD *>(out)[slot] = static_cast<WORD>(kPaperServerFormBase + n);
    else if (capability == DC_PAPERSIZE) static_cast<POINT *>(out)[slot] = POINT{form->Size.cx / 100, form->Size.cy / 100};
    else PutName(out, slot, form->pName);
    ++slot;
  }
  return result;
}

bool SameLetters(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

DWORD RateUnit(const char *text, DWORD previous) {
  if (lstrcmpiA(text, "CPS") == 0) return 2;
  if (lstrcmpiA(text, "LPM") == 0) return 3;
  if (lstrcmpiA(text, "IPM") == 0) return 4;
  if (lstrcmpiA(text, "PPM") == 0) return 1;
  return previous;
}

// The machine the device options select may give its own rate: items of the machine entries whose names agree
// with that machine's over the shorter length. A key is the whole asked key ("PrintRate" is not
// "PrintRateUnit").
DWORD MachineRate(const DeviceOptionBlock &o, WORD capability, DWORD result) {
  const char *key = capability == DC_PRINTRATE ? "PrintRate" : capability == DC_PRINTRATEUNIT ? "PrintRateUnit"
                                                                                               : "PrintRatePPM";
  const char *machine = nullptr;
  for (const DeviceOptionFeature *f = UiTables().device_options; f && f->szKey[0]; ++f) {
    if (std::strcmp(f->szKey, "OpMachine") != 0 || f->nIndex < 0 || f->nIndex >= 64 || !f->pValues) continue;
    const DWORD chosen = o.Option[f->nIndex];
    for (DWORD k = 0; f->pValues[k].head.szKey[0]; ++k)
      if (k == chosen) machine = f->pValues[k].head.szKey;
  }
  if (!machine) return result;
  for (LONG m = 0; m < UiModel()->nMachineInfoCount && UiModel()->pMachineInfo; ++m) {
    const MachineInfoEntry &e = UiModel()->pMachineInfo[m];
    const size_t n = std::min(strnlen(e.szName, sizeof e.szName), std::strlen(machine));
    if (n == 0 || !SameLetters(e.szName, machine, n)) continue;
    for (LONG i = 0; i < e.nPairCount && e.pPairs && e.pPairs[i].szKey[0]; ++i) {
      const MachineInfoPair &p = e.pPairs[i];
      if (lstrcmpiA(p.szKey, key) != 0) continue;
      result = capability == DC_PRINTRATEUNIT ? RateUnit(p.szValue, result)
                                              : static_cast<DWORD>(std::strtol(p.szValue, nullptr, 10));
    }
  }
  return result;
}

}  // namespace

HRESULT HandleDeviceCapabilities(HANDLE printer, WORD capability, void *out, const OEMDEV *block, DWORD driver_answer,
                                 DWORD *result) {
  if (!result) return E_POINTER;
  const ModelInfo *m = UiModel();
  if (!m) return E_NOTIMPL;
  const DeviceOptionBlock o = ReadDeviceOptionBlock(printer);
  if (HMODULE data = LoadLibraryW((UiFolder() + u"QVPDRA1D.DLL").c_str())) {
    auto ask = reinterpret_cast<DeviceDataCapabilitiesFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(data, "DDProc_DeviceCapabilities")));
    LONG answer = 0;
    const BOOL answered = ask && ask(m, UiTables().device_options, block, &o, capability, out, &answer);
    FreeLibrary(data);
    if (answered) {
      *result = static_cast<DWORD>(answer);
      return S_OK;
    }
  }
  const bool since_2000 = GetOsVersionClass() > 0;
  switch (capability) {
    case DC_FIELDS: *result = driver_answer | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_DEFAULTSOURCE; break;
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES:
    case DC_MEDIAREADY: *result = PaperAnswer(printer, o, capability, out, driver_answer, *result); break;
    case DC_ENUMRESOLUTIONS:
      *result = out ? DistinctResolutions(m->pResolution, out) : driver_answer;
      break;
    case DC_COPIES:
      if (out) return E_NOTIMPL;
      *result = static_cast<DWORD>(m->nCopiesMax);
      break;
    case DC_COLLATE: *result = 1; break;
    case DC_PRINTRATE:
    case DC_PRINTRATEUNIT:
    case DC_PRINTRATEPPM:
      if (!since_2000) return S_OK;
      *result = capability == DC_PRINTRATE       ? static_cast<DWORD>(m->nPrintRate)
                : capability == DC_PRINTRATEPPM ? static_cast<DWORD>(m->nPrintRatePPM)
                : m->byPrintRateUnit >= 2 && m->byPrintRateUnit <= 4 ? m->byPrintRateUnit
                                                                     : 1;
      *result = MachineRate(o, capability, *result);
      break;
    case DC_STAPLE:
      if (!since_2000) return E_NOTIMPL;
      *result = static_cast<DWORD>(m->bDevStaple);
      break;
    case DC_COLORDEVICE:
      if (!since_2000) return E_NOTIMPL;
      *result = static_cast<DWORD>(m->bColorDevice);
      break;
    default: return E_NOTIMPL;
  }
  return S_OK;
}

}  // namespace qv::psui
