/*
 * Builds the English texts of the error box and of some notices from a failure's fields or from
 * file names. FailureText chooses the sentence by kind and fills in the quoted names; for some
 * kinds it takes the opening words from StepText, the complaint about a line from LineReason, or a
 * code from SystemReason or ErrorNumber. Nothing is kept between calls. Many failure texts end
 * without a full stop, because CurrentErrorText adds it afterwards, while the notice texts at the
 * end bring their own.
 */
#include "behaviour/Wording.h"

#include "correction/os/Names.h"

#include <cstdint>

namespace behaviour {
namespace {

using correction::Failure;
using correction::FailureKind;
using correction::Step;
using correction::os::Quoted;
using correction::os::SystemReason;

// Gives the opening words of a system failure. FailureText adds a space, the quoted file, a colon
// and the reason, so a phrase here must end in a word, with no space or punctuation: Step::Open on
// a.dat reads "Cannot open", a.dat in quotes, then ": " and the reason.
std::string StepText(Step step) {
    switch (step) {
        // A failure without a step leaves the switch and gets the neutral "Cannot use" below. The
        // switch has no default, so the compiler can warn of a step left out.
        case Step::None:
            break;
        case Step::Open:
            return "Cannot open";
        case Step::Read:
            return "Cannot read";
        case Step::Write:
            return "Cannot write";
        case Step::Examine:
            return "Cannot examine";
        case Step::Create:
            return "Cannot create";
        case Step::CreateFolder:
            return "Cannot create the folder";
        case Step::CreateBeside:
            return "Cannot create a file beside";
        case Step::Replace:
            return "Cannot replace";
        case Step::Remove:
            return "Cannot remove";
        case Step::Lock:
            return "Cannot lock";
        case Step::UsePath:
            return "Cannot use the path";
        case Step::List:
            return "Cannot list the folder";
        case Step::Mark:
            return "Cannot mark";
    }
    return "Cannot use";
}

// What the rule found wrong with a line.
std::string LineReason(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::NoComma:
            return "no comma after the last name";
        case FailureKind::NoFirstName:
            return "the line ends before the first name";
        case FailureKind::FirstNameRunsOff:
            return "the first name runs past the end of the line";
        case FailureKind::EmptyReply:
            return "the reply for the duplicate initial is empty";
        case FailureKind::RefusedOptionResult:
            // The std::string around the choice is needed: both arms are plain character pointers,
            // which + cannot join to the literal that follows. Any option other than AutoFix reads
            // as Auto Encrypt.
            return std::string(failure.option == correction::ByOption::AutoFix ? "Auto Fix"
                                                                               : "Auto Encrypt") +
                   " would put a line ending into the name";
        // This default keeps the compiler quiet about missing kinds, unlike the switch in
        // FailureText. A new kind of line fault needs a case here as well as in FailureText's
        // group, or its reason comes out empty.
        default:
            return {};
    }
}

// A code of the system's dialogs, as a signed number: an HRESULT reads as
// the system's tools show it.
std::string ErrorNumber(correction::SystemCode code) {
    // The cast reads the code as 32 signed bits, so 0x80004005 gives " (error -2147467259)". The
    // leading space lets callers append it directly to their sentence.
    return " (error " + std::to_string(static_cast<std::int32_t>(code)) + ")";
}

}  // namespace

