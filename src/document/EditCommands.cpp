#include "document/EditCommands.h"

#include "components/RichTextControl.h"
#include "components/SelectionFormats.h"
#include "document/frmNotePad.h"
#include "platform/CommonDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextDocument>

namespace {

DateTimeSource *g_source = nullptr;

const DateTimeSource &dateTimeSource()
{
    static const DateTimeSource system;
    return g_source ? *g_source : system;
}

// Flags the Font and Colours commands set on the window's dialog component.
constexpr unsigned FontDialogFlags = 3;  // screen and printer fonts
constexpr unsigned ColorDialogFlags = 2; // custom colours shown

// A confirmed choice only: the component reports a cancel as its cancel error.
bool confirmed(platform::CommonDialog &dialog, int (platform::CommonDialog::*show)(QWidget *), QWidget *parent)
{
    const bool cancelError = dialog.CancelError;
    dialog.CancelError = true;
    const int result = (dialog.*show)(parent);
    dialog.CancelError = cancelError;
    return result == 0;
}

// Alt with a key that types text, and no Ctrl: a menu access key that no shown menu has.
bool isUnclaimedAltLetter(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers m = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (m != Qt::AltModifier)
        return false;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

class EditingKeys : public QObject {
public:
    explicit EditingKeys(RichTextControl *control) : QObject(control), m_control(control) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_control || event->type() != QEvent::KeyPress)
            return false;
        auto *e = static_cast<QKeyEvent *>(event);
        // A menu item that binds one of these keys takes it before the control sees it; the
        // key arrives here only when the window's menus leave it to the control.
        if (e->matches(QKeySequence::Copy)) {
            CopySelection(m_control);
        } else if (e->matches(QKeySequence::Cut)) {
            if (!m_control->isReadOnly())
                CutSelection(m_control);
        } else if (e->matches(QKeySequence::Paste)) {
            if (!m_control->isReadOnly())
                PasteClipboard(m_control);
        } else if (!isUnclaimedAltLetter(e)) {
            return false;
        }
        e->accept();
        return true;
    }

private:
    RichTextControl *m_control;
};

} // namespace

RichTextControl *EditTarget(frmNotePad *window)
{
    if (!window || window->isBrowser() || !window->Text1)
        return nullptr;
    return window->Text1;
}

void CopySelection(RichTextControl *target)
{
    // The clipboard's text has LF line breaks (the control's own text has CR LF); RTF and
    // HTML of the selection are offered beside it for other programs.
    if (target)
        QGuiApplication::clipboard()->setMimeData(target->selectionMimeData());
}

void CutSelection(RichTextControl *target)
{
    if (!target)
        return;
    // The formats are copied before the text goes.
    QGuiApplication::clipboard()->setMimeData(target->selectionMimeData(true));
    target->setSelText(QString());
}

void PasteClipboard(RichTextControl *target)
{
    // No text on the clipboard reads as the empty text, which removes the selection.
    if (target)
        target->setSelText(QGuiApplication::clipboard()->text());
}

void SelectAllText(RichTextControl *target)
{
    if (!target)
        return;
    target->setSelStart(0);
    target->setSelLength(target->TextLength());
}

void CopySelection(frmNotePad *window) { CopySelection(EditTarget(window)); }
void CutSelection(frmNotePad *window) { CutSelection(EditTarget(window)); }
void PasteClipboard(frmNotePad *window) { PasteClipboard(EditTarget(window)); }
void SelectAllText(frmNotePad *window) { SelectAllText(EditTarget(window)); }

void DeleteSelectionOrNext(QWidget *activeControl)
{
    if (auto *text = qobject_cast<RichTextControl *>(activeControl)) {
        if (text->isHidden() || text->isReadOnly())
            return;
        if (text->SelLength() == 0) {
            if (text->SelStart() >= text->TextLength())
                return;
            text->setSelLength(1);
            // A line break goes as one: CR and LF together.
            if (text->SelText().startsWith(QLatin1Char('\r')))
                text->setSelLength(2);
        }
        text->setSelText(QString());
        return;
    }
    QLineEdit *line = qobject_cast<QLineEdit *>(activeControl);
    if (auto *box = qobject_cast<QComboBox *>(activeControl))
        line = box->lineEdit();
    if (!line || line->isReadOnly())
        return;
    if (!line->hasSelectedText() && line->cursorPosition() >= line->text().size())
        return;
    line->del();
}

void DeleteSelectionOrNext(frmNotePad *window)
{
    // The control with the keyboard, when it is one with text; else the window's Text1, the
    // one control of an editor window that takes the focus.
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<RichTextControl *>(focus) || qobject_cast<QLineEdit *>(focus) || qobject_cast<QComboBox *>(focus))
        DeleteSelectionOrNext(focus);
    else if (RichTextControl *text = EditTarget(window))
        DeleteSelectionOrNext(text);
}

