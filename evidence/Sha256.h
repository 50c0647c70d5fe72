// SHA-256 of byte streams and of whole files, so that an export can be checked against the card.
// Uses the processor's SHA instructions where it has them (a recording is hashed at the speed it
// is read), the portable rounds elsewhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CSha256 {
public:
    CSha256() { Reset(); }

    void Update(const void* data, std::size_t length);
    // The digest as 64 lower-case hex digits; the object starts over afterwards.
    std::string FinalHex();

    // Whether the SHA instructions are used; tests turn them off to check the portable rounds.
    static bool HasHardware();
    static void UseHardware(bool use);

private:
    void Reset();
    void Blocks(const std::uint8_t* data, std::size_t count);

    std::uint32_t m_nState[8];
    std::uint8_t m_block[64];
    std::size_t m_nBlockUsed = 0;
    std::uint64_t m_llLength = 0;
};

// The SHA-256 of a whole file. bytesDone (when given) grows as the file is read; a set cancel
// flag stops the reading. False with a reason in error when the file cannot be read or the
// reading was cancelled.
bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error,
                  const std::atomic<bool>* cancel = nullptr, std::atomic<std::int64_t>* bytesDone = nullptr);
