// The window's words for failures: a row per kind of sentence, pinned to the
// letter, since this is the one place they are made.
#include "behaviour/Wording.h"

#include "correction/os/Names.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cerrno>
#endif
#include <memory>
#include <string>

namespace {

using correction::Failure;
using correction::FailureKind;
using correction::Step;

// Builds a failure straight from its kind, for the rows that don't start from a system error
// number. An empty file is passed where the sentence names no file, as for NoFileOpen; other
// carries the second path a sentence needs, such as the recovery copy's.
Failure With(FailureKind kind, const char* file = "/d/a.dat", const char* other = "") {
    Failure failure(kind, file);
    failure.other = other;
    return failure;
}

// Each failure that needs more than a kind and two paths is prepared first, then every row pairs a
// failure with its whole sentence, and one loop at the end compares them.
TEST(Wording, TheWindowSaysWhatHappenedToWhichFile) {
    Failure refused = Failure::Refused(Step::Open, "/d/a.dat", 2);
    Failure lock = With(FailureKind::LockWaitRanOut);
    // The two waits pin how a duration is printed: 5 seconds reads "5 seconds", while 100
    // milliseconds must read "0.1 seconds". Cutting the wait down to whole seconds would turn the
    // second into 0.
    lock.wait = std::chrono::seconds(5);
    Failure quick = With(FailureKind::LockWaitRanOut);
    quick.wait = std::chrono::milliseconds(100);
    Failure optionResult = With(FailureKind::RefusedOptionResult, "");
    // The option supplies the start of the sentence, "Auto Fix", which is why the file is left
    // empty here.
    optionResult.option = correction::ByOption::AutoFix;
    Failure line = With(FailureKind::NoComma);
    line.line = 7;
    Failure memory = With(FailureKind::NotEnoughMemory);
    // The step picks the verb: Read gives "to read", but Write gives "to save", not "to write".
    memory.step = Step::Read;
    // This is 2 to the power 32, one more than an unsigned 32-bit number can hold. A size narrowed
    // to 32 bits on its way to the text would print as 0 and fail the row.
    memory.size = 4294967296;
    // Copied after the size is set, so both rows show the same byte count and differ only in the
    // step.
    Failure savingMemory = memory;
    savingMemory.step = Step::Write;
    Failure undoMemory = With(FailureKind::NotPutBack, "/d/a.dat", "/d/tullor-recovery-1-2");
    // This cause has neither step nor size set, and its sentence is then the bare "Not enough
    // memory", with no file and no byte count.
    undoMemory.cause = std::make_shared<Failure>(With(FailureKind::NotEnoughMemory));
    Failure foreign = With(FailureKind::ForeignCopy, "/d/a.dat", "/d/tullor-recovery-1-2");
    foreign.owner = "nobody";
    Failure notPutBack = With(FailureKind::NotPutBack, "/d/a.dat", "/d/tullor-recovery-1-2");
    // The cause's own sentence comes first, then a full stop, then where the old content is kept.
    // So the reason for the failed write isn't lost behind the failed undo.
    notPutBack.cause = std::make_shared<Failure>(Failure::Refused(Step::Write, "/d/a.dat", 2));
    // The system's text for an error number differs between platforms, so it is asked for here
    // instead of being spelled out in the rows.
    const std::string reason = correction::os::SystemReason(2);
    // The rows hold copies of the failures above, so a field has to be set before this table; a
    // later change wouldn't reach its row.
    const struct {
        Failure failure;
        std::string text;
    } cases[] = {
        {refused, "Cannot open \"/d/a.dat\": " + reason},
        {Failure::Refused(Step::Mark, "/d/a.dat", 2), "Cannot mark \"/d/a.dat\": " + reason},
        {With(FailureKind::ReplacedDuringRewrite),
         "\"/d/a.dat\" was replaced by another program while it was being rewritten: the name "
         "now holds that program's file, left as it is. What was saved went to the file it "
         "replaced, which keeps its other names, if it has any."},
        {With(FailureKind::NoRoomForAttributes),
         "\"/d/a.dat\" has no room left among its extended attributes for the mark a save sets "
         "while it rewrites the file; nothing was written"},
        {With(FailureKind::ReadOnly), "\"/d/a.dat\" is read-only"},
        {With(FailureKind::NoFileOpen, ""), "No data file is open"},
        {With(FailureKind::ChangedSinceRead),
         "\"/d/a.dat\" has been changed by another program since it was opened; nothing was "
         "written. Open it again to see the changes."},
        {lock,
         "Cannot save \"/d/a.dat\": another program has held the lock on it for 5 seconds; "
         "nothing was written. Try again when it is done."},
        {quick,
         "Cannot save \"/d/a.dat\": another program has held the lock on it for 0.1 seconds; "
         "nothing was written. Try again when it is done."},
        {With(FailureKind::RecoveryCopyPresent, "/d/a.dat", "/d/tullor-recovery-1-2"),
         "A recovery copy of \"/d/a.dat\" from an interrupted save is at "
         "\"/d/tullor-recovery-1-2\". Nothing was changed. Compare the two, keep the complete "
         "one as \"/d/a.dat\", then delete \"/d/tullor-recovery-1-2\"."},
        {foreign,
         "\"/d/tullor-recovery-1-2\" is a file named like a recovery copy of \"/d/a.dat\", owned "
         "by nobody, that this user's saves did not make: do not copy it over the data file "
         "unless you know it holds the file's old content. Nothing was changed. Have it "
         "removed, then try again."},
        {notPutBack, "Cannot write \"/d/a.dat\": " + reason +
                         ". \"/d/a.dat\" could not be written or put back as it was: its "
                         "complete old content is in \"/d/tullor-recovery-1-2\"."},
        {line, "Line 7 of \"/d/a.dat\": no comma after the last name"},
        {optionResult, "Auto Fix would put a line ending into the name"},
        {memory, "Not enough memory to read \"/d/a.dat\" (4294967296 bytes)"},
        {savingMemory, "Not enough memory to save \"/d/a.dat\" (4294967296 bytes)"},
        {undoMemory,
         "Not enough memory. \"/d/a.dat\" could not be written or put back as it was: its "
         "complete old content is in \"/d/tullor-recovery-1-2\"."},
        {With(FailureKind::Immutable),
         "\"/d/a.dat\" is immutable (chattr +i): it cannot be written"},
        {With(FailureKind::AppendOnly),
         "\"/d/a.dat\" is append-only (chattr +a): it cannot be written over"},
        {With(FailureKind::NotACopyInTheWay, "/d/a.dat", "/d/tullor-recovery-2"),
         "\"/d/tullor-recovery-2\" is in the way of the recovery copy of \"/d/a.dat\", but it is "
         "not a recovery copy: it is not a regular file. Nothing was changed. Have it removed, "
         "then try again."},
        {With(FailureKind::BackupNotPutBack, "/d/a.dat", "/d/a.dat.TULLOR-BACKUP"),
         "\"/d/a.dat\" is not there: a stopped save left its content in "
         "\"/d/a.dat.TULLOR-BACKUP\", which is not put back, being another user's or named in "
         "another case: rename it back if it holds the data file; nothing was changed"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong sentence. The
    // match is exact, down to the final full stop, which some sentences have and others don't.
    for (const auto& c : cases) EXPECT_EQ(behaviour::FailureText(c.failure), c.text);
}

// What the window tells without a failure, in the command line's words.
TEST(Wording, NoticesSayWhatFixSays) {
    // The data file goes first and the copy second; swapped paths would still compile, and only
    // the text would show it.
    EXPECT_EQ(behaviour::EarlierCopyText("/d/a.dat", "/d/tullor-recovery-7"),
              "\"/d/a.dat\": \"/d/tullor-recovery-7\" is the recovery copy of an earlier file "
              "that had its number, not of this one: it was left alone.");
    EXPECT_EQ(behaviour::SplitByOverlayText("/d/a.dat"),
              "\"/d/a.dat\" was saved under this name only: the overlay it lies on split it from "
              "its other names (hard links in its lower layer), which keep the old content.");
}

#ifndef _WIN32
TEST(Wording, AFullDiskIsNoRoomAndWordedAsTheSystemSaysIt) {
    const Failure full = Failure::Refused(Step::Write, "/d/a.dat", ENOSPC);
    // The kind needs its own check: the sentence has the same shape as any other refused write, so
    // the text alone wouldn't show that ENOSPC was sorted into NoRoom.
    EXPECT_EQ(full.kind, FailureKind::NoRoom);
    // The reason is spelled out here, unlike in the table above, where both sides get it from
    // SystemReason and a change in its words would go unnoticed. The literal is POSIX wording,
    // hence the guard around this test.
    EXPECT_EQ(behaviour::FailureText(full), "Cannot write \"/d/a.dat\": No space left on device");
}
#endif

}  // namespace
