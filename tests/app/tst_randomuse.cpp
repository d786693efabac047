// Drives the real frame for thousands of seeded random steps, as a person would: windows
// made and closed (the save prompt answered at random, closes typed ahead into questions),
// real menus shown and an item chosen or Escape, the window list, languages, toolbar
// buttons, typing, selections, the clipboard, find, local pages, Back/Forward/Stop.
//
// Each run prints its seed and step count. To replay one:
//   QUILLANE_RANDOM_SEED=<seed> [QUILLANE_RANDOM_STEPS=<steps>] tst_randomuse
// QUILLANE_RANDOM_VERBOSE=1 prints every step as it is taken.

#include "FrameFixture.h"
#include "HttpTestServer.h"

#include "app/DocumentTable.h"
#include "browser/Browser.h"
#include "browser/Form3.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedToolBar.h"
#include "platform/Modal.h"
#include "search/frmFind.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <iterator>
#include <memory>

namespace {

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// One run: the frame, the person's random hand, and what the person answers.
class RandomUse : public platform::ModalHandler {
public:
    RandomUse(quint32 seed, HttpTestServer &server, const QString &folder)
        : m_random(seed), m_server(server), m_folder(folder),
          m_verbose(qEnvironmentVariableIsSet("QUILLANE_RANDOM_VERBOSE"))
    { }

    ~RandomUse() override { stopFrame(); }

    // Runs the steps; false (with the reason in failure()) when an invariant broke.
    bool run(int steps)
    {
        startFrame();
        for (m_step = 1; m_step <= steps; ++m_step) {
            takeStep();
            FrameFixture::settle();
            if (!m_frame->frame->isVisible()) {
                // The program ended (Exit); it starts again.
                log(QStringLiteral("program ended; started again"));
                ++m_restarts;
                stopFrame();
                startFrame();
            }
            m_windowsMade += int(frame()->documentWindows().size()) > m_lastCount;
            m_lastCount = int(frame()->documentWindows().size());
            if (!checkInvariants())
                return false;
        }
        stopFrame();
        qInfo("%d steps taken: %d questions answered, %d windows made, %d program ends", steps, m_questions,
            m_windowsMade, m_restarts);
        return true;
    }

    QString failure() const { return m_failure; }

    // The person at the questions: an answer at random, and now and then a key typed ahead
    // into the question's loop (a close, a new window, Exit).
    platform::ModalAnswer ask(const platform::ModalQuestion &q, QWidget *) override
    {
        ++m_questions;
        log(QStringLiteral("  asked: %1 \"%2\"").arg(int(q.kind)).arg(q.text.left(40)));
        if (m_asking == 0 && chance(12)) {
            ++m_asking;
            static const Qt::Key keys[] = {Qt::Key_W, Qt::Key_N, Qt::Key_E, Qt::Key_F4};
            const Qt::Key key = keys[pick(4)];
            log(QStringLiteral("  typed ahead: Ctrl+%1").arg(QKeySequence(key).toString()));
            press(key, Qt::ControlModifier);
            --m_asking;
        }
        using platform::ModalAnswer;
        using platform::ModalQuestion;
        switch (q.kind) {
        case ModalQuestion::Message: {
            switch (q.style & 7) {
            case platform::MsgStyle::YesNoCancel: {
                // Yes saves: now and then, into the test's folder.
                static const int answers[] = {platform::MsgAnswer::Yes, platform::MsgAnswer::No,
                    platform::MsgAnswer::No, platform::MsgAnswer::Cancel};
                return ModalAnswer::message(answers[pick(4)]);
            }
            case platform::MsgStyle::OkCancel:
                return ModalAnswer::message(chance(50) ? platform::MsgAnswer::Ok : platform::MsgAnswer::Cancel);
            case platform::MsgStyle::YesNo:
                return ModalAnswer::message(chance(50) ? platform::MsgAnswer::Yes : platform::MsgAnswer::No);
            default: return ModalAnswer::message(platform::MsgAnswer::Ok);
            }
        }
        case ModalQuestion::SaveFile:
            if (chance(60))
                return ModalAnswer::file(
                    m_folder + QStringLiteral("/saved%1.%2").arg(pick(4)).arg(chance(50) ? "rtf" : "txt"));
            return ModalAnswer::cancelled();
        case ModalQuestion::OpenFile:
            if (chance(50))
                return ModalAnswer::file(m_folder + QStringLiteral("/saved%1.rtf").arg(pick(4)));
            return ModalAnswer::cancelled();
        case ModalQuestion::Font:
            return chance(50) ? ModalAnswer::fontChosen(QFont(QStringLiteral("Serif"), 8 + pick(20)))
                              : ModalAnswer::cancelled();
        case ModalQuestion::Color:
            return chance(50) ? ModalAnswer::colorChosen(QColor::fromRgb(m_random.generate()))
                              : ModalAnswer::cancelled();
        case ModalQuestion::OwnDialog: return ModalAnswer::dialogClosed(chance(50));
        case ModalQuestion::Text:
            return chance(50) ? ModalAnswer::textEntered(QStringLiteral("typed")) : ModalAnswer::cancelled();
        default:
            // No print is started, no login given, no mail program is there to ask.
            return ModalAnswer::cancelled();
        }
    }

private:
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    int pick(int n) { return n > 0 ? int(m_random.bounded(n)) : 0; }
    template<class T> T *pickOf(const QList<T *> &list)
    {
        return list.isEmpty() ? nullptr : list.at(pick(int(list.size())));
    }

