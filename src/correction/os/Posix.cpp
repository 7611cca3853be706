// The file system seam on POSIX systems (Linux first).
#include "correction/os/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace correction::os {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(Step step, const fs::path& path, int error) {
    throw Failure::Refused(step, path, static_cast<SystemCode>(error));
}

// The file system's own id, or the device where it gives none: both may
// change when it is mounted again, so nothing kept on disk is keyed to them.
std::uint64_t VolumeOf(const struct statfs& system, const struct statx& info) {
    int parts[2];
    static_assert(sizeof parts == sizeof system.f_fsid);
    std::memcpy(parts, &system.f_fsid, sizeof parts);
    const std::uint64_t id = static_cast<std::uint32_t>(parts[0]) |
                             static_cast<std::uint64_t>(static_cast<std::uint32_t>(parts[1])) << 32;
    return id != 0 ? id
                   : static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
}

// The mount id that the system never gives another mount while it runs
// (Linux 6.8); headers older than that kernel lack its bit.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

constexpr unsigned kIdentityFields = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID_UNIQUE;

dev_t DeviceOf(const struct statx& info) {
    return makedev(info.stx_dev_major, info.stx_dev_minor);
}

// The volume of each mount, as the first file looked at through it told, so
// that statfs is asked once a mount rather than once a file. Keyed by the
// device and the mount id that no other mount is given: a file system
// mounted again, whose id may have changed (see VolumeOf), is a new mount
// and is asked anew. Where the system gives no such id, only the files we
// create and names looked up take the volume of their device from a data
// file opened on it; a data file opened asks each time.
class Volumes {
public:
    void Learn(const struct statx& info, std::uint64_t volume) {
        const std::lock_guard<std::mutex> guard(mutex_);
        known_[KeyOf(info)] = volume;
    }
    std::optional<std::uint64_t> Of(const struct statx& info, bool openedAsData) {
        if (openedAsData && !HasUniqueMount(info)) return std::nullopt;
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto found = known_.find(KeyOf(info));
        if (found == known_.end()) return std::nullopt;
        return found->second;
    }

private:
    static bool HasUniqueMount(const struct statx& info) {
        return (info.stx_mask & STATX_MNT_ID_UNIQUE) != 0;
    }
    // Mount 0 stands for "by device alone", which no mount id is.
    static std::pair<dev_t, std::uint64_t> KeyOf(const struct statx& info) {
        return {DeviceOf(info), HasUniqueMount(info) ? info.stx_mnt_id : 0};
    }

    std::mutex mutex_;
    std::map<std::pair<dev_t, std::uint64_t>, std::uint64_t> known_;
};

Volumes& KnownVolumes() {
    static Volumes volumes;
    return volumes;
}

// The state of what `at` and `path` name, as statx gives it (an empty path:
// `at` itself); false with errno set when it cannot.
bool StatxOf(int at, const char* path, int flags, struct statx& info) {
    if (*path == '\0') flags |= AT_EMPTY_PATH;
    return ::statx(at, path, flags, kIdentityFields, &info) == 0;
}

FileIdentity IdentityOf(const struct statx& info, std::uint64_t volume) {
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    return {volume,
            info.stx_ino,
            info.stx_size,
            info.stx_mtime.tv_sec,
            info.stx_mtime.tv_nsec,
            info.stx_ctime.tv_sec,
            info.stx_ctime.tv_nsec,
            born ? info.stx_btime.tv_sec : 0,
            born ? info.stx_btime.tv_nsec : 0,
            info.stx_nlink,
            info.stx_mode & 07777u,
            info.stx_uid,
            info.stx_gid};
}

// Held by a rewrite in place while the file is incomplete; never carried to
// another file by our saves.
constexpr const char* kMarkName = "user.tullor-names.rewriting";
constexpr std::size_t kLongestMark = 4096;
// Below the most one read gives (2 GiB less a page).
constexpr std::size_t kUncappedRead = std::size_t{1} << 30;

// statfs's f_type of overlayfs.
constexpr unsigned long kOverlayMagic = 0x794c7630;

// Set on a temporary file as its first byte is written, holding its name,
// and taken off as it is synced to be put in place: a stale file is removed
// only where it carries it, so never another program's file that a save
// stopped just after its exchange left under the temporary name.
constexpr const char* kTemporarySign = "user.tullor-names.temporary";

bool NoAttributesHere(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

void RequireRegular(mode_t mode, const fs::path& path) {
    if (S_ISDIR(mode)) throw Failure(FailureKind::Folder, path);
    if (!S_ISREG(mode)) throw Failure(FailureKind::NotRegular, path);
}

// A symlink is followed only when it is ours or that of the folder it sits
// in: in a folder others may write to, anyone could otherwise plant a link
// that makes us rewrite a file of our own outside it (the rule the kernel
// keeps for sticky world-writable folders, kept for every folder). Every
// link on the way is held to it, in the folder parts of the path as in its
// last part, so that a trusted link cannot hand over to a planted one. The
// folder holding the link is `holder` looked up from `at`.
void RequireTrustedLink(uid_t owner, int at, const char* holder, const fs::path& link) {
    // root's links are the system's own, and root could write anything anyway.
    if (owner == ::geteuid() || owner == 0) return;
    struct stat folder {};
    if (::fstatat(at, holder, &folder, 0) == 0 && folder.st_uid == owner) return;
    throw Failure(FailureKind::ForeignSymlink, link);
}

// The path with every symlink on the way resolved (the last part only when
// `followLast`), each held to the rule above. Once a part names nothing, the
// rest is taken as it is: a link whose target is missing resolves to that
// target, so that creating it keeps the link.
fs::path WalkTrusted(const fs::path& path, bool followLast) {
    std::vector<fs::path> rest(path.begin(), path.end());
    std::reverse(rest.begin(), rest.end());
    fs::path done;
    int hops = 0;
    while (!rest.empty()) {
        const fs::path part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "/" || part == path.root_name()) {
            done = part;
            continue;
        }
        if (part == ".." && done.has_relative_path() && done.filename() != "..") {
            done = done.parent_path();  // `done` holds no symlink, so this is exact
            continue;
        }
        const fs::path next = done / part;
        // A last part not to be followed is its caller's to look at.
        if (rest.empty() && !followLast) {
            done = next;
            break;
        }
        struct stat info {};
        const bool exists = ::lstat(next.c_str(), &info) == 0;
        if (!exists || !S_ISLNK(info.st_mode)) {
            done = next;
            if (!exists) break;
            continue;
        }
        RequireTrustedLink(info.st_uid, AT_FDCWD, done.empty() ? "." : done.c_str(), next);
        if (++hops > 40) throw Failure(FailureKind::TooManySymlinks, path);
        std::error_code error;
        const fs::path target = fs::read_symlink(next, error);
        if (error) Fail(Step::Examine, next, error.value());
        if (target.is_absolute()) done.clear();
        const std::vector<fs::path> parts(target.begin(), target.end());
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    }
    for (auto part = rest.rbegin(); part != rest.rend(); ++part) done /= *part;
    return done;
}

