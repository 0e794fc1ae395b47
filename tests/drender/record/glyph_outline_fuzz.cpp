// Outside input the render core walks: glyph outline buffers of any shape (the walk stays inside the buffer
// and what it writes decodes) and form files of any content (a form is loaded only with a valid header and a
// body of drawing operators, which the page store then holds whole).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pclxl_decode.h"
#include "record/overlay_form.h"
#include "record/separator_page.h"

namespace {

void FuzzOutline(const uint8_t *data, size_t size) {
  qv::render::XLWriterState dev;
  qv::render::MemorySink sink;
  dev.sink = &sink;
  qv::render::WriteGlyphOutlinePath(dev, data, static_cast<DWORD>(size), 100, 200);
  if (!qv::pclxl::decode_stream(sink.bytes()).job) std::abort();
}

void FuzzFormFile(const uint8_t *data, size_t size) {
  const WCHAR *path = u"C:\\fuzz-form.vfo";
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  if (size > 0) WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(h);
  BYTE header[qv::render::kFormHeaderV2] = {};
  if (!qv::render::ReadOverlayFormHeader(path, header)) return;
  WORD body_at = static_cast<WORD>(header[6] | header[7] << 8);
  if (body_at != 96 && body_at != 224) std::abort();
  qv::render::PageStore *store = qv::render::CreatePageStore(1, qv::render::kPageStoreMemory);
  if (store == nullptr) std::abort();
  if (qv::render::LoadFormFileBody(path, body_at, store)) {
    if (size <= body_at || store->used != size - body_at) std::abort();
    std::vector<uint8_t> body(store->used);
    DWORD got = 0;
    if (!qv::render::ReadPageStore(store, 0, body.data(), store->used, &got) || got != store->used) std::abort();
    if (std::memcmp(body.data(), data + body_at, body.size()) != 0 || !qv::render::IsFormBodyAcceptable(body))
      std::abort();
  }
  qv::render::FreePageStore(store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the walker.
  if (data[0] & 1) {
    FuzzFormFile(data + 1, size - 1);
  } else {
    FuzzOutline(data + 1, size - 1);
  }
  return 0;
}
