// The bridge between the device record and the header writer: what the header reads of the record, the
// model and the device options, and the calls into the render core's text and cipher functions.
#include "pjl_header_pdev.h"

#include "escape/private_escapes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "usb_port.h"
#include "chapter_pages.h"
#include "device_options.h"
#include "job_encryption.h"
#include "job_environment.h"
#include "job_environment_services.h"
#include "model/model_lookups.h"
#include "model_hold.h"
#include "paper_codes.h"
#include "paper_codes.h"
#include "password_cipher.h"
#include "pjl_header_user_values.h"
#include "pjl_interim.h"
#include "pjl_text.h"
#include "render_job.h"
#include "render_pdev.h"
#include "tray_table.h"
#include "user_key.h"

namespace qv::render {
namespace {

// The first two offsets count from the start of the device settings, the third from the start of
// the option block, so the automatic-acquisition word lies at 132 + 560 = 692 of the settings.
constexpr DWORD kDeviceOptionBlockAt = 132;  // in the device-settings part
constexpr DWORD kAccessNumberAt = 1219;
constexpr DWORD kAutoAcquisitionAt = 560;

// Guards the map, not the tables in it. Map entries stay in place while others come and go, so a
// pointer from CommandTablesOf holds until its own record's tables are replaced or freed.
std::mutex g_tables_lock;
std::map<const RenderPDEV *, ModelCommandTables> &Tables() {
  static std::map<const RenderPDEV *, ModelCommandTables> tables;
  return tables;
}

// Every stream byte of the header leaves through the record's writer.
class RecordSink final : public ByteSink {
 public:
  explicit RecordSink(RenderPDEV *pdev) : pdev_(pdev) {}
  void append(std::span<const uint8_t> bytes) override {
    WriteJobBytes(pdev_, bytes.data(), static_cast<DWORD>(bytes.size()));
  }

