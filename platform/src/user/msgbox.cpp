// Message boxes: nothing is shown; every box is recorded and answered by the test's script. The answer must
// be a button the box has (MB_OK has IDOK only, MB_YESNO has no IDCANCEL, ...).
#include <array>
#include <string>

#include "qv/text.h"
#include "user/window.h"
#include "win/codepage.h"
#include "win/errors.h"

namespace qv::user {
namespace {

// One box type and the ids of its buttons; 0 fills the slots a type does not use.
struct Buttons {
  UINT type;
  std::array<int, 3> ids;
};
constexpr std::array<Buttons, 7> kButtons{{
    {MB_OK, {IDOK, 0, 0}},
    {MB_OKCANCEL, {IDOK, IDCANCEL, 0}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO, 0}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}},
    {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
}};

// The mask strips icon and default-button flags: MB_YESNO with MB_ICONQUESTION is 0x24, which
// leaves 4. The test for a nonzero id keeps an answer of 0 from matching an unused slot.
bool box_has(UINT flags, int answer) {
  UINT type = flags & MB_TYPEMASK;
  for (const Buttons &b : kButtons)
    if (b.type == type)
      for (int id : b.ids)
        if (id && id == answer) return true;
  return false;
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

QVAPI int WINAPI MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags, WORD) {
  // Rejected before the script is asked, so an invalid type uses up no answer.
  if ((flags & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string t(qv::wview(text)), c(caption ? qv::wview(caption) : std::u16string_view(u"Error"));
  auto answer = scripted_message_box(owner, t, c, flags);
  std::string what = "message box \"" + qv::to_utf8(c) + "\": \"" + qv::to_utf8(t) + "\"";
  if (!answer) {
    report_unanswered(what + " has no scripted answer", owner);
    return 0;
  }
  if (!box_has(flags, *answer)) {
    report_unanswered(what + " has no button " + std::to_string(*answer), owner);
    // The caller gets 0 rather than the refused answer, and the record of this box is corrected to
    // match.
    correct_last_message_box(0);
    return 0;
  }
  return *answer;
}

QVAPI int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) {
  return MessageBoxExW(owner, text, caption, flags, 0);
}

namespace {
// With length -1 the count includes the terminator: "ab" gives 3, and the last resize cuts it to
// 2. A failed conversion gives 0; the minimum of 1 then keeps size() - 1 from wrapping and yields
// an empty string.
std::u16string from_ansi(LPCSTR s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  std::u16string w(size_t(std::max(n, 1)), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  w.resize(w.size() - 1);
  return w;
}
}  // namespace

// Null strings are replaced before the conversion, so from_ansi always gets a real string.
QVAPI int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  std::u16string t = from_ansi(text ? text : ""), c = from_ansi(caption ? caption : "Error");
  return MessageBoxExW(owner, t.c_str(), c.c_str(), flags, 0);
}
