#include "correction/DataFile.h"
#include "correction/SafeSave.h"

#include <gtest/gtest.h>

#include "FailureOf.h"
#include "Files.h"
#include "MemoryFileSystem.h"
#include "correction/os/Names.h"

#ifndef _WIN32
#include "FileSizeLimit.h"
#include "MemoryLimit.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::Failure;
using correction::FailureKind;
using correction::JoinDataText;
using correction::LoadDataFile;
using correction::ReadDataFile;
using correction::SplitDataText;
using correction::SystemCode;
using correction::WriteDataFile;
namespace os = correction::os;
using testing_support::FailureOf;
using testing_support::KindOf;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

TEST(DataText, SplitsOnEveryKindOfLineEnding) {
    struct Case {
        const char* label;
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"empty text has no lines", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"lone LF", "a\nb\n", {"a", "b"}},
        {"LF CR is two endings", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF is two endings", "a\r\r\nb", {"a", "", "b"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"no final ending", "a\r\nb", {"a", "b"}},
        {"a single ending is one empty line", "\r\n", {""}},
        {"empty lines kept", "\n\n\r\n", {"", "", ""}},
        {"NUL is an ordinary byte", "a\0b\r\n\0"s, {"a\0b"s, "\0"s}},
        {"high bytes kept", "\x80\xFF\xE9\r\n\xA0", {"\x80\xFF\xE9", "\xA0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SplitDataText(c.bytes), c.lines);
    }
}

// The obvious join, to check the chunked one against.
std::string NaiveJoin(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

TEST(DataText, JoinsWithCrLfAfterEveryLine) {
    struct Case {
        const char* label;
        Lines lines;
        std::string bytes;
    };
    const Case cases[] = {
        {"no lines, no bytes", {}, ""},
        {"one empty line", {""}, "\r\n"},
        {"last line ended too", {"a", "b"}, "a\r\nb\r\n"},
        {"bytes kept as they are", {"a\0b"s, "\x80\xFF"}, "a\0b\r\n\x80\xFF\r\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(JoinDataText(c.lines), c.bytes);
    }

    // Lines around and beyond the size the writer works in.
    const std::size_t mib = std::size_t{1} << 20;
    const Lines large = {"x",
                         std::string(mib - 3, 'a'),
                         std::string(mib - 2, 'b'),
                         std::string(mib, 'c'),
                         "",
                         std::string(2 * mib + 1, 'd'),
                         "y"};
    EXPECT_TRUE(JoinDataText(large) == NaiveJoin(large));
}

class DataFileOnDisk : public testing::Test {
protected:
    // The names in a folder, so a test can see that no temporary file stayed.
    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
#ifndef _WIN32
    static struct stat Stat(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info;
    }
#endif
    // The file a name leads to, as the save code sees it.
    static std::unique_ptr<os::File> Open(const fs::path& path) {
        return os::NativeFileSystem().OpenRegular(path, os::Access::Read, os::Links::Follow);
    }
    // The failure WriteDataFile raises, if any.
    static std::optional<Failure> WriteError(const fs::path& path, const Lines& lines) {
        return FailureOf([&] { WriteDataFile(path, lines); });
    }

    const testing_support::TempFolder temp_;
    const fs::path folder_ = temp_.path();
};

#ifdef _WIN32
constexpr SystemCode kNoSuchFile = 2;    // ERROR_FILE_NOT_FOUND
constexpr SystemCode kNoSuchFolder = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr SystemCode kNoSuchFile = ENOENT;
constexpr SystemCode kNoSuchFolder = ENOENT;
#endif

using Facts = testing_support::FailureFacts;
using testing_support::FactsOf;

TEST_F(DataFileOnDisk, RoundTripKeepsEveryByteAndEndsEveryLineWithCrLf) {
    const fs::path file = folder_ / "club.dat";
    WriteBytes(file, "Name       AB\r\nfirst\rsecond\nthird\n\rNUL\0after\r\n\x80\xFF\xE9 last"s);
#ifndef _WIN32
    ::chmod(file.c_str(), 0640);
#endif

    const Lines lines = ReadDataFile(file);
    EXPECT_EQ(lines, (Lines{"Name       AB", "first", "second", "third", "", "NUL\0after"s,
                            "\x80\xFF\xE9 last"}));
    WriteDataFile(file, lines);
    EXPECT_EQ(
        ReadBytes(file),
        "Name       AB\r\nfirst\r\nsecond\r\nthird\r\n\r\nNUL\0after\r\n\x80\xFF\xE9 last\r\n"s);
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"club.dat"}));
#ifndef _WIN32
    EXPECT_EQ(Stat(file).st_mode & 07777, 0640u);
#endif
}

// A read short of what it asked for ends the file only where the file
// ends: some file systems give fewer bytes anywhere.
TEST(DataFileLoad, ReadsOnPastShortReadsBeforeTheEnd) {
    const std::string text = "first\r\nsecond\r\nthird";
    for (const std::size_t largest : {std::size_t{1}, std::size_t{7}, text.size() - 1}) {
        SCOPED_TRACE(largest);
        testing_support::MemoryFileSystem system;
        system.Put("club.dat", text);
        system.largestRead = largest;
        EXPECT_EQ(correction::LoadDataFile("club.dat", system).lines.ToStrings(),
                  SplitDataText(text));
    }
}

TEST_F(DataFileOnDisk, LineEndingsSplitAcrossReadsCountOnce) {
    // Endings of every kind at every power-of-two offset, so whatever size
    // the reader works in, some CR LF, lone CR and LF CR straddle a boundary.
    const char* const endings[] = {"\r\n", "\r", "\n"};
    std::string text;
    for (int i = 0; text.size() < (std::size_t{6} << 20); ++i)
        text += "record " + std::to_string(i) + endings[i % 3];
    for (int k = 12; k <= 20; ++k) {
        const std::size_t unit = std::size_t{1} << k;
        text.replace(unit - 1, 2, "\r\n");
        text.replace(3 * unit - 1, 2, "\rb");
        text.replace(5 * unit - 1, 2, "\n\r");
    }
    text += std::string(std::size_t{3} << 20, 'z') + "\r\ntail";  // a line over several reads
    const fs::path file = folder_ / "big.dat";
    WriteBytes(file, text);
    EXPECT_TRUE(ReadDataFile(file) == SplitDataText(text));
    // A CR LF split by a read is one ending in order, not a lone CR.
    EXPECT_EQ(correction::LoadDataFile(file).lines.EndingsToRewrite(),
              correction::Lines::FromText(text).EndingsToRewrite());

    // A file that ends in a CR exactly at a boundary.
    const std::string ending = text.substr(0, std::size_t{1} << 20);
    ASSERT_EQ(ending.back(), '\r');
    WriteBytes(file, ending);
    EXPECT_TRUE(ReadDataFile(file) == SplitDataText(ending));
}

TEST_F(DataFileOnDisk, ReadErrorsNameTheFile) {
    struct Case {
        const char* label;
        fs::path path;
        Facts facts;
    };
    const fs::path missing = folder_ / "missing.dat";
    const fs::path folder = folder_ / "archive.dat";
    fs::create_directory(folder);
#ifdef _WIN32
    // Opened as a device in any folder; a read on it would never return.
    const fs::path device = folder_ / "COM1.dat";
#else
    const fs::path pipe = folder_ / "pipe.dat";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Its size says 0 while reading gives bytes: as a file another program
    // writes to during the read.
    const fs::path changing = "/proc/self/status";
#endif
    const Case cases[] = {
        {"missing file", missing, {FailureKind::SystemRefused, missing, kNoSuchFile}},
        {"folder", folder, {FailureKind::Folder, folder}},
        {"empty path", fs::path(), {FailureKind::NoFileOpen, {}}},
#ifdef _WIN32
        {"reserved device name", device, {FailureKind::Device, device}},
#else
        {"FIFO, refused without waiting for a writer", pipe, {FailureKind::NotRegular, pipe}},
        {"changing while read", changing, {FailureKind::ChangedWhileRead, changing}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FactsOf(FailureOf([&] { ReadDataFile(c.path); })), c.facts);
    }
}

// File names in messages are the name's own bytes on Linux (not UTF-8 here),
// and UTF-8 on Windows, never squeezed through the ANSI code page.
TEST_F(DataFileOnDisk, MessagesSpellTheNameAsTheSystemGivesIt) {
    struct Case {
        fs::path name;
        std::string spelled;
    };
#ifdef _WIN32
    const Case cases[] = {{L"caf\u00e9.dat", "caf\xC3\xA9.dat"},
                          {L"\u65e5\u672c.dat", "\xE6\x97\xA5\xE6\x9C\xAC.dat"},
                          {L"\U0001F600.dat", "\xF0\x9F\x98\x80.dat"}};
#else
    const Case cases[] = {{"caf\xE9.dat", "caf\xE9.dat"},
                          {"\xE6\x97\xA5\xE6\x9C\xAC.dat", "\xE6\x97\xA5\xE6\x9C\xAC.dat"}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelled);
        const auto failure = FailureOf([&] { ReadDataFile(folder_ / c.name); });
        ASSERT_TRUE(failure) << "no failure";
        EXPECT_EQ(failure->file, folder_ / c.name);
        EXPECT_TRUE(os::NameText(failure->file).ends_with(c.spelled));
    }
}

