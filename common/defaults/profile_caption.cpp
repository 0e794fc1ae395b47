/*
 * Builds the caption in a growable string first and cuts it only when complete, so the download
 * name, coming first, survives longest.
 */
#include "profile_caption.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A fixed UTF-16 field up to its terminator or its end.
template <size_t N>
std::u16string FieldText(const WCHAR (&field)[N]) {
  // A field that fills all N characters has no terminator, so the bound is tested before the
  // character.
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::u16string(field, n);
}

}  // namespace

BOOL FormatProfileCaption(const OEMDevProfile *record, const LongCommandOptionItem *locations, WCHAR *out) {
  if (!record || !out) return FALSE;
  OEMDevProfile r;
  std::memcpy(&r, record, sizeof r);
  std::u16string location;
  for (const LongCommandOptionItem *l = locations; l && l->head.szKey[0]; ++l)
    if (l->head.nValue == r.dwSrcType) {
      location = FieldText(l->szText);
      // The first entry with the value wins if the table repeats it.
      break;
    }
  const std::u16string name = FieldText(r.szProfileName);
  std::u16string caption = FieldText(r.szDownloadName);
  if (!name.empty()) caption += u" (" + name + u")";
  caption += u" " + location;
  // At most 259 characters stay, which leaves the last of the 260 for the terminator copied below.
  caption.resize(std::min(caption.size(), kProfileCaptionChars - 1));
  std::memcpy(out, caption.c_str(), (caption.size() + 1) * sizeof(WCHAR));
  return TRUE;
}