    void log(const QString &text) const
    {
        if (m_verbose)
            qInfo().noquote() << QStringLiteral("step %1:").arg(m_step) << text;
    }

    void startFrame()
    {
        m_frame = std::make_unique<FrameFixture>();
        m_previous = platform::setModalHandler(this);
        m_frame->activate();
    }

    void stopFrame()
    {
        if (!m_frame)
            return;
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        platform::setModalHandler(m_previous);
        // Whatever the person left unsaved is thrown away at the end of the run.
        for (frmNotePad *w : m_frame->frame->documentWindows())
            if (DocumentState *s = w->state())
                s->Modified = VbFalse;
        m_frame.reset();
    }

    frmMDI *frame() const { return m_frame->frame.get(); }

    QWidget *keyTarget() const
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget *focus = QApplication::focusWidget())
            return focus;
        return frame();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), key, modifiers);
        FrameFixture::settle();
    }

    int browserCount() const
    {
        int n = 0;
        for (frmNotePad *w : frame()->documentWindows())
            n += w->isBrowser();
        return n;
    }

    QString pageAddress()
    {
        static const char *const paths[] = {"/page", "/other", "/redirect", "/wait", "/echo?q=1", "/missing", "/slow",
            "/alert", "/download", "/auth", "/blank", "/popup"};
        return m_server.url(QString::fromLatin1(paths[pick(int(std::size(paths)))]));
    }

    // Works through the shown menu as a person does: an item chosen (a submenu opened on the
    // way) or Escape.
    void workOpenMenu()
    {
        for (int depth = 0; depth < 3; ++depth) {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            if (chance(25)) {
                log(QStringLiteral("  Escape"));
                press(Qt::Key_Escape);
                continue;
            }
            QList<QAction *> items;
            for (QAction *a : menu->actions())
                if (a->isVisible() && a->isEnabled() && !a->isSeparator())
                    items << a;
            QAction *item = pickOf(items);
            if (!item) {
                press(Qt::Key_Escape);
                return;
            }
            log(QStringLiteral("  item %1 \"%2\"").arg(item->objectName(), item->text()));
            // The item may go with its window (Close): what it is is known before.
            const bool submenu = item->menu();
            menu->setActiveAction(item);
            press(submenu ? Qt::Key_Right : Qt::Key_Return);
            if (!submenu)
                return;
        }
    }

    void closeMenus()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    void takeStep()
    {
        const int what = pick(100);
        frmNotePad *active = frame()->activeDocument();
        if (what < 6) {
            log(QStringLiteral("Ctrl+N"));
            press(Qt::Key_N, Qt::ControlModifier);
        } else if (what < 9) {
            if (browserCount() >= 3)
                return;
            const QString address = pageAddress();
            log(QStringLiteral("new browser window on ") + address);
            NewBrowserWindowOn(*frame(), address);
        } else if (what < 15) {
            log(QStringLiteral("close the active window"));
            if (chance(50))
                press(Qt::Key_W, Qt::ControlModifier);
            else if (active)
                active->close();
        } else if (what < 30) {
            // A top-level menu of the bar, shown for real.
            QList<QAction *> tops;
            for (QAction *a : frame()->menuBar()->actions())
                if (a->isVisible() && a->isEnabled() && a->menu())
                    tops << a;
            QAction *top = pickOf(tops);
            if (!top)
                return;
            log(QStringLiteral("menu ") + top->objectName());
            if (chance(50)) {
                frame()->menuBar()->setActiveAction(top);
                FrameFixture::settle();
            } else {
                top->menu()->popup(frame()->mapToGlobal(QPoint(30, 30)));
                FrameFixture::settle();
            }
            workOpenMenu();
        } else if (what < 36) {
            // Alt and a menu's access key, the window list most of all.
            static const Qt::Key keys[] = {Qt::Key_W, Qt::Key_W, Qt::Key_F, Qt::Key_E, Qt::Key_V, Qt::Key_O, Qt::Key_S};
            const Qt::Key key = keys[pick(7)];
            log(QStringLiteral("Alt+") + QKeySequence(key).toString());
            press(key, Qt::AltModifier);
            workOpenMenu();
        } else if (what < 40) {
            if (!active)
                return;
            const int language = pick(5);
            log(QStringLiteral("language %1").arg(language));
            if (QAction *item = active->menus().action(QStringLiteral("mnuLanguagesItem%1").arg(language));
                item && chance(50))
                item->trigger();
            else
                active->switchLanguage(qint16(language));
        } else if (what < 50) {
            platform::IndexedToolBar *bar = !frame()->Toolbar1->isHidden() ? frame()->Toolbar1 : frame()->Toolbar2;
            if (bar->isHidden())
                return;
            QList<QToolButton *> buttons;
            for (int i = 1; i <= bar->count(); ++i)
                if (QToolButton *b = bar->buttonWidget(i); b && b->isEnabled() && b->isVisible())
                    buttons << b;
            QToolButton *button = pickOf(buttons);
            if (!button)
                return;
            log(QStringLiteral("button ") + button->toolTip());
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (what < 65) {
            static const QString words[] = {QStringLiteral("Hello "), QStringLiteral("word "), QStringLiteral("ß&x "),
                QStringLiteral("\t1. "), QStringLiteral("ABC")};
            log(QStringLiteral("typing"));
            if (active && !active->isBrowser() && chance(70))
                active->Text1->setFocus();
            QTest::keyClicks(keyTarget(), words[pick(5)]);
            if (chance(20))
                press(chance(50) ? Qt::Key_Return : Qt::Key_Backspace);
        } else if (what < 72) {
            log(QStringLiteral("selection"));
            static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Up};
            const int n = 1 + pick(6);
            for (int i = 0; i < n; ++i)
                QTest::keyClick(keyTarget(), keys[pick(5)], Qt::ShiftModifier);
            if (chance(15))
                press(Qt::Key_A, Qt::ControlModifier);
        } else if (what < 80) {
            static const Qt::Key keys[] = {Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_V};
            const Qt::Key key = keys[pick(4)];
            log(QStringLiteral("Ctrl+") + QKeySequence(key).toString());
            press(key, Qt::ControlModifier);
        } else if (what < 86) {
            if (!active)
                return;
            if (frmFind *find = frmFind::instance(); find && find->isVisible() && chance(70)) {
                log(QStringLiteral("find"));
                find->Text1->setText(chance(50) ? QStringLiteral("word") : QStringLiteral("o"));
                if (chance(30))
                    find->chkCase->click();
                QTest::mouseClick(chance(80) ? find->cmdFind : find->cmdcancel, Qt::LeftButton);
            } else {
                log(QStringLiteral("find next / find"));
                if (chance(50))
                    press(Qt::Key_F3);
                else if (QAction *item = active->menus().action(QStringLiteral("mnuSFind")))
                    item->trigger();
            }
        } else if (what < 90) {
            if (!active || !active->isBrowser())
                return;
            QComboBox *box = frame()->URLCombo;
            const QString address = pageAddress();
            log(QStringLiteral("address ") + address);
            box->setFocus();
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), address);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        } else if (what < 93) {
            if (chance(60) || !active) {
                log(QStringLiteral("next window"));
                press(Qt::Key_F6, Qt::ControlModifier);
            } else {
                log(QStringLiteral("window minimised, maximised or restored"));
                const int how = pick(3);
                how == 0 ? active->showMinimized() : how == 1 ? active->showMaximized() : active->showNormal();
            }
        } else if (what < 95) {
            log(QStringLiteral("held pages answered"));
            m_server.release();
        } else if (what < 97) {
            // The modeless dialogs are closed as their close box does.
            log(QStringLiteral("modeless dialogs closed"));
            if (frmFind *find = frmFind::instance())
                find->close();
            if (Form3 *prefs = Form3::instance())
                prefs->close();
        } else {
            log(QStringLiteral("wait"));
            QTest::qWait(5 + pick(30));
        }
        closeMenus();
    }

    bool checkInvariants()
    {
        // Each open window has its slot, and each slot in use its window.
        const QList<frmNotePad *> windows = frame()->documentWindows();
        int used = 0;
        for (int slot = 1; slot <= DocumentsUpperBound(); ++slot)
            used += DocumentStates[slot].Free != VbTrue;
        int open = 0;
        for (frmNotePad *w : windows)
            open += w->state() && w->state()->Free != VbTrue;
        if (used != open) {
            m_failure = QStringLiteral("step %1: %2 slots in use, %3 windows hold one").arg(m_step).arg(used).arg(open);
            return false;
        }
        return true;
    }

    QRandomGenerator m_random;
    HttpTestServer &m_server;
    QString m_folder;
    bool m_verbose;
    std::unique_ptr<FrameFixture> m_frame;
    platform::ModalHandler *m_previous = nullptr;
    int m_step = 0;
    int m_asking = 0;
    int m_questions = 0;
    int m_windowsMade = 0;
    int m_restarts = 0;
    int m_lastCount = 0;
    QString m_failure;
};

} // namespace

