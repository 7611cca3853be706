/*
 * Keeps files in memory as a map from path to a shared Node, with the known folders in a set
 * beside it. A path is only a name: hard links are two entries for one Node, renames move entries,
 * and an open MemoryFile holds the Node itself, so it goes on working after its name is removed or
 * replaced. Changes are stamped from one clock that moves only when something is touched, which
 * makes file identities repeatable. Nodes point at that clock, so the system must outlive any open
 * file that is written to.
 */
#include "MemoryFileSystem.h"

#include "correction/Failure.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace testing_support {

namespace os = correction::os;
using correction::Failure;
using correction::Step;

// `names` must equal the number of entries in files_ that hold this node. `written` follows the
// content, while `changed` also moves for marks, links and renames.
struct MemoryFileSystem::Node {
    std::string bytes;
    std::uint64_t file = 0;
    std::size_t names = 0;
    std::int64_t* clock = nullptr;
    std::int64_t written = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;
    std::optional<std::string> mark;

    // Moves the shared clock on by 1'000 ns and then takes its value, so two touches do not get
    // the same stamp, even on different files.
    void Touch() { changed = *clock += 1'000; }
    void Write() {
        Touch();
        written = changed;
    }
    os::FileIdentity Identity() const {
        constexpr std::int64_t kSecond = 1'000'000'000;
        // The stamp is split into whole seconds and the rest: 1'700'000'000'000'001'001 becomes
        // 1'700'000'000 s and 1'001 ns.
        return {.volume = 1,
                .file = file,
                .size = bytes.size(),
                .writeSeconds = written / kSecond,
                .writeNanoseconds = written % kSecond,
                .changeSeconds = changed / kSecond,
                .changeNanoseconds = changed % kSecond};
    }
};

namespace {

class MemoryFile final : public os::File {
public:
    // The read limit is copied when the file is opened; changing largestRead later does not affect
    // files already open.
    MemoryFile(std::shared_ptr<MemoryFileSystem::Node> node, std::size_t largestRead)
        : node_(std::move(node)), largestRead_(largestRead) {}

