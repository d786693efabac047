#include "platform/Icons.h"

#include <QFile>

// The resources live in the static core library; referencing their initialiser keeps the
// linker from dropping them.
static void initPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace platform {

namespace {

const QString themeName = QString::fromUtf16(IconThemeName);

void ensureResources()
{
    static const bool done = [] {
        initPictureResources();
        return true;
    }();
    Q_UNUSED(done);
}

QString ownIconPath(const QString &name)
{
    for (const char *context : {"actions", "apps"}) {
        const QString path = QStringLiteral(":/icons/quillane/scalable/%1/%2.svg").arg(QLatin1String(context), name);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

} // namespace

void installIconTheme()
{
    ensureResources();
    const QString root = QStringLiteral(":/icons");

    QStringList searchPaths = QIcon::themeSearchPaths();
    if (!searchPaths.contains(root)) {
        searchPaths.append(root);
        QIcon::setThemeSearchPaths(searchPaths);
    }
    QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    if (!fallbackPaths.contains(root)) {
        fallbackPaths.append(root);
        QIcon::setFallbackSearchPaths(fallbackPaths);
    }
    QIcon::setFallbackThemeName(themeName);
    // Without a desktop session (or offscreen) Qt reports no theme, or only the bare
    // "hicolor" base theme, which holds no action icons: use ours.
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor"))
        QIcon::setThemeName(themeName);
}

QIcon ownThemeIcon(const QString &name)
{
    ensureResources();
    const QString path = ownIconPath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QIcon themeIcon(const QString &name)
{
    // Qt reaches its fallback theme only at the end of the theme's chain of parents (a theme
    // that names none, usually hicolor); where that chain is broken, ours still answers.
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return ownThemeIcon(name);
}

QStringList ownThemeIconNames()
{
    return {
        QStringLiteral("internet-web-browser"),
        QStringLiteral("document-new"),
        QStringLiteral("document-open"),
        QStringLiteral("document-save"),
        QStringLiteral("edit-find"),
        QStringLiteral("document-print"),
        QStringLiteral("edit-cut"),
        QStringLiteral("edit-copy"),
        QStringLiteral("edit-paste"),
        QStringLiteral("format-text-bold"),
        QStringLiteral("format-text-italic"),
        QStringLiteral("format-text-underline"),
        QStringLiteral("format-list-unordered"),
        QStringLiteral("format-justify-left"),
        QStringLiteral("format-justify-center"),
        QStringLiteral("format-justify-right"),
        QStringLiteral("format-text-color"),
        QStringLiteral("window-new"),
        QStringLiteral("go-previous"),
        QStringLiteral("go-next"),
        QStringLiteral("go-home"),
        QStringLiteral("view-refresh"),
        QStringLiteral("process-stop"),
        QStringLiteral("system-search"),
        QStringLiteral("finger"),
        QStringLiteral("quillane"),
    };
}

QIcon languagePicture(int language)
{
    static const char *const codes[] = {"en", "fr", "es", "de", "it"};
    if (language < 0 || language >= int(std::size(codes)))
        return {};
    ensureResources();
    return QIcon(QStringLiteral(":/flags/%1.svg").arg(QLatin1String(codes[language])));
}

QIcon applicationIcon() { return ownThemeIcon(QStringLiteral("quillane")); }

QIcon fingerIcon()
{
    ensureResources();
    QIcon icon(QString::fromUtf16(FingerIconPath));
    return icon;
}

} // namespace platform
