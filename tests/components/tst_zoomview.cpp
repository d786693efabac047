// The zoomed editor view as a person uses it: one layout drawn scaled, so line breaks stay
// those of 100 %, and the mouse, drops, caret, selection, scrolling, repaints, the input
// method's rectangle and the spelling underline all land on the text shown.
#include "components/RichTextControl.h"
#include "components/SpellChecker.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace {

const QList<int> Levels = {25, 33, 50, 67, 75, 80, 90, 110, 125, 150, 175, 200, 250, 300, 400, 500};

// A line of 6 inches, as a page of letter paper with margins of 1.25 inches gives.
constexpr int LineTwips = 8640;

QString rtf(const QString &body)
{
    return QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0 ") + body + QStringLiteral("}");
}

QString prose(int sentences)
{
    QStringList out;
    for (int i = 0; i < sentences; ++i)
        out << QStringLiteral("Sentence %1 runs on with words of every length, a few short, some "
                              "extraordinarily long, so that lines fill unevenly.")
                   .arg(i);
    return out.join(' ');
}

// Where every line of every paragraph starts, laid out afresh.
QList<int> lineStarts(RichTextControl &t)
{
    QTextDocument *doc = t.document();
    doc->markContentsDirty(0, doc->characterCount());
    QList<int> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        doc->documentLayout()->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            out << b.position() + b.layout()->lineAt(i).textStart();
    }
    return out;
}

// The point of the layout a quarter into the character at a document position, on its
// line's middle: a click there puts the caret before the character.
QPointF documentPointOf(RichTextControl &t, int position)
{
    const QTextBlock b = t.document()->findBlock(position);
    const QPointF origin = t.document()->documentLayout()->blockBoundingRect(b).topLeft();
    const int in = position - b.position();
    const QTextLine line = b.layout()->lineForTextPosition(in);
    const qreal x0 = line.cursorToX(in);
    const qreal x1 = line.cursorToX(in + 1);
    return origin + QPointF(x0 + (x1 - x0) / 4, line.y() + line.height() / 2);
}

// Where a point of the layout shows: scaled by the zoom, less the scroll bars' values.
QPoint viewPointOf(RichTextControl &t, const QPointF &doc)
{
    const double s = t.zoom() / 100.0;
    return QPoint(
        qRound(doc.x() * s - t.horizontalScrollBar()->value()), qRound(doc.y() * s - t.verticalScrollBar()->value()));
}

// The extent of what is drawn in another colour than the background.
QRect inkBounds(const QImage &image, QColor background)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                r |= QRect(x, y, 1, 1);
    return r;
}

int countPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &match)
{
    int n = 0;
    const QRect in = area & image.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

void send(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Records where the viewport is repainted.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

} // namespace

class tst_zoomview : public QObject {
    Q_OBJECT

    std::unique_ptr<RichTextControl> t;

    void open(const QString &body, QSize size = QSize(520, 320))
    {
        t = std::make_unique<RichTextControl>();
        t->resize(size);
        t->setTargetDevice(nullptr, LineTwips);
        QVERIFY(t->loadRtf(rtf(body).toLatin1()));
        t->show();
        t->activateWindow();
        t->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(t.get()));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { t.reset(); }

    // Every zoom level and font size breaks its lines where 100 % does (the printer's breaks),
    // also after a fresh layout at the zoom.
    void lineBreaksStayAsAt100_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("body");
        const QList<QPair<const char *, QString>> texts = {
            {"10 pt", "\\fs20 " + prose(6) + "\\par " + prose(3) + "\\par"},
            {"11 pt", "\\fs22 " + prose(6) + "\\par"},
            {"12 pt", "\\fs24 " + prose(6) + "\\par"},
            {"indented 10 pt", "\\li1440\\ri720\\fi-360\\fs20 " + prose(6) + "\\par"},
        };
        for (int zoom : Levels)
            for (const auto &[name, body] : texts)
                QTest::addRow("%d %% %s", zoom, name) << zoom << body;
    }

    void lineBreaksStayAsAt100()
    {
        QFETCH(int, zoom);
        QFETCH(QString, body);
        open(body);
        const QList<int> at100 = lineStarts(*t);
        QVERIFY(at100.size() > 8);
        const int wrap = t->wrapWidthTwips();
        t->setZoom(zoom);
        QCOMPARE(t->zoom(), zoom);
        QCOMPARE(lineStarts(*t), at100);
        QCOMPARE(t->wrapWidthTwips(), wrap);
        t->setZoom(100);
        QCOMPARE(lineStarts(*t), at100);
    }

    // What is drawn grows and shrinks with the zoom, from the view's top left corner.
    void theTextIsDrawnScaled_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("33 %") << 33;
        QTest::newRow("200 %") << 200;
        QTest::newRow("300 %") << 300;
    }

    void theTextIsDrawnScaled()
    {
        QFETCH(int, zoom);
        open("\\fs20 Zoomed words\\par", QSize(600, 200));
        const QColor base = t->palette().color(QPalette::Base);
        t->setCursorWidth(0); // no caret in the pictures
        const QRect at100 = inkBounds(t->viewport()->grab().toImage(), base);
        QVERIFY(at100.width() > 40);
        t->setZoom(zoom);
        const QRect zoomed = inkBounds(t->viewport()->grab().toImage(), base);
        const double s = zoom / 100.0;
        const double slack = 2 + s; // a glyph's edge pixel, rounded at each size
        QVERIFY2(qAbs(zoomed.left() - at100.left() * s) <= slack, qPrintable(QString::number(zoomed.left())));
        QVERIFY2(
            qAbs(zoomed.right() + 1 - (at100.right() + 1) * s) <= slack, qPrintable(QString::number(zoomed.right())));
        QVERIFY2(qAbs(zoomed.top() - at100.top() * s) <= slack, qPrintable(QString::number(zoomed.top())));
        QVERIFY2(qAbs(zoomed.bottom() + 1 - (at100.bottom() + 1) * s) <= slack,
            qPrintable(QString::number(zoomed.bottom())));
    }

    // A click, a drag and a double click at a zoomed and scrolled point reach the character
    // drawn there.
    void theMouseReachesTheCharacterShown_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("33 %") << 33;
        QTest::newRow("67 %") << 67;
        QTest::newRow("150 %") << 150;
        QTest::newRow("300 %") << 300;
    }

    void theMouseReachesTheCharacterShown()
    {
        QFETCH(int, zoom);
        QString body;
        for (int i = 0; i < 30; ++i)
            body += "\\fs20 " + prose(2) + "\\par ";
        open(body);
        t->setZoom(zoom);
        // Scroll so that paragraph 12 is at the top of the view.
        QTextBlock b = t->document()->findBlockByNumber(12);
        const qreal top = t->document()->documentLayout()->blockBoundingRect(b).top();
        t->verticalScrollBar()->setValue(qRound(top * zoom / 100.0));
        QVERIFY(t->verticalScrollBar()->value() > 0);
        t->horizontalScrollBar()->setValue(std::min(t->horizontalScrollBar()->maximum(), 40));
        const int from = b.position() + 9;                          // "Sentence |0 runs"
        const int to = b.position() + b.text().indexOf("runs") + 2; // "ru|ns"
        const QPoint atFrom = viewPointOf(*t, documentPointOf(*t, from));
        const QPoint atTo = viewPointOf(*t, documentPointOf(*t, to));
        QVERIFY(t->viewport()->rect().contains(atFrom));
        QVERIFY(t->viewport()->rect().contains(atTo));

        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, atFrom);
        QCOMPARE(t->textCursor().position(), from);

        send(t->viewport(), QEvent::MouseButtonPress, atFrom, Qt::LeftButton, Qt::LeftButton);
        send(t->viewport(), QEvent::MouseMove, (atFrom + atTo) / 2, Qt::NoButton, Qt::LeftButton);
        send(t->viewport(), QEvent::MouseMove, atTo, Qt::NoButton, Qt::LeftButton);
        send(t->viewport(), QEvent::MouseButtonRelease, atTo, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(t->textCursor().selectionStart(), from);
        QCOMPARE(t->textCursor().selectionEnd(), to);

        QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, atTo);
        QCOMPARE(t->textCursor().selectedText(), QString("runs"));
        QCOMPARE(t->cursorForPosition(atFrom).position(), from);
    }

    // The caret's, a selection's and the input method's rectangles are the 100 % ones scaled,
    // and the selection is painted there.
    void caretSelectionAndInputRectanglesScale_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("50 %") << 50;
        QTest::newRow("250 %") << 250;
    }

    void caretSelectionAndInputRectanglesScale()
    {
        QFETCH(int, zoom);
        open("\\fs20 Some words \\fs28 to select\\fs20  and some more after them\\par", QSize(700, 300));
        const int start = QStringLiteral("Some words ").size();
        const int end = start + QStringLiteral("to select").size();
        QTextCursor a(t->document());
        a.setPosition(start);
        QTextCursor z(t->document());
        z.setPosition(end);
        const QRect a100 = t->cursorRect(a);
        const QRect z100 = t->cursorRect(z);
        t->setZoom(zoom);
        const double s = zoom / 100.0;
        for (const auto &[cursor, rect] : {std::pair{a, a100}, std::pair{z, z100}}) {
            const QRect r = t->cursorRect(cursor);
            QVERIFY2(qAbs(r.left() - rect.left() * s) <= 1 && qAbs(r.top() - rect.top() * s) <= 1
                    && qAbs(r.height() - rect.height() * s) <= 1,
                qPrintable(QStringLiteral("%1,%2 %3").arg(r.left()).arg(r.top()).arg(r.height())));
        }
        QTextCursor sel(t->document());
        sel.setPosition(start);
        sel.setPosition(end, QTextCursor::KeepAnchor);
        t->setTextCursor(sel);
        const QRect caret = t->cursorRect();
        const QRect im = t->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(qAbs(im.left() - caret.left()) <= 1 && qAbs(im.top() - caret.top()) <= 1
                && qAbs(im.height() - caret.height()) <= 1,
            qPrintable(QStringLiteral("%1,%2 %3").arg(im.left()).arg(im.top()).arg(im.height())));

        const QImage shown = t->viewport()->grab().toImage();
        const QColor highlight = t->palette().color(QPalette::Active, QPalette::Highlight);
        const auto isHighlight = [&](QColor c) { return c == highlight; };
        const QRect inside = QRect(t->cursorRect(a).topLeft(), t->cursorRect(z).bottomLeft()).adjusted(2, 2, -2, -2);
        QVERIFY(countPixels(shown, inside, isHighlight) > inside.width() * inside.height() / 4);
        const QRect after = inside.translated(inside.width() + 8, 0);
        QCOMPARE(countPixels(shown, after, isHighlight), 0);
    }

    // The caret is kept in view as it moves; pages are the zoomed view's height; the scroll
    // range is the zoomed document's.
    void scrollingFollowsTheZoom_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("33 %") << 33;
        QTest::newRow("300 %") << 300;
    }

    void scrollingFollowsTheZoom()
    {
        QFETCH(int, zoom);
        QString body;
        for (int i = 0; i < 60; ++i)
            body += "\\fs20 " + prose(2) + "\\par ";
        open(body);
        t->setZoom(zoom);
        const double s = zoom / 100.0;
        QScrollBar *v = t->verticalScrollBar();
        const qreal height = t->document()->documentLayout()->documentSize().height();
        QVERIFY(qAbs(v->maximum() - (height * s - t->viewport()->height())) <= 1);
        QCOMPARE(v->pageStep(), t->viewport()->height());

        QTest::keyClick(t.get(), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(t->viewport()->rect().contains(t->cursorRect()));
        QVERIFY(v->value() > v->maximum() - t->viewport()->height() / 2);
        QTest::keyClick(t.get(), Qt::Key_Home, Qt::ControlModifier);
        QVERIFY(v->value() <= std::ceil(t->document()->documentMargin() * s)); // as QTextEdit: the caret's line

        // Page Down: the caret goes down about one screen and stays in view.
        const int before = t->cursorRect().top();
        const int scrolled = v->value();
        QTest::keyClick(t.get(), Qt::Key_PageDown);
        const int moved = t->cursorRect().top() + v->value() - scrolled - before;
        QVERIFY2(
            qAbs(moved - t->viewport()->height()) <= 2 * t->cursorRect().height(), qPrintable(QString::number(moved)));
        QVERIFY(t->viewport()->rect().contains(t->cursorRect()));
        QCOMPARE(v->value(), std::min(v->maximum(), scrolled + v->pageStep()));

        // Back at 100 %, the range is the document's again.
        t->setZoom(100);
        QTRY_VERIFY(qAbs(v->maximum() - (height - t->viewport()->height())) <= 1);
    }

    // Without a target device the lines wrap at the window, zoomed or not: nothing runs past
    // its right edge.
    void withoutATargetTheTextWrapsAtTheWindow_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("50 %") << 50;
        QTest::newRow("200 %") << 200;
    }

    void withoutATargetTheTextWrapsAtTheWindow()
    {
        QFETCH(int, zoom);
        open("\\fs20 " + prose(4) + "\\par");
        t->setTargetDevice(nullptr, 0);
        t->setZoom(zoom);
        const double s = zoom / 100.0;
        QTRY_COMPARE(t->horizontalScrollBar()->maximum(), 0);
        const qreal width = t->document()->documentLayout()->documentSize().width() * s;
        QVERIFY2(width <= t->viewport()->width() && width > t->viewport()->width() - 2 * s - 1,
            qPrintable(QString::number(width)));
        t->resize(t->width() - 100, t->height());
        QTRY_VERIFY(t->document()->documentLayout()->documentSize().width() * s <= t->viewport()->width());
        t->setZoom(100);
        QCOMPARE(t->lineWrapMode(), QTextEdit::WidgetWidth);
    }

    // Typing repaints where the new character is shown.
    void typingRepaintsWhereTheTextIsShown_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("50 %") << 50;
        QTest::newRow("300 %") << 300;
    }

    void typingRepaintsWhereTheTextIsShown()
    {
        QFETCH(int, zoom);
        open("\\fs20 " + prose(3) + "\\par");
        t->setZoom(zoom);
        QTextCursor c = t->textCursor();
        c.setPosition(t->document()->findBlockByNumber(0).text().indexOf("every"));
        t->setTextCursor(c);
        QVERIFY(t->viewport()->rect().contains(t->cursorRect()));
        QCoreApplication::processEvents();
        PaintRecorder recorder;
        t->viewport()->installEventFilter(&recorder);
        QTest::keyClicks(t.get(), "W");
        QTRY_VERIFY(!recorder.painted.isEmpty());
        const QRect typed = t->cursorRect().united(t->cursorRect().translated(-t->cursorRect().height() / 2, 0));
        QVERIFY2(recorder.painted.contains(typed), qPrintable(QStringLiteral("%1,%2").arg(typed.x()).arg(typed.y())));
        t->viewport()->removeEventFilter(&recorder);
    }

    // Text dragged from another program drops before the character under the pointer.
    void aDropLandsOnTheCharacterShown()
    {
        QString body;
        for (int i = 0; i < 10; ++i)
            body += "\\fs20 " + prose(2) + "\\par ";
        open(body);
        t->setZoom(200);
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum() / 2);
        const QTextBlock b = t->cursorForPosition(QPoint(10, t->viewport()->height() / 2)).block();
        const int at = b.position() + 9;
        const QPoint point = viewPointOf(*t, documentPointOf(*t, at));
        QVERIFY(t->viewport()->rect().contains(point));
        QMimeData data;
        data.setText("DROPPED");
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(b.text().mid(9, 7), QString("DROPPED"));
        QCOMPARE(b.text().left(9), QString("Sentence "));
    }

    // The wavy line sits under the misspelt word as drawn, and its menu opens on it.
    void spellingFollowsTheZoom()
    {
        open("\\fs20 Correct words, one mispeled word, and more correct words.\\par", QSize(900, 250));
        t->setSpellingDictionary("en_US");
        QTRY_VERIFY_WITH_TIMEOUT(t->spellChecker()->state() != SpellChecker::State::Loading, 10000);
        if (t->spellChecker()->state() != SpellChecker::State::Ready)
            QSKIP("The en_US dictionary is not installed");
        t->setZoom(250);
        QTRY_COMPARE(t->misspeltWords().size(), 1);
        const QString text = t->Text();
        const int wrong = int(text.indexOf("mispeled"));
        const int right = int(text.indexOf("Correct"));
        const auto underWord = [&](int from, int length) {
            QTextCursor a(t->document());
            a.setPosition(from);
            QTextCursor z(t->document());
            z.setPosition(from + length);
            const QRect ra = t->cursorRect(a);
            return QRect(ra.left(), ra.top() + ra.height() / 2, t->cursorRect(z).left() - ra.left(), ra.height());
        };
        const QImage shown = t->viewport()->grab().toImage();
        const auto isRed = [](QColor c) { return c.red() > 150 && c.green() < 120 && c.blue() < 120; };
        QVERIFY(countPixels(shown, underWord(wrong, 8), isRed) > 20);
        QCOMPARE(countPixels(shown, underWord(right, 7), isRed), 0);

        const QPoint at = viewPointOf(*t, documentPointOf(*t, wrong + 3));
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
        QApplication::sendEvent(t->viewport(), &e);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QString("spellingMenu"));
        QVERIFY(menu->actions().value(0) && menu->actions().value(0)->text().contains("misspel"));
        menu->close();
    }
};

QTEST_MAIN(tst_zoomview)
#include "tst_zoomview.moc"
