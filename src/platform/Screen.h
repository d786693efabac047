#pragma once

#include <QStringList>

// The screen object: the application-wide mouse pointer, the screen's font list and its size.
namespace platform {

class Screen {
public:
    // Mouse pointer codes of the original platform.
    enum Pointer {
        Default = 0,
        Arrow = 1,
        Cross = 2,
        IBeam = 3,
        SizeAll = 5,
        SizeNESW = 6,
        SizeNS = 7,
        SizeNWSE = 8,
        SizeWE = 9,
        UpArrow = 10,
        Hourglass = 11,
        NoDrop = 12,
        ArrowHourglass = 13,
        ArrowQuestion = 14,
        SizeAllArrows = 15,
    };

    // Shows the pointer of the code over every window of the program. 0 removes every
    // override cursor this class has set, so the stack of override cursors stays balanced
    // however often a code is set. Returns false (and changes nothing) for an unknown code.
    static bool setMousePointer(int code);
    // The code last set (0 when none is in force).
    static int mousePointer();

    // The screen fonts: the font families in the order the font database reports them,
    // without the program's private fonts, each by the family name people know: the font
    // database tells apart a family offered by two foundries as "C059 [UKWN]" and
    // "C059 [URW]", which is one "C059" here.
    static QStringList fonts();
    // A family name of the font database without its trailing " [foundry]" tag.
    static QString familyName(const QString &family);
    static int fontCount() { return int(fonts().size()); }

    // Size of the primary screen's available area (without panels and docks), in twips.
    static int widthTwips();
    static int heightTwips();
};

// The hourglass (pointer 11) for as long as the object lives. Nested hourglasses keep it up
// until the outermost ends, which puts back the pointer that was shown before.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

// The normal pointer for as long as the object lives (a question is being asked), then the
// pointer that was shown before it.
class NormalPointer {
public:
    NormalPointer();
    ~NormalPointer();
    NormalPointer(const NormalPointer &) = delete;
    NormalPointer &operator=(const NormalPointer &) = delete;

private:
    int m_saved;
};

} // namespace platform
