// The library's one export: checks nothing itself, the encoder validates the record.
#include <windows.h>

#include "jpeg_params.h"

QV_EXPORT WORD WINAPI Jpeg_EncodeStart(JpegEncodeParams *params, BYTE pass) {
  return qv::jpeg::encode_start(params, pass);
}
