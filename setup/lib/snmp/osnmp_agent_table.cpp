// Rows of the agent's object table and its value store. Each row sets or advances one arc of a running
// OID (see osnmp_agent.cpp): a node sets the arc at its position (a node with arc 0 restarts a numbering so
// the next sibling is 1), every other row advances it, and position 31 leaves it as it is.
#include <array>

#include "snmp/osnmp_agent_table.h"

namespace {

// The value store.
uint8_t *g_sysDescr;     // text buffers: 16-bit length, then the text
uint8_t *g_sysObjectID;  // 16-bit arc count, then the arcs
uint8_t *g_sysName;
uint8_t *g_sysLocation;
int32_t g_privateMode;
OSnmpAgentInstance *g_deviceList;
OSnmpAgentInstance *g_networkList;
uint8_t g_addressDefault[4], g_maskDefault[4], g_gatewayDefault[4];

constexpr uint32_t R = OSNMP_ACCESS_READ, RW = OSNMP_ACCESS_READ | OSNMP_ACCESS_WRITE;
constexpr uint32_t kInteger = 2, kOctets = 4, kOid = 6, kIpAddress = 0x40;

constexpr uint32_t dp(int depth, int position) {
  return static_cast<uint32_t>(depth) | (static_cast<uint32_t>(position) << 5);
}
constexpr OSnmpAgentRow Node(int position, uint16_t arc) {
  return {OSNMP_ROW_NODE, 0, dp(position + 1, position), arc, 0, nullptr, 0};
}
constexpr OSnmpAgentRow Scalar(int depth, uint16_t size, uint32_t access, void *storage = nullptr, uint32_t type = 0,
                               uint16_t limit = 0) {
  return {OSNMP_ROW_SCALAR, access, dp(depth, depth - 1), size, limit, storage, type};
}
constexpr OSnmpAgentRow Dynamic(int depth, uint32_t access, void *holder, uint32_t type, uint16_t limit) {
  return {OSNMP_ROW_DYNAMIC, access, dp(depth, depth - 1), 0, limit, holder, type};
}
constexpr OSnmpAgentRow Table(int depth, uint16_t number, void *list) {
  return {OSNMP_ROW_TABLE, 0, dp(depth, OSNMP_NO_POSITION), number, 0, list, 0};
}
constexpr OSnmpAgentRow Entry(int depth, uint16_t instanceSize) {
  return {OSNMP_ROW_ENTRY, 0, dp(depth, OSNMP_NO_POSITION), instanceSize, 0, nullptr, 0};
}
constexpr OSnmpAgentRow Index(int depth, uint32_t encoding, uint16_t count) {
  return {OSNMP_ROW_INDEX, 0, dp(depth, static_cast<int>(encoding)), count, 0, nullptr, 0};
}
constexpr OSnmpAgentRow Column(int depth, uint16_t size, uint32_t access, uint32_t type = 0, void *def = nullptr,
                               uint16_t limit = 0) {
  return {OSNMP_ROW_COLUMN, access, dp(depth, depth - 1), size, limit, def, type};
}

// clang-format off
constexpr std::array kRows = {
    // 1.3.6.1.2.1.1: the MIB-II system group (RFC 1213)
    Node(0, 1), Node(1, 3), Node(2, 6), Node(3, 1), Node(4, 2), Node(5, 1), Node(6, 1), Node(7, 0),
    Scalar(8, 0, R, &g_sysDescr, kOctets, 255),       // sysDescr
    Dynamic(8, R, &g_sysObjectID, kOid, 31),          // sysObjectID
    Scalar(8, 4, R),                                  // sysUpTime
    Scalar(8, 255, RW),                               // sysContact
    Scalar(8, 0, RW, &g_sysName, kOctets, 255),       // sysName
    Scalar(8, 0, RW, &g_sysLocation, kOctets, 255),   // sysLocation
    Scalar(8, 4, R),                                  // sysServices
    // 1.3.6.1.2.1.25.3.2: hrDeviceTable (RFC 2790), indexed by hrDeviceIndex
    Node(6, 25), Node(7, 3), Node(8, 2),
    Table(9, 1, &g_deviceList), Entry(10, 0), Index(11, OSNMP_INDEX_INTEGERS, 1),
    Column(11, 4, R), Column(11, 0, R), Column(11, 0, R), Column(11, 4, R), Column(11, 4, R),
    // 1.3.6.1.4.1.57013.1.1.1.5.6: the device's private mode scalars
    Node(4, 4), Node(6, 57013), Node(10, 5), Node(11, 6), Node(12, 0),
    Scalar(13, 4, R, &g_privateMode, kInteger),
    Scalar(13, 4, R),
    // 1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1: the network settings table, one integer index
    Node(9, 2), Node(11, 5), Node(12, 7),
    Table(15, 2, &g_networkList), Entry(16, 0), Index(17, OSNMP_INDEX_INTEGERS, 1),
    Column(17, 4, RW, kInteger),                          // 2
    Column(17, 4, RW, kIpAddress, g_addressDefault),      // 3 address
    Column(17, 4, RW, kIpAddress, g_maskDefault),         // 4 subnet mask
    Column(17, 4, RW, kIpAddress, g_gatewayDefault),      // 5 gateway
    Column(17, 4, RW, kInteger),                          // 6
    Column(17, 4, RW, kInteger),                          // 7
    Column(17, 4, R, kOctets),                            // 8
    Column(17, 4, RW, kInteger),                          // 9
    Node(16, 10),
    Column(17, 4, RW, kInteger),                          // 11
    Column(17, 0, RW, kOctets, nullptr, 63),              // 12
    Column(17, 0, RW, kOctets, nullptr, 63),              // 13
};
// clang-format on

constexpr uint8_t kObjectId[] = {13, 0, 1, 0, 3, 0, 6, 0, 1, 0, 4, 0, 1, 0, 0xAB, 0x1A, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 24, 0};
static_assert(sizeof kObjectId == 2 + 13 * 2);

const std::array<OSnmpAgentInitValue, 10> kInitValues = {{
    {1, &g_sysDescr, nullptr, 255},
    {2, &g_sysObjectID, kObjectId, sizeof kObjectId},
    {1, &g_sysName, nullptr, 255},
    {1, &g_sysLocation, nullptr, 255},
    {0, &g_privateMode, nullptr, 0},
    {4, &g_networkList, nullptr, 50},
    {3, g_addressDefault, nullptr, 4},
    {3, g_maskDefault, nullptr, 4},
    {3, g_gatewayDefault, nullptr, 4},
    {5, nullptr, nullptr, 0},
}};

const std::array<uint8_t **, 4> kHolders = {&g_sysDescr, &g_sysObjectID, &g_sysName, &g_sysLocation};

}  // namespace

std::span<const OSnmpAgentRow> OSnmpAgentRows() { return kRows; }
std::span<const OSnmpAgentInitValue> OSnmpAgentInitValues() { return kInitValues; }
std::span<uint8_t **const> OSnmpAgentBufferHolders() { return kHolders; }