// An open descriptor, closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

constexpr int kFolderPartFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

Descriptor OpenRootOrHere(bool root, const fs::path& standIn) {
    Descriptor start(::open(root ? "/" : ".", kFolderPartFlags | O_DIRECTORY));
    if (start.Get() < 0) Fail(Step::Open, standIn, errno);
    return start;
}

// The folder `at` leads to, open to be read (listed, synced), or only to
// look up names in where we may not read it.
int ReadableFolder(Descriptor at, const fs::path& standIn) {
    const int readable = ::openat(at.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) return readable;
    if (errno != EACCES) Fail(Step::Open, standIn, errno);
    return at.Release();
}

// `folder` walked part by part from descriptors, as WalkTrusted walks it by
// path: every symlink is judged by the folder that holds it, as open, so a
// part swapped during the walk is either a folder we then stand in or a
// link held to the rule.
int WalkToFolder(const fs::path& folder, const fs::path& standIn) {
    std::vector<fs::path> rest(folder.begin(), folder.end());
    std::reverse(rest.begin(), rest.end());
    Descriptor at = OpenRootOrHere(folder.is_absolute(), standIn);
    fs::path done = folder.is_absolute() ? fs::path("/") : fs::path();
    int hops = 0;
    while (!rest.empty()) {
        const fs::path part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "/") {
            at = OpenRootOrHere(true, standIn);
            done = part;
            continue;
        }
        Descriptor next(::openat(at.Get(), part.c_str(), kFolderPartFlags));
        struct stat info {};
        if (next.Get() < 0 || ::fstat(next.Get(), &info) != 0) Fail(Step::Open, standIn, errno);
        const fs::path shown = done / part;
        if (S_ISDIR(info.st_mode)) {
            at = std::move(next);
            done = part == ".." ? done.parent_path() : shown;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) Fail(Step::Open, standIn, ENOTDIR);
        RequireTrustedLink(info.st_uid, at.Get(), ".", shown);
        if (++hops > 40) throw Failure(FailureKind::TooManySymlinks, standIn);
        std::string target(PATH_MAX, '\0');
        const ssize_t size = ::readlinkat(next.Get(), "", target.data(), target.size());
        if (size < 0) Fail(Step::Examine, shown, errno);
        target.resize(static_cast<std::size_t>(size));
        const fs::path leadsTo(target);
        if (leadsTo.is_absolute()) {
            at = OpenRootOrHere(true, standIn);
            done = "/";
        }
        const fs::path relative = leadsTo.relative_path();
        const std::vector<fs::path> parts(relative.begin(), relative.end());
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    }
    return ReadableFolder(std::move(at), standIn);
}

// The folder open: in one call where no symlink is on the way (that path
// needs no trust check), else walked part by part.
int OpenTrustedFolder(const fs::path& folder, const fs::path& standIn) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
    if (fd < 0 && errno == EACCES) {
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
    }
    if (fd >= 0) return static_cast<int>(fd);
    // ELOOP: a link on the way; the others: a kernel or a sandbox without it.
    if (errno != ELOOP && errno != ENOSYS && errno != EPERM && errno != E2BIG)
        Fail(Step::Open, standIn, errno);
    return WalkToFolder(folder, standIn);
}

