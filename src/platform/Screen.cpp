#include "platform/Screen.h"

#include "platform/Twips.h"

#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

#include <optional>

namespace platform {

namespace {

int currentCode = Screen::Default;
// How many override cursors on QGuiApplication's stack are ours: at most one, since a new
// code changes ours instead of pushing another. The program sets its pointer only here.
int ownOverrides = 0;

// Codes without a shape, such as 4, give nullopt, and so does Default, which the caller handles
// first. SizeAll and SizeAllArrows share one shape, so the code cannot be recovered from the
// cursor.
std::optional<Qt::CursorShape> shapeOf(int code)
{
    switch (code) {
    case Screen::Arrow: return Qt::ArrowCursor;
    case Screen::Cross: return Qt::CrossCursor;
    case Screen::IBeam: return Qt::IBeamCursor;
    case Screen::SizeAll: return Qt::SizeAllCursor;
    case Screen::SizeNESW: return Qt::SizeBDiagCursor;
    case Screen::SizeNS: return Qt::SizeVerCursor;
    case Screen::SizeNWSE: return Qt::SizeFDiagCursor;
    case Screen::SizeWE: return Qt::SizeHorCursor;
    case Screen::UpArrow: return Qt::UpArrowCursor;
    case Screen::Hourglass: return Qt::WaitCursor;
    case Screen::NoDrop: return Qt::ForbiddenCursor;
    case Screen::ArrowHourglass: return Qt::BusyCursor;
    case Screen::ArrowQuestion: return Qt::WhatsThisCursor;
    case Screen::SizeAllArrows: return Qt::SizeAllCursor;
    default: return std::nullopt;
    }
}

} // namespace

bool Screen::setMousePointer(int code)
{
    if (code == Default) {
        while (ownOverrides > 0) {
            QGuiApplication::restoreOverrideCursor();
            --ownOverrides;
        }
        currentCode = Default;
        return true;
    }
    const std::optional<Qt::CursorShape> shape = shapeOf(code);
    if (!shape)
        return false;
    if (ownOverrides > 0) {
        QGuiApplication::changeOverrideCursor(QCursor(*shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(*shape));
        ownOverrides = 1;
    }
    currentCode = code;
    return true;
}

int Screen::mousePointer() { return currentCode; }

namespace {
int hourglassDepth = 0;
int pointerBeforeHourglass = Screen::Default;
} // namespace

Hourglass::Hourglass()
{
    // Only the step from 0 to 1 saves the pointer; a nested object would otherwise save the
    // hourglass itself, and the outermost end would restore that.
    if (hourglassDepth++ == 0) {
        pointerBeforeHourglass = Screen::mousePointer();
        Screen::setMousePointer(Screen::Hourglass);
    }
}

Hourglass::~Hourglass()
{
    if (--hourglassDepth == 0)
        Screen::setMousePointer(pointerBeforeHourglass);
}

NormalPointer::NormalPointer() : m_saved(Screen::mousePointer())
{
    // The hourglass depth is left alone here, so an Hourglass created inside this scope while an
    // outer one is alive does not bring the hourglass back.
    if (m_saved != Screen::Default)
        Screen::setMousePointer(Screen::Default);
}

NormalPointer::~NormalPointer()
{
    if (m_saved != Screen::Default)
        Screen::setMousePointer(m_saved);
}

QStringList Screen::fonts()
{
    QStringList result;
    const QStringList families = QFontDatabase::families();
    result.reserve(families.size());
    QSet<QString> seen;
    for (const QString &family : families) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        const QString name = familyName(family);
        if (!seen.contains(name)) {
            seen.insert(name);
            result.append(name);
        }
    }
    return result;
}

QString Screen::familyName(const QString &family)
{
    if (!family.endsWith(QLatin1Char(']')))
        return family;
    // For "C059 [URW]" the tag starts at 4, which leaves "C059". A tag at position 0 is kept, so
    // stripping never yields an empty name.
    const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
    return open > 0 ? family.left(open) : family;
}

int Screen::widthTwips()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? pixelsToTwipsX(s->availableGeometry().width()) : 0;
}

int Screen::heightTwips()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? pixelsToTwipsY(s->availableGeometry().height()) : 0;
}

} // namespace platform
