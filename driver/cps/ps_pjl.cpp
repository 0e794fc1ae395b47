// The 2012 job's PJL: the plug-in's filler of the one PJL writer's PjlJob (the device object, the job's block,
// the plug-in's tables, the printer's device options) with a sink over the driver's DrvWriteSpoolBuf. The
// header goes out at the beginning of the stream, the end-job command at its end; an overlay-creation job
// writing into its form file gets neither.
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "auth_store.h"
#include "driver_job_id.h"
#include "job_encryption.h"
#include "pjl_header.h"
#include "ps_job_paper.h"
#include "ps_pjl.h"

namespace qv::ps {
namespace {

using qv::render::PjlJob;

constexpr size_t kDeviceOptionChoicesAt = 692;  // the option count, then each option's chosen value
static_assert(kDeviceOptionChoicesAt + sizeof(DeviceOptionSelections) <= kDeviceOptionBlockSize);

// Every byte of the header is inserted into the stream through the driver.
class SpoolSink final : public qv::render::ByteSink {
 public:
  SpoolSink(PDEVOBJ obj, IPrintOemDriverPS *driver) : obj_(obj), driver_(driver) {}
  void append(std::span<const uint8_t> bytes) override {
    if (bytes.empty()) return;
    DWORD done = 0;
    driver_->DrvWriteSpoolBuf(obj_, const_cast<uint8_t *>(bytes.data()), static_cast<DWORD>(bytes.size()), &done);
  }

 private:
  PDEVOBJ obj_;
  IPrintOemDriverPS *driver_;
};

const ModelInfo *PluginModel() { return Tables().model; }

// The job's inputs that live for the one call.
struct JobInputs {
  BYTE device_options[kDeviceOptionBlockSize] = {};
  BYTE interim[qv::render::kPjlInterimRecordSize] = {};
  UserAuthValues auth{};  // the stored authentication values, this job's own
};

// "DevOption": the printer's device-option block, taken only whole. A printer whose block was never stored
// has the model's default choices, as printer initialisation would store them; any other value that cannot
// be taken leaves the block zero.
void ReadDevOption(HANDLE printer, BYTE (&block)[kDeviceOptionBlockSize]) {
  BYTE value[kDeviceOptionBlockSize] = {};
  DWORD type = 0, needed = 0;
  if (!printer) return;
  DWORD got = GetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), &type, value, sizeof value, &needed);
  if (got == ERROR_SUCCESS && type == REG_BINARY && needed == sizeof value) {
    std::memcpy(block, value, sizeof value);
  } else if (got == ERROR_FILE_NOT_FOUND) {
    const DeviceOptionSelections &choices = Tables().default_option_choices;
    std::memcpy(block + kDeviceOptionChoicesAt, &choices, sizeof choices);
  }
}

// A text value of the printer's data in at most `bytes` bytes (terminator included); nothing when it is
// missing, of another type or larger.
std::optional<std::u16string> PrinterText(HANDLE printer, const char16_t *name, DWORD bytes) {
  std::vector<WCHAR> value(bytes / sizeof(WCHAR) + 1, 0);
  DWORD type = 0, needed = 0;
  if (!printer || GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE *>(value.data()),
                                  bytes, &needed) != ERROR_SUCCESS ||
      type != REG_SZ || needed > bytes)
    return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t *>(value.data()));
}

// The device-settings values the printer sheet stores: the host name (at most 16 characters, else none) and
// the charge number (at most four characters, in the ANSI code page).
void ReadDeviceSettingsTexts(HANDLE printer, PjlJob &job) {
  job.host_name = PrinterText(printer, u"Host", 17 * sizeof(WCHAR)).value_or(std::u16string());
  if (job.host_name.size() > 16) job.host_name.clear();
  std::optional<std::u16string> charge = PrinterText(printer, u"ChargeNumber", 10);
  job.access_number_known = charge && charge->size() <= 4;
  if (!job.access_number_known) return;
  char narrow[5] = {};
  WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(charge->c_str()), -1, narrow, sizeof narrow - 1, nullptr,
                      nullptr);
  job.access_number = narrow;
}

std::u16string DocumentName(const OemPsPdev &p) {
  WCHAR name[kOemPsDocNameChars + 1] = {};
  std::memcpy(name, reinterpret_cast<const BYTE *>(&p) + offsetof(OemPsPdev, szDocName), sizeof name);
  name[kOemPsDocNameChars] = 0;
  return std::u16string(name);
}

