// Listing a card folder of 10,000 recordings, against `ls -l` of the same folder (run by
// bench/run-library.sh in the same session, on the same warm folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "library/RecordingScan.h"

namespace {

void ScanFolder10000(benchmark::State& state)
{
    const char* folder = std::getenv("QT350_SCAN_FOLDER");
    if (!folder) {
        state.SkipWithError("QT350_SCAN_FOLDER is not set");
        return;
    }
    for (auto _ : state) {
        std::vector<CRecordingRow> rows;
        ScanRecordingFolder(folder, &rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(ScanFolder10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
