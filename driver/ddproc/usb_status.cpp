// Status of a printer on a local port: a PJL job asks the device for its option status and names an answer
// file; the port side writes the device's [PrinterStatus] section there. The answer file lives in a folder
// made for the one request, which goes again with whatever is in it when the wait ends.
#include "usb_status.h"

#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

namespace ddproc {

namespace {

constexpr char kSection[] = "PrinterStatus";
constexpr char kAnswerFile[] = "status.ini";
constexpr int kOpenTries = 5;
constexpr DWORD kTryWaitMs = 1000;
constexpr LONGLONG kMaxAnswerBytes = 1 << 20;  // a status section is a few kilobytes
constexpr DWORD kMaxKeyListBytes = 1 << 20;

// The key names of the section, each NUL-terminated, the list ending with an empty name.
std::vector<char> key_names(const char *path) {
  std::vector<char> names(128);
  for (;;) {
    DWORD n = GetPrivateProfileStringA(kSection, nullptr, "", names.data(), static_cast<DWORD>(names.size()), path);
    if (n < names.size() - 2 || names.size() >= kMaxKeyListBytes) {
      names.resize(std::min<size_t>(n, names.size() - 2) + 2, '\0');
      names[names.size() - 1] = names[names.size() - 2] = '\0';
      return names;
    }
    names.assign(names.size() * 2, '\0');
  }
}

}  // namespace

UsbStatusBlock *ReadPrinterStatusFile(const char *path) {
  if (!path) return nullptr;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return nullptr;
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  bool bounded = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxAnswerBytes;
  CloseHandle(file);
  if (!bounded) return nullptr;

  std::vector<char> names = key_names(path);
  std::vector<const char *> keys;
  for (const char *k = names.data(); *k; k += std::strlen(k) + 1) keys.push_back(k);
  auto *block = static_cast<UsbStatusBlock *>(GlobalAlloc(GPTR, sizeof(UsbStatusBlock) + keys.size() * sizeof(UsbStatusEntry)));
  if (!block) return nullptr;
  block->entries = reinterpret_cast<UsbStatusEntry *>(block + 1);
  block->count = keys.size();
  for (size_t i = 0; i < keys.size(); ++i) {
    UsbStatusEntry &e = block->entries[i];
    size_t n = std::min(std::strlen(keys[i]), sizeof e.key - 1);
    std::memcpy(e.key, keys[i], n);
    GetPrivateProfileStringA(kSection, e.key, "", e.value, sizeof e.value, path);
  }
  return block;
}

void FreeUsbStatusBlock(UsbStatusBlock *block) {
  if (block) GlobalFree(block);
}

namespace {

// A folder of its own in the user's temporary folder: a reserved unique name made into a directory.
std::string make_request_folder() {
  char temp[MAX_PATH + 1], name[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (!n || n > MAX_PATH) return {};
  if (!GetTempFileNameA(temp, "dat", 0, name)) return {};
  DeleteFileA(name);
  if (!CreateDirectoryA(name, nullptr)) return {};
  return name;
}

bool submit_job(HANDLE printer, const std::string &answer) {
  std::string job = "\x1B%-12345X@PJL \r\n@PJL INFO VQOPTSTATUS\r\n@PJL COMMENT = \"" + answer + "\"\r\n\x1B%-12345X";
  DOC_INFO_1A info{};
  info.pDocName = const_cast<LPSTR>("Printer Configuration");
  info.pDatatype = const_cast<LPSTR>("RAW");
  if (!StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info))) return false;
  DWORD written = 0;
  bool ok = WritePrinter(printer, job.data(), static_cast<DWORD>(job.size()), &written) && written == job.size();
  EndDocPrinter(printer);
  return ok;
}

// The answer file once the port side has finished it (it opens for reading without sharing).
bool wait_for_answer(const std::string &path) {
  for (int i = 0; i < kOpenTries; ++i) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    Sleep(kTryWaitMs);
  }
  return false;
}

}  // namespace

}  // namespace ddproc

using namespace ddproc;

QV_EXPORT UsbStatusBlock *WINAPI DDProc_GetPrinterStatus_USB(HANDLE printer) {
  std::string folder = make_request_folder();
  if (folder.empty()) return nullptr;
  std::string answer = folder + "\\" + kAnswerFile;
  UsbStatusBlock *block = nullptr;
  if (submit_job(printer, answer) && wait_for_answer(answer)) block = ReadPrinterStatusFile(answer.c_str());
  // An answer that comes late finds its folder gone.
  DeleteFileA(answer.c_str());
  RemoveDirectoryA(folder.c_str());
  return block;
}

QV_EXPORT void WINAPI DDProc_DeletePrinterStatus_USB(UsbStatusBlock *block) { FreeUsbStatusBlock(block); }

QV_EXPORT BOOL WINAPI DDProc_IsSupportModel_USB(DWORD, const UsbStatusBlock *block) { return block != nullptr; }

QV_EXPORT BOOL WINAPI DDProc_OptionRequest_USB(DWORD, const UsbStatusBlock *block, int count, MibOptionItem *items) {
  if (!block) return FALSE;
  UsbOptionRequest(*block, count, items);
  return TRUE;
}

QV_EXPORT BOOL WINAPI DDProc_InputTrayStatus_USB(DWORD, const UsbStatusBlock *block, int count,
                                                 TrayMediaRecord *records) {
  if (!block) return FALSE;
  UsbInputTrayStatus(*block, count, records);
  return TRUE;
}
