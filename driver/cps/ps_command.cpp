// What Command writes at the DSC places: the PJL job header at BEGINSTREAM, its end-job command at ENDSTREAM.
// At BEGINSETUP the device commands of the "BeginPage" groups: each group writes its record whose name is the
// option key of the job's current setting, or nothing.
#include <cstring>
#include <string_view>

#include "ps_job_paper.h"
#include "ps_plugin.h"
#include "vmd_quoted_text.h"

namespace qv::ps {
namespace {

template <class Row>
std::string_view KeyOf(const Row *rows, LONG code) {
  for (const Row *r = rows; r && r->head.szKey[0]; ++r)
    if (r->head.nValue == code) return std::string_view(r->head.szKey, strnlen(r->head.szKey, sizeof r->head.szKey));
  return {};
}

std::string_view OptionKey(const std::string &group, const ModelInfo *m, const OEMDEV &b) {
  if (group == "BP_SelectColor") return KeyOf(m->pSelectColor, b.nColorMode);
  if (group == "BP_Resolution") return KeyOf(m->pResolution, b.byResolution);
  if (group == "BP_InTray") return KeyOf(m->pInTray, b.nDefaultSource);
  if (group == "BP_DoubleSides") return KeyOf(m->pDoubleSides, b.nDuplex);
  if (group == "BP_MediaType") return KeyOf(m->pMediaType, b.nMediaType);
  if (group == "BP_OutPaperSize") {
    const PaperSizeItem *paper = GetJobPaperEntry(m, b);
    return paper ? std::string_view(paper->head.szKey, strnlen(paper->head.szKey, sizeof paper->head.szKey))
                 : std::string_view();
  }
  if (group == "BP_JobOffset") return b.bJobOffset ? "JobOffsetON" : "JobOffsetOFF";
  if (group == "BP_TonerSave") return b.bTonerSave ? "TonerSaveON" : "TonerSaveOFF";
  return {};
}

bool Write(PDEVOBJ obj, IPrintOemDriverPS *driver, std::string_view text) {
  DWORD done = 0;
  return SUCCEEDED(driver->DrvWriteSpoolBuf(obj, const_cast<char *>(text.data()), static_cast<DWORD>(text.size()),
                                            &done)) && done == text.size();
}

bool WriteFeatureCommands(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const ModelTables &t = Tables();
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  if (!t.model || !b) return false;
  bool ok = true;
  for (const qv::render::ModelCommandGroup &g : t.commands.begin_page) {
    std::string_view key = OptionKey(g.name, t.model, *b);
    if (key.empty()) continue;
    for (const qv::render::PageCommandRecord &r : g.records)
      if (r.name == key && !r.text.empty()) {
        // Texts are stored quoted with escapes; the command goes out on lines of its own.
        std::string text(r.text.size() + 1, '\0');
        text.resize(VmdUnescapeQuotedText(r.text, text.data(), r.text.size()));
        text += '\n';
        ok = Write(obj, driver, text) && ok;
        break;
      }
  }
  return ok;
}

}  // namespace

bool InjectAt(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index) {
  if (!obj || !driver) return false;
  if (index == PSINJECT_BEGINSTREAM) WriteJobHeader(obj, driver);
  if (index == PSINJECT_BEGINSETUP) return WriteFeatureCommands(obj, driver);
  if (index == PSINJECT_ENDSTREAM) WriteEndJobCommands(obj, driver);
  return true;
}

}  // namespace qv::ps
