// Opening, closing and the one byte-copying read of a model description file. Everything else reads through
// VmdReadAt, so the buffer's end is checked in one place.
#include <cstdlib>
#include <cstring>

#include "vmd_file.h"

namespace {

VmdFile *AllocateFile(LPCWSTR path) {
  auto *file = static_cast<VmdFile *>(std::calloc(1, sizeof(VmdFile)));
  if (!file) return nullptr;
  for (DWORD i = 0; path && i < MAX_PATH && path[i]; ++i) file->szPath[i] = path[i];
  return file;
}

void FreeBuffer(VmdFile *file) {
  std::free(file->pBuffer);
  file->pBuffer = nullptr;
  file->cbBuffer = 0;
  file->bBuffered = FALSE;
}

}  // namespace

namespace {

// Reads the whole file into a zeroed buffer; any failure leaves the file unbuffered.
void LoadWholeFile(VmdFile *file) {
  DWORD size = GetFileSize(file->hFile, nullptr);
  if (size == INVALID_FILE_SIZE) return;
  file->pBuffer = static_cast<BYTE *>(std::calloc(size ? size : 1, 1));
  if (!file->pBuffer) return;
  DWORD have = 0;
  while (have < size) {
    DWORD got = 0;
    if (!ReadFile(file->hFile, file->pBuffer + have, size - have, &got, nullptr)) {
      FreeBuffer(file);
      return;
    }
    if (got == 0) break;
    have += got;
  }
  file->cbBuffer = size;
  file->bBuffered = TRUE;
  SetFilePointer(file->hFile, 0, nullptr, FILE_BEGIN);
}

DWORD ReadUnbuffered(VmdFile *file, void *dest, DWORD count, DWORD offset) {
  // With the high part given, the low part counts as unsigned: offsets past 2 GB stay offsets.
  LONG high = 0;
  if (SetFilePointer(file->hFile, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return 0;
  DWORD have = 0;
  while (have < count) {
    DWORD got = 0;
    if (!ReadFile(file->hFile, static_cast<BYTE *>(dest) + have, count - have, &got, nullptr)) return kVmdReadFailed;
    if (got == 0) break;
    have += got;
  }
  return have;
}

}  // namespace

VmdFile *VmdOpenFile(LPCWSTR path) {
  VmdFile *file = AllocateFile(path);
  if (!file) return nullptr;
  file->hFile = CreateFileW(file->szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file->hFile == INVALID_HANDLE_VALUE) {
    std::free(file);
    return nullptr;
  }
  LoadWholeFile(file);
  return file;
}

static void CloseFileHandle(VmdFile *file) {
  if (file->hFile && file->hFile != INVALID_HANDLE_VALUE) CloseHandle(file->hFile);
}

VmdFile *VmdOpenMemory(std::span<const std::byte> bytes) {
  if (bytes.size() > 0xFFFFFFFFu) return nullptr;
  VmdFile *file = AllocateFile(u"");
  if (!file) return nullptr;
  file->pBuffer = static_cast<BYTE *>(std::calloc(bytes.empty() ? 1 : bytes.size(), 1));
  if (!file->pBuffer) {
    std::free(file);
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(file->pBuffer, bytes.data(), bytes.size());
  file->cbBuffer = static_cast<DWORD>(bytes.size());
  file->bBuffered = TRUE;
  return file;
}

void VmdCloseFile(VmdFile *file) {
  if (!file) return;
  CloseFileHandle(file);
  FreeBuffer(file);
  std::free(file);
}

DWORD VmdReadAt(VmdFile *file, void *dest, DWORD count, DWORD offset) {
  if (!file || !dest || count == 0) return 0;
  if (!file->bBuffered) return ReadUnbuffered(file, dest, count, offset);
  if (offset >= file->cbBuffer) return 0;
  DWORD n = file->cbBuffer - offset < count ? file->cbBuffer - offset : count;
  std::memcpy(dest, file->pBuffer + offset, n);
  return n;
}

DWORD VmdWalkLimit(const VmdFile *file, DWORD entrySize) {
  // Without a buffer the size is unknown; a generous fixed bound still ends a looping walk.
  if (!file->bBuffered) return 1u << 20;
  return file->cbBuffer / (entrySize ? entrySize : 1) + 1;
}
