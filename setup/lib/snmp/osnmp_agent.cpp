// The agent side of the SNMP engine: OIDs derived from the object table, exact and next resolution of
// names, reading values into response cells and writing them into the store.
//
// A row's OID comes from a running arc array (all 1 at the start): a row shallower than the one before
// resets the arcs from its depth on to 1; a node sets the arcs from its position on to 1 and the arc at
// its position to its number; an index row changes nothing; any other row adds 1 to the arc at its
// position unless that is 31. Instances follow the table order: scalars as OID.0, columns one after the
// other, each over every instance of its table in index order.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "snmp/osnmp.h"
#include "snmp/osnmp_agent_table.h"

namespace {

// What derive_rows works out for one table row. It is indexed like OSnmpAgentRows, so a row number
// serves for both.
struct RowInfo {
  OSnmpOid oid{};
  int table = -1;  // for entries, index rows and columns: the row of their table
};

// Makes one pass over the object table, carrying the arcs, the depth and the open table from row
// to row. A row's OID therefore depends on the rows before it: inserting, removing or moving a row
// can renumber those that follow.
std::vector<RowInfo> derive_rows() {
  auto rows = OSnmpAgentRows();
  std::vector<RowInfo> out(rows.size());
  uint16_t arcs[OSNMP_MAX_ARCS];
  for (auto &a : arcs) a = 1;
  int depth = 0, table = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const OSnmpAgentRow &row = rows[i];
    int d = row.Depth() > OSNMP_MAX_ARCS ? OSNMP_MAX_ARCS : row.Depth();
    int pos = row.Position();
    if (d < depth)
      for (int k = d; k < OSNMP_MAX_ARCS; ++k) arcs[k] = 1;
    depth = d;
    if (row.Kind() == OSNMP_ROW_NODE) {
      for (int k = pos; k < OSNMP_MAX_ARCS; ++k) arcs[k] = 1;
      if (pos < OSNMP_MAX_ARCS) arcs[pos] = row.number;
    } else if (row.Kind() != OSNMP_ROW_INDEX && pos != static_cast<int>(OSNMP_NO_POSITION)) {
      // Since arcs start at 1, a counted row right after a reset ends in 2. A row with
      // OSNMP_NO_POSITION keeps the 1, so a first sibling can end in 1 and the next, counted one
      // in 2.
      ++arcs[pos];
    }
    // A table's rows run until a scalar, or a node no deeper than the table itself.
    if (row.Kind() == OSNMP_ROW_TABLE) table = static_cast<int>(i);
    // Closing the table here keeps later rows from being read as part of its records. A node
    // deeper than the table leaves it open, so a group inside an entry does not split the columns.
    if (row.Kind() == OSNMP_ROW_SCALAR || row.Kind() == OSNMP_ROW_DYNAMIC ||
        (row.Kind() == OSNMP_ROW_NODE && table >= 0 && d <= rows[static_cast<size_t>(table)].Depth()))
      table = -1;
    out[i].oid.count = static_cast<uint16_t>(d);
    for (int k = 0; k < d; ++k) out[i].oid.arcs[k] = arcs[k];
    if (row.Kind() == OSNMP_ROW_ENTRY || row.Kind() == OSNMP_ROW_INDEX || row.Kind() == OSNMP_ROW_COLUMN)
      out[i].table = table;
  }
  return out;
}

// The rows are derived once, on first use, and kept for the life of the process, so later changes
// to the object table would not show in the OIDs.
const std::vector<RowInfo> &derived() {
  static const std::vector<RowInfo> rows = derive_rows();
  return rows;
}

const OSnmpAgentRow &row_at(int i) { return OSnmpAgentRows()[static_cast<size_t>(i)]; }

// Plain lexicographic order of OIDs, the order GETNEXT walks.
int oid_order(const OSnmpOid &a, const OSnmpOid &b) {
  for (int i = 0; i < a.count && i < b.count; ++i)
    if (a.arcs[i] != b.arcs[i]) return a.arcs[i] < b.arcs[i] ? -1 : 1;
  // When one OID is the start of the other, the shorter sorts first: 1.3.6 comes before 1.3.6.1.
  // This lets GETNEXT on a bare column OID find that column's first instance.
  return a.count == b.count ? 0 : a.count < b.count ? -1 : 1;
}

