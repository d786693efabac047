#include "platform/Icons.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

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

// Qt's pictures for the standard pixmaps a window asks for as it is made. An icon made from a
// file name reads it with format detection, which loads and asks every image-format plugin
// before Qt's built-in PNG reader: a dozen libraries at start-up. Read as PNG, they load none.
class StandardIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption *option, const QWidget *widget) const override
    {
        const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        const char *name = nullptr;
        QList<int> sizes;
        switch (pixmap) {
        case SP_ToolBarHorizontalExtensionButton:
            if (!rtl) {
                name = "toolbar-ext-h";
                sizes = {8, 16, 32};
            }
            break;
        case SP_TitleBarMaxButton:
            name = "titlebar-max";
            sizes = {16, 32, 48};
            break;
        default: break;
        }
        if (!name || QIcon::themeName() != themeName)
            return QProxyStyle::standardIcon(pixmap, option, widget);
        QIcon icon;
        for (const int size : sizes) {
            QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                    .arg(QLatin1String(name))
                                    .arg(size),
                "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (image.isNull())
                return QProxyStyle::standardIcon(pixmap, option, widget);
            icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    }
};

} // namespace

void installStandardIcons()
{
    QStyle *style = QApplication::style();
    if (!style || dynamic_cast<StandardIconStyle *>(style)
        || style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    auto *proxy = new StandardIconStyle(QStyleFactory::create(style->name()));
    QApplication::setStyle(proxy);
}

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
