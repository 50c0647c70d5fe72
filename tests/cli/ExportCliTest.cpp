// qt350-cli export and kml end to end: arguments, exit codes and what they write.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "tests/evidence/EvidenceTestUtil.h"

using namespace EvidenceTest;

namespace {

class ExportCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pFolder = std::make_unique<CScratchFolder>("cli");
        ASSERT_EQ(std::system((std::string(QT350_BIN_DIR) + "/qt350-make-card --seconds 3 --front 320x180 --rear 160x90 --crf 30"
                               " --preset ultrafast --recording " + Quote(Recording())).c_str()), 0);
    }
    static void TearDownTestSuite() { s_pFolder.reset(); }

    static std::string Recording() { return *s_pFolder / "REC_20240309_070503_D.AVI"; }
    static std::string Cli(const std::string& arguments, int* status, std::string* errors = nullptr)
    {
        const std::string err = *s_pFolder / "stderr.txt";
        const std::string out = Shell(std::string(QT350_BIN_DIR) + "/qt350-cli " + arguments + " 2>" + Quote(err), status);
        if (errors)
            *errors = ReadText(err);
        return out;
    }

    static std::unique_ptr<CScratchFolder> s_pFolder;
};

std::unique_ptr<CScratchFolder> ExportCliTest::s_pFolder;

TEST_F(ExportCliTest, ExitCodesAndNothingWrittenOnFailure)
{
    CScratchFolder out("cli-out");
    const std::string rec = Quote(Recording()), clip = Quote(out / "clip.mp4");
    struct CCase {
        std::string arguments;
        int status;
        const char* says; // in the message on standard error
    };
    const CCase cases[] = {
        {"export", 1, "expected one or more FILEs"},
        {"export " + rec, 1, "expected one or more FILEs"},
        {"export " + rec + " --from -5 " + clip, 1, "--from takes milliseconds"},
        {"export " + rec + " --to " + clip, 1, "--to takes milliseconds"},
        {"export " + rec + " --from 2000 --to 1000 " + clip, 1, "--to must lie after --from"},
        {"export " + rec + " --from 3000 " + clip, 1, "past the end"},
        {"export " + rec + " --fast " + clip, 1, "unknown option --fast"},
        {"export " + Quote(out / "REC_none.AVI") + " " + clip, 2, "no such file"},
        {"export " + rec + " " + Quote(out / "no/clip.mp4"), 3, "No such file or directory"},
        {"export " + rec + " " + rec, 3, "is one of the recordings"},
        {"kml", 1, "expected one or more FILEs"},
        {"kml " + Quote(out / "REC_none.AVI"), 2, "REC_none.AVI"},
    };
    for (const CCase& c : cases) {
        int status = -1;
        std::string errors;
        const std::string output = Cli(c.arguments, &status, &errors);
        EXPECT_EQ(status, c.status) << c.arguments << "\n" << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << c.arguments << "\n" << errors;
        EXPECT_EQ(output, "") << c.arguments;
        EXPECT_TRUE(out.Names().empty()) << c.arguments;
    }
}

TEST_F(ExportCliTest, ExportTellsTheSpanWrittenAndWritesTheFilesBeside)
{
    CScratchFolder out("cli-out");
    int status = -1;
    std::string errors;
    const std::string json = Cli("export " + Quote(Recording()) + " --from 1500 --to 2500 " + Quote(out / "clip.mp4") + " --kml",
                                 &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    EXPECT_NE(errors.find("starts at the key picture at 1000 ms, before 1500 ms"), std::string::npos) << errors;
    EXPECT_TRUE(std::regex_search(json, std::regex(R"(^\{"out":".*clip\.mp4","startMs":1000,"endMs":2500,"startFrame":30,)"
                                                   R"("endFrame":75,"rear":true,"sound":true,"fixes":2,)"
                                                   R"("creationTime":"2024-03-08T22:05:04\.000000Z","complete":true,"files":\[.*\]\}\n$)")))
        << json;
    EXPECT_EQ(out.Names(), (std::vector<std::string>{"clip.gpx", "clip.kml", "clip.mp4", "clip.sha256.txt", "clip.sources.sha256.txt"}));

    // Without --to the clip runs to the end; the beside files can be left out.
    const std::string whole = Cli("export " + Quote(Recording()) + " " + Quote(out / "whole.mp4") + " --no-gpx --no-sha256", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(whole.find("\"startMs\":0,\"endMs\":3000,"), std::string::npos) << whole;
    EXPECT_TRUE(std::filesystem::exists(out / "whole.mp4"));
    EXPECT_FALSE(std::filesystem::exists(out / "whole.gpx"));
    EXPECT_FALSE(std::filesystem::exists(out / "whole.sha256.txt"));
}

TEST_F(ExportCliTest, KmlOfARecordingLoadsInGpsbabel)
{
    CScratchFolder out("cli-out");
    int status = -1;
    const std::string kml = Cli("kml " + Quote(Recording()) + " " + Quote(Recording()), &status);
    ASSERT_EQ(status, 0);
    std::ofstream(out / "track.kml") << kml;
    const std::string csv = Shell("gpsbabel -i kml -f " + Quote(out / "track.kml") + " -o csv -F - 2>&1", &status);
    EXPECT_EQ(status, 0) << csv;
    EXPECT_EQ(Lines(csv).size(), 6u) << csv; // three fixes a recording
}

} // namespace
