// Device nodes as the platform keeps them: an instance key below HKLM\SYSTEM\CurrentControlSet\Enum with its
// hardware ids and, for a child, its parent's instance id.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace qvtest {

inline void AddDeviceNode(const std::u16string &instance, const std::vector<std::u16string> &ids,
                          const std::u16string &parent = {}) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"SYSTEM\\CurrentControlSet\\Enum\\" + instance).c_str(), 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string multi;
  for (const auto &id : ids) multi += id + u'\0';
  multi += u'\0';
  RegSetValueExW(key, u"HardwareID", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(multi.data()),
                 static_cast<DWORD>(multi.size() * 2));
  if (!parent.empty())
    RegSetValueExW(key, u"Parent", 0, REG_SZ, reinterpret_cast<const BYTE *>(parent.c_str()),
                   static_cast<DWORD>((parent.size() + 1) * 2));
  RegCloseKey(key);
}

}  // namespace qvtest
