// Cells, varbind lists, PDU copies and object identifiers of the SNMP engine.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snmp/osnmp.h"

// A cell is one zeroed heap block with extra value bytes behind the struct, and its holder
// releases it with OSnmpFreeVarBind. A copy never gets less room than its source: asking for 100
// with a source of 400 gives 400.
OSnmpVarBind *OSnmpNewVarBind(int32_t extra, const OSnmpVarBind *source) {
  if (extra < 0) extra = 0;
  if (source && source->extra > extra) extra = source->extra;
  auto *cell = static_cast<OSnmpVarBind *>(std::calloc(1, sizeof(OSnmpVarBind) + static_cast<size_t>(extra)));
  if (!cell) return nullptr;
  if (source) std::memcpy(cell, source, sizeof(OSnmpVarBind) + static_cast<size_t>(source->extra));
  cell->extra = extra;
  return cell;
}

void OSnmpFreeVarBind(OSnmpVarBind *cell) { std::free(cell); }

void OSnmpClearVarBinds(OSnmpVarBindList *list) {
  if (!list) return;
  for (int i = 0; i < list->count && i < OSNMP_MAX_VARBINDS; ++i) {
    OSnmpFreeVarBind(list->cells[i]);
    list->cells[i] = nullptr;
  }
  list->count = 0;
}

// Later cells move down one place, so order is kept: removing index 1 of four cells leaves the old
// 0, 2 and 3. A loop that removes while counting up must look at the same index again.
void OSnmpRemoveVarBind(OSnmpVarBindList *list, int index) {
  if (!list || index < 0 || index >= list->count) return;
  OSnmpFreeVarBind(list->cells[index]);
  for (int i = index; i + 1 < list->count; ++i) list->cells[i] = list->cells[i + 1];
  list->cells[--list->count] = nullptr;
}

void OSnmpCopyVarBinds(OSnmpVarBindList *destination, const OSnmpVarBindList *source) {
  // The old cells are deliberately not freed: after the memcpy in OSnmpCopyPdu these pointers
  // still belong to the source.
  destination->count = 0;
  for (int i = 0; i < source->count && i < OSNMP_MAX_VARBINDS; ++i) {
    // Each copy has at least 1000 extra bytes, so a longer value can be stored in it later. If
    // memory runs out the list simply ends early.
    OSnmpVarBind *cell = OSnmpNewVarBind(1000, source->cells[i]);
    if (!cell) break;
    destination->cells[destination->count++] = cell;
  }
}

OSnmpVarBindList *OSnmpPduVarBinds(OSnmpPdu *pdu) {
  if (!pdu || pdu->type < 0 || pdu->type > OSNMP_PDU_TRAP) return nullptr;
  return pdu->type == OSNMP_PDU_TRAP ? &pdu->trap.list : &pdu->request.list;
}

void OSnmpCopyPdu(OSnmpPdu *destination, const OSnmpPdu *source) {
  if (source->type < 0 || source->type > OSNMP_PDU_TRAP) return;
  std::memcpy(destination, source, sizeof *destination);
  OSnmpVarBindList *to = OSnmpPduVarBinds(destination);
  OSnmpCopyVarBinds(to, source->type == OSNMP_PDU_TRAP ? &source->trap.list : &source->request.list);
}

void OSnmpFreePduVarBinds(OSnmpPdu *pdu) { OSnmpClearVarBinds(OSnmpPduVarBinds(pdu)); }

// Arcs past the count are cleared, so the whole destination array is defined.
void OSnmpOidCopy(OSnmpOid *destination, const OSnmpOid *source) {
  int n = source->count > OSNMP_MAX_ARCS ? OSNMP_MAX_ARCS : source->count;
  destination->count = static_cast<uint16_t>(n);
  for (int i = 0; i < OSNMP_MAX_ARCS; ++i) destination->arcs[i] = i < n ? source->arcs[i] : 0;
}

void OSnmpOidFill(OSnmpOid *oid, int first, uint16_t value) {
  for (int i = first < 0 ? 0 : first; i < OSNMP_MAX_ARCS; ++i) oid->arcs[i] = value;
}

// The record holds 31 arcs: a longer result is cut there.
void OSnmpOidAppend(OSnmpOid *destination, const OSnmpOid *source) {
  int n = destination->count;
  for (int i = 0; i < source->count && n < OSNMP_MAX_ARCS; ++i) destination->arcs[n++] = source->arcs[i];
  destination->count = static_cast<uint16_t>(n);
}

void OSnmpOidPart(uint16_t *destination, const uint16_t *source, int n) {
  for (int i = 0; i < n; ++i) destination[i] = source[i];
}

// Not a plain ordering: a prefix compares by the longer OID's next arc, so X and X.0 are equal.
int OSnmpOidCompare(const OSnmpOid *a, const OSnmpOid *b) {
  // The result is the arc difference, not just a sign: 1.3.6 against 1.3.8 gives -2, and 1.3
  // against 1.3.6 gives -6.
  int i = 0;
  for (; i < a->count; ++i) {
    if (i >= b->count) return a->arcs[i];
    if (a->arcs[i] != b->arcs[i]) return a->arcs[i] - b->arcs[i];
  }
  if (a->count == b->count) return 0;
  return -b->arcs[a->count];
}

int OSnmpOidCompareN(const OSnmpOid *a, const OSnmpOid *b, int n) {
  for (int i = 0; i < n; ++i) {
    bool in_a = i < a->count, in_b = i < b->count;
    if (!in_a && !in_b) return 0;
    if (!in_b) return a->arcs[i];
    if (!in_a) return -b->arcs[i];
    if (a->arcs[i] != b->arcs[i]) return a->arcs[i] - b->arcs[i];
  }
  return 0;
}

void OSnmpOidToText(char *text, const OSnmpOid *oid) {
  char *p = text + std::sprintf(text, "ID=");
  int n = oid->count > OSNMP_MAX_ARCS ? OSNMP_MAX_ARCS : oid->count;
  for (int i = 0; i < n; ++i) p += std::sprintf(p, i ? ".%u" : "%u", oid->arcs[i]);
  std::sprintf(p, "\n");
}

void OSnmpOidPrint(const OSnmpOid *oid) {
  // Room for "ID=", a dot and up to five digits per arc (65535 is the largest), then the newline
  // and the closing zero.
  char text[3 + OSNMP_MAX_ARCS * 6 + 2];
  OSnmpOidToText(text, oid);
  std::fputs(text, stdout);
}
