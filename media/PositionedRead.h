// Whole reads at a file position that leave the file's own offset alone (pread), for the walks
// that read chunk headers and text records between the pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

// Reads exactly length bytes at position; false at the end of the file or on an error.
inline bool ReadFileAt(int fd, std::int64_t position, void* buffer, std::size_t length)
{
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(position));
        if (got <= 0)
            return false;
        out += got;
        position += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}