void ApplyToolbarFormat(frmNotePad *window, i18n::Command command, int buttonValue)
{
    using i18n::Command;
    if (command == Command::ToolbarColors) {
        ChooseSelectionColor(window);
        return;
    }
    RichTextControl *text = EditTarget(window);
    if (!text)
        return;
    const bool on = buttonValue == 1;
    if (command == Command::Bold)
        text->setSelBold(on);
    else if (command == Command::Italic)
        text->setSelItalic(on);
    else if (command == Command::Underline)
        text->setSelUnderline(on);
    else if (command == Command::Bullet)
        text->setSelBullet(on);
    else if (command == Command::AlignLeft)
        text->setSelAlignment(0);
    else if (command == Command::AlignCenter)
        text->setSelAlignment(2);
    else if (command == Command::AlignRight)
        text->setSelAlignment(1);
}

QString TimeFormatWithSeconds(const QLocale &locale)
{
    // The long time format ends in a zone name ("t", "(t)"): drop it, keep the rest.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            continue;
        } else {
            out += c;
        }
    }
    out.remove(QLatin1String("()"));
    return out.simplified();
}

QString GeneralDateText(const QDateTime &value, const QLocale &locale)
{
    const QString date = locale.toString(value.date(), QLocale::ShortFormat);
    const QTime t = value.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date;
    return date + QLatin1Char(' ') + locale.toString(t, TimeFormatWithSeconds(locale));
}

DateTimeSource *setDateTimeSource(DateTimeSource *source)
{
    DateTimeSource *previous = g_source;
    g_source = source;
    return previous;
}

void InsertDateTime(frmNotePad *window)
{
    RichTextControl *target = EditTarget(window);
    if (!target)
        return;
    const DateTimeSource &source = dateTimeSource();
    const QDateTime now = source.now(); // the clock, read once
    target->setSelText(GeneralDateText(now, source.locale()));
}

void ChooseSelectionFont(frmNotePad *window)
{
    RichTextControl *target = EditTarget(window);
    if (!target)
        return;
    platform::CommonDialog &dialog = *window->CommonDialog1;
    dialog.Flags = FontDialogFlags;
    // The dialog opens on the selection's font and style. Where the selection is mixed it
    // shows the last choice of this window (before any, the font new text gets).
    const SelectionFormats selection = ScanSelectionFormats(target->textCursor());
    if (dialog.FontName.isEmpty()) {
        const QFont font = target->document()->defaultFont();
        dialog.FontName = font.family();
        dialog.FontSize = font.pointSizeF();
    }
    dialog.FontName = selection.fontName.value_or(dialog.FontName);
    dialog.FontSize = selection.fontSize.value_or(dialog.FontSize);
    dialog.FontBold = selection.bold.value_or(dialog.FontBold);
    dialog.FontItalic = selection.italic.value_or(dialog.FontItalic);
    dialog.FontStrikethru = selection.strikeThru.value_or(dialog.FontStrikethru);
    dialog.FontUnderline = selection.underline.value_or(dialog.FontUnderline);
    const QString shownName = dialog.FontName;
    const double shownSize = dialog.FontSize;
    const bool shownStyle[] = {dialog.FontBold, dialog.FontItalic, dialog.FontStrikethru, dialog.FontUnderline};
    if (!confirmed(dialog, &platform::CommonDialog::ShowFont, window))
        return;
    // Only what the person changed is applied: OK on the dialog as it opened changes nothing,
    // and a mixed selection keeps the mix of what was left alone.
    if (dialog.FontName != shownName)
        target->setSelFontName(dialog.FontName);
    if (!qFuzzyCompare(dialog.FontSize, shownSize))
        target->setSelFontSize(dialog.FontSize);
    if (dialog.FontBold != shownStyle[0])
        target->setSelBold(dialog.FontBold);
    if (dialog.FontItalic != shownStyle[1])
        target->setSelItalic(dialog.FontItalic);
    if (dialog.FontStrikethru != shownStyle[2])
        target->setSelStrikeThru(dialog.FontStrikethru);
    if (dialog.FontUnderline != shownStyle[3])
        target->setSelUnderline(dialog.FontUnderline);
}

void ChooseSelectionColor(frmNotePad *window)
{
    RichTextControl *target = EditTarget(window);
    if (!target)
        return;
    platform::CommonDialog &dialog = *window->CommonDialog1;
    dialog.Flags = ColorDialogFlags;
    if (!confirmed(dialog, &platform::CommonDialog::ShowColor, window))
        return;
    target->setSelColor(RichTextControl::rgbValueFromColor(dialog.Color));
}

void InstallEditingKeys(frmNotePad *window)
{
    if (window && window->Text1)
        window->Text1->installEventFilter(new EditingKeys(window->Text1));
}
