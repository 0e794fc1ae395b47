// What the hand-written checks use of the running pass: its sheet and model, and the settings read and written
// through the constraint entries by feature key.
#pragma once

#include <windows.h>

#include "constraint_checks.h"
#include "message_texts.h"
#include "option_item.h"

namespace qv::checks {

const ModelInfo *Model();
const SheetContext *PassContext();
HWND PassDialog();
LONG PassChanged();
OEMDEV *WorkBlock();
DeviceOptionBlock *DeviceOptions();
// The first entry of the key with a bound field (else the first of the key); -1 when the table lacks it.
LONG EntryOf(const char *key);
// The bound value; `missing` when the entry is absent or unbound.
LONG Get(const char *key, LONG missing = 0);
bool Bound(const char *key);
// The device's EMF spooling word.
bool DeviceEmfSpool();
// The header (slot 1, once) and the slot's text.
void AppendPoolSlot(WCHAR *text, DWORD capacity, qv::stores::TextPool pool, int slot, bool &header);
bool IsInPassMarkList(const OptionItemHead *item);
bool IsEntryOnDialog(LONG entry, HWND dialog);
// Asks one of the device-data library's finishing checks; 1 without the library.
LONG AskDevice(DeviceFinishingCheck check, const SheetContext *ctx, LONG changed);

// The stop-icon rows' lines of one pass: each message once per row, at most 20 a row, each header (a ToolChipStr
// slot, 0 none) once, kept in the row's header flags.
void ResetTipMessages();
void AddTipLine(StopIconRow *row, int slot, int headerSlot = 0);

}  // namespace qv::checks

// A mark rule's line for the option it marks, kept until the next mark rules run.
void AppendOptionTooltip(LONG controlId, LONG optionValue, LONG slot);

namespace qv::checks {

}  // namespace qv::checks

using qv::checks::IsInPassMarkList;

// Forgets the four cached layout option items (the tables were rebuilt).
void ForgetLayoutOptionItems();
