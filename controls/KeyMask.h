#pragma once
// Key-colour masks made once from a bitmap: pixels of exactly the key colour are left
// unpainted, every other pixel is painted.

#include <QImage>
#include <QRgb>

// A Grayscale8 mask of bmp's size: 255 where bmp's pixel has exactly the RGB of rgbKey, 0 elsewhere.
QImage MakeKeyMask(const QImage& bmp, QRgb rgbKey);

// bmp as ARGB32_Premultiplied with the masked pixels fully transparent and all others opaque,
// so that an ordinary source-over draw leaves the target unchanged under the key pixels.
QImage MakeKeyedImage(const QImage& bmp, const QImage& mask);

// Copies the src rectangle of bmp into dest at (x, y), skipping pixels whose mask value is set
// (a null mask copies every pixel). Clipped to both images.
void DrawMasked(QImage& dest, int x, int y, const QImage& bmp, const QImage& mask, const QRect& src);
