#pragma once
// Colours as the controls store them: 0x00BBGGRR values, as the skin tables give them.

#include <QColor>

#include <cstdint>

using COLORREF = std::uint32_t;

constexpr COLORREF MakeColorRef(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

inline QColor QColorFromRef(COLORREF cr)
{
    return QColor(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
}

// The 0xAARRGGBB value of a QImage pixel of colour cr (opaque).
constexpr std::uint32_t RgbFromRef(COLORREF cr)
{
    return 0xFF000000u | ((cr & 0xFF) << 16) | (cr & 0xFF00) | ((cr >> 16) & 0xFF);
}
