// The key configuration of the ciphers: the DES key table, the AES key-material table, the default key
// material, the rearrangement of table material, the order of a DES key's bytes and the device-generation
// tables. These are secrets of the deployment, kept in a key file beside the driver (QVPDRJ1K.KEY), never
// in the code. Without a configuration every DES or AES operation fails rather than use a guessed key.
//
// The file is text, one record a line, '#' starts a comment:
//   des <key id> <model id> <16 hex digits>
//   aes <key id> <model id> <40 hex digits>
//   default <20 characters of key material>
//   permutation <20 positions 0..19, each once>
//   des-order <8 positions 0..7, each once>
//   aes-generation <device generation> <key id> <model id>
//   des-generation <device generation> <key id> <model id>
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cipher {

inline constexpr char16_t kKeyFileName[] = u"QVPDRJ1K.KEY";
inline constexpr size_t kKeyMaterialBytes = 20;
inline constexpr size_t kDesKeyBytes = 8;

using KeyMaterial = std::array<uint8_t, kKeyMaterialBytes>;
using DesKey = std::array<uint8_t, kDesKeyBytes>;

struct DesKeyRecord {
  int32_t keyId;
  int32_t modelId;
  DesKey key;
};

struct AesKeyRecord {
  int32_t keyId;
  int32_t modelId;
  KeyMaterial material;
};

struct GenerationRow {
  std::string name;
  int32_t keyId;
  int32_t modelId;
};

struct KeyConfig {
  std::vector<DesKeyRecord> des;
  std::vector<AesKeyRecord> aes;
  KeyMaterial defaultMaterial{};
  bool hasDefaultMaterial = false;
  std::array<uint8_t, kKeyMaterialBytes> permutation{};  // scrambled[i] = material[permutation[i]]
  std::array<uint8_t, kDesKeyBytes> desOrder{};           // key[i] = table key[desOrder[i]]
  std::vector<GenerationRow> aesGenerations;
  std::vector<GenerationRow> desGenerations;
};

struct KeyConfigResult {
  std::optional<KeyConfig> config;
  std::string error;  // line number and what is wrong, when there is no config
};

// A whole file is accepted or refused: a bad line refuses it (with the line named), and permutation and
// des-order must each be given once.
KeyConfigResult ParseKeyConfig(std::string_view text);
KeyConfigResult LoadKeyConfigFile(const std::u16string &path);

// The configuration in use: the one set, else the key file beside the module this code is linked into,
// read on first use. Null when there is none.
const KeyConfig *ActiveKeyConfig();
// Replaces the configuration in use (none: the key file is looked for again on next use).
void SetKeyConfig(std::optional<KeyConfig> config);

// Table lookup: the first record of the key id; with model id 0 that one, else the records from there on
// for the model id. No record: the all-zero end record.
DesKey FindDesKey(const KeyConfig &config, int32_t keyId, int32_t modelId);
KeyMaterial FindAesKeyMaterial(const KeyConfig &config, int32_t keyId, int32_t modelId);
KeyMaterial ScrambleKeyMaterial(const KeyConfig &config, const KeyMaterial &material);
// The first row whose name matches `generation` over the shorter of the two names, without regard to case.
const GenerationRow *FindGeneration(const std::vector<GenerationRow> &rows, std::string_view generation);

}  // namespace qv::cipher
