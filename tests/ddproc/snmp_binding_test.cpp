// Binding of the SNMP manager table: the system's manager libraries when both are there and complete, the
// own client when one is missing, nothing at all when a name is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "qv/platform.h"
#include "qvtest.h"
#include "snmp_manager.h"

namespace snmp_binding_test {

namespace fs = std::filesystem;

// Copies fake manager libraries into the emulated System32 under the test root, binds a manager
// table and compares its pointers with the exports of the loaded modules or with the own client's
// functions. Planting comes before binding, because the files present at that moment decide which
// of the two the table gets. The checks after a release or a failed binding look at the table and
// also at the process's module list, so a library left loaded shows up even when the table is
// empty.
void Plant(const char *variant, const char *file) {
  fs::path system = qvtest::root() / "drive_c" / "Windows" / "System32";
  fs::create_directories(system);
  fs::copy_file(fs::path(QV_FAKE_SNMP_DIR) / variant / file, system / file, fs::copy_options::overwrite_existing);
}

// GetModuleHandleW finds a module only if it is already loaded and takes no reference, so asking
// does not change what is being checked.
HMODULE Loaded(const char16_t *file) {
  std::u16string path = std::u16string(u"C:\\Windows\\System32\\") + file;
  return GetModuleHandleW(reinterpret_cast<LPCWSTR>(path.c_str()));
}

// Reads the whole settings, changes one member and saves them, so the other settings keep their
// values.
void SetOsMajor(DWORD major) {
  qv::platform::Settings s = qv::platform::settings();
  s.os_major = major;
  qv::platform::save_settings(s);
}

TEST(SnmpBinding, BothSystemLibrariesGiveTheirEntries) {
  Plant("mgmtapi", "MGMTAPI.DLL");
  Plant("snmpapi", "SNMPAPI.DLL");
  // The two versions lie on either side of the 5 compared with below: 6 gives the system's
  // SnmpMgrStrToOid, 4 the own parser.
  for (DWORD major : {6u, 4u}) {
    SCOPED_TRACE(major);
    SetOsMajor(major);
    ddproc::SnmpManagerTable t;
    ASSERT_TRUE(ddproc::BindSnmpManager(t));
    EXPECT_TRUE(ddproc::IsSnmpManagerReady(t));
    ASSERT_NE(t.mgmtapi, nullptr);
    ASSERT_NE(t.snmpapi, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(t.open), GetProcAddress(t.mgmtapi, "SnmpMgrOpen"));
    EXPECT_EQ(reinterpret_cast<void *>(t.request), GetProcAddress(t.mgmtapi, "SnmpMgrRequest"));
    EXPECT_EQ(reinterpret_cast<void *>(t.memAlloc), GetProcAddress(t.snmpapi, "SnmpUtilMemAlloc"));
    EXPECT_EQ(reinterpret_cast<void *>(t.varBindListFree), GetProcAddress(t.snmpapi, "SnmpUtilVarBindListFree"));
    // Older systems parse identifier texts with the own parser.
    void *expected = major < 5 ? reinterpret_cast<void *>(&ddproc::SnmpLiteStrToOid)
                               : reinterpret_cast<void *>(GetProcAddress(t.mgmtapi, "SnmpMgrStrToOid"));
    EXPECT_EQ(reinterpret_cast<void *>(t.strToOid), expected);
    // A second binding keeps what the first made.
    auto open = t.open;
    EXPECT_TRUE(ddproc::BindSnmpManager(t));
    EXPECT_EQ(t.open, open);
    // A query reaches the system's open.
    SetLastError(0);
    // The last error is cleared first, so 0x5EED can only come from this call.
    EXPECT_EQ(t.open(const_cast<LPSTR>("127.0.0.1"), const_cast<LPSTR>("public"), 100, 1), nullptr);
    EXPECT_EQ(GetLastError(), 0x5EEDu);
    ddproc::ReleaseSnmpManager(t);
    EXPECT_FALSE(ddproc::IsSnmpManagerReady(t));
    EXPECT_EQ(Loaded(u"MGMTAPI.DLL"), nullptr);
    EXPECT_EQ(Loaded(u"SNMPAPI.DLL"), nullptr);
  }
}

TEST(SnmpBinding, AMissingNameBindsNothing) {
  Plant("partial", "MGMTAPI.DLL");
  Plant("snmpapi", "SNMPAPI.DLL");
  ddproc::SnmpManagerTable t;
  EXPECT_FALSE(ddproc::BindSnmpManager(t));
  EXPECT_FALSE(ddproc::IsSnmpManagerReady(t));
  EXPECT_FALSE(t.bound);
  // SNMPAPI.DLL is complete here, yet neither handle may stay: a half-filled table would mix two
  // sources.
  EXPECT_EQ(t.mgmtapi, nullptr);
  EXPECT_EQ(t.snmpapi, nullptr);
  EXPECT_EQ(t.memAlloc, nullptr);
  EXPECT_EQ(t.open, nullptr);
  EXPECT_EQ(Loaded(u"MGMTAPI.DLL"), nullptr);
  EXPECT_EQ(Loaded(u"SNMPAPI.DLL"), nullptr);
  EXPECT_FALSE(ddproc::BindSnmpManager(t));  // and again, every time
}

TEST(SnmpBinding, OneLibraryAloneFallsBackToTheOwnClient) {
  Plant("snmpapi", "SNMPAPI.DLL");
  ddproc::SnmpManagerTable t;
  ASSERT_TRUE(ddproc::BindSnmpManager(t));
  EXPECT_TRUE(ddproc::IsSnmpManagerReady(t));
  EXPECT_EQ(t.open, &ddproc::SnmpLiteOpen);
  EXPECT_EQ(t.memAlloc, &ddproc::SnmpLiteMemAlloc);
  EXPECT_EQ(t.strToOid, &ddproc::SnmpLiteStrToOid);
  EXPECT_EQ(t.snmpapi, nullptr);
  EXPECT_EQ(Loaded(u"SNMPAPI.DLL"), nullptr);
  ddproc::ReleaseSnmpManager(t);
  EXPECT_FALSE(ddproc::IsSnmpManagerReady(t));
}

TEST(SnmpBinding, SetVarBindOidCopiesTheArcsOrLeavesNone) {
  ddproc::SnmpManagerTable t;
  ASSERT_TRUE(ddproc::BindSnmpManager(t));
  SnmpVarBind b{};
  ASSERT_TRUE(ddproc::SnmpSetVarBindOid(t, b, ".1.3.6.1.2.1.1.2.0"));
  EXPECT_EQ(b.value.asnType, ASN_NULL);
  // The text has nine arcs, so ids[8] is the closing 0.
  ASSERT_EQ(b.name.idLength, 9u);
  EXPECT_EQ(b.name.ids[8], 0u);
  // Freeing resets the type and the pointer, so the same binding can be filled again below.
  t.varBindFree(&b);
  EXPECT_EQ(b.value.asnType, ASN_NULL);
  EXPECT_TRUE(b.name.ids == nullptr);
  EXPECT_FALSE(ddproc::SnmpSetVarBindOid(t, b, "not.an.oid"));
  EXPECT_EQ(b.name.idLength, 0u);
  EXPECT_TRUE(b.name.ids == nullptr);
  ddproc::ReleaseSnmpManager(t);
}

}  // namespace snmp_binding_test
