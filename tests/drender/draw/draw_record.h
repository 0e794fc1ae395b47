// A checked device record of its own on a memory sink, with a device surface that names it: the drawing
// entry points run on it as the engine calls them, and the stream they write is read back by the decoder.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pclxl_decode.h"
#include "pclxl_figures.h"
#include "render_job.h"
#include "xl_graphics.h"

namespace drawtest {

struct DrawRecord {
  std::unique_ptr<qv::render::RenderPDEV> pdev{new qv::render::RenderPDEV{}};
  qv::render::RenderJob job;
  qv::render::MemorySink sink;
  SURFOBJ so{};

  DrawRecord() {
    pdev->wCheck = pdev->wCheck2 = qv::render::kPdevCheckWord;
    pdev->dwSize = qv::render::kPdevSize;
    pdev->pDevMode = &pdev->fullDevMode;
    pdev->pJob = &job;
    pdev->nResoH = pdev->nResoV = 600;
    pdev->referenceGeometry.printableWidthPx = 1000;
    pdev->referenceGeometry.printableHeightPx = 800;
    job.xl.sink = &sink;
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev.get());
    block().nColorMode = 2;  // colour
    block().bScaleAuto = 1;
    qv::render::ResetXLGraphicsCache(job.xl, false);
    job.xl.gs.page_clip_done = 0;
  }
  OEMDEV &block() { return pdev->fullDevMode.devmode.block; }
  std::vector<uint8_t> take() {
    std::vector<uint8_t> b = sink.bytes();
    sink.clear();
    return b;
  }
};

inline qv::pclxl::Job Decoded(const std::vector<uint8_t> &bytes) {
  auto r = qv::pclxl::decode_stream(bytes);
  return r ? *r.job : qv::pclxl::Job{};
}

// For the fuzz targets: the stream decoded whole, or the run stops with the decoder's reason.
inline qv::pclxl::Job DecodedOrAbort(const std::vector<uint8_t> &bytes) {
  auto decoded = qv::pclxl::decode_stream(bytes);
  if (!decoded) {
    std::fprintf(stderr, "stream refused at %zu: %s\n", decoded.error.offset, decoded.error.message.c_str());
    std::abort();
  }
  return *decoded.job;
}

}  // namespace drawtest