class tst_RandomUse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomSteps_data();
    void randomSteps();

private:
    QTemporaryDir m_bin;
};

namespace {
QtMessageHandler g_testLog = nullptr;

// The offscreen platform says at every window that it cannot raise it or grab the keyboard;
// thousands of those would use up the test's quota of messages and hide the run's own.
void quietPlatform(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
        return;
    g_testLog(type, context, text);
}
} // namespace

void tst_RandomUse::initTestCase()
{
    g_testLog = qInstallMessageHandler(quietPlatform);
    QVERIFY(m_bin.isValid());
    // The mail program is one that takes the message and is done: nothing real is started.
    QFile mailer(m_bin.filePath(QStringLiteral("xdg-email")));
    QVERIFY(mailer.open(QIODevice::WriteOnly));
    mailer.write("#!/bin/sh\nexit 0\n");
    mailer.close();
    mailer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
}

void tst_RandomUse::randomSteps_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    const int steps = environmentNumber("QUILLANE_RANDOM_STEPS", 2000);
    const int replay = environmentNumber("QUILLANE_RANDOM_SEED", -1);
    if (replay >= 0) {
        QTest::newRow("replayed seed") << quint32(replay) << steps;
        return;
    }
    // Seeds that once failed, kept after their fault was mended, with the steps they need.
    // Ctrl+W typed into "Cannot find" of Find Next: the search went on in the deleted window.
    QTest::newRow("seed 1") << 1u << 900;
    // A new seed every run.
    QTest::newRow("new seed") << quint32(QRandomGenerator::global()->bounded(1u << 30)) << steps;
}

void tst_RandomUse::randomSteps()
{
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    // Printed first, so that a crash still tells which seed to replay.
    qInfo("seed %u, %d steps (replay: QUILLANE_RANDOM_SEED=%u QUILLANE_RANDOM_STEPS=%d)", seed, steps, seed, steps);
    HttpTestServer server;
    QVERIFY(server.isListening());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    RandomUse use(seed, server, folder.path());
    const bool clean = use.run(steps);
    QVERIFY2(clean, qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(use.failure())));
}

QTEST_MAIN(tst_RandomUse)
#include "tst_randomuse.moc"
