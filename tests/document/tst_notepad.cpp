#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedStatusBar.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

class tst_notepad : public QObject {
    Q_OBJECT
private slots:
    void newWindowsTakeSlotsAndCaptions()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        f.trigger("mnuFNew");
        QCOMPARE(f.window(2)->caption(), QString("Untitled:2"));
        QCOMPARE(f.window(3)->caption(), QString("Untitled:3"));
        QCOMPARE(f.window(3)->tag(), QString("3"));
        QCOMPARE(f.active(), f.window(3));
        // Closing slot 2 and opening again reuses it, in a fresh window.
        DocumentStates[2].Modified = VbFalse;
        f.window(2)->close();
        FrameFixture::settle();
        // window(2) gives null for a slot without a window, while Free in the state table tells
        // the same from the other side. Both have to agree before the slot can be handed out
        // again.
        QVERIFY(!f.window(2));
        QCOMPARE(DocumentStates[2].Free, VbTrue);
        f.trigger("mnuFNew");
        QCOMPARE(f.active()->caption(), QString("Untitled:2"));
        QCOMPARE(f.active(), f.window(2));
        // The upper bound stays at 3: the window went into the gap at slot 2 and the table did not
        // grow to 4.
        QCOMPARE(DocumentsUpperBound(), 3);
    }

    void closePromptAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("No closes without saving") << int(platform::MsgAnswer::No) << true;
        QTest::newRow("Cancel keeps the window") << int(platform::MsgAnswer::Cancel) << false;
    }

    void closePromptAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        FrameFixture f;
        f.trigger("mnuFNew");
        frmNotePad *w = f.active();
        QTest::keyClicks(w->Text1, "hello");
        // The answerer comes after the typing and before the close, so the question about the
        // changed text is the one that takes the queued button.
        ScriptedAnswerer answers;
        answers.queueButton(answer);
        f.trigger("mnuFClose", w);
        FrameFixture::settle();
        QCOMPARE(answers.questions().size(), 1);
        const platform::ModalQuestion q = answers.lastQuestion();
        QCOMPARE(q.text, QString("The text in [Untitled:2] has changed.\n\rDo you want to save the changes?"));
        QCOMPARE(q.style, 51);
        QCOMPARE(q.title, QString("Quillane"));
        QCOMPARE(f.window(2) == nullptr, closes);
        // Slot and window change together: No frees slot 2 along with its window, while Cancel
        // leaves the slot taken and the typed text in place.
        QCOMPARE(DocumentStates[2].Free, closes ? VbTrue : VbFalse);
        if (!closes)
            QCOMPARE(f.window(2)->Text1->Text(), QString("hello"));
    }

    // A mouse click alone counts as a change and leads to a question, though the text stays the
    // same; text put in by code does not.
    void modificationRules_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("prompts");
        QTest::newRow("untouched") << "none" << false;
        QTest::newRow("keyboard only") << "keys" << true;
        QTest::newRow("clicked without change") << "click" << true;
        QTest::newRow("text set by code") << "code" << false;
    }

    void modificationRules()
    {
        QFETCH(QString, how);
        QFETCH(bool, prompts);
        FrameFixture f;
        frmNotePad *w = f.active();
        // Mouse events of a scrolling text control arrive at its viewport, so the click goes
        // there, while keys go to the control itself.
        QWidget *viewport = w->Text1->viewport();
        if (how == "keys")
            QTest::keyClicks(w->Text1, "abc");
        else if (how == "click")
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, 5));
        else if (how == "code")
            w->Text1->setText("loaded");
        QCOMPARE(DocumentStates[1].Modified, prompts ? VbTrue : VbFalse);
        ScriptedAnswerer answers;
        // An answer is queued just for the rows that expect a question. The count checked after
        // the close then separates one question from none.
        if (prompts)
            answers.queueButton(platform::MsgAnswer::No);
        w->close();
        FrameFixture::settle();
        QCOMPARE(answers.questions().size(), prompts ? 1 : 0);
        QVERIFY(!AnyDocumentOpen());
    }

    void yesWithoutASaveKeepsTheText()
    {
        // Until a save actually happens, Yes must not throw the text away.
        FrameFixture f;
        frmNotePad *w = f.active();
        QTest::keyClicks(w->Text1, "keep me");
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Yes);
        answers.queueCancel(); // the Save dialog, if one is shown
        w->close();
        FrameFixture::settle();
        QVERIFY(f.window(1));
        QCOMPARE(f.window(1)->Text1->Text(), QString("keep me"));
        answers.clear();
    }

    void reusedSlotStartsUnmodified()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        DocumentStates[2].Modified = VbTrue;
        {
            ScriptedAnswerer answers;
            answers.queueButton(platform::MsgAnswer::No);
            f.window(2)->close();
            FrameFixture::settle();
        }
        QCOMPARE(DocumentStates[2].Modified, VbTrue); // left in the free slot
        f.trigger("mnuFNew");
        ScriptedAnswerer none;
        f.window(2)->close();
        FrameFixture::settle();
        QVERIFY(!f.window(2));
    }

    void newWindowResetsLanguagePanels()
    {
        FrameFixture f;
        platform::IndexedStatusBar *bar = f.frame->StatusBar1;
        // Both panels start out opposite to the expected state, so the checks pass only if New
        // really sets them.
        bar->setPanelVisible(1, false);
        bar->setPanelVisible(2, true);
        f.trigger("mnuFNew");
        QVERIFY(bar->isPanelVisible(1));
        for (int i = 2; i <= 5; ++i)
            QVERIFY(!bar->isPanelVisible(i));
    }

    void arrangements()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        f.trigger("mnuFNew");
        const QRect area = f.frame->mdiArea->viewport()->rect();
        f.trigger("mnuWTile");
        const QList<frmNotePad *> windows = f.frame->documentWindows();
        int top = 0;
        QList<QRect> tiles;
        for (frmNotePad *w : windows)
            tiles << w->geometry();
        std::sort(tiles.begin(), tiles.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
        for (const QRect &r : tiles) {
            QCOMPARE(r.width(), area.width());
            QCOMPARE(r.top(), top);
            top = r.bottom() + 1;
        }
        QCOMPARE(top, area.height());

        f.trigger("mnuWCascade");
        QList<int> lefts;
        for (frmNotePad *w : windows)
            lefts << w->x();
        QCOMPARE(QSet<int>(lefts.begin(), lefts.end()).size(), 3); // each caption visible
        for (frmNotePad *w : windows)                              // and each still a window to write in
            QVERIFY2(w->width() >= w->sizeHint().width() * 9 / 10 || w->width() >= area.width() * 2 / 3,
                qPrintable(QString("%1 px wide").arg(w->width())));

        windows[0]->showMinimized();
        windows[1]->showMinimized();
        f.trigger("mnuWArrange");
        QCOMPARE(windows[0]->geometry().bottom(), area.bottom());
        QCOMPARE(windows[1]->geometry().bottom(), area.bottom());
        QVERIFY(!windows[0]->geometry().intersects(windows[1]->geometry()));
    }

    void windowListUnderTheEnglishWindowMenu()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        QMenu *menu = f.active()->menus().menu("mnuWindow");
        // Sent by hand because the menu is never opened here; the window entries are expected to
        // be there once this signal has gone out.
        emit menu->aboutToShow();
        QStringList entries;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                entries << a->text();
        QCOMPARE(entries, QStringList({"&Cascade", "&Tile", "&Arrange Icons", "&1 Untitled", "&2 Untitled:2"}));
    }

    void minimisedWindowKeepsTextSize()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        const QSize before = w->Text1->size();
        w->showMinimized();
        // Lets resize events caused by minimising arrive first; without this the sizes could match
        // merely because nothing had been delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(w->Text1->size(), before);
    }
};

QTEST_MAIN(tst_notepad)
#include "tst_notepad.moc"
