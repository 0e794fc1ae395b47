// A stand-in device-data library (QVPDRJ1D) for the option acquisition: canned answers to the USB and SNMP
// questions, and a note of what was asked.
#include <windows.h>

#include <cstring>

#include "fake_device_data.h"

namespace {
// Answers the exported questions from one process-wide record, which a test fills through
// FakeDeviceData_Configure and reads back through FakeDeviceData_Asked. The SNMP and USB entries
// share AnswerOptions and AnswerTrays, which look the caller's keys up in the configured rows and
// write into the caller's arrays. Configure replaces the whole record, counters included, so it
// has to come before the calls a test wants counted.
FakeDeviceAnswers g_answers{};
int g_block = 0;

struct Query {
  char key[32];
  char value[32];
};
struct Tray {
  char tray[32];
  char media[6][32];
  int32_t filled;
};

// A key without a configured row keeps the value the caller put there; if two rows carry the same
// key, the later one wins.
void AnswerOptions(int count, Query *items) {
  g_answers.optionsAsked = count;
  for (int i = 0; i < count; ++i)
    for (auto &row : g_answers.options)
      if (row[0][0] && std::strncmp(row[0], items[i].key, 32) == 0) std::memcpy(items[i].value, row[1], 32);
}

// The media keys are cleared for each record first, so an unmatched tray ends up empty. `filled`
// is only ever set to 1 here, not reset.
void AnswerTrays(int count, Tray *records, bool keys) {
  g_answers.traysAsked = count;
  for (int i = 0; i < count; ++i) {
    std::memset(records[i].media, 0, sizeof records[i].media);
    if (!keys) continue;
    for (auto &row : g_answers.trays)
      if (row[0][0] && std::strncmp(row[0], records[i].tray, 32) == 0) {
        // Copies 6 * 32 = 192 bytes, which is row[1] through row[6] in one go.
        std::memcpy(records[i].media, row[1], sizeof records[i].media);
        records[i].filled = 1;
      }
  }
}
}  // namespace

QV_EXPORT void FakeDeviceData_Configure(const FakeDeviceAnswers *a) {
  g_answers = *a;
}
QV_EXPORT void FakeDeviceData_Asked(FakeDeviceAnswers *out) { *out = g_answers; }

QV_EXPORT BOOL WINAPI DDProc_GetPrinterIPAddress(LPCWSTR, const void *, char *out, DWORD size, DWORD *needed) {
  const size_t n = strnlen(g_answers.address, sizeof g_answers.address - 1);
  if (needed) *needed = static_cast<DWORD>(n + 1);
  if (!n || !out || size <= n) return FALSE;
  std::memcpy(out, g_answers.address, n + 1);
  return TRUE;
}
QV_EXPORT BOOL WINAPI MIB_IsAccessOK(LPCSTR) { return g_answers.accessOk; }
QV_EXPORT BOOL WINAPI DDProc_IsEnableBdcLib() { return g_answers.enabled; }
QV_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB2(DWORD, DWORD, LPCSTR, BOOL *modelOk, int optionCount, Query *options,
                                                 int trayCount, Tray *trays) {
  if (g_answers.delayMs) Sleep(static_cast<DWORD>(g_answers.delayMs));
  if (!g_answers.mibOk) return FALSE;
  if (modelOk) *modelOk = g_answers.modelOk;
  AnswerOptions(optionCount, options);
  if (trays) AnswerTrays(trayCount, trays, g_answers.snmpTrayKeys != 0);
  return TRUE;
}
QV_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB(LPCSTR host, BOOL *modelOk, int optionCount, Query *options,
                                                int trayCount, Tray *trays) {
  return DDProc_GetPrinterInfo_MIB2(1023, 0, host, modelOk, optionCount, options, trayCount, trays);
}
QV_EXPORT void *WINAPI DDProc_GetPrinterStatus_USB(HANDLE) {
  if (g_answers.delayMs) Sleep(static_cast<DWORD>(g_answers.delayMs));
  if (!g_answers.usbStatus) return nullptr;
  // Counted up here and down in the delete call, so a balanced caller leaves zero.
  ++g_answers.statusBlocks;
  return &g_block;
}
QV_EXPORT void WINAPI DDProc_DeletePrinterStatus_USB(void *block) {
  if (block == &g_block) --g_answers.statusBlocks;
}
QV_EXPORT BOOL WINAPI DDProc_IsSupportModel_USB(DWORD, const void *block) { return block && g_answers.usbSupported; }
QV_EXPORT BOOL WINAPI DDProc_OptionRequest_USB(DWORD, const void *, int count, Query *items) {
  AnswerOptions(count, items);
  return g_answers.usbOptionsOk;
}
QV_EXPORT BOOL WINAPI DDProc_InputTrayStatus_USB(DWORD, const void *, int count, Tray *records) {
  AnswerTrays(count, records, true);
  return g_answers.usbTraysOk;
}
