// The "FeatureSetting" switches. Each reader writes its presets, then applies the rule of every record whose
// name it knows, in file order, so the last record with a key wins and rules that read another switch see
// it as far as the scan has come.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdlib>

#include "model_generation.h"
#include "model_info.h"
#include "model_sections.h"
#include "model_text.h"

namespace {

// What a row does with the text of its value. The members without a note are worked out in
// ApplyRule, where every member needs its case.
enum class Rule {
  kEnable,      // 1 for "Enable"
  kNotDisable,  // 0 for "Disable", else 1
  kDisableOff,  // 0 for "Disable", anything else keeps the field
  kDriver,      // 1 for "Driver"
  kTypeN,       // "TYPE1".."TYPE255" stores the number, anything else keeps the field
  kTypeNReset,  // as kTypeN, the field first set to 1
  kSeparatePage,
  kInterleaveOption,
  kColorAdjustDialog,
  kSmoothing,
  kLinkApi,
  kChapterMax,
  kFourBind,
  kTabPaperSetting,
  kOverlayDialog,
  kSoftOverlayDialog,
  kCopyProtect,
  kHeaderFooterNumber,
  kPjlVersion,
  kEditLines,
  kComboBox,
};

using Field = LONG ModelInfo::*;

// Ties a record name to a LONG member of the model through a member pointer, so one loop can serve
// all switches. kSeparatePage, kColorAdjustDialog and kHeaderFooterNumber write through `second`,
// so a row with one of these rules must supply it.
struct SwitchRule {
  const char *key;
  Rule rule;
  Field field;
  Field second = nullptr;  // the second field of the two-field rules
};

// A value written before the scan, which stands when the file has no record for the switch.
struct Preset {
  Field field;
  LONG value;
};

#define MI(name) &ModelInfo::name
// The macro turns the member's name into the key text, so renaming a member also changes the key
// that is looked for in the file.
#define ENABLE(name) SwitchRule{#name, Rule::kEnable, MI(name)}
#define NOT_DISABLE(name) SwitchRule{#name, Rule::kNotDisable, MI(name)}
#define DISABLE_OFF(name) SwitchRule{#name, Rule::kDisableOff, MI(name)}
#define DRIVER(name) SwitchRule{#name, Rule::kDriver, MI(name)}
#define TYPE_N(name) SwitchRule{#name, Rule::kTypeN, MI(name)}
#define TYPE_N_RESET(name) SwitchRule{#name, Rule::kTypeNReset, MI(name)}

// The order of rows with different keys has no effect, because the file's order decides.
// "UserAuthentication" has two rows on purpose of the table's use: one record sets both
// UserAuthentication and UserAuthentication2.
constexpr auto kFirstScan = std::to_array<SwitchRule>({
    {"SeparatePagePrint", Rule::kSeparatePage, MI(SeparatePagePrint), MI(SeparatePagePrintByDriver)},
    NOT_DISABLE(Separator_HostName), NOT_DISABLE(Separator_AccessNum), ENABLE(OHP_Interleave),
    {"OHP_Interleave_op", Rule::kInterleaveOption, MI(OHP_Interleave_op)},
    {"Dlg_ColorAdjust", Rule::kColorAdjustDialog, MI(Dlg_ColorAdjust), MI(Dlg_ColorAdjustType)},
    ENABLE(ColorSeparation), ENABLE(TonerSave), ENABLE(Point4Character), ENABLE(DiminBarcode),
    ENABLE(ImageCompression), ENABLE(QualityOption), ENABLE(Dnst_TonerSave), ENABLE(Dnst_DraftPrint),
    {"Smoothing", Rule::kSmoothing, MI(Smoothing)},
    ENABLE(Smoothing_op), ENABLE(Thinning), ENABLE(Thinning_op), ENABLE(EdgeType), ENABLE(EdgeType_op),
    ENABLE(PatternQuality),
    {"ColorProfileSource", Rule::kLinkApi, MI(ColorProfileSource)},
    ENABLE(ColorAdjustIccProf), TYPE_N(Dlg_ColorSetting), TYPE_N(ColorProfile_MgrType),
    TYPE_N_RESET(ColorProfile_FileName),
    ENABLE(PaperOption1), ENABLE(PaperOption2), ENABLE(Poster), ENABLE(PerPageSetting), ENABLE(PICover),
    ENABLE(MediaTypeDetail), ENABLE(MediaWeight), ENABLE(MediaColor), ENABLE(MediaPrePunched), ENABLE(JobOffset),
    ENABLE(BoxSave), ENABLE(Engine2in1), ENABLE(Chapter),
    {"ChapterMaxCnt", Rule::kChapterMax, MI(ChapterMaxCnt)},
    DRIVER(BookletPrint),
    {"BindingEdge", Rule::kFourBind, MI(BindingEdge)},
    ENABLE(BindingShift), ENABLE(ImageShift), ENABLE(ImageShift_SwitchSetup),
    ENABLE(Staple), ENABLE(HolePunch), ENABLE(CenterStaple), ENABLE(CenterErase), ENABLE(Folding),
    ENABLE(AdhesiveBind), ENABLE(Trim), ENABLE(DivideOutput), ENABLE(OutputTray), ENABLE(OutputOrder),
    ENABLE(PileMode), ENABLE(Tandem), ENABLE(PerfectBinding), ENABLE(TABImageShift), ENABLE(PaperArrangement),
    NOT_DISABLE(BookletCentering),
    ENABLE(PPS_PaperSrc), ENABLE(PPS_MediaType), ENABLE(PPS_Staple), ENABLE(PPS_FinishStapling),
    ENABLE(PPS_HolePunch), ENABLE(PPS_TabPaper), ENABLE(PPS_TabPosition),
    {"PPS_TabPaperSetting", Rule::kTabPaperSetting, MI(PPS_TabPaperSetting)},
    ENABLE(Dlg_MediaType_DevStatus), ENABLE(PPS_InsertPage), ENABLE(PPS_PunchSetting), ENABLE(PPS_StapleSetting),
    ENABLE(HeaderFooter), ENABLE(NumberDlg_Type), ENABLE(NumberDlg_Color),
    {"CopyProtect", Rule::kCopyProtect, MI(CopyProtect)},
    ENABLE(Overlay), TYPE_N_RESET(PrinterOverlay_MgrType), TYPE_N_RESET(PrinterOverlay_FileName),
    ENABLE(DateTimePage),
    {"HeaderFooterNumber", Rule::kHeaderFooterNumber, MI(HeaderFooterNumber_HeaderFooter),
     MI(HeaderFooterNumber_Number)},
    TYPE_N_RESET(CopyProtect_DlgType), TYPE_N_RESET(DateTimePage_DlgType), TYPE_N_RESET(HeaderFooter_DlgType),
    TYPE_N_RESET(PageNumberType), ENABLE(HeaderPosition), ENABLE(FooterPosition),
    ENABLE(GlossyMode), ENABLE(EMFSpool), ENABLE(UserAuthentication), ENABLE(AccountTrack),
    ENABLE(PaperSourceTraySetting), ENABLE(PrintPosition), ENABLE(TViewWebConnect), ENABLE(TViewDataAdmin),
    ENABLE(TViewPrnComplete), ENABLE(FirstSheetAll), ENABLE(UserData), ENABLE(ExcelJobCtrl), ENABLE(RectOutMode),
    ENABLE(EncryptionKey), ENABLE(MediaTypeInfo), ENABLE(Paper_L_LargerThan_W), ENABLE(VerifyAuthentic),
    TYPE_N_RESET(CustomPaperType), ENABLE(ConfirmFaxNumber),
    DRIVER(ImageShiftPrint), DRIVER(FCoverPrint), DRIVER(BCoverPrint), DRIVER(OHPPrint),
    ENABLE(AuthenticationServerSetting), ENABLE(AuthenticationVerify), NOT_DISABLE(PublicUserAuthentication),
    {"UserAuthentication", Rule::kEnable, MI(UserAuthentication2)},
    ENABLE(AccountTrackSetting), ENABLE(MultiDepartmentMng), ENABLE(EmailNotify), ENABLE(TreeDomainName),
    ENABLE(ExpenseCode), ENABLE(ExpenseCodePassword),
    TYPE_N_RESET(Watermark_DrawType), TYPE_N_RESET(Dlg_MediaType), ENABLE(InterimAuthenticSetting),
    {"VQPJLVer", Rule::kPjlVersion, MI(VQPJLVer)},
    {"PPS_LVEditLines", Rule::kEditLines, MI(PPS_LVEditLines)},
    ENABLE(UseDeviceLinkProfile),
});

// Switches not listed here keep what the model held when their key is absent.
// AccountTrackSetting_M is preset here although only the second scan reads it, so running the
// first load after the second would put it back to 1.
constexpr auto kFirstPresets = std::to_array<Preset>({
    {MI(Separator_HostName), 1}, {MI(Separator_AccessNum), 1}, {MI(Dlg_ColorSetting), 1},
    {MI(ColorProfile_MgrType), 1}, {MI(ColorProfile_FileName), 1}, {MI(ChapterMaxCnt), 30},
    {MI(Dlg_MediaType_DevStatus), 1}, {MI(PrinterOverlay_FileName), 1}, {MI(PageNumberType), 1},
    {MI(MediaTypeInfo), 1}, {MI(VerifyAuthentic), 1}, {MI(PublicUserAuthentication), 1},
    {MI(PPS_LVEditLines), 20}, {MI(AccountTrackSetting_M), 1},
});

// JobRetention and Collate start at 1 and can only be turned off: after a "Disable" record, a
// later record with another value does not bring the 1 back.
constexpr auto kSecondScan = std::to_array<SwitchRule>({
    ENABLE(ColorSetting_DLMgr), ENABLE(ColorSetting_MngProf), ENABLE(ColAdj_DLMgr), ENABLE(ColAdj_MngProf),
    ENABLE(PICover_InsertPage),
    {"Overlay_DlgType", Rule::kOverlayDialog, MI(Overlay_DlgType)},
    {"SoftOverlay_DlgType", Rule::kSoftOverlayDialog, MI(SoftOverlay_DlgType)},
    ENABLE(PrinterOverlay_DLMgr), DRIVER(PrintWithBlack), ENABLE(AutoTrapping), ENABLE(BlackOverPrint),
    ENABLE(BlackOverPrint_op), ENABLE(ChkBlankRatio), NOT_DISABLE(UserAuthentication_M),
    NOT_DISABLE(ColAdj_Smoothing),
    DISABLE_OFF(JobRetention), DISABLE_OFF(Collate), ENABLE(AddDevInfoToRec),
    {"SelectColorUI", Rule::kComboBox, MI(SelectColorUI)},
    NOT_DISABLE(AccountTrackSetting_M),
});

constexpr auto kSecondPresets = std::to_array<Preset>({
    {MI(ColorSetting_DLMgr), 1}, {MI(ColorSetting_MngProf), 1}, {MI(ColAdj_DLMgr), 1}, {MI(ColAdj_MngProf), 1},
    {MI(Overlay_DlgType), 1}, {MI(SoftOverlay_DlgType), 1}, {MI(PrinterOverlay_DLMgr), 1},
    {MI(UserAuthentication_M), 1}, {MI(ColAdj_Smoothing), 1}, {MI(JobRetention), 1}, {MI(Collate), 1},
    {MI(SelectColorUI), 1},
});

// These members are BYTE, so they cannot go into the SwitchRule tables, whose member pointers are
// for LONG.
struct MyTabKey {
  const char *key;
  BYTE ModelInfo::*field;
};
constexpr auto kMyTabKeys = std::to_array<MyTabKey>({
    {"MyTab_Open", MI(MyTab_Open)}, {"MyTab_Open_User", MI(MyTab_Open_User)},
    {"MyTab_Open_Client", MI(MyTab_Open_Client)}, {"MyTab_Edit", MI(MyTab_Edit)},
    {"MyTab_Edit_User", MI(MyTab_Edit_User)}, {"MyTab_Edit_Client", MI(MyTab_Edit_Client)},
});

#undef TYPE_N_RESET
#undef TYPE_N
#undef DRIVER
#undef DISABLE_OFF
#undef NOT_DISABLE
#undef ENABLE
#undef MI

constexpr LONG kJapanCountryCode = 81;

// The number of "TYPE1".."TYPE255" (any letter case), or 0 when the value is none of them.
LONG TypeNumber(const char *value) {
  // Room for four characters and the terminator, so that just the prefix is compared, in any
  // letter case.
  char prefix[5] = {};
  CopyField(prefix, sizeof prefix, value);
  if (!KeyEquals(prefix, "TYPE")) return 0;
  // The prefix matched four characters, so this points at most to the terminator and not past the
  // text.
  const char *digits = value + 4;
  // Rejects a bare "TYPE" as well as "TYPE0" and a leading zero as in "TYPE01".
  if (digits[0] < '1' || digits[0] > '9') return 0;
  LONG n = 0;
  for (int i = 0; digits[i]; ++i) {
    // A fourth character or a non-digit makes the whole value invalid, so "TYPE12x" gives 0, and n
    // cannot exceed 999 before the range check.
    if (i >= 3 || digits[i] < '0' || digits[i] > '9') return 0;
    n = n * 10 + (digits[i] - '0');
  }
  return n <= 255 ? n : 0;
}

bool Is(const char *value, const char *word) { return KeyEquals(value, word); }

void ApplyTypeN(LONG &field, const char *value) {
  // 0 stands for no valid number, so "TYPE300" leaves the field alone while "TYPE3" stores 3.
  if (LONG n = TypeNumber(value)) field = n;
}

// Runs one row on one record's value. Fields are changed in place, so what a rule leaves untouched
// is the preset or the result of an earlier record.
void ApplyRule(ModelInfo &info, const SwitchRule &row, const char *value) {
  LONG &field = info.*row.field;
  switch (row.rule) {
    // Any other text, even an empty one, writes 0. A switch preset to 1 therefore stays on when
    // its key is absent but goes off when its value is not "Enable".
    case Rule::kEnable: field = Is(value, "Enable"); break;
    case Rule::kNotDisable: field = !Is(value, "Disable"); break;
    case Rule::kDisableOff:
      if (Is(value, "Disable")) field = 0;
      break;
    case Rule::kDriver: field = Is(value, "Driver"); break;
    case Rule::kTypeN: ApplyTypeN(field, value); break;
    // The reset makes an invalid value count as 1. After "TYPE4", a second record "TYPE999" gives
    // 1 here, while kTypeN would keep 4.
    case Rule::kTypeNReset: field = 1; ApplyTypeN(field, value); break;
    case Rule::kSeparatePage:
      // "Disable" gives 0 and 0, "Driver" gives 1 and 1, and any other value gives 1 and 0.
      field = !Is(value, "Disable");
      info.*row.second = field && Is(value, "Driver");
      break;
    case Rule::kInterleaveOption:
      // Starts from OHP_Interleave as read so far, which a value other than "Enable" or "Disable"
      // keeps. An OHP_Interleave record further down the file no longer affects this field.
      field = info.OHP_Interleave;
      if (Is(value, "Enable")) field = 1;
      else if (Is(value, "Disable")) field = 0;
      break;
    case Rule::kColorAdjustDialog:
      // The type falls back to 1 before the value is examined: "TYPE3" gives 1 and 3, "Enable"
      // gives 1 and 1, "Disable" gives 0 and 1.
      info.*row.second = 1;
      field = !Is(value, "Disable");
      if (field) ApplyTypeN(info.*row.second, value);
      break;
    case Rule::kSmoothing:
      // "Enable_JALocale" depends on the current user's regional setting, so the same model file
      // can give different results for two users.
      field = Is(value, "Enable_JALocale") ? UserCountryCode() == kJapanCountryCode : Is(value, "Enable");
      break;
    case Rule::kLinkApi: field = Is(value, "LinkAPI"); break;
    case Rule::kChapterMax: {
      // Numbers outside 31 to 99 fall back to 30 and are not clamped: "45" gives 45, but both "10"
      // and "120" give 30.
      field = 30;
      LONG n = ParseSignedInt(value);
      if (value[0] && n >= 31 && n <= 99) field = n;
      break;
    }
    case Rule::kFourBind: field = Is(value, "4Bind"); break;
    // "Enable" and "TYPE1" both store 1, "TYPE4" stores 4, and a value that is neither form stores
    // 0.
    case Rule::kTabPaperSetting: field = Is(value, "Enable") ? 1 : TypeNumber(value); break;
    // An unknown word keeps the field, which is the preset 1 or the choice of an earlier record.
    case Rule::kOverlayDialog:
      if (Is(value, "SoftOverlay")) field = 1;
      else if (Is(value, "PrinterOverlay")) field = 0;
      // Forms on this computer as kind 1, and overlays the printer holds by number.
      else if (Is(value, "DeviceOverlay")) field = 2;
      break;
    case Rule::kSoftOverlayDialog: {
      // Unlike the overlay rule above, an unknown value resets to 1: "TYPE2" gives 2, "TYPE3"
      // gives 1.
      field = 1;
      LONG n = TypeNumber(value);
      if (n == 1 || n == 2) field = n;
      break;
    }
    case Rule::kCopyProtect: field = Is(value, "Enable") ? 1 : Is(value, "TYPE2") ? 2 : 0; break;
    case Rule::kHeaderFooterNumber:
      // At most one of the two fields is 1 afterwards, and a value that is neither word clears
      // both.
      field = Is(value, "HeaderFooter");
      info.*row.second = Is(value, "Number");
      break;
    case Rule::kPjlVersion: {
      LONG n = ParseSignedInt(value);
      // Zero, negative and non-numeric values all become 0, so the field is never negative after
      // this rule.
      field = value[0] && n > 0 ? n : 0;
      break;
    }
    case Rule::kEditLines: {
      LONG n = ParseSignedInt(value);
      // Clamped to 20 to 256, so "300" gives 256. Text without a number parses as 0 and gives 20,
      // the same as the preset.
      field = n < 20 ? 20 : n > 256 ? 256 : n;
      break;
    }
    case Rule::kComboBox: field = Is(value, "ComboBox"); break;
  }
}

// `skipped` names switches this build does not read: they keep what the presets gave them.
template <size_t R, size_t P>
void Scan(VmdFile *file, ModelInfo *info, const std::array<SwitchRule, R> &rules, const std::array<Preset, P> &presets,
          std::initializer_list<Field> skipped = {}) {
  if (!info) return;
  // The presets go in before the section is looked for, so a file without "FeatureSetting" still
  // leaves them in place. They are written for skipped switches too.
  for (const Preset &p : presets) info->*p.field = p.value;
  VmdForEachPair(file, "FeatureSetting", [&](const char *name, const char *value) {
    // The loop does not stop at the first match because a key may own several rows. Skipping goes
    // by field and not by key, so another row with the same key would still be applied.
    for (const SwitchRule &row : rules)
      if (KeyEquals(name, row.key) && std::find(skipped.begin(), skipped.end(), row.field) == skipped.end())
        ApplyRule(*info, row, value);
  });
}

}  // namespace

