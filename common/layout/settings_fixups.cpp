// The block repairs. Each reads the fields it repairs as they come and maps every value to one the pages offer.
#include "settings_fixups.h"

#include <cstring>

#include "layout_geometry.h"
#include "settings_helpers.h"

namespace {

// Booklet orders given to a block whose value is none of 1 to 4.
constexpr BYTE kBookletPortraitFirst = 1, kBookletLandscapeFirst = 3;

// The group of a finishing row for binding position 15, 16 or 17: {flag, warning slot, replacement, message}.
constexpr int kFinishingGroupSize = 4;
constexpr int kFinishingFlag = 0, kFinishingReplacement = 2;

// Finds the row of the field's current value and, in it, the group of four for the binding
// position: 15 starts at offset 0, 16 at 4, 17 at 8. A set flag means the value does not go with
// that edge and the group's replacement is stored. A value without a row stays as it is.
int FixFinishing(const ModelInfo *model, const OEMDEV &block, const FinishingOptionItem *table, BYTE *field) {
  if (!model || !table) return 0;
  LONG position = GetBindingPosition(model, block.nOrientation, block);
  // Other positions have no group; without this test the offset below would leave the groups or
  // turn negative.
  if (position < kLeftBinding || position > kTopBinding) return 0;
  for (const FinishingOptionItem *row = table; row->head.szKey[0]; ++row) {
    if (row->head.nValue != *field) continue;
    const LONG *group = row->anPosition + (position - kLeftBinding) * kFinishingGroupSize;
    if (!group[kFinishingFlag]) return 0;
    LONG replacement = group[kFinishingReplacement];
    // The field is one byte, so a replacement that does not fit is ignored instead of being cut.
    if (replacement < 0 || replacement > 0xFF || replacement == *field) return 0;
    *field = static_cast<BYTE>(replacement);
    return 1;
  }
  return 0;
}

int Set(BYTE *field, BYTE value) {
  if (*field == value) return 0;
  *field = value;
  return 1;
}

}  // namespace

int FixBindingEdge(const ModelInfo *model, OEMDEV *block) {
  if (!block) return 0;
  BYTE b = block->nBinding;
  // Without the four-edge feature only 14 to 17 are valid; anything else goes back to automatic.
  if (!model || !model->BindingEdge) return b >= kAutoBinding && b <= kTopBinding ? 0 : Set(&block->nBinding, 14);
  switch (GetNupRotation(*block)) {
    case 0: {  // portrait sheet: 0, 1, 6, 7
      // Values of the other orientation map to their partners (2 to 0, 3 to 1, 4 to 6, 5 to 7) and
      // valid ones to themselves, so a second run changes nothing. The b < 8 test keeps the lookup
      // inside the table; larger values, 14 included, become 0.
      static constexpr BYTE kPortrait[8] = {0, 1, 0, 1, 6, 7, 6, 7};
      return Set(&block->nBinding, b < 8 ? kPortrait[b] : 0);
    }
    case 1: {  // landscape sheet: 2, 3, 4, 5
      // The reverse mapping: 0 to 2, 1 to 3, 6 to 4, 7 to 5.
      static constexpr BYTE kLandscape[8] = {2, 3, 2, 3, 4, 5, 4, 5};
      return Set(&block->nBinding, b < 8 ? kLandscape[b] : 2);
    }
    default: return 0;
  }
}

int FixPageLayout(OEMDEV *block) {
  if (!block) return 0;
  BYTE p = block->nPageLayout;
  switch (GetNupKind(*block)) {
    case 0: return p <= 1 ? 0 : Set(&block->nPageLayout, p == 3 ? 1 : 0);
    // Orders 1 and 3 are partners across the first two kinds, so switching between them keeps the
    // choice; other values fall back to the kind's first order.
    case 1: return p == 2 || p == 3 ? 0 : Set(&block->nPageLayout, p == 1 ? 3 : 2);
    case 2: return p >= 4 && p <= 7 ? 0 : Set(&block->nPageLayout, 4);
    default: return 0;
  }
}

int FixStapleMode(const ModelInfo *model, OEMDEV *block) {
  return block && model ? FixFinishing(model, *block, model->pStaple, &block->nStapleMode) : 0;
}

int FixPunchSetting(const ModelInfo *model, OEMDEV *block) {
  return block && model ? FixFinishing(model, *block, model->pHolePunch, &block->nPunchNum) : 0;
}

int FixBookletDirection(OEMDEV *block) {
  if (!block) return 0;
  BYTE o = block->nBookletOrder;
  // Any orientation but 1 is treated as landscape. Orders pair up as 1 with 3 and 2 with 4, so
  // turning the document there and back restores the order.
  if (block->nOrientation == 1) {
    if (o == 1 || o == 2) return 0;
    return Set(&block->nBookletOrder, o == 3 ? 1 : o == 4 ? 2 : kBookletPortraitFirst);
  }
  if (o == 3 || o == 4) return 0;
  return Set(&block->nBookletOrder, o == 1 ? 3 : o == 2 ? 4 : kBookletLandscapeFirst);
}