// How a folder is spelled as a key: a name with no folder lies in ".", and
// a trailing slash changes nothing.
std::string FolderKey(const fs::path& folder) {
    std::string key = folder.empty() ? std::string(".") : folder.native();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

// The folders held (FileSystem::HoldFolder), by their spelling; each goes
// once its last hold does.
class HeldFolders {
public:
    std::shared_ptr<const Descriptor> Find(const std::string& key) {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (held_.empty()) return nullptr;
        const auto found = held_.find(key);
        return found == held_.end() ? nullptr : found->second.lock();
    }
    void Keep(const std::string& key, const std::shared_ptr<const Descriptor>& folder) {
        const std::lock_guard<std::mutex> guard(mutex_);
        std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
        held_[key] = folder;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<const Descriptor>> held_;
};

HeldFolders& Held() {
    static HeldFolders folders;
    return folders;
}

class PosixHeldFolder final : public FileSystem::HeldFolder {
public:
    explicit PosixHeldFolder(std::shared_ptr<const Descriptor> folder)
        : folder_(std::move(folder)) {}

private:
    std::shared_ptr<const Descriptor> folder_;
};

// Where a call on a path acts: by its name in the held folder it lies in
// (`at` that folder, kept open meanwhile), or else by the path itself.
struct Place {
    std::shared_ptr<const Descriptor> folder;
    int at = AT_FDCWD;
    std::string name;

    const char* Name() const { return name.c_str(); }
};

Place PlaceOf(const fs::path& path) {
    const fs::path name = path.filename();
    if (!name.empty() && name != "." && name != "..")
        if (auto folder = Held().Find(FolderKey(path.parent_path())))
            return {folder, folder->Get(), name.native()};
    return {nullptr, AT_FDCWD, path.native()};
}

// The folder itself, as "." in it where it is held.
Place FolderPlace(const fs::path& folder) {
    if (auto held = Held().Find(FolderKey(folder))) return {held, held->Get(), "."};
    return {nullptr, AT_FDCWD, FolderKey(folder)};
}

// The table writes a space, tab, newline or backslash as \ and three
// octal digits.
std::string Unescaped(std::string_view field) {
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digit = [&](std::size_t at) { return field[at] - '0'; };
            plain += static_cast<char>(digit(i + 1) * 64 + digit(i + 2) * 8 + digit(i + 3));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

// The fields of a line of the mount table: ID PARENT MAJOR:MINOR ROOT
// MOUNT-POINT, the rest left out; nothing for a line that has fewer.
std::optional<std::array<std::string_view, 5>> MountFields(std::string_view line) {
    std::array<std::string_view, 5> fields;
    for (auto& field : fields) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find(' '), line.size());
        field = line.substr(0, end);
        line.remove_prefix(end);
    }
    return fields;
}

// Files that are themselves mount points (a file bind-mounted over another
// name), as device and inode: each is one more name of its file, which a new
// file put in the place of one name would split from the others. Read from
// the mount table again only when the kernel says it changed.
class FileMounts {
public:
    std::size_t Showing(dev_t device, ino_t inode) {
        const std::lock_guard<std::mutex> guard(mutex_);
        ReadIfChanged();
        return static_cast<std::size_t>(
            std::count(files_.begin(), files_.end(), std::pair(device, inode)));
    }

private:
    void ReadIfChanged() {
        if (table_ < 0) {
            table_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            if (table_ < 0) return;
        } else {
            pollfd changed{table_, POLLPRI, 0};
            if (::poll(&changed, 1, 0) <= 0 || (changed.revents & (POLLPRI | POLLERR)) == 0) return;
        }
        std::string text;
        char chunk[8192];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(table_, chunk, sizeof chunk, at);
            if (got <= 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
            at += got;
        }
        files_.clear();
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            AddIfFile(std::string_view(text).substr(at, end - at));
            at = end + 1;
        }
    }

    // A line: ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...; a file can only be
    // mounted from below the root of its file system.
    void AddIfFile(std::string_view line) {
        const auto fields = MountFields(line);
        if (!fields || (*fields)[3] == "/") return;
        // What the kernel has at hand only: a network file system's server
        // that no longer answers must not hang every load and save, for a
        // mount that is almost never a file. A mount point's type and number
        // do not go stale.
        struct statx info {};
        const std::string point = Unescaped((*fields)[4]);
        if (::statx(AT_FDCWD, point.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                    STATX_TYPE | STATX_INO, &info) == 0 &&
            S_ISREG(info.stx_mode))
            files_.emplace_back(DeviceOf(info), info.stx_ino);
    }

    std::mutex mutex_;
    int table_ = -1;
    std::vector<std::pair<dev_t, ino_t>> files_;
};

FileMounts& MountedFiles() {
    static FileMounts mounts;
    return mounts;
}

class PosixFile final : public File {
public:
    // A data file opened tells the volume of its device; a file we create
    // there learns it from that.
    enum class Kind { Data, Own };
    PosixFile(int fd, fs::path path, Kind kind = Kind::Own)
        : fd_(fd), path_(std::move(path)), kind_(kind) {}
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    int Descriptor() const { return fd_; }
    const fs::path& Path() const { return path_; }

    // A temporary file named `name` is signed as its first byte is written:
    // by then its attributes are carried, which would otherwise have to
    // step round the sign. Where the file system keeps no attributes it
    // stays unsigned, and a stopped save's is then never swept.
    void SignOnFirstWrite(std::string name) { toSign_ = std::move(name); }

