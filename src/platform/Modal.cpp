#include "platform/Modal.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QDialogButtonBox>
#include <QPushButton>

namespace platform {

namespace {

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

// Converts "Text (*.txt)|*.txt|RTF|*.rtf" into Qt's ";;" filter list.
QStringList qtFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return out;
}

class RealDialogs : public ModalHandler {
public:
    ModalAnswer ask(const ModalQuestion &q, QWidget *parent) override
    {
        if (!parent)
            parent = QApplication::activeWindow();
        const ModalAnswer answer = show(q, parent);
        // Give the keyboard back to the window that asked; without a window manager
        // nobody else does.
        if (parent)
            parent->window()->activateWindow();
        return answer;
    }

private:
    ModalAnswer show(const ModalQuestion &q, QWidget *parent)
    {
        switch (q.kind) {
        case ModalQuestion::Message: {
            QMessageBox box(iconFor(q.style), q.title, q.text, buttonsFor(q.style), parent);
            return ModalAnswer::message(answerFor(QMessageBox::StandardButton(box.exec())));
        }
        case ModalQuestion::OpenFile:
        case ModalQuestion::SaveFile: {
            QFileDialog dlg(parent, q.title);
            const bool save = q.kind == ModalQuestion::SaveFile;
            dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            const QStringList filters = qtFilters(q.settings.value("filter").toString());
            if (!filters.isEmpty()) {
                dlg.setNameFilters(filters);
                const int idx = q.settings.value("filterIndex", 1).toInt() - 1;
                if (idx >= 0 && idx < filters.size())
                    dlg.selectNameFilter(filters[idx]);
            }
            const QString ext = q.settings.value("defaultExt").toString();
            if (!ext.isEmpty())
                dlg.setDefaultSuffix(ext);
            if (!q.settings.value("overwritePrompt", true).toBool())
                dlg.setOption(QFileDialog::DontConfirmOverwrite);
            const QString dir = q.settings.value("initDir").toString();
            if (!dir.isEmpty())
                dlg.setDirectory(dir);
            const QString name = q.settings.value("fileName").toString();
            if (!name.isEmpty())
                dlg.selectFile(name);
            if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                return ModalAnswer::cancelled();
            return ModalAnswer::file(dlg.selectedFiles().constFirst(),
                                     int(filters.indexOf(dlg.selectedNameFilter())) + 1);
        }
        case ModalQuestion::Font: {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, q.settings.value("font").value<QFont>(), parent, q.title);
            ModalAnswer a; a.accepted = ok; a.font = f; return a;
        }
        case ModalQuestion::Color: {
            QColorDialog dlg(q.settings.value("color").value<QColor>(), parent);
            if (!q.title.isEmpty())
                dlg.setWindowTitle(q.title);
            ModalAnswer a;
            a.accepted = dlg.exec() == QDialog::Accepted;
            a.color = a.accepted ? dlg.selectedColor() : q.settings.value("color").value<QColor>();
            return a;
        }
        case ModalQuestion::Print:
        case ModalQuestion::PrintSetup: {
            auto *printer = static_cast<QPrinter *>(q.settings.value("printer").value<void *>());
            ModalAnswer a;
            if (!printer)
                return a;
            QPrintDialog dlg(printer, parent);
            // The whole document is always printed: no selection or page range to offer.
            dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
            if (q.kind == ModalQuestion::PrintSetup) {
                // Setting up chooses the printer and its paper; nothing is printed yet.
                if (!q.title.isEmpty())
                    dlg.setWindowTitle(q.title);
                if (auto *buttons = dlg.findChild<QDialogButtonBox *>())
                    if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                        ok->setText(QStringLiteral("OK"));
            }
            a.accepted = dlg.exec() == QDialog::Accepted;
            printer->setPrintRange(QPrinter::AllPages);
            return a;
        }
        case ModalQuestion::Mail:
            // The mail program shows its own dialog; nothing to ask here.
            { ModalAnswer a; a.accepted = true; return a; }
        }
        return ModalAnswer::cancelled();
    }
};

RealDialogs &realDialogs()
{
    static RealDialogs instance;
    return instance;
}

ModalHandler *g_handler = nullptr;

} // namespace

ModalHandler *setModalHandler(ModalHandler *handler)
{
    ModalHandler *previous = g_handler;
    g_handler = handler;
    return previous;
}

ModalHandler &modalHandler() { return g_handler ? *g_handler : realDialogs(); }

ModalAnswer ask(const ModalQuestion &question, QWidget *parent)
{
    return modalHandler().ask(question, parent);
}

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
