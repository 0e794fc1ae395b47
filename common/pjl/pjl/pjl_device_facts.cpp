// The device-option and model facts of the job header's rules, the same for both generations.
#include <cstring>
#include <initializer_list>

#include "device_options.h"
#include "job_model_lookups.h"
#include "paper_codes.h"
#include "pjl_header.h"
#include "tray_table.h"

namespace qv::render {
namespace {

constexpr DWORD kSelectionsAt = 692;

const DeviceOptionSelections *Selections(const BYTE *block) {
  return block ? reinterpret_cast<const DeviceOptionSelections *>(block + kSelectionsAt) : nullptr;
}

// The chosen value key of a device option, among the keys the header's rules tell apart.
std::string ChosenValue(const BYTE *block, const DeviceOptionFeature *list, const char *option,
                        std::initializer_list<const char *> candidates) {
  for (const char *value : candidates)
    if (IsDeviceOptionValue(Selections(block), list, option, value)) return value;
  return {};
}

int OptionIndex(const DeviceOptionFeature *list, const char *option) {
  for (const DeviceOptionFeature *f = list; f && f->szKey[0]; ++f)
    if (std::strcmp(f->szKey, option) == 0) return f->nIndex;
  return -1;
}

}  // namespace

void FillPjlDeviceOptionFacts(PjlDeviceFacts &f, const BYTE *block, const void *list_ptr) {
  const auto *list = static_cast<const DeviceOptionFeature *>(list_ptr);
  f.automatic_tray = TrayTable()[0].nValue;
  f.user_authentication = ChosenValue(block, list, "DevUserAuthentication",
                                      {"DevUserAuthentic_Dis", "DevUserAuthentic_InterSV", "DevUserAuthentic_Engin",
                                       "DevUserAuthentic_GeneralSV"});
  f.account_track = ChosenValue(block, list, "DevAccountTrack", {"DevAccountTrack_Dis"});
  // Storage is there only when the device says it is installed: an option the model does not list, or a
  // block that chooses nothing, is no disk.
  f.has_storage = IsDeviceOptionValue(Selections(block), list, "OpHDD", "EnaOpHDD") ||
                  IsDeviceOptionValue(Selections(block), list, "OpMemoryCard1", "EnaOpMemoryCard1COK");
  f.user_authentication_index = OptionIndex(list, "DevUserAuthentication");
}

void FillPjlModelFacts(PjlDeviceFacts &f, const OEMDEV &s, const ModelInfo *model) {
  f.separator_pages_on = model && IsSeparatorPageOn(model, s);
  SHORT out_paper = model ? ResolveOutPaperSize(model, s.nPaperSize, s.nOutPaperSize) : s.nPaperSize;
  f.binding = s.nBinding == 14 ? ResolveAutoBindingPosition(model, out_paper, s.nOrientation, s) : s.nBinding;
  if (!model) return;
  f.country_code = model->nLanguageId;
  f.print_position_allowed = PaperAllowsPrintPosition(model, s.nPaperSize, s.nOutPaperSize) != FALSE;
  int index = -1;
  if (FindResolutionIndex(model, s, &index) && index >= 0) f.resolution_key = model->pResolution[index].head.szKey;
  if (FindMediaTypeIndex(model, s, &index) && index >= 0) f.media_type_key = model->pMediaType[index].head.szKey;
  SHORT id = 0;
  const char *command = nullptr;
  if (GetJobPaperEntry(model, s, nullptr, &id, nullptr, &command)) {
    f.printed_paper_known = true;
    f.printed_paper_custom = id == kUserDefinedPaper || IsHeldPaperCode(id);
    f.printed_paper_command = command ? command : "";
  }
  PaperSize32 size{};
  if (GetJobPaperSize(model, s, &size, nullptr)) {
    f.paper_width = size.cx;
    f.paper_length = size.cy;
  }
  f.source_tray_prepunched = GetTrayMediaPrePunched(model, s.nDefaultSource, s) != 0;
}

}  // namespace qv::render
