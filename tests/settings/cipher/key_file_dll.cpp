// A library that enciphers with the key file beside itself, as a driver library does.
#include <windows.h>

#include "key_config.h"
#include "password_cipher.h"

QV_EXPORT BOOL TestHasKeys() { return qv::cipher::ActiveKeyConfig() != nullptr; }

QV_EXPORT DWORD TestAesEncrypt(BYTE *buffer, DWORD size) { return AesEncryptString(buffer, size, nullptr, 2, 3); }
