#include "media/PositionedRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/aio_abi.h>
#include <mutex>
#include <sys/syscall.h>

namespace {

// Requests in flight per call; a thread takes a context on its first batch and keeps it.
constexpr long kBatch = 128;

// The contexts of threads that have ended, for the next ones. Destroying a context waits for the
// kernel's grace period (tens of milliseconds), which a scan that starts its threads afresh for
// each card would otherwise pay every time; the kernel frees them when the program exits.
class CContextPool {
public:
    aio_context_t Take()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_arrFree.empty()) {
                const aio_context_t context = m_arrFree.back();
                m_arrFree.pop_back();
                return context;
            }
        }
        aio_context_t context = 0;
        if (syscall(SYS_io_setup, kBatch, &context) != 0)
            context = 0;
        return context;
    }
    void Give(aio_context_t context)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_arrFree.push_back(context);
    }

private:
    std::mutex m_lock;
    std::vector<aio_context_t> m_arrFree;
};

CContextPool& ContextPool()
{
    static CContextPool* pool = new CContextPool; // outlives the threads' own destructors at exit
    return *pool;
}

class CAsyncReads {
public:
    CAsyncReads() : m_context(ContextPool().Take()) {}
    ~CAsyncReads()
    {
        // Idle here: every batch was waited for before Read returned.
        if (m_context)
            ContextPool().Give(m_context);
    }
    CAsyncReads(const CAsyncReads&) = delete;
    CAsyncReads& operator=(const CAsyncReads&) = delete;

    bool Usable() const { return m_context != 0; }

    // Reads spans [first, first + count), count <= kBatch. Returns how many were submitted; the
    // rest are left for the caller to read itself.
    long Read(int fd, CFileSpan* spans, long count)
    {
        iocb blocks[kBatch];
        iocb* pointers[kBatch];
        for (long i = 0; i < count; ++i) {
            std::memset(&blocks[i], 0, sizeof blocks[i]);
            blocks[i].aio_data = static_cast<std::uint64_t>(i);
            blocks[i].aio_fildes = static_cast<std::uint32_t>(spans[i].FileOr(fd));
            blocks[i].aio_lio_opcode = IOCB_CMD_PREAD;
            blocks[i].aio_buf = reinterpret_cast<std::uint64_t>(spans[i].m_pBuffer);
            blocks[i].aio_nbytes = spans[i].m_nLength;
            blocks[i].aio_offset = spans[i].m_llPosition;
            pointers[i] = &blocks[i];
        }
        const long submitted = syscall(SYS_io_submit, m_context, count, pointers);
        if (submitted <= 0)
            return 0;
        io_event events[kBatch];
        long done = TakeFinished(fd, spans, submitted);
        while (done < submitted) {
            const long got = syscall(SYS_io_getevents, m_context, submitted - done, submitted - done, events, nullptr);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // Not expected; dropping the context waits for the requests still out, so no
                // read lands in a buffer after this returns.
                Drop();
                return submitted;
            }
            for (long k = 0; k < got; ++k)
                Finish(fd, spans, events[k]);
            done += got;
        }
        return submitted;
    }

private:
    // The completion ring the kernel shares with us at the context's address (its layout is the
    // kernel's ABI, checked by its magic number and feature bits before use).
    struct CCompletionRing {
        unsigned id;
        unsigned nr;
        unsigned head;
        unsigned tail;
        unsigned magic;
        unsigned compatFeatures;
        unsigned incompatFeatures;
        unsigned headerLength;
        io_event events[];
    };

    static void Finish(int fd, CFileSpan* spans, const io_event& event)
    {
        CFileSpan& span = spans[event.data];
        const std::int64_t bytes = event.res;
        // A short read is finished by pread: it is the end of the file or a read cut short.
        span.m_bRead = bytes >= 0 && (static_cast<std::size_t>(bytes) == span.m_nLength ||
                                      ReadFileAt(span.FileOr(fd), span.m_llPosition + bytes, span.m_pBuffer + bytes,
                                                 span.m_nLength - static_cast<std::size_t>(bytes)));
    }

    // Reads of cached pages are done by the time io_submit returns: their completions are taken
    // straight from the ring, without a second system call to wait for them (the kernel reads
    // the ring's head back for the slots freed). Returns how many were taken.
    long TakeFinished(int fd, CFileSpan* spans, long submitted)
    {
        auto* ring = reinterpret_cast<CCompletionRing*>(m_context);
        if (ring->magic != kRingMagic || ring->incompatFeatures != 0 || ring->nr == 0)
            return 0;
        unsigned head = __atomic_load_n(&ring->head, __ATOMIC_ACQUIRE);
        const unsigned tail = __atomic_load_n(&ring->tail, __ATOMIC_ACQUIRE);
        long taken = 0;
        while (head != tail && taken < submitted) {
            if (head >= ring->nr)
                break; // not a ring we understand: the rest are waited for
            Finish(fd, spans, ring->events[head]);
            head = (head + 1) % ring->nr;
            ++taken;
        }
        __atomic_store_n(&ring->head, head, __ATOMIC_RELEASE);
        return taken;
    }

    static constexpr unsigned kRingMagic = 0xa10a10a1;

    void Drop()
    {
        if (m_context)
            syscall(SYS_io_destroy, m_context);
        m_context = 0;
    }

    aio_context_t m_context = 0;
};

} // namespace

void ReadFileSpans(int fd, std::vector<CFileSpan>* spans)
{
    thread_local CAsyncReads reads;
    for (CFileSpan& span : *spans)
        span.m_bRead = false;
    CFileSpan* next = spans->data();
    CFileSpan* const end = next + spans->size();
    while (next < end) {
        const long count = std::min<long>(kBatch, end - next);
        const long submitted = reads.Usable() ? reads.Read(fd, next, count) : 0;
        for (long i = submitted; i < count; ++i)
            next[i].m_bRead = ReadFileAt(next[i].FileOr(fd), next[i].m_llPosition, next[i].m_pBuffer, next[i].m_nLength);
        next += count;
    }
}
