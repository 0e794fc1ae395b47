// The cabinet walk over libmspack: the cabinet's files in order, each offered to the callback, which names
// the target or skips it; a callback's abort or a failed extraction ends the walk with its error.
#include <mspack.h>

#include <filesystem>
#include <memory>
#include <string>

#include "qv/paths.h"
#include "qv/text.h"
#include "win/setupapi.h"
#include "windows.h"

namespace {

// Releases the library objects on each return path. The cabinet has to be closed first, because
// closing it needs the decompressor that opened it.
struct CabDecompressor {
  mscab_decompressor *d = mspack_create_cab_decompressor(nullptr);
  mscabd_cabinet *cab = nullptr;
  ~CabDecompressor() {
    if (d && cab) d->close(d, cab);
    if (d) mspack_destroy_cab_decompressor(d);
  }
};

// A name flagged as UTF goes through the UTF-8 conversion; otherwise each byte becomes one code
// unit. The cast to unsigned char matters: byte 0xE9 must become U+00E9, not the sign-extended
// 0xFFE9.
std::u16string file_name(const mscabd_file *f) {
  if (f->attribs & MSCAB_ATTRIB_UTF_NAME) return qv::to_utf16(f->filename);
  std::u16string out;  // Latin-1
  for (const char *p = f->filename; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

QVAPI BOOL WINAPI SetupIterateCabinetW(PCWSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_W MsgHandler,
                                       PVOID Context) {
  if (!CabinetFile || Reserved || !MsgHandler) return fail(ERROR_INVALID_PARAMETER);
  auto host = qv::host_path(qv::wview(CabinetFile));
  if (!host) return fail(ERROR_PATH_NOT_FOUND);
  CabDecompressor cabd;
  if (!cabd.d) return fail(ERROR_NOT_ENOUGH_MEMORY);
  std::error_code ec;
  // The error_code overload does not throw. A missing file or a directory is reported here, so a
  // failed open below can be taken as bad cabinet data.
  if (!std::filesystem::is_regular_file(*host, ec)) return fail(ERROR_FILE_NOT_FOUND);
  cabd.cab = cabd.d->open(cabd.d, const_cast<char *>(host->c_str()));
  if (!cabd.cab) return fail(ERROR_INVALID_DATA);
  // A cabinet continued from or into another one is refused before the callback hears anything.
  if (cabd.cab->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)) return fail(ERROR_NOT_SUPPORTED);

  std::u16string path(CabinetFile), folder, file;
  size_t slash = path.rfind(u'\\');
  folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
  file = slash == std::u16string::npos ? path : path.substr(slash + 1);
  // info only borrows the strings' buffers, so folder and file must outlive the callback.
  CABINET_INFO_W info{folder.c_str(), file.c_str(), u"", cabd.cab->set_id, cabd.cab->set_index};
  if (UINT rc = MsgHandler(Context, SPFILENOTIFY_CABINETINFO, reinterpret_cast<UINT_PTR>(&info), 0)) return fail(rc);

  for (mscabd_file *f = cabd.cab->files; f; f = f->next) {
    std::u16string name = file_name(f);
    FILE_IN_CABINET_INFO_W in{};
    in.NameInCabinet = name.c_str();
    in.FileSize = f->length;
    // DOS date: years since 1980 from bit 9, month from bit 5, then the day. 3 February 2001 gives
    // 21 << 9 | 2 << 5 | 3 = 0x2A43.
    in.DosDate = static_cast<WORD>(((f->date_y - 1980) << 9) | (f->date_m << 5) | f->date_d);
    // DOS time counts seconds in pairs: 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF.
    in.DosTime = static_cast<WORD>((f->time_h << 11) | (f->time_m << 5) | (f->time_s / 2));
    // Keeps the DOS attribute bits and drops the library's exec and UTF-name flags above them.
    in.DosAttribs = static_cast<WORD>(f->attribs & 0x3F);
    UINT op = MsgHandler(Context, SPFILENOTIFY_FILEINCABINET, reinterpret_cast<UINT_PTR>(&in),
                         reinterpret_cast<UINT_PTR>(CabinetFile));
    if (op == FILEOP_SKIP) continue;
    // Any other answer aborts the walk, with the callback's own error if it set one.
    if (op != FILEOP_DOIT) return fail(in.Win32Error ? in.Win32Error : ERROR_CANCELLED);
    // Forces a terminator in case the callback filled the whole array; the next line reads up to
    // it.
    in.FullTargetName[MAX_PATH - 1] = 0;
    std::u16string target = in.FullTargetName;
    auto target_host = qv::host_path(target);
    DWORD error = NO_ERROR;
    if (!target_host) {
      error = ERROR_PATH_NOT_FOUND;
    } else {
      // The extractor creates the file but not the directories above it.
      std::filesystem::create_directories(std::filesystem::path(*target_host).parent_path(), ec);
      if (cabd.d->extract(cabd.d, f, const_cast<char *>(target_host->c_str())) != MSPACK_ERR_OK)
        error = ERROR_INVALID_DATA;
    }
    // The callback is told of a failed extraction too. If it returns an error of its own, that one
    // wins over the extraction error.
    FILEPATHS_W done{target.c_str(), CabinetFile, error, 0};
    if (UINT rc = MsgHandler(Context, SPFILENOTIFY_FILEEXTRACTED, reinterpret_cast<UINT_PTR>(&done), 0))
      return fail(rc);
    if (error) return fail(error);
  }
  return TRUE;
}