// Every kind has its sentence here: a kind added to Failure and left out
// fails the build (-Wswitch).
std::string FailureText(const Failure& failure) {
    // Both names are quoted ahead of the switch, so that the cases only join them; kinds that name
    // no file leave them unused.
    const std::string file = Quoted(failure.file);
    const std::string other = Quoted(failure.other);
    switch (failure.kind) {
        case FailureKind::SystemRefused:
        case FailureKind::NoRoom:
            return StepText(failure.step) + " " + file + ": " + SystemReason(failure.code);
        case FailureKind::InUse:
            return file + " is in use by another program";
        case FailureKind::NoRoomForAttributes:
            return file + " " + std::string(correction::os::kNoRoomForAttributes);
        case FailureKind::NotEnoughMemory:
            // Without a step, the cause of a NotPutBack, which names the file.
            if (failure.step == Step::None) return "Not enough memory";
            // Only Step::Write says "save"; any other step says "read", as in "Not enough memory
            // to read", the file, "(4096 bytes)". WithFullStop adds nothing after the closing
            // bracket, whose code, 41, is below the 46 of ".".
            return std::string("Not enough memory to ") +
                   (failure.step == Step::Write ? "save " : "read ") + file + " (" +
                   std::to_string(failure.size) + " bytes)";
        case FailureKind::CannotLockForSaving:
            return "Cannot lock the file for saving: " + SystemReason(failure.code);
        case FailureKind::NoFileOpen:
            return "No data file is open";
        case FailureKind::NoFileName:
            return "No file name was given";
        case FailureKind::Folder:
            return file + " is a folder, not a data file";
        case FailureKind::NotRegular:
            return file + " is not a regular file";
        case FailureKind::Device:
            return file + " is a device, not a data file";
        case FailureKind::NotOnDisk:
            return file + " is not a file on a disk";
        case FailureKind::ReadOnly:
            return file + " is read-only";
        case FailureKind::Immutable:
            return file + " is immutable (chattr +i): it cannot be written";
        case FailureKind::AppendOnly:
            return file + " is append-only (chattr +a): it cannot be written over";
        case FailureKind::BecameSymlink:
            return file + " has become a symbolic link since it was opened";
        case FailureKind::ReplacedBySymlink:
            return file +
                   " has been replaced by a symbolic link since it was opened; nothing was written";
        case FailureKind::ForeignSymlink:
            return file + " is a symbolic link made by another user; it is not followed";
        case FailureKind::TooManySymlinks:
            return file + ": too many levels of symbolic links";
        case FailureKind::NameEndsInDotOrSpace:
            // A text of several sentences that ends in its own full stop passes WithFullStop
            // unchanged, since "." is not above itself.
            return file +
                   " cannot be used: a name ending in a dot or a space leads to another file on "
                   "Windows. Rename it, then try again.";
        case FailureKind::NameNotSpellable:
            return file +
                   " cannot be saved: its name holds characters that Windows cannot spell (it was "
                   "not valid text where it came from), so a save would write another file. "
                   "Rename it, then open it again.";
        case FailureKind::ChangedWhileRead:
            return file +
                   " changed while it was being read; try again when nothing else writes to it";
        case FailureKind::ChangedSinceRead:
            return file +
                   " has been changed by another program since it was opened; nothing was "
                   "written. Open it again to see the changes.";
        case FailureKind::Gone:
            return file + " no longer exists; nothing was written. Open it again if it is back.";
        case FailureKind::LockWaitRanOut:
            // SecondsText has to give the bare number, as the unit follows here.
            return "Cannot save " + file + ": another program has held the lock on it for " +
                   correction::os::SecondsText(failure.wait) +
                   " seconds; nothing was written. Try again when it is done.";
        case FailureKind::NoPlaceForRecoveryCopy:
            return "Cannot save " + file +
                   ": there is no folder for the recovery copy a rewrite in place needs (neither "
                   "its own folder nor the user's state folder takes one)";
        case FailureKind::RecoveryCopyPresent:
            // In the kinds that name both, `file` is the data file and `other` the copy or
            // whatever stands in its place. Exchanging them here would tell the user to delete the
            // data file.
            return "A recovery copy of " + file + " from an interrupted save is at " + other +
                   ". Nothing was changed. Compare the two, keep the complete one as " + file +
                   ", then delete " + other + ".";
        case FailureKind::NotACopyInTheWay:
            return other + " is in the way of the recovery copy of " + file +
                   ", but it is not a recovery copy: it is not a regular file. Nothing was "
                   "changed. Have it removed, then try again.";
        case FailureKind::ForeignCopy:
            return other + " is a file named like a recovery copy of " + file + ", owned by " +
                   failure.owner +
                   ", that this user's saves did not make: do not copy it over the data file "
                   "unless you know it holds the file's old content. Nothing was changed. Have "
                   "it removed, then try again.";
        case FailureKind::ReplacedDuringRewrite:
            // The space before the constant is added here. kBackupNotPutBack, kEarlierFilesCopy,
            // kSplitByOverlay and kSetIdBitsLost are appended directly, so those must bring their
            // own separator.
            return file + " " + std::string(correction::os::kReplacedDuringRewrite) + ".";
        case FailureKind::WrittenDuringRewrite:
            return file +
                   " was changed by another program while it was being rewritten; what it wrote "
                   "was kept where it could be. Its complete old content is in " +
                   other +
                   ": compare the two, keep the one you want as the data file, then delete the "
                   "copy.";
        case FailureKind::NotPutBack:
            // Words the cause by a nested call, then says where the old content is. The cause must
            // be set, as it is dereferenced without a test, and its text should have no full stop
            // of its own, since ". " follows it. A cause of NotEnoughMemory without a step gives
            // "Not enough memory. " and then the file's sentence.
            return FailureText(*failure.cause) + ". " + file +
                   " could not be written or put back as it was: its complete old content is "
                   "in " +
                   other + ".";
        case FailureKind::CopyEndedEarly:
            return "The file being copied ended early";
        case FailureKind::OldContentInBackup:
            return "Cannot replace " + file + ": its old content is in " + other + ": " +
                   SystemReason(failure.code);
        case FailureKind::BackupNotPutBack:
            return file + " is not there: a stopped save left its content in " + other +
                   std::string(correction::os::kBackupNotPutBack);
        case FailureKind::FolderTakesNoNewFile:
            return "Cannot create " + file + ": the folder takes no new file";
        case FailureKind::NotCreated:
            return "Cannot create " + file;
        case FailureKind::NoComma:
        case FailureKind::NoFirstName:
        case FailureKind::FirstNameRunsOff:
        case FailureKind::EmptyReply:
        case FailureKind::RefusedOptionResult:
            if (failure.line == 0) return LineReason(failure);
            return "Line " + std::to_string(failure.line) + " of " + file + ": " +
                   LineReason(failure);
        case FailureKind::ReplyNotInCodePage:
            // ReplyFrom in the main window throws this with the kind alone, so the sentence relies
            // on no file or line.
            return "The reply is not a character of the data files";
        case FailureKind::WindowNotCreated:
            return "Cannot create the window: " + SystemReason(failure.code);
        case FailureKind::FileDialogNotShown:
            // The dialog kinds give the bare number through ErrorNumber, where WindowNotCreated
            // has its code worded by SystemReason.
            return "The file dialog could not be shown" + ErrorNumber(failure.code);
        case FailureKind::FolderBrowserNotShown:
            return "The folder browser could not be shown" + ErrorNumber(failure.code);
        case FailureKind::ChosenFolderUnreadable:
            return "The chosen folder could not be read" + ErrorNumber(failure.code);
    }
    // Every case above returns, so this is reached only by a value that is none of the
    // enumerators.
    return "An unexpected error occurred";
}

// LoadDataFile shows one such notice for each earlier copy found. Notices go to ShowNotice without
// passing through WithFullStop, so the full stop is added here.
std::string EarlierCopyText(const std::filesystem::path& file, const std::filesystem::path& copy) {
    return Quoted(file) + ": " + Quoted(copy) + std::string(correction::os::kEarlierFilesCopy) +
           ".";
}

// RunPass shows this after the corrected lines are back in the view, so it reports on a save that
// succeeded.
std::string SplitByOverlayText(const std::filesystem::path& file) {
    return Quoted(file) + std::string(correction::os::kSplitByOverlay) + ".";
}

std::string SetIdBitsLostText(const std::filesystem::path& file) {
    return Quoted(file) + std::string(correction::os::kSetIdBitsLost) + ".";
}

}  // namespace behaviour
