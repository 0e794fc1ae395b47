// Call arguments and answers as machine words, so a test can compare what a forwarder passed on with what
// the fake render core received.
#pragma once

#include <windows.h>

#include <type_traits>

template <typename T>
ULONG_PTR AsWord(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<ULONG_PTR>(value);
  } else {
    return static_cast<ULONG_PTR>(value);
  }
}