TEST_F(DataFileOnDisk, RefusedSavesLeaveEverythingAsItWas) {
    const std::string original = "keep\r\nme\n";
    const fs::path readOnly = folder_ / "locked.dat";
    WriteBytes(readOnly, original);
    // No write bit for anyone: refused for root too, though root could write
    // (on Windows the read-only attribute, which root under Wine could write
    // through too).
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path folder = folder_ / "archive.dat";
    fs::create_directory(folder);

    struct Case {
        const char* label;
        fs::path path;
        Facts facts;
    };
    const Case cases[] = {
        {"read-only", readOnly, {FailureKind::ReadOnly, readOnly}},
        {"folder", folder, {FailureKind::Folder, folder}},
        {"empty path", fs::path(), {FailureKind::NoFileOpen, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FactsOf(WriteError(c.path, {"new"})), c.facts);
    }
    EXPECT_EQ(ReadBytes(readOnly), original);
#ifndef _WIN32
    EXPECT_EQ(Stat(readOnly).st_mode & 07777, 0444u);
#endif
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"archive.dat", "locked.dat"}));
}

#ifndef _WIN32  // symbolic links ask for a privilege on Windows; Wine makes none
TEST_F(DataFileOnDisk, SaveThroughSymlinkRewritesTheTargetAndKeepsTheLink) {
    fs::create_directory(folder_ / "links");
    fs::create_directory(folder_ / "data");
    const fs::path target = folder_ / "data" / "club.dat";
    const fs::path link = folder_ / "links" / "club.dat";
    WriteBytes(target, "old\r\n");
    fs::create_symlink("../data/club.dat", link);

    WriteDataFile(link, {"new", "lines"});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../data/club.dat");
    EXPECT_EQ(ReadBytes(target), "new\r\nlines\r\n");
    EXPECT_EQ(Names(folder_ / "links"), (std::vector<std::string>{"club.dat"}));
    EXPECT_EQ(Names(folder_ / "data"), (std::vector<std::string>{"club.dat"}));

    // A link whose target does not exist yet: the target is created.
    const fs::path dangling = folder_ / "links" / "new.dat";
    fs::create_symlink("../data/new.dat", dangling);
    WriteDataFile(dangling, {"made"});
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(ReadBytes(folder_ / "data" / "new.dat"), "made\r\n");
}
#endif

