#include "document/EditCommands.h"

#include "components/RichTextControl.h"
#include "document/frmNotePad.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

RichTextControl *textOf(frmNotePad *window)
{
    return window && !window->isBrowser() ? window->Text1 : nullptr;
}

} // namespace

void CutSelection(frmNotePad *window)
{
    if (RichTextControl *text = textOf(window)) {
        QGuiApplication::clipboard()->setText(text->SelText());
        text->setSelText(QString());
    }
}

void CopySelection(frmNotePad *window)
{
    if (RichTextControl *text = textOf(window))
        QGuiApplication::clipboard()->setText(text->SelText());
}

void PasteClipboard(frmNotePad *window)
{
    if (RichTextControl *text = textOf(window))
        text->setSelText(QGuiApplication::clipboard()->text());
}

void DeleteSelectionOrNext(frmNotePad *window)
{
    RichTextControl *text = textOf(window);
    if (!text)
        return;
    if (text->SelLength() == 0) {
        if (text->SelStart() >= text->TextLength())
            return;
        text->setSelLength(1);
        if (text->SelText().startsWith(QLatin1Char('\r')))
            text->setSelLength(2);
    }
    text->setSelText(QString());
}

void SelectAllText(frmNotePad *window)
{
    if (RichTextControl *text = textOf(window)) {
        text->setSelStart(0);
        text->setSelLength(text->TextLength());
    }
}

void InsertDateTime(frmNotePad *) {}

void ChooseSelectionFont(frmNotePad *) {}

void ChooseSelectionColor(frmNotePad *) {}

void ApplyToolbarFormat(frmNotePad *, i18n::Command, int) {}
