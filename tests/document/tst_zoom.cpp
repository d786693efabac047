// Zoom of the editor and browser views: keys and wheel as a person uses them, and what zoom
// must leave alone (line breaks, Text, Modified, the file, the printout).
#include "BrowserSupport.h"
#include "FrameFixture.h"
#include "HttpTestServer.h"

#include "components/HtmlViewer.h"
#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"
#include "document/Printing.h"
#include "document/ViewZoom.h"
#include "i18n/MenuSet.h"
#include "i18n/MenuTable.h"
#include "platform/IndexedStatusBar.h"
#include "platform/StatusBarPanel.h"
#include "platform/Printer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWebEngineView>
#include <QWheelEvent>

namespace {

const QList<QKeySequence> ZoomKeys = {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal),
    QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_0)};

// Where every line of the document starts, as the view lays it out.
QList<int> lineStarts(RichTextControl *t)
{
    QList<int> out;
    QAbstractTextDocumentLayout *layout = t->document()->documentLayout();
    for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next()) {
        layout->blockBoundingRect(b); // lays the paragraph out
        const QTextLayout *tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i)
            out << b.position() + tl->lineAt(i).textStart();
    }
    return out;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString printedText(RichTextControl *t, const QString &pdf)
{
    platform::Printer &printer = platform::Printer::instance();
    printer.reset();
    printer.device()->setOutputFormat(QPrinter::PdfFormat);
    printer.device()->setOutputFileName(pdf);
    PrintDocument(t, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void wheel(QWidget *target, int delta, Qt::KeyboardModifiers mods)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent e(
        at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

class tst_zoom : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    HttpTestServer m_server;

private slots:
    // The zoom keys belong to no menu item of any set, so no shortcut is lost to them.
    void noMenuItemBindsTheZoomKeys()
    {
        for (const QList<i18n::TopMenuDef> *sets : {&i18n::documentMenus(), &i18n::frameMenus()})
            for (const i18n::TopMenuDef &menu : *sets)
                for (const i18n::MenuItemDef &item : menu.items) {
                    if (!item.shortcut)
                        continue;
                    const QKeySequence bound(QString::fromLatin1(item.shortcut), QKeySequence::PortableText);
                    for (const QKeySequence &key : ZoomKeys)
                        QVERIFY2(bound != key, item.name);
                }
    }

    // Keys and wheel on the text; the zoom stays within 25 % and 500 % and shows for a
    // moment in the status text.
    void keysAndWheelZoomTheText_data()
    {
        QTest::addColumn<QList<int>>("keys"); // Qt::Key values, each pressed with Ctrl
        QTest::addColumn<int>("zoom");
        QTest::newRow("plus") << QList<int>{Qt::Key_Plus} << 110;
        QTest::newRow("equals, the plus key unshifted") << QList<int>{Qt::Key_Equal, Qt::Key_Equal} << 125;
        QTest::newRow("minus") << QList<int>{Qt::Key_Minus} << 90;
        QTest::newRow("minus to a third") << QList<int>(6, Qt::Key_Minus) << 33;
        QTest::newRow("zero returns to 100 %") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_0} << 100;
        QTest::newRow("no smaller than 25 %") << QList<int>(20, Qt::Key_Minus) << 25;
        QTest::newRow("no larger than 500 %") << QList<int>(20, Qt::Key_Plus) << 500;
    }

    void keysAndWheelZoomTheText()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, zoom);
        FrameFixture f;
        RichTextControl *t = f.active()->Text1;
        t->setFocus();
        for (int key : keys)
            QTest::keyClick(t, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(t->zoom(), zoom);
        QCOMPARE(f.frame->StatusBar1->panelText(f.frame->StatusPanel), QStringLiteral("Zoom %1 %").arg(zoom));
        QCOMPARE(t->Text(), QString());
        wheel(t->viewport(), 120, Qt::ControlModifier);
        QCOMPARE(t->zoom(), NextZoom(zoom, 1));
        wheel(t->viewport(), -120, Qt::ControlModifier);
        QCOMPARE(t->zoom(), NextZoom(NextZoom(zoom, 1), -1));
        QCOMPARE(f.active()->state()->Modified, VbFalse);
    }

    void statusTextComesBack()
    {
        FrameFixture f;
        f.frame->StatusBar1->setPanelText(f.frame->StatusPanel, "Ready");
        // With no browser window the status text panel is hidden: it shows for the while.
        platform::StatusBarPanel *panel = f.frame->StatusBar1->panel(f.frame->StatusPanel);
        QVERIFY(!panel->isPanelVisible());
        QTest::keyClick(f.active()->Text1, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(f.frame->StatusBar1->panelText(f.frame->StatusPanel), QString("Zoom 110 %"));
        QVERIFY(panel->isPanelVisible());
        QVERIFY(panel->panelWidth() > panel->fontMetrics().horizontalAdvance(QStringLiteral("Zoom 500 %")));
        QTRY_COMPARE_WITH_TIMEOUT(f.frame->StatusBar1->panelText(f.frame->StatusPanel), QString("Ready"), 5000);
        QVERIFY(!panel->isPanelVisible());
    }

    // The view grows and shrinks; where the lines break, the text, the modified state, the
    // saved file and the printed pages stay as they are at 100 %.
    void zoomScalesTheViewOnly_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("25 %") << 25;
        QTest::newRow("67 %") << 67;
        QTest::newRow("110 %") << 110;
        QTest::newRow("175 %") << 175;
        QTest::newRow("500 %") << 500;
    }

    void zoomScalesTheViewOnly()
    {
        QFETCH(int, zoom);
        FrameFixture f;
        frmNotePad *w = f.active();
        RichTextControl *t = w->Text1;
        QVERIFY(t->loadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}\\f0\\fs24 "
                           "The quick brown fox jumps over the lazy dog again and again, in a paragraph long enough "
                           "to take several lines of the page's width.\\par "
                           "{\\b\\fs36 A heading in bold, larger than the rest of the text around it}\\par "
                           "{\\f1\\fs18 Smaller serif text that runs on and on, with words of every length: a, an, "
                           "the, extraordinary, incomprehensibilities, and so forth, until the line is full.}\\par "
                           "{\\fs20 Ten point text, the size a new document starts with, long enough to wrap over "
                           "more than one line of the page, which it does at every zoom of the view.}\\par "
                           "{\\li1440\\fs22 An indented paragraph of eleven point text, whose margin is given in "
                           "twips and must keep its lines as they are at 100 % at every zoom.}\\par}"));
        const QList<int> breaks = lineStarts(t);
        QVERIFY(breaks.size() > 5);
        const QString text = t->Text();
        const int wrap = t->wrapWidthTwips();
        const QString before = m_dir.filePath("before.rtf");
        QVERIFY(t->SaveFile(before).ok());
        const QString printed = printedText(t, m_dir.filePath("before.pdf"));
        QTextCursor start(t->document());
        const int lineHeight = t->cursorRect(start).height();

        t->setZoom(zoom);
        QCOMPARE(t->zoom(), zoom);
        QCOMPARE(lineStarts(t), breaks);
        QVERIFY2(qAbs(t->cursorRect(start).height() - lineHeight * zoom / 100.0) <= 1.0,
            qPrintable(QString::number(t->cursorRect(start).height())));
        QCOMPARE(t->wrapWidthTwips(), wrap);
        QCOMPARE(t->Text(), text);
        QCOMPARE(w->state()->Modified, VbFalse);
        const QString after = m_dir.filePath("after.rtf");
        QVERIFY(t->SaveFile(after).ok());
        QCOMPARE(fileBytes(after), fileBytes(before));
        QCOMPARE(printedText(t, m_dir.filePath("after.pdf")), printed);

        // Typing at the zoom lays out as at 100 %.
        t->setFocus();
        QTest::keyClicks(t, "More words ");
        t->setZoom(100);
        const QList<int> typedAt100 = lineStarts(t);
        t->setZoom(zoom);
        QCOMPARE(lineStarts(t), typedAt100);
    }

    // A big document (laid out only where it is shown) zooms alike: the lines of what is
    // shown break as at 100 %, the text grows.
    void bigDocumentZooms()
    {
        FrameFixture f;
        RichTextControl *t = f.active()->Text1;
        QStringList lines;
        for (int i = 0; i < 12000; ++i)
            lines << QStringLiteral("Paragraph %1 of a long document, with a line that is long enough to wrap once or "
                                    "twice across the width of the page at any zoom of the view.")
                         .arg(i);
        t->document()->setDefaultFont(QFont("DejaVu Sans", 12));
        t->setTextInGroups(lines.join("\r\n"), 16);
        QVERIFY(qobject_cast<LazyDocumentLayout *>(t->document()->documentLayout()));
        const auto firstLines = [t] {
            QList<int> out;
            QTextBlock b = t->document()->begin();
            for (int i = 0; i < 20 && b.isValid(); ++i, b = b.next()) {
                t->document()->documentLayout()->blockBoundingRect(b);
                for (int l = 0; l < b.layout()->lineCount(); ++l)
                    out << b.position() + b.layout()->lineAt(l).textStart();
            }
            return out;
        };
        const QList<int> breaks = firstLines();
        QTextCursor start(t->document());
        const int height = t->cursorRect(start).height();
        t->setZoom(200);
        QCOMPARE(firstLines(), breaks);
        QVERIFY(qAbs(t->cursorRect(start).height() - 2 * height) <= 2);
        QCOMPARE(t->Text().size(), lines.join("\r\n").size());
    }

    // A menu item bound to a zoom key keeps it: the item runs, the view does not zoom.
    void aMenuShortcutComesFirst()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        QApplication::setActiveWindow(f.frame.get());
        RichTextControl *t = w->Text1;
        t->setFocus();
        QMenu *edit = w->menus().menu("mnuEdit");
        QVERIFY(edit);
        QAction *item = edit->addAction("Zero");
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
        int runs = 0;
        connect(item, &QAction::triggered, this, [&] { ++runs; });
        QTest::keyClick(t, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(t->zoom(), 110);
        QTest::keyClick(t, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(runs, 1);
        QCOMPARE(t->zoom(), 110);
    }

    // The browser's page zooms with the same keys, and keeps its zoom on the next page.
    void browserPageZooms()
    {
        FrameFixture f;
        QApplication::setActiveWindow(f.frame.get());
        frmNotePad *w = browsertest::newBrowser(f.frame.get());
        QVERIFY(w && w->isBrowser());
        w->HTML1->RequestDoc(m_server.url("/page"));
        QVERIFY(browsertest::waitForStatus(f.frame.get(), "Layout Complete..."));
        QWebEngineView *view = w->HTML1->view();
        QVERIFY(view && view->focusProxy());
        QTest::keyClick(view->focusProxy(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(w->HTML1->zoom(), 110);
        QCOMPARE(f.frame->StatusBar1->panelText(f.frame->StatusPanel), QString("Zoom 110 %"));
        wheel(view->focusProxy(), 120, Qt::ControlModifier);
        QCOMPARE(w->HTML1->zoom(), 125);
        QVERIFY(browsertest::waitUntil([&] { return qAbs(view->zoomFactor() - 1.25) < 1e-6; }));
        w->HTML1->RequestDoc(m_server.url("/page?again"));
        QVERIFY(browsertest::waitForStatus(f.frame.get(), "Layout Complete..."));
        QCOMPARE(view->zoomFactor(), 1.25);
        QCOMPARE(w->Text1->zoom(), 100);
    }
};

int main(int argc, char **argv)
{
    browsertest::prepareEnvironment();
    QApplication app(argc, argv);
    tst_zoom test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zoom.moc"
