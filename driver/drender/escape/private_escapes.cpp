/*
 * Answers a job's private escapes through one table. HandlePrivateEscape finds the code, checks
 * both buffers against the sizes in the table and the moment against the job's progress, and only
 * then calls the handler, so a handler can read its fixed input without testing it again. Handlers
 * work on the device record, its settings block and options, and the job's escape state; each one
 * that changes the settings block renews the checksum last. CarryOverEscapeState moves this state
 * to another device record, and EndEscapeJob releases it at the end.
 */
#include "private_escapes.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "block_check.h"
#include "device_options.h"
#include "entry_points.h"
#include "job_framing.h"
#include "model_hold.h"
#include "oemdev_block.h"
#include "record/overlay_form.h"
#include "record/page_settings.h"
#include "record/tab_pages.h"
#include "render_job.h"
#include "settings_helpers.h"
#include "setting_forward.h"
#include "text/downloaded_fonts.h"
#include "xl_encoder.h"
#include "xl_graphics.h"
#include "xl_path.h"

namespace qv::render {
namespace {

// When an escape may act in the job's stream.
enum class When : uint8_t {
  kAny,
  kBeforeFirstPage,  // the UI driver's document-start values: the job header and the first page use them;
                     // suppression too, since a stream already begun cannot be taken back
  kInPage,           // writes into the page being drawn
  kInSession,        // writes between the job's stream header and its end
  kBetweenPages,     // in the session, outside a page
};

// One escape on its way to its handler. A null buffer is always paired with a size of 0, so a
// handler with optional buffers may go by either.
struct Call {
  RenderPDEV *pdev;
  ULONG code;
  ULONG cjIn;
  const BYTE *in;
  ULONG cjOut;
  BYTE *out;
};

using Handler = ULONG (*)(Call &);

// The sizes are minimums: longer buffers pass, and 0 means that the buffer may be missing, in
// which case the handler must test it.
struct EscapeCode {
  ULONG code;
  ULONG in;   // input bytes needed
  ULONG out;  // output bytes needed
  When when;
  Handler handler;
};

// Goes through pDevMode, the working record, which is not always the one embedded in the device
// record.
OEMDEV &Block(RenderPDEV *pdev) { return pdev->pDevMode->devmode.block; }
DeviceOptionBlock &Options(RenderPDEV *pdev) { return pdev->pDevMode->settings.Options; }

// Escape buffers come with no promise of alignment, so values are copied out rather than read
// through a cast pointer.
template <typename T>
T Read(const BYTE *bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <typename T>
void Write(BYTE *bytes, T value) {
  std::memcpy(bytes, &value, sizeof value);
}

bool InPage(RenderPDEV *pdev) { return (JobOf(pdev).out.flags & kOutPageBegun) != 0; }

// Both are needed: the stream has to be open and the job's header has to be written already.
bool InSession(RenderPDEV *pdev) {
  return pdev->bStreamOpened != 0 && (JobOf(pdev).out.flags & kOutJobBegun) != 0;
}

bool Allowed(RenderPDEV *pdev, When when) {
  switch (when) {
    case When::kAny: return true;
    // Once the page count has left 0, the values the first page was built from can no longer be
    // changed.
    case When::kBeforeFirstPage: return pdev->nDocPage == 0;
    case When::kInPage: return InPage(pdev);
    case When::kInSession: return InSession(pdev);
    case When::kBetweenPages: return InSession(pdev) && !InPage(pdev);
  }
  // Reached only by a value outside the enumeration, which is refused.
  return false;
}

// ---- The device-record copies ----

// The password fields of a block and of a device-option block, as {bytes, size, length}.
struct SecretField {
  BYTE *bytes;
  size_t size;
  SHORT *length;
};

// The one list of the block's password fields. Stripping copies, keeping the job's own passwords
// and carrying them over all walk it, so a field added here is covered by all three. The order
// must be the same on each walk, because two blocks are paired by position.
template <typename F>
void ForEachBlockSecret(OEMDEV &b, F &&f) {
  f(SecretField{b.UserPass, sizeof b.UserPass, &b.nUserPassLen});
  f(SecretField{b.DepartmentPass, sizeof b.DepartmentPass, &b.nDepartmentPassLen});
  f(SecretField{b.SecurePrintPass, sizeof b.SecurePrintPass, &b.nSecurePrintPassLen});
  f(SecretField{b.PassCopyPass, sizeof b.PassCopyPass, &b.nPassCopyPassLen});
  f(SecretField{b.ExpenseCodePass, sizeof b.ExpenseCodePass, &b.nExpenseCodePassLen});
}

// Both conditions must hold: a length of 0 with bytes left in the field, or a length with zero
// bytes, still counts as a password.
bool SecretEmpty(const BYTE *bytes, size_t size, SHORT length) {
  return length == 0 && std::all_of(bytes, bytes + size, [](BYTE c) { return c == 0; });
}

// A copy handed out holds neither a pointer or handle of ours nor a password: the form slot says only
// whether a form file was handed over, and the blocks' checksums are made again.
void StripRecordCopy(RenderPDEV *pdev, RenderPDEV &copy) {
  // Read from the job itself, because the copy loses its job pointer below.
  bool has_form = JobOf(pdev).escapes.form_file != INVALID_HANDLE_VALUE;
  copy.pDevMode = nullptr;
  copy.hPrinter = nullptr;
  copy.hdev = nullptr;
  copy.hpalDefault = nullptr;
  copy.hsurf = nullptr;
  copy.hFontModule = nullptr;
  copy.pSelf = nullptr;
  copy.pWorkBlock = nullptr;
  std::fill(std::begin(copy.apRegion), std::end(copy.apRegion), nullptr);
  copy.pJob = nullptr;
  copy.pColorModeCommands = nullptr;
  // The value 1 is only a mark for the receiver and can't be used as a handle.
  copy.hOverlayForm = has_form ? reinterpret_cast<HANDLE>(1) : INVALID_HANDLE_VALUE;
  std::memset(copy.interimRecord, 0, sizeof copy.interimRecord);
  OEMDEV &b = copy.fullDevMode.devmode.block;
  ForEachBlockSecret(b, [](SecretField f) {
    std::memset(f.bytes, 0, f.size);
    *f.length = 0;
  });
  // Comes after the wipe, since clearing the passwords changes the bytes of the block.
  UpdateOEMDevChecksum(&b);
  DeviceOptionBlock &o = copy.fullDevMode.settings.Options;
  std::memset(o.EncryptionPass, 0, sizeof o.EncryptionPass);
  o.nEncryptionPassLen = 0;
}

// The working record is the record's own (pDevMode points at it); the copy takes the current one.
void CopyRecord(RenderPDEV *pdev, BYTE *out) {
  auto *copy = reinterpret_cast<RenderPDEV *>(out);
  std::memcpy(out, pdev, sizeof(RenderPDEV));
  // With a separate working record, the embedded one copied just before may be out of date and is
  // overwritten. Stripping has to come last, or this copy would bring the passwords back.
  if (pdev->pDevMode != &pdev->fullDevMode) std::memcpy(&copy->fullDevMode, pdev->pDevMode, sizeof(FullDevMode));
  StripRecordCopy(pdev, *copy);
}

ULONG GetJobBlock(Call &c) {
  CopyRecord(c.pdev, c.out);
  return 1;
}

// The same copy as GetJobBlock, but with the settings of the first recorded page laid over it.
// Only the copy changes, and it needs a second checksum because StripRecordCopy made one before
// these settings went in. Without recorded pages the two escapes answer alike.
ULONG GetJobBlockPage(Call &c) {
  CopyRecord(c.pdev, c.out);
  const auto &records = JobOf(c.pdev).recording.records;
  if (!records.empty()) {
    auto *copy = reinterpret_cast<RenderPDEV *>(c.out);
    PageSettings settings;
    std::memcpy(&settings, records.front().settings, sizeof settings);
    ApplyPageSettings(copy->fullDevMode.devmode.block, settings);
    UpdateOEMDevChecksum(&copy->fullDevMode.devmode.block);
  }
  return 1;
}

// Writes a single byte: 1 when nOrientation is 2, otherwise 0.
ULONG GetSheetOrientation(Call &c) {
  c.out[0] = Block(c.pdev).nOrientation == 2 ? 1 : 0;
  return 1;
}

ULONG GetPageRecord(Call &c) {
  SHORT index = Read<SHORT>(c.in);
  const auto &records = JobOf(c.pdev).recording.records;
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return 0;
  // Works on a copy, so clearing the store pointer leaves the job's own record intact.
  PageRecord record = records[static_cast<size_t>(index)];
  record.store = nullptr;  // the store is ours
  std::memcpy(c.out, &record, sizeof record);
  return 1;
}

// ---- Flags and values ----

ULONG SetCopyCount(Call &c) {
  // The table asks for neither buffer, so both are optional: with input the count is set, with
  // output the resulting count is reported, and with both the caller sees what its value became.
  if (c.in != nullptr && c.cjIn >= 4) {
    LONG copies = Read<LONG>(c.in);
    const ModelInfo *model = CurrentModelInfo();
    LONG lo = model && model->nCopiesMin > 0 ? model->nCopiesMin : 1;
    LONG hi = model && model->nCopiesMax > 0 ? model->nCopiesMax : 1;
    // The value is pulled into the model's range rather than refused: with limits of 1 and 99, 150
    // becomes 99 and 0 becomes 1. Without a model both limits are 1. The inner max keeps the upper
    // limit from falling below the lower one, which clamp does not allow.
    c.pdev->nCopies = std::clamp(copies, lo, std::max(lo, hi));
  }
  if (c.out != nullptr && c.cjOut >= 4) Write<LONG>(c.out, c.pdev->nCopies);
  return 1;
}

ULONG SetUiDrawing(Call &c) {
  c.pdev->bUiDrawing = Read<DWORD>(c.in);
  return 1;
}

// Maps a code to the field it sets. A code routed to SetJobFlag in the table also needs a case
// here, or the escape answers 0.
DWORD *FlagOf(EscapeJobState &e, ULONG code) {
  switch (code) {
    case 0x20002: return &e.tabs.tab_page;
    case 0x20004: return &e.kept_value;
    case 0x20011: return &e.tabs.proc_pending;
    case 0x20012: return &e.tabs.proc_defined;
    case 0x20013: return &e.tabs.post_defined;
    case 0x20014: return &e.tabs.captured_pending;
    default: return nullptr;
  }
}

ULONG SetJobFlag(Call &c) {
  DWORD *flag = FlagOf(JobOf(c.pdev).escapes, c.code);
  if (flag == nullptr) return 0;
  *flag = Read<DWORD>(c.in);
  return 1;
}

// Two flags are kept in step: the one in the device record answers QuerySuppressed and survives a
// carry-over, the one in the output state belongs to the stream. No escape in the table clears
// them again.
ULONG SuppressOutput(Call &c) {
  c.pdev->bOutputSuppressed = 1;
  JobOf(c.pdev).out.suppress = true;
  return 1;
}

// Reports exactly 1 or 0, whatever nonzero value the flag holds.
ULONG QuerySuppressed(Call &c) {
  Write<LONG>(c.out, c.pdev->bOutputSuppressed ? 1 : 0);
  return 1;
}

ULONG CancelReplay(Call &c) {
  c.pdev->bReplayCancelled = 1;
  return 1;
}

ULONG Nothing(Call &) { return 1; }

// The table requires input of the full field size, so the copy stays within it. The last byte is
// then overwritten, so text filling the whole field loses its final character but is terminated.
ULONG SetDriverJobId(Call &c) {
  std::memcpy(c.pdev->szDriverJobId, c.in, sizeof c.pdev->szDriverJobId);
  c.pdev->szDriverJobId[sizeof c.pdev->szDriverJobId - 1] = '\0';
  return 1;
}

ULONG SetJobDate(Call &c) {
  // All eight characters must be digits before anything is stored, so a refused value leaves the
  // earlier date in place.
  if (!std::all_of(c.in, c.in + 8, [](BYTE ch) { return ch >= '0' && ch <= '9'; })) return 0;
  std::memcpy(c.pdev->szJobDate, c.in, 8);
  c.pdev->szJobDate[8] = '\0';
  return 1;
}

// ---- Stream writers ----

ULONG SetPageOrigin(Call &c) {
  XLWriterState &xl = JobOf(c.pdev).xl;
  // Two signed 16-bit values, x and then y. They go into the state first because XLSetPageOrigin
  // is given nothing but the state.
  xl.page.origin_x = Read<int16_t>(c.in);
  xl.page.origin_y = Read<int16_t>(c.in + 2);
  XLSetPageOrigin(xl);
  return 1;
}

ULONG WriteOperator(Call &c) {
  XLWriterState &xl = JobOf(c.pdev).xl;
  if (c.code == 0x30002) {
    WriteStreamBytes(xl, XLBytes().op(xl::kSetPageDefaultCTM));
  } else {
    XLSetClipToPage(xl);
  }
  return 1;
}

// Writes nothing to the stream. With the clip unknown and its path emptied, the next clip can't be
// taken for the one in force and is written again.
ULONG ClearPageCaches(Call &c) {
  RenderJob &job = JobOf(c.pdev);
  job.draw.clip_kind = ClipKind::kUnknown;
  job.draw.clip_path.clear();
  c.pdev->bPageHasDrawing = 0;
  return 1;
}

ULONG ResetGraphics(Call &c) {
  ResetGraphicsState(c.pdev);
  return 1;
}

ULONG DiscardFonts(Call &c) {
  RenderJob &job = JobOf(c.pdev);
  DiscardDownloadedFonts(job.xl, job.text.fonts);
  return 1;
}

// ---- Captured streams and tab pages ----

ULONG BeginStreamCaptureEscape(Call &c) { return BeginStreamCapture(c.pdev) ? 1 : 0; }

// The stream's name ends inside the input.
ULONG EndStreamCaptureEscape(Call &c) {
  // The search stops at the end of the input. A length equal to the input size means that no
  // terminator was found, and the escape is refused.
  size_t length = strnlen(reinterpret_cast<const char *>(c.in), c.cjIn);
  if (length == c.cjIn) return 0;
  return EndStreamCapture(c.pdev, std::string_view(reinterpret_cast<const char *>(c.in), length)) ? 1 : 0;
}

// Pages written now land in the spooler before a recording job's replayed sheets: such a job takes its tab
// pages captured.
ULONG TabProcPost(Call &c) {
  if (c.pdev->bRecording) return 0;
  return WriteTabProcPost(c.pdev) ? 1 : 0;
}

// A captured tab page may begin inside a page or in a recording job. One written directly needs to
// be outside a page and in a job that does not record.
ULONG BeginTab(Call &c) {
  bool captured = JobOf(c.pdev).escapes.tabs.captured_pending != 0;
  if (!captured && (InPage(c.pdev) || c.pdev->bRecording)) return 0;
  return BeginTabPage(c.pdev) ? 1 : 0;
}

ULONG EndTab(Call &c) { return EndTabPage(c.pdev) ? 1 : 0; }

ULONG AppendPending(Call &c) {
  AppendPendingToLastPage(c.pdev);
  return 1;
}

// ---- Chapter table and tab marks ----

// Texts of the table end inside their fields in the kept copy.
void TerminateChapterTexts(std::vector<BYTE> &table, DWORD count) {
  // Here at is a byte offset and chars counts the terminator too. A text of 33 characters at the
  // start of an entry gets its zero at byte 64, one of 193 characters at 86 gets it at 86 + 384 =
  // 470.
  auto end_text = [&](size_t at, size_t chars) { Write<WCHAR>(table.data() + at + 2 * (chars - 1), 0); };
  end_text(0, 17);
  for (DWORD i = 0; i < count; ++i) {
    size_t entry = kChapterHeaderSize + size_t{i} * kChapterEntrySize;
    end_text(entry + 0, 33);
    end_text(entry + 86, 193);
  }
}

ULONG SetChapterTable(Call &c) {
  DWORD count = Read<DWORD>(c.in + kChapterCountAt);
  // The count comes from the caller, so it is limited first; the size is then computed in 64 bits
  // and compared with the input really given. Input beyond the last entry is ignored.
  if (count > kMaxChapterEntries) return 0;
  uint64_t size = kChapterHeaderSize + uint64_t{count} * kChapterEntrySize;
  if (size > c.cjIn) return 0;
  EscapeJobState &e = JobOf(c.pdev).escapes;
  // The new table is built completely before it replaces the old one, so when memory runs out the
  // escape answers 0 and the earlier table and count still stand. The exception must not leave the
  // handler.
  try {
    std::vector<BYTE> table(c.in, c.in + size);
    TerminateChapterTexts(table, count);
    e.chapter_table = std::move(table);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  e.chapter_count = count;
  return 1;
}

// Tells whether a table is kept, not whether it has entries: one with a count of 0 still holds its
// header and answers 1.
ULONG QueryChapterTable(Call &c) {
  Write<DWORD>(c.out, JobOf(c.pdev).escapes.chapter_table.empty() ? 0 : 1);
  return 1;
}

ULONG SetPageTabMark(Call &c) {
  DWORD index = Read<DWORD>(c.in);
  BYTE mark = c.in[4];
  RecordingState &rec = JobOf(c.pdev).recording;
  // An index among the recorded pages changes that page. Any other index goes to the current
  // recording settings.
  if (index < rec.records.size()) {
    // The recorded settings are plain bytes, so the field is reached by its offset.
    rec.records[index].settings[offsetof(PageSettings, tabMark)] = mark;
  } else {
    rec.settings.tabMark = mark;
  }
  return 1;
}

// ---- Authentication, settings and device options ----

ULONG SetCompanyUser(Call &c) {
  AuthSettingsRecord record;
  std::memcpy(&record, c.in, sizeof record);
  OEMDEV &b = Block(c.pdev);
  // The output method is assigned after this call, so the record's value is the one that stays.
  ApplyAuthSettingsToPageData(&b, &record);
  b.nOutputMethod = record.nOutputMethod;
  UpdateOEMDevChecksum(&b);
  return 1;
}

// The copy the UI driver got had no passwords: a block or option block it sends back keeps the job's own
// where its password is empty.
void KeepJobSecrets(OEMDEV &incoming, OEMDEV &job) {
  // The collected entries point into the job's block and hold no copies, so that block must stay
  // unchanged until the second walk is done. A password that did arrive is kept as sent.
  std::vector<SecretField> own;
  ForEachBlockSecret(job, [&](SecretField f) { own.push_back(f); });
  size_t i = 0;
  ForEachBlockSecret(incoming, [&](SecretField f) {
    const SecretField &j = own[i++];
    if (SecretEmpty(f.bytes, f.size, *f.length)) {
      std::memcpy(f.bytes, j.bytes, f.size);
      *f.length = *j.length;
    }
  });
}

ULONG SetPrivateSettings(Call &c) {
  OEMDEV &job = Block(c.pdev);
  // The incoming bytes are compared with the job's present block, so this must come before
  // anything is replaced.
  if (!CheckOuterBlock(std::span(c.in, kOEMDevSize), job, CurrentModelInfo(), JobOf(c.pdev).text.device_fonts.entries.size()))
    return 0;
  OEMDEV incoming;
  std::memcpy(&incoming, c.in, sizeof incoming);
  // Has to precede the assignment, which overwrites the passwords it copies from. The checksum
  // comes last because the kept passwords altered the block.
  KeepJobSecrets(incoming, job);
  job = incoming;
  UpdateOEMDevChecksum(&job);
  return 1;
}

// Whether the spooler says the job was submitted from a computer other than this one.
bool IsJobFromAnotherMachine(RenderPDEV *pdev) {
  // Each failure on the way, from a missing job id to an unreadable computer name, answers false,
  // so in doubt the job counts as local.
  if (pdev->dwJobId == 0) return false;
  DWORD needed = 0;
  // Called without a buffer only to learn the size. The strings lie behind the structure in the
  // same buffer, so the size is more than that of the structure alone.
  GetJobW(pdev->hPrinter, pdev->dwJobId, 1, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_1W)) return false;
  std::vector<BYTE> info(needed);
  if (!GetJobW(pdev->hPrinter, pdev->dwJobId, 1, info.data(), needed, &needed)) return false;
  const WCHAR *machine = reinterpret_cast<const JOB_INFO_1W *>(info.data())->pMachineName;
  if (machine == nullptr || machine[0] == u'\0') return false;
  while (*machine == u'\\') ++machine;
  WCHAR own[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(own, &length)) return false;
  // Leading backslashes are gone by now, and case is ignored, so \\Alpha matches ALPHA. The
  // invariant locale keeps the result independent of the user's language.
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, machine, -1, own, -1) != CSTR_EQUAL;
}

// Escapes 0x30014 and 0x30015 serve an older UI driver's case: a system before 6.0, a printer connection
// or a job submitted from another machine.
bool IsLegacyJob(RenderPDEV *pdev) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  bool old_system = GetVersionExW(&version) && version.dwMajorVersion < 6;
  return old_system || IsPrinterConnection(pdev->hPrinter) || IsJobFromAnotherMachine(pdev);
}

// True needs both the model's support and the job's own option. It also guarantees that there is a
// model, which both callers rely on when they use their model pointer without testing it.
bool JobSpoolsEmf(RenderPDEV *pdev) {
  const ModelInfo *model = CurrentModelInfo();
  return model != nullptr && model->EMFSpool != 0 && Options(pdev).EMFSpool != 0;
}

ULONG SetLegacySettings(Call &c) {
  OEMDEV &job = Block(c.pdev);
  const ModelInfo *model = CurrentModelInfo();
  // JobSpoolsEmf must stand before the model's fields in this condition, because it is what rules
  // out a null model.
  if (!IsLegacyJob(c.pdev) || !JobSpoolsEmf(c.pdev) || model->CopyProtect != 2 || !job.bCopyProtect ||
      job.nCSE_CopyProtectOp != 2)
    return 0;
  if (!CheckOuterBlock(std::span(c.in, kOEMDevSize), job, model, JobOf(c.pdev).text.device_fonts.entries.size()))
    return 0;
  // The whole block has to pass the check, yet only this one byte is taken from it.
  job.bCopyProtect = c.in[offsetof(OEMDEV, bCopyProtect)];
  UpdateOEMDevChecksum(&job);
  return 1;
}

// A feature's position in the process list is also its index in the block's Option array. A match
// at position 64 or later has no slot there and is reported as not found.
int OptionPosition(const DeviceOptionFeature *list, const char *option) {
  int i = 0;
  for (const DeviceOptionFeature *f = list; f != nullptr && f->szKey[0] != '\0'; ++f, ++i)
    if (std::strcmp(f->szKey, option) == 0) return i < static_cast<int>(kMaxDeviceOptions) ? i : -1;
  return -1;
}

bool SetDeviceOptionByName(DeviceOptionBlock &block, const char *option, const char *value) {
  const DeviceOptionFeature *list = ProcessDeviceOptionList();
  int at = OptionPosition(list, option);
  if (at < 0) return false;
  LONG n = 0;
  // What is stored is the value's position in its list, so the third value is kept as 2. An
  // unknown option or value leaves the block unchanged.
  for (const OptionItem *v = list[at].pValues; v != nullptr && v->head.szKey[0] != '\0'; ++v, ++n) {
    if (std::strcmp(v->head.szKey, value) == 0) {
      block.Option[at] = static_cast<DWORD>(n);
      return true;
    }
  }
  return false;
}

ULONG DisableDeviceAuth(Call &c) {
  const ModelInfo *model = CurrentModelInfo();
  // After this test the model pointer can be used below. The escape answers 0 on each path, also
  // when it has changed the options.
  if (!IsLegacyJob(c.pdev) || !JobSpoolsEmf(c.pdev)) return 0;
  DeviceOptionBlock &o = Options(c.pdev);
  if (model->UserAuthentication) SetDeviceOptionByName(o, "DevUserAuthentication", "DevUserAuthentic_Dis");
  if (model->AccountTrackSetting) SetDeviceOptionByName(o, "DevAccountTrack", "DevAccountTrack_Dis");
  if (model->VerifyAuthentic) o.nDeviceWord962 = 0;
  o.nDeviceWord964 = 0;
  return 0;
}

bool IsOptionValue(const DeviceOptionBlock &block, const char *option, const char *value) {
  const DeviceOptionFeature *list = ProcessDeviceOptionList();
  int at = OptionPosition(list, option);
  if (at < 0) return false;
  LONG n = 0;
  // Walks to the chosen index and compares the key found there. An index past the end of the list
  // matches nothing and gives false.
  for (const OptionItem *v = list[at].pValues; v != nullptr && v->head.szKey[0] != '\0'; ++v, ++n)
    if (n == static_cast<LONG>(block.Option[at])) return std::strcmp(v->head.szKey, value) == 0;
  return false;
}

// A replacement never switches off what the job's authentication asks of the printer.
void KeepJobAuthentication(DeviceOptionBlock &incoming, const DeviceOptionBlock &job) {
  const DeviceOptionFeature *list = ProcessDeviceOptionList();
  for (auto [option, off] : {std::pair{"DevUserAuthentication", "DevUserAuthentic_Dis"},
                             std::pair{"DevAccountTrack", "DevAccountTrack_Dis"}}) {
    int at = OptionPosition(list, option);
    // Restores the job's choice only when the job had the feature on and the replacement turns it
    // off. Changing from one active value to another is let through.
    if (at >= 0 && !IsOptionValue(job, option, off) && IsOptionValue(incoming, option, off))
      incoming.Option[at] = job.Option[at];
  }
  // The same rule for the two words: zero does not replace a nonzero value, while a different
  // nonzero value does.
  if (job.nDeviceWord962 != 0 && incoming.nDeviceWord962 == 0) incoming.nDeviceWord962 = job.nDeviceWord962;
  if (job.nDeviceWord964 != 0 && incoming.nDeviceWord964 == 0) incoming.nDeviceWord964 = job.nDeviceWord964;
  if (SecretEmpty(incoming.EncryptionPass, sizeof incoming.EncryptionPass, incoming.nEncryptionPassLen)) {
    std::memcpy(incoming.EncryptionPass, job.EncryptionPass, sizeof incoming.EncryptionPass);
    incoming.nEncryptionPassLen = job.nEncryptionPassLen;
  }
}

ULONG SetDeviceOptions(Call &c) {
  DeviceOptionBlock incoming;
  std::memcpy(&incoming, c.in, sizeof incoming);
  // The range check comes before the merge, so a refused block leaves the job's options as they
  // were.
  if (!CheckDeviceOptionRanges(incoming, ProcessDeviceOptionList())) return 0;
  // Must run before the assignment, while the job's old options are still there to be kept.
  KeepJobAuthentication(incoming, Options(c.pdev));
  Options(c.pdev) = incoming;
  return 1;
}

ULONG SetInterimUi(Call &c) {
  std::memcpy(c.pdev->interimRecord, c.in, sizeof c.pdev->interimRecord);
  return 1;
}

// ---- The overlay form file ----

bool IsOwnFile(RenderPDEV *pdev, HANDLE h) {
  // Compares handle values with the files of the two page stores. The form check moves the file
  // position, which would disturb a store in use.
  const RecordingState &rec = JobOf(pdev).recording;
  for (const PageStore *store : {rec.current, rec.pages})
    if (store != nullptr && store->file != INVALID_HANDLE_VALUE && store->file == h) return true;
  return false;
}

// The file starts with a version-2 form header; the duplicate is left just past it. A file that is not a
// form keeps its position: the handle may be anyone's.
bool HasFormHeader(HANDLE file) {
  LARGE_INTEGER size{}, zero{}, was{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < kFormHeaderSize) return false;
  // The position is saved because a duplicated handle shares it with the original: moving one
  // moves the other in the caller's hands.
  if (!SetFilePointerEx(file, zero, &was, FILE_CURRENT)) return false;
  BYTE head[8] = {};
  DWORD got = 0;
  // All parts must hold: eight bytes read, the mark VFO1, the version 2 and a header size equal to
  // kFormHeaderSize.
  bool ok = SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && ReadFile(file, head, sizeof head, &got, nullptr) &&
            got == sizeof head && std::memcmp(head, "VFO1", 4) == 0 && Read<WORD>(head + 4) == 2 &&
            Read<WORD>(head + 6) == kFormHeaderSize;
  LARGE_INTEGER past{};
  past.QuadPart = kFormHeaderSize;
  if (ok) return SetFilePointerEx(file, past, nullptr, FILE_BEGIN) != FALSE;
  // Puts the shared position back, so the caller's file is as it was.
  SetFilePointerEx(file, was, nullptr, FILE_BEGIN);
  return false;
}

ULONG SetFormFile(Call &c) {
  EscapeJobState &e = JobOf(c.pdev).escapes;
  HANDLE given = Read<HANDLE>(c.in);
  const RenderModelState *model = CurrentRenderModel();
  // Refuses a job that makes no overlay form, a second file for the same job, an empty handle and
  // the job's own page files, all before anything is duplicated.
  if (!CreatesOverlayForm(model ? model->model : nullptr, Block(c.pdev)) || e.form_given || given == nullptr || given == INVALID_HANDLE_VALUE ||
      IsOwnFile(c.pdev, given))
    return 0;
  HANDLE mine = nullptr;
  // The job gets a handle of its own, so the caller may close the given one at any time and the
  // job can close this one without touching it.
  if (!DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &mine, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return 0;
  if (!HasFormHeader(mine)) {
    CloseHandle(mine);
    return 0;
  }
  // The escape state owns the handle and closes it; the device record holds the same value only
  // for use and must not close it too.
  e.form_file = mine;
  e.form_given = true;
  c.pdev->hOverlayForm = mine;
  return 1;
}

// ---- The table ----

ULONG QuerySupport(Call &c) { return IsPrivateEscapeSupported(Read<DWORD>(c.in)) ? 1 : 0; }

ULONG ForwardSetting(Call &c) {
  // The error message escape is exempt because its input may be as short as 4 bytes and holds no
  // pair of strings.
  if (c.code != kEscGetErrorMsg) {
    // Both strings end inside their halves; the printer is this DC's and the path an absolute local file.
    const char *path = reinterpret_cast<const char *>(c.in);
    // The input is two halves of equal size, the path first and the printer name second. The table
    // has already made sure that both are there.
    const char *printer = path + kSettingTransferHalf;
    if (strnlen(path, kSettingTransferHalf) == kSettingTransferHalf ||
        strnlen(printer, kSettingTransferHalf) == kSettingTransferHalf)
      return 0;
    auto letter = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
    // Accepts a drive letter, a colon and a backslash, which leaves out network and relative
    // paths.
    if (!(letter(path[0]) && path[1] == ':' && path[2] == '\\')) return 0;
    char own[4 * 260] = {};
    // The record's name is wide and the caller's is not, so it is converted to the ANSI code page
    // first. A failed conversion gives 0 and refuses the escape, and the comparison is
    // case-sensitive.
    int n = WideCharToMultiByte(CP_ACP, 0, c.pdev->szPrinterName, -1, own, sizeof own, nullptr, nullptr);
    if (n <= 0 || std::strcmp(own, printer) != 0) return 0;
  }
  return ForwardSettingEscape(c.code, c.cjIn, c.in, c.cjOut, c.out);
}

constexpr ULONG kRecord = kPdevSize;

// Each row gives the code, the least input and output sizes, the moment and the handler. Handlers
// rely on these sizes without testing them, so reading more input means raising the number here.
// Several codes share a handler, which looks at the code when it must tell them apart.
constexpr EscapeCode kEscapes[] = {
    {kEscQuerySupport, 4, 0, When::kAny, QuerySupport},
    {kEscSetCopyCount, 0, 0, When::kAny, SetCopyCount},
    {kEscSettingExport, kSettingTransferSize, 4, When::kAny, ForwardSetting},
    {kEscSettingImport, kSettingTransferSize, 4, When::kAny, ForwardSetting},
    {kEscPersonalInfoImport, kSettingTransferSize, 4, When::kAny, ForwardSetting},
    {kEscDefaultSetting, kSettingTransferSize, 4, When::kAny, ForwardSetting},
    {kEscGetErrorMsg, 4, 1, When::kAny, ForwardSetting},
    {kEscGetJobBlock, 0, kRecord, When::kAny, GetJobBlock},
    {kEscGetSheetOrientation, 0, 1, When::kAny, GetSheetOrientation},
    {kEscGetJobBlockPage, 0, kRecord, When::kAny, GetJobBlockPage},
    {kEscUiDrawing, 4, 0, When::kAny, SetUiDrawing},
    {0x20002, 4, 0, When::kAny, SetJobFlag},
    {0x20004, 4, 0, When::kAny, SetJobFlag},
    {kEscSetPageOrigin, 4, 0, When::kInPage, SetPageOrigin},
    {kEscSetChapterTable, kChapterHeaderSize, 0, When::kAny, SetChapterTable},
    {kEscSetPageTabMark, 5, 0, When::kAny, SetPageTabMark},
    {kEscSetCompanyUser, sizeof(AuthSettingsRecord), 0, When::kBeforeFirstPage, SetCompanyUser},
    {kEscQueryChapterTable, 0, 4, When::kAny, QueryChapterTable},
    {0x20011, 4, 0, When::kAny, SetJobFlag},
    {0x20012, 4, 0, When::kAny, SetJobFlag},
    {0x20013, 4, 0, When::kAny, SetJobFlag},
    {0x20014, 4, 0, When::kAny, SetJobFlag},
    {0x30002, 0, 0, When::kInPage, WriteOperator},
    {0x30003, 0, 0, When::kInPage, WriteOperator},
    {0x30004, 1, 0, When::kInPage, BeginStreamCaptureEscape},
    {0x30005, 1, 0, When::kInPage, EndStreamCaptureEscape},
    {0x30006, 0, 0, When::kBetweenPages, TabProcPost},
    {kEscSetDriverJobId, sizeof(RenderPDEV::szDriverJobId), 0, When::kAny, SetDriverJobId},
    {0x30008, 0, 0, When::kAny, Nothing},
    {0x30009, 0, 0, When::kAny, Nothing},
    {0x3000a, 0, 0, When::kAny, Nothing},
    {0x3000b, 0, 0, When::kAny, ClearPageCaches},
    {0x3000c, 0, 0, When::kAny, ResetGraphics},
    {0x3000d, 0, 0, When::kInSession, DiscardFonts},
    {0x3000e, 0, 0, When::kBetweenPages, AppendPending},
    {0x3000f, 0, 0, When::kAny, Nothing},
    {0x30010, 0, 0, When::kAny, Nothing},
    {kEscSetJobDate, sizeof(RenderPDEV::szJobDate), 0, When::kBeforeFirstPage, SetJobDate},
    {0x30012, 0, 0, When::kInSession, BeginTab},
    {0x30013, 0, 0, When::kInSession, EndTab},
    {kEscDisableDeviceAuth, 0, 0, When::kAny, DisableDeviceAuth},
    {kEscSetLegacySettings, kOEMDevSize, 0, When::kBeforeFirstPage, SetLegacySettings},
    {kEscSetFormFile, sizeof(HANDLE), 0, When::kAny, SetFormFile},
    {kEscSuppressOutput, 0, 0, When::kBeforeFirstPage, SuppressOutput},
    {0x40011, 0, 0, When::kBeforeFirstPage, SuppressOutput},
    {0x40030, 0, 0, When::kBeforeFirstPage, SuppressOutput},
    {kEscQuerySuppressed, 0, 4, When::kAny, QuerySuppressed},
    {0x40012, 0, 4, When::kAny, QuerySuppressed},
    {0x40031, 0, 4, When::kAny, QuerySuppressed},
    {kEscSetPrivateSettings, kOEMDevSize, 0, When::kBeforeFirstPage, SetPrivateSettings},
    {0x40010, kOEMDevSize, 0, When::kBeforeFirstPage, SetPrivateSettings},
    {kEscSetInterimUi, kInterimRecordSize, 0, When::kBeforeFirstPage, SetInterimUi},
    {kEscSetDeviceOptions, sizeof(DeviceOptionBlock), 0, When::kBeforeFirstPage, SetDeviceOptions},
    {kEscGetPageRecord, 2, sizeof(PageRecord), When::kAny, GetPageRecord},
    {kEscCancelReplay, 0, 0, When::kAny, CancelReplay},
};

const EscapeCode *FindEscape(ULONG code) {
  for (const EscapeCode &e : kEscapes)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

bool IsPrivateEscapeSupported(ULONG code) {
  // The setting escapes have rows in the table, but whether they are supported is decided
  // elsewhere, so this range is answered before the lookup.
  if (code >= kEscSettingExport && code <= kEscGetErrorMsg) return SettingEscapeSupported(code);
  return FindEscape(code) != nullptr;
}

// An unknown code, a buffer too small and a wrong moment all give 0, the same answer as a
// handler's refusal.
ULONG HandlePrivateEscape(RenderPDEV *pdev, ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  const EscapeCode *e = FindEscape(code);
  if (e == nullptr) return 0;
  if (e->in > 0 && (in == nullptr || cjIn < e->in)) return 0;
  if (e->out > 0 && (out == nullptr || cjOut < e->out)) return 0;
  if (!Allowed(pdev, e->when)) return 0;
  // A size given with a null pointer is dropped here, so a handler never sees a length without a
  // buffer.
  Call call{pdev, code, in ? cjIn : 0, static_cast<const BYTE *>(in), out ? cjOut : 0, static_cast<BYTE *>(out)};
  return e->handler(call);
}

void EndEscapeJob(RenderPDEV *pdev) {
  EscapeJobState &e = JobOf(pdev).escapes;
  // Open tab work is finished first, while the job's escape state is still whole. Clearing
  // form_given afterwards lets a following job hand over a file again.
  FinishTabWork(pdev);
  e.CloseFormFile();
  e.form_given = false;
  pdev->hOverlayForm = INVALID_HANDLE_VALUE;
}

void CarryOverEscapeState(RenderPDEV *from, RenderPDEV *to) {
  EscapeJobState &a = JobOf(from).escapes, &b = JobOf(to).escapes;
  // The target may hold a form file already; it is closed before its slot is overwritten, or the
  // handle would leak.
  b.CloseFormFile();
  b.chapter_table = std::move(a.chapter_table);
  b.chapter_count = a.chapter_count;
  b.form_file = a.form_file;
  b.form_given = a.form_given;
  // The handle now has one owner. If the source kept it, its destructor would close the file under
  // the new job.
  a.form_file = INVALID_HANDLE_VALUE;
  a.chapter_table.clear();
  b.kept_value = a.kept_value;
  CarryOverTabPages(from, to);
  to->hOverlayForm = b.form_file;
  std::memcpy(to->szDriverJobId, from->szDriverJobId, sizeof to->szDriverJobId);
  std::memcpy(to->szJobDate, from->szJobDate, sizeof to->szJobDate);
  to->bOutputSuppressed = from->bOutputSuppressed;
  // The output state is set from the same flag, so the new stream is suppressed from its start.
  JobOf(to).out.suppress = from->bOutputSuppressed != 0;
  Options(to) = Options(from);
  // The authentication values the UI driver sent stay with the job.
  OEMDEV &nb = Block(to);
  const OEMDEV &ob = Block(from);
  nb.nUserType = ob.nUserType;
  std::memcpy(nb.szUserName, ob.szUserName, sizeof nb.szUserName);
  std::memcpy(nb.szDepartmentName, ob.szDepartmentName, sizeof nb.szDepartmentName);
  nb.nServerSetting = ob.nServerSetting;
  nb.nOutputMethod = ob.nOutputMethod;
  // The walk needs a block it may modify and the source is const, so it runs on a copy. The
  // collected entries point into that copy, which therefore has to live until the second walk is
  // over.
  OEMDEV copy = ob;
  std::vector<SecretField> own;
  ForEachBlockSecret(copy, [&](SecretField f) { own.push_back(f); });
  size_t i = 0;
  ForEachBlockSecret(nb, [&](SecretField f) {
    std::memcpy(f.bytes, own[i].bytes, f.size);
    *f.length = *own[i].length;
    ++i;
  });
  // Last step, since the names, methods and passwords above all changed the block.
  UpdateOEMDevChecksum(&nb);
}

// The pointer leads into the kept table and holds only until that table is replaced or carried
// over. It is null both without a table and with a table of no entries, and the count is then 0.
const void *KeptChapterEntries(RenderPDEV *pdev, DWORD *count) {
  const EscapeJobState &e = JobOf(pdev).escapes;
  if (e.chapter_table.empty()) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = e.chapter_count;
  return e.chapter_count ? e.chapter_table.data() + kChapterHeaderSize : nullptr;
}

bool KeptJobDate(const RenderPDEV *pdev, SYSTEMTIME *date) {
  const char *t = pdev->szJobDate;
  // An empty date fails here too, because its terminating zero is not a digit.
  if (!std::all_of(t, t + 8, [](char ch) { return ch >= '0' && ch <= '9'; })) return false;
  // Reads n digits from position at: the characters 0 and 7 give 0 and then 0 x 10 + 7 = 7. The
  // year takes the first four digits, month and day two each.
  auto number = [&](int at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (t[at + i] - '0');
    return v;
  };
  SYSTEMTIME d{};
  d.wYear = static_cast<WORD>(number(0, 4));
  d.wMonth = static_cast<WORD>(number(4, 2));
  d.wDay = static_cast<WORD>(number(6, 2));
  if (d.wYear == 0) return false;
  // The caller may pass null just to ask whether a date was kept. On failure its structure is left
  // untouched.
  if (date) *date = d;
  return true;
}

}  // namespace qv::render
