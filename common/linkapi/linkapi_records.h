// Records of the device web-service interface (LinkAPI) as its client library QVPDRJ1O fills and reads them,
// and as the settings library, the UI driver and the render core pass them on. Packed, little-endian; the
// pointer-carrying login records have the platform's 64-bit layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::linkapi {

// Statuses of the client's calls. After kStatusDeviceError the device's text is had from LAPIGetErrorDetail.
inline constexpr int32_t kStatusOk = 0;
inline constexpr int32_t kStatusCommunication = 1;  // no connection, or it broke
inline constexpr int32_t kStatusArgument = 2;       // a null or unknown argument
inline constexpr int32_t kStatusMalformed = 3;      // the answer did not decode
inline constexpr int32_t kStatusDeviceError = 4;    // the device refused; it said why
inline constexpr int32_t kStatusUnverified = 5;     // the device's certificate did not check out: nothing sent
inline constexpr int32_t kStatusUnsupported = 6;    // not offered by this client

// The sizes of the lists and records the caller hands in zeroed.
inline constexpr size_t kCapabilitySize = 768;
inline constexpr size_t kEncryptionSettingSize = 64;
inline constexpr size_t kHeaderFooterListSize = 20004;
inline constexpr size_t kCopyProtectListSize = 388;
inline constexpr size_t kColorProfileListSize = 5364;
inline constexpr size_t kOverlayListSize = 18404;
inline constexpr size_t kMiddleServerSettingSize = 903772;

// LAPIGetFileInfo kinds and their most entries.
inline constexpr int32_t kFileKindCopyProtect = 6;
inline constexpr int32_t kFileKindColorProfile = 8;
inline constexpr int32_t kFileKindOverlay = 9;
inline constexpr int32_t kPermanentHeaderFooter = 5;

#pragma pack(push, 1)

// LAPIConfigurationCheck's answer: the device is used only when `refusal` is 0.
struct LinkApiConfiguration {
  uint16_t port;
  uint8_t flag;
  uint8_t refusal;
};

// One authentication server the device names.
struct CapabilityServer {
  int16_t number;
  char name[32];  // UTF-8
};

// LAPIGetAuthCapability's answer.
struct AuthCapability {
  uint8_t reserved0[16];
  char authType[32];        // "None", "Server", "Device", "MiddleServer"
  uint16_t serverCount;     // entries of `servers` in use, at most 20
  CapabilityServer servers[20];
  char accountMode[32];     // "None", "AccountPassword", "Password", "OnWithUserAuthentication"
  uint8_t departmentOnly;   // nonzero: a department login carries no login record
  uint8_t reserved763;
  uint32_t controlInfoId;   // identifies the middle server's current control information
};

// LAPIGetPrinterEncryptionSetting's answer.
struct EncryptionSetting {
  char kind[32];  // "FactoryDefault", "UserDefined", "Unidentified"
  char passphrase[32];
};

// LAPIGetFileInfo's request: {0, 1, most entries, 0, 0, 0}.
struct FileInfoRequest {
  int32_t values[6];
};

// LAPILogin's credentials; every text UTF-8.
struct LoginRecord {
  int32_t kind;  // 0 recorded user, 2 otherwise
  uint8_t reserved4[4];
  const char *userName;
  const char *userPassword;
  const char *departmentName;
  const char *departmentPassword;
  uint16_t serverNumber;
  uint8_t reserved42[6];
  const char *extra;  // the empty text
};

// The middle-server answers a login carries: a head, then up to ten items.
inline constexpr int kInterimLoginItemMax = 10;
inline constexpr int kInterimItemValueSlots = 20;

struct InterimLoginItem {
  const char *name;
  int16_t valueCount;  // 0 or 1
  uint8_t reserved10[6];
  const char *values[kInterimItemValueSlots];  // only the first is used
};

struct InterimLoginHead {
  const char *closingText;
  int16_t itemCount;  // at most ten
  uint8_t reserved10[6];
};

struct InterimLoginItems {
  InterimLoginHead head;
  InterimLoginItem items[kInterimLoginItemMax];
};

