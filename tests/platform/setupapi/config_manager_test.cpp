// The configuration manager's root node: located by no id or its own, re-enumerated; other nodes are not there.
#include <cfgmgr32.h>
#include <gtest/gtest.h>

namespace {

TEST(ConfigManager, RootNodeIsLocatedAndReenumerated) {
  struct Case {
    const char *id;
    ULONG flags;
    CONFIGRET result;
  } cases[] = {
      {nullptr, CM_LOCATE_DEVNODE_NORMAL, CR_SUCCESS},
      {"", CM_LOCATE_DEVNODE_NORMAL, CR_SUCCESS},
      {"htree\\root\\0", CM_LOCATE_DEVNODE_NORMAL, CR_SUCCESS},
      {"USBPRINT\\VELDRA\\1", CM_LOCATE_DEVNODE_NORMAL, CR_NO_SUCH_DEVNODE},
      {nullptr, 0x80, CR_INVALID_FLAG},
  };
  for (const auto &c : cases) {
    // A value no call is expected to leave behind, so the zero check after a failure shows that
    // the output was cleared.
    DEVINST node = 77;
    // A null id is printed as text, since streaming a null character pointer is undefined.
    EXPECT_EQ(CM_Locate_DevNodeA(&node, const_cast<LPSTR>(c.id), c.flags), c.result) << (c.id ? c.id : "(null)");
    if (c.result == CR_SUCCESS) {
      EXPECT_EQ(CM_Reenumerate_DevNode(node, CM_REENUMERATE_NORMAL), CR_SUCCESS);
    } else {
      EXPECT_EQ(node, 0u);
    }
  }
  EXPECT_EQ(CM_Locate_DevNodeA(nullptr, nullptr, 0), CR_INVALID_POINTER);
  // Zero is what a failed locate leaves in the node, and it is refused as a node.
  EXPECT_EQ(CM_Reenumerate_DevNode(0, 0), CR_INVALID_DEVNODE);
  DEVINST wide = 0;
  EXPECT_EQ(CM_Locate_DevNodeW(&wide, nullptr, 0), CR_SUCCESS);
}

}  // namespace