PjlJob PluginJob(PDEVOBJ obj, const OemPsPdev &p, JobInputs &in) {
  const ModelTables &t = Tables();
  PjlJob job;
  job.generation = qv::render::PjlGeneration::kPlugin2012;
  job.settings = static_cast<OEMDEV *>(obj->pOEMDM);
  job.public_collate = obj->pPublicDM && obj->pPublicDM->dmCollate == DMCOLLATE_TRUE;
  job.model = t.model;
  job.commands = &t.commands;
  job.printer = obj->hPrinter;
  job.job_id = p.dwJobId;
  job.last_job_id = p.dwJobId;
  job.document_name = DocumentName(p);
  char id[sizeof p.szDriverJobId];
  std::memcpy(id, p.szDriverJobId, sizeof id);
  job.driver_job_id.assign(id, strnlen(id, sizeof id - 1));
  ReadDeviceSettingsTexts(obj->hPrinter, job);
  ReadDevOption(obj->hPrinter, in.device_options);
  LoadOptionIdList(obj->hPrinter, in.device_options);
  job.device_options = in.device_options;
  job.device_option_list = t.device_options;
  if (ReadStoredAuthentication(obj->hPrinter, in.auth, in.interim)) job.stored_auth = &in.auth;
  job.interim_record = in.interim;
  qv::render::ReadInterimRecord(job, in.interim, sizeof in.interim);
  job.machine_encryption = t.model ? t.model->byMachineEncryption : 0;
  job.color_preset = t.colour_sets.empty() ? nullptr
                                           : qv::render::ChooseColorPreset(t.colour_sets.data(),
                                                                           job.settings->nColorMatch, job.generation);
  qv::render::FillPjlDeviceOptionFacts(job.facts, job.device_options, job.device_option_list);
  // The media and resolution rows, the printed paper, the binding and the print-position rule, as the render
  // core finds them; the paper's size is the plug-in's job paper.
  if (job.settings) {
    qv::render::FillPjlModelFacts(job.facts, *job.settings, t.model);
    LONG size[2] = {}, margins[4] = {};
    if (t.model && GetJobPaperSize(t.model, *job.settings, size, margins)) {
      job.facts.paper_width = size[0];
      job.facts.paper_length = size[1];
    }
    // The plug-in's paper key is the name of its job paper entry, not the entry's PCL XL command.
    if (const PaperSizeItem *paper = t.model ? GetJobPaperEntry(t.model, *job.settings) : nullptr)
      job.facts.printed_paper_command.assign(paper->head.szKey, strnlen(paper->head.szKey, sizeof paper->head.szKey));
  }
  if (t.model) {
    const ModelInfo &m = *t.model;
    job.facts.country_code = m.nLanguageId;
    // What the driver makes itself: booklets, image shift, covers, transparency interleaves, separator pages.
    for (size_t i = 0; LONG v : {m.BookletPrint, m.ImageShiftPrint, m.FCoverPrint, m.BCoverPrint, m.OHPPrint,
                                 m.SeparatePagePrintByDriver})
      job.facts.capability[i++] = static_cast<int>(v);
  }
  FillPjlValueServices(job.services, PluginModel);
  job.services.encrypt_pjl_value = EncryptPluginPjlValue;
  return job;
}

// Neither header nor end-job command goes into a form file.
void WritePjl(PDEVOBJ obj, IPrintOemDriverPS *driver, void (*write)(PjlJob &)) {
  const OemPsPdev *p = PdevOf(obj);
  if (!p || !obj->pOEMDM || !Tables().commands.loaded || CreationWrap(obj)) return;
  JobInputs in;
  SpoolSink sink(obj, driver);
  PjlJob job = PluginJob(obj, *p, in);
  job.sink = &sink;
  write(job);
}

}  // namespace

void LoadUserAuthSettings(PDEVOBJ obj) {
  auto *block = static_cast<OEMDEV *>(obj->pOEMDM);
  if (!block || !obj->hPrinter) return;
  // What the UI plug-in stored for the user (authentication, account track, secure print, output method,
  // copy protection) goes into the job's block; a value not stored leaves the block's own.
  const qv::auth::StorePlace place{obj->hPrinter, Tables().vendor.c_str()};
  qv::auth::AuthSettingsRecord record = qv::auth::FreshAuthSettings(block->nOutputMethod);
  qv::auth::CopyAuthSettingsFromPageData(&record, block);
  qv::auth::ReadAllAuthSettings(place, &record);
  qv::auth::ApplyAuthSettingsToPageData(block, &record);
  block->nOutputMethod = record.nOutputMethod;
  SecureZeroMemory(&record, sizeof record);
}

void WriteJobHeader(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  LoadUserAuthSettings(obj);
  if (OemPsPdev *p = PdevOf(obj)) {
    // The job's id (adapter address and time), kept for the header's DriverJobId, and the notification library
    // told that the job starts.
    CHAR id[kDriverJobIdBytes] = {};
    static_assert(sizeof id == sizeof p->szDriverJobId);
    if (MakeDriverJobIdText(id)) std::memcpy(p->szDriverJobId, id, sizeof id);
    std::memcpy(id, p->szDriverJobId, sizeof id);
    id[sizeof id - 1] = 0;
    CallPrintNotification(obj->hPrinter, id, OwnFolder() + u"VADOZE1R.DLL");
  }
  if (CreationWrap(obj)) return;
  // The device prints at most the model's number of copies of the job.
  const ModelInfo *m = Tables().model;
  if (obj->pPublicDM && m && m->nCopiesMax > 0 && obj->pPublicDM->dmCopies > m->nCopiesMax)
    obj->pPublicDM->dmCopies = m->nCopiesMax;
  WritePjl(obj, driver, qv::render::WritePjlJobHeader);
}

void WriteEndJobCommands(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  WritePjl(obj, driver, qv::render::WritePjlJobTrailer);
}

}  // namespace qv::ps