#pragma pack(pop)

static_assert(sizeof(LinkApiConfiguration) == 4);
static_assert(sizeof(CapabilityServer) == 34);
static_assert(sizeof(AuthCapability) == kCapabilitySize);
static_assert(offsetof(AuthCapability, authType) == 16 && offsetof(AuthCapability, serverCount) == 48 &&
              offsetof(AuthCapability, servers) == 50 && offsetof(AuthCapability, accountMode) == 730 &&
              offsetof(AuthCapability, departmentOnly) == 762 && offsetof(AuthCapability, controlInfoId) == 764);
static_assert(sizeof(EncryptionSetting) == kEncryptionSettingSize);
static_assert(sizeof(FileInfoRequest) == 24);
static_assert(sizeof(LoginRecord) == 56);
static_assert(offsetof(LoginRecord, userName) == 8 && offsetof(LoginRecord, userPassword) == 16 &&
              offsetof(LoginRecord, departmentName) == 24 && offsetof(LoginRecord, departmentPassword) == 32 &&
              offsetof(LoginRecord, serverNumber) == 40 && offsetof(LoginRecord, extra) == 48);
static_assert(sizeof(InterimLoginItem) == 176 && offsetof(InterimLoginItem, valueCount) == 8 &&
              offsetof(InterimLoginItem, values) == 16);
static_assert(sizeof(InterimLoginHead) == 16 && offsetof(InterimLoginHead, itemCount) == 8);
static_assert(offsetof(InterimLoginItems, items) == 16 && sizeof(InterimLoginItems) == 16 + 10 * 176);

// The middle server's items a user answers (LAPIGetMiddleServerSetting). Every kind's data has its own area.
#pragma pack(push, 1)
struct InterimListEntry {
  char key[32];
  char text[136];
};
struct InterimItemDefinition {
  uint8_t lead;
  char label[64];  // UTF-8
  char secondText[256];
  char key[32];
  uint8_t displayState;    // 2 hidden
  uint8_t inputAttribute;  // 2 hidden, 3 required, 4 read only
  char shortText[8];
  uint8_t kind;  // 1 text, 2 number, 3 on/off, 4 date and time, 5 fixed text, 6 list, 7, 9 and 10 long text
  struct {
    char text[256];
    uint8_t tail[4];  // display mode, character class, minimum length, one more
  } text;
  struct {
    int32_t value;
    uint8_t display;
    uint8_t next;
    uint8_t pad[2];
    int32_t lower;
    int32_t upper;
  } number;
  struct {
    uint8_t value;
    char first[32];
    char second[32];
    uint8_t pad;
  } onOff;
  struct {
    int16_t year;
    char fields[6][8];  // month, day, hour, minute, zone hours, zone minutes
    uint8_t format;
    uint8_t noDefault;
  } date;
  char fixedText[256];
  struct {
    char defaultKey[32];
    uint8_t after;
    uint8_t count;
    InterimListEntry entries[20];
  } list;
  struct {
    uint8_t first;
    char texts[20][32];
    uint8_t after;
    uint8_t count;
    InterimListEntry entries[20];
  } table;
  struct LongText {
    char text[256];
    uint8_t after;
    char text32[32];
    char text16[16];
    uint8_t tail[3];  // character class, minimum length, one more
  } longText[2];  // kinds 9 and 10
  uint8_t pad;
};
struct MiddleServerSettingRecord {
  char name[32];
  int16_t count;  // may exceed the ten the settings library keeps
  uint8_t pad[2];
  InterimItemDefinition items[100];
  char controlText[934];
  uint8_t tail[2];
};
#pragma pack(pop)
static_assert(sizeof(InterimListEntry) == 168);
static_assert(offsetof(InterimItemDefinition, label) == 1 && offsetof(InterimItemDefinition, secondText) == 65 &&
              offsetof(InterimItemDefinition, key) == 321 && offsetof(InterimItemDefinition, displayState) == 353 &&
              offsetof(InterimItemDefinition, shortText) == 355 && offsetof(InterimItemDefinition, kind) == 363 &&
              offsetof(InterimItemDefinition, text) == 364 && offsetof(InterimItemDefinition, number) == 624 &&
              offsetof(InterimItemDefinition, onOff) == 640 && offsetof(InterimItemDefinition, date) == 706 &&
              offsetof(InterimItemDefinition, fixedText) == 758 && offsetof(InterimItemDefinition, list) == 1014 &&
              offsetof(InterimItemDefinition, table) == 4408 && offsetof(InterimItemDefinition, longText) == 8411 &&
              offsetof(InterimItemDefinition, pad) == 9027 && sizeof(InterimItemDefinition) == 9028);
