// Netbios over the host's interfaces: netapi32.dll counts as loaded only between a load and its free, loopback is
// never an adapter, and an interface's hardware address is what NCBASTAT reports (in a namespace of its own).
#include <gtest/gtest.h>
#include <nb30.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

LANA_ENUM Enumerate() {
  LANA_ENUM list{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&list);
  ncb.ncb_length = sizeof list;
  EXPECT_EQ(Netbios(&ncb), NRC_GOODRET);
  return list;
}

UCHAR Status(UCHAR lana, ADAPTER_STATUS *out, WORD length = 600) {
  UCHAR buffer[600] = {};
  NCB ncb{};
  ncb.ncb_command = NCBASTAT;
  ncb.ncb_lana_num = lana;
  std::memcpy(ncb.ncb_callname, "*               ", NCBNAMSZ);
  ncb.ncb_buffer = buffer;
  ncb.ncb_length = length;
  UCHAR rc = Netbios(&ncb);
  EXPECT_EQ(ncb.ncb_retcode, rc);
  std::memcpy(out, buffer, sizeof *out);
  return rc;
}

UCHAR Reset(UCHAR lana) {
  NCB ncb{};
  ncb.ncb_command = NCBRESET;
  ncb.ncb_lana_num = lana;
  return Netbios(&ncb);
}

TEST(Netbios, Netapi32IsLoadedOnlyWhileALoadHoldsIt) {
  EXPECT_EQ(GetModuleHandleW(u"netapi32.dll"), nullptr);
  HMODULE first = LoadLibraryW(u"netapi32.dll");
  ASSERT_NE(first, nullptr);
  HMODULE second = LoadLibraryW(u"NETAPI32.DLL");
  EXPECT_EQ(second, first);
  EXPECT_EQ(GetModuleHandleW(u"netapi32.dll"), first);
  EXPECT_NE(GetProcAddress(first, "Netbios"), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(GetModuleHandleW(u"netapi32.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"netapi32.dll"), nullptr);
  // Other system names stay loaded as they always were.
  EXPECT_NE(GetModuleHandleW(u"kernel32.dll"), nullptr);
}

TEST(Netbios, LoopbackIsNoAdapterAndUnknownAdaptersAndCommandsFail) {
  int loopback = 0;
  std::ifstream("/sys/class/net/lo/ifindex") >> loopback;
  LANA_ENUM list = Enumerate();
  for (int i = 0; i < list.length; ++i) EXPECT_NE(list.lana[i], loopback);
  ADAPTER_STATUS status;
  EXPECT_EQ(Status(static_cast<UCHAR>(loopback), &status), NRC_BRIDGE);
  EXPECT_EQ(Reset(static_cast<UCHAR>(loopback)), NRC_BRIDGE);
  NCB odd{};
  odd.ncb_command = 0x7F;
  EXPECT_EQ(Netbios(&odd), NRC_ILLCMD);
  if (list.length > 0) {
    EXPECT_EQ(Reset(list.lana[0]), NRC_GOODRET);
    EXPECT_EQ(Status(list.lana[0], &status, 10), NRC_BUFLEN);
  }
}

// In a fresh network namespace with a veth pair at chosen addresses: the two adapters alone are listed and
// each reports its address. The child reports through its exit code.
TEST(Netbios, AdapterStatusGivesTheInterfaceAddresses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to create a network namespace";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(10);
    if (std::system("ip link add qvnb0 type veth peer name qvnb1 && ip link set qvnb0 address 02:1a:2b:3c:4d:5e && "
                    "ip link set qvnb1 address 02:1a:2b:3c:4d:5f") != 0)
      _exit(11);
    LANA_ENUM list{};
    NCB ncb{};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&list);
    ncb.ncb_length = sizeof list;
    if (Netbios(&ncb) != NRC_GOODRET || list.length != 2) _exit(2);
    int seen = 0;
    for (int i = 0; i < 2; ++i) {
      if (Reset(list.lana[i]) != NRC_GOODRET) _exit(3);
      ADAPTER_STATUS status{};
      if (Status(list.lana[i], &status) != NRC_GOODRET) _exit(4);
      const UCHAR want[5] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d};
      if (std::memcmp(status.adapter_address, want, 5) != 0) _exit(5);
      seen |= status.adapter_address[5] == 0x5e ? 1 : status.adapter_address[5] == 0x5f ? 2 : 0;
    }
    _exit(seen == 3 ? 0 : 6);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  if (WEXITSTATUS(st) == 10 || WEXITSTATUS(st) == 11) GTEST_SKIP() << "no network namespace or veth pair here";
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
