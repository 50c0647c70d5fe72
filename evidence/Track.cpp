/*
 * Turns recordings into map tracks. ReadRecordingTrack walks a recording's chunks with
 * CAVIExtractor and keeps the valid GPS fixes from its text chunks. MakeGpxText and MakeKmlText
 * then render one or more such segments as GPX or KML text. Both writers take each fix's UTC time
 * from FixUtcText and pass names through XmlText, while Format builds the numeric pieces.
 */
#include "evidence/Track.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "media/AVIExtractor.h"

namespace {

// The player's read buffer size: chunks larger than this are not read.
constexpr int kReadCapacity = 1048576;

// The format attribute lets the compiler check each call's arguments against its format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts text longer than 511 characters and always terminates what it writes.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Names come from file names: keep them well-formed XML whatever they hold.
std::string XmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters other than tab are dropped, since XML 1.0 forbids most of them.
            // The cast keeps bytes from 0x80 up, so UTF-8 names pass through unchanged.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

} // namespace

bool ReadRecordingTrack(const std::string& path, CTrackSegment* segment, std::string* error)
{
    CAVIExtractor reader;
    // Open returns 0 when the headers cannot be read; no media information is requested.
    if (reader.Open(path.c_str(), nullptr) == 0) {
        *error = path + ": not a recording (no readable AVI headers)";
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    // The segment's name is the part after the last slash, or the whole path when there is no
    // slash.
    segment->m_strName = slash == std::string::npos ? path : path.substr(slash + 1);
    // Clearing first keeps a reused segment from keeping the fixes of an earlier recording.
    segment->m_arrFixes.clear();
    std::unique_ptr<char[]> buffer(new char[kReadCapacity + 1]);
    for (;;) {
        char id[4];
        // size is reset on every pass because ReadChunk writes the chunk's length back through it.
        int size = kReadCapacity;
        // A negative result ends the walk, at end of file or on a bad chunk. The fixes read so far
        // are kept and the call still succeeds.
        if (reader.ReadChunk(id, buffer.get(), &size) < 0)
            break;
        CGPSData fix;
        // Only text chunks can hold a fix, and ParseValidFix decides which of them hold a valid
        // one.
        if (CAVIExtractor::ClassifyChunk(id) == PACKET_TEXT && ParseValidFix(buffer.get(), size, &fix))
            segment->m_arrFixes.push_back(fix);
    }
    return true;
}

std::string FixUtcText(const CGPSData& fix)
{
    std::int64_t seconds = 0;
    if (!FixUtcSeconds(fix, &seconds))
        return {};
    // IsoTimeText takes milliseconds, hence the factor of 1000.
    return IsoTimeText(seconds * 1000);
}

std::string MakeGpxText(const std::vector<CTrackSegment>& segments, const char* creator)
{
    // The creator is escaped because it ends up inside an attribute value.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"" + XmlText(creator) + "\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
                      "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\"\n"
                      "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                      "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                      "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
                      "  <trk>\n    <name>QT350 recordings</name>\n";
    for (const CTrackSegment& segment : segments) {
        out += "    <trkseg>\n";
        // Fixes keep recording order; a segment with no fixes still gives an empty trkseg.
        for (const CGPSData& fix : segment.m_arrFixes) {
            // Seven decimals keep positions to about a centimetre.
            out += Format("      <trkpt lat=\"%.7f\" lon=\"%.7f\">", fix.GetLatitude(), fix.GetLongitude());
            const std::string time = FixUtcText(fix);
            // A fix without a real time gets no time element rather than an empty one.
            if (!time.empty())
                out += "<time>" + time + "</time>";
            // Speed in metres per second and course in degrees, as GPX tools read them.
            out += Format("<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>%.3f</gpxtpx:speed>"
                          "<gpxtpx:course>%.1f</gpxtpx:course></gpxtpx:TrackPointExtension></extensions>"
                          "</trkpt>\n",
                          fix.GetSpeed() / 3.6, fix.m_dCourse);
        }
        out += "    </trkseg>\n";
    }
    out += "  </trk>\n</gpx>\n";
    return out;
}

std::string MakeKmlText(const std::vector<CTrackSegment>& segments, const char* name)
{
    // One gx:Track per recording: positions with their times, which both map tools and
    // gpsbabel read as a track.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
                      "  <Document>\n    <name>" + XmlText(name) + "</name>\n";
    for (const CTrackSegment& segment : segments) {
        // Each recording becomes its own Placemark, named after its file.
        out += "    <Placemark>\n      <name>" + XmlText(segment.m_strName) + "</name>\n";
        // Times are computed once and reused for both the check and the when elements.
        std::vector<std::string> times;
        for (const CGPSData& fix : segment.m_arrFixes)
            times.push_back(FixUtcText(fix));
        // A track needs a time for every position; without them the positions make a line.
        bool timed = true;
        for (const std::string& time : times)
            timed = timed && !time.empty();
        // gx:Track lists all when elements first and all coordinates after, pairing them by
        // position. Both lists come from the same fixes, so their counts match.
        if (timed) {
            out += "      <gx:Track>\n";
            for (const std::string& time : times)
                out += "        <when>" + time + "</when>\n";
            for (const CGPSData& fix : segment.m_arrFixes)
                out += Format("        <gx:coord>%.7f %.7f 0</gx:coord>\n", fix.GetLongitude(), fix.GetLatitude());
            out += "      </gx:Track>\n";
        } else {
            // A single untimed fix turns the whole segment into a LineString.
            out += "      <LineString>\n        <coordinates>\n";
            for (const CGPSData& fix : segment.m_arrFixes)
                out += Format("          %.7f,%.7f,0\n", fix.GetLongitude(), fix.GetLatitude());
            out += "        </coordinates>\n      </LineString>\n";
        }
        out += "    </Placemark>\n";
    }
    out += "  </Document>\n</kml>\n";
    return out;
}
