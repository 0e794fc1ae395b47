// Copies of dialog templates changed before a dialog is made from them: the font the template names, and the
// extended style of an extended template (right-to-left layout).
#pragma once

#include <windows.h>

#include <vector>

// Rewrites the font of the template in `buffer` (capacity `size` bytes, template `length` bytes); FALSE, and the
// buffer unchanged, when the template is malformed or the result would not fit. A template without a font
// (no DS_SETFONT) is left as it is and answers TRUE.
BOOL RewriteDialogTemplateFont(BYTE *buffer, UINT length, UINT size, LPCWSTR face, WORD pointSize, WORD weight,
                               BYTE italic, BYTE charset);
// Adds extended-style bits to a template; FALSE (nothing changed) for a template too short to hold its header.
BOOL AddDialogTemplateExStyle(BYTE *buffer, UINT length, DWORD ex_style);
// A copy of a module's template with room to grow (twice its size); empty when the template is missing.
std::vector<BYTE> CopyDialogTemplate(HINSTANCE module, UINT template_id, UINT *length);