// Reads a leading decimal number and stops at the first other character: "12abc" gives 12. Null,
// empty text and text without a leading number give 0, so callers cannot tell these from a real 0.
LONG ParseSignedInt(LPCSTR text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t n = 0;
  // Once n has passed 0x80000000 further digits are consumed but not added, which keeps it far
  // inside 64 bits. "99999999999" stops growing at 9999999999 and is then cut to 2147483647.
  for (; *text >= '0' && *text <= '9'; ++text)
    if (n <= 0x80000000ll) n = n * 10 + (*text - '0');  // saturate instead of overflowing
  // The sign is applied before the limits, so "-2147483648" survives; limiting first would make it
  // -2147483647.
  if (negative) n = -n;
  if (n > 0x7FFFFFFFll) n = 0x7FFFFFFFll;
  if (n < -0x80000000ll) n = -0x80000000ll;
  return static_cast<LONG>(n);
}

// Reads the country code as text from the user's locale and converts its leading digits. A failed
// call gives 0, which differs from the code the smoothing rule compares with.
LONG UserCountryCode() {
  WCHAR text[16] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return 0;
  LONG n = 0;
  for (int i = 0; i < 15 && text[i] >= u'0' && text[i] <= u'9'; ++i) n = n * 10 + (text[i] - u'0');
  return n;
}

