// Names the store tests share: the driver whose keys they write, and a user other than the one running them.
#pragma once

namespace storestest {

inline constexpr const char16_t *kDriverName = u"QV Driver";
inline constexpr const char16_t *kOtherUser = u"S-1-5-21-1111111111-2222222222-3333333333-1500";

}  // namespace storestest
