#include "app/FormatBar.h"

#include "app/FrameToolbars.h"
#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "components/SelectionFormats.h"
#include "document/EditCommands.h"
#include "document/frmNotePad.h"
#include "platform/IndexedToolBar.h"
#include "platform/Screen.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QScrollBar>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <functional>

using namespace frametoolbars;

namespace {

const char *const FontSizes[] = {"8", "10", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};

// The size box's design text, and so the size of new text.
constexpr double NewTextPoints = 10;

bool isListKey(const QKeyEvent *e)
{
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

bool isChooseKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Select;
}

// The popup list is wide enough for its longest entry, however narrow the box.
void widenList(QComboBox *box)
{
    int widest = 0;
    const QFontMetrics metrics(box->view()->font());
    for (int i = 0; i < box->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(box->itemText(i)));
    const int extra = box->view()->verticalScrollBar()->sizeHint().width() + 4 * box->view()->frameWidth() + 16;
    box->view()->setMinimumWidth(widest + extra);
}

// Sets the box's text; an entry of that text becomes the current one too, so that the list
// opens on it and the arrow keys move on from it. Neither is a pick.
void showInBox(QComboBox *box, const QString &text)
{
    const int entry = text.isEmpty() ? -1 : box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // Every key reports the selection: setting the same text again would repaint the box
    // (and the toolbar behind it) for nothing.
    if (box->currentText() == text && (entry < 0 || entry == box->currentIndex()))
        return;
    if (entry >= 0 && entry != box->currentIndex())
        box->setCurrentIndex(entry);
    box->setEditText(text);
    // A name longer than the box shows from its start, as it reads.
    if (QLineEdit *edit = box->lineEdit(); edit && !edit->hasFocus())
        edit->setCursorPosition(0);
}

} // namespace

// ---- list picks -----------------------------------------------------------------------

ListPickWatcher::ListPickWatcher(QComboBox *box) : QObject(box), m_box(box)
{
    box->installEventFilter(this);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(this);
    box->view()->installEventFilter(this);
    box->view()->viewport()->installEventFilter(this);
    connect(box, &QComboBox::activated, this, [this](int index) {
        if (m_picking)
            emit picked(index);
    });
}

bool ListPickWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (m_redelivering)
        return false;
    bool pick = false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *e = static_cast<QKeyEvent *>(event);
        if (watched == m_box->view())
            pick = isChooseKey(e); // Return on an entry of the open list
        else if (watched == m_box || watched == m_box->lineEdit())
            pick = isListKey(e) && !m_box->view()->isVisible(); // the arrows on the closed box
        break;
    }
    case QEvent::MouseButtonRelease:
        pick = watched == m_box->view()->viewport(); // a click on an entry of the list
        break;
    case QEvent::Wheel: pick = watched == m_box || watched == m_box->lineEdit(); break;
    default: break;
    }
    if (!pick)
        return false;
    // Deliver the event with the flag up, so that the box's own handling, which reports the
    // choice as activated, runs while it is known to be a pick.
    m_picking = true;
    m_redelivering = true;
    QCoreApplication::sendEvent(watched, event);
    m_redelivering = false;
    m_picking = false;
    return true;
}

// ---- the format bar -------------------------------------------------------------------

FormatBar::FormatBar(frmMDI *frame) : QObject(frame), m_frame(frame)
{
    connect(new ListPickWatcher(frame->Combo1), &ListPickWatcher::picked, this, &FormatBar::pickFontName);
    connect(new ListPickWatcher(frame->Combo2), &ListPickWatcher::picked, this, &FormatBar::pickFontSize);
}

QFont FormatBar::newTextFont()
{
    // The desktop's own font, by the name of the family that really draws it.
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont font;
    font.setFamilies(QStringList{platform::Screen::familyName(QFontInfo(general).family())});
    font.setPointSizeF(NewTextPoints);
    return font;
}