    struct stat Stat() {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) Fail(Step::Examine, path_, errno);
        return info;
    }
    // Looks at the open file; the next Identity() takes what this saw,
    // unless the file was read, written or locked in between.
    const struct statx& Look() {
        Refresh();
        lookedUnused_ = true;
        return seen_;
    }
    void Forget() { lookedUnused_ = false; }
    // The file as last looked at (the open, Identity()).
    const struct statx& Seen() const { return seen_; }

    FileIdentity Identity() override {
        if (!std::exchange(lookedUnused_, false)) Refresh();
        return IdentityOf(seen_, Volume());
    }
    // An open file stays on its file system: asked once.
    std::uint64_t Volume() {
        if (!volume_) volume_ = VolumeOfDevice();
        return *volume_;
    }
    // Hard links and files bind-mounted over other names alike, as the last
    // Identity() saw them.
    std::uint64_t LinkCount() override {
        return static_cast<std::uint64_t>(seen_.stx_nlink) +
               MountedFiles().Showing(DeviceOf(seen_), seen_.stx_ino);
    }

    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override {
        Forget();
        std::size_t done = 0;
        while (done < size) {
            const std::size_t asked = size - done;
            const ssize_t count =
                ::pread(fd_, into + done, asked, static_cast<off_t>(offset + done));
            if (count < 0) {
                if (errno == EINTR) continue;
                Fail(Step::Read, path_, errno);
            }
            done += static_cast<std::size_t>(count);
            // A regular file's read is short only at its end, unless it asked
            // for more than one call gives: the end is then known without a
            // call of its own.
            if (static_cast<std::size_t>(count) < std::min(asked, kUncappedRead)) break;
        }
        return done;
    }
    void WriteAt(std::uint64_t offset, std::string_view bytes) override {
        Forget();
        if (!toSign_.empty()) Sign(std::exchange(toSign_, {}));
        while (!bytes.empty()) {
            const ssize_t written =
                ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR) continue;
                Fail(Step::Write, path_, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        }
    }
    void Truncate(std::uint64_t size) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail(Step::Write, path_, errno);
    }
    void Reserve(std::uint64_t size) override {
        const auto now = static_cast<std::uint64_t>(Stat().st_size);
        if (size <= now) return;
        // KEEP_SIZE: the file shows no claimed bytes if we stop here.
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(now),
                        static_cast<off_t>(size - now)) == 0)
            return;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return;
        Fail(Step::Write, path_, errno);
    }
    void Sync() override {
        // A temporary file is synced once complete, to be put in place: from
        // here on it is the data file, and its identity is taken next.
        if (std::exchange(signed_, false)) ::fremovexattr(fd_, kTemporarySign);
        if (::fsync(fd_) != 0) Fail(Step::Write, path_, errno);
    }
    void SetWriteTime(const FileIdentity& identity) override {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(identity.writeSeconds),
                                    static_cast<long>(identity.writeNanoseconds)}};
        if (::futimens(fd_, times) != 0) Fail(Step::Write, path_, errno);
    }
    void Close() override {
        const int result = ::close(fd_);
        fd_ = -1;
        if (result != 0) Fail(Step::Write, path_, errno);
    }

    bool WriteMark(std::string_view mark) override {
        // One too long for the file system to keep (or for ReadMark) is left
        // out: the copy itself is then the guard.
        if (mark.size() > kLongestMark) return false;
        bare_ = false;
        if (::fsetxattr(fd_, kMarkName, mark.data(), mark.size(), 0) == 0) return true;
        if (NoAttributesHere(errno)) return false;
        // No room left among the file's attributes: unmarked, its other
        // names would not show the rewrite, so the save fails before it.
        const int error = errno;
        if (error == E2BIG || (error == ENOSPC && HasFreeBlocks())) {
            Failure failure = Failure::Refused(Step::Mark, path_, static_cast<SystemCode>(error));
            failure.kind = FailureKind::NoRoomForAttributes;
            throw failure;
        }
        Fail(Step::Mark, path_, error);
    }
    std::optional<std::string> ReadMark() override {
        // The names first, in one call where they are few: one whose names
        // leave ours out has no mark, and one with none at all has nothing
        // for CarryAttributes to carry (a change since moves the change
        // time, which the save checks before the replace).
        char names[1024];
        const ssize_t listed = ::flistxattr(fd_, names, sizeof names);
        bare_ = listed == 0;
        if (listed >= 0 && !Lists(std::string_view(names, static_cast<std::size_t>(listed))))
            return std::nullopt;
        std::string mark(kLongestMark, '\0');
        const ssize_t size = ::fgetxattr(fd_, kMarkName, mark.data(), mark.size());
        if (size < 0) {
            // Longer than any mark of ours: someone else's.
            if (errno == ENODATA || errno == ERANGE || NoAttributesHere(errno)) return std::nullopt;
            Fail(Step::Examine, path_, errno);
        }
        mark.resize(static_cast<std::size_t>(size));
        return mark;
    }
    void RemoveMark() override {
        if (::fremovexattr(fd_, kMarkName) != 0 && errno != ENODATA && !NoAttributesHere(errno))
            Fail(Step::Write, path_, errno);
    }

    // Whether ReadMark found the file without any extended attribute.
    bool Bare() const { return bare_; }

private:
    // Whether the disk has room for this user: an attribute refused for
    // want of room is then refused for the room the file gives them.
    bool HasFreeBlocks() {
        struct statvfs room {};
        if (::fstatvfs(fd_, &room) != 0) return false;
        return (::geteuid() == 0 ? room.f_bfree : room.f_bavail) > 0;
    }

    void Sign(const std::string& name) {
        signed_ = ::fsetxattr(fd_, kTemporarySign, name.data(), name.size(), 0) == 0;
    }
    void Refresh() {
        if (!StatxOf(fd_, "", 0, seen_)) Fail(Step::Examine, path_, errno);
    }

    // Whether a list of names, each ended by a NUL, holds the mark's.
    static bool Lists(std::string_view names) {
        for (std::size_t at = 0; at < names.size();) {
            const std::size_t end = std::min(names.find('\0', at), names.size());
            if (names.substr(at, end - at) == kMarkName) return true;
            at = end + 1;
        }
        return false;
    }

    std::uint64_t VolumeOfDevice() {
        if (const auto known = KnownVolumes().Of(seen_, kind_ == Kind::Data)) return *known;
        struct statfs system {};
        if (::fstatfs(fd_, &system) != 0) Fail(Step::Examine, path_, errno);
        const std::uint64_t volume = VolumeOf(system, seen_);
        KnownVolumes().Learn(seen_, volume);
        return volume;
    }

    int fd_;
    fs::path path_;
    Kind kind_;
    struct statx seen_ {};
    bool lookedUnused_ = false;
    bool bare_ = false;
    std::string toSign_;
    bool signed_ = false;
    std::optional<std::uint64_t> volume_;
};

PosixFile& Posix(File& file) {
    return static_cast<PosixFile&>(file);
}

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// Names and values of every extended attribute that can be read; ACLs are
// among them as system.posix_acl_*.
AttributeList Attributes(int fd) {
    AttributeList result;
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return result;  // none, or a file system without them
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return result;
    }
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const std::string name(names.c_str() + at);
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) continue;  // listed but not readable by us
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0) continue;
        value.resize(static_cast<std::size_t>(got));
        result.emplace_back(name, std::move(value));
    }
    return result;
}

