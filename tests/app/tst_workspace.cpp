#include "FrameFixture.h"

#include "components/RichTextControl.h"
#include "i18n/MenuSet.h"
#include "settings/SettingsArea.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

// What a user meets in the workspace: where windows appear, menus, keys, prompts, dialogs.
class tst_workspace : public QObject {
    Q_OBJECT

    static int titleBarHeight(QWidget *w) { return w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w); }

    // Keys are sent to the focus widget, and there is none until a window is active, so windowKeys
    // calls this before its first key.
    static void activate(FrameFixture &f)
    {
        QApplication::setActiveWindow(f.frame.get());
        QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
    }

private slots:
    void newWindowsStayInTheWorkspace()
    {
        FrameFixture f;
        f.frame->resize(1280, 1024);
        QCoreApplication::processEvents();
        for (int i = 0; i < 9; ++i)
            f.trigger("mnuFNew");
        const QRect area = f.frame->mdiArea->viewport()->rect();
        QSet<QPoint> places;
        for (frmNotePad *w : f.frame->documentWindows()) {
            const QRect titleBar(w->pos(), QSize(w->width(), titleBarHeight(w)));
            QVERIFY2(area.contains(titleBar),
                qPrintable(QString("%1 at %2,%3 %4x%5")
                               .arg(w->caption())
                               .arg(w->x())
                               .arg(w->y())
                               .arg(w->width())
                               .arg(w->height())));
            places << w->pos();
        }
        // They cascade: more than one place, and new ones do not all pile up on one.
        QVERIFY(places.size() > 2);
    }

    void workspaceScrollsWhenTheFrameShrinks()
    {
        FrameFixture f;
        f.frame->resize(1280, 1024);
        f.trigger("mnuFNew");
        f.frame->resize(400, 300);
        QTRY_VERIFY(
            f.frame->mdiArea->horizontalScrollBar()->isVisible() || f.frame->mdiArea->verticalScrollBar()->isVisible());
    }

    // Every separator a user sees is a line without text, and never two in a row.
    void separatorsAreLinesAlone()
    {
        SaveSetting("Vorpane", "Recent Files", "RecentFile1", "/tmp/recent-one.txt");
        FrameFixture f;
        QList<QMenu *> menus = f.frame->findChildren<QMenu *>();
        for (qint16 language = 0; language < 5; ++language) {
            f.active()->switchLanguage(language);
            menus << f.active()->findChildren<QMenu *>();
        }
        for (QMenu *menu : std::as_const(menus)) {
            menu->popup(QPoint(0, 0));
            QTRY_VERIFY(menu->isVisible());
            bool lastWasSeparator = true; // nor one at the top
            for (QAction *a : menu->actions()) {
                if (!a->isVisible() || menu->actionGeometry(a).isEmpty())
                    continue;
                if (a->isSeparator()) {
                    QVERIFY2(a->text().isEmpty(), qPrintable(menu->objectName() + "/" + a->objectName()));
                    QVERIFY2(!lastWasSeparator, qPrintable(menu->objectName() + "/" + a->objectName()));
                }
                lastWasSeparator = a->isSeparator();
            }
            menu->hide();
        }
        SaveSetting("Vorpane", "Recent Files", "RecentFile1", QString());
    }

    // At shutdown the window asked about is in front and active when its question comes.
    void shutdownAsksAboutTheWindowInFront()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        f.trigger("mnuFNew");
        for (frmNotePad *w : f.frame->documentWindows())
            w->state()->Modified = VbTrue;
        ScriptedAnswerer answers;
        QStringList activeWhenAsked;
        // Stands in front of the answerer, notes the active window and passes the question on.
        // This must happen inside ask(), because another window may be active once close() has
        // returned. It owns none of its pointers.
        struct Recorder : platform::ModalHandler {
            ScriptedAnswerer *next;
            FrameFixture *f;
            QStringList *seen;
            platform::ModalAnswer ask(const platform::ModalQuestion &q, QWidget *parent) override
            {
                *seen << (f->active() ? f->active()->caption() : QString()) + " | " + q.text.section("]", 0, 0);
                return next->ask(q, parent);
            }
        } recorder;
        recorder.next = &answers;
        recorder.f = &f;
        recorder.seen = &activeWhenAsked;
        platform::ModalHandler *previous = platform::setModalHandler(&recorder);
        // Two windows are given up unsaved, and Cancel at the third stops the shutdown, so three
        // questions are expected.
        answers.queueButton(platform::MsgAnswer::No);
        answers.queueButton(platform::MsgAnswer::No);
        answers.queueButton(platform::MsgAnswer::Cancel);
        f.frame->close();
        // Put back before the first check, since a failed QCOMPARE returns at once and would leave
        // a handler pointing at the dead recorder.
        platform::setModalHandler(previous);
        QCOMPARE(activeWhenAsked.size(), 3);
        // An entry reads "Untitled:2 | The text in [Untitled:2", as ask() cut the question at its
        // first ']'. Both halves name the same window if the right one was active.
        for (const QString &s : activeWhenAsked) {
            const QString active = s.section(" | ", 0, 0);
            QCOMPARE("The text in [" + active, s.section(" | ", 1));
        }
    }

    void fileDialogsRememberTheFolderAcrossRuns()
    {
        QTemporaryDir dir;
        {
            // The inner block ends the first frame before the second begins, as a restart would,
            // so the folder has to come from something that outlives a frame.
            FrameFixture f;
            f.active()->Text1->setText("x");
            ScriptedAnswerer answers;
            answers.queueFile(dir.filePath("kept.rtf"));
            f.trigger("mnuFSave");
        }
        FrameFixture again;
        ScriptedAnswerer answers;
        // Cancel is enough, as only the folder offered by the dialog is looked at.
        answers.queueCancel();
        again.trigger("mnuFOpen");
        QCOMPARE(answers.lastQuestion().file.initDir, dir.path());
    }

    void windowKeys()
    {
        FrameFixture f;
        activate(f);
        f.trigger("mnuFNew");
        f.trigger("mnuFNew");
        QCOMPARE(f.active()->caption(), QString("Untitled:3"));
        // The focus widget is asked for anew with each key, because it changes with the active
        // window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier);
        const QString afterNext = f.active()->caption();
        // Which window comes next is left open; what counts is that the focus moved and that the
        // reverse key leads back.
        QVERIFY(afterNext != "Untitled:3");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.active()->caption(), QString("Untitled:3"));

        // Ctrl+F4 closes the active window, through its save prompt.
        f.active()->state()->Modified = VbTrue;
        ScriptedAnswerer answers;
        // Cancel must keep all three windows after exactly one question. The No queued later lets
        // the same key close one, leaving two.
        answers.queueButton(platform::MsgAnswer::Cancel);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(f.frame->documentWindows().size(), 3);
        answers.queueButton(platform::MsgAnswer::No);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        // Windows are counted only after pending events have had their turn, as closing may end in
        // one of them.
        FrameFixture::settle();
        QCOMPARE(f.frame->documentWindows().size(), 2);

        // F10 opens the menu bar.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QTRY_VERIFY(f.frame->menuBar()->activeAction());
        // An open menu holds keyboard and mouse, so it is closed before the frame goes.
        f.frame->menuBar()->activeAction()->menu()->hide();
    }
};

QTEST_MAIN(tst_workspace)
#include "tst_workspace.moc"
