// The cipher settings of the render core: the password cipher that protects the passwords stored in the
// settings block, and the device cipher that enciphers a job value for the printer. The algorithms and key
// tables live in the cipher library; this chooses settings and keys.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "cipher_settings.h"
#include "devmode.h"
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
// Finds "PJL_Encryption" in an open command file and applies its items; a missing section leaves the
// defaults. The command-file loader calls it before it closes the file.
void ReadPjlEncryptionSection(VmdFile *commandFile);

// Fields of the device-option block (DeviceOptionBlock) this reads, as byte offsets into the block.
constexpr DWORD kDeviceOptionBlockSize = kDeviceOptionSize;
constexpr DWORD kDeviceKeyFlagAt = offsetof(DeviceOptionBlock, nEncryptionKey);
constexpr DWORD kDeviceKeyAt = offsetof(DeviceOptionBlock, EncryptionPass);
constexpr DWORD kDeviceKeyBytes = sizeof(DeviceOptionBlock::EncryptionPass);
constexpr DWORD kDeviceKeyLengthAt = offsetof(DeviceOptionBlock, nEncryptionPassLen);
constexpr DWORD kDeviceOptionChoicesAt = offsetof(DeviceOptionBlock, Option);

// The key record for the device: its "OpMachine" choice names a machine, the machine's "EncryptionKey"
// pair (or its name) a device generation, and the generation table of the key configuration the key.
// The key of the "OpMachine" device option's chosen value; empty when the block or list does not name one.
std::string ChosenMachineName(const BYTE *deviceOptionBlock, const DeviceOptionFeature *options);
void ChooseAesKeyRecord(const BYTE *deviceOptionBlock, const DeviceOptionFeature *options, const ModelInfo *model,
                        LONG *keyId, LONG *modelId);
void ChooseDesKeyRecord(const BYTE *deviceOptionBlock, const DeviceOptionFeature *options, const ModelInfo *model,
                        LONG *keyId, LONG *modelId);

// Enciphers `value` in place with the model's device cipher (MachineEncryption 1 AES, 2 DES). The length of
// the cipher bytes, 0 when they do not fit `room` (or the value cannot be enciphered without loss); the
// text's own length when the model has no device cipher. NUL-terminated when the length is below the room.
DWORD EncryptPjlValue(HANDLE printer, BOOL cipher, const BYTE *deviceOptionBlock, const ModelInfo *model,
                      const DeviceOptionFeature *options, char *value, DWORD room);
