// The SHA-256 of known texts, and GPX and KML tracks as gpsbabel reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "evidence/Sha256.h"
#include "evidence/Track.h"
#include "tests/evidence/EvidenceTestUtil.h"

using namespace EvidenceTest;

namespace {

// Each case is hashed three ways: in one Update, in 61-byte pieces, and from a file through
// Sha256OfFile. Every way must give the same expected hex digest. The whole set runs once with
// hardware allowed and once with the portable rounds forced.
TEST(Sha256, KnownVectorsWholeAndInPieces)
{
    // Pairs an input text with the lowercase hex digest expected for it. The last case holds a
    // million 'a' bytes, so many 64-byte blocks pass through the rounds before padding.
    struct CCase {
        std::string text;
        const char* digest;
    };
    const CCase cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    CScratchFolder folder("sha");
    // The processor's SHA instructions where it has them, and the portable rounds.
    for (bool hardware : {true, false}) {
        // The label says "portable" whenever hardware is switched off or CSha256::HasHardware
        // reports none. A failure therefore names the rounds that really ran.
        CSha256::UseHardware(hardware);
        SCOPED_TRACE(hardware && CSha256::HasHardware() ? "SHA instructions" : "portable");
        for (const CCase& c : cases) {
            CSha256 whole;
            whole.Update(c.text.data(), c.text.size());
            EXPECT_EQ(whole.FinalHex(), c.digest) << c.text.size() << " bytes";
            // Pieces that straddle the 64-byte blocks give the same digest.
            CSha256 pieces;
            // A step of 61 is not a divisor of 64, so most pieces end inside a block. For the
            // empty text the loop never runs, and a context that got no Update must still give the
            // empty-input digest.
            for (std::size_t at = 0; at < c.text.size(); at += 61)
                pieces.Update(c.text.data() + at, std::min<std::size_t>(61, c.text.size() - at));
            EXPECT_EQ(pieces.FinalHex(), c.digest);
            const std::string path = folder / "text";
            // The temporary stream is flushed and closed at the end of this statement, before
            // Sha256OfFile opens the same path.
            std::ofstream(path, std::ios::binary) << c.text;
            std::string hex, error;
            ASSERT_TRUE(Sha256OfFile(path, &hex, &error)) << error;
            EXPECT_EQ(hex, c.digest);
        }
    }
    // Puts the switch back so tests that run later do not inherit the forced portable rounds.
    CSha256::UseHardware(true);
    std::string hex, error;
    // A file that does not exist gives false, and the error text must name the path it tried.
    EXPECT_FALSE(Sha256OfFile(folder / "missing", &hex, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

// Parses one sentence into a fix. A rejected sentence fails the test, but the fix is still
// returned so the caller's table can be built.
CGPSData Fix(const char* sentence)
{
    CGPSData fix;
    EXPECT_TRUE(fix.Parse(sentence)) << sentence;
    return fix;
}

// Both writers' output loads in gpsbabel with every fix at its place, whatever the names hold
// and whether or not the fixes carry a real date.
TEST(Track, GpxAndKmlLoadInGpsbabel)
{
    const CGPSData timed1 = Fix("G$GPRMC,220503.000,A,3733.9900,N,12658.6800,E,24.3,80.0,080324,,,A*00");
    const CGPSData timed2 = Fix("G$GPRMC,220504.000,A,3733.9910,N,12658.6900,E,24.3,80.0,080324,,,A*00");
    const CGPSData southWest = Fix("G$GPRMC,120000.000,A,3352.0000,S,15112.0000,W,0.0,0.0,010124,,,A*00");
    // The date field 000000 makes this fix undated; the writers must still place it.
    const CGPSData undated = Fix("G$GPRMC,220505.000,A,3733.9920,N,12658.7000,E,24.3,80.0,000000,,,A*00");
    struct CCase {
        const char* name;
        std::vector<CTrackSegment> segments;
    };
    const CCase cases[] = {
        {"one recording", {{"REC_20240309_070503_D.AVI", {timed1, timed2}}}},
        {"two recordings, one in the southern and western half", {{"A", {timed1}}, {"B", {southWest}}}},
        {"a fix without a date", {{"C", {timed2, undated}}}},
        {"names that are not XML", {{"R&D <\"car\">", {timed1}}}},
        {"no fixes", {{"empty", {}}}},
    };
    CScratchFolder folder("track");
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        for (const CTrackSegment& segment : c.segments) {
            for (const CGPSData& fix : segment.m_arrFixes) {
                char line[64];
                // Each fix becomes one expected line: latitude, then longitude to five decimals,
                // with a trailing separator, in segment order. The "no fixes" case expects no
                // lines at all.
                std::snprintf(line, sizeof line, "%.5f, %.5f, ", fix.GetLatitude(), fix.GetLongitude());
                expected.push_back(line);
            }
        }
        // The document titles hold '&' and '<' so that escaping is checked in the header as well
        // as in the segment names.
        std::ofstream(folder / "track.gpx") << MakeGpxText(c.segments, "test & co");
        std::ofstream(folder / "track.kml") << MakeKmlText(c.segments, "a <track>");
        for (const char* format : {"gpx", "kml"}) {
            int status = -1;
            // Stderr is merged in, so any warning gpsbabel prints adds a line, breaks the
            // comparison and shows in the failure message.
            const std::string csv = Shell(std::string("gpsbabel -i ") + format + " -f " + Quote(folder / ("track." + std::string(format)))
                                        + " -o csv -F - 2>&1", &status);
            EXPECT_EQ(status, 0) << format << ": " << csv;
            EXPECT_EQ(Lines(csv), expected) << format;
        }
    }
}

TEST(Track, FixTimesAreUtc)
{
    // The stored hour carries +9 for the display; the track's times do not.
    EXPECT_EQ(FixUtcText(Fix("G$GPRMC,220503.000,A,3733.9900,N,12658.6800,E,24.3,80.0,080324,,,A*00")), "2024-03-08T22:05:03Z");
    // The two-digit year 99 must come out as 1999, and 23:59:59 must stay on 31 December.
    EXPECT_EQ(FixUtcText(Fix("G$GPRMC,235959.000,A,3733.9900,N,12658.6800,E,24.3,80.0,311299,,,A*00")), "1999-12-31T23:59:59Z");
    // A fix with the date 000000 gives an empty text rather than an invented date.
    EXPECT_EQ(FixUtcText(Fix("G$GPRMC,220503.000,A,3733.9900,N,12658.6800,E,24.3,80.0,000000,,,A*00")), "");
}

} // namespace
