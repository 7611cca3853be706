// The stack protector's guard of the Windows programs (StackGuard.cpp).
#pragma once

#include <cstdint>

namespace hardening::win32 {

// The guard before the program's first constructor fills it from the
// system's random numbers; a guard still holding it was never filled.
inline constexpr std::uintptr_t kUnfilledStackGuard = 0x2b992ddfa23249d6ULL;

}  // namespace hardening::win32
