// The events scan of a whole card in one process, as the window runs it (bench/run-events.sh
// compares it with `cat` of the same files, in the same session, from the page cache).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "evidence/EventScan.h"

namespace {

void ScanCard(benchmark::State& state)
{
    const char* card = std::getenv("QT350_EVENTS_CARD");
    if (!card) {
        state.SkipWithError("QT350_EVENTS_CARD is not set");
        return;
    }
    std::size_t events = 0;
    for (auto _ : state) {
        const std::vector<std::string> paths = ListCardRecordings(card);
        std::atomic<std::size_t> found{0};
        ReadTelemetryInParallel(paths, [&](std::size_t, const CRecordingTelemetry* telemetry, const std::string&) {
            if (telemetry)
                found += FindEvents(*telemetry, CEventThresholds{}).size();
        });
        events = found;
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(ScanCard)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
