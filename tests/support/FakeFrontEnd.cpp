/*
 * Plays the user's side of the dialogs: the choosers and the duplicate question record what they
 * were asked, then take the oldest answer from their queue or fall back to a default. No call
 * waits, so answers must be queued before the window asks.
 */
#include "FakeFrontEnd.h"

#include "correction/Encoding.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {
namespace {

// T is deduced from the queue alone, so a caller's `{}` becomes an empty optional.
template <typename T>
T TakeFront(std::deque<T>& answers, T fallback) {
    if (answers.empty()) return fallback;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

std::string Typed(char byte) {
    std::string typed;
    correction::AppendUtf8(typed, correction::ShownDataChar(byte, correction::TabShows::AsPicture));
    return typed;
}

void FakeFrontEnd::Tick(const std::filesystem::path& name) {
    const auto entry = std::find(files.begin(), files.end(), name);
    if (entry == files.end()) throw std::logic_error("no entry " + name.string());
    // `ticks` runs parallel to `files`, so the entry's offset is its index there.
    ticks[static_cast<std::size_t>(entry - files.begin())] = true;
}

std::optional<std::filesystem::path> FakeFrontEnd::ChooseFolder(
    const std::string& title, const std::filesystem::path& start) {
    lastFolderTitle = title;
    lastFolderStart = start;
    return TakeFront(folderAnswers, {});
}

std::optional<std::filesystem::path> FakeFrontEnd::ChooseDataFile(
    const behaviour::OpenFileRequest& request) {
    lastFileRequest = request;
    return TakeFront(fileAnswers, {});
}

std::string FakeFrontEnd::AskDuplicate(const std::string& name, char initial) {
    protocol.emplace_back("ask");
    // Copies `lines` now, as a later ShowLines replaces them.
    questions.push_back({name, initial, lines});
    return TakeFront(replies, Typed(initial));
}

bool FakeFrontEnd::ShowProgress(const behaviour::ProgressReport& report) {
    protocol.emplace_back("progress");
    progress.push_back(std::to_string(report.done) + "/" + std::to_string(report.total) + " " +
                       report.label + "; " + report.count);
    progressOpen = true;
    // With `cancelAt` 2, one file done gives true, two or more false.
    return !(cancelAt && report.done >= *cancelAt);
}

void FakeProgram::Open(const std::filesystem::path& file) {
    // Queued before the click, so that the answer is there when the dialog asks; older answers
    // still waiting are taken first.
    fileAnswers.push_back(file);
    window.Button3Click();
}

}  // namespace testing_support
