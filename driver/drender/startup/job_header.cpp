// The device record's side of the PJL job header: the job values and model facts the header reads.
#include "job_header.h"

#include <cstring>

#include "model_hold.h"
#include "pjl/pjl_header.h"
#include "render_job.h"

// The job's text services (pjl/pjl_text.h, whose size constant clashes with the DEVMODE header's).
int WideToPjlText(const WCHAR *text, BOOL utf8, char *out, size_t room);
int GetUserNameText(HANDLE printer, char *out, size_t room, int kind, DWORD jobId);

namespace qv::render {
namespace {

template <typename Item>
const Item *FindByValue(const Item *list, LONG value) {
  // The list ends at the first entry with an empty key, not at a count. A null list or an unknown
  // value gives null, and of two entries with the same value the first wins.
  for (const Item *it = list; it != nullptr && it->head.szKey[0] != '\0'; ++it) {
    if (it->head.nValue == value) return it;
  }
  return nullptr;
}

// The bounded length lets a key fill its whole array without a terminating zero.
std::string KeyText(const char *key, size_t size) { return std::string(key, strnlen(key, size)); }

void FillDeviceFacts(RenderPDEV *pdev, const ModelInfo *model, PjlDeviceFacts &facts) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  // Without a model, the paper size and binding below stay at their defaults too, though they come
  // from the settings alone.
  if (model == nullptr) return;
  if (const ResolutionItem *r = FindByValue(model->pResolution, b.byResolution)) {
    facts.resolution_key = KeyText(r->head.szKey, sizeof r->head.szKey);
  }
  if (const CommandOptionItem *m = FindByValue(model->pMediaType, b.nMediaType)) {
    facts.media_type_key = KeyText(m->head.szKey, sizeof m->head.szKey);
  }
  if (const PaperSizeItem *p = FindByValue(model->pPaperSize, b.nPaperSize)) {
    facts.printed_paper_known = true;
    facts.printed_paper_command = KeyText(p->szCommand, sizeof p->szCommand);
  }
  // Three id ranges count as custom: 256 itself, ids with bit 0x1000 set, and 512 to 522. So 522
  // and 0x1005 are custom, 523 is not.
  facts.printed_paper_custom = b.nPaperSize == 256 || (b.nPaperSize & 0x1000) != 0 ||
                               (b.nPaperSize >= 512 && b.nPaperSize <= 522);
  facts.paper_width = b.sizPaper.cx;
  facts.paper_length = b.sizPaper.cy;
  facts.binding = b.nBinding;
}

// The header writer's view of the record, kept for the trailer.
PjlJob &PreparePjlJob(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  const RenderModelState *state = CurrentRenderModel();
  PjlJob &pjl = job.pjl;
  // Clearing the whole struct first keeps values of an earlier job out of this one. Sink, settings
  // and commands then point into the record and its job, so both must outlive the header's use.
  pjl = PjlJob{};
  pjl.sink = &job.sink;
  pjl.settings = &pdev->pDevMode->devmode.block;
  pjl.model = state ? state->model : nullptr;
  pjl.commands = &job.commands;
  pjl.printer = pdev->hPrinter;
  pjl.job_id = pdev->dwJobId;
  pjl.last_job_id = pdev->dwFallbackJobId;
  pjl.document_name = pdev->szDocName;
  pjl.device_options = reinterpret_cast<BYTE *>(&pdev->pDevMode->settings.Options);
  pjl.interim_record = pdev->interimRecord;
  pjl.job_retention_default = state ? state->job_retention_default : 0;
  pjl.services.wide_to_pjl_text = ::WideToPjlText;
  pjl.services.get_user_name_text = ::GetUserNameText;
  // Runs after the model is set above, because the facts are looked up in that model's lists.
  FillDeviceFacts(pdev, pjl.model, pjl.facts);
  return pjl;
}

}  // namespace

void LoadJobCommandTables(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  job.commands = LoadModelCommandTablesBeside(RenderModule());
  // The table lives inside the job's own command tables. It is null when they did not load, so
  // BeginPage never gets a pointer to unloaded lists.
  job.xl.begin_page_table = job.commands.loaded ? &job.commands.begin_page : nullptr;
}

void WriteJobHeader(RenderPDEV *pdev) { WritePjlJobHeader(PreparePjlJob(pdev)); }

void CarryJobHeaderState(RenderPDEV *from, RenderPDEV *to) {
  RenderJob &source = JobOf(from), &target = JobOf(to);
  // A null sink means no header was prepared on the source. The target is then left alone, and the
  // trailer prepares its own view if its sink is null as well.
  if (source.pjl.sink == nullptr) return;
  target.pjl = source.pjl;
  // The copy above still points at the source record's sink, settings, commands, options and
  // interim record. These lines aim them at the target's own, while what the header recorded stays
  // as copied.
  target.pjl.sink = &target.sink;
  target.pjl.settings = &to->pDevMode->devmode.block;
  target.pjl.commands = &target.commands;
  target.pjl.device_options = reinterpret_cast<BYTE *>(&to->pDevMode->settings.Options);
  target.pjl.interim_record = to->interimRecord;
}

void WriteJobTrailer(RenderPDEV *pdev) {
  RenderJob &job = JobOf(pdev);
  // The call fills the job's own view in place, so its returned reference is not needed. When a
  // header was written or carried over, the view is kept with what it recorded.
  if (job.pjl.sink == nullptr) PreparePjlJob(pdev);  // a job continued on a reset record
  WritePjlJobTrailer(job.pjl);
}

}  // namespace qv::render
