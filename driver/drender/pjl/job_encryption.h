// The cipher settings of the render core: the password cipher that protects the passwords stored in the
// settings block, and the device cipher that enciphers a job value for the printer. The algorithms and key
// tables live in the cipher library; this chooses settings and keys.
#pragma once

#include <windows.h>

#include "cipher_settings.h"
#include "device_options.h"
#include "model_info.h"
#include "vmd_file.h"

// The render core's password-cipher settings (section "UI_Encryption" of the model description).
qv::cipher::CipherSettings &PasswordCipherSettings();
void ReadEncryptionSettings(VmdFile *file);

// The device key defaults of the command file's section "PJL_Encryption".
struct PjlKeyChoice {
  LONG keyId = 1;
  LONG modelId = 0;
};
PjlKeyChoice &PjlEncryptionDefaults();

#pragma pack(push, 1)
struct PjlEncryptionItem {
  char szName[32];
  char szValue[32];
};
#pragma pack(pop)
static_assert(sizeof(PjlEncryptionItem) == 64);

// The items of the command file's "PJL_Encryption" section: "EncKeyID" and "ModelID" set the defaults.
void ReadPjlEncryptionSettings(const PjlEncryptionItem *items, LONG count);

// Fields of the 972-byte device-option block this reads.
constexpr DWORD kDeviceOptionBlockSize = 972;
constexpr DWORD kDeviceKeyFlagAt = 480;
constexpr DWORD kDeviceKeyAt = 482;
constexpr DWORD kDeviceKeyBytes = 73;
constexpr DWORD kDeviceKeyLengthAt = 556;
constexpr DWORD kDeviceOptionChoicesAt = 696;

// The key record for the device: its "OpMachine" choice names a machine, the machine's "EncryptionKey"
// pair (or its name) a device generation, and the generation table of the key configuration the key.
void ChooseAesKeyRecord(const BYTE *deviceOptionBlock, const DeviceOptionFeature *options, const ModelInfo *model,
                        LONG *keyId, LONG *modelId);
void ChooseDesKeyRecord(const BYTE *deviceOptionBlock, const DeviceOptionFeature *options, const ModelInfo *model,
                        LONG *keyId, LONG *modelId);

// Enciphers `value` in place with the model's device cipher (MachineEncryption 1 AES, 2 DES). The length of
// the cipher bytes, 0 when they do not fit `room` (or the value cannot be enciphered without loss); the
// text's own length when the model has no device cipher. NUL-terminated when the length is below the room.
DWORD EncryptPjlValue(HANDLE printer, BOOL cipher, const BYTE *deviceOptionBlock, const ModelInfo *model,
                      const DeviceOptionFeature *options, char *value, DWORD room);