TEST_F(DataFileOnDisk, SaveOfHardLinkedFileKeepsTheInode) {
    const fs::path file = folder_ / "club.dat";
    const fs::path other = folder_ / "other-name.dat";
    WriteBytes(file, "a much longer old content than the new one\r\n");
    fs::create_hard_link(file, other);
    const std::uint64_t inode = Open(file)->Identity().file;

    WriteDataFile(file, {"new"});
    EXPECT_EQ(Open(file)->Identity().file, inode);
    EXPECT_EQ(Open(file)->LinkCount(), 2u);
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    EXPECT_EQ(ReadBytes(other), "new\r\n");
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"club.dat", "other-name.dat"}));
}

#ifndef _WIN32
// A file system mounted again may get another id on the same device (tmpfs
// gives each mount its own): what the first mount told stands for no file
// of the second, whether opened or looked up by name.
TEST_F(DataFileOnDisk, VolumeOfAFileSystemMountedAgainIsAskedAnew) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount";
    testing_support::MountsGoWithThisProcess();
    const fs::path point = folder_ / "mounted";
    fs::create_directory(point);
    const fs::path file = point / "club.dat";
    std::vector<std::uint64_t> named, opened, told;
    for (int mount = 0; mount < 2; ++mount) {
        if (::mount("none", point.c_str(), "tmpfs", 0, nullptr) != 0)
            GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
        WriteBytes(file, "old\r\n");
        named.push_back(os::NativeFileSystem().IdentityAt(file)->volume);
        opened.push_back(Open(file)->Identity().volume);
        struct statfs system {};
        EXPECT_EQ(::statfs(point.c_str(), &system), 0);
        std::uint32_t parts[2];
        std::memcpy(parts, &system.f_fsid, sizeof parts);
        told.push_back(parts[0] | std::uint64_t{parts[1]} << 32);
        ::umount(point.c_str());
    }
    if (told[0] == told[1]) GTEST_SKIP() << "this tmpfs keeps its id when mounted again";
    EXPECT_EQ(named, told);
    EXPECT_EQ(opened, told);
}
#endif

