// What the UI driver does at print time in the application's process: the job block read through the render
// core's escape, the private escapes it sends, the job id and date, and the page watermark.
#pragma once

#include <windows.h>

#include <memory>

#include "renderpdev.h"

// The private escapes the UI driver sends to the render core.
inline constexpr int kEscGetJobBlock = 0x10001, kEscUiDrawing = 0x20001, kEscSetCompanyUser = 0x2000f;
inline constexpr int kEscSetDriverJobId = 0x30007, kEscSetJobDate = 0x30011, kEscDisableDeviceAuth = 0x30014;
inline constexpr int kEscSetLegacySettings = 0x30015, kEscSetFormFile = 0x40001, kEscSuppressOutput = 0x40002;
inline constexpr int kEscQuerySuppressed = 0x40003, kEscSetPrivateSettings = 0x40004, kEscSetInterimUi = 0x40005;
inline constexpr int kEscSetDeviceOptions = 0x40020, kEscSuppressForm = 0x40030, kEscQueryFormSuppressed = 0x40031;
inline constexpr int kEscGetPageRecord = 0x60001, kEscCancelReplay = 0x60002;
inline constexpr DWORD kPageRecordSize = 544;

using JobBlock = std::unique_ptr<qv::render::RenderPDEV>;
// A fresh copy of the job's device record; null when the render core does not give one.
JobBlock FetchJobBlock(HDC hdc);
// The job's overlay form file: the model's soft-overlay dialog and the job's bCreateForm.
bool IsFormCreationJob(const qv::render::RenderPDEV &job);
// The job's EMF-spooling switch of its device settings.
inline SHORT JobEmfSpool(const qv::render::RenderPDEV &job) { return job.fullDevMode.settings.Options.EMFSpool; }
// A 32-bit signed escape answer; 0 when the escape fails or gives nothing.
LONG QueryEscapeLong(HDC hdc, int code);

// The 26-character id and its terminator; the job's own copy, handed from STARTDOC to its later steps.
struct DriverJobId {
  CHAR text[27] = {};
};
// Makes the job's id, keeps it as the process's last id and sends it; false when no id could be made (the
// previous job's id stays the process's, `out` is left alone).
bool SendDriverJobId(HANDLE printer, HDC hdc, DriverJobId *out);
void SendJobDate(HANDLE printer, HDC hdc);
// Tells QVPDRJ1N.DLL beside the UI driver that the job with `id` starts; nothing when it is absent.
void NotifyPrintStart(HANDLE printer, const DriverJobId &id);
// The last id the process made (all zero before the first).
DriverJobId LastDriverJobId();

// Draws the job's watermark on the page; TRUE when everything was drawn.
BOOL DrawPageWatermark(HDC hdc, HMODULE module, const OEMDEV *settings, int width, int height);

// Cancels the spooler job through a handle of its own on the printer.
void CancelSpoolerJob(HANDLE printer, DWORD jobId);
