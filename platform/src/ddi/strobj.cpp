// STROBJ: the glyphs of one text call and their positions, handed out in one batch.
#include "qv/ddi.h"

namespace qv::ddi {

// Keeps the glyph run of one text call in an object that derives from STROBJ, so the exported
// calls can cast the driver's pointer back to it. Both enumeration calls go through enum_next,
// which hands out the whole array once and then sets done_. The public pgp and pwszOrg fields
// point into the object's own storage.
StrObject::StrObject(std::u16string chars, std::vector<GLYPHPOS> glyphs, DWORD code_page, FLONG accel,
                     RECTL background, FontObject *font)
    : STROBJ{}, chars_(std::move(chars)), glyphs_(std::move(glyphs)), code_page_(code_page), font_(font) {
  cGlyphs = static_cast<ULONG>(glyphs_.size());
  flAccel = accel;
  rclBkGround = background;
  pgp = glyphs_.empty() ? nullptr : glyphs_.data();
  pwszOrg = chars_.data();
}

// The result says whether more glyphs follow, so it is false even when this call delivers the
// batch. With 3 glyphs the first call gives 3, the next 0 and a null array.
bool StrObject::enum_next(ULONG *count, GLYPHPOS **positions, bool with_glyphs) {
  if (count) *count = done_ ? 0 : cGlyphs;
  if (positions) *positions = done_ || glyphs_.empty() ? nullptr : glyphs_.data();
  if (!done_ && with_glyphs && font_)
    for (GLYPHPOS &g : glyphs_) g.pgdf = font_->glyph_def(g.hg);
  done_ = true;
  return false;  // nothing after this batch
}

}  // namespace qv::ddi

namespace {
qv::ddi::StrObject *str_of(STROBJ *pstro) { return static_cast<qv::ddi::StrObject *>(pstro); }
}  // namespace

QVAPI VOID WINAPI STROBJ_vEnumStart(STROBJ *pstro) {
  if (pstro) str_of(pstro)->enum_start();
}

QVAPI BOOL WINAPI STROBJ_bEnum(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos) {
  if (!pstro) return FALSE;
  return str_of(pstro)->enum_next(pc, ppgpos, true) ? TRUE : FALSE;
}

QVAPI BOOL WINAPI STROBJ_bEnumPositionsOnly(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos) {
  if (!pstro) return FALSE;
  return str_of(pstro)->enum_next(pc, ppgpos, false) ? TRUE : FALSE;
}

QVAPI DWORD WINAPI STROBJ_dwGetCodePage(STROBJ *pstro) { return pstro ? str_of(pstro)->code_page() : 0; }