// Appends arcs to an OID. The length is checked before anything is written, so on false `out` is
// unchanged, and `out` may be the same object as `base`.
bool oid_extend(const OSnmpOid &base, const std::vector<uint16_t> &more, OSnmpOid &out) {
  if (base.count + more.size() > static_cast<size_t>(OSNMP_MAX_ARCS)) return false;
  out = base;
  for (uint16_t arc : more) out.arcs[out.count++] = arc;
  return true;
}

// A table row's value is the address of its list head, so callers can relink the first record
// through the result as well as read the list.
OSnmpAgentInstance **list_head(int table) { return static_cast<OSnmpAgentInstance **>(row_at(table).value); }

// Lists the rows of one kind that belong to a table, in table order. That order is also the layout
// of a packed record: index fields by index row, then columns by column row.
std::vector<int> rows_of(int table, uint32_t kind) {
  std::vector<int> out;
  const auto &info = derived();
  // Nodes carry no table number of their own, so they are passed over rather than ending the scan;
  // the first other row that is not of this table ends it.
  for (size_t i = static_cast<size_t>(table) + 1; i < info.size() && (info[i].table == table || row_at(static_cast<int>(i)).Kind() == OSNMP_ROW_NODE); ++i)
    if (info[i].table == table && row_at(static_cast<int>(i)).Kind() == kind) out.push_back(static_cast<int>(i));
  return out;
}

