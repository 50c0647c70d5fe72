// Helpers of the evidence tests: running the real tools and reading their output.
#pragma once

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace EvidenceTest {

// Wraps the text in single quotes for the shell, and turns each embedded quote into '\'' so that
// it closes, adds an escaped quote and reopens; for example, it's becomes 'it'\''s'.
inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command and returns its standard output; status receives the exit code.
inline std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    // If the pipe cannot be opened, the result is an empty string and status is left as it was.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    std::size_t count;
    // Reads in 64 KB chunks until end of output, so output of any length is collected whole.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, count);
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Empty lines are dropped, so a trailing newline or blank line adds no entry.
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

inline std::string ReadText(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The md5 of each decoded picture of one video stream, in order.
inline std::vector<std::string> PictureMd5s(const std::string& file, int stream)
{
    std::vector<std::string> md5s;
    const std::string text = Shell("ffmpeg -v error -i " + Quote(file) + " -map 0:v:" + std::to_string(stream)
                                 + " -f framemd5 - 2>/dev/null");
    for (const std::string& line : Lines(text)) {
        // Lines starting with '#' are framemd5 headers; in the others the md5 is the last field,
        // after ", ". line[0] is always present because Lines drops empty lines.
        if (line[0] != '#')
            md5s.push_back(line.substr(line.find_last_of(',') + 2));
    }
    return md5s;
}

struct CProbe {
    std::vector<std::string> codecs;
    std::vector<double> durations;
    std::string creationTime;
};

inline CProbe Probe(const std::string& file)
{
    CProbe probe;
    for (const std::string& line : Lines(Shell("ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "
                                             + Quote(file)))) {
        probe.codecs.push_back(line.substr(0, line.find(',')));
        probe.durations.push_back(std::atof(line.substr(line.find(',') + 1).c_str()));
    }
    probe.creationTime = Shell("ffprobe -v error -show_entries format_tags=creation_time -of csv=p=0 " + Quote(file));
    // Removes the trailing newlines of the ffprobe output.
    probe.creationTime.erase(probe.creationTime.find_last_not_of('\n') + 1);
    return probe;
}

// The top-level boxes of an MP4, in file order ("ftyp", "moov", "mdat"...).
inline std::vector<std::string> TopBoxes(const std::string& file)
{
    std::vector<std::string> boxes;
    std::ifstream in(file, std::ios::binary);
    for (;;) {
        unsigned char head[16];
        if (!in.read(reinterpret_cast<char*>(head), 8))
            break;
        // A box header starts with a big-endian 32-bit size and then the 4-character type; a size
        // of 1 means a 64-bit size follows the type.
        std::uint64_t size = (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        boxes.emplace_back(reinterpret_cast<char*>(head) + 4, 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8))
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | head[i];
            header = 16;
        }
        // A size smaller than its own header, including 0, ends the list.
        if (size < header)
            break;
        // Skips the box body to reach the next header.
        in.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
    }
    return boxes;
}

// The decoded pictures of one video stream as raw frames of pixelFormat at their own size.
inline std::vector<std::string> RawPictures(const std::string& file, int stream, const char* pixelFormat, std::size_t frameBytes)
{
    const std::string raw = Shell("ffmpeg -v error -i " + Quote(file) + " -map 0:v:" + std::to_string(stream)
                                + " -f rawvideo -pix_fmt " + pixelFormat + " - 2>/dev/null");
    std::vector<std::string> pictures;
    // A trailing partial frame is dropped; for example, 10 bytes with frameBytes 4 give two
    // pictures.
    for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes)
        pictures.push_back(raw.substr(at, frameBytes));
    return pictures;
}

} // namespace EvidenceTest
