// Reader and telemetry benchmarks. Each measured operation has a reference beside it, run on the
// same data in the same process, so that scripts/bench reports ratios rather than raw times:
//   OpenWithIndex   vs IndexBytesFread   (open + 32,000-entry index vs reading the index bytes)
//   ReadChunks      vs Fread1MiB         (every chunk of a 100 MB recording vs 1 MiB freads)
//   ParseGPS        vs SplitFieldsAtof   (RMC sentences to fixes vs a bare field split + atof)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "media/AVIExtractor.h"
#include "media/AVIWriter.h"
#include "media/TextData.h"

namespace {

std::string ScratchPath(const char* name)
{
    const char* folder = std::getenv("QT350_BENCH_DIR");
    return std::string(folder ? folder : "/tmp") + "/" + name;
}

// A recording of frames front and rear pictures with the camera's interleaving. The payloads
// are filler: only the file layout matters to the reader.
std::string MakeRecording(const char* name, int frames, std::uint32_t frontBytes, std::uint32_t rearBytes)
{
    const std::string path = ScratchPath(name);
    CAVIWriter writer;
    if (!writer.Open(path, {CAVIWriter::CStream::Video(1280, 720, 30), CAVIWriter::CStream::Video(640, 360, 30),
                            CAVIWriter::CStream::Audio(), CAVIWriter::CStream::Text()})) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), writer.GetError().c_str());
        std::exit(1);
    }
    std::vector<char> payload(frontBytes, 0x5a);
    payload[4] = 0x65;
    std::vector<char> sound(3840, 0);
    const std::string text = "G$GPRMC,031530.000,A,3733.9630,N,12658.6760,E,12.5,87.3,150713,,,A";
    for (int frame = 0; frame < frames; ++frame) {
        const bool key = frame % 30 == 0;
        writer.WriteVideo(0, payload.data(), frontBytes, key);
        writer.WriteVideo(1, payload.data(), rearBytes, key);
        // 8000 samples of 16 bits a second: one 3840-byte packet for every 7.2 pictures.
        if (frame % 7 == 0)
            writer.WriteAudio(2, sound.data(), static_cast<std::uint32_t>(sound.size()));
        if (frame % 30 == 0)
            writer.WriteText(3, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    if (!writer.Close()) {
        std::fprintf(stderr, "cannot finish %s: %s\n", path.c_str(), writer.GetError().c_str());
        std::exit(1);
    }
    return path;
}

// 14,700 pictures of each camera with their sound and text: 31,990 index entries, just under the
// 32,000 that fit the reader's index buffer.
constexpr int kIndexedFrames = 14700;
constexpr long kIndexBytes = 16L * (2 * kIndexedFrames + (kIndexedFrames + 6) / 7 + (kIndexedFrames + 29) / 30);

const std::string& IndexedRecording()
{
    static const std::string path = MakeRecording("qt350-bench-index.avi", kIndexedFrames, 64, 32);
    return path;
}

// About 100 MB: 2,000 pictures of 40 KB front and 10 KB rear.
const std::string& LargeRecording()
{
    static const std::string path = MakeRecording("qt350-bench-100mb.avi", 2000, 40000, 10000);
    return path;
}

void OpenWithIndex(benchmark::State& state)
{
    CAVIExtractor reader;
    for (auto _ : state) {
        CMediaInfo info;
        benchmark::DoNotOptimize(reader.Open(IndexedRecording().c_str(), &info));
        reader.Close();
        if (info.frameCount[0] != kIndexedFrames)
            state.SkipWithError("index not read");
    }
}
BENCHMARK(OpenWithIndex)->Unit(benchmark::kMicrosecond);

// Reference: open the file twice (as Open with info does) and read the index bytes whole.
void IndexBytesFread(benchmark::State& state)
{
    std::vector<char> buffer(kIndexBytes);
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            FILE* file = std::fopen(IndexedRecording().c_str(), "rb");
            std::fseek(file, -kIndexBytes, SEEK_END);
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
            std::fclose(file);
        }
    }
}
BENCHMARK(IndexBytesFread)->Unit(benchmark::kMicrosecond);

void ReadChunks(benchmark::State& state)
{
    std::vector<char> buffer(1048576);
    CAVIExtractor reader;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        reader.Open(LargeRecording().c_str(), nullptr);
        char id[4];
        int size = static_cast<int>(buffer.size());
        while (reader.ReadChunk(id, buffer.data(), &size) >= 0) {
            bytes += size + 8;
            size = static_cast<int>(buffer.size());
        }
        reader.Close();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(ReadChunks)->Unit(benchmark::kMillisecond);

// Reference: the same file read with plain fread in 1 MiB blocks.
void Fread1MiB(benchmark::State& state)
{
    std::vector<char> buffer(1048576);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(LargeRecording().c_str(), "rb");
        size_t count;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            bytes += static_cast<std::int64_t>(count);
        std::fclose(file);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(Fread1MiB)->Unit(benchmark::kMillisecond);

const char* const kSentences[] = {
    "G$GPRMC,031530.000,A,3733.9630,N,12658.6760,E,12.5,87.3,150713,,,A*6C",
    "G$GPRMC,235959.000,A,3512.0001,N,12905.1234,E,0.0,0.0,311223,,,A*77",
    "G$GPRMC,120000.000,V,,,,,,,010124,,,N*53",
};

void ParseGPS(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        CGPSData fix(kSentences[i++ % 3]);
        benchmark::DoNotOptimize(fix.m_tTime);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseGPS);

// Reference: split at commas and convert the number fields, without any of the record's rules.
void SplitFieldsAtof(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        char copy[1024];
        std::strncpy(copy, kSentences[i++ % 3], sizeof copy - 1);
        copy[sizeof copy - 1] = '\0';
        double sum = 0;
        char* rest = copy;
        for (int field = 0; field < 10 && rest; ++field) {
            char* comma = std::strchr(rest, ',');
            if (comma)
                *comma = '\0';
            sum += std::atof(rest);
            rest = comma ? comma + 1 : nullptr;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SplitFieldsAtof);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    IndexedRecording();
    LargeRecording();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(IndexedRecording().c_str());
    std::remove(LargeRecording().c_str());
    return 0;
}
