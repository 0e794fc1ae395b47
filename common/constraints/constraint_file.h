// The constraint-rule file QVPDRJ1C.VMD beside the settings library: a 240-byte header locating four record
// arrays (rules, condition items, expression values, actions), and the run-time rule table built from it once
// per process. The file is outside input: its counts are bounded by its size, and a rule whose parts would run
// past their arrays is dropped with every rule after it.
#pragma once

#include <windows.h>

#include <cstddef>

#include "vmd_file.h"

#pragma pack(push, 1)

struct ConstraintVmdHeader {
  LONG nRules;
  DWORD dwRules;
  DWORD reserved8;
  LONG nConditions;
  DWORD dwConditions;
  DWORD reserved20;
  LONG nValues;
  DWORD dwValues;
  DWORD reserved32;
  LONG nActions;
  DWORD dwActions;
  DWORD reserved44;
  char szVersionName[64];    // "Ver_Cst"
  char szVersionValue[128];  // ANSI code page
};
static_assert(sizeof(ConstraintVmdHeader) == 240 && offsetof(ConstraintVmdHeader, szVersionName) == 48 &&
              offsetof(ConstraintVmdHeader, szVersionValue) == 112);

// A condition item and a rule's two name records: feature key, option key (value text) and a number (the
// condition's operator).
struct ConstraintFeature {
  WCHAR szFeature[32];
  WCHAR szOption[32];
  LONG nValue;
};
static_assert(sizeof(ConstraintFeature) == 132 && offsetof(ConstraintFeature, nValue) == 128);

struct ConstraintRuleRecord {
  LONG nKind;
  BYTE byConditions;
  BYTE reserved5[7];
  LONG nValues;
  BYTE reserved16[4];
  ConstraintFeature First;
  ConstraintFeature Second;
  BYTE byActions;
  BYTE reserved285[7];
};
static_assert(sizeof(ConstraintRuleRecord) == 292 && offsetof(ConstraintRuleRecord, nValues) == 12 &&
              offsetof(ConstraintRuleRecord, First) == 20 && offsetof(ConstraintRuleRecord, Second) == 152 &&
              offsetof(ConstraintRuleRecord, byActions) == 284);

struct ConstraintAction {
  LONG nCode;
  LONG nArgument;
};
static_assert(sizeof(ConstraintAction) == 8);

#pragma pack(pop)

struct ConstraintRule {
  LONG nKind;
  BYTE byConditions;
  ConstraintFeature *pConditions;
  LONG nValues;
  LONG *pValues;
  ConstraintFeature First;
  ConstraintFeature Second;
  BYTE byActions;
  ConstraintAction *pActions;
};

// The process's rules; `header.nRules` is the number of usable rules in `pRules` (never more than were
// loaded, at least one zeroed rule allocated).
struct ConstraintRuleSet {
  ConstraintVmdHeader header;
  ConstraintRule *pRules;
  ConstraintFeature *pConditions;
  LONG *pValues;
  ConstraintAction *pActions;
};

constexpr LPCWSTR kConstraintFileName = u"QVPDRJ1C.VMD";
constexpr char kBuiltinConstraintVersion[] = "5";

// Reads QVPDRJ1C.VMD beside `instance` into `header` (zero-filled by the caller) and the process's rule set.
void LoadConstraintVmd(HINSTANCE instance, ConstraintVmdHeader *header);
// The same from an open file (null: no file); replaces the process's rule set.
void LoadConstraintFile(VmdFile *file, ConstraintVmdHeader *header);
void FreeConstraintVmd();
const ConstraintRuleSet &ProcessConstraintRules();
// The rule-file version to show: the header's value when its name is "Ver_Cst", else the built-in "5".
const char *ConstraintVersionText();
