#include "platform/Icons.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <QProxyStyle>
#include <QStyleOption>

#include <memory>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

// Every picture the toolbars and the status bar ask for, by theme name.
static const char *const neededNames[] = {
    // editing toolbar
    "internet-web-browser",
    "document-new",
    "document-open",
    "document-save",
    "edit-find",
    "document-print",
    "edit-cut",
    "edit-copy",
    "edit-paste",
    "format-text-bold",
    "format-text-italic",
    "format-text-underline",
    "format-list-unordered",
    "format-justify-left",
    "format-justify-center",
    "format-justify-right",
    "format-text-color",
    // browser toolbar
    "go-previous",
    "go-next",
    "go-home",
    "view-refresh",
    "process-stop",
    "system-search",
    // the program's own
    "quillane",
    "finger",
};

// Pixels with any paint on them: a picture that rendered to nothing has none.
static int paintedPixels(const QImage &image)
{
    int n = 0;
    // The comparison yields 0 or 1, so the sum is a pixel count. A null image has height 0 and
    // gives 0, while an image without an alpha channel reads as opaque and counts in full.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

class tst_Icons : public QObject {
    Q_OBJECT

    QString desktopTheme;

private slots:
    void initTestCase()
    {
        // Offscreen there is no desktop theme; ours becomes the theme.
        desktopTheme = QIcon::themeName();
        // The theme name must be read before this call, because the call may change it and the
        // last checks of this function depend on what the platform had set.
        platform::installIconTheme();
        platform::installIconTheme(); // twice: nothing doubles
        QCOMPARE(QIcon::themeSearchPaths().count(":/icons"), 1);
        QCOMPARE(QIcon::fallbackSearchPaths().count(":/icons"), 1);
        QCOMPARE(QIcon::fallbackThemeName(), QString("quillane"));
        // An empty name or "hicolor", the base theme that others inherit from, counts as no
        // desktop theme, so ours must have become current. A real one, say "breeze", must stay.
        if (desktopTheme.isEmpty() || desktopTheme == "hicolor")
            QCOMPARE(QIcon::themeName(), QString("quillane"));
        else
            QCOMPARE(QIcon::themeName(), desktopTheme);
        // Qt looks for a theme at search path, theme name, index.theme, so this is the file that
        // makes ":/icons" plus "quillane" usable.
        QVERIFY(QFile::exists(":/icons/quillane/index.theme"));
    }

    void themePictures_data()
    {
        QTest::addColumn<QString>("name");
        // The row takes the icon name as its tag, so a failure names the missing picture.
        for (const char *name : neededNames)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void themePictures()
    {
        QFETCH(QString, name);
        const QIcon icon = platform::themeIcon(name);
        QVERIFY(!icon.isNull());
        for (int size : {16, 24, 48}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QVERIFY2(!image.isNull(), qPrintable(QString::number(size)));
            // The bound grows with the size: at 16 the picture needs at least 17 painted pixels,
            // at 48 at least 49, more than one full row at a pixel ratio of 1.
            QVERIFY2(paintedPixels(image) > size, qPrintable(QString::number(size)));
        }
        // Ours has it too, for desktops whose theme lacks it.
        QVERIFY(platform::ownThemeIconNames().contains(name));
        QVERIFY(!platform::ownThemeIcon(name).isNull());
    }

    void unknownNameIsNull()
    {
        QVERIFY(platform::themeIcon("no-such-picture-here").isNull());
        QVERIFY(platform::ownThemeIcon("no-such-picture-here").isNull());
    }

    // A desktop theme that inherits another one never falls back to Qt's fallback theme:
    // names it lacks must still come from ours, and names it has from it.
    void partialDesktopTheme()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The path repeats what Qt will build: search path, then the theme name "partial", then
        // the directory listed in the index below.
        const QString themeDir = dir.path() + "/partial/16x16/actions";
        QVERIFY(QDir().mkpath(themeDir));
        QFile index(dir.path() + "/partial/index.theme");
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Partial\nInherits=hicolor\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\nContext=Actions\n");
        // Closing writes the buffered text out, so Qt finds a complete index when it loads the
        // theme.
        index.close();
        QImage green(16, 16, QImage::Format_ARGB32);
        // A solid colour shows later which theme a picture came from.
        green.fill(Qt::green);
        QVERIFY(green.save(themeDir + "/document-open.png"));

        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        // The temporary directory goes in front and the old paths stay behind it; without them our
        // own theme could not be found for the names this one lacks.
        QIcon::setThemeSearchPaths(QStringList{dir.path()} + paths);
        QIcon::setThemeName("partial");

        const QImage open = platform::themeIcon("document-open").pixmap(16, 16).toImage();
        QCOMPARE(open.pixelColor(8, 8), QColor(Qt::green));
        // None of these names has a file in the partial theme, so paint here can only come from
        // elsewhere.
        for (const char *name : {"format-list-unordered", "format-text-color", "go-home"}) {
            const QImage own = platform::themeIcon(name).pixmap(16, 16).toImage();
            QVERIFY2(paintedPixels(own) > 16, name);
        }

        // Without this the functions that run afterwards would look up icons in a theme whose
        // directory is deleted when dir goes out of scope.
        QIcon::setThemeName(theme);
        QIcon::setThemeSearchPaths(paths);
    }

    void languagePictures()
    {
        QList<QImage> flags;
        // Valid languages are 0 to 4; the checks after the loop take the first value outside each
        // end, -1 and 5, and expect a null icon.
        for (int language = 0; language < 5; ++language) {
            const QIcon icon = platform::languagePicture(language);
            QVERIFY(!icon.isNull());
            const QImage image = icon.pixmap(24, 16).toImage();
            QVERIFY(!image.isNull());
            QVERIFY(paintedPixels(image) > 200);
            // Each picture is compared with those before it, ten pairs in all for five languages,
            // so two languages sharing one flag would fail.
            for (const QImage &other : std::as_const(flags))
                QVERIFY(image != other);
            flags.append(image);
        }
        QVERIFY(platform::languagePicture(-1).isNull());
        QVERIFY(platform::languagePicture(5).isNull());
        QVERIFY(QFile::exists(":/flags/en.svg"));
    }

    void applicationIcon()
    {
        const QIcon icon = platform::applicationIcon();
        QVERIFY(!icon.isNull());
        // At a pixel ratio of 1 this asks for more than 480 of 2304 pixels, about a fifth of the
        // area.
        QVERIFY(paintedPixels(icon.pixmap(48, 48).toImage()) > 48 * 10);
    }

    // The pictures Qt's windows ask for as they are made, read without format detection, are
    // the ones Qt's own style gives: at every size and in every mode, in both directions.
    void standardIcons_data()
    {
        QTest::addColumn<int>("pixmap");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            const char *side = direction == Qt::LeftToRight ? " ltr" : " rtl";
            QTest::newRow(QByteArray("toolbar extension").append(side))
                << int(QStyle::SP_ToolBarHorizontalExtensionButton) << direction;
            QTest::newRow(QByteArray("maximise").append(side)) << int(QStyle::SP_TitleBarMaxButton) << direction;
            QTest::newRow(QByteArray("close").append(side)) << int(QStyle::SP_TitleBarCloseButton) << direction;
        }
    }

    void standardIcons()
    {
        QFETCH(int, pixmap);
        QFETCH(Qt::LayoutDirection, direction);
        if (QIcon::themeName() != QLatin1String("quillane"))
            QSKIP("a desktop icon theme is set: the style is left as it is");
        platform::installStandardIcons();
        platform::installStandardIcons(); // twice: one proxy
        QStyle *style = QApplication::style();
        QVERIFY(style);
        QVERIFY(qobject_cast<QProxyStyle *>(style));
        QVERIFY(!qobject_cast<QProxyStyle *>(static_cast<QProxyStyle *>(style)->baseStyle()));
        const std::unique_ptr<QStyle> qt(QStyleFactory::create(QStringLiteral("fusion")));
        QStyleOption option;
        option.direction = direction;
        const auto sp = QStyle::StandardPixmap(pixmap);
        const QIcon ours = style->standardIcon(sp, &option);
        const QIcon theirs = qt->standardIcon(sp, &option);
        QVERIFY(!theirs.isNull());
        QCOMPARE(ours.availableSizes(), theirs.availableSizes());
        const QList<QSize> sizes = theirs.availableSizes() << QSize(13, 13) << QSize(64, 64);
        for (const QSize size : sizes)
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                QVERIFY2(ours.pixmap(size, mode).toImage() == theirs.pixmap(size, mode).toImage(),
                    qPrintable(QStringLiteral("%1x%2 mode %3").arg(size.width()).arg(size.height()).arg(mode)));
    }

    void fingerIconFile()
    {
        QImageReader reader(":/finger.ICO");
        QCOMPARE(reader.format(), QByteArray("ico"));
        QCOMPARE(reader.imageCount(), 3);
        QList<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            // The jump selects which of the file's images the next read() decodes, so it has to
            // come first.
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.width(), image.height());
            sizes.append(image.width());
            // Drawn on a transparent ground: the corner is clear, the middle is painted.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            // For the 16 pixel image this means more than 64 of 256 pixels, for the 48 pixel one
            // more than 192 of 2304.
            QVERIFY(paintedPixels(image) > image.width() * 4);
        }
        // Sorting makes the comparison independent of the order in which the file stores its
        // sizes.
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 32, 48}));
        QVERIFY(!platform::fingerIcon().pixmap(32, 32).isNull());
    }
};

QTEST_MAIN(tst_Icons)
#include "tst_icons.moc"
