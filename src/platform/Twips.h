#pragma once

#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

// Sizes and positions of the documents are in twips (1440 to the inch). Every conversion
// to device pixels goes through these helpers, using the logical DPI of the screen or the
// resolution of the given device (a printer, say).
namespace platform {

constexpr int TwipsPerInch = 1440;

inline double screenDpiX()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

inline double screenDpiY()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

inline int twipsToPixelsX(int twips, const QPaintDevice *device = nullptr)
{
    const double dpi = device ? device->logicalDpiX() : screenDpiX();
    return qRound(twips * dpi / TwipsPerInch);
}

inline int twipsToPixelsY(int twips, const QPaintDevice *device = nullptr)
{
    const double dpi = device ? device->logicalDpiY() : screenDpiY();
    return qRound(twips * dpi / TwipsPerInch);
}

inline int pixelsToTwipsX(int pixels, const QPaintDevice *device = nullptr)
{
    const double dpi = device ? device->logicalDpiX() : screenDpiX();
    return qRound(pixels * TwipsPerInch / dpi);
}

inline int pixelsToTwipsY(int pixels, const QPaintDevice *device = nullptr)
{
    const double dpi = device ? device->logicalDpiY() : screenDpiY();
    return qRound(pixels * TwipsPerInch / dpi);
}

} // namespace platform
