#include "platform/Modal.h"

#include "platform/Screen.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace platform {

namespace {

// The low three bits of a style choose the buttons and the 0x70 bits the icon, so the two codes
// add up. Style 36 is 4 + 32: 36 & 7 is 4, Yes and No, and 36 & 0x70 is 32, the question mark.
// Values 6 and 7 fall back to a single OK.
QMessageBox::StandardButtons buttonsFor(int style)
{
    switch (style & 7) {
    case 1: return QMessageBox::Ok | QMessageBox::Cancel;
    case 2: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case 3: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4: return QMessageBox::Yes | QMessageBox::No;
    case 5: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

// The masked value is compared whole, not bit by bit: 48 is a warning, not 16 and 32 together. 80,
// 96 and 112 show no icon.
QMessageBox::Icon iconFor(int style)
{
    switch (style & 0x70) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// The way back from buttonsFor(). Abort, Retry and Ignore have no MsgAnswer constant, hence the
// bare 3, 4 and 5; a button not listed counts as Cancel.
int answerFor(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    default: return MsgAnswer::Cancel;
    }
}

} // namespace

QStringList qtNameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // On this platform "*.*" would hide every name without a dot: it means all files.
        for (QString &p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        const QString description = parts[i].trimmed();
        // Qt reads the patterns from the last parentheses of the text; a description that
        // shows its patterns already ("Text Files (*.txt)") gets them once, in place.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        const QString label =
            open > 0 && description.endsWith(QLatin1Char(')')) ? description.left(open).trimmed() : description;
        out << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return out;
}

QMessageBox *makeMessageBox(const ModalQuestion &q, QWidget *parent)
{
    auto *box = new QMessageBox(iconFor(q.style), q.title, q.text, buttonsFor(q.style), parent);
    // The box takes the width of its text, and a window manager cuts a longer title short:
    // room for the title in the title bar's bold face, beside the title bar's buttons.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(q.title) + 140;
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
    return box;
}

namespace {

// Puts the proposed name into the dialog's file box once the dialog has filled it in
// itself, which it does each time it is shown.
class PrintFileProposal : public QObject {
public:
    PrintFileProposal(QPrintDialog *dialog, const QString &file) : QObject(dialog), m_dialog(dialog), m_file(file) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show && m_dialog->printer()->outputFileName().isEmpty())
            if (auto *edit = m_dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
                edit->setText(m_file);
        return false;
    }

private:
    QPrintDialog *m_dialog;
    QString m_file;
};

} // namespace

void proposePrintFile(QPrintDialog *dialog, const QString &file)
{
    dialog->installEventFilter(new PrintFileProposal(dialog, file));
}

// Builds the dialog without showing it; the caller runs it and deletes it.
QDialog *makeFileDialog(const ModalQuestion &q, QWidget *parent)
{
    auto *dlg = new QFileDialog(parent, q.title);
    const bool save = q.kind == ModalQuestion::SaveFile;
    const FileDialogSettings &f = q.file;
    dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the person type a name that does not exist yet, which saving needs.
    dlg->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(f.filter);
    if (!filters.isEmpty()) {
        dlg->setNameFilters(filters);
        // The setting counts from 1 and the list from 0: filterIndex 2 selects filters[1]. An
        // index outside the list leaves Qt's own choice.
        const int idx = f.filterIndex - 1;
        if (idx >= 0 && idx < filters.size())
            dlg->selectNameFilter(filters[idx]);
    }
    // The default extension completes names typed into the Save dialog only: an existing
    // file picked in the Open dialog opens as it is named.
    QString ext = f.defaultExt;
    // "txt" and ".txt" mean the same, and a lone "." ends up as no extension.
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (save && !ext.isEmpty())
        dlg->setDefaultSuffix(ext);
    // Qt asks before overwriting unless told otherwise, so the option is set when no prompt is
    // wanted.
    if (!f.overwritePrompt)
        dlg->setOption(QFileDialog::DontConfirmOverwrite);
    // The folder goes first: a proposed name with a full path moves the dialog to its own folder
    // and so wins over initDir.
    if (!f.initDir.isEmpty())
        dlg->setDirectory(f.initDir);
    if (!f.fileName.isEmpty())
        dlg->selectFile(f.fileName);
    // Large enough at first that the name, size, type and date columns show whole.
    QSize size = dlg->sizeHint().expandedTo(QSize(880, 540));
    // In a free area of 800 by 600, a wanted 880 by 540 becomes 800 by 540.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    dlg->resize(size);
    return dlg;
}

namespace {

ModalAnswer askLogin(const ModalQuestion &q, QWidget *parent);

// Shows a dialog made on the heap and reads its answer. Its parent may be deleted while it
// is up (a window whose deferred deletion runs inside the dialog's loop takes its children
// along): the dialog is watched rather than owned a second time, and a dialog that went with
// its parent counts as cancelled.
template<class Dialog, class Read> ModalAnswer runDialog(Dialog *dialog, Read read)
{
    QPointer<Dialog> guard(dialog);
    const int result = dialog->exec();
    if (!guard)
        return ModalAnswer::cancelled();
    const ModalAnswer answer = read(*dialog, result);
    delete guard.data();
    return answer;
}

class RealDialogs : public ModalHandler {
public:
    ModalAnswer ask(const ModalQuestion &q, QWidget *parent) override
    {
        QPointer<QWidget> asking(parent ? parent : QApplication::activeWindow());
        const ModalAnswer answer = show(q, asking);
        // Give the keyboard back to the window that asked, if it is still there; without a
        // window manager nobody else does.
        if (asking)
            asking->window()->activateWindow();
        return answer;
    }

private:
    ModalAnswer show(const ModalQuestion &q, QWidget *parent)
    {
        switch (q.kind) {
        case ModalQuestion::Message: {
            return runDialog(makeMessageBox(q, parent), [](QMessageBox &, int result) {
                return ModalAnswer::message(answerFor(QMessageBox::StandardButton(result)));
            });
        }
        case ModalQuestion::OpenFile:
        case ModalQuestion::SaveFile: {
            return runDialog(static_cast<QFileDialog *>(makeFileDialog(q, parent)), [](QFileDialog &dlg, int result) {
                if (result != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                    return ModalAnswer::cancelled();
                return ModalAnswer::file(
                    dlg.selectedFiles().constFirst(), int(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1);
            });
        }
        case ModalQuestion::Font: {
            auto *dlg = new QFontDialog(q.font.font, parent);
            if (!q.title.isEmpty())
                dlg->setWindowTitle(q.title);
            return runDialog(dlg, [&q](QFontDialog &d, int result) {
                ModalAnswer a;
                a.accepted = result == QDialog::Accepted;
                a.font = a.accepted ? d.selectedFont() : q.font.font;
                return a;
            });
        }
        case ModalQuestion::Color: {
            auto *dlg = new QColorDialog(q.color.color, parent);
            if (!q.title.isEmpty())
                dlg->setWindowTitle(q.title);
            return runDialog(dlg, [&q](QColorDialog &d, int result) {
                ModalAnswer a;
                a.accepted = result == QDialog::Accepted;
                a.color = a.accepted ? d.selectedColor() : q.color.color;
                return a;
            });
        }
        case ModalQuestion::Print:
        case ModalQuestion::PrintSetup: {
            QPrinter *printer = q.printer.printer;
            ModalAnswer a;
            if (!printer)
                return a;
            auto *dlg = new QPrintDialog(printer, parent);
            // The whole document is always printed: no selection or page range to offer.
            dlg->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
            if (!q.printer.proposedFile.isEmpty())
                proposePrintFile(dlg, q.printer.proposedFile);
            if (q.kind == ModalQuestion::PrintSetup) {
                // Setting up chooses the printer and its paper; nothing is printed yet.
                if (!q.title.isEmpty())
                    dlg->setWindowTitle(q.title);
                if (auto *buttons = dlg->findChild<QDialogButtonBox *>())
                    if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                        ok->setText(QStringLiteral("OK"));
            }
            a = runDialog(dlg, [](QPrintDialog &, int result) {
                ModalAnswer r;
                r.accepted = result == QDialog::Accepted;
                return r;
            });
            printer->setPrintRange(QPrinter::AllPages);
            return a;
        }
        case ModalQuestion::Mail:
            // The mail program shows its own dialog; nothing to ask here.
            {
                ModalAnswer a;
                a.accepted = true;
                return a;
            }
        case ModalQuestion::OwnDialog: {
            if (!q.dialog.make)
                return ModalAnswer::cancelled();
            return runDialog(q.dialog.make(parent),
                [](QDialog &, int result) { return ModalAnswer::dialogClosed(result == QDialog::Accepted); });
        }
        case ModalQuestion::Text: {
            bool ok = false;
            const QString text =
                QInputDialog::getText(parent, q.title, q.text, QLineEdit::Normal, q.textEntry.defaultText, &ok);
            return ok ? ModalAnswer::textEntered(text) : ModalAnswer::cancelled();
        }
        case ModalQuestion::Login: return askLogin(q, parent);
        }
        return ModalAnswer::cancelled();
    }
};

ModalAnswer askLogin(const ModalQuestion &q, QWidget *parent)
{
    auto *dlg = new QDialog(parent);
    dlg->setWindowTitle(q.title);
    auto *form = new QFormLayout(dlg);
    auto *label = new QLabel(q.text, dlg);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    form->addRow(label);
    auto *user = new QLineEdit(dlg);
    auto *password = new QLineEdit(dlg);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("User name:"), user);
    form->addRow(QStringLiteral("Password:"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    form->addRow(buttons);
    return runDialog(dlg, [user, password](QDialog &, int result) {
        if (result != QDialog::Accepted)
            return ModalAnswer::cancelled();
        return ModalAnswer::loginGiven(user->text(), password->text());
    });
}

RealDialogs &realDialogs()
{
    static RealDialogs instance;
    return instance;
}

ModalHandler *g_handler = nullptr;

} // namespace

// The returned handler lets a caller put back what was there before, so installations can nest.
ModalHandler *setModalHandler(ModalHandler *handler)
{
    ModalHandler *previous = g_handler;
    g_handler = handler;
    return previous;
}

// Looked up for each question, so a newly installed handler takes effect with the next one.
ModalHandler &modalHandler() { return g_handler ? *g_handler : realDialogs(); }

namespace {
// The widgets that asked the questions now up, innermost last.
QList<QPointer<QWidget>> g_asking;
} // namespace

ModalAnswer ask(const ModalQuestion &question, QWidget *parent)
{
    NormalPointer normal;
    g_asking.append(QPointer<QWidget>(parent));
    const auto asked = qScopeGuard([] { g_asking.removeLast(); });
    return modalHandler().ask(question, parent);
}

bool questionOpenIn(const QWidget *widget)
{
    if (!widget)
        return false;
    for (const QPointer<QWidget> &w : std::as_const(g_asking))
        if (w && (w == widget || widget->isAncestorOf(w)))
            return true;
    return false;
}

// A new Kind needs a case here and in RealDialogs::show(); without them it falls to AnyQuestion
// here and to a cancelled answer there.
ModalAnswer::Fits answerKindFor(ModalQuestion::Kind kind)
{
    switch (kind) {
    case ModalQuestion::Message: return ModalAnswer::MessageQuestion;
    case ModalQuestion::OpenFile:
    case ModalQuestion::SaveFile: return ModalAnswer::FileQuestion;
    case ModalQuestion::Font: return ModalAnswer::FontQuestion;
    case ModalQuestion::Color: return ModalAnswer::ColorQuestion;
    case ModalQuestion::Print:
    case ModalQuestion::PrintSetup: return ModalAnswer::PrinterQuestion;
    case ModalQuestion::Mail: return ModalAnswer::AnyQuestion;
    case ModalQuestion::OwnDialog: return ModalAnswer::DialogQuestion;
    case ModalQuestion::Text: return ModalAnswer::TextQuestion;
    case ModalQuestion::Login: return ModalAnswer::LoginQuestion;
    }
    return ModalAnswer::AnyQuestion;
}

// A handler that returns cancelled() yields Cancel (2) even for a box that offers only Yes and No.
int messageBox(const QString &text, int style, const QString &title, QWidget *parent)
{
    ModalQuestion q;
    q.kind = ModalQuestion::Message;
    q.text = text;
    q.style = style;
    q.title = title;
    return ask(q, parent).button;
}

} // namespace platform