// A lock on the file's own open file description: every name of the file
// (hard links, bind mounts, symlinks) leads to the same one. It goes when
// the file is closed, which every save does together with dropping this.
class FileLock final : public SaveLock {};

// Tried again and again rather than waited for in flock, so that the wait
// has an end.
void LockExclusively(int fd, const fs::path& target, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) Fail(Step::Lock, target, errno);
        if (std::chrono::steady_clock::now() >= deadline) throw SaveLockWaitRanOut(target, wait);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// How many letters CreateUnique puts after the prefix, each a digit or an
// ASCII letter, and how often it draws them before it gives up on a folder
// full of such names.
constexpr std::size_t kUniqueLetters = 6;
constexpr int kUniqueTries = 100;

std::string UniqueLetters() {
    static constexpr std::string_view kLetters =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::mt19937_64 draw{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    std::string letters(kUniqueLetters, '0');
    for (char& each : letters) each = kLetters[letter(draw)];
    return letters;
}

// Whether `name` is exactly what CreateUnique makes with `prefix`: only such
// a name can be a stopped save's, never a data file that starts alike
// (".tullor-save-2026.dat") nor what the Windows build leaves (its names hold
// dashes, a long name's backup ends in ".old").
bool IsUniqueName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kUniqueLetters) return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char letter) {
            return (letter >= '0' && letter <= '9') || (letter >= 'a' && letter <= 'z') ||
                   (letter >= 'A' && letter <= 'Z');
        });
}

bool IsMissing(const fs::path& path) {
    const Place place = PlaceOf(path);
    struct stat named {};
    return ::fstatat(place.at, place.Name(), &named, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool IsOwnBackup(const struct stat& backup) {
    return S_ISREG(backup.st_mode) && backup.st_uid == ::geteuid();
}

// ASCII letters folded only, as the backup's suffix is ASCII.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const auto folded = [](char letter) {
        return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return folded(x) == folded(y);
           });
}

// Names why a file cannot be opened for writing when an attribute that even
// root must lift first keeps it from being written.
void RequireNotLocked(const Place& place, const fs::path& path) {
    struct statx info {};
    if (::statx(place.at, place.Name(), 0, STATX_TYPE, &info) != 0) return;
    if (info.stx_attributes & STATX_ATTR_IMMUTABLE) throw Failure(FailureKind::Immutable, path);
    if (info.stx_attributes & STATX_ATTR_APPEND) throw Failure(FailureKind::AppendOnly, path);
}

bool OwnedAlike(const struct stat& file, const struct statx& original) {
    return file.st_uid == original.stx_uid && file.st_gid == original.stx_gid;
}

// The bits must match: fchmod leaves setgid unset without failing for one
// outside the file's group, some network file systems keep their own, and
// setting an ACL can change them.
bool PermissionsAlike(const struct stat& file, const struct statx& original) {
    return (file.st_mode & 07777) == (original.stx_mode & 07777);
}