TEST_F(DataFileOnDisk, SaveIntoVanishedFolderFailsAndCreatesNothing) {
    const fs::path gone = folder_ / "gone";
    const fs::path file = gone / "club.dat";
    fs::create_directory(gone);
    WriteBytes(file, "old\r\n");
    fs::remove_all(gone);

    const auto failure = WriteError(file, {"new"});
    ASSERT_TRUE(failure) << "no failure";
    EXPECT_EQ(failure->kind, FailureKind::SystemRefused);
    EXPECT_EQ(failure->file, file);
    EXPECT_EQ(failure->code, kNoSuchFolder);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::is_empty(folder_));
}

// A full disk is a file size limit, which only POSIX has; on Windows the
// injected write failures of the save steps stand in for it.
#ifndef _WIN32
TEST_F(DataFileOnDisk, FullDiskDuringSaveLeavesTheOriginal) {
    // A hard-linked file is rewritten in place, the others through a
    // temporary file: a full disk must change neither.
    for (const bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "rewritten in place" : "replaced by rename");
        const fs::path file = folder_ / "club.dat";
        const fs::path other = folder_ / "other-name.dat";
        const std::string original = "000000042Smith, John\r\nshort\n" + std::string(20000, 'o');
        WriteBytes(file, original);
        if (hardLinked) fs::create_hard_link(file, other);
        const Lines lines(5000, std::string(100, 'x'));  // about 500 kB

        std::optional<Failure> failure;
        {
            const testing_support::FileSizeLimit limit(64 * 1024);
            failure = WriteError(file, lines);
        }
        EXPECT_EQ(FactsOf(failure), (Facts{FailureKind::SystemRefused, file, EFBIG}));
        EXPECT_EQ(ReadBytes(file), original);
        EXPECT_EQ(Stat(file).st_size, static_cast<off_t>(original.size()));
        EXPECT_EQ(Names(folder_).size(), hardLinked ? 2u : 1u);
        fs::remove(other);
    }
}

TEST_F(DataFileOnDisk, SymlinkOfAnotherUserIsFollowedOnlyWhenTheFolderIsTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link of another user's";
    constexpr uid_t kNobody = 65534;
    const fs::path outside = folder_ / "private.dat";
    WriteBytes(outside, "mine\r\n");
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    const auto plant = [&](const fs::path& target, const fs::path& link) {
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
    };
    plant(outside, shared / "club.dat");
    plant(folder_, shared / "folder");
    // Our own links are trusted; each link after them must be trusted too.
    fs::create_symlink(shared / "club.dat", folder_ / "mine.dat");
    fs::create_symlink(shared / "folder", folder_ / "via");
    const fs::path paths[] = {
        shared / "club.dat",                // planted, as the last part
        folder_ / "mine.dat",               // ours, leading to the planted one
        shared / "folder" / "private.dat",  // planted, as a folder part
        folder_ / "via" / "private.dat",    // ours, leading to a planted folder
    };
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        // Planted in a folder of ours by someone else: neither read nor written.
        EXPECT_EQ(KindOf(FailureOf([&] { LoadDataFile(path); })), FailureKind::ForeignSymlink);
        EXPECT_EQ(KindOf(WriteError(path, {"theirs"})), FailureKind::ForeignSymlink);
        EXPECT_EQ(ReadBytes(outside), "mine\r\n");
    }

    // In that user's own folder, their links are theirs to make.
    ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
    for (const fs::path& path : paths) EXPECT_EQ(LoadDataFile(path).lines.size(), 1u) << path;
}

