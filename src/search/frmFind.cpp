#include "search/frmFind.h"

#include "document/DocumentHost.h"
#include "i18n/DialogTexts.h"
#include "platform/Twips.h"
#include "search/Search.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

using platform::twipsToPixelsX;
using platform::twipsToPixelsY;

namespace {

QPointer<frmFind> g_dialog;
// The frame searched; its widget tells whether it still exists.
DocumentHost *g_host = nullptr;
QPointer<QWidget> g_hostWidget;

// Design place of the dialog on the screen, in twips.
constexpr int DesignLeft = 390;
constexpr int DesignTop = 8490;
// Space kept between neighbouring controls and around them, in twips.
constexpr int Gap = 105;
constexpr int Margin = 120;

QRect pixels(int left, int top, int width, int height)
{
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

// The width a control needs: its design width, or more where its caption needs it.
int grownWidth(const QWidget *w, int designTwips) { return qMax(twipsToPixelsX(designTwips), w->sizeHint().width()); }

} // namespace

frmFind *frmFind::instance() { return g_dialog; }

void frmFind::setHost(DocumentHost &host)
{
    g_host = &host;
    g_hostWidget = host.hostWidget();
}

DocumentHost *frmFind::host() { return g_hostWidget ? g_host : nullptr; }

frmFind *frmFind::load()
{
    if (!g_dialog)
        g_dialog = new frmFind(host() ? host()->hostWidget() : nullptr);
    return g_dialog;
}

void frmFind::unload()
{
    if (g_dialog)
        g_dialog->destroyLater();
}

frmFind::frmFind(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmFind"));
    QFont f = QApplication::font();
    f.setPointSizeF(8.25);
    f.setBold(true);
    setFont(f);
    setSizeGripEnabled(false);

    // The design state; captions in English.
    const i18n::FindDialogTexts t = i18n::findDialogTexts(0);
    setWindowTitle(t.caption);
    Label1 = new QLabel(t.label1, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label1->setBuddy(Text1);
    chkCase = new QCheckBox(t.matchCase, this);
    chkCase->setObjectName(QStringLiteral("chkCase"));
    Frame1 = new QGroupBox(t.direction, this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    optDirection[0] = new QRadioButton(t.up, Frame1);
    optDirection[0]->setObjectName(QStringLiteral("optDirection0"));
    optDirection[1] = new QRadioButton(t.down, Frame1);
    optDirection[1]->setObjectName(QStringLiteral("optDirection1"));
    optDirection[1]->setChecked(true);
    cmdFind = new QPushButton(t.find, this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setDefault(true);
    cmdcancel = new QPushButton(t.cancel, this);
    cmdcancel->setObjectName(QStringLiteral("cmdcancel"));
    cmdcancel->setAutoDefault(false);

    for (int i = 0; i < 2; ++i)
        connect(optDirection[i], &QRadioButton::toggled, this, [i](bool on) {
            if (on)
                SearchDirection = qint16(i);
        });
    connect(chkCase, &QCheckBox::toggled, this, [this] { MatchCase = caseValue(); });
    connect(
        Text1, &QLineEdit::textChanged, this, [this](const QString &text) { cmdFind->setEnabled(!text.isEmpty()); });
    connect(cmdFind, &QPushButton::clicked, this, &frmFind::onFind);
    connect(cmdcancel, &QPushButton::clicked, this, &frmFind::onCancel);

    // Load step.
    cmdFind->setEnabled(false);
    if (SearchDirection == 0 || SearchDirection == 1)
        optDirection[SearchDirection]->setChecked(true);
    relayout();
}

frmFind::~frmFind()
{
    if (g_dialog == this)
        g_dialog = nullptr;
}

qint16 frmFind::caseValue() const { return chkCase->isChecked() ? 1 : 0; }

void frmFind::relayout()
{
    // First row: the label and the text box; to their right the Find button.
    const int label1W = grownWidth(Label1, 975);
    Label1->setGeometry(pixels(120, 240, 975, 255).adjusted(0, 0, label1W - twipsToPixelsX(975), 0));
    const int shift1 = label1W - twipsToPixelsX(975);
    Text1->setGeometry(pixels(1200, 120, 2415, 500).translated(shift1, 0));

    // Second row: the check box and the direction frame; to their right Cancel.
    const int caseW = grownWidth(chkCase, 1335);
    chkCase->setGeometry(pixels(120, 720, 1335, 495).adjusted(0, 0, caseW - twipsToPixelsX(1335), 0));
    const int shift2 = caseW - twipsToPixelsX(1335);
    const int upW = grownWidth(optDirection[0], 855);
    optDirection[0]->setGeometry(pixels(120, 240, 855, 255).adjusted(0, 0, upW - twipsToPixelsX(855), 0));
    const int downW = grownWidth(optDirection[1], 852);
    const QRect down = pixels(1080, 240, 852, 252).translated(upW - twipsToPixelsX(855), 0);
    optDirection[1]->setGeometry(down.adjusted(0, 0, downW - twipsToPixelsX(852), 0));
    const int titleW = Frame1->fontMetrics().horizontalAdvance(Frame1->title()) + 2 * twipsToPixelsX(Margin);
    const int frameW =
        std::max({twipsToPixelsX(2055), optDirection[1]->geometry().right() + 1 + twipsToPixelsX(Margin), titleW});
    Frame1->setGeometry(twipsToPixelsX(1560) + shift2, twipsToPixelsY(720), frameW, twipsToPixelsY(615));

    // The buttons keep one column right of both rows, as wide as the wider caption needs.
    const int buttonsLeft = std::max({twipsToPixelsX(3720), Text1->geometry().right() + 1 + twipsToPixelsX(Gap),
        Frame1->geometry().right() + 1 + twipsToPixelsX(Gap)});
    const int buttonW = qMax(grownWidth(cmdFind, 1092), grownWidth(cmdcancel, 1092));
    cmdFind->setGeometry(buttonsLeft, twipsToPixelsY(120), buttonW, twipsToPixelsY(372));
    cmdcancel->setGeometry(buttonsLeft, twipsToPixelsY(600), buttonW, twipsToPixelsY(372));

    int right = 0, bottom = 0;
    for (const QWidget *w :
        {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Text1), static_cast<QWidget *>(chkCase),
            static_cast<QWidget *>(Frame1), static_cast<QWidget *>(cmdFind), static_cast<QWidget *>(cmdcancel)}) {
        right = qMax(right, w->geometry().right() + 1);
        bottom = qMax(bottom, w->geometry().bottom() + 1);
    }
    setFixedSize(right + twipsToPixelsX(Margin), bottom + twipsToPixelsY(Margin));

    // Kept on the screen, at its design place when that fits.
    QPoint place = m_positioned ? pos() : QPoint(twipsToPixelsX(DesignLeft), twipsToPixelsY(DesignTop));
    m_positioned = true;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        const QSize outer = isVisible() ? frameGeometry().size() : size();
        place.setX(qBound(avail.left(), place.x(), qMax(avail.left(), avail.right() + 1 - outer.width())));
        place.setY(qBound(avail.top(), place.y(), qMax(avail.top(), avail.bottom() + 1 - outer.height())));
    }
    move(place);
}

void frmFind::showModeless()
{
    if (isVisible()) {
        raise();
        return;
    }
    show();
    // Keep the outer frame on the screen too, now that the window manager has added it.
    relayout();
    raise();
    activateWindow();
}

void frmFind::onFind()
{
    FindText = Text1->text();
    if (DocumentHost *h = host())
        FindNextMatch(*h);
}

void frmFind::onCancel()
{
    FindText = Text1->text();
    MatchCase = caseValue();
    destroyLater();
}

void frmFind::keyPressEvent(QKeyEvent *event)
{
    // Esc is the Cancel button: it stores the text and the case option.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdcancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmFind::closeEvent(QCloseEvent *event)
{
    // The close box unloads the dialog and stores nothing.
    event->accept();
    destroyLater();
}

void frmFind::reject() { destroyLater(); }

void frmFind::destroyLater()
{
    if (g_dialog == this)
        g_dialog = nullptr;
    const bool hadKeyboard = isActiveWindow() || !QApplication::activeWindow();
    hide();
    // The keyboard goes back to the frame; without a window manager nobody else gives it.
    if (hadKeyboard && parentWidget())
        parentWidget()->window()->activateWindow();
    deleteLater();
}
