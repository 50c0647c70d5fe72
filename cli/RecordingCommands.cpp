#include "cli/RecordingCommands.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/Output.h"
#include "media/AVIExtractor.h"
#include "media/TextData.h"

std::string WhyUnreadable(const char* path)
{
    struct stat info {};
    if (stat(path, &info) != 0)
        return std::string(path) + ": " + std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return std::string(path) + ": is a folder, not a recording";
    // The reader's own rule, before anything opens the path: a pipe or a device named like a
    // recording would block the open or feed endless bytes.
    if (!S_ISREG(info.st_mode))
        return std::string(path) + ": not a regular file, not a recording";
    // Non-blocking, in case the path was swapped for a pipe since the check.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string(path) + ": " + std::strerror(errno);
    close(fd);
    return {};
}

namespace {

// The player's read buffer size: chunks larger than this are not read.
constexpr int kReadCapacity = 1048576;

bool ExpectOneFile(int argc, char** argv)
{
    if (argc == 2)
        return true;
    std::fprintf(stderr, "qt350-cli %s: expected one FILE (see qt350-cli --help)\n", argv[0]);
    return false;
}

// Opens path at its first movie chunk; prints the reason and returns false when it cannot.
bool OpenRecording(CAVIExtractor& reader, const char* path, const char* command)
{
    const std::string why = WhyUnreadable(path);
    if (!why.empty()) {
        std::fprintf(stderr, "qt350-cli %s: %s\n", command, why.c_str());
        return false;
    }
    if (reader.Open(path, nullptr) == 0) {
        std::fprintf(stderr, "qt350-cli %s: %s: not a recording (no readable AVI headers)\n", command, path);
        return false;
    }
    return true;
}

// The viewer's rule for the number of cameras of a recording: D as the last letter of the name.
int ChannelCountByPath(const std::string& path)
{
    return path.size() >= 5 && path[path.size() - 5] == 'D' ? 2 : 1;
}

bool IsTextChunk(const char id[4]) { return id[2] == 't' && id[3] == 'x'; }

// Calls visit(position, payload, size) for each text chunk from the first movie chunk on.
template <typename Visit>
void ForEachTextChunk(CAVIExtractor& reader, Visit visit)
{
    std::vector<char> buffer(kReadCapacity + 1);
    for (;;) {
        char id[5] = {};
        int size = kReadCapacity;
        const std::int64_t position = reader.ReadChunk(id, buffer.data(), &size);
        if (position < 0)
            break;
        if (!IsTextChunk(id))
            continue;
        buffer[static_cast<std::size_t>(size)] = '\0'; // as the player hands records on
        visit(position, buffer.data(), size);
    }
}

} // namespace

int RunInfoCommand(int argc, char** argv, FILE* out)
{
    if (!ExpectOneFile(argc, argv))
        return CLI_USAGE;
    const char* path = argv[1];
    const std::string why = WhyUnreadable(path);
    if (!why.empty()) {
        std::fprintf(stderr, "qt350-cli info: %s\n", why.c_str());
        return CLI_NOT_OPENED;
    }

    // Opened as the player opens it: the table and duration are those the player uses.
    CAVIExtractor reader;
    CMediaInfo info;
    // One map of the file serves the table, the counts and the damage.
    const int movieSize = reader.Open(path, &info);
    const bool opened = movieSize != 0;
    const bool indexRecovered = opened && reader.WasIndexRecovered();
    const bool indexRead = opened && !indexRecovered;

    int videoSize[2][2] = {};
    reader.GetVideoSize(videoSize[0], 0);
    reader.GetVideoSize(videoSize[1], 1);
    int bits = 0, rate = 0;
    reader.GetAudioFormat(&bits, &rate);
    long long durationMs = 0;
    if (info.frameRate[0] != 0)
        durationMs = static_cast<long long>(static_cast<double>(info.frameCount[0]) / info.frameRate[0] * 1000.0);

    std::string offsets;
    for (std::size_t i = 0; i < info.frameOffsets.GetSize(); ++i) {
        if (i)
            offsets += ',';
        offsets += std::to_string(info.frameOffsets[i]);
    }
    // Where the reader had to skip bytes: [start, end) file positions.
    std::string damage;
    long long damagedBytes = 0;
    for (const CDamageRange& range : reader.GetDamage()) {
        if (!damage.empty())
            damage += ',';
        damage += "[" + std::to_string(range.start) + "," + std::to_string(range.end) + "]";
        damagedBytes += range.end - range.start;
    }
    std::fprintf(out,
                 "{\"file\":%s,\"opened\":%s,\"movieSize\":%d,\"frameRate\":[%d,%d],"
                 "\"videoSize\":[[%d,%d],[%d,%d]],\"audio\":[%d,%d],\"indexRead\":%s,"
                 "\"indexRecovered\":%s,\"repaired\":%s,\"damage\":[%s],\"damagedBytes\":%lld,\"rearOnly\":%s,"
                 "\"frameCount\":[%d,%d],\"frameOffsets\":[%s],\"durationMs\":%lld,\"channels\":%d}\n",
                 JsonString(path).c_str(), opened ? "true" : "false", movieSize, reader.GetFrameRate(0),
                 reader.GetFrameRate(1), videoSize[0][0], videoSize[0][1], videoSize[1][0], videoSize[1][1], bits,
                 rate, indexRead ? "true" : "false", indexRecovered ? "true" : "false",
                 opened && reader.WasRepaired() ? "true" : "false", damage.c_str(), damagedBytes,
                 reader.IsRearOnly() ? "true" : "false", info.frameCount[0], info.frameCount[1], offsets.c_str(),
                 durationMs, ChannelCountByPath(path));
    if (!Finish(out))
        return CLI_OUTPUT_FAILED;
    if (!opened) {
        std::fprintf(stderr, "qt350-cli info: %s: not a recording (no readable AVI headers)\n", path);
        return CLI_NOT_OPENED;
    }
    return CLI_OK;
}

