// Form files are read and written in 64 KB chunks; the form list is only read. A form body is outside input
// (any file the user's list names): it is bounded and decoded before the job runs it as a stream.
#include "record/overlay_form.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model_info.h"
#include "pclxl_decode.h"
#include "pjl/job_environment.h"
#include "render_job.h"
#include "user_key.h"
#include "xl_encoder.h"

namespace qv::render {
namespace {

constexpr DWORD kChunk = 65536;

// unique_ptr skips its deleter for null only, so INVALID_HANDLE_VALUE has to be filtered here.
struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; turning it into null
// lets callers test the result with `!file`.
ScopedHandle OpenForReading(const WCHAR *path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return ScopedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// Little-endian and read byte by byte, so `p` needs no alignment: the bytes E0 00 give 224.
WORD ReadWord(const BYTE *p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// Returns `capacity` when no terminator is found, which IsLocalFormPath uses to detect an
// unterminated value.
size_t Length(const WCHAR *s, size_t capacity) {
  size_t n = 0;
  while (n < capacity && s[n] != 0) ++n;
  return n;
}

const WCHAR *SkipBackslashes(const WCHAR *s) {
  while (*s == u'\\') ++s;
  return s;
}

}  // namespace

int OverlayKind(const ModelInfo *model) {
  if (model == nullptr) return 0;
  // Other dialog types count as no overlay, so both switches below stay off for them.
  return model->Overlay_DlgType == 1 || model->Overlay_DlgType == 2 ? static_cast<int>(model->Overlay_DlgType) : 0;
}

bool CreatesOverlayForm(const ModelInfo *model, const OEMDEV &b) {
  int kind = OverlayKind(model);
  return (kind == 1 && b.bCreateForm) || (kind == 2 && b.nOverlay_Switch_op == 1);
}

bool PrintsWithOverlayForm(const ModelInfo *model, const OEMDEV &b) {
  int kind = OverlayKind(model);
  bool on = (kind == 1 && b.bOverlay) || (kind == 2 && b.nOverlay_Switch_op == 2);
  // Creating wins when a kind 1 job has both bOverlay and bCreateForm set. Position -1 means that
  // no form is chosen.
  return on && b.nFormListPos != -1 && !CreatesOverlayForm(model, b);
}

// One ReadFile may deliver less than was asked, hence the loop. The end of the file is no failure:
// asking for 100 bytes of a 60-byte file gives TRUE with a count of 60, so callers must compare
// the count themselves.
BOOL ReadFileFully(HANDLE file, void *buffer, DWORD length, DWORD *count) {
  DWORD total = 0;
  auto *at = static_cast<BYTE *>(buffer);
  while (total < length) {
    DWORD got = 0;
    if (!ReadFile(file, at + total, length - total, &got, nullptr)) {
      if (count) *count = total;
      return FALSE;
    }
    if (got == 0) break;
    total += got;
  }
  if (count) *count = total;
  return TRUE;
}

BOOL ReadOverlayFormHeader(const WCHAR *path, BYTE (&header)[kFormHeaderV2]) {
  ScopedHandle file = OpenForReading(path);
  if (!file) return FALSE;
  BYTE head[8] = {};
  DWORD got = 0;
  if (!ReadFileFully(file.get(), head, sizeof head, &got) || got < sizeof head) return FALSE;
  if (std::memcmp(head, "VFO1", 4) != 0) return FALSE;
  WORD version = ReadWord(head + 4), size = ReadWord(head + 6);
  // Size and version must agree, which also bounds the second read: 224 - 8 = 216 bytes fill the
  // buffer exactly.
  if (!((version == 1 && size == kFormHeaderV1) || (version == 2 && size == kFormHeaderV2))) return FALSE;
  // A version 1 header fills only 96 bytes; the other 128 stay zero.
  std::memset(header, 0, sizeof header);
  std::memcpy(header, head, sizeof head);
  return ReadFileFully(file.get(), header + 8, size - 8u, &got) && got == size - 8u;
}

bool IsFormBodyAcceptable(std::span<const uint8_t> body) {
  if (body.empty() || body.size() > kFormBodyLimit) return false;
  auto decoded = pclxl::decode_stream(body);
  if (!decoded) return false;
  // The replay runs the body with XLExecStream inside a page it has already begun, so operators
  // that open or close the surrounding structure, or handle streams themselves, are refused.
  for (const pclxl::Operation &op : decoded.job->operations) {
    switch (op.op) {
      case xl::kBeginSession: case xl::kEndSession: case xl::kOpenDataSource: case xl::kCloseDataSource:
      case xl::kBeginPage: case xl::kEndPage: case xl::kBeginStream: case xl::kReadStream: case xl::kEndStream:
      case xl::kExecStream: case xl::kRemoveStream:
        return false;
      default:
        break;
    }
  }
  return true;
}

// The chunks go to the store before the whole body can be checked, so after FALSE the store may
// hold a partial or refused body and must not be used. Writing starts at offset 0, which is why
// LoadOverlayForm resets the store first.
BOOL LoadFormFileBody(const WCHAR *path, WORD bodyOffset, PageStore *store) {
  if (store == nullptr) return FALSE;
  ScopedHandle file = OpenForReading(path);
  if (!file) return FALSE;
  LARGE_INTEGER at{};
  at.QuadPart = bodyOffset;
  if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return FALSE;
  std::vector<uint8_t> body;
  std::vector<uint8_t> chunk(kChunk);
  for (;;) {
    DWORD got = 0;
    if (!ReadFileFully(file.get(), chunk.data(), kChunk, &got)) return FALSE;
    if (got > 0) {
      // Tested before the write, so neither the store nor the copy in memory grows past the limit.
      if (body.size() + got > kFormBodyLimit) return FALSE;
      if (!WritePageStore(store, static_cast<DWORD>(body.size()), chunk.data(), got)) return FALSE;
      body.insert(body.end(), chunk.begin(), chunk.begin() + got);
    }
    // A short chunk marks the end of the file. A body of 70000 bytes takes reads of 65536 and
    // 4464; one of exactly 65536 needs a second read that returns 0.
    if (got < kChunk) break;
  }
  return IsFormBodyAcceptable(body) ? TRUE : FALSE;
}

bool IsLocalFormPath(const WCHAR *path, size_t capacity) {
  if (path == nullptr) return false;
  size_t n = Length(path, std::min<size_t>(capacity, kFormPathChars));
  // Reaching the limit means no terminator was found: "C:\f.x" stored with its NUL has capacity 7
  // and length 6 and passes, without it both are 6 and it is refused. The shortest path allowed is
  // a drive root plus one character.
  if (n == std::min<size_t>(capacity, kFormPathChars) || n < 4) return false;
  auto letter = [](WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // A drive letter's absolute path; no device, server share, stream or wildcard.
  if (!letter(path[0]) || path[1] != u':' || path[2] != u'\\') return false;
  // Starts after the drive's own colon, the only one allowed.
  for (size_t i = 2; i < n; ++i) {
    WCHAR c = path[i];
    if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') return false;
  }
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL WriteRecordToFile(const PageRecord *record, HANDLE file) {
  // Ownership is taken before the checks, so the early return closes the file too.
  ScopedHandle owned(file);
  if (!owned || record == nullptr || record->store == nullptr || record->length <= 0) return FALSE;
  std::vector<uint8_t> chunk(kChunk);
  DWORD done = 0, total = static_cast<DWORD>(record->length);
  while (done < total) {
    DWORD want = std::min(kChunk, total - done), got = 0;
    // A read of no bytes counts as failure, since the loop would otherwise never advance.
    if (!ReadPageStore(record->store, static_cast<DWORD>(record->offset) + done, chunk.data(), want, &got) || got == 0)
      return FALSE;
    DWORD written = 0;
    while (written < got) {
      DWORD n = 0;
      if (!WriteFile(owned.get(), chunk.data() + written, got - written, &n, nullptr) || n == 0) return FALSE;
      written += n;
    }
    done += got;
  }
  return TRUE;
}

BOOL GetPrinterDriverName(const WCHAR *printer, WCHAR (&name)[kFormPathChars]) {
  std::memset(name, 0, sizeof name);
  HANDLE h = nullptr;
  if (printer == nullptr || !OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return FALSE;
  qv::stores::ScopedPrinter owned(h);
  // The level-2 information carries the same driver name as the driver's own level 1.
  WCHAR found[kFormPathChars] = {};
  if (!GetPrinterInfoItem(h, nullptr, found, sizeof found, kPrinterInfoDriverName)) return FALSE;
  // Stops at 259 characters, so the last element of the cleared `name` remains the terminator.
  size_t n = Length(found, kFormPathChars - 1);
  std::memcpy(name, found, n * sizeof(WCHAR));
  return TRUE;
}

// Leading backslashes of the printer name are dropped, so "\\server\printer" ends the path as
// "server\printer". The longest key that fits has 519 characters plus the terminator.
BOOL BuildFormKeyPath(const WCHAR *printer, WCHAR (&path)[kFormKeyPathChars]) {
  if (printer == nullptr) return FALSE;
  WCHAR driver[kFormPathChars] = {};
  GetPrinterDriverName(printer, driver);
  std::u16string key = u"Software\\" + std::u16string(qv::stores::GetCompanyName()) + u"\\" + driver + u"\\" +
                       SkipBackslashes(printer);
  // A cut path would name another printer's key.
  if (key.size() + 1 > kFormKeyPathChars) return FALSE;
  std::memset(path, 0, sizeof path);
  std::memcpy(path, key.c_str(), key.size() * sizeof(WCHAR));
  return TRUE;
}

BOOL WriteFormFileFromJob(RenderPDEV *pdev, const PageRecord *first) {
  EscapeJobState &e = JobOf(pdev).escapes;
  if (pdev->bOutputSuppressed) {
    e.CloseFormFile();
    pdev->hOverlayForm = INVALID_HANDLE_VALUE;
    return FALSE;
  }
  if (e.form_file == INVALID_HANDLE_VALUE || e.form_file == nullptr) return FALSE;
  HANDLE file = e.form_file;
  // Both handle fields are reset before the write, so that neither keeps a handle that is closed
  // by the time it returns.
  e.form_file = INVALID_HANDLE_VALUE;  // WriteRecordToFile closes it
  pdev->hOverlayForm = INVALID_HANDLE_VALUE;
  return WriteRecordToFile(first, file);
}

// Works from the printer name to the owner's form list, then to the path, the header and the body.
// The store is reset only once the header has passed; an earlier failure leaves its content alone.
BOOL LoadOverlayForm(RenderPDEV *pdev, PageStore *store, SHORT position) {
  if (position < 0 || store == nullptr) return FALSE;
  const WCHAR *bare = SkipBackslashes(pdev->szPrinterName);
  size_t bare_length = Length(bare, kFormPathChars);
  std::u16string name(bare, bare_length);
  // The leading backslashes were stripped above, so a backslash still inside the name marks a
  // server printer, and exactly two are put back.
  if (name.find(u'\\') != std::u16string::npos) name = u"\\\\" + name;  // a printer on a server
  if (name.rfind(u"CSR|", 0) == 0) {
    WCHAR resolved[kFormPathChars] = {};
    if (qv::stores::ResolveCsrPrinterName(name.c_str(), nullptr, resolved, kFormPathChars) == ERROR_SUCCESS)
      name = resolved;
  }
  WCHAR key_path[kFormKeyPathChars] = {};
  if (!BuildFormKeyPath(name.c_str(), key_path)) return FALSE;
  HKEY key = nullptr;
  if (OpenJobUserKey(pdev->hPrinter, pdev->dwJobId, FALSE, key_path, &key) != ERROR_SUCCESS) return FALSE;
  std::u16string value = u"Form";
  // List values are numbered from 1: position 0 reads "Form1".
  for (char c : std::to_string(position + 1)) value += static_cast<char16_t>(c);
  // One element more than the query may fill, so the path is terminated even if the stored value
  // is not.
  WCHAR path[kFormPathChars + 1] = {};
  DWORD type = 0, size = kFormPathChars * sizeof(WCHAR);
  LONG rc = RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(path), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return FALSE;
  // The list is the user's to write: the value must end inside its room and name a local file.
  if (!IsLocalFormPath(path, size / sizeof(WCHAR))) return FALSE;
  BYTE header[kFormHeaderV2] = {};
  if (!ReadOverlayFormHeader(path, header)) return FALSE;
  ResetPageStore(store, TRUE);
  // The header's size field, already checked to be 96 or 224, is where the body starts.
  return LoadFormFileBody(path, ReadWord(header + 6), store);
}

// With nOverlay 2, nFormListPos 0, nFormListPos2p 3 and bEnable2p set, side 1 gets form 0 and
// later sides form 3. Modes 3, 4 and 5 give nFormListPos to the first side, even sides and odd
// sides.
int OverlayFormForSide(const OEMDEV &b, int d) {
  if (d <= 0) return -1;
  switch (b.nOverlay) {
    case 2: return d > 1 && b.bEnable2p ? b.nFormListPos2p : b.nFormListPos;
    case 3: return d == 1 ? b.nFormListPos : -1;
    case 4: return d % 2 == 0 ? b.nFormListPos : -1;
    case 5: return d % 2 == 1 ? b.nFormListPos : -1;
    default: return -1;
  }
}

}  // namespace qv::render
