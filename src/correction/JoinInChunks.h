// Joins lines into CR LF text a chunk at a time, for the writers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace correction {

inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;
inline constexpr std::string_view kLineEnd = "\r\n";

// Hands `sink` the text of `count` lines, each followed by CR LF, in pieces
// of about kChunkSize. `lineAt(i)` gives line i; `edit(i, bytes)` may change
// the bytes of line i's copy (never its length) before they are handed on.
template <typename LineAt, typename Edit, typename Sink>
void JoinInChunks(std::size_t count, LineAt&& lineAt, Edit&& edit, Sink&& sink) {
    std::string chunk;
    chunk.reserve(kChunkSize + kLineEnd.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = lineAt(i);
        if (chunk.size() + line.size() + kLineEnd.size() > kChunkSize && !chunk.empty()) {
            sink(std::string_view(chunk));
            chunk.clear();
        }
        if (line.size() >= kChunkSize) {
            std::string copy(line);
            edit(i, copy.data());
            sink(std::string_view(copy));
        } else {
            const std::size_t at = chunk.size();
            chunk.append(line);
            edit(i, chunk.data() + at);
        }
        chunk.append(kLineEnd);
    }
    if (!chunk.empty()) sink(std::string_view(chunk));
}

}  // namespace correction