int RunChunksCommand(int argc, char** argv, FILE* out)
{
    if (!ExpectOneFile(argc, argv))
        return CLI_USAGE;
    CAVIExtractor reader;
    if (!OpenRecording(reader, argv[1], "chunks"))
        return CLI_NOT_OPENED;
    std::vector<char> buffer(kReadCapacity);
    for (;;) {
        char id[5] = {};
        int size = kReadCapacity;
        const std::int64_t position = reader.ReadChunk(id, buffer.data(), &size);
        if (position < 0)
            break;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = static_cast<unsigned char>(id[i]);
            if (c < 0x21 || c > 0x7e)
                id[i] = '?'; // keep one word per field whatever a damaged file holds
        }
        std::fprintf(out, "%lld %s %d\n", static_cast<long long>(position), id, size);
    }
    std::fprintf(out, "end\n");
    return Finish(out) ? CLI_OK : CLI_OUTPUT_FAILED;
}

int RunTelemetryCommand(int argc, char** argv, FILE* out)
{
    if (!ExpectOneFile(argc, argv))
        return CLI_USAGE;
    CAVIExtractor reader;
    if (!OpenRecording(reader, argv[1], "telemetry"))
        return CLI_NOT_OPENED;
    ForEachTextChunk(reader, [out](std::int64_t position, const char* text, int size) {
        const long long pos = static_cast<long long>(position);
        switch (ClassifyTextRecord(text, size)) {
        case TEXT_RECORD_GPS: {
            CGPSData fix;
            const bool complete = fix.Parse(text);
            std::fprintf(out,
                         "{\"pos\":%lld,\"kind\":\"gps\",\"year\":%d,\"month\":%d,\"day\":%d,\"hour\":%d,"
                         "\"minute\":%d,\"second\":%d,\"valid\":%d,\"latitude\":%s,\"longitude\":%s,"
                         "\"speed\":%s,\"course\":%s,\"time\":%lld,\"latDeg\":%s,\"lonDeg\":%s,\"complete\":%s}\n",
                         pos, fix.m_nYear, fix.m_nMonth, fix.m_nDay, fix.m_nHour, fix.m_nMinute, fix.m_nSecond,
                         fix.m_bValid, JsonNumber(fix.m_dLatitude).c_str(), JsonNumber(fix.m_dLongitude).c_str(),
                         JsonNumber(fix.m_dSpeed).c_str(), JsonNumber(fix.m_dCourse).c_str(),
                         static_cast<long long>(fix.m_tTime), JsonNumber(fix.GetLatitude()).c_str(),
                         JsonNumber(fix.GetLongitude()).c_str(), complete ? "true" : "false");
            break;
        }
        case TEXT_RECORD_GSENSOR: {
            const auto* raw = reinterpret_cast<const unsigned char*>(text);
            const CGSensorData sample(raw[1], raw[2], raw[3]);
            std::fprintf(out, "{\"pos\":%lld,\"kind\":\"gsensor\",\"x\":%d,\"y\":%d,\"z\":%d}\n", pos, sample.m_nX,
                         sample.m_nY, sample.m_nZ);
            break;
        }
        default:
            std::fprintf(out, "{\"pos\":%lld,\"kind\":\"ignored\"}\n", pos);
        }
    });
    return Finish(out) ? CLI_OK : CLI_OUTPUT_FAILED;
}

