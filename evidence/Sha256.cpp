#include "evidence/Sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

CSha256::CSha256() : m_pContext(av_sha_alloc())
{
    if (m_pContext)
        av_sha_init(m_pContext, 256);
}

CSha256::~CSha256() { av_free(m_pContext); }

void CSha256::Update(const void* data, std::size_t length)
{
    if (m_pContext && length)
        av_sha_update(m_pContext, static_cast<const std::uint8_t*>(data), length);
}

std::string CSha256::FinalHex()
{
    if (!m_pContext)
        return {};
    std::uint8_t digest[32];
    av_sha_final(m_pContext, digest);
    av_sha_init(m_pContext, 256);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error, const std::atomic<bool>* cancel,
                  std::atomic<std::int64_t>* bytesDone)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    CSha256 sha;
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        if (cancel && cancel->load()) {
            *error = "cancelled";
            return false;
        }
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        sha.Update(block.data(), got);
        if (bytesDone)
            *bytesDone += static_cast<std::int64_t>(got);
        if (got < block.size())
            break;
    }
    if (std::ferror(file.get())) {
        *error = path + ": read error";
        return false;
    }
    *hex = sha.FinalHex();
    return !hex->empty();
}
