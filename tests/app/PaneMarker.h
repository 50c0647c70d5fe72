#pragma once
// The frame marker of a picture pane, read from the pane as painted on the screen (not from the
// decoder's buffer), for the window tests that check which picture shows.

#include "tools/FrameMarker.h"

#include <QImage>
#include <QWidget>

namespace viewer_test {

struct Marker {
    bool bRead = false;
    int nFrame = -1;
    int nChannel = -1;
};

inline Marker ReadPane(QWidget& pane)
{
    const QImage img = pane.grab().toImage().convertToFormat(QImage::Format_BGR888);
    Marker m;
    m.bRead = ReadFrameMarker(img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()),
                              &m.nFrame, &m.nChannel);
    return m;
}

} // namespace viewer_test
