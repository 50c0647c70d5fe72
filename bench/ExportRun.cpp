// One clip export in a process of its own that loads only what the export needs (FFmpeg's
// libraries), as ffmpeg does: the export's own cost, without qt350-cli's start-up (which loads
// the player's libraries too).
//   qt350_export_run FILE FROM_MS TO_MS OUT.mp4 [--bare] [--share]
//   (--bare: no GPX, no SHA-256; --share: the video for sharing, encoded again)
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "evidence/ClipExport.h"

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: qt350_export_run FILE FROM_MS TO_MS OUT.mp4 [--bare] [--share]\n");
        return 1;
    }
    av_log_set_level(AV_LOG_ERROR);
    CClipRequest request;
    request.m_arrSources = {argv[1]};
    request.m_llFromMs = std::atoll(argv[2]);
    request.m_llToMs = std::atoll(argv[3]);
    request.m_strOutPath = argv[4];
    for (int i = 5; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--bare"))
            request.m_bGpx = request.m_bSha256 = false;
        else if (!std::strcmp(argv[i], "--share"))
            request.m_bShare = true;
    }
    CClipResult result;
    if (CClipExporter().Export(request, &result) != CLIP_EXPORT_OK) {
        std::fprintf(stderr, "qt350_export_run: %s\n", result.m_strError.c_str());
        return 1;
    }
    return 0;
}
