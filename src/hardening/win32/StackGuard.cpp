// The stack protector's guard and its two failure calls, for the Windows
// programs. GCC's -fstack-protector and _FORTIFY_SOURCE expect these from
// libssp, whose guard is filled through CryptoAPI: loading that under Wine
// costs every start of the console program about 0.05 s, more than the rest
// of its start together. The fortified calls themselves still come from
// libssp, which finds these already defined and leaves its own out.
#include "hardening/win32/StackGuard.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdint>

extern "C" {

// Not zero before it is filled: a guard of zero is the one a stray string
// terminator forges.
void* __stack_chk_guard = reinterpret_cast<void*>(hardening::win32::kUnfilledStackGuard);

[[noreturn]] void __stack_chk_fail() {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
    __builtin_trap();
}

// A fortified call found a buffer too small for what it was asked to write.
[[noreturn]] void __chk_fail() {
    __stack_chk_fail();
}

}  // extern "C"

namespace {

// What differs from one start to the next, for the rare system whose random
// numbers fail: a guess at it is far easier than at random bits, but the
// guard is then still not the one anyone can read above.
__attribute__((no_stack_protector)) std::uintptr_t StartingCircumstances() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return static_cast<std::uintptr_t>(counter.QuadPart) ^
           (std::uintptr_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) ^
           (std::uintptr_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId()) ^
           reinterpret_cast<std::uintptr_t>(&counter);  // where the stack was put
}

// Before main and every other constructor of the program (priority 101 is
// the first free to programs), while no checked function is under way; and
// itself unchecked, since it changes the value it would be checked against.
// The circumstances are mixed in whether or not the random numbers came:
// they take nothing from random bits, and so need no path of their own.
__attribute__((constructor(101), no_stack_protector)) void FillStackGuard() {
    std::uintptr_t random = 0;
    BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random), sizeof random,
                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    const std::uintptr_t guard = random ^ StartingCircumstances();
    if (guard != 0) __stack_chk_guard = reinterpret_cast<void*>(guard);
}

}  // namespace
