// The job header on a device record: the record's command tables, the job's view of the record for the
// header writer, and the header and trailer writers the job framing calls.
#pragma once

#include "pjl_header.h"

namespace qv::render {

struct RenderPDEV;

// Loads the command file beside the render core for the record (a missing file leaves the lists absent);
// the device record's set-up calls it, its teardown frees them again.
void LoadModelCommandTables(RenderPDEV *pdev);
void FreeModelCommandTables(RenderPDEV *pdev);
// Gives the record lists read elsewhere (a command file in memory).
void SetModelCommandTables(RenderPDEV *pdev, ModelCommandTables tables);
// The record's lists; null when none were loaded.
const ModelCommandTables *CommandTablesOf(const RenderPDEV *pdev);

// The facts of the job the header's rules read: capabilities, device options, the printed paper.
PjlDeviceFacts ComputePjlDeviceFacts(const OEMDEV &settings, const ModelInfo *model, const BYTE *deviceOptionBlock,
                                     const void *deviceOptionList);

// The job's view of the record (settings, model, lists, names, services).
PjlJob PjlJobOf(RenderPDEV *pdev);

// Whether the printer makes collated copies itself: the model lets it collate and the device has a disk or a
// memory card installed. The header's "CollateON" and the driver's sets follow the same fact.
bool PrinterCollates(RenderPDEV *pdev);

// Once per job, before the PCL XL stream header: the user's stored values, then the header.
void WritePjlJobHeader(RenderPDEV *pdev);
// At the end of the document, after the PCL XL session: the "EndJob" command of every "Trailer" group.
void WritePjlJobTrailer(RenderPDEV *pdev);

}  // namespace qv::render