// Gives `to` the permission bits and the extended attributes (ACLs among
// them) of `from`, but for our mark; false when one cannot be given.
bool CarryPermissionsAndAttributes(PosixFile& from, PosixFile& to) {
    const int target = to.Descriptor();
    if (::fchmod(target, from.Seen().stx_mode & 07777) != 0) return false;
    auto wanted = from.Bare() ? AttributeList() : Attributes(from.Descriptor());
    std::erase_if(wanted, [](const auto& attribute) {
        return attribute.first == kMarkName || attribute.first == kTemporarySign;
    });
    // What the folder gave the new file (a default ACL) and `from` lacks goes.
    for (const auto& [name, value] : Attributes(target)) {
        bool keep = false;
        for (const auto& kept : wanted) keep = keep || kept.first == name;
        if (keep) continue;
        if (::fremovexattr(target, name.c_str()) != 0) return false;
    }
    for (const auto& [name, value] : wanted) {
        if (::fsetxattr(target, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

// The base of the user's state folders, as the environment says; empty
// when it says none.
fs::path StateBase() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/') return state;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return {};
    return fs::path(home) / ".local" / "state";
}

// Whether `folder` is missing (made so when it is made) or a folder of the
// user's own that no one else can write in.
bool IsOwnAndPrivate(const fs::path& folder, Links links) {
    struct stat info {};
    const int looked = links == Links::Follow ? ::stat(folder.c_str(), &info)
                                              : ::lstat(folder.c_str(), &info);
    if (looked != 0) return errno == ENOENT;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

// The program's folder in the state folders' `base`, where it can be used.
fs::path UsableStateFolder(const fs::path& base) {
    if (base.empty()) return {};
    const fs::path own = base / "tullor-names";
    if (!IsOwnAndPrivate(base, Links::Follow) || !IsOwnAndPrivate(own, Links::DoNotFollow))
        return {};
    return own;
}

// 0 once the names in `folder` are on the disk, else why not.
int FolderSyncError(const fs::path& folder) {
    const Place place = FolderPlace(folder);
    if (place.folder != nullptr) {
        if (::fsync(place.at) == 0) return 0;
        // One held only to look up names in syncs nothing and is opened; any
        // other error stands: a descriptor opened after it would not see it.
        if (errno != EBADF) return errno;
    }
    const int fd = ::openat(place.at, place.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// A listing of `folder`, read through its hold where it is held: a folder
// swapped for a link meanwhile is not listed in its place. Null with errno
// set where it cannot be listed.
DIR* OpenListing(const fs::path& folder) {
    const Place place = FolderPlace(folder);
    const int at = ::openat(place.at, place.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return nullptr;
    DIR* listing = ::fdopendir(at);
    if (listing == nullptr) {
        const int error = errno;
        ::close(at);
        errno = error;
    }
    return listing;
}

class PosixFileSystem final : public FileSystem {
public:
    // Names stay paths end to end, so none goes through a code page.
    std::vector<fs::path> ListFolder(const fs::path& folder) override {
        DIR* listing = OpenListing(folder);
        if (listing == nullptr) return {};
        std::vector<fs::path> names;
        errno = 0;
        while (const dirent* entry = ::readdir(listing))
            if (!IsDotOrDotDot(entry->d_name)) names.emplace_back(entry->d_name);
        const bool failed = errno != 0;
        ::closedir(listing);
        if (failed) return {};
        std::sort(names.begin(), names.end(),
                  [](const auto& a, const auto& b) { return a.native() < b.native(); });
        return names;
    }

    void RequireListable(const fs::path& folder) override {
        DIR* listing = OpenListing(folder);
        if (listing == nullptr) Fail(Step::List, folder, errno);
        ::closedir(listing);
    }

    EntryKind Inspect(const fs::path& path) override {
        const Place place = PlaceOf(path);
        struct stat info {};
        if (::fstatat(place.at, place.Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
            Fail(Step::Examine, path, errno);
        }
        if (S_ISLNK(info.st_mode)) return EntryKind::Symlink;
        if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
        if (S_ISREG(info.st_mode)) return EntryKind::Regular;
        return EntryKind::Other;
    }

    fs::path Resolve(const fs::path& path) override {
        return WalkTrusted(path.is_absolute() ? path : fs::current_path() / path, true);
    }

    std::unique_ptr<File> OpenRegular(const fs::path& path, Access access, Links links) override {
        struct statx named {};
        return Open(path, access, links, named);
    }
    std::unique_ptr<File> OpenRegularAsNamed(const fs::path& path, Access access, Links links,
                                             FileIdentity& named) override {
        struct statx before {};
        auto file = Open(path, access, links, before);
        // The open file's volume: the name's file had it too, or the open
        // is another file, which its number or links tell.
        named = IdentityOf(before, file->Volume());
        return file;
    }

    // The mode bits and the permission check an open makes, without the
    // open. It cannot tell what only an open asks: a FUSE file system or a
    // share's server that decides then, or a lease another program holds.
    // Asked by name, before the check opens the file and finds it still
    // the one read.
    void RequireWritable(const fs::path& path) override {
        const Place place = PlaceOf(path);
        struct stat named {};
        if (::fstatat(place.at, place.Name(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            Fail(Step::Open, path, errno);
        if ((named.st_mode & S_IWUSR) == 0) throw Failure(FailureKind::ReadOnly, path);
        if (::faccessat(place.at, place.Name(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
            return;
        const int error = errno;
        if (error == EPERM) RequireNotLocked(place, path);
        Fail(Step::Write, path, error);
    }

    // Every file of a folder lies on its file system but one mounted there
    // by itself: a file bound from an overlay into a folder of another file
    // system is not told.
    bool CopiesUpOnWrite(const fs::path& path) override {
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        const std::lock_guard<std::mutex> guard(overlaysMutex_);
        const auto known = overlayFolders_.find(folder);
        if (known != overlayFolders_.end()) return known->second;
        const Place place = FolderPlace(folder);
        struct statfs system {};
        const int looked = place.folder != nullptr ? ::fstatfs(place.at, &system)
                                                   : ::statfs(place.Name(), &system);
        // One that cannot be looked at is taken for an overlay: the file is
        // then only opened for writing later, to be written.
        const bool overlay =
            looked != 0 || static_cast<unsigned long>(system.f_type) == kOverlayMagic;
        overlayFolders_.emplace(folder, overlay);
        return overlay;
    }

    std::optional<FileIdentity> IdentityAt(const fs::path& path) override {
        const Place place = PlaceOf(path);
        struct statx info {};
        if (!StatxOf(place.at, place.Name(), AT_SYMLINK_NOFOLLOW, info)) {
            if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
            Fail(Step::Examine, path, errno);
        }
        if (const auto known = KnownVolumes().Of(info, false)) return IdentityOf(info, *known);
        struct statfs system {};
        if (::statfs(path.c_str(), &system) != 0) Fail(Step::Examine, path, errno);
        return IdentityOf(info, VolumeOf(system, info));
    }

    Exchanged Exchange(const fs::path& replacement, const fs::path& target) override {
        const Place from = PlaceOf(replacement);
        const Place to = PlaceOf(target);
        if (::renameat2(from.at, from.Name(), to.at, to.Name(), RENAME_EXCHANGE) == 0)
            return Exchanged::Done;
        switch (errno) {
            case EINVAL:
            case ENOSYS:
            case EOPNOTSUPP:
                return Exchanged::NotSupported;
            case EBUSY:
            case EXDEV:
                return Exchanged::NotByName;
            case ENOENT:
                return Exchanged::Missing;
            default:
                Fail(Step::Replace, target, errno);
        }
    }

    std::unique_ptr<File> CreateUnique(const fs::path& folder, std::string_view prefix,
                                       const fs::path& standIn, fs::path& created) override {
        for (int tries = 0; tries < kUniqueTries; ++tries) {
            fs::path candidate = folder / (std::string(prefix) + UniqueLetters());
            const Place place = PlaceOf(candidate);
            const int fd = ::openat(place.at, place.Name(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::flock(fd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else holds it
                auto file = std::make_unique<PosixFile>(fd, standIn);
                file->SignOnFirstWrite(candidate.filename().native());
                created = std::move(candidate);
                return file;
            }
            if (errno == EACCES || errno == EPERM || errno == EROFS) return nullptr;
            if (errno != EEXIST) Fail(Step::Write, standIn, errno);
        }
        Fail(Step::Write, standIn, EEXIST);
    }

    std::unique_ptr<File> CreateExclusive(const fs::path& path) override {
        const Place place = PlaceOf(path);
        const int fd = ::openat(place.at, place.Name(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) return nullptr;
            Fail(Step::Create, path, errno);
        }
        return std::make_unique<PosixFile>(fd, path);
    }

    void CreateFolders(const fs::path& path) override {
        fs::path partial;
        for (const fs::path& part : path) {
            partial /= part;
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                Fail(Step::CreateFolder, partial, errno);
        }
        // Another user's, made there since the state folder was looked at.
        if (!IsOwnAndPrivate(path, Links::DoNotFollow)) Fail(Step::CreateFolder, path, EPERM);
    }

    bool KeepsItsNames(const fs::path& folder) override {
        const Place place = FolderPlace(folder);
        struct statx info {};
        return ::statx(place.at, place.Name(), 0, STATX_TYPE, &info) == 0 &&
               (info.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
    }

    // The owner and group a new file got (a setgid folder gives it the
    // folder's group) and its permission bits are judged by one look at the
    // end, which a file owned alike, the usual case, needs alone.
    bool CarryAttributes(File& from, File& to) override {
        // As last looked at: a change since moves the change time, which the
        // save checks before the new file is put in place.
        const struct statx& original = Posix(from).Seen();
        if (!CarryPermissionsAndAttributes(Posix(from), Posix(to))) return false;
        if (const struct stat got = Posix(to).Stat(); OwnedAlike(got, original))
            return PermissionsAlike(got, original);
        // A change of owner drops setuid, setgid and file capabilities: the
        // rest is given again after it.
        if (::fchown(Posix(to).Descriptor(), original.stx_uid, original.stx_gid) != 0) return false;
        if (!CarryPermissionsAndAttributes(Posix(from), Posix(to))) return false;
        const struct stat got = Posix(to).Stat();
        return OwnedAlike(got, original) && PermissionsAlike(got, original);
    }

    std::optional<std::string> ForeignOwner(const fs::path& path) override {
        const Place place = PlaceOf(path);
        struct stat info {};
        if (::fstatat(place.at, place.Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0600) return std::nullopt;
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr)
            return std::string(found->pw_name);
        return "user " + std::to_string(info.st_uid);
    }

    void GiveDefaultPermissions(File& file) override {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(Posix(file).Descriptor(), 0666 & ~mask) != 0)
            Fail(Step::Write, Posix(file).Path(), errno);
    }

    bool Replace(const fs::path& replacement, const fs::path& target) override {
        const Place from = PlaceOf(replacement);
        const Place to = PlaceOf(target);
        if (::renameat(from.at, from.Name(), to.at, to.Name()) == 0) return true;
        if (errno == EBUSY || errno == EXDEV) return false;
        Fail(Step::Replace, target, errno);
    }

    bool RenameNoReplace(const fs::path& from, const fs::path& to) override {
        const Place source = PlaceOf(from);
        const Place target = PlaceOf(to);
        if (::renameat2(source.at, source.Name(), target.at, target.Name(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) return false;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            Fail(Step::Replace, to, errno);
        // A file system without it: a second name, which the system gives
        // only where none is, then the first goes. Stopped in between, both
        // name the complete file.
        if (::linkat(source.at, source.Name(), target.at, target.Name(), 0) != 0) {
            if (errno == EEXIST) return false;
            Fail(Step::Replace, to, errno);
        }
        if (::unlinkat(source.at, source.Name(), 0) != 0) Fail(Step::Remove, from, errno);
        return true;
    }

    void Remove(const fs::path& path) override {
        const Place place = PlaceOf(path);
        if (::unlinkat(place.at, place.Name(), 0) != 0 && errno != ENOENT)
            Fail(Step::Remove, path, errno);
    }

    // A Linux replace is one step; these are the Windows build's, in a folder
    // both builds save in (a shared or removable disk, Wine on a Linux
    // folder), put back as that build puts them back.
    bool RestoreInterruptedReplace(const fs::path& target) override {
        if (!HasInterruptedReplace(target)) return false;
        // Never over a file that has appeared meanwhile.
        const Place from = PlaceOf(ReplaceBackupOf(target));
        const Place to = PlaceOf(target);
        return ::renameat2(from.at, from.Name(), to.at, to.Name(), RENAME_NOREPLACE) == 0;
    }
    // A regular file of the user's own at exactly the backup's name, never
    // a link, which would put back whatever it leads to, from anywhere, nor
    // another user's, which could put any content under the data file's
    // name. Names here are case-sensitive: another case is another file.
    bool HasInterruptedReplace(const fs::path& target) override {
        const Place place = PlaceOf(ReplaceBackupOf(target));
        struct stat backup {};
        return ::fstatat(place.at, place.Name(), &backup, AT_SYMLINK_NOFOLLOW) == 0 &&
               IsOwnBackup(backup) &&
               IsMissing(target);
    }

    std::optional<fs::path> BackupNotPutBack(const fs::path& target) override {
        if (!IsMissing(target)) return std::nullopt;
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        const std::string backup = ReplaceBackupOf(target).filename().native();
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = entry->path().filename().native();
            struct stat info {};
            if (SameIgnoringCase(name, backup) && ::lstat(entry->path().c_str(), &info) == 0 &&
                S_ISREG(info.st_mode) && (name != backup || !IsOwnBackup(info)))
                return target.parent_path() / name;
        }
        return std::nullopt;
    }

    void RemoveStaleTemporaries(const fs::path& folder, std::string_view prefix) override {
        if (!swept_.insert(folder).second) return;
        DIR* listing = OpenListing(folder);
        if (listing == nullptr) return;
        while (const dirent* entry = ::readdir(listing))
            if (IsUniqueName(entry->d_name, prefix)) RemoveIfStale(::dirfd(listing), entry->d_name);
        ::closedir(listing);
    }

    void SyncFolder(const fs::path& folder) override { FolderSyncError(folder); }

    void RequireFolderSynced(const fs::path& folder) override {
        if (const int error = FolderSyncError(folder)) Fail(Step::Write, folder, error);
    }

    std::unique_ptr<SaveLock> LockForSave(File& file, const fs::path& target, const FileIdentity&,
                                          std::chrono::milliseconds wait) override {
        Posix(file).Forget();  // what it was before the wait tells nothing
        LockExclusively(Posix(file).Descriptor(), target, wait);
        return std::make_unique<FileLock>();
    }

    std::optional<Mount> MountOf(const fs::path& path) override {
        const Place place = PlaceOf(path);
        struct statx info {};
        if (::statx(place.at, place.Name(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0 ||
            (info.stx_mask & STATX_MNT_ID) == 0)
            return std::nullopt;
        std::ifstream table("/proc/self/mountinfo");
        const std::string id = std::to_string(info.stx_mnt_id);
        for (std::string line; std::getline(table, line);) {
            const auto fields = MountFields(line);
            if (fields && (*fields)[0] == id)
                return Mount{Unescaped((*fields)[4]), Unescaped((*fields)[3])};
        }
        return std::nullopt;
    }

    std::shared_ptr<HeldFolder> HoldFolder(const fs::path& folder, const fs::path& standIn) override {
        const std::string key = FolderKey(folder);
        if (auto held = Held().Find(key)) return std::make_shared<PosixHeldFolder>(std::move(held));
        auto opened = std::make_shared<const Descriptor>(OpenTrustedFolder(key, standIn));
        Held().Keep(key, opened);
        return std::make_shared<PosixHeldFolder>(std::move(opened));
    }

    // One another user owns or can write in is none: what it keeps (a
    // copy of the file's bytes, to be put back) would be theirs to read or
    // alter, and one of theirs would block the file.
    // Judged once for each base the environment names: every load asks.
    fs::path StateFolder() override {
        const fs::path base = StateBase();
        if (!stateFolder_ || stateFolder_->first != base)
            stateFolder_.emplace(base, UsableStateFolder(base));
        return stateFolder_->second;
    }

    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::now();
    }

private:
    // Where the file `path` names lies, to be looked at and opened without
    // following a link: a trusted link in its last part, to be followed, is
    // resolved here and the file taken in the folder it leads to, so a link
    // swapped in meanwhile fails the open rather than being followed.
    Place FilePlace(const fs::path& path, Links links) {
        Place place = PlaceOf(path);
        if (links == Links::DoNotFollow || Inspect(path) != EntryKind::Symlink) {
            // A held folder was walked already.
            if (place.folder == nullptr) WalkTrusted(path, false);
            return place;
        }
        const fs::path resolved = WalkTrusted(path, true);
        auto folder = std::make_shared<const Descriptor>(
            OpenTrustedFolder(FolderKey(resolved.parent_path()), path));
        const int at = folder->Get();
        return {std::move(folder), at, resolved.filename().native()};
    }

    // Opens the file at `path`, looked at first into `before`, so that a
    // device, a FIFO or a folder is never opened: opening some devices acts
    // on them.
    std::unique_ptr<PosixFile> Open(const fs::path& path, Access access, Links links,
                                    struct statx& before) {
        const Place place = FilePlace(path, links);
        if (!StatxOf(place.at, place.Name(), AT_SYMLINK_NOFOLLOW, before))
            Fail(Step::Open, path, errno);
        if (S_ISLNK(before.stx_mode)) throw Failure(FailureKind::BecameSymlink, path);
        RequireRegular(before.stx_mode, path);
        if (access == Access::ReadWrite && (before.stx_mode & S_IWUSR) == 0)
            throw Failure(FailureKind::ReadOnly, path);
        const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK |
                          O_NOFOLLOW | O_CLOEXEC;
        const int fd = ::openat(place.at, place.Name(), flags);
        if (fd < 0) {
            const int error = errno;
            if (error == EPERM && access == Access::ReadWrite) RequireNotLocked(place, path);
            // A file that may be read but not written is told as unwritable.
            Fail(access == Access::Read ? Step::Open : Step::Write, path, error);
        }
        auto file = std::make_unique<PosixFile>(fd, path, PosixFile::Kind::Data);
        // Swapped between the look and the open.
        RequireRegular(file->Look().stx_mode, path);
        return file;
    }

    // A save holds its file locked while it writes it, and lets go when it
    // closes it, just before the rename: only a file written a while ago is
    // surely one a stopped save left.
    static constexpr time_t kStaleAfterSeconds = 60;

    // Looked at through the entry itself, opened: in a shared folder anyone
    // may put a file, or a link, at such a name.
    static void RemoveIfStale(int folder, const char* name) {
        const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            opened.st_mtime + kStaleAfterSeconds < ::time(nullptr) && IsSignedAs(fd, name) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, name, 0);
        ::close(fd);
    }

    static bool IsSignedAs(int fd, std::string_view name) {
        char sign[NAME_MAX + 1];
        const ssize_t size = ::fgetxattr(fd, kTemporarySign, sign, sizeof sign);
        return size >= 0 && std::string_view(sign, static_cast<std::size_t>(size)) == name;
    }

    std::set<fs::path> swept_;
    std::optional<std::pair<fs::path, fs::path>> stateFolder_;  // the base, and its folder
    std::mutex overlaysMutex_;
    std::map<fs::path, bool> overlayFolders_;
};

}  // namespace

FileSystem& NativeFileSystem() {
    static PosixFileSystem system;
    return system;
}

}  // namespace correction::os