int FixLayoutMode(const ModelInfo *model, OEMDEV *block) {
  if (!block) return 0;
  BYTE m = block->nLayoutMode;
  // The printed sheet decides here, not the document: two pages a sheet turn a portrait document
  // onto a landscape sheet, so mode 4 becomes 2. Values outside 2 to 5 are kept.
  if (GetLayoutOrientation(model, block->nOrientation, *block) == kSheetPortrait) {
    if (m == 2) return Set(&block->nLayoutMode, 4);
    if (m == 3) return Set(&block->nLayoutMode, 5);
  } else {
    if (m == 4) return Set(&block->nLayoutMode, 2);
    if (m == 5) return Set(&block->nLayoutMode, 3);
  }
  return 0;
}

// Uses |= so that each repair runs even after an earlier one reported a change. Staple and punch
// are left out; they depend on the binding position, so run them after this.
int FixMergedOEMDev(const ModelInfo *model, OEMDEV *block) {
  int changed = FixBindingEdge(model, block);
  changed |= FixPageLayout(block);
  changed |= FixBookletDirection(block);
  changed |= FixLayoutMode(model, block);
  return changed;
}

namespace {

int CALLBACK NoteFace(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found) {
  *reinterpret_cast<bool *>(found) = true;
  // Returning 0 ends the enumeration, as one hit is enough.
  return 0;
}

// The enumeration's query: the face (cut to its field) in a character set.
LOGFONTW FaceQuery(const WCHAR *face, BYTE charSet) {
  // Zeroed first, so the name, cut to 31 characters, stays terminated.
  LOGFONTW font{};
  font.lfCharSet = charSet;
  std::size_t n = 0;
  while (n < LF_FACESIZE - 1 && face[n]) ++n;
  std::memcpy(font.lfFaceName, face, n * sizeof(WCHAR));
  return font;
}

}  // namespace

BOOL IsFontAvailable(HDC dc, const WCHAR *face) {
  if (!dc || !face || !face[0]) return FALSE;
  LOGFONTW font = FaceQuery(face, ANSI_CHARSET);
  bool found = false;
  EnumFontFamiliesExW(dc, &font, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

namespace {

struct FaceSearch {
  const WCHAR *face;
  BYTE italic;
  bool anyItalic;
  bool found;
  LOGFONTW font;
};

// Equal names, case and all, each read within its field.
bool SameFace(const WCHAR *a, const WCHAR *b) {
  // The bound lets a name that fills all 32 characters compare without a terminator.
  for (int i = 0; i < LF_FACESIZE; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

// Returning 1 passes on to the next font, 0 stops at the first match, which is copied because
// GDI's record is only valid during the call.
int CALLBACK MatchTrueTypeFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD type, LPARAM param) {
  auto *s = reinterpret_cast<FaceSearch *>(param);
  if (!font || !(type & TRUETYPE_FONTTYPE)) return 1;
  if (!SameFace(font->lfFaceName, s->face)) return 1;
  if (!s->anyItalic && font->lfItalic != s->italic) return 1;
  s->font = *font;
  s->found = true;
  return 0;
}

}  // namespace

BOOL IsFontAvailable(HDC dc, const WCHAR *face, BYTE italic, LOGFONTW *out) {
  if (!dc || !face || !face[0]) return FALSE;
  LOGFONTW want = FaceQuery(face, DEFAULT_CHARSET);
  // The search points into `want`, so it compares the cut name, and `want` must outlive both
  // enumerations.
  FaceSearch search{want.lfFaceName, italic, false, false, {}};
  EnumFontFamiliesExW(dc, &want, MatchTrueTypeFace, reinterpret_cast<LPARAM>(&search), 0);
  if (!search.found) {
    // Second pass: no face had the wanted italic byte, so either style will do.
    search.anyItalic = true;
    EnumFontFamiliesExW(dc, &want, MatchTrueTypeFace, reinterpret_cast<LPARAM>(&search), 0);
  }
  if (!search.found) return FALSE;
  if (out) {
    *out = search.font;
    out->lfWidth = 0;
    out->lfWeight = 0;
    // Set to the wanted value even when the second pass matched a face of the other style.
    out->lfItalic = italic;
  }
  return TRUE;
}

void FixWatermarkFont(WatermarkRecord *record) {
  if (!record) return;
  // The face comes from documents and DEVMODEs: it is read within its 32 characters, terminated or not.
  WCHAR face[LF_FACESIZE] = {};
  // Copies 31 characters, so the last one of `face` stays zero as the terminator. An empty name
  // fails the check below and is replaced too.
  std::memcpy(face, record->szFontName, sizeof face - sizeof(WCHAR));
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  bool keep = dc && IsFontAvailable(dc, face);
  if (dc) DeleteDC(dc);
  if (keep) return;
  // Clearing the whole field removes the rest of a longer name and supplies the terminator that
  // the five copied characters lack.
  std::memset(record->szFontName, 0, sizeof record->szFontName);
  std::memcpy(record->szFontName, u"Arial", 5 * sizeof(WCHAR));
}
