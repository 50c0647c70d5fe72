// The pieces of a recording's chunk headers that the reader and the events scan's read-ahead both
// take apart: little-endian sizes, four-character ids, where the next chunk begins, and where a
// movie list whose size a camera left wrong really ends.
#pragma once

#include <cstdint>
#include <cstring>

namespace riff {

inline std::uint32_t LoadU32(const void* bytes)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

inline bool IsId(const char* id, const char* expected) { return std::memcmp(id, expected, 4) == 0; }

// The header of the chunk after the one whose header is at position: sizes are padded to even.
inline std::int64_t NextChunkAt(std::int64_t position, std::int64_t size)
{
    return position + 8 + ((size + 1) & ~std::int64_t(1));
}

// Where a movie list ends whose type field is at typeAt: a camera that lost power never filled in
// its size, so 0, or a size the file does not reach, means it runs to the end of the file.
inline std::int64_t MovieListEnd(std::int64_t typeAt, std::int64_t declaredSize, std::int64_t fileSize)
{
    return declaredSize == 0 || typeAt + declaredSize > fileSize ? fileSize : typeAt + declaredSize;
}

} // namespace riff
