/*
 * Words a failed correction, or a notice about a saved file, as one line of text that starts with
 * the file's name. FailureLine writes that name and a line number when there is one, then lets
 * Reason choose the sentence by the failure's kind. Reason speaks of the file through Subject,
 * which leaves the name out when the line has already given it, and takes fixed phrases from
 * tables searched by kind or indexed by enum value. The tables and the enums they follow must
 * therefore change together. Nothing is printed here and no line break is added at the end, so
 * both are left to the caller.
 */
#include "cli/Wording.h"

#include "cli/Display.h"
#include "correction/os/Names.h"

#include <array>
#include <cstddef>
#include <utility>

namespace cli {
namespace {

using correction::Failure;
using correction::FailureKind;
using correction::os::Quoted;
using correction::os::SystemReason;

// What the system was asked to do, by correction::Step.
constexpr std::array<const char*, 14> kStepVerbs = {"use",
                                                    "open",
                                                    "read",
                                                    "write",
                                                    "examine",
                                                    "create",
                                                    "create the folder",
                                                    "create a file beside",
                                                    "replace",
                                                    "remove",
                                                    "lock",
                                                    "use the path",
                                                    "list the folder",
                                                    "mark"};

// What the rule found wrong with a line, from FailureKind::NoComma on.
constexpr std::array<const char*, 4> kLineReasons = {
    "no comma after the last name", "the line ends before the first name",
    "the first name runs past the end of the line", "the reply for the duplicate initial is empty"};

// What is said of the file, for the kinds that say only that.
constexpr std::pair<FailureKind, const char*> kPredicates[] = {
    {FailureKind::InUse, "is in use by another program"},
    {FailureKind::ReplacedDuringRewrite, correction::os::kReplacedDuringRewrite.data()},
    {FailureKind::NoRoomForAttributes, correction::os::kNoRoomForAttributes.data()},
    {FailureKind::Folder, "is a folder, not a data file"},
    {FailureKind::NotRegular, "is not a regular file"},
    {FailureKind::Device, "is a device, not a data file"},
    {FailureKind::NotOnDisk, "is not a file on a disk"},
    {FailureKind::ReadOnly, "is read-only"},
    {FailureKind::Immutable, "is immutable (chattr +i): it cannot be written"},
    {FailureKind::AppendOnly, "is append-only (chattr +a): it cannot be written over"},
    {FailureKind::BecameSymlink, "has become a symbolic link since it was opened"},
    {FailureKind::ReplacedBySymlink,
     "has been replaced by a symbolic link since it was opened; nothing was written"},
    {FailureKind::ForeignSymlink, "is a symbolic link made by another user; it is not followed"},
    {FailureKind::TooManySymlinks, "has too many levels of symbolic links"},
    {FailureKind::NameEndsInDotOrSpace,
     "cannot be used: a name ending in a dot or a space leads to another file on Windows. "
     "Rename it, then try again."},
    {FailureKind::NameNotSpellable,
     "cannot be saved: its name holds characters that Windows cannot spell (it was not valid "
     "text where it came from), so a save would write another file. Rename it, then open it "
     "again."},
    {FailureKind::ChangedWhileRead,
     "changed while it was being read; try again when nothing else writes to it"},
    {FailureKind::ChangedSinceRead,
     "has been changed by another program since it was opened; nothing was written. Open it "
     "again to see the changes."},
    {FailureKind::Gone, "no longer exists; nothing was written. Open it again if it is back."},
};

// A linear search, so the rows of kPredicates may stand in any order; the first row with the kind
// wins.
std::string PredicateOf(FailureKind kind) {
    for (const auto& [of, predicate] : kPredicates)
        if (of == kind) return predicate;
    // Each kind that Reason sends here has a row today. This word appears only if a kind is added
    // to that case list and not to the table.
    return "failed";
}

// A file as a reason names it: nothing when it is the file of the line.
class Subject {
public:
    // The paths are compared as spelled, without asking the disk: "x.dat" and "./x.dat" count as
    // two files, and the second would be named in full. The check for an empty backup keeps a
    // failure with an empty path from being called "the backup" when there is none.
    Subject(const std::filesystem::path& named, const FailureAbout& about)
        : it_(named == about.file),
          name_(!about.backup.empty() && named == about.backup ? "the backup " + Quoted(named)
                                                               : Quoted(named)) {}

