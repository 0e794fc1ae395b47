// Account names for SIDs: the process user (from the settings) and the well-known groups.
#include <array>
#include <cstring>

#include "qv/platform.h"
#include "qv/text.h"
#include "security/identity.h"

namespace qv::security {
namespace {

// Answers account lookups by turning the binary SID into text and matching that text, first
// against the configured user and then against a fixed table. The match is held as string views,
// so the locals they point into must live until the final copy. Both output buffers are checked
// before either is written.
struct Account {
  std::u16string_view sid, name, domain;
  SID_NAME_USE use;
};
constexpr std::array<Account, 9> kWellKnown = {{
    {u"S-1-1-0", u"Everyone", u"", SidTypeWellKnownGroup},
    {u"S-1-2-0", u"LOCAL", u"", SidTypeWellKnownGroup},
    {u"S-1-5-4", u"INTERACTIVE", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"S-1-5-11", u"Authenticated Users", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"S-1-5-18", u"SYSTEM", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"S-1-5-32-544", u"Administrators", u"BUILTIN", SidTypeAlias},
    {u"S-1-5-32-545", u"Users", u"BUILTIN", SidTypeAlias},
    {u"S-1-5-32-546", u"Guests", u"BUILTIN", SidTypeAlias},
    {u"S-1-5-32-547", u"Power Users", u"BUILTIN", SidTypeAlias},
}};
static_assert(kWellKnown.size() == 9);

// Copies `text` into a buffer of *cch characters; on success *cch is the length without the terminator.
bool fits(std::u16string_view text, LPWSTR out, DWORD cch) { return out && cch > text.size(); }

// Does no bounds check of its own: the caller must have passed the same buffer through fits, which
// leaves room for the terminator.
void put(std::u16string_view text, LPWSTR out, LPDWORD cch) {
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  out[text.size()] = 0;
  *cch = static_cast<DWORD>(text.size());
}

}  // namespace
}  // namespace qv::security

using namespace qv::security;

QVAPI BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                                    LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                                    PSID_NAME_USE peUse) {
  (void)lpSystemName;
  if (!cchName || !cchReferencedDomainName || !peUse) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!valid_sid(Sid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  std::u16string text = format_sid(static_cast<const SID *>(Sid));
  auto settings = qv::platform::settings();
  Account found{};
  bool known = false;
  // The user is tried first and so wins over a table row with the same SID.
  if (qv::iequals(text, settings.user_sid)) {
    found = {text, settings.user_name, settings.computer_name, SidTypeUser};
    known = true;
  }
  // The table comparison is exact, so its SIDs must be spelled just as format_sid prints them,
  // with a capital S and decimal numbers.
  for (const auto &a : kWellKnown)
    if (!known && a.sid == text) found = a, known = true;
  if (!known) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  // A null or short buffer for either text fails the call and reports both needed sizes with
  // terminators. For S-1-5-18 these are 7 and 13, while success reports 6 and 12.
  if (!fits(found.name, Name, *cchName) || !fits(found.domain, ReferencedDomainName, *cchReferencedDomainName)) {
    *cchName = static_cast<DWORD>(found.name.size() + 1);
    *cchReferencedDomainName = static_cast<DWORD>(found.domain.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  put(found.name, Name, cchName);
  put(found.domain, ReferencedDomainName, cchReferencedDomainName);
  *peUse = found.use;
  return TRUE;
}
