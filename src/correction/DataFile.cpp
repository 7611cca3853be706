#include "correction/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace correction {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::string_view kLineEnd = "\r\n";

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
    throw DataFileError(what + " " + Quoted(path) + ": " + std::strerror(error));
}

void RequirePath(const fs::path& path) {
    if (path.empty()) throw DataFileError("No data file is open");
}

void RequireRegularFile(const struct stat& info, const fs::path& path) {
    if (S_ISDIR(info.st_mode)) throw DataFileError(Quoted(path) + " is a folder, not a data file");
    if (!S_ISREG(info.st_mode)) throw DataFileError(Quoted(path) + " is not a regular file");
}

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing reports the last deferred write error, so a save checks it.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Splits bytes into lines as they arrive, so a large file never has to sit
// in memory as one block beside its lines.
class LineSplitter {
public:
    explicit LineSplitter(std::vector<std::string>& lines) : lines_(lines) {}

    void Feed(std::string_view bytes) {
        if (bytes.empty()) return;
        const char* const end = bytes.data() + bytes.size();
        const char* start = bytes.data();
        if (crEndedLastChunk_ && *start == '\n') ++start;
        crEndedLastChunk_ = false;
        // The next CR and the next LF, each found by memchr: far faster than
        // testing every byte for both.
        const char* cr = Find(start, end, '\r');
        const char* lf = Find(start, end, '\n');
        while (cr != end || lf != end) {
            const char* const ending = cr < lf ? cr : lf;
            EndLine(start, ending);
            start = ending + 1;
            if (ending == cr) {
                if (start == end)
                    crEndedLastChunk_ = true;
                else if (*start == '\n')
                    ++start;
            }
            if (cr < start) cr = Find(start, end, '\r');
            if (lf < start) lf = Find(start, end, '\n');
        }
        partial_.append(start, end);
    }

    void Finish() {
        if (!partial_.empty()) lines_.push_back(std::move(partial_));
        partial_.clear();
    }

private:
    static const char* Find(const char* from, const char* end, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    }

    // Ends the line whose last bytes are [from, to); the common case, a line
    // lying whole in one chunk, is built straight from the chunk.
    void EndLine(const char* from, const char* to) {
        if (partial_.empty()) {
            lines_.emplace_back(from, to);
            return;
        }
        partial_.append(from, to);
        lines_.push_back(std::move(partial_));
        partial_.clear();
    }

    std::vector<std::string>& lines_;
    std::string partial_;
    bool crEndedLastChunk_ = false;
};

// Joins lines into CR LF text a chunk at a time and hands each chunk on.
template <typename Sink>
void ForEachChunk(const std::vector<std::string>& lines, Sink&& sink) {
    std::string chunk;
    chunk.reserve(kChunkSize + kLineEnd.size());
    for (const std::string& line : lines) {
        if (chunk.size() + line.size() + kLineEnd.size() > kChunkSize && !chunk.empty()) {
            sink(std::string_view(chunk));
            chunk.clear();
        }
        if (line.size() >= kChunkSize) {
            sink(std::string_view(line));
        } else {
            chunk.append(line);
        }
        chunk.append(kLineEnd);
    }
    if (!chunk.empty()) sink(std::string_view(chunk));
}

void WriteAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void WriteLines(int fd, const std::vector<std::string>& lines, const fs::path& path) {
    ForEachChunk(lines, [&](std::string_view chunk) { WriteAll(fd, chunk, path); });
}

bool IsReadOnly(const struct stat& info, const fs::path& path) {
    return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// The file the path finally names: a symlink is followed so that the link
// itself survives the save. A dangling link stays as it is and is written
// through.
fs::path ResolveTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target;
}

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename stands; syncing is only extra safety
    ::fsync(fd);
    ::close(fd);
}

// The size of the lines once joined with CR LF.
std::size_t JoinedSize(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + kLineEnd.size();
    return size;
}

