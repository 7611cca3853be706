// The file system seam on POSIX systems (Linux first).
#include "correction/os/FileSystem.h"
#include "correction/os/Names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace correction::os {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, const fs::path& path, int error) {
    throw DataFileError(std::string(what) + " " + Quoted(path) + ": " + std::strerror(error));
}

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

void RequireRegular(const struct stat& info, const fs::path& path) {
    if (S_ISDIR(info.st_mode)) throw DataFileError(Quoted(path) + " is a folder, not a data file");
    if (!S_ISREG(info.st_mode)) throw DataFileError(Quoted(path) + " is not a regular file");
}

// A symlink is followed only when it is ours or that of the folder it sits
// in: in a folder others may write to, anyone could otherwise plant a link
// that makes us rewrite a file of our own outside it (the rule the kernel
// keeps for sticky world-writable folders, kept for every folder).
void RequireTrustedSymlink(const fs::path& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
    if (link.st_uid == ::geteuid()) return;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    struct stat holder {};
    if (::stat(folder.c_str(), &holder) == 0 && holder.st_uid == link.st_uid) return;
    throw DataFileError(Quoted(path) +
                        " is a symbolic link made by another user; it is not followed");
}

class PosixFile final : public File {
public:
    PosixFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    int Descriptor() const { return fd_; }
    const fs::path& Path() const { return path_; }

    struct stat Stat() {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) Fail("Cannot examine", path_, errno);
        return info;
    }
    FileIdentity Identity() override { return IdentityOf(Stat()); }
    std::uint64_t LinkCount() override { return static_cast<std::uint64_t>(Stat().st_nlink); }

    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count =
                ::pread(fd_, into + done, size - done, static_cast<off_t>(offset + done));
            if (count < 0) {
                if (errno == EINTR) continue;
                Fail("Cannot read", path_, errno);
            }
            if (count == 0) break;
            done += static_cast<std::size_t>(count);
        }
        return done;
    }
    void WriteAt(std::uint64_t offset, std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written =
                ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR) continue;
                Fail("Cannot write", path_, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        }
    }
    void Truncate(std::uint64_t size) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("Cannot write", path_, errno);
    }
    void Reserve(std::uint64_t size) override {
        const auto now = static_cast<std::uint64_t>(Stat().st_size);
        if (size <= now) return;
        // KEEP_SIZE: the file shows no claimed bytes if we stop here.
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(now),
                        static_cast<off_t>(size - now)) == 0)
            return;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return;
        Fail("Cannot write", path_, errno);
    }
    void Sync() override {
        if (::fsync(fd_) != 0) Fail("Cannot write", path_, errno);
    }
    void SetWriteTime(const FileIdentity& identity) override {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(identity.writeSeconds),
                                    static_cast<long>(identity.writeNanoseconds)}};
        if (::futimens(fd_, times) != 0) Fail("Cannot write", path_, errno);
    }
    void Close() override {
        const int result = ::close(fd_);
        fd_ = -1;
        if (result != 0) Fail("Cannot write", path_, errno);
    }

private:
    int fd_;
    fs::path path_;
};

PosixFile& Posix(File& file) {
    return static_cast<PosixFile&>(file);
}