// Goes through memcpy because counts inside packed records and buffers can lie at odd addresses.
uint16_t get_u16(const uint8_t *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The index arcs of an instance and the bytes its packed index takes; false for a damaged record.
bool instance_index(int table, const OSnmpAgentInstance &inst, std::vector<uint16_t> &arcs, size_t &packed) {
  arcs.clear();
  size_t at = 0;
  auto have = [&](size_t n) { return at + n <= inst.size; };
  for (int r : rows_of(table, OSNMP_ROW_INDEX)) {
    const OSnmpAgentRow &row = row_at(r);
    uint32_t encoding = static_cast<uint32_t>(row.Position());
    // Each integer takes 4 bytes in the record but gives one 16-bit arc, so values above 65535
    // keep just their low half in the OID.
    if (encoding == OSNMP_INDEX_INTEGERS) {
      for (int k = 0; k < row.number; ++k, at += 4) {
        if (!have(4)) return false;
        int32_t v;
        std::memcpy(&v, inst.data + at, 4);
        arcs.push_back(static_cast<uint16_t>(v));
      }
    } else if (encoding == OSNMP_INDEX_FIXED_STRING) {
      // The length is fixed by the row, so no count appears in the record or in the name. A row
      // number of 4 gives four arcs, one per byte.
      if (!have(row.number)) return false;
      for (int k = 0; k < row.number; ++k) arcs.push_back(inst.data[at++]);
    } else {
      // Strings and OIDs of variable length carry a 16-bit count, which becomes an arc too. The
      // string "ab" is stored as 02 00 61 62 and gives the arcs 2, 97, 98, with 4 bytes packed.
      if (!have(2)) return false;
      uint16_t n = get_u16(inst.data + at);
      at += 2;
      arcs.push_back(n);
      size_t each = encoding == OSNMP_INDEX_OID ? 2 : 1;
      if (!have(n * each)) return false;
      for (int k = 0; k < n; ++k, at += each) arcs.push_back(each == 2 ? get_u16(inst.data + at) : inst.data[at]);
    }
  }
  // The columns start right after the index, so column_slot goes on from this offset.
  packed = at;
  return true;
}

// One object instance found by a walk. `instance` stays null for scalars and dynamic rows, and it
// points into the table's list, so it is valid until that record is replaced or freed.
struct Located {
  int row = -1;
  OSnmpAgentInstance *instance = nullptr;
  OSnmpOid oid{};
};

// Visits every object instance in table order until `visit` returns true.
template <typename Visit>
bool for_each_instance(Visit visit) {
  const auto &info = derived();
  std::vector<uint16_t> index;
  for (size_t i = 0; i < info.size(); ++i) {
    const OSnmpAgentRow &row = row_at(static_cast<int>(i));
    Located here;
    here.row = static_cast<int>(i);
    if (row.Kind() == OSNMP_ROW_SCALAR || row.Kind() == OSNMP_ROW_DYNAMIC) {
      // Scalars and dynamic rows have a single instance, named by the row's OID with a 0 appended.
      if (oid_extend(info[i].oid, {0}, here.oid) && visit(here)) return true;
    } else if (row.Kind() == OSNMP_ROW_COLUMN && info[i].table >= 0) {
      for (OSnmpAgentInstance *inst = *list_head(info[i].table); inst; inst = inst->next) {
        size_t packed;
        // A record whose index runs past its end, or whose full name would exceed 31 arcs, is
        // passed over; the walk goes on with the next one.
        if (!instance_index(info[i].table, *inst, index, packed) || !oid_extend(info[i].oid, index, here.oid)) continue;
        here.instance = inst;
        if (visit(here)) return true;
      }
    }
  }
  return false;
}

bool locate_exact(const OSnmpOid &name, Located &found) {
  return for_each_instance([&](const Located &l) {
    if (oid_order(l.oid, name) != 0) return false;
    found = l;
    return true;
  });
}

// Takes the first instance greater than the name, not the smallest of all. The result is right as
// long as the table rows and the record lists are in ascending OID order, which set_column keeps
// up when it inserts.
bool locate_next(const OSnmpOid &name, Located &found) {
  return for_each_instance([&](const Located &l) {
    if (oid_order(l.oid, name) <= 0) return false;
    found = l;
    return true;
  });
}

// Maps the row's type number to the cell type used by the engine. A result of 0 means the row
// holds no value that can be read or written, and callers test for it.
uint32_t type_code(const OSnmpAgentRow &row) {
  if (row.Kind() == OSNMP_ROW_SCALAR || row.Kind() == OSNMP_ROW_COLUMN) {
    switch (row.type) {
      case 2: return OSNMP_TYPE_INTEGER;
      case 0x40: return OSNMP_TYPE_IPADDRESS;
      case 4: return OSNMP_TYPE_OCTETS;
      case 6: return OSNMP_TYPE_OID;
      default: return 0;
    }
  }
  if (row.Kind() == OSNMP_ROW_DYNAMIC) return row.type == 4 ? uint32_t{OSNMP_TYPE_OCTETS} : row.type == 6 ? uint32_t{OSNMP_TYPE_OID} : 0u;
  return 0;
}

// Where a column's value sits in an instance; false when the record ends before it.
bool column_slot(int table, int column, const OSnmpAgentInstance &inst, size_t &offset, size_t &length) {
  std::vector<uint16_t> index;
  size_t at;
  if (!instance_index(table, inst, index, at)) return false;
  for (int c : rows_of(table, OSNMP_ROW_COLUMN)) {
    size_t size = row_at(c).number;
    // A column with number 0 has a variable size and a 16-bit byte count in front. With a 4-byte
    // index, a fixed 4-byte column and then a 3-byte string, the string's count is at offset 8,
    // its bytes at 10, and the record needs 13 bytes.
    if (!size) {
      if (at + 2 > inst.size) return false;
      size = get_u16(inst.data + at);
      at += 2;
    }
    if (at + size > inst.size) return false;
    if (c == column) {
      offset = at;
      length = size;
      return true;
    }
    at += size;
  }
  return false;
}

// The value's bytes as the store holds them, with `prefixed` true when they carry their own 16-bit count.
struct StoredValue {
  const uint8_t *bytes = nullptr;
  size_t length = 0;
  bool prefixed = false;
};

// Finds a value without copying it: the result points into the store and must be used before the
// next write or free. Null `bytes` means no value, which put_value turns into zero or an empty
// string.
StoredValue stored_value(const Located &l) {
  const OSnmpAgentRow &row = row_at(l.row);
  StoredValue v;
  if (row.Kind() == OSNMP_ROW_COLUMN) {
    size_t offset, length;
    if (l.instance && column_slot(derived()[static_cast<size_t>(l.row)].table, l.row, *l.instance, offset, length)) {
      v.bytes = l.instance->data + offset;
      // A record that ends before this column falls back to the column's default, so a short
      // record can still be read.
      v.length = length;
    } else if (row.value && row.number) {
      v.bytes = static_cast<const uint8_t *>(row.value);  // the column's default
      v.length = row.number;
    }
    return v;
  }
  if (!row.value) return v;
  // For these rows `value` is the address of a pointer to a heap buffer; for the others it is the
  // address of the value itself.
  bool buffered = row.Kind() == OSNMP_ROW_DYNAMIC || type_code(row) == OSNMP_TYPE_OCTETS || type_code(row) == OSNMP_TYPE_OID;
  if (!buffered) {
    v.bytes = static_cast<const uint8_t *>(row.value);
    v.length = row.number;
    return v;
  }
  const uint8_t *buffer = *static_cast<uint8_t *const *>(row.value);
  if (!buffer) return v;
  uint16_t count = get_u16(buffer);
  v.bytes = buffer;
  // The buffer's count is in arcs for an OID and in bytes for a string, so an OID of 3 arcs takes
  // 2 + 6 = 8 bytes. A variable column inside a record counts bytes in both cases.
  v.length = 2 + count * (type_code(row) == OSNMP_TYPE_OID ? 2u : 1u);
  v.prefixed = true;
  return v;
}

// Copies a value into a cell in the cell's form, cut to the cell's room.
void put_value(OSnmpVarBind &cell, uint32_t code, const StoredValue &v) {
  uint8_t *out = OSnmpValueArea(&cell);
  size_t room = OSnmpValueRoom(&cell);
  // Clearing first means that a missing value reads as 0 or empty, and that a number stored in
  // fewer than 4 bytes is filled up with zeros.
  std::memset(out, 0, room < 64 ? room : 64);
  const uint8_t *bytes = v.prefixed ? v.bytes + 2 : v.bytes;
  size_t length = v.prefixed ? v.length - 2 : v.length;
  if (!bytes) length = 0;
  if (code == OSNMP_TYPE_OCTETS || code == OSNMP_TYPE_OID) {
    size_t unit = code == OSNMP_TYPE_OID ? 2 : 1;
    // Two bytes of the room go to the count: a cell made with 1000 extra bytes has room for 1064,
    // so a string is cut at 1062. An OID is cut at 31 arcs, which with its count just fills the
    // 64-byte base.
    size_t most = code == OSNMP_TYPE_OID ? OSNMP_MAX_ARCS : room - 2;
    size_t count = length / unit < most ? length / unit : most;
    uint16_t n = static_cast<uint16_t>(count);
    std::memcpy(out, &n, 2);
    if (count) std::memcpy(out + 2, bytes, count * unit);
    // The closing zero is a convenience for readers of text; it is not counted, and it is left out
    // when the string fills the cell.
    if (code == OSNMP_TYPE_OCTETS && 2 + count < room) out[2 + count] = 0;
    return;
  }
  if (length) std::memcpy(out, bytes, length < 4 ? length : 4);
}

// The cell's value as the store keeps it; false when it does not suit the row.
bool value_bytes(const OSnmpAgentRow &row, const OSnmpVarBind &cell, std::vector<uint8_t> &out) {
  uint32_t code = type_code(row);
  if (cell.type != code) return false;
  const uint8_t *value = OSnmpValueArea(&cell);
  out.clear();
  if (code == OSNMP_TYPE_INTEGER || code == OSNMP_TYPE_IPADDRESS) {
    out.assign(value, value + 4);
    return true;
  }
  uint16_t n = get_u16(value);
  size_t unit = code == OSNMP_TYPE_OID ? 2 : 1;
  size_t limit = row.number ? row.number : row.limit;
  // The count comes from the cell itself, so it is held against the cell's room before any byte is
  // read. Strings must also fit the row's fixed size or, when that is 0, its limit.
  if (n * unit + 2 > OSnmpValueRoom(&cell) || (code == OSNMP_TYPE_OID ? n > OSNMP_MAX_ARCS : n > limit)) return false;
  out.assign(value + 2, value + 2 + n * unit);
  if (row.number) out.resize(row.number, 0);  // a fixed-size string column
  return true;
}

// Packs the index values a column name carries after the column's OID.
bool pack_index(int table, const OSnmpOid &name, int skip, std::vector<uint8_t> &packed, std::vector<uint16_t> &arcs) {
  int at = skip;
  // Gives the next arc, or -1 when the name is used up; a name too short for the index is refused
  // that way.
  auto take = [&]() -> int { return at < name.count ? name.arcs[at++] : -1; };
  for (int r : rows_of(table, OSNMP_ROW_INDEX)) {
    const OSnmpAgentRow &row = row_at(r);
    uint32_t encoding = static_cast<uint32_t>(row.Position());
    int count = encoding == OSNMP_INDEX_INTEGERS || encoding == OSNMP_INDEX_FIXED_STRING ? row.number : take();
    if (count < 0) return false;
    if (encoding == OSNMP_INDEX_STRING || encoding == OSNMP_INDEX_OID) {
      uint16_t n = static_cast<uint16_t>(count);
      packed.insert(packed.end(), reinterpret_cast<uint8_t *>(&n), reinterpret_cast<uint8_t *>(&n) + 2);
    }
    for (int k = 0; k < count; ++k) {
      int arc = take();
      if (arc < 0) return false;
      if (encoding == OSNMP_INDEX_INTEGERS) {
        int32_t v = arc;
        packed.insert(packed.end(), reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + 4);
      } else if (encoding == OSNMP_INDEX_OID) {
        uint16_t v = static_cast<uint16_t>(arc);
        packed.insert(packed.end(), reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + 2);
      } else {
        packed.push_back(static_cast<uint8_t>(arc));
      }
    }
  }
  // Arcs left over mean that the name is longer than the index allows, so it names no instance.
  if (at != name.count) return false;
  arcs.assign(name.arcs + skip, name.arcs + name.count);
  return true;
}

// Allocates a record with a null `next`. The size is kept in 16 bits, so data must not exceed
// 65535 bytes; set_column checks this before calling.
OSnmpAgentInstance *new_instance(const std::vector<uint8_t> &data) {
  auto *inst = static_cast<OSnmpAgentInstance *>(std::calloc(1, offsetof(OSnmpAgentInstance, data) + data.size() + 1));
  if (!inst) return nullptr;
  inst->size = static_cast<uint16_t>(data.size());
  if (!data.empty()) std::memcpy(inst->data, data.data(), data.size());
  return inst;
}

// A new record for an instance: its index, then every column, the one given replaced by `value`.
std::vector<uint8_t> rebuild(int table, int column, const OSnmpAgentInstance *old, const std::vector<uint8_t> &index,
                             const std::vector<uint8_t> &value) {
  std::vector<uint8_t> data = index;
  for (int c : rows_of(table, OSNMP_ROW_COLUMN)) {
    const OSnmpAgentRow &row = row_at(c);
    std::vector<uint8_t> bytes;
    size_t offset, length;
    if (c == column)
      bytes = value;
    else if (old && column_slot(table, c, *old, offset, length))
      bytes.assign(old->data + offset, old->data + offset + length);
    else if (row.value && row.number)
      bytes.assign(static_cast<const uint8_t *>(row.value), static_cast<const uint8_t *>(row.value) + row.number);
    // Must match what column_slot expects: fixed columns are padded or cut to their size, variable
    // ones get a byte count in front.
    if (row.number) {
      bytes.resize(row.number, 0);
    } else {
      uint16_t n = static_cast<uint16_t>(bytes.size());
      data.insert(data.end(), reinterpret_cast<uint8_t *>(&n), reinterpret_cast<uint8_t *>(&n) + 2);
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  return data;
}

// Writes one column of a record, creating the record when the index is new. `at` points to the
// link, not the record, so replacing, inserting in the middle and appending at the end are all the
// same assignment.
int set_column(int column, const OSnmpOid &name, const std::vector<uint8_t> &value) {
  int table = derived()[static_cast<size_t>(column)].table;
  std::vector<uint8_t> index;
  std::vector<uint16_t> arcs;
  if (table < 0 || !pack_index(table, name, derived()[static_cast<size_t>(column)].oid.count, index, arcs))
    return OSNMP_NO_SUCH_NAME;
  // Find the instance, or the place that keeps the list in index order.
  OSnmpAgentInstance **at = list_head(table);
  std::vector<uint16_t> have;
  for (; *at; at = &(*at)->next) {
    size_t packed;
    if (!instance_index(table, **at, have, packed)) continue;
    // The bare index arcs are compared as OIDs, so the list is sorted by the same order that
    // locate_next walks.
    OSnmpOid a{}, b{};
    oid_extend(a, have, a);
    oid_extend(b, arcs, b);
    int order = oid_order(a, b);
    if (order == 0) break;
    if (order > 0) break;
  }
  // The search stops at the matching record, at the first greater one, or at the end with null.
  // The test below tells a match, which is replaced, from a greater record, which the new one goes
  // in front of.
  OSnmpAgentInstance *old = *at;
  bool same = false;
  if (old) {
    size_t packed;
    same = instance_index(table, *old, have, packed) && have == arcs;
  }
  std::vector<uint8_t> data = rebuild(table, column, same ? old : nullptr, index, value);
  if (data.size() > 0xFFFF) return OSNMP_TOO_BIG;
  OSnmpAgentInstance *fresh = new_instance(data);
  if (!fresh) return OSNMP_GEN_ERR;
  fresh->next = same ? old->next : old;
  *at = fresh;
  // Freed after the new record has taken its place in the list; a failure further up returns with
  // the old record intact.
  if (same) std::free(old);
  return OSNMP_NO_ERROR;
}

// Replaces a heap-held string or OID with a new buffer of count and bytes. The capacity follows
// the row's limit: 5 bytes under a limit of 64 get 2 + 64 + 2 = 68. It is at least the value's
// size plus 4.
int set_buffered(const OSnmpAgentRow &row, const std::vector<uint8_t> &value) {
  size_t unit = type_code(row) == OSNMP_TYPE_OID ? 2 : 1;
  auto **holder = static_cast<uint8_t **>(row.value);
  size_t capacity = 2 + (row.limit ? row.limit * unit : value.size()) + 2;
  if (capacity < value.size() + 4) capacity = value.size() + 4;
  auto *buffer = static_cast<uint8_t *>(std::calloc(1, capacity));
  if (!buffer) return OSNMP_GEN_ERR;
  uint16_t n = static_cast<uint16_t>(value.size() / unit);
  std::memcpy(buffer, &n, 2);
  if (!value.empty()) std::memcpy(buffer + 2, value.data(), value.size());
  // The old buffer goes once the new one is filled, so a failed allocation leaves the old value in
  // place. The holder must contain null or a block from the C heap.
  std::free(*holder);
  *holder = buffer;
  return OSNMP_NO_ERROR;
}

// Which column row a name falls under, for writing instances that do not exist yet.
int column_of(const OSnmpOid &name) {
  const auto &info = derived();
  for (size_t i = 0; i < info.size(); ++i) {
    // A name must be longer than the column's OID, since without index arcs it cannot name an
    // instance. Whether the index itself is well formed is left to pack_index.
    if (row_at(static_cast<int>(i)).Kind() != OSNMP_ROW_COLUMN || name.count <= info[i].oid.count) continue;
    if (std::memcmp(name.arcs, info[i].oid.arcs, info[i].oid.count * 2) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int OSnmpAgentTableRowCount() { return static_cast<int>(OSnmpAgentRows().size()); }

// Returns the row kind and not 0 on success; a null `oid` gives -1 as well.
int OSnmpAgentRowOid(int row, OSnmpOid *oid) {
  if (row < 0 || row >= OSnmpAgentTableRowCount() || !oid) return -1;
  *oid = derived()[static_cast<size_t>(row)].oid;
  return static_cast<int>(row_at(row).Kind());
}

// First half of answering a request: it fills in names, types and access, and OSnmpAgentReadValues
// then adds the values. `response` should come in empty, as cells are appended to it. On any error
// it is cleared, so there are no partial answers.
int OSnmpAgentResolve(OSnmpVarBindList *response, const OSnmpVarBindList *request, int next, int *failedIndex) {
  for (int i = 0; i < request->count && i < OSNMP_MAX_VARBINDS; ++i) {
    // The extra 1000 bytes leave space for the value to be read later, which may be far longer
    // than what the request carried.
    OSnmpVarBind *cell = OSnmpNewVarBind(1000, request->cells[i]);
    if (!cell) {
      OSnmpClearVarBinds(response);
      return OSNMP_GEN_ERR;
    }
    response->cells[response->count++] = cell;
    Located found;
    bool ok = next ? locate_next(cell->name, found) : locate_exact(cell->name, found);
    int error = !ok ? OSNMP_NO_SUCH_NAME : type_code(row_at(found.row)) == 0 ? OSNMP_GEN_ERR : OSNMP_NO_ERROR;
    if (error) {
      OSnmpClearVarBinds(response);
      // Counted from 1, as the SNMP error index is. It is not set when a cell cannot be allocated.
      if (failedIndex) *failedIndex = i + 1;
      return error;
    }
    // For GETNEXT this replaces the requested name by the one found, so the later exact lookup
    // reads the right instance.
    cell->name = found.oid;
    cell->type = type_code(row_at(found.row));
    cell->access = row_at(found.row).access;
  }
  return OSNMP_NO_ERROR;
}

int OSnmpAgentReadValues(OSnmpVarBindList *response) {
  for (int i = 0; i < response->count; ++i) {
    OSnmpVarBind *cell = response->cells[i];
    Located found;
    // Stops at the first name that no longer resolves; that cell and those after it get no value
    // from the store, and the result is still 0.
    if (!locate_exact(cell->name, found)) break;
    put_value(*cell, type_code(row_at(found.row)), stored_value(found));
  }
  return 0;
}

int OSnmpAgentOpenStore() { return 0; }

// Releases the heap-held values and the table records. Pointers and heads end up null, so it can
// be called again or on an empty store; values kept directly in variables are not touched.
void OSnmpAgentFreeStore() {
  for (uint8_t **holder : OSnmpAgentBufferHolders()) {
    std::free(*holder);
    *holder = nullptr;
  }
  for (const OSnmpAgentRow &row : OSnmpAgentRows()) {
    if (row.Kind() != OSNMP_ROW_TABLE || !row.value) continue;
    auto **head = static_cast<OSnmpAgentInstance **>(row.value);
    while (*head) {
      OSnmpAgentInstance *next = (*head)->next;
      std::free(*head);
      *head = next;
    }
  }
}

// Frees the store first, so it can be called again to return to the initial values without leaking
// the current ones.
void OSnmpAgentInitStore() {
  OSnmpAgentFreeStore();
  for (const OSnmpAgentInitValue &v : OSnmpAgentInitValues()) {
    switch (v.kind) {
      case 0: {
        int32_t value = v.source ? *static_cast<const int32_t *>(v.source) : 0;
        std::memcpy(v.destination, &value, 4);
        break;
      }
      case 1:
      case 2: {
        // Kind 1 is an empty buffer and ignores the source; kind 2 copies `size` bytes and leaves
        // 64 spare. A size of 10 gives 14 and 74 bytes. Zeroed memory means a count of 0, which
        // reads as an empty value.
        size_t capacity = v.kind == 1 ? v.size + 4 : v.size + 64;
        auto *buffer = static_cast<uint8_t *>(std::calloc(1, capacity));
        if (buffer && v.kind == 2 && v.source) std::memcpy(buffer, v.source, v.size);
        *static_cast<uint8_t **>(v.destination) = buffer;
        break;
      }
      case 3:
        if (v.source)
          std::memcpy(v.destination, v.source, v.size);
        else
          std::memset(v.destination, 0, v.size);
        break;
      case 4: {
        // Adds a zero-filled record at the head of the list, so several entries for one table end
        // up in reverse order.
        OSnmpAgentInstance *inst = new_instance(std::vector<uint8_t>(v.size, 0));
        auto **head = static_cast<OSnmpAgentInstance **>(v.destination);
        if (inst) {
          inst->next = *head;
          *head = inst;
        }
        break;
      }
      // An unknown kind ends the whole initialization, not just this entry, so it can serve as an
      // end mark.
      default: return;
    }
  }
}

int OSnmpAgentSetValue(const OSnmpVarBind *cell) {
  if (!cell) return OSNMP_GEN_ERR;
  Located found;
  // A name without an instance can still fall under a column; set_column then creates the record.
  // Scalars must match exactly.
  int row_index = locate_exact(cell->name, found) ? found.row : column_of(cell->name);
  if (row_index < 0) return OSNMP_NO_SUCH_NAME;
  const OSnmpAgentRow &row = row_at(row_index);
  if (!(row.access & OSNMP_ACCESS_WRITE)) return OSNMP_READ_ONLY;
  std::vector<uint8_t> value;
  // Checked after the access, so a read-only object reports OSNMP_READ_ONLY even when the value is
  // of the wrong type.
  if (!type_code(row) || !value_bytes(row, *cell, value)) return OSNMP_BAD_VALUE;
  if (row.Kind() == OSNMP_ROW_COLUMN) return set_column(row_index, cell->name, value);
  if (!row.value) return OSNMP_GEN_ERR;
  if (row.Kind() == OSNMP_ROW_DYNAMIC || type_code(row) == OSNMP_TYPE_OCTETS || type_code(row) == OSNMP_TYPE_OID)
    return set_buffered(row, value);
  // Numbers and addresses arrive here as 4 bytes; the smaller size wins, so a variable narrower
  // than that is not overrun.
  std::memcpy(row.value, value.data(), row.number < value.size() ? row.number : value.size());
  return OSNMP_NO_ERROR;
}

// The name of any column instance removes the whole record, and with it the values of the other
// columns. Scalars have no record and give OSNMP_NO_SUCH_NAME.
int OSnmpAgentRemoveInstance(const OSnmpOid *name) {
  Located found;
  if (!name || !locate_exact(*name, found) || !found.instance) return OSNMP_NO_SUCH_NAME;
  for (OSnmpAgentInstance **at = list_head(derived()[static_cast<size_t>(found.row)].table); *at; at = &(*at)->next)
    if (*at == found.instance) {
      *at = found.instance->next;
      std::free(found.instance);
      return OSNMP_NO_ERROR;
    }
  return OSNMP_NO_SUCH_NAME;
}

// `next` is written after the search has finished, so both arguments may be the same OID, as in a
// loop that steps through the store.
int OSnmpAgentNextOid(OSnmpOid *next, const OSnmpOid *after) {
  Located found;
  if (!next || !after || !locate_next(*after, found)) return OSNMP_NO_SUCH_NAME;
  *next = found.oid;
  return OSNMP_NO_ERROR;
}

// Appends the instances below `prefix`, with their values, until the subtree ends or the list
// holds 32 cells. The caller owns the new cells, and the result counts what was already in the
// list too.
int OSnmpAgentWalkList(OSnmpVarBindList *list, const OSnmpOid *prefix) {
  OSnmpOid at = *prefix;
  while (list->count < OSNMP_MAX_VARBINDS) {
    Located found;
    if (!locate_next(at, found) || found.oid.count < prefix->count ||
        std::memcmp(found.oid.arcs, prefix->arcs, prefix->count * 2) != 0)
      break;
    // Must move on before the type test below, or `continue` would find the same untyped row
    // forever.
    at = found.oid;
    uint32_t code = type_code(row_at(found.row));
    if (!code) continue;
    OSnmpVarBind *cell = OSnmpNewVarBind(1000, nullptr);
    if (!cell) break;
    cell->name = found.oid;
    cell->type = code;
    cell->access = row_at(found.row).access;
    put_value(*cell, code, stored_value(found));
    list->cells[list->count++] = cell;
  }
  return list->count;
}
