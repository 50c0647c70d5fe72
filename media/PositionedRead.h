// Whole reads at a file position that leave the file's own offset alone (pread), for the walks
// that read chunk headers and text records between the pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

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

// One read of a batch: m_bRead tells whether all m_nLength bytes arrived.
struct CFileSpan {
    std::int64_t m_llPosition = 0;
    std::size_t m_nLength = 0;
    char* m_pBuffer = nullptr;
    bool m_bRead = false;
    int m_nFd = -1; // the file read; -1: the one the batch is read from

    int FileOr(int fd) const { return m_nFd >= 0 ? m_nFd : fd; }
};

// Reads many scattered spans of a file in a few system calls: the kernel's asynchronous reads take
// a batch per call (for pages in the cache they are done within it), where a system call costs
// more than the copy of a small record. Where they are not available (disabled, no slots left),
// one pread each. The spans may each name a file of their own (m_nFd). Safe to call from several
// threads at once.
void ReadFileSpans(int fd, std::vector<CFileSpan>* spans);
