// SHA-256 of byte streams and of whole files, so that an export can be checked against the card.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct AVSHA;

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    void Update(const void* data, std::size_t length);
    // The digest as 64 lower-case hex digits; the object starts over afterwards.
    std::string FinalHex();

private:
    AVSHA* m_pContext = nullptr;
};

// The SHA-256 of a whole file. bytesDone (when given) grows as the file is read; a set cancel
// flag stops the reading. False with a reason in error when the file cannot be read or the
// reading was cancelled.
bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error,
                  const std::atomic<bool>* cancel = nullptr, std::atomic<std::int64_t>* bytesDone = nullptr);
