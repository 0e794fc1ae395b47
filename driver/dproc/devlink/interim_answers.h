// The user's answers to the middle server's items: one node per item definition, the defaults the
// definitions give, finding an item's stored answer, and the reset to defaults when new control information
// arrives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "linkapi_records.h"

namespace qv::devlink {

struct InterimItemNode {
  int32_t kind = 0;
  int32_t inputId = 0;
  int32_t labelId = 0;
  int32_t groupId = 0;
  const char *label = nullptr;  // inside the definition
  const qv::linkapi::InterimItemDefinition *item = nullptr;
  const uint8_t *data = nullptr;  // the kind's data inside the definition; null for kinds without
  InterimItemNode *next = nullptr;
};

// The kind's data inside its definition (null for a kind that has none).
const uint8_t *InterimKindData(const qv::linkapi::InterimItemDefinition &item);

// One node per definition of the record, in order, for its count held to 10. FALSE (nothing built) when
// memory runs out.
BOOL BuildInterimItemNodes(const qv::linkapi::MiddleServerSettingRecord *record, InterimItemNode **out);
void FreeInterimItemNodes(InterimItemNode *nodes);

// The first answer (of at most the record's count, at most 10) of the same kind and exactly the same 32-byte key.
const qv::linkapi::InterimAnswer *FindStoredAnswer(const qv::linkapi::InterimItemDefinition *item,
                                                   const qv::linkapi::InterimUIRecord *answers);

// The answers the definitions give by default, enciphered with the printer's key.
BOOL BuildDefaultInterimAnswers(HANDLE printer, const qv::linkapi::MiddleServerSettingRecord *record,
                                const InterimItemNode *nodes, qv::linkapi::InterimUIRecord *answers);

// The defaults into InterimUI and InterimUITmp. Control information without items leaves no answers stored.
BOOL ResetInterimAnswers(HANDLE printer, const qv::linkapi::MiddleServerSettingRecord *record);

// The zone texts of a default: hours held to -12..13, minutes 30 or 0 by the given minutes' size, "-0" hours
// for the zone half an hour behind.
void InterimDefaultZone(const char *hoursText, const char *minutesText, char (&hours)[8], char (&minutes)[8]);

// An answer's value text (UTF-8) enciphered into a zeroed buffer of the value's size; the cipher's length (0 for
// an empty text). And back: the clear text, empty when the length does not fit the buffer.
int16_t SealInterimValue(HANDLE printer, uint8_t *buffer, size_t size, const std::string &text);
std::string OpenInterimValue(HANDLE printer, const uint8_t *buffer, size_t size, int16_t length);

}  // namespace qv::devlink