// Names and values of every extended attribute that can be read; ACLs are
// among them as system.posix_acl_*.
std::vector<std::pair<std::string, std::string>> Attributes(int fd) {
    std::vector<std::pair<std::string, std::string>> result;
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

class FolderLock final : public SaveLock {
public:
    explicit FolderLock(int fd) : fd_(fd) {}
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() override { ::close(fd_); }

private:
    int fd_;
};

// Another save holds the lock for as long as it writes one file; anyone who
// can read the folder can take it too, and hold it for ever.
constexpr auto kLockWait = std::chrono::seconds(5);

// Waits until the lock is ours, for a while only, so that a lock never let
// go cannot freeze the save (or a Ctrl-C meant to stop it).
void LockExclusively(int fd, const fs::path& locked, const fs::path& target) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) Fail("Cannot lock", locked, errno);
        if (std::chrono::steady_clock::now() >= deadline)
            throw DataFileError("Cannot save " + Quoted(target) +
                                ": another program has held the lock on " + Quoted(locked) +
                                " for " + std::to_string(kLockWait.count()) +
                                " seconds; nothing was written. Try again when it is done.");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class PosixFileSystem final : public FileSystem {
public:
    EntryKind Inspect(const fs::path& path) override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
            Fail("Cannot examine", path, errno);
        }
        if (S_ISLNK(info.st_mode)) return EntryKind::Symlink;
        if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
        if (S_ISREG(info.st_mode)) return EntryKind::Regular;
        return EntryKind::Other;
    }

    fs::path Resolve(const fs::path& path) override {
        RequireTrustedSymlink(path);
        fs::path current = path;
        // A link whose target is missing resolves to that target, so that
        // creating it keeps the link; the bound stops a loop of links.
        for (int hops = 0; hops < 40; ++hops) {
            if (char* resolved = ::realpath(current.c_str(), nullptr)) {
                fs::path result(resolved);
                std::free(resolved);
                return result;
            }
            std::error_code error;
            const fs::path next = fs::read_symlink(current, error);
            if (error) return current;
            current = (current.parent_path() / next).lexically_normal();
        }
        return current;
    }

    std::unique_ptr<File> OpenRegular(const fs::path& path, Access access, Links links) override {
        // Looked at first, so that a device, a FIFO or a folder is never
        // opened: opening some devices acts on them.
        if (links == Links::Follow) RequireTrustedSymlink(path);
        struct stat before {};
        const int looked =
            links == Links::Follow ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before);
        if (looked != 0) Fail("Cannot open", path, errno);
        if (S_ISLNK(before.st_mode))
            throw DataFileError(Quoted(path) + " has become a symbolic link since it was opened");
        RequireRegular(before, path);
        if (access == Access::ReadWrite && (before.st_mode & S_IWUSR) == 0)
            throw DataFileError(Quoted(path) + " is read-only");
        int flags =
            (access == Access::Read ? O_RDONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
        if (links == Links::DoNotFollow) flags |= O_NOFOLLOW;
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0) Fail("Cannot open", path, errno);
        auto file = std::make_unique<PosixFile>(fd, path);
        RequireRegular(file->Stat(), path);  // swapped between the look and the open
        return file;
    }

    std::unique_ptr<File> CreateUnique(const fs::path& folder, std::string_view prefix,
                                       const fs::path& standIn, fs::path& created) override {
        std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) return nullptr;
            Fail("Cannot write", standIn, errno);
        }
        created = pattern;
        return std::make_unique<PosixFile>(fd, standIn);
    }

    std::unique_ptr<File> CreateExclusive(const fs::path& path) override {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) return nullptr;
            Fail("Cannot create", path, errno);
        }
        return std::make_unique<PosixFile>(fd, path);
    }

    void CreateFolders(const fs::path& path) override {
        fs::path partial;
        for (const fs::path& part : path) {
            partial /= part;
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                Fail("Cannot create the folder", partial, errno);
        }
    }

    bool CarryAttributes(File& from, File& to) override {
        const int source = Posix(from).Descriptor();
        const int target = Posix(to).Descriptor();
        const struct stat original = Posix(from).Stat();
        // Judged against what the new file actually got: a setgid folder or
        // a default ACL gives it a group or an ACL of the folder's.
        const struct stat fresh = Posix(to).Stat();
        if ((fresh.st_uid != original.st_uid || fresh.st_gid != original.st_gid) &&
            ::fchown(target, original.st_uid, original.st_gid) != 0)
            return false;
        if (::fchmod(target, original.st_mode & 07777) != 0) return false;
        const auto wanted = Attributes(source);
        for (const auto& [name, value] : Attributes(target)) {
            bool keep = false;
            for (const auto& kept : wanted) keep = keep || kept.first == name;
            if (!keep && ::fremovexattr(target, name.c_str()) != 0) return false;
        }
        for (const auto& [name, value] : wanted) {
            if (::fsetxattr(target, name.c_str(), value.data(), value.size(), 0) != 0) return false;
        }
        // Setting an ACL can change the permission bits; they must match.
        return (Posix(to).Stat().st_mode & 07777) == (original.st_mode & 07777);
    }

    void GiveDefaultPermissions(File& file) override {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(Posix(file).Descriptor(), 0666 & ~mask) != 0)
            Fail("Cannot write", Posix(file).Path(), errno);
    }

    bool Replace(const fs::path& replacement, const fs::path& target) override {
        if (::rename(replacement.c_str(), target.c_str()) == 0) return true;
        if (errno == EBUSY || errno == EXDEV) return false;
        Fail("Cannot replace", target, errno);
    }

    void Remove(const fs::path& path) override {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail("Cannot remove", path, errno);
    }

    void SyncFolder(const fs::path& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        ::fsync(fd);
        ::close(fd);
    }

    // The lock is taken on the file's folder, which a rename over the file
    // leaves in place and which every user who may save there can open; a
    // folder we cannot open gets a lock file of the user's own instead.
    std::unique_ptr<SaveLock> LockForSave(const fs::path& target,
                                          const FileIdentity& identity) override {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fs::path locked = folder;
        if (fd < 0) {
            const int folderError = errno;
            const fs::path own = StateFolder();
            if (own.empty()) Fail("Cannot lock", folder, folderError);
            CreateFolders(own);
            locked = own / ("lock-" + std::to_string(identity.volume) + "-" +
                            std::to_string(identity.file));
            fd = ::open(locked.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) Fail("Cannot lock", locked, errno);
        }
        auto lock = std::make_unique<FolderLock>(fd);
        LockExclusively(fd, locked, target);
        return lock;
    }

    fs::path StateFolder() override {
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state != nullptr && *state == '/') return fs::path(state) / "tullor-names";
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home != '/') return {};
        return fs::path(home) / ".local" / "state" / "tullor-names";
    }
};

}  // namespace

FileSystem& NativeFileSystem() {
    static PosixFileSystem system;
    return system;
}

}  // namespace correction::os
