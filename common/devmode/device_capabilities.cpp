// DeviceCapabilities answers: the device-data library first (installed trays, duplex unit, stapler), then the
// model, the combined paper list and the working record.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "device_options.h"
#include "model_text.h"
#include "paper_list.h"
#include "settings_helpers.h"

namespace {

// This is -1 as a DWORD, the value DeviceCapabilities returns for failure.
constexpr DWORD kNoAnswer = 0xFFFFFFFFu;
constexpr DWORD kTrueTypeDownload = 0x2;  // DCTT_DOWNLOAD
constexpr DWORD kTrueTypeSubstitute = 0x4;  // DCTT_SUBDEV
// Windows callers expect paper and media type names in fixed slots of 64 characters, so name i
// starts at character 64 * i.
constexpr size_t kNameSlotChars = 64;

DWORD Count(size_t n) { return static_cast<DWORD>(n); }

void PutName(void *output, size_t index, const WCHAR *text) {
  CopyWideField(static_cast<WCHAR *>(output) + index * kNameSlotChars, kNameSlotChars, text);
}

// The list functions get no buffer size: the caller must provide room for the count that a call
// with a null output returns.
DWORD PaperCodes(const PaperList &list, void *output) {
  // A paper without a code still takes its place as 0, so that entry i of the codes, sizes and
  // names describes the same paper.
  for (LONG i = 0; output && i < list.size(); ++i)
    static_cast<WORD *>(output)[i] = static_cast<WORD>(list.codeAt(i).value_or(0));
  return Count(list.size());
}

DWORD PaperSizes(const PaperList &list, const OEMDEV *block, void *output) {
  for (LONG i = 0; output && i < list.size(); ++i) {
    auto size = list.sizeAt(i, block).value_or(std::pair<LONG, LONG>{0, 0});
    static_cast<POINT *>(output)[i] = {size.first, size.second};
  }
  return Count(list.size());
}

DWORD PaperNames(const PaperList &list, void *output) {
  for (LONG i = 0; output && i < list.size(); ++i) PutName(output, i, list.nameAt(i).c_str());
  return Count(list.size());
}

DWORD Extent(LONG width, LONG length, void *output) {
  if (output) {
    static_cast<LONG *>(output)[0] = width;
    static_cast<LONG *>(output)[1] = length;
  }
  // The return value packs the width into the low word and the length into the high word: 2100 by
  // 2970 gives 2970 * 65536 + 2100 = 194644020. Either one is cut to 16 bits, while the output
  // keeps the full LONGs.
  return MAKELONG(static_cast<WORD>(width), static_cast<WORD>(length));
}

DWORD Resolutions(const ModelInfo *info, void *output) {
  std::vector<std::pair<LONG, LONG>> pairs;
  for (const ResolutionItem *r = info ? info->pResolution : nullptr; r && r->head.szKey[0]; ++r) {
    std::pair<LONG, LONG> p{r->wResolutionX, r->wResolutionY};
    // Several model resolutions can share one X and Y pair; the pair is reported once, at its
    // first position in the model's order.
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  for (size_t i = 0; output && i < pairs.size(); ++i) {
    static_cast<LONG *>(output)[2 * i] = pairs[i].first;
    static_cast<LONG *>(output)[2 * i + 1] = pairs[i].second;
  }
  return Count(pairs.size());
}

DWORD MediaTypes(const ModelInfo *info, void *output, bool names) {
  size_t n = 0;
  // The index advances in the loop header, so the continue for a null output still counts the
  // entry. Names and type numbers come from the same walk and therefore agree in order.
  for (const CommandOptionItem *m = info ? info->pMediaType : nullptr; m && m->head.szKey[0]; ++m, ++n) {
    if (!output) continue;
    if (names)
      PutName(output, n, m->szText);
    else
      static_cast<DWORD *>(output)[n] = static_cast<DWORD>(m->head.nValue);
  }
  return Count(n);
}

BYTE RateUnit(const char *text) {
  if (KeyEquals(text, "CPS")) return 2;
  if (KeyEquals(text, "LPM")) return 3;
  if (KeyEquals(text, "IPM")) return 4;
  // PPM, like text that matches none of the above, ends here as 1, the Windows number for pages
  // per minute.
  return 1;
}

// The machine the device option "OpMachine" selects, or null.
const char *SelectedMachine(const DevModeModel &model, const DeviceOptionBlock *options) {
  if (!options || !model.deviceOptions) return nullptr;
  for (const DeviceOptionFeature *f = model.deviceOptions; f->szKey[0]; ++f) {
    // The limit of 64 is the size of the Option array; an entry with an index outside it or
    // without values is passed over and the search goes on.
    if (!KeyEquals(f->szKey, "OpMachine") || f->nIndex < 0 || f->nIndex >= 64 || !f->pValues) continue;
    DWORD selected = options->Option[f->nIndex];
    // The value list ends at an empty key and has no count, so it is walked up to the selected
    // index; index 5 in a list of three values yields null.
    for (DWORD i = 0; f->pValues[i].head.szKey[0]; ++i)
      if (i == selected) return f->pValues[i].head.szKey;
    return nullptr;
  }
  return nullptr;
}

// Machine names match over the shorter of the two lengths, without regard to case.
bool MachineMatches(const char *name, const char *machine) {
  // A row name may fill all 16 bytes without a terminator, hence strnlen. The comparison is a
  // prefix match either way round: "AB1" matches "AB12", so the order of the table rows matters.
  size_t n = std::min(strnlen(name, 16), std::strlen(machine));
  return _strnicmp(name, machine, n) == 0;
}

// Walks the machine table for the selected machine; `visit`(key, value) returns true when it took a value,
// and the walk ends after the first matching row that gave one.
template <class Visit>
void ForMachine(const DevModeModel &model, const DeviceOptionBlock *options, Visit visit) {
  const char *machine = SelectedMachine(model, options);
  const ModelInfo *info = model.info;
  if (!machine || !info || !info->pMachineInfo) return;
  for (LONG r = 0; r < info->nMachineInfoCount && info->pMachineInfo[r].szName[0]; ++r) {
    const MachineInfoEntry &row = info->pMachineInfo[r];
    if (!MachineMatches(row.szName, machine) || !row.pPairs) continue;
    bool found = false;
    for (LONG p = 0; p < row.nPairCount && row.pPairs[p].szKey[0]; ++p) {
      // The extra byte terminates keys and values that fill their 16 bytes.
      char key[17] = {}, value[17] = {};
      std::memcpy(key, row.pPairs[p].szKey, 16);
      std::memcpy(value, row.pPairs[p].szValue, 16);
      // The visit stands left of the || so that it runs for the later pairs too. PrintRate relies
      // on this to take both the rate and the unit from one row.
      found = visit(key, value) || found;
    }
    // A matching row that gave no value does not end the walk, so a later matching row can still
    // supply it.
    if (found) return;
  }
}

// Starts from the model's rate and unit and lets the selected machine's row override them
// separately. It reads model.info unchecked, so the caller must test it first, as must callers of
// PrintRatePpm.
std::pair<LONG, BYTE> PrintRate(const DevModeModel &model, const DeviceSettingsBlock *settings) {
  LONG rate = model.info->nPrintRate;
  BYTE unit = model.info->byPrintRateUnit ? model.info->byPrintRateUnit : 1;
  ForMachine(model, settings ? &settings->Options : nullptr, [&](const char *key, const char *value) {
    if (KeyEquals(key, "PrintRate")) {
      rate = ParseSignedInt(value);
      return true;
    }
    // A unit outside these four is not taken, which keeps the model's unit instead of letting
    // RateUnit turn it into 1.
    if (KeyEquals(key, "PrintRateUnit") && (KeyEquals(value, "CPS") || KeyEquals(value, "LPM") ||
                                            KeyEquals(value, "IPM") || KeyEquals(value, "PPM"))) {
      unit = RateUnit(value);
      return true;
    }
    return false;
  });
  return {rate, unit};
}

LONG PrintRatePpm(const DevModeModel &model, const DeviceSettingsBlock *settings) {
  LONG ppm = model.info->nPrintRatePPM;
  bool taken = false;
  ForMachine(model, settings ? &settings->Options : nullptr, [&](const char *key, const char *value) {
    // The first PrintRatePPM pair wins here, whereas in PrintRate a repeated key overwrites the
    // earlier value.
    if (taken || !KeyEquals(key, "PrintRatePPM")) return false;
    ppm = ParseSignedInt(value);
    taken = true;
    return true;
  });
  return ppm;
}

}  // namespace

// Unlike the print rate helpers this is called from outside, so it tests the model info itself and
// returns 0 without it.
LONG GetPrintableWidth(const DevModeModel &model, const DeviceOptionBlock *options) {
  if (!model.info) return 0;
  LONG width = model.info->nPrintableWidth;
  ForMachine(model, options, [&](const char *key, const char *value) {
    if (!KeyEquals(key, "PrintableWidth")) return false;
    width = ParseSignedInt(value);
    return true;
  });
  return width;
}

extern "C" DWORD WINAPI Prc_DeviceCapabilities(DEVMODEW *dm, OEMDEV *block, DeviceSettingsBlock *settings, ULONG_PTR,
                                               WORD capability, void *output) {
  if (!dm || !block) return kNoAnswer;
  const DevModeModel &model = GetDevModeModel();
  if (model.deviceCapabilities) {
    // An answer from the library is final even when it is -1; the switch below runs only when the
    // library is absent or declines.
    LONG result = -1;
    if (model.deviceCapabilities(model.info, model.deviceOptions, block, settings ? &settings->Options : nullptr,
                                 capability, output, &result))
      return static_cast<DWORD>(result);
  }
  const ModelInfo *info = model.info;
  // Below this version class the print rate queries fail with -1, while the staple and colour
  // queries answer 0.
  const bool nt5 = GetOsVersionClass() >= 1;
  switch (capability) {
    case DC_FIELDS: return dm->dmFields;
    case DC_PAPERS: return PaperCodes(PaperList(block, settings), output);
    case DC_PAPERSIZE: return PaperSizes(PaperList(block, settings), block, output);
    case DC_PAPERNAMES:
    case DC_MEDIAREADY: return PaperNames(PaperList(block, settings), output);
    case DC_MINEXTENT:
      // Without model info the extents have no answer, but the resolution and media type lists
      // return a count of 0.
      return info ? Extent(info->nUserPaperMinWidth, info->nUserPaperMinLength, output) : kNoAnswer;
    case DC_MAXEXTENT:
      return info ? Extent(info->nUserPaperMaxWidth, info->nUserPaperMaxLength, output) : kNoAnswer;
    case DC_DUPLEX: return 1;
    case DC_SIZE: return dm->dmSize;
    case DC_EXTRA: return dm->dmDriverExtra;
    case DC_VERSION: return dm->dmSpecVersion;
    case DC_DRIVER: return dm->dmDriverVersion;
    case DC_ENUMRESOLUTIONS: return Resolutions(info, output);
    case DC_TRUETYPE: return block->nTTFont == 0 ? kTrueTypeSubstitute : block->nTTFont == 1 ? kTrueTypeDownload : 0;
    // The angle is the rotation from portrait to landscape, taken from the working record and not
    // from the model.
    case DC_ORIENTATION: return block->bLandscape270 ? 270 : 90;
    case DC_COPIES: return info ? static_cast<DWORD>(info->nCopiesMax) : kNoAnswer;
    case DC_COLLATE: return 1;
    case DC_PRINTRATE:
      return nt5 && info ? static_cast<DWORD>(PrintRate(model, settings).first) : kNoAnswer;
    case DC_PRINTRATEUNIT: return nt5 && info ? PrintRate(model, settings).second : kNoAnswer;
    case DC_STAPLE: return nt5 && info && info->bDevStaple ? 1 : 0;
    case DC_PRINTRATEPPM: return nt5 && info ? static_cast<DWORD>(PrintRatePpm(model, settings)) : kNoAnswer;
    case DC_COLORDEVICE: return nt5 && info && info->bColorDevice ? 1 : 0;
    case DC_MEDIATYPENAMES: return MediaTypes(info, output, true);
    case DC_MEDIATYPES: return MediaTypes(info, output, false);
    default: return kNoAnswer;
  }
}