    os::FileIdentity Identity() override { return node_->Identity(); }
    std::uint64_t LinkCount() override { return node_->names; }
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override {
        // Also keeps copy from throwing, which it does for an offset beyond the end.
        if (offset >= node_->bytes.size()) return 0;
        // With a limit of 4, a request for 10 bytes gives at most 4, so callers have to loop. 0
        // means no limit.
        if (largestRead_ > 0) size = std::min(size, largestRead_);
        return node_->bytes.copy(into, size, static_cast<std::size_t>(offset));
    }
    void WriteAt(std::uint64_t offset, std::string_view bytes) override {
        const auto at = static_cast<std::size_t>(offset);
        // A write past the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file
        // make it 7 long, with zeros at 3 and 4.
        if (node_->bytes.size() < at + bytes.size()) node_->bytes.resize(at + bytes.size());
        node_->bytes.replace(at, bytes.size(), bytes);
        node_->Write();
    }
    void Truncate(std::uint64_t size) override {
        node_->bytes.resize(static_cast<std::size_t>(size));
        node_->Write();
    }
    void Reserve(std::uint64_t) override {}
    void Sync() override {}
    void SetWriteTime(const os::FileIdentity& identity) override {
        node_->written = identity.writeSeconds * 1'000'000'000 + identity.writeNanoseconds;
        // The write time can be set back, but the change time still moves on, so the identity
        // shows that the file was touched.
        node_->Touch();
    }
    void Close() override {}
    bool WriteMark(std::string_view mark) override {
        // The mark belongs to the node, so it follows the file through renames and exchanges.
        // Touch leaves the write time alone.
        node_->mark = std::string(mark);
        node_->Touch();
        return true;
    }
    std::optional<std::string> ReadMark() override { return node_->mark; }
    void RemoveMark() override {
        node_->mark.reset();
        node_->Touch();
    }

private:
    std::shared_ptr<MemoryFileSystem::Node> node_;
    std::size_t largestRead_;
};

}  // namespace

// Starts 1 ns past a whole second; the steps of 1'000 in Touch keep that last digit.
MemoryFileSystem::MemoryFileSystem() : clock_(std::int64_t{1'700'000'000} * 1'000'000'000 + 1) {}

// The clock must be set before Write, which reads through it. File numbers go up and are not
// reused here, and `names` stays 0 until the caller enters the node in files_.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewNode() {
    auto node = std::make_shared<Node>();
    node->file = nextFile_++;
    node->clock = &clock_;
    node->Write();
    return node;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::At(const Path& path) const {
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second;
}

void MemoryFileSystem::Put(const Path& path, std::string_view bytes) {
    CreateFolders(path.parent_path());
    // An existing file is replaced, not overwritten: open files and other links keep the old
    // bytes, and the path gets a new file number.
    if (At(path) != nullptr) Remove(path);
    auto node = NewNode();
    node->bytes = bytes;
    node->names = 1;
    files_[path] = std::move(node);
}

void MemoryFileSystem::Link(const Path& existing, const Path& name) {
    auto node = At(existing);
    if (node == nullptr || At(name) != nullptr) throw std::invalid_argument("cannot link");
    ++node->names;
    node->Touch();
    files_[name] = std::move(node);
}

// Changes the bytes without a Touch, so the identity stays the same although the content differs.
// The size is part of the identity, hence the demand for equal length.
void MemoryFileSystem::Scribble(const Path& path, std::string_view bytes) {
    const auto node = At(path);
    if (node == nullptr || node->bytes.size() != bytes.size())
        throw std::invalid_argument("cannot scribble on " + path.string());
    node->bytes = bytes;
}

std::string MemoryFileSystem::Bytes(const Path& path) const {
    const auto node = At(path);
    if (node == nullptr) throw std::out_of_range("no file " + path.string());
    return node->bytes;
}

std::vector<MemoryFileSystem::Path> MemoryFileSystem::Names() const {
    std::vector<Path> names;
    for (const auto& entry : files_) names.push_back(entry.first);
    return names;
}

os::EntryKind MemoryFileSystem::Inspect(const Path& path) {
    if (At(path) != nullptr) return os::EntryKind::Regular;
    return folders_.contains(path) ? os::EntryKind::Folder : os::EntryKind::Missing;
}

void MemoryFileSystem::RequireListable(const Path& folder) {
    if (!folders_.contains(folder)) throw Failure::Refused(Step::List, folder, ENOENT);
}

std::vector<MemoryFileSystem::Path> MemoryFileSystem::ListFolder(const Path& folder) {
    std::vector<Path> names;
    // Gives bare names of files directly in the folder, without subfolders. An unknown folder
    // gives an empty list; RequireListable is the call that throws for it.
    for (const auto& entry : files_)
        if (entry.first.parent_path() == folder) names.push_back(entry.first.filename());
    return names;
}

std::unique_ptr<os::File> MemoryFileSystem::OpenRegular(const Path& path, os::Access, os::Links) {
    auto node = At(path);
    if (node == nullptr) throw Failure::Refused(Step::Open, path, ENOENT);
    return std::make_unique<MemoryFile>(std::move(node), largestRead);
}

std::unique_ptr<os::File> MemoryFileSystem::CreateUnique(const Path& folder,
                                                         std::string_view prefix, const Path&,
                                                         Path& created) {
    // Starts at the next file number and moves past taken names: with 7 next, it tries prefix7,
    // then prefix8.
    for (std::uint64_t n = nextFile_;; ++n) {
        created = folder / (std::string(prefix) + std::to_string(n));
        if (At(created) == nullptr) break;
    }
    return CreateExclusive(created);
}

std::unique_ptr<os::File> MemoryFileSystem::CreateExclusive(const Path& path) {
    if (At(path) != nullptr) throw Failure::Refused(Step::Create, path, EEXIST);
    auto node = NewNode();
    node->names = 1;
    files_[path] = node;
    return std::make_unique<MemoryFile>(std::move(node), largestRead);
}

void MemoryFileSystem::CreateFolders(const Path& path) {
    // Stops at the first folder already known, since its parents were added along with it. For
    // /a/b it adds /a/b, /a and /; the parent of / is / again, which ends the loop.
    for (Path folder = path; !folder.empty() && folders_.insert(folder).second;)
        folder = folder.parent_path();
}

std::optional<os::FileIdentity> MemoryFileSystem::IdentityAt(const Path& path) {
    const auto node = At(path);
    if (node == nullptr) return std::nullopt;
    return node->Identity();
}

MemoryFileSystem::Exchanged MemoryFileSystem::Exchange(const Path& replacement,
                                                       const Path& target) {
    // operator[] adds an empty entry for a missing path. Those are erased again below, or Names
    // would list files that do not exist.
    auto& one = files_[replacement];
    auto& other = files_[target];
    if (one == nullptr || other == nullptr) {
        if (one == nullptr) files_.erase(replacement);
        if (other == nullptr) files_.erase(target);
        return Exchanged::Missing;
    }
    // The nodes trade places, not their bytes, so each file number moves with its content and the
    // name counts stay right.
    std::swap(one, other);
    one->Touch();
    other->Touch();
    return Exchanged::Done;
}

bool MemoryFileSystem::Replace(const Path& replacement, const Path& target) {
    auto node = At(replacement);
    // Checked before the target is removed, so a missing replacement leaves the target in place.
    if (node == nullptr) throw Failure::Refused(Step::Replace, replacement, ENOENT);
    if (At(target) != nullptr) Remove(target);
    files_.erase(replacement);
    node->Touch();
    files_[target] = std::move(node);
    return true;
}

bool MemoryFileSystem::RenameNoReplace(const Path& from, const Path& to) {
    // A taken target is reported first, even when `from` does not exist either.
    if (At(to) != nullptr) return false;
    auto node = At(from);
    if (node == nullptr) throw Failure::Refused(Step::Replace, from, ENOENT);
    files_.erase(from);
    node->Touch();
    files_[to] = std::move(node);
    return true;
}

void MemoryFileSystem::Remove(const Path& path) {
    const auto found = files_.find(path);
    if (found == files_.end()) return;  // as the systems do: nothing to remove is no failure
    // An open file still holds the node after its last name goes, and its LinkCount then gives 0.
    --found->second->names;
    found->second->Touch();
    files_.erase(found);
}

std::unique_ptr<os::SaveLock> MemoryFileSystem::LockForSave(os::File&, const Path&,
                                                            const os::FileIdentity&,
                                                            std::chrono::milliseconds) {
    // Granted at once, without looking at the file, the identity or the wait.
    return std::make_unique<os::SaveLock>();
}

}  // namespace testing_support
