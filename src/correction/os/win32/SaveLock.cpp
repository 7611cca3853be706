/*
 * Turns a file's identity into a named mutex and waits for it, so that saves from separate
 * processes of one session meet at the same lock; destroying the returned object gives it up.
 */
#include "correction/os/win32/SaveLock.h"

#include "correction/os/win32/Messages.h"

#include <cwchar>
#include <iterator>
#include <string>

namespace correction::win32 {

namespace {

std::wstring MutexName(const os::FileIdentity& file) {
    // The longest name takes 23 + 8 + 1 + 16 = 48 characters, so 64 leaves room for the
    // terminator.
    wchar_t name[64];
    std::swprintf(name, std::size(name), L"Local\\TullorNames.save.%08lx.%016llx",
                  static_cast<unsigned long>(file.volume),
                  static_cast<unsigned long long>(file.file));
    return name;
}

[[noreturn]] void ThrowLockFailure() {
    Failure failure(FailureKind::CannotLockForSaving);
    failure.code = GetLastError();
    throw failure;
}

}  // namespace

std::optional<SaveLock> SaveLock::Acquire(const os::FileIdentity& file,
                                          std::chrono::milliseconds patience) {
    Handle mutex(CreateMutexW(nullptr, FALSE, MutexName(file).c_str()));
    if (!mutex) ThrowLockFailure();
    // Zero patience only tests the lock; -1 would be cast to INFINITE and wait without end.
    switch (WaitForSingleObject(mutex.get(), static_cast<DWORD>(patience.count()))) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // its holder died; the file is whole either way
            return SaveLock(std::move(mutex));
        case WAIT_TIMEOUT:
            return std::nullopt;
        default:
            ThrowLockFailure();
    }
}

SaveLock::~SaveLock() {
    if (mutex_) ReleaseMutex(mutex_.get());
}

}  // namespace correction::win32
