// The agent's object table: rows in OID order, each deriving its OID from the one before (see
// osnmp_agent.cpp), and the value store the rows point to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "snmp/osnmp.h"

enum OSnmpRowKind : uint32_t {
  OSNMP_ROW_SCALAR = 0,   // value in static storage
  OSNMP_ROW_NODE = 1,     // sets an arc
  OSNMP_ROW_DYNAMIC = 2,  // value in a heap buffer
  OSNMP_ROW_TABLE = 3,
  OSNMP_ROW_ENTRY = 4,
  OSNMP_ROW_COLUMN = 5,
  OSNMP_ROW_INDEX = 6,
};

// Index encodings (the position field of an index row).
enum : uint32_t {
  OSNMP_INDEX_INTEGERS = 1,  // `number` 32-bit integers, one arc each
  OSNMP_INDEX_FIXED_STRING = 2,
  OSNMP_INDEX_STRING = 3,  // length arc first
  OSNMP_INDEX_OID = 4,     // arc count first
};

constexpr uint32_t OSNMP_NO_POSITION = 31;

struct OSnmpAgentRow {
  uint32_t kind;      // low 3 bits
  uint32_t access;    // bit 0 readable, bit 1 writable
  uint32_t depthPos;  // bits 0-4 depth, bits 5-9 position
  uint16_t number;    // node: arc; scalar/column: value size (0 variable); table: number; entry: instance size
  uint16_t limit;     // longest variable-length value
  void *value;        // scalar storage, dynamic buffer holder, table list head, column default
  uint32_t type;      // BER tag of the value, 0 when undeclared

  constexpr uint32_t Kind() const { return kind & 7; }
  constexpr int Depth() const { return static_cast<int>(depthPos & 0x1F); }
  constexpr int Position() const { return static_cast<int>((depthPos >> 5) & 0x1F); }
};

// An instance of a table row: packed index values, then the column values in column order.
struct OSnmpAgentInstance {
  OSnmpAgentInstance *next;
  uint16_t size;
  uint8_t data[1];  // `size` bytes
};

std::span<const OSnmpAgentRow> OSnmpAgentRows();

// The store's initial values.
struct OSnmpAgentInitValue {
  uint32_t kind;  // 0 integer, 1 text buffer, 2 buffer from bytes, 3 copy bytes, 4 zeroed instance, 5 end
  void *destination;
  const void *source;
  uint32_t size;
};
std::span<const OSnmpAgentInitValue> OSnmpAgentInitValues();
// Every buffer holder of the store (text buffers of scalars and dynamic buffers), for freeing.
std::span<uint8_t **const> OSnmpAgentBufferHolders();
