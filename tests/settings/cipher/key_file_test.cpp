// A driver library finds its keys in the key file beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "cipher_fixture.h"
#include "password_cipher.h"
#include "qv/paths.h"

namespace {

TEST(KeyFileBesideTheLibrary, TheLibraryEnciphersWithTheKeysBesideIt) {
  std::filesystem::path folder = std::filesystem::path(QV_KEY_DLL).parent_path();
  // The key file is written before the library is loaded, so it is in place whenever the library
  // looks for it.
  std::ofstream(folder / "QVPDRJ1K.KEY") << kTestKeyFile;
  HMODULE dll = LoadLibraryW(qv::windows_path(QV_KEY_DLL).c_str());
  ASSERT_NE(dll, nullptr) << GetLastError();
  auto hasKeys = reinterpret_cast<BOOL (*)()>(reinterpret_cast<void *>(GetProcAddress(dll, "TestHasKeys")));
  auto encrypt = reinterpret_cast<DWORD (*)(BYTE *, DWORD)>(reinterpret_cast<void *>(GetProcAddress(dll, "TestAesEncrypt")));
  ASSERT_TRUE(hasKeys && encrypt);
  EXPECT_TRUE(hasKeys());
  // The 17 characters are followed by zeros up to 32 bytes, and the cipher also takes 32.
  BYTE theirs[32] = "beside the driver";
  ASSERT_EQ(encrypt(theirs, sizeof theirs), 32u);
  FreeLibrary(dll);

  // The same keys are now installed in the test program itself. Equal bytes for the same key and
  // model ids show that the library read this very file.
  qv::cipher::SetKeyConfig(TestKeys());
  BYTE ours[32] = "beside the driver";
  ASSERT_EQ(AesEncryptString(ours, sizeof ours, nullptr, 2, 3), 32u);
  EXPECT_EQ(std::memcmp(theirs, ours, 32), 0);
  qv::cipher::SetKeyConfig(std::nullopt);
}

}  // namespace
