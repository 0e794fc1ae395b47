/*
 * Edits dialog templates in memory, in both the plain and the extended layout. CopyDialogTemplate
 * supplies a zero-padded copy of a module's resource, and the two editors change such a buffer in
 * place. Changing the font means walking the variable-length header fields and shifting the dialog
 * items behind them, while adding style bits overwrites four bytes and moves nothing.
 */
#include "dialog_template.h"

#include <cstring>

namespace {

constexpr WORD kExSignature = 0xFFFF;

// Skips a menu, class or title field: 0, 0xFFFF and an ordinal, or a NUL-terminated string. FALSE past the end.
bool SkipField(const BYTE *data, UINT length, UINT &pos) {
  // Goes through memcpy because the byte buffer promises no WORD alignment; callers check the two
  // bytes are in range first.
  auto word = [&](UINT at) {
    WORD w;
    std::memcpy(&w, data + at, 2);
    return w;
  };
  if (pos + 2 > length) return false;
  const WORD first = word(pos);
  if (first == 0) return (pos += 2), true;
  if (first == 0xFFFF) return pos + 4 <= length ? (pos += 4, true) : false;
  for (; pos + 2 <= length; pos += 2)
    if (word(pos) == 0) return (pos += 2), true;
  return false;
}

UINT AlignDword(UINT v) { return (v + 3) & ~3u; }

}  // namespace

BOOL RewriteDialogTemplateFont(BYTE *buffer, UINT length, UINT size, LPCWSTR face, WORD pointSize, WORD weight,
                               BYTE italic, BYTE charset) {
  if (!buffer || length < 18 || length > size) return FALSE;
  WORD signature;
  std::memcpy(&signature, buffer + 2, 2);
  const bool ex = signature == kExSignature;
  DWORD style;
  std::memcpy(&style, buffer + (ex ? 12 : 0), 4);
  UINT pos = ex ? 26 : 18;  // after the header's position and size fields
  if (pos > length) return FALSE;
  if (!(style & DS_SETFONT) && !(ex && (style & DS_FIXEDSYS))) return TRUE;
  for (int field = 0; field < 3; ++field)
    if (!SkipField(buffer, length, pos)) return FALSE;
  const UINT fontAt = pos;
  // The old font: point size (and, in the extended form, weight, italic and charset), then the face.
  UINT oldFace = fontAt + (ex ? 6 : 2);
  UINT after = oldFace;
  if (after > length || !SkipField(buffer, length, after) || buffer[oldFace] == 0xFF) return FALSE;
  // Items start on a DWORD boundary: a face ending at offset 46 puts them at 48, one ending at 48
  // leaves them there.
  const UINT oldItems = AlignDword(after);
  if (oldItems > length) return FALSE;
  const size_t faceChars = std::char_traits<char16_t>::length(face);
  const UINT newFaceEnd = oldFace + static_cast<UINT>((faceChars + 1) * 2);
  const UINT newItems = AlignDword(newFaceEnd);
  const UINT itemBytes = length - oldItems;
  // Last check before the first write, so a refusal leaves the buffer untouched.
  if (newItems + itemBytes > size) return FALSE;
  // The items move before the face is written, since a longer face would overwrite the first of
  // them; memmove because the two ranges can overlap.
  std::memmove(buffer + newItems, buffer + oldItems, itemBytes);
  std::memcpy(buffer + fontAt, &pointSize, 2);
  if (ex) {
    std::memcpy(buffer + fontAt + 2, &weight, 2);
    buffer[fontAt + 4] = italic;
    buffer[fontAt + 5] = charset;
  }
  std::memcpy(buffer + oldFace, face, (faceChars + 1) * 2);
  std::memset(buffer + newFaceEnd, 0, newItems - newFaceEnd);
  return TRUE;
}

BOOL AddDialogTemplateExStyle(BYTE *buffer, UINT length, DWORD ex_style) {
  if (!buffer || length < 18) return FALSE;
  WORD signature;
  std::memcpy(&signature, buffer + 2, 2);
  // The extended form keeps it after helpID; the plain form right after the style.
  const UINT at = signature == kExSignature ? 8 : 4;
  DWORD current;
  std::memcpy(&current, buffer + at, 4);
  current |= ex_style;
  std::memcpy(buffer + at, &current, 4);
  return TRUE;
}

std::vector<BYTE> CopyDialogTemplate(HINSTANCE module, UINT template_id, UINT *length) {
  if (length) *length = 0;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(template_id), RT_DIALOG);
  if (!found) return {};
  const DWORD bytes = SizeofResource(module, found);
  const void *data = LockResource(LoadResource(module, found));
  if (!data || bytes < 18) return {};
  std::vector<BYTE> copy(bytes * 2, 0);
  std::memcpy(copy.data(), data, bytes);
  // Reports the template's own size; the capacity that RewriteDialogTemplateFont also needs is the
  // vector's size.
  if (length) *length = bytes;
  return copy;
}
