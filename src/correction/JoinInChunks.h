// Joins lines into CR LF text a chunk at a time, for the writers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace correction {

inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;
inline constexpr std::string_view kLineEnd = "\r\n";

// Hands `sink` the text of `count` lines, each followed by CR LF, in pieces
// of about kChunkSize. `lineAt(i)` gives line i; a line of kChunkSize or
// more is handed on as it is, not copied.
template <typename LineAt, typename Sink>
void JoinInChunks(std::size_t count, LineAt&& lineAt, Sink&& sink) {
    std::string chunk;
    chunk.reserve(kChunkSize + kLineEnd.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = lineAt(i);
        if (chunk.size() + line.size() + kLineEnd.size() > kChunkSize && !chunk.empty()) {
            sink(std::string_view(chunk));
            chunk.clear();
        }
        if (line.size() >= kChunkSize)
            sink(line);
        else
            chunk.append(line);
        chunk.append(kLineEnd);
    }
    if (!chunk.empty()) sink(std::string_view(chunk));
}

}  // namespace correction
