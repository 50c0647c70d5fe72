/*
 * Provides the key-colour helpers the skin controls share. MakeKeyMask marks pixels equal to the
 * key with 255. MakeKeyedImage turns the marked pixels fully transparent for QPainter drawing.
 * DrawMasked copies the unmarked pixels, opaque and without blending, straight into a 32-bit
 * image.
 */
#include "controls/KeyMask.h"

#include <algorithm>

QImage MakeKeyMask(const QImage& bmp, QRgb rgbKey)
{
    if (bmp.isNull())
        return QImage();
    const QImage src = bmp.convertToFormat(QImage::Format_RGB32);
    QImage mask(src.size(), QImage::Format_Grayscale8);
    // Alpha is stripped on both sides, so only RGB is compared, and the match must be exact.
    const QRgb key = rgbKey & 0x00FFFFFFu;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* pSrc = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* pMask = mask.scanLine(y);
        for (int x = 0; x < src.width(); ++x)
            pMask[x] = (pSrc[x] & 0x00FFFFFFu) == key ? 255 : 0;
    }
    return mask;
}

QImage MakeKeyedImage(const QImage& bmp, const QImage& mask)
{
    if (bmp.isNull())
        return QImage();
    QImage out = bmp.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A mask of the wrong size is ignored, and the whole picture comes out opaque.
    const bool bMasked = !mask.isNull() && mask.size() == out.size();
    for (int y = 0; y < out.height(); ++y) {
        QRgb* pOut = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* pMask = bMasked ? mask.constScanLine(y) : nullptr;
        for (int x = 0; x < out.width(); ++x)
            pOut[x] = (pMask && pMask[x]) ? 0u : (pOut[x] | 0xFF000000u);
    }
    return out;
}

void DrawMasked(QImage& dest, int x, int y, const QImage& bmp, const QImage& mask, const QRect& src)
{
    if (dest.isNull() || bmp.isNull())
        return;
    const QImage source = bmp.format() == QImage::Format_RGB32 || bmp.format() == QImage::Format_ARGB32
                              ? bmp
                              : bmp.convertToFormat(QImage::Format_RGB32);
    const bool bMasked = !mask.isNull() && mask.size() == source.size() &&
                         mask.format() == QImage::Format_Grayscale8;
    QRect rc = src.intersected(source.rect());
    // Shift so that the source rectangle's top-left lands on (x, y), then clip to dest.
    const int dx = x - src.left();
    const int dy = y - src.top();
    // rc is in source coordinates, so the destination rectangle is shifted into source space.
    // Example: src (10,0) size 20x5 drawn at x 0 gives dx -10. A 15-wide dest then clips to source
    // columns 10..24, which land at 0..14.
    rc = rc.intersected(dest.rect().translated(-dx, -dy));
    if (rc.isEmpty())
        return;
    // RGB32 and ARGB32 destinations are kept as they are; other formats are converted so each
    // pixel can be written as a QRgb.
    if (dest.format() != QImage::Format_ARGB32_Premultiplied && dest.format() != QImage::Format_RGB32 &&
        dest.format() != QImage::Format_ARGB32)
        dest = dest.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int sy = rc.top(); sy <= rc.bottom(); ++sy) {
        const QRgb* pSrc = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        const uchar* pMask = bMasked ? mask.constScanLine(sy) : nullptr;
        QRgb* pDest = reinterpret_cast<QRgb*>(dest.scanLine(sy + dy));
        for (int sx = rc.left(); sx <= rc.right(); ++sx) {
            if (pMask && pMask[sx])
                continue;
            // Pixels are written opaque and replace the destination outright, with no blending.
            pDest[sx + dx] = pSrc[sx] | 0xFF000000u;
        }
    }
}