void FormatBar::fillBoxes()
{
    // Combo1: every screen font is an entry, font 0 too: typing applies nothing, so a font
    // missing from the list could never be given to the text from here. The text is the font
    // new text gets, so that what the box says and what is typed agree.
    QComboBox *names = m_frame->Combo1;
    names->addItems(platform::Screen::fonts());
    showInBox(names, newTextFont().family());
    widenList(names);

    QComboBox *sizes = m_frame->Combo2;
    for (const char *size : FontSizes)
        sizes->addItem(QString::fromLatin1(size));
    sizes->setEditText(sizeText(NewTextPoints));
}

void FormatBar::watch(frmNotePad *window)
{
    RichTextControl *text = window->Text1;
    text->document()->setDefaultFont(newTextFont());
    connect(text, &RichTextControl::SelChange, this, [this, text] { syncFrom(text); });
}

QString FormatBar::sizeText(double points) { return QString::number(points, 'g', 6); }

void FormatBar::sync(const SelectionFormats &formats)
{
    platform::IndexedToolBar *bar = m_frame->Toolbar1;
    // Bold, italic and underline: down when the whole selection has it, up when mixed.
    bar->setValue(EditingButton::Bold, formats.bold.value_or(false) ? 1 : 0);
    bar->setValue(EditingButton::Italic, formats.italic.value_or(false) ? 1 : 0);
    bar->setValue(EditingButton::Underline, formats.underline.value_or(false) ? 1 : 0);
    // The font name and size boxes, empty when the selection mixes several.
    showInBox(m_frame->Combo1, formats.fontName.value_or(QString()));
    showInBox(m_frame->Combo2, formats.fontSize ? sizeText(*formats.fontSize) : QString());
    // The bullet button has a mixed state of its own.
    bar->setValue(EditingButton::Bullet, !formats.bullet ? 2 : *formats.bullet ? 1 : 0);
    // The alignment buttons: all three mixed when the selection mixes them; justified
    // text leaves them as they are.
    if (!formats.alignment) {
        for (int index : {EditingButton::AlignLeft, EditingButton::AlignCenter, EditingButton::AlignRight})
            bar->setValue(index, 2);
        return;
    }
    switch (*formats.alignment) {
    case 0: bar->setValue(EditingButton::AlignLeft, 1); break;
    case 2: bar->setValue(EditingButton::AlignCenter, 1); break;
    case 1: bar->setValue(EditingButton::AlignRight, 1); break;
    default: break;
    }
}

void FormatBar::syncFrom(const RichTextControl *text)
{
    const QTextCursor cursor = text->textCursor();
    if (!cursor.isNull()) {
        sync(ScanSelectionFormats(cursor));
        return;
    }
    // While the control replaces its text its cursor is null for a moment: look again once
    // the replacement is done.
    QTimer::singleShot(0, this, [this, control = QPointer<const RichTextControl>(text)] {
        if (control && !control->textCursor().isNull())
            sync(ScanSelectionFormats(control->textCursor()));
    });
}

void FormatBar::clearButtons()
{
    for (int index : {EditingButton::Bold, EditingButton::Italic, EditingButton::Underline, EditingButton::Bullet,
             EditingButton::AlignLeft, EditingButton::AlignCenter, EditingButton::AlignRight})
        m_frame->Toolbar1->setValue(index, 0);
}

namespace {

// A font picked while the text is being saved goes on once the save has ended, as the
// commands that change the text do.
void applyOnceSaved(RichTextControl *text, std::function<void()> apply)
{
    if (!text->isSaving()) {
        apply();
        return;
    }
    QObject::connect(text, &RichTextControl::saveFinished, text, std::move(apply),
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace

void FormatBar::pickFontName()
{
    if (RichTextControl *text = EditTarget(m_frame->activeDocument()))
        applyOnceSaved(text, [text, name = m_frame->Combo1->currentText()] { text->setSelFontName(name); });
    focusActiveWindow();
}

void FormatBar::pickFontSize()
{
    if (RichTextControl *text = EditTarget(m_frame->activeDocument()))
        applyOnceSaved(text, [text, size = m_frame->Combo2->currentText()] { text->setSelFontSize(size); });
    focusActiveWindow();
}

void FormatBar::focusActiveWindow()
{
    if (QMdiSubWindow *active = m_frame->mdiArea->activeSubWindow())
        active->setFocus();
}