// Belongs before the second load, since its presets include a switch that the second scan reads.
void VmdLoadFeatureSetting(VmdFile *file, ModelInfo *info) { Scan(file, info, kFirstScan, kFirstPresets); }

void VmdLoadFeatureSetting2(VmdFile *file, ModelInfo *info) { VmdLoadFeatureSetting2(file, info, ModelGeneration::k2016); }

void VmdLoadFeatureSetting2(VmdFile *file, ModelInfo *info, ModelGeneration generation) {
  if (generation == ModelGeneration::k2016 || !info) return Scan(file, info, kSecondScan, kSecondPresets);
  // No preset covers these two and the scan below skips them, so without this line they would keep
  // whatever the model held.
  info->PrintWithBlack = info->AddDevInfoToRec = 0;
  auto presets = kSecondPresets;
  // Works on a copy of the shared table. SelectColorUI starts at 0 here instead of 1, but its
  // record is still read, so "ComboBox" turns it on.
  for (Preset &p : presets)
    if (p.field == &ModelInfo::SelectColorUI) p.value = 0;
  Scan(file, info, kSecondScan, presets, {&ModelInfo::PrintWithBlack, &ModelInfo::AddDevInfoToRec});
}

// Walks "FeatureSetting" again for its own keys. All of them are cleared first, so an absent key
// means 0; "on" gives 1, "only" gives 2 and other text gives 0.
void VmdLoadMyTabSetting(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  for (const MyTabKey &k : kMyTabKeys) info->*k.field = 0;
  VmdForEachPair(file, "FeatureSetting", [&](const char *name, const char *value) {
    for (const MyTabKey &k : kMyTabKeys)
      if (KeyEquals(name, k.key)) info->*k.field = Is(value, "on") ? 1 : Is(value, "only") ? 2 : 0;
  });
}
