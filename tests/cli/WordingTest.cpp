// The command line's words for failures, pinned to the letter: the file is
// named once, before the reason, and the reason says "it" for it, names the
// backup a dry run reads as the backup, and any other file in quotes.
#include "cli/Wording.h"

#include "correction/os/Names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using correction::Failure;
using correction::FailureKind;
using correction::Step;

// With the second path empty there is no backup to speak of. A failure whose own file equals the
// first path is worded with "it", or with the file as the unnamed subject, as in "d/a.dat: is
// read-only".
const cli::FailureAbout kAbout{"d/a.dat", {}};
// The second path is the backup read in place of the data file. A failure on that path still opens
// with "d/a.dat: " and then says "the backup" with the path in quotes.
const cli::FailureAbout kDryRun{"d/a.dat", "d/a.dat.tullor-backup"};

// The default file is the one kAbout names, so a case that passes no file tests the wording for
// the file itself. A case that passes another path tests how that path is quoted.
Failure With(FailureKind kind, const char* file = "d/a.dat", const char* other = "") {
    Failure failure(kind, file);
    failure.other = other;
    return failure;
}

// Each row pairs a failure and its context with the whole expected line, so a change to a single
// comma or space in the wording fails here and has to be made in both places.
TEST(FailureLine, NamesTheFileOnceAndItsPartnersAsWhatTheyAre) {
    // The system's own text is fetched at run time because it differs between platforms; only the
    // words around it are pinned.
    const std::string reason = correction::os::SystemReason(2);
    Failure line = With(FailureKind::NoComma);
    // A line number is joined to the file name, giving "d/a.dat:3: ". The cases that set none have
    // no number there.
    line.line = 3;
    // This path differs from the one in kAbout, so the line still begins with "d/a.dat: " but
    // quotes "/real/a.dat" in the reason.
    Failure lock = With(FailureKind::LockWaitRanOut, "/real/a.dat");
    lock.wait = std::chrono::seconds(5);
    Failure notPutBack = With(FailureKind::NotPutBack, "d/a.dat", "d/tullor-recovery-1-2");
    // The cause is told first, as "cannot write: " and the system's reason, and what became of the
    // old content follows after a semicolon.
    notPutBack.cause = std::make_shared<Failure>(Failure::Refused(Step::Write, "d/a.dat", 2));
    Failure saving = With(FailureKind::NotEnoughMemory);
    // Step and size together give "not enough memory to save it (120 bytes)".
    saving.step = Step::Write;
    saving.size = 120;
    // The cause here has neither step nor size set, so its part of the line is just "not enough
    // memory", in contrast to the case above.
    Failure undoMemory = With(FailureKind::NotPutBack, "d/a.dat", "d/tullor-recovery-1-2");
    undoMemory.cause = std::make_shared<Failure>(With(FailureKind::NotEnoughMemory));
    const struct {
        const char* label;
        Failure failure;
        // Kept per row because the dry-run rows need kDryRun and the control-character row needs a
        // file name of its own.
        cli::FailureAbout about;
        std::string line;
    } cases[] = {
        {"the system's reason", Failure::Refused(Step::Open, "d/a.dat", 2), kAbout,
         "d/a.dat: cannot open: " + reason},
        {"a mark the file has no room for", Failure::Refused(Step::Mark, "d/a.dat", 2), kAbout,
         "d/a.dat: cannot mark: " + reason},
        {"renamed over while rewritten", With(FailureKind::ReplacedDuringRewrite), kAbout,
         "d/a.dat: was replaced by another program while it was being rewritten: the name now "
         "holds that program's file, left as it is. What was saved went to the file it replaced, "
         "which keeps its other names, if it has any"},
        {"attributes full, the disk not", With(FailureKind::NoRoomForAttributes), kAbout,
         "d/a.dat: has no room left among its extended attributes for the mark a save sets while "
         "it rewrites the file; nothing was written"},
        {"the file as the subject", With(FailureKind::ReadOnly), kAbout, "d/a.dat: is read-only"},
        {"a backup not put back",
         With(FailureKind::BackupNotPutBack, "d/a.dat", "d/a.dat.TULLOR-BACKUP"), kAbout,
         "d/a.dat: is not there: a stopped save left its content in \"d/a.dat.TULLOR-BACKUP\", "
         "which is not put back, being another user's or named in another case: rename it back "
         "if it holds the data file; nothing was changed"},
        {"a line to blame", line, kAbout, "d/a.dat:3: no comma after the last name"},
        {"the file three times",
         With(FailureKind::RecoveryCopyPresent, "d/a.dat", "d/tullor-recovery-1-2"), kAbout,
         "d/a.dat: a recovery copy of it from an interrupted save is at "
         "\"d/tullor-recovery-1-2\". Nothing was changed. Compare the two, keep the complete one "
         "as the data file, then delete \"d/tullor-recovery-1-2\"."},
        {"what stands at the copy's place first",
         With(FailureKind::NotACopyInTheWay, "d/a.dat", "d/tullor-recovery-1-2"), kAbout,
         "d/a.dat: \"d/tullor-recovery-1-2\" is in the way of the recovery copy of it, but it is "
         "not a recovery copy: it is not a regular file. Nothing was changed. Have it removed, "
         "then try again."},
        {"another name of the file, which a link leads to", lock, kAbout,
         "d/a.dat: cannot save \"/real/a.dat\": another program has held the lock on it for 5 "
         "seconds; nothing was written. Try again when it is done."},
        {"the backup a dry run reads", With(FailureKind::ReadOnly, "d/a.dat.tullor-backup"),
         kDryRun, "d/a.dat: the backup \"d/a.dat.tullor-backup\" is read-only"},
        {"the backup's system reason", Failure::Refused(Step::Open, "d/a.dat.tullor-backup", 2),
         kDryRun, "d/a.dat: cannot open the backup \"d/a.dat.tullor-backup\": " + reason},
        {"a failed undo and its cause", notPutBack, kAbout,
         "d/a.dat: cannot write: " + reason +
             "; it could not be written or put back as it was: its complete old content is in "
             "\"d/tullor-recovery-1-2\"."},
        {"memory for a save", saving, kAbout, "d/a.dat: not enough memory to save it (120 bytes)"},
        {"an undo out of memory", undoMemory, kAbout,
         "d/a.dat: not enough memory; it could not be written or put back as it was: its "
         "complete old content is in \"d/tullor-recovery-1-2\"."},
        {"an attribute that keeps it from being written", With(FailureKind::AppendOnly), kAbout,
         "d/a.dat: is append-only (chattr +a): it cannot be written over"},
        {"a control character made visible",
         With(FailureKind::Gone, "d/\x1b[2J.dat"),
         {"d/\x1b[2J.dat", {}},
         "d/^[[2J.dat: no longer exists; nothing was written. Open it again if it is back."},
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so the label is what tells which of them failed; the loop
        // goes on to the remaining rows after a mismatch.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cli::FailureLine(c.failure, c.about), c.line);
    }
}

TEST(EarlierCopyLine, NamesTheCopyAndLeavesItAlone) {
    // The copy's path stands without quotes here, unlike the recovery copies named in the failure
    // lines.
    EXPECT_EQ(cli::EarlierCopyLine("d/a.dat", "d/tullor-recovery-7"),
              "d/a.dat: d/tullor-recovery-7 is the recovery copy of an earlier file that had its "
              "number, not of this one: it was left alone");
}

TEST(SplitByOverlayLine, SaysWhichNamesKeepTheOldContent) {
    // The file is the subject of the sentence, so no colon follows its name as it does in the
    // failure lines.
    EXPECT_EQ(cli::SplitByOverlayLine("d/a.dat"),
              "d/a.dat was saved under this name only: the overlay it lies on split it from its "
              "other names (hard links in its lower layer), which keep the old content");
}

}  // namespace