 private:
  RenderPDEV *pdev_;
};

// Returns a reference, so writes through it change the device record's own settings.
FullDevMode &WorkingRecord(RenderPDEV *pdev) { return pdev->pDevMode ? *pdev->pDevMode : pdev->fullDevMode; }
BYTE *DeviceSettingsBytes(FullDevMode &record) { return reinterpret_cast<BYTE *>(&record.settings); }

// Copying the bytes first spares the source any alignment need. The text ends at the first NUL, or
// fills the whole field when there is none.
std::u16string WideText(const BYTE *bytes, size_t chars) {
  std::u16string text(chars, u'\0');
  std::memcpy(text.data(), bytes, chars * 2);
  return text.substr(0, text.find(u'\0'));
}

// "Software\<vendor>\<driver>\<printer>[\<sub>]" with the printer name as the user's settings know it.
std::u16string UserPrinterPath(RenderPDEV *pdev, const char16_t *sub) {
  const RenderModelState *state = CurrentRenderModel();
  WCHAR driver[260] = {};
  // An empty path tells the callers that a name could not be had, and they then leave the registry
  // alone.
  if (!GetPrinterInfoItem(pdev->hPrinter, nullptr, driver, sizeof driver, kPrinterInfoDriverName)) return {};
  WCHAR printer[kJobPrinterNameChars] = {};
  if (qv::stores::ResolveCsrPrinterName(pdev->szPrinterName, nullptr, printer, kJobPrinterNameChars) != 0) return {};
  std::u16string path = u"Software\\";
  path += reinterpret_cast<const char16_t *>(state ? state->vendor_name : u"VELDRA QUORSEN");
  path += u"\\";
  path += reinterpret_cast<const char16_t *>(driver);
  path += u"\\";
  path += reinterpret_cast<const char16_t *>(printer);
  // `sub` brings its own leading backslash.
  if (sub) path += sub;
  return path;
}

void LoadJobOutputMethod(RenderPDEV *pdev, PjlJob &job) {
  std::u16string path = UserPrinterPath(pdev, u"\\OutputMethod");
  if (path.empty()) return;
  HKEY key = nullptr;
  bool created = false;
  // An existing key is tried first, so `created` is true only when the open failed and the
  // creating call gave the key. ReadJobOutputMethod is told which case it has.
  if (OpenJobUserKey(pdev->hPrinter, pdev->dwJobId, FALSE, path.c_str(), &key) != ERROR_SUCCESS) {
    if (OpenTokenUserKey(TRUE, path.c_str(), &key) != ERROR_SUCCESS) return;
    created = true;
  }
  ReadJobOutputMethod(job, key, created);
  RegCloseKey(key);
}

void LoadJobUserAuthValues(RenderPDEV *pdev, PjlJob &job) {
  std::u16string path = UserPrinterPath(pdev, nullptr);
  HKEY key = nullptr;
  // Nothing is created here: without a key the job keeps the values it has.
  if (path.empty() || OpenJobUserKey(pdev->hPrinter, pdev->dwJobId, FALSE, path.c_str(), &key) != ERROR_SUCCESS) return;
  ReadJobUserAuthValues(job, key);
  RegCloseKey(key);
}

// With automatic acquisition the user's stored device options replace the job's, except on a USB port.
void ApplyUserDeviceOptions(RenderPDEV *pdev, BYTE *block) {
  WORD automatic = 0;
  std::memcpy(&automatic, block + kAutoAcquisitionAt, sizeof automatic);
  if (!automatic) return;
  std::u16string path = UserPrinterPath(pdev, nullptr);
  HKEY key = nullptr;
  if (path.empty() || RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  BYTE copy[kUserDeviceOptionBlockSize];
  // Starts from the job's own block because the stored value may be shorter than 972 bytes; the
  // fields it does not reach then keep the job's options. The block itself changes only when the
  // read succeeded and the port is not USB.
  std::memcpy(copy, block, sizeof copy);
  if (ReadUserDeviceOptionBlock(copy, key) == 1 && !qv::auth::IsUsbPrinterPort(pdev->hPrinter)) std::memcpy(block, copy, sizeof copy);
  RegCloseKey(key);
}

}  // namespace

// The tables are loaded before SetModelCommandTables takes the lock, so reading the file does not
// hold up other records.
void LoadModelCommandTables(RenderPDEV *pdev) { SetModelCommandTables(pdev, LoadModelCommandTablesBeside(RenderModule())); }

void SetModelCommandTables(RenderPDEV *pdev, ModelCommandTables tables) {
  std::lock_guard lock(g_tables_lock);
  Tables()[pdev] = std::move(tables);
}

// Has to run before the record's memory is reused: the key is the bare address, and a new record
// at the same place would find the old tables.
void FreeModelCommandTables(RenderPDEV *pdev) {
  std::lock_guard lock(g_tables_lock);
  Tables().erase(pdev);
}

const ModelCommandTables *CommandTablesOf(const RenderPDEV *pdev) {
  std::lock_guard lock(g_tables_lock);
  auto it = Tables().find(pdev);
  return it == Tables().end() ? nullptr : &it->second;
}

PjlDeviceFacts ComputePjlDeviceFacts(const OEMDEV &s, const ModelInfo *model, const BYTE *block, const void *list) {
  PjlDeviceFacts f;
  // The index into the array is the capability type asked of the model.
  for (DWORD type = 0; type < f.capability.size(); ++type) f.capability[type] = ModelCapabilityValue(model, type);
  FillPjlModelFacts(f, s, model);
  FillPjlDeviceOptionFacts(f, block, list);
  return f;
}

// Builds a fresh view at each call. The settings and device options point into the record, so the
// job must not outlive it, and a change to the options stays in the record. The sink and the facts
// are left for the caller to set.
PjlJob PjlJobOf(RenderPDEV *pdev) {
  FullDevMode &record = WorkingRecord(pdev);
  const RenderModelState *state = CurrentRenderModel();
  PjlJob job;
  job.settings = &record.devmode.block;
  job.public_collate = record.devmode.dm.dmCollate == DMCOLLATE_TRUE;
  job.model = state ? state->model : nullptr;
  job.job_retention_default = state ? state->job_retention_default : 0;
  job.commands = CommandTablesOf(pdev);
  job.color_preset = ChooseColorPreset(pdev->pColorModeCommands, record.devmode.block.nColorMatch);
  job.printer = pdev->hPrinter;
  job.job_id = pdev->dwJobId;
  job.last_job_id = pdev->dwFallbackJobId;
  job.document_name = reinterpret_cast<const char16_t *>(pdev->szDocName);
  // The length stops one short of the array, keeping its last byte for the terminator; the access
  // number below is bounded the same way by the end of the settings.
  job.driver_job_id.assign(pdev->szDriverJobId, strnlen(pdev->szDriverJobId, sizeof pdev->szDriverJobId - 1));
  job.host_name = WideText(DeviceSettingsBytes(record) + kDeviceSettingsHostNameAt, kDeviceSettingsHostNameChars);
  const char *access = reinterpret_cast<const char *>(DeviceSettingsBytes(record) + kAccessNumberAt);
  job.access_number.assign(access, strnlen(access, kDeviceSettingsSize - kAccessNumberAt - 1));
  job.device_options = DeviceSettingsBytes(record) + kDeviceOptionBlockAt;
  // The render core's own list: the settings library's process list lives in another module.
  job.device_option_list = state ? state->device_options : nullptr;
  job.interim_record = pdev->interimRecord;
  job.inter_sheet_entries = KeptChapterEntries(pdev, &job.inter_sheet_count);
  KeptJobDate(pdev, &job.today);
  job.machine_encryption = job.model ? job.model->byMachineEncryption : 0;
  FillPjlValueServices(job.services);
  return job;
}

bool PrinterCollates(RenderPDEV *pdev) {
  PjlJob job = PjlJobOf(pdev);
  // The model is tested first, so the facts are worked out only for a model that collates.
  return job.model != nullptr && job.model->Collate != 0 &&
         ComputePjlDeviceFacts(*job.settings, job.model, job.device_options, job.device_option_list).has_storage;
}

void WritePjlJobHeader(RenderPDEV *pdev) {
  if (!pdev || !pdev->pJob) return;
  RecordSink sink(pdev);
  PjlJob job = PjlJobOf(pdev);
  job.sink = &sink;
  // This has to come before the facts are computed, since they are read from the same option
  // block.
  ApplyUserDeviceOptions(pdev, job.device_options);
  LoadJobOutputMethod(pdev, job);
  LoadJobUserAuthValues(pdev, job);
  // Read after the user's stored values, so whatever it sets stands over theirs.
  if (job.interim_record) ReadInterimRecord(job, job.interim_record, kInterimRecordBytes);
  job.facts = ComputePjlDeviceFacts(*job.settings, job.model, job.device_options, job.device_option_list);
  // Stores the job id text back in the record, where PjlJobOf finds it again for the trailer.
  // Clearing first and copying at most size minus one keeps it terminated, and a longer text is
  // cut.
  std::memset(pdev->szDriverJobId, 0, sizeof pdev->szDriverJobId);
  std::memcpy(pdev->szDriverJobId, job.driver_job_id.data(), std::min(job.driver_job_id.size(), sizeof pdev->szDriverJobId - 1));
  WritePjlJobHeader(job);
}

void WritePjlJobTrailer(RenderPDEV *pdev) {
  if (!pdev || !pdev->pJob) return;
  RecordSink sink(pdev);
  // The job is built anew from the record, without the user's registry values or the facts being
  // loaded again. Options that the header step replaced are still seen, because they were written
  // into the record.
  PjlJob job = PjlJobOf(pdev);
  job.sink = &sink;
  WritePjlJobTrailer(job);
}

}  // namespace qv::render
