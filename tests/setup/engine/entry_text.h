// A printer entry's text as the tests compare it: a missing one reads "<null>", so a failure shows it.
#pragma once
#include <string>

#include "windows.h"

namespace entrytest {

inline std::u16string Text(const WCHAR *t) { return t ? std::u16string(t) : u"<null>"; }

}  // namespace entrytest
