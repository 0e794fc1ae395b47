// Loading the constraint-rule file. Every count comes from the file, so none is trusted beyond what the file's
// bytes could hold, and the rules' running pointers are checked against their arrays before they are made.
#include "constraint_file.h"

#include <cstdlib>
#include <cstring>

#include "sibling_path.h"

namespace {

// Owns the four arrays. The pointers inside each rule lead into them, so a rule has nothing of its
// own to free.
ConstraintRuleSet g_rules;

// An array's records: at most as many as the file's size could hold, zeroed where the file stops.
template <class T>
T *ReadArray(VmdFile *file, LONG &count, DWORD offset) {
  // The bound looks at the record size alone, not the offset: a 1000-byte file allows at most 7
  // items of 132 bytes. The count is a reference, so the caller's header carries the reduced
  // number into the later loops.
  DWORD size = file ? file->cbBuffer : 0;
  if (count < 0 || static_cast<DWORD>(count) > size / sizeof(T)) count = count < 0 ? 0 : static_cast<LONG>(size / sizeof(T));
  // One element is allocated even for a count of 0, so a null result means that memory ran out.
  T *array = static_cast<T *>(std::calloc(count ? static_cast<size_t>(count) : 1, sizeof(T)));
  if (array && count && file) {
    DWORD got = VmdReadAt(file, array, static_cast<DWORD>(count) * sizeof(T), offset);
    if (got == kVmdReadFailed) std::memset(array, 0, static_cast<size_t>(count) * sizeof(T));
  }
  return array;
}

// Clearing the header with the arrays makes ConstraintVersionText fall back to the built-in
// version.
void Release(ConstraintRuleSet &set) {
  std::free(set.pRules);
  std::free(set.pConditions);
  std::free(set.pValues);
  std::free(set.pActions);
  set = {};
}

}  // namespace

void LoadConstraintFile(VmdFile *file, ConstraintVmdHeader *header) {
  // The old arrays go first, so rule pointers taken before a reload are stale after it.
  Release(g_rules);
  ConstraintVmdHeader h{};
  if (file && VmdReadAt(file, &h, sizeof h, 0) == kVmdReadFailed) h = {};
  // The file may fill both texts to the last byte, and they are later read as C strings.
  h.szVersionName[sizeof h.szVersionName - 1] = 0;
  h.szVersionValue[sizeof h.szVersionValue - 1] = 0;
  ConstraintRuleRecord *records = ReadArray<ConstraintRuleRecord>(file, h.nRules, h.dwRules);
  g_rules.pConditions = ReadArray<ConstraintFeature>(file, h.nConditions, h.dwConditions);
  g_rules.pValues = ReadArray<LONG>(file, h.nValues, h.dwValues);
  g_rules.pActions = ReadArray<ConstraintAction>(file, h.nActions, h.dwActions);
  g_rules.pRules = static_cast<ConstraintRule *>(std::calloc(h.nRules ? static_cast<size_t>(h.nRules) : 1,
                                                             sizeof(ConstraintRule)));
  // After this path pRules is null and nRules is 0, while an empty file leaves one zeroed rule.
  if (!records || !g_rules.pConditions || !g_rules.pValues || !g_rules.pActions || !g_rules.pRules) {
    std::free(records);
    Release(g_rules);
    h.nRules = 0;
    g_rules.header = h;
    if (header) *header = h;
    return;
  }
  // Records hold counts but no positions: each rule's parts begin where the previous rule's ended.
  // With 2, 3 and 1 conditions, the rules start at items 0, 2 and 5.
  LONG conds = 0, values = 0, actions = 0, kept = 0;
  for (; kept < h.nRules; ++kept) {
    const ConstraintRuleRecord &r = records[kept];
    // Subtracting from the total cannot overflow, as adding a count from the file could. Only
    // nValues needs the sign test, since the other two counts are bytes.
    if (r.nValues < 0 || r.byConditions > h.nConditions - conds || r.nValues > h.nValues - values ||
        r.byActions > h.nActions - actions)
      break;  // this rule and the ones after it would point past their arrays
    ConstraintRule &out = g_rules.pRules[kept];
    out.nKind = r.nKind;
    out.byConditions = r.byConditions;
    out.pConditions = g_rules.pConditions + conds;
    out.nValues = r.nValues;
    out.pValues = g_rules.pValues + values;
    out.First = r.First;
    out.Second = r.Second;
    out.byActions = r.byActions;
    out.pActions = g_rules.pActions + actions;
    conds += r.byConditions, values += r.nValues, actions += r.byActions;
  }
  if (kept == 0) {
    ConstraintRule &z = g_rules.pRules[0];
    z = {};
    z.pConditions = g_rules.pConditions, z.pValues = g_rules.pValues, z.pActions = g_rules.pActions;
  }
  std::free(records);
  h.nRules = kept;
  g_rules.header = h;
  if (header) *header = h;
}

void LoadConstraintVmd(HINSTANCE instance, ConstraintVmdHeader *header) {
  std::u16string path = ModuleSiblingPath(instance, kConstraintFileName);
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(path.c_str());
  LoadConstraintFile(file, header);
  if (file) VmdCloseFile(file);
}

void FreeConstraintVmd() { Release(g_rules); }

const ConstraintRuleSet &ProcessConstraintRules() { return g_rules; }

// The result may point into the rule set's header, so it holds only until the next load or free.
const char *ConstraintVersionText() {
  const ConstraintVmdHeader &h = g_rules.header;
  return lstrcmpiA(h.szVersionName, "Ver_Cst") == 0 ? h.szVersionValue : kBuiltinConstraintVersion;
}
