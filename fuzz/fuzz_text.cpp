// Feeds arbitrary text records to the telemetry: the record dispatch with its time and the GPS
// sentence parser. Input: 4 bytes of time in milliseconds (little-endian), then the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/TextData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::uint32_t rawTime = 0;
    std::memcpy(&rawTime, data, 4);
    const int timeMs = static_cast<int>(rawTime);
    data += 4;
    size -= 4;

    // Exactly the record's bytes (no terminator), so that any read past them is caught.
    std::vector<char> record(data, data + size);
    // The player's form: the same bytes with a NUL after them.
    std::vector<char> terminated(data, data + size);
    terminated.push_back('\0');

    ClassifyTextRecord(record.data(), static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    if (size >= 4)
        ClassifyTextRecord(terminated.data()); // with the NUL form the M rule may read the three axis bytes

    CTextData telemetry;
    const int length = static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
    telemetry.OnTextData(record.data(), length, timeMs);
    telemetry.OnTextData(terminated.data(), length, timeMs);
    telemetry.OnTextData(terminated.data(), length, timeMs / 2);
    telemetry.CopyGPS();
    telemetry.CopyGSensor();

    CGPSData fix(record.data(), record.size());
    fix.GetLatitude();
    fix.GetLongitude();
    fix.GetSpeed();
    CGPSData fromText(terminated.data());
    fromText.MakeTime();
    if (size >= 3)
        CGSensorData(static_cast<std::uint8_t>(data[0]), static_cast<std::uint8_t>(data[1]), static_cast<std::uint8_t>(data[2]));
    telemetry.RemoveAll();
    return 0;
}