// Overwrites the file itself, where a temporary file cannot stand in for it.
// The room for the new content is claimed past the old end first, so that a
// full disk fails before a single old byte is overwritten.
void RewriteInPlace(const fs::path& path, const std::vector<std::string>& lines) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (file.get() < 0) Fail("Cannot write", path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) Fail("Cannot write", path, errno);
    const auto size = static_cast<off_t>(JoinedSize(lines));
    if (size > info.st_size) {
        if (const int error = ::posix_fallocate(file.get(), info.st_size, size - info.st_size)) {
            [[maybe_unused]] const int ignored = ::ftruncate(file.get(), info.st_size);
            Fail("Cannot write", path, error);
        }
    }
    WriteLines(file.get(), lines, path);
    if (::ftruncate(file.get(), size) != 0) Fail("Cannot write", path, errno);
    if (::fsync(file.get()) != 0) Fail("Cannot write", path, errno);
    if (file.Close() != 0) Fail("Cannot write", path, errno);
}

// Hands the temporary file the original's owner, group and permissions.
// Returns false when the owner or group cannot be kept.
bool TakeOverIdentity(int fd, const struct stat& original, const fs::path& target) {
    if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid()) &&
        ::fchown(fd, original.st_uid, original.st_gid) != 0)
        return false;
    if (::fchmod(fd, original.st_mode & 07777) != 0) Fail("Cannot write", target, errno);
    return true;
}

void GiveNewFileMode(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

// Writes beside the original and renames over it. Returns false, having
// changed nothing, when that cannot be done without changing who may use the
// file: the folder takes no new file from us, or the file's owner or group
// could not be kept.
bool ReplaceByRename(const fs::path& target, const struct stat* original,
                     const std::vector<std::string>& lines) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A short name of our own, so that a long file name cannot make it too long.
    std::string pattern = (folder / ".tullor-save-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
        Fail("Cannot write", target, errno);
    }
    const fs::path temporary = pattern;
    Descriptor file(fd);
    try {
        if (original == nullptr) {
            GiveNewFileMode(file.get());
        } else if (!TakeOverIdentity(file.get(), *original, target)) {
            ::unlink(temporary.c_str());
            return false;
        }
        WriteLines(file.get(), lines, target);
        if (::fsync(file.get()) != 0) Fail("Cannot write", target, errno);
        if (file.Close() != 0) Fail("Cannot write", target, errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0) Fail("Cannot replace", target, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace

std::vector<std::string> SplitDataText(std::string_view bytes) {
    std::vector<std::string> lines;
    LineSplitter splitter(lines);
    splitter.Feed(bytes);
    splitter.Finish();
    return lines;
}

std::string JoinDataText(const std::vector<std::string>& lines) {
    std::string text;
    text.reserve(JoinedSize(lines));
    for (const std::string& line : lines) text.append(line).append(kLineEnd);
    return text;
}

std::vector<std::string> ReadDataFile(const fs::path& path) {
    RequirePath(path);
    // Non-blocking open so that a FIFO named like a data file cannot hang us.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) Fail("Cannot open", path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) Fail("Cannot open", path, errno);
    RequireRegularFile(info, path);

    std::vector<std::string> lines;
    LineSplitter splitter(lines);
    std::string chunk(kChunkSize, '\0');
    off_t total = 0;
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read", path, errno);
        }
        if (count == 0) break;
        total += count;
        splitter.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    }
    splitter.Finish();
    // Lines of a file that another program was writing meanwhile would,
    // once saved, drop what it wrote: refuse them.
    struct stat after {};
    if (::fstat(file.get(), &after) != 0) Fail("Cannot read", path, errno);
    if (total != info.st_size || after.st_size != info.st_size ||
        after.st_mtim.tv_sec != info.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != info.st_mtim.tv_nsec)
        throw DataFileError(
            Quoted(path) +
            " changed while it was being read; try again when nothing else writes to it");
    return lines;
}

void WriteDataFile(const fs::path& path, const std::vector<std::string>& lines) {
    RequirePath(path);
    const fs::path target = ResolveTarget(path);
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) Fail("Cannot write", path, errno);
        // A dangling link is written through, so that it stays a link.
        std::error_code error;
        if (fs::is_symlink(path, error) || !ReplaceByRename(target, nullptr, lines))
            RewriteInPlace(target, lines);
        return;
    }
    RequireRegularFile(info, path);
    if (IsReadOnly(info, target)) throw DataFileError(Quoted(path) + " is read-only");
    // A rename would split a hard-linked file from its other names.
    if (info.st_nlink > 1 || !ReplaceByRename(target, &info, lines)) RewriteInPlace(target, lines);
}

}  // namespace correction
