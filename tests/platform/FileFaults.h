#pragma once
// Fails the next file replace (platform/ProfileFile.h) at one step, through its seam: a write
// after part of the new contents, the flush, or the rename. Only files whose path starts with
// m_strOnly fail (all when empty).
#include "platform/ProfileFile.h"

#include <cerrno>
#include <string>
#include <unistd.h>

struct CFault {
    const char* name;
    enum { Write, Sync, Rename, LaterRenames } step;
    double keep; // share of the new contents written before the write fails
};

class CFaultyCalls {
public:
    explicit CFaultyCalls(const CFault& fault, std::string only = std::string()) : m_strOnly(std::move(only))
    {
        CFileCalls calls;
        switch (fault.step) {
        case CFault::Write:
            calls.write = [this, fault](int fd, const void* data, size_t size) -> ssize_t {
                if (!Targeted(fd))
                    return ::write(fd, data, size);
                if (m_bFailed) {
                    errno = EIO;
                    return -1;
                }
                m_bFailed = true; // the next write fails
                const auto part = static_cast<size_t>(static_cast<double>(size) * fault.keep);
                if (part == 0) {
                    errno = EIO;
                    return -1;
                }
                return ::write(fd, data, part);
            };
            break;
        case CFault::Sync:
            calls.fsync = [this](int fd) {
                if (!Targeted(fd))
                    return ::fsync(fd);
                errno = EIO;
                return -1;
            };
            break;
        case CFault::Rename:
        case CFault::LaterRenames:
            calls.rename = [this, fault](const char* from, const char* to) {
                if (std::string(to).rfind(m_strOnly, 0) != 0)
                    return ::rename(from, to);
                if (fault.step == CFault::LaterRenames && m_nRenames++ == 0)
                    return ::rename(from, to); // the first one passes
                errno = EROFS;
                return -1;
            };
            break;
        }
        SetFileCallsForTest(calls);
    }
    ~CFaultyCalls() { SetFileCallsForTest({}); }
    CFaultyCalls(const CFaultyCalls&) = delete;
    CFaultyCalls& operator=(const CFaultyCalls&) = delete;

private:
    bool Targeted(int fd) const
    {
        if (m_strOnly.empty())
            return true;
        char target[4096];
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        return length > 0 && std::string(target, static_cast<size_t>(length)).rfind(m_strOnly, 0) == 0;
    }

    std::string m_strOnly;
    bool m_bFailed = false;
    int m_nRenames = 0;
};
