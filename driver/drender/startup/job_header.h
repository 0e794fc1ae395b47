// The PJL job header and trailer of a device record's job: the record's settings and model facts handed to
// the header writer.
#pragma once

#include "render_pdev.h"

namespace qv::render {

// Loads the model's command lists for the job (the PJL lists and BeginPage's media groups).
void LoadJobCommandTables(RenderPDEV *pdev);
void WriteJobHeader(RenderPDEV *pdev);
void WriteJobTrailer(RenderPDEV *pdev);
// A job continued on a new record keeps what its header recorded (the device copy count, the chapters).
void CarryJobHeaderState(RenderPDEV *from, RenderPDEV *to);

}  // namespace qv::render
