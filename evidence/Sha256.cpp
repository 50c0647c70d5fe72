/*
 * Computes SHA-256 over a stream. Update buffers input into 64-byte blocks and hands whole blocks
 * to Blocks, which runs either the SHA-instruction rounds or the portable rounds on the shared
 * eight-word state. The choice comes from a process-wide flag that starts from a cached CPUID
 * check. FinalHex appends the padding and bit length through Update, prints the state as hex and
 * resets the object. Sha256OfFile drives one hasher over a file in 1 MiB reads, with an optional
 * cancel flag and progress counter.
 */
#include "evidence/Sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Only x86 builds compile the instruction path and the CPUID check; on other builds HasHardware
// always returns false.
#define QT350_SHA_X86 1
#endif

namespace {

// The 64 SHA-256 round constants: round t adds kRound[t], and the hardware path loads them four at
// a time.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1..31, because a shift by 32 is undefined; every call here passes a constant in
// that range.
inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Compresses count consecutive 64-byte blocks into state; a count of 0 leaves state unchanged.
void PortableBlocks(std::uint32_t state[8], const std::uint8_t* data, std::size_t count)
{
    for (; count--; data += 64) {
        std::uint32_t w[64];
        // The first 16 schedule words are the block read as big-endian 32-bit words.
        for (int t = 0; t < 16; ++t)
            w[t] = std::uint32_t(data[4 * t]) << 24 | std::uint32_t(data[4 * t + 1]) << 16 | std::uint32_t(data[4 * t + 2]) << 8 | data[4 * t + 3];
        // The other 48 words mix earlier ones; all sums wrap modulo 2^32 because the type is
        // unsigned.
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding the working variables back into the state chains this block to the next one.
        state[0] += a; state[1] += b; state[2] += c; state[3] += d;
        state[4] += e; state[5] += f; state[6] += g; state[7] += h;
    }
}

#ifdef QT350_SHA_X86
// The target attribute lets this compile without global SHA flags. It is reached only when
// g_bUseHardware is set, which requires CpuHasSha.
__attribute__((target("sha,sse4.1,ssse3"))) void HardwareBlocks(std::uint32_t state[8], const std::uint8_t* data, std::size_t count)
{
    // This shuffle mask reverses the bytes within each 32-bit lane, turning the big-endian message
    // words into native order.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    // Rearranges the eight words from m_nState order into the two register layouts the round
    // instruction works on. The end of the function undoes this, so m_nState keeps the portable
    // path's order and the two paths can alternate between calls.
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);
    for (; count--; data += 64) {
        // These are saved so they can be added back after the 64 rounds, as the portable path
        // does.
        const __m128i abef = state0, cdgh = state1;
        __m128i w[16];
        // Each pass does four rounds, two per round instruction, so 16 passes cover all 64.
        for (int i = 0; i < 16; ++i) {
            if (i < 4) {
                // Passes 0 to 3 load the block's 16 words, byte-swapped.
                w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
            } else {
                // Later passes extend the schedule from the previous four vectors; this is the
                // hardware form of the portable loop from t = 16.
                const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(w[i - 4], w[i - 3]), _mm_alignr_epi8(w[i - 1], w[i - 2], 4));
                w[i] = _mm_sha256msg2_epu32(sum, w[i - 1]);
            }
            __m128i message = _mm_add_epi32(w[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            // The second round instruction takes the two upper words of message, which this
            // shuffle moves down.
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

// Returns true only when CPUID leaf 1 reports SSE4.1 and SSSE3 and leaf 7 reports SHA, the sets
// HardwareBlocks is compiled for. A leaf the CPU lacks makes the call fail and gives false.
bool CpuHasSha()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}
#endif

// Every Blocks call reads this flag. It is atomic so UseHardware may run while another thread
// hashes, and because both paths keep the state in the same order, a switch between blocks leaves
// the digest unchanged.
std::atomic<bool> g_bUseHardware{CSha256::HasHardware()};

} // namespace

bool CSha256::HasHardware()
{
#ifdef QT350_SHA_X86
    // CPUID is queried once, at the first call; later calls return the cached result.
    static const bool has = CpuHasSha();
    return has;
#else
    return false;
#endif
}

// Turning the instructions on takes effect only when the CPU has them.
void CSha256::UseHardware(bool use) { g_bUseHardware = use && HasHardware(); }

void CSha256::Reset()
{
    static constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // FinalHex also calls Reset, so one object can hash several streams in turn.
    std::memcpy(m_nState, kInitial, sizeof m_nState);
    m_nBlockUsed = 0;
    m_llLength = 0;
}

void CSha256::Blocks(const std::uint8_t* data, std::size_t count)
{
#ifdef QT350_SHA_X86
    if (g_bUseHardware) {
        HardwareBlocks(m_nState, data, count);
        return;
    }
#endif
    PortableBlocks(m_nState, data, count);
}

void CSha256::Update(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_llLength += length;
    // A partly filled block is topped up first; if the input runs out before it is full,
    // everything stays buffered.
    if (m_nBlockUsed) {
        const std::size_t take = std::min(length, sizeof m_block - m_nBlockUsed);
        std::memcpy(m_block + m_nBlockUsed, bytes, take);
        m_nBlockUsed += take;
        bytes += take;
        length -= take;
        if (m_nBlockUsed < sizeof m_block)
            return;
        // Example: with 60 bytes buffered and 10 arriving, 4 complete this block and it is hashed,
        // then the remaining 6 become the new buffered tail.
        Blocks(m_block, 1);
        m_nBlockUsed = 0;
    }
    // Whole blocks are hashed straight from the caller's memory without copying; only the
    // remainder below 64 bytes is kept.
    Blocks(bytes, length / 64);
    bytes += length / 64 * 64;
    m_nBlockUsed = length % 64;
    std::memcpy(m_block, bytes, m_nBlockUsed);
}

std::string CSha256::FinalHex()
{
    // The bit count is taken before Update adds the padding to m_llLength.
    const std::uint64_t bits = m_llLength * 8;
    // Holds the 0x80 marker, the zeros and the 8-byte length; 72 bytes cover the largest case.
    std::uint8_t tail[72] = {0x80};
    // Pads so that data, marker and zeros reach 56 bytes mod 64, leaving room for the length. With
    // 50 bytes buffered, pad is 6, and 6 + 8 completes the block. With 60 buffered, pad is 60, and
    // 68 bytes fill this block and one more. With 56 buffered, pad is 64, giving the largest tail
    // of 72.
    const std::size_t pad = (m_nBlockUsed < 56 ? 56 : 120) - m_nBlockUsed;
    // The length is written most significant byte first.
    for (int i = 0; i < 8; ++i)
        tail[pad + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(tail, pad + 8);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Each state word gives eight hex digits, high nibble first, for 64 digits in all.
    for (std::uint32_t word : m_nState) {
        for (int shift = 28; shift >= 0; shift -= 4)
            hex += kDigits[(word >> shift) & 15];
    }
    Reset();
    return hex;
}

// hex and error must not be null. An empty file gives the digest of no data, since its first read
// returns 0 bytes.
bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error, const std::atomic<bool>* cancel,
                  std::atomic<std::int64_t>* bytesDone)
{
    // The deleter closes the file on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    CSha256 sha;
    // One 1 MiB buffer is reused for every read.
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        // Cancel is checked before each read, so it takes effect within one buffer's worth of
        // reading.
        if (cancel && cancel->load()) {
            *error = "cancelled";
            return false;
        }
        // A short read means end of file or an error; ferror after the loop tells the two apart.
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        sha.Update(block.data(), got);
        if (bytesDone)
            *bytesDone += static_cast<std::int64_t>(got);
        // A file whose size is an exact multiple of 1 MiB ends with a zero-byte read, which adds
        // nothing to the hash.
        if (got < block.size())
            break;
    }
    if (std::ferror(file.get())) {
        *error = path + ": read error";
        return false;
    }
    *hex = sha.FinalHex();
    return true;
}
