#include "hardening/win32/StackGuard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>

extern "C" void* __stack_chk_guard;

namespace {

TEST(StackGuard, IsFilledBeforeMain) {
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(__stack_chk_guard),
              hardening::win32::kUnfilledStackGuard);
}

// Hides `length` from the optimiser, which would otherwise refuse (or warn
// about) an overrun it can see.
std::size_t Unseen(std::size_t length) {
    asm volatile("" : "+r"(length));
    return length;
}

// Past the end of a buffer on the stack: the guard behind it is overwritten.
[[gnu::noinline]] void OverrunStack(std::size_t length) {
    char buffer[8];
    for (std::size_t i = 0; i < Unseen(length); ++i) buffer[i] = 'x';
    asm volatile("" : : "r"(buffer) : "memory");
}

// The same through a fortified call, which knows the buffer's size.
[[gnu::noinline]] void OverrunInCopy(std::size_t length) {
    char buffer[8];
    static const char source[64] = {};
    std::memcpy(buffer, source, Unseen(length));
    asm volatile("" : : "r"(buffer) : "memory");
}

// Either ends the program at once, as the system's own checks do, with
// nothing unwound and no handler asked.
TEST(StackGuardDeathTest, OverrunsEndTheProgram) {
    constexpr int kOverrun = static_cast<int>(STATUS_STACK_BUFFER_OVERRUN);
    EXPECT_EXIT(OverrunStack(64), testing::ExitedWithCode(kOverrun), "");
    EXPECT_EXIT(OverrunInCopy(64), testing::ExitedWithCode(kOverrun), "");
}

}  // namespace