    // `predicate` said of the file: "is read-only", or "NAME is read-only".
    std::string Is(const std::string& predicate) const {
        // After "x.dat: " the bare predicate reads on as "x.dat: is read-only"; another file needs
        // its own name there, or the reader would blame x.dat.
        return it_ ? predicate : name_ + " " + predicate;
    }
    // "cannot VERB: rest", or "cannot VERB NAME: rest".
    std::string Cannot(const std::string& verb, const std::string& rest) const {
        // `rest` is joined without a separator, so it must bring its own ": ". With verb "open"
        // and rest ": REASON" this gives "cannot open: REASON" for the line's file and "cannot
        // open NAME: REASON" for another.
        return "cannot " + verb + (it_ ? "" : " " + name_) + rest;
    }
    // The file inside a sentence.
    std::string Mention() const { return it_ ? "it" : name_; }

private:
    bool it_;
    // Built in either case, but read only when it_ is false.
    std::string name_;
};

// Gives the sentence after the file's name, without that name when failure.file is about.file.
// Which other fields of `failure` must be filled depends on the kind: NotPutBack needs a cause,
// ForeignCopy an owner, LockWaitRanOut a wait.
std::string Reason(const Failure& failure, const FailureAbout& about) {
    const Subject file(failure.file, about);
    // The second file of the failure, such as the recovery copy or the backup that holds the old
    // content. It is always named in full, since the line's start never stands for it.
    const std::string other = Quoted(failure.other);
    // The enum value is the index into kStepVerbs, so that table must keep the order of
    // correction::Step. A step past its end makes at() throw instead of reading beyond the array.
    const auto step = static_cast<std::size_t>(failure.step);
    switch (failure.kind) {
        case FailureKind::SystemRefused:
        case FailureKind::NoRoom:
            return file.Cannot(kStepVerbs.at(step), ": " + SystemReason(failure.code));
        case FailureKind::CannotLockForSaving:
            return "cannot lock the file for saving: " + SystemReason(failure.code);
        case FailureKind::NotEnoughMemory:
            // Without a step, the cause of a NotPutBack, which names the file.
            if (failure.step == correction::Step::None) return "not enough memory";
            // Any step other than Write is worded as a read. A Write of 2048 bytes to the line's
            // own file gives "not enough memory to save it (2048 bytes)".
            return std::string("not enough memory to ") +
                   (failure.step == correction::Step::Write ? "save " : "read ") + file.Mention() +
                   " (" + std::to_string(failure.size) + " bytes)";
        case FailureKind::NoFileOpen:
            return "no data file is open";
        case FailureKind::NoFileName:
            return "no file name was given";
        case FailureKind::InUse:
        case FailureKind::NoRoomForAttributes:
        case FailureKind::ReplacedDuringRewrite:
        case FailureKind::Folder:
        case FailureKind::NotRegular:
        case FailureKind::Device:
        case FailureKind::NotOnDisk:
        case FailureKind::ReadOnly:
        case FailureKind::Immutable:
        case FailureKind::AppendOnly:
        case FailureKind::BecameSymlink:
        case FailureKind::ReplacedBySymlink:
        case FailureKind::ForeignSymlink:
        case FailureKind::TooManySymlinks:
        case FailureKind::NameEndsInDotOrSpace:
        case FailureKind::NameNotSpellable:
        case FailureKind::ChangedWhileRead:
        case FailureKind::ChangedSinceRead:
        case FailureKind::Gone:
            // A kind added to this list needs a row in kPredicates too.
            return file.Is(PredicateOf(failure.kind));
        case FailureKind::LockWaitRanOut:
            return file.Cannot("save", ": another program has held the lock on it for " +
                                           correction::os::SecondsText(failure.wait) +
                                           " seconds; nothing was written. Try again when it is "
                                           "done.");
        case FailureKind::NoPlaceForRecoveryCopy:
            return file.Cannot("save",
                               ": there is no folder for the recovery copy a rewrite in place "
                               "needs (neither its own folder nor the user's state folder takes "
                               "one)");
        case FailureKind::RecoveryCopyPresent:
            return "a recovery copy of " + file.Mention() + " from an interrupted save is at " +
                   other +
                   ". Nothing was changed. Compare the two, keep the complete one as the data "
                   "file, then delete " +
                   other + ".";
        case FailureKind::NotACopyInTheWay:
            return other + " is in the way of the recovery copy of " + file.Mention() +
                   ", but it is not a recovery copy: it is not a regular file. Nothing was "
                   "changed. Have it removed, then try again.";
        case FailureKind::ForeignCopy:
            return other + " is a file named like a recovery copy of " + file.Mention() +
                   ", owned by " + failure.owner +
                   ", that this user's saves did not make: do not copy it over the data file "
                   "unless you know it holds the file's old content. Nothing was changed. Have "
                   "it removed, then try again.";
        case FailureKind::WrittenDuringRewrite:
            return file.Is(
                "was changed by another program while it was being rewritten; what it wrote was "
                "kept where it could be. Its complete old content is in " +
                other +
                ": compare the two, keep the one you want as the data file, then delete the "
                "copy.");
        case FailureKind::NotPutBack:
            // Words the cause first, by a call to itself with the same `about`, so the cause
            // leaves out the file's name by the same rule. A cause of NotEnoughMemory without a
            // step gives "not enough memory; it could not be written or put back as it was: ...".
            return Reason(*failure.cause, about) + "; " + file.Mention() +
                   " could not be written or put back as it was: its complete old content is "
                   "in " +
                   other + ".";
        case FailureKind::CopyEndedEarly:
            return "the file being copied ended early";
        case FailureKind::OldContentInBackup:
            // Says where the old content is before the system's reason, as the user needs that
            // place to get the data back.
            return file.Cannot(
                "replace", ": its old content is in " + other + ": " + SystemReason(failure.code));
        case FailureKind::BackupNotPutBack:
            return file.Is("is not there: a stopped save left its content in " + other +
                           std::string(correction::os::kBackupNotPutBack));
        case FailureKind::FolderTakesNoNewFile:
            return file.Cannot("create", ": the folder takes no new file");
        case FailureKind::NotCreated:
            return "cannot create " + file.Mention();
        case FailureKind::NoComma:
        case FailureKind::NoFirstName:
        case FailureKind::FirstNameRunsOff:
        case FailureKind::EmptyReply:
            // Counts from NoComma: NoComma gives 0 and EmptyReply 3. This holds only while the
            // four kinds stand next to each other in the enum, in the order of kLineReasons.
            return kLineReasons.at(static_cast<std::size_t>(failure.kind) -
                                   static_cast<std::size_t>(FailureKind::NoComma));
        case FailureKind::RefusedOptionResult:
            // Named as the window names the option, as the manual does.
            return (failure.option == correction::ByOption::AutoFix ? "Auto Fix" : "Auto Encrypt") +
                   std::string(" would put a line ending into the name");
        case FailureKind::ReplyNotInCodePage:
        case FailureKind::WindowNotCreated:
        case FailureKind::FileDialogNotShown:
        case FailureKind::FolderBrowserNotShown:
        case FailureKind::ChosenFolderUnreadable:
            break;  // the window's own; no command line meets them
    }
    // Reached by the window's kinds above and by any value without a case. The switch has no
    // default label, so a compiler can warn when a new kind is not handled.
    return "an unexpected error occurred";
}

}  // namespace

std::string FailureLine(const Failure& failure, const FailureAbout& about) {
    std::string line = ShowName(correction::os::NameText(about.file));
    // Zero means that no line is to blame, and the number is left out.
    if (failure.line > 0) line += ':' + std::to_string(failure.line);
    // The whole reason goes through ShowName as well, because it can hold the names of other files
    // and of an owner.
    return line + ": " + ShowName(Reason(failure, about));
}

// `file` heads the line and `copy` is what the fixed wording speaks of, so swapping the two
// arguments would still compile but point the user at the wrong file.
std::string EarlierCopyLine(const std::filesystem::path& file, const std::filesystem::path& copy) {
    return ShowName(correction::os::NameText(file)) + ": " +
           ShowName(correction::os::NameText(copy)) +
           std::string(correction::os::kEarlierFilesCopy);
}

// The wording follows the name directly, so the constant has to bring its own separator; the same
// goes for the notices above and below.
std::string SplitByOverlayLine(const std::filesystem::path& file) {
    return ShowName(correction::os::NameText(file)) + std::string(correction::os::kSplitByOverlay);
}

std::string SetIdBitsLostLine(const std::filesystem::path& file) {
    return ShowName(correction::os::NameText(file)) + std::string(correction::os::kSetIdBitsLost);
}

}  // namespace cli