static_assert(offsetof(MiddleServerSettingRecord, items) == 36 &&
              offsetof(MiddleServerSettingRecord, controlText) == 36 + 100 * 9028 &&
              sizeof(MiddleServerSettingRecord) == kMiddleServerSettingSize);

// The user's answers to the middle server's items, as stored per user (InterimUI, InterimUITmp), kept by a
// sheet and handed to the render core. Every value text is UTF-8 enciphered in place with the AES password
// cipher; the 16-bit length beside it is the cipher's.
#pragma pack(push, 1)
struct InterimAnswer {
  char key[32];
  uint8_t kind;
  uint8_t zero33[3];
  union {
    struct {
      uint8_t text[401];
      uint8_t pad437;
      int16_t length;
    } text;  // kinds 1, 5, 9, 10
    struct {
      uint8_t text[17];
      uint8_t pad53;
      int16_t length;
    } number;  // kinds 2 and 3
    struct {
      uint8_t form;  // 1 date and time, 2 date, 3 time, 4 with time zone
      uint8_t year[17];
      int16_t yearLength;
      struct {
        uint8_t text[17];
        uint8_t pad;
        int16_t length;
      } fields[6];  // month, day, hour, minute, zone hours, zone minutes
    } date;
    struct {
      uint8_t key[33];
      uint8_t pad69;
      int16_t length;
      int32_t named;  // 1 when the definition's default key names one of its entries
    } list;
    uint8_t raw[404];
  } value;
};
struct InterimUIRecord {
  int32_t renewal;
  char name[32];
  int16_t count;
  uint8_t zero38[2];
  InterimAnswer answers[10];
  char controlText[32];
};
#pragma pack(pop)
static_assert(sizeof(InterimAnswer) == 440 && offsetof(InterimAnswer, value) == 36);
static_assert(offsetof(InterimAnswer, value.text.length) == 438 && offsetof(InterimAnswer, value.number.length) == 54 &&
              offsetof(InterimAnswer, value.date.yearLength) == 54 &&
              offsetof(InterimAnswer, value.date.fields) == 56 && offsetof(InterimAnswer, value.date.fields[5].length) == 174 && offsetof(InterimAnswer, value.list.length) == 70 &&
              offsetof(InterimAnswer, value.list.named) == 72);
static_assert(sizeof(InterimUIRecord) == 4472 && offsetof(InterimUIRecord, answers) == 40 &&
              offsetof(InterimUIRecord, controlText) == 4440);

// The client's entry points as the settings library binds them by name.
using ConfigurationCheckFn = int32_t (*)(double, double, const char *, void *);
using AccessInitFn = void *(*)(double, int, int, const char *, uint16_t, uint8_t);
using AccessEndFn = void (*)(void *);
using ErrorDetailFn = const char *(*)(void *);
using CapabilityFn = int32_t (*)(void *, void *);
using LoginFn = int32_t (*)(void *, const LoginRecord *, const char *, const InterimLoginItems *);
using LogoutFn = void (*)(void *);
using EncryptionFn = int32_t (*)(void *, void *);
using PermanentFn = int32_t (*)(void *, int32_t, void *);
using FileInfoFn = int32_t (*)(void *, int32_t, const FileInfoRequest *, void *);
using MiddleServerFn = int32_t (*)(void *, const char *, void *);

}  // namespace qv::linkapi
