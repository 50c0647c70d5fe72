// Scattered reads in batches: every span gets the file's own bytes across more than one batch, in
// any order, and a span that meets the end of the file or an unreadable file is not called read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "media/PositionedRead.h"
#include "tests/support/ScratchFolder.h"

TEST(PositionedRead, ScatteredSpansInBatches)
{
    CScratchFolder folder;
    const std::string path = folder / "bytes.bin";
    constexpr std::int64_t kSize = 1 << 20;
    {
        std::ofstream out(path, std::ios::binary);
        for (std::int64_t i = 0; i < kSize; ++i)
            out.put(static_cast<char>(i % 251));
    }
    // 300 spans from the end of the file backwards, 1 to 97 bytes each, then the edge cases.
    struct CCase {
        std::int64_t position;
        std::size_t length;
        bool read;
    };
    std::vector<CCase> cases;
    for (int i = 0; i < 300; ++i)
        cases.push_back({kSize - 200 - i * 3411, static_cast<std::size_t>(1 + i % 97), true});
    cases.push_back({kSize - 10, 10, true});  // the last bytes
    cases.push_back({kSize - 10, 11, false}); // one byte past the end
    cases.push_back({kSize, 1, false});       // at the end
    cases.push_back({0, 0, true});            // nothing to read
    std::vector<char> buffer(300 * 97 + 64);
    std::vector<CFileSpan> spans;
    std::size_t at = 0;
    for (const CCase& c : cases) {
        spans.push_back(CFileSpan{c.position, c.length, buffer.data() + at, !c.read});
        at += c.length;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int pass = 0; pass < 2; ++pass) { // the second with what the first call kept
        std::fill(buffer.begin(), buffer.end(), '\xff');
        ReadFileSpans(fd, &spans);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            ASSERT_EQ(spans[i].m_bRead, cases[i].read) << "span " << i << " pass " << pass;
            for (std::size_t k = 0; cases[i].read && k < cases[i].length; ++k)
                ASSERT_EQ(static_cast<unsigned char>(spans[i].m_pBuffer[k]), (cases[i].position + k) % 251)
                    << "span " << i << " byte " << k;
        }
    }
    close(fd);

    std::vector<CFileSpan> unreadable{CFileSpan{0, 8, buffer.data(), true}};
    ReadFileSpans(-1, &unreadable);
    EXPECT_FALSE(unreadable[0].m_bRead);
}
