/*
 * Sorts a refused system call into a full disk or any other refusal, and picks out line failures
 * by their enum position.
 */
#include "correction/Failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace correction {

namespace {

bool MeansNoRoom(SystemCode code) {
#ifdef _WIN32
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
#else
    return code == ENOSPC || code == EDQUOT;
#endif
}

}  // namespace

Failure Failure::Refused(Step step, std::filesystem::path file, SystemCode code) {
    Failure failure(MeansNoRoom(code) ? FailureKind::NoRoom : FailureKind::SystemRefused,
                    std::move(file));
    failure.step = step;
    failure.code = code;
    return failure;
}

bool IsLineKind(FailureKind kind) {
    // Rests on the order of FailureKind: a new line kind must stand between these two, and any
    // other kind outside them.
    return kind >= FailureKind::NoComma && kind <= FailureKind::RefusedOptionResult;
}

}  // namespace correction
