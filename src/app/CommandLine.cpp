#include "app/CommandLine.h"

#include "app/frmMDI.h"
#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "document/DocumentHost.h"
#include "document/FileCommands.h"
#include "components/RichTextControl.h"
#include "document/DocumentState.h"
#include "document/frmNotePad.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

#include <cstdio>
#include <cstring>

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("A rich-text word processor and a web browser in one window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
        QStringLiteral("Files to open, or http, https or file addresses to show in a browser window."),
        QStringLiteral("[FILE|URL...]"));
}

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLANE_VERSION));
}

// Tests for XHTML separately, since its type need not inherit text/html. A missing file or a
// folder gives false and so goes the way of the Open command.
bool isHtmlFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return type.inherits(QStringLiteral("text/html")) || type.inherits(QStringLiteral("application/xhtml+xml"));
}

// As the Open command: a window on the file, and the name in the recent files once the
// file has opened.
void openAsDocument(DocumentHost &host, const QString &name)
{
    // The windows from before the call show whether the active one is new. If no window was made,
    // or an older one is active, the name is not remembered.
    const QList<frmNotePad *> before = host.documentWindows();
    OpenDocumentFile(host, name);
    frmNotePad *window = host.activeDocument();
    if (window && !before.contains(window) && window->filePath == name)
        RememberRecentFile(host, name);
}

} // namespace

std::optional<int> AnswerInfoOptions(int argc, char **argv)
{
    bool asked = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char *option : {"-h", "--help", "-v", "--version"})
            asked = asked || std::strcmp(argv[i], option) == 0;
    }
    if (!asked)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    setNames();
    QCommandLineParser parser;
    describe(parser);
    // Options meant for the window system (-platform ...) are no error here.
    parser.parse(app.arguments());
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
    } else {
        std::fputs(qPrintable(parser.helpText()), stdout);
    }
    std::fflush(stdout);
    return 0;
}

QStringList ReadStartArguments(const QCoreApplication &app)
{
    QCommandLineParser parser;
    describe(parser);
    parser.process(app); // an unknown option ends the program with its message
    return StartItems(parser.positionalArguments(), QDir::currentPath());
}

bool IsStartAddress(const QString &item)
{
    static const QRegularExpression scheme(
        QStringLiteral("^(https?|file):"), QRegularExpression::CaseInsensitiveOption);
    return scheme.match(item).hasMatch();
}

QStringList StartItems(const QStringList &arguments, const QString &workingDir)
{
    QStringList items;
    for (const QString &argument : arguments) {
        // An empty argument would otherwise turn into the working folder itself.
        if (argument.isEmpty())
            continue;
        if (IsStartAddress(argument))
            items << argument;
        else
            items << QDir::cleanPath(QDir(workingDir).absoluteFilePath(argument));
    }
    return items;
}

bool OpenAddressInBrowser(DocumentHost &host, const QString &address)
{
    const QList<frmNotePad *> before = host.documentWindows();
    NewBrowserWindow(host);
    frmNotePad *window = host.activeDocument();
    // All three tests are needed: without a new window the active one may be an older window,
    // whose page must not be replaced.
    if (!window || before.contains(window) || !window->isBrowser())
        return false;
    // The page is only requested here, so true means that the window exists, not that the page has
    // loaded.
    window->HTML1->RequestDoc(address);
    return true;
}

namespace {

// The one window of the frame while it is still as the frame made it, or nullptr.
frmNotePad *untouchedFirstWindow(DocumentHost &host)
{
    const QList<frmNotePad *> windows = host.documentWindows();
    if (windows.size() != 1)
        return nullptr;
    frmNotePad *w = windows.first();
    const DocumentState *state = w->state();
    if (w->isBrowser() || !w->filePath.isEmpty() || !w->Text1 || w->Text1->TextLength() != 0 || !state
        || state->Modified != VbFalse || !IsUntitled(w->caption()))
        return nullptr;
    return w;
}

} // namespace

void OpenStartItems(DocumentHost &host, const QStringList &items, bool startUp)
{
    QPointer<frmNotePad> untouched = startUp ? untouchedFirstWindow(host) : nullptr;
    const auto takePlace = [&host, &untouched] {
        frmNotePad *opened = host.activeDocument();
        if (!untouched || !opened || opened == untouched)
            return;
        // The first window that opened takes the untouched one's place on the workspace.
        const QRect place = untouched->geometry();
        const bool maximized = untouched->isMaximized();
        untouched->close();
        if (maximized)
            opened->showMaximized();
        else if (!opened->isMaximized())
            opened->setGeometry(place);
        untouched = nullptr;
    };
    for (const QString &item : items) {
        const auto placed = qScopeGuard(takePlace);
        QString path = item;
        if (IsStartAddress(item)) {
            const QUrl url(item);
            if (!url.isLocalFile()) {
                OpenAddressInBrowser(host, item);
                continue;
            }
            // A file address names a file like any other: an HTML page shows in a browser
            // window, a document opens in an editor (file managers hand over addresses).
            path = url.toLocalFile();
        }
        if (isHtmlFile(path))
            OpenAddressInBrowser(host, QUrl::fromLocalFile(path).toString());
        else
            openAsDocument(host, path);
    }
}

bool StartItemsShowPage(const QStringList &items)
{
    return std::any_of(items.begin(), items.end(), [](const QString &item) {
        if (IsStartAddress(item)) {
            const QUrl url(item);
            return !url.isLocalFile() || isHtmlFile(url.toLocalFile());
        }
        return isHtmlFile(item);
    });
}

void OpenItemsInFrame(frmMDI &frame, const QStringList &items, bool startUp)
{
    frame.setWindowState(frame.windowState() & ~Qt::WindowMinimized);
    frame.show();
    frame.raise();
    frame.activateWindow();
    OpenStartItems(frame, items, startUp);
}
