// What went wrong, as facts rather than a sentence: which kind of failure,
// the file, another file where one is involved, the line, the system's
// error code. Each audience words it from these fields in one place (the
// window in behaviour/Wording.h, the command line in cli/Wording.h), so that
// no code builds or searches a message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace correction {

enum class FailureKind : std::uint8_t {
    // A system call refused (`step`, `code`).
    SystemRefused,
    NoRoom,               // the disk or the user's quota is full (`step`, `code`)
    NoRoomForAttributes,  // the file's extended attributes are full (`step`, `code`)
    InUse,                // another program holds the file (Windows)
    NotEnoughMemory,      // to read (`step` Read) or save (Write) the file, of `size` bytes
    CannotLockForSaving,  // the system gives no save lock (`code`; Windows)

    // The file is not one a save or a load may touch.
    NoFileOpen,  // an empty path
    NoFileName,  // an empty name reached the system (Windows)
    Folder,      // a folder, not a data file
    NotRegular,  // neither a regular file nor a folder
    Device,      // a device, not a data file (Windows)
    NotOnDisk,   // not a file on a disk (Windows)
    ReadOnly,
    Immutable,          // chattr +i: it cannot be written
    AppendOnly,         // chattr +a: it cannot be written over
    BecameSymlink,      // a symlink since it was opened
    ReplacedBySymlink,  // a symlink since it was read; nothing was written
    ForeignSymlink,     // a symlink another user made; it is not followed
    TooManySymlinks,
    NameEndsInDotOrSpace,  // leads to another file on Windows
    NameNotSpellable,      // holds U+FFFD: a save would write another file (Windows)

    // The file is not the one read.
    ChangedWhileRead,
    ChangedSinceRead,  // nothing was written
    Gone,              // nothing was written
    LockWaitRanOut,    // another save held the lock for `wait`; nothing was written

    // The recovery copy of a rewrite in place (`other` is the copy or its place).
    NoPlaceForRecoveryCopy,
    RecoveryCopyPresent,    // from an interrupted save
    NotACopyInTheWay,       // something not a regular file at the copy's place
    ForeignCopy,            // a file named like a copy that `owner` has, not made by our saves
    WrittenDuringRewrite,   // another program wrote meanwhile; the copy stays
    ReplacedDuringRewrite,  // another program's file took the name meanwhile
    NotPutBack,             // a failed rewrite could not be undone (`cause`); the copy stays
    CopyEndedEarly,         // the file being copied ended early
    OldContentInBackup,     // a replace stopped halfway: the old file is at `other` (Windows)
    BackupNotPutBack,       // a stopped replace left the file at `other`, not ours to put back

    // A save to a file that does not exist yet.
    FolderTakesNoNewFile,
    NotCreated,

    // A line the rule refuses (`line`, from 1, where a pass gives it).
    NoComma,              // no comma after the last name
    NoFirstName,          // the line ends before the first name
    FirstNameRunsOff,     // the first name runs past the end of the line
    EmptyReply,           // the reply for the duplicate initial is empty
    RefusedOptionResult,  // `option` would make an initial a CR or LF

    // What a front end could not do: a reply typed or pasted that is no
    // byte of the data files; on Windows the window, the system's dialogs.
    ReplyNotInCodePage,
    WindowNotCreated,
    FileDialogNotShown,
    FolderBrowserNotShown,
    ChosenFolderUnreadable,
};

// What the system was asked to do when it refused.
enum class Step : std::uint8_t {
    None,
    Open,
    Read,
    Write,
    Examine,
    Create,
    CreateFolder,
    CreateBeside,  // a file beside `file`, to stand in for it
    Replace,
    Remove,
    Lock,
    UsePath,
    List,  // the entries of a folder
    Mark,  // set the mark of a rewrite in place on the file
};

// The option whose result a RefusedOptionResult refuses.
enum class ByOption : std::uint8_t { None, AutoEncrypt, AutoFix };

// The system's error code: errno on POSIX, GetLastError's on Windows; 0 for none.
using SystemCode = std::uint32_t;

// The one failure type of the core. what() only names the type: the words
// for a user come from the fields.
class Failure : public std::exception {
public:
    explicit Failure(FailureKind happened, std::filesystem::path about = {})
        : kind(happened), file(std::move(about)) {}
    // A refused system call; ENOSPC, EDQUOT and their Windows codes are NoRoom.
    static Failure Refused(Step step, std::filesystem::path file, SystemCode code);

    const char* what() const noexcept override { return "correction::Failure"; }

    FailureKind kind;
    std::filesystem::path file;   // the file the failure is about
    std::filesystem::path other;  // the copy, the backup or whatever else is involved
    std::size_t line = 0;         // from 1; 0 where no line is
    ByOption option = ByOption::None;
    Step step = Step::None;
    SystemCode code = 0;
    std::uint64_t size = 0;                // NotEnoughMemory: the bytes it needed
    std::chrono::milliseconds wait{0};     // LockWaitRanOut: how long it was waited for
    std::string owner;                     // ForeignCopy: who owns it
    std::shared_ptr<const Failure> cause;  // NotPutBack: why the undo failed
};

// Whether `kind` is one of a line the rule refuses.
bool IsLineKind(FailureKind kind);

}  // namespace correction
