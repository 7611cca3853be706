// Keeps two saves of one file from interleaving.
#pragma once

#include "correction/os/win32/Files.h"

#include <chrono>
#include <optional>

namespace correction::win32 {

// A named mutex of the session, keyed by the file's volume serial number and
// file index, so every name of the file (hard links, other spellings of its
// path) shares one lock. It is not a byte-range lock on the data file: those
// are mandatory on Windows and would block the save's own replace. A save
// holds it from the check that the file is still the one read until the new
// content is in place. The system releases it when its holder dies; the next
// holder then finds a whole file, old or new, as every save leaves one.
// Mutexes count per thread: a second Acquire on the thread holding the lock
// succeeds, so destroy a SaveLock on the thread that acquired it, and do not
// nest saves of one file.
class SaveLock {
public:
    // Waits up to `patience` for the lock of `file`. nullopt when another save
    // holds it all that time. Throws a Failure (CannotLockForSaving) when
    // the system gives no mutex at all.
    static std::optional<SaveLock> Acquire(const os::FileIdentity& file,
                                           std::chrono::milliseconds patience);

    SaveLock(SaveLock&&) = default;
    SaveLock& operator=(SaveLock&&) = default;
    ~SaveLock();

private:
    explicit SaveLock(Handle mutex) : mutex_(std::move(mutex)) {}
    Handle mutex_;
};

}  // namespace correction::win32