TEST_F(DataFileOnDisk, SaveKeepsAnotherUsersOwnership) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user's";
    const fs::path file = folder_ / "club.dat";
    WriteBytes(file, "old\r\n");
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

    WriteDataFile(file, {"new"});
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    EXPECT_EQ(Stat(file).st_uid, kNobody);
    EXPECT_EQ(Stat(file).st_gid, kNobody);
    EXPECT_EQ(Stat(file).st_mode & 07777, 0664u);
}
#endif

// Linux folders count a name's 255 in UTF-8 bytes, NTFS in UTF-16 units; a
// save must fit whichever counts, Windows' under Wine too.
TEST_F(DataFileOnDisk, SaveOfTheLongestNameTheFolderTakes) {
    std::u8string wide;
    for (int i = 0; i < 80; ++i) wide += u8"\u65E5";
    const std::u8string names[] = {
        std::u8string(251, u8'n') + u8".dat",  // 255 bytes
        wide + u8".dat",                       // 244 bytes, 84 UTF-16 units
    };
    for (const std::u8string& name : names) {
        const fs::path file = folder_ / fs::path(name);
        WriteBytes(file, "old\n");
        WriteDataFile(file, {"new"});
        EXPECT_EQ(ReadBytes(file), "new\r\n");
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path());
        EXPECT_EQ(left, std::vector<fs::path>{file});
        fs::remove(file);
    }
}

TEST_F(DataFileOnDisk, SaveKeepsPermissionBitsAndCreatesMissingFiles) {
#ifndef _WIN32  // Windows keeps its security descriptor by the replace itself
    const fs::path file = folder_ / "club.dat";
    for (const mode_t mode : {0600u, 0604u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        WriteBytes(file, "old\r\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        WriteDataFile(file, {"new"});
        EXPECT_EQ(ReadBytes(file), "new\r\n");
        EXPECT_EQ(Stat(file).st_mode & 07777, mode);
    }

    const mode_t mask = ::umask(0);
    ::umask(mask);
#endif
    const fs::path fresh = folder_ / "fresh.dat";
    WriteDataFile(fresh, {"made"});
    EXPECT_EQ(ReadBytes(fresh), "made\r\n");
#ifndef _WIN32
    EXPECT_EQ(Stat(fresh).st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"club.dat", "fresh.dat"}));
#else
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"fresh.dat"}));
#endif
}

// A memory limit is set in a forked child with RLIMIT_AS, which only POSIX
// has.
#ifndef _WIN32
TEST_F(DataFileOnDisk, RunningOutOfMemoryNamesTheFileAndItsSize) {
    if (!testing_support::kMemoryLimitWorks)
        GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    struct Case {
        const char* label;
        fs::path file;
        std::uint64_t size;
    };
    // Too large for its bytes to fit; a sparse file, so it costs no disk.
    const Case sparse{"bytes that do not fit", folder_ / "huge.dat", std::uint64_t{4} << 30};
    { std::ofstream create(sparse.file); }
    fs::resize_file(sparse.file, sparse.size);
    // Bytes that fit, but one line per byte: the line starts do not.
    const Case endings{"line starts that do not fit", folder_ / "endings.dat", 40'000'000};
    WriteBytes(endings.file, std::string(endings.size, '\n'));

    for (const Case& c : {sparse, endings}) {
        SCOPED_TRACE(c.label);
        // Room for the file's bytes in the second case, not for more.
        const std::string message = testing_support::RunWithMemoryLimit(60u << 20, [&] {
            try {
                correction::LoadDataFile(c.file);
            } catch (const Failure& failure) {
                return behaviour::FailureText(failure);
            }
            return std::string("no error");
        });
        EXPECT_EQ(message, behaviour::FailureText([&] {
                      Failure expected(FailureKind::NotEnoughMemory, c.file);
                      expected.step = correction::Step::Read;
                      expected.size = c.size;
                      return expected;
                  }()));
    }
}

#endif

}  // namespace
