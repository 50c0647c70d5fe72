// Decode throughput: CDecoder::DecodeFrame over every front picture of a recording into a
// 640×360 in-memory window, against ffmpeg decoding and scaling the same pictures single-threaded
// (run from here, in the same process run, so the two are measured together).
//   QT350_BENCH_RECORDING=FILE qt350_engine_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Decoder.h"
#include "engine/PictureWindow.h"
#include "media/AVIExtractor.h"

namespace {

// Exits the whole benchmark process with status 1 when the variable is unset, so both benchmarks
// need it.
const char* RecordingPath()
{
    const char* path = std::getenv("QT350_BENCH_RECORDING");
    if (!path) {
        std::fprintf(stderr, "set QT350_BENCH_RECORDING to a recording\n");
        std::exit(1);
    }
    return path;
}

// Every front video chunk of the recording, in file order.
const std::vector<std::vector<unsigned char>>& FrontChunks()
{
    // Filled once, on the first call, and shared by both benchmarks; the reading happens before
    // any timing loop starts.
    static std::vector<std::vector<unsigned char>> chunks = [] {
        std::vector<std::vector<unsigned char>> out;
        CAVIExtractor extractor;
        if (!extractor.Open(RecordingPath(), nullptr)) {
            std::fprintf(stderr, "cannot open %s\n", RecordingPath());
            std::exit(1);
        }
        std::vector<unsigned char> buffer(1048576 + 8);
        for (;;) {
            char id[5] = {};
            // ReadChunk takes the buffer's capacity here and hands back the chunk's length, so it
            // is reset on each pass.
            int size = 1048576;
            if (extractor.ReadChunk(id, buffer.data(), &size) < 0)
                break;
            // "00dc" is stream 0's compressed video in AVI naming; every other stream's chunks are
            // skipped.
            if (id[0] == '0' && id[1] == '0' && id[2] == 'd' && id[3] == 'c')
                out.emplace_back(buffer.begin(), buffer.begin() + size);
        }
        return out;
    }();
    return chunks;
}

void DecodeFrame640x360(benchmark::State& state)
{
    const auto& chunks = FrontChunks();
    for (auto _ : state) {
        // A new decoder and window on each iteration, so each pass starts decoding from the first
        // chunk and includes setup in its time.
        CDecoder decoder;
        decoder.Initialize();
        CMemoryPictureWindow window(640, 360);
        window.SetKeepPicture(false);
        for (const auto& chunk : chunks)
            decoder.DecodeFrame(0, &window, chunk.data(), static_cast<int>(chunk.size()));
        benchmark::DoNotOptimize(window.GetPictureCount());
    }
    // Items are pictures: for example, 10 iterations over 1,800 chunks count 18,000, so both
    // benchmarks report pictures per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunks.size()));
}

void FfmpegDecodeScale640x360(benchmark::State& state)
{
    const auto& chunks = FrontChunks();
    // Stream 0:v:0 only, on one thread and written nowhere, to match the in-process decode.
    const std::string command = std::string("ffmpeg -nostdin -v error -threads 1 -i '") + RecordingPath()
        + "' -map 0:v:0 -vf scale=640:360:flags=fast_bilinear -pix_fmt bgr24 -f null -";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunks.size()));
}

} // namespace

// Wall time, because ffmpeg's work runs in a child process that this process's CPU time would not
// count.
BENCHMARK(DecodeFrame640x360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegDecodeScale640x360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
