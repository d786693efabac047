#include "browser/BrowserBars.h"

#include "app/frmMDI.h"
#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"
#include "platform/IndexedToolBar.h"
#include "platform/Modal.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

using platform::IndexedToolBar;

const QString BrowserBars::NoFurtherMessage = QStringLiteral("Sorry.  Can't go any further...");

namespace {

struct ButtonDef {
    IndexedToolBar::Style style;
    const char *toolTip;
    const char *icon;
};

// Buttons 1 to 13; the pictures are the desktop theme's, with ours where it has none.
const ButtonDef Toolbar2Buttons[] = {
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "New Browser", "window-new"},
    {IndexedToolBar::Normal, "Open", "document-open"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Back", "go-previous"},
    {IndexedToolBar::Normal, "Forward", "go-next"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Home", "go-home"},
    {IndexedToolBar::Normal, "Refresh", "view-refresh"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Stop", "process-stop"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Search", "system-search"},
};

} // namespace

BrowserBars *BrowserBars::of(frmMDI *frame)
{
    if (auto *bars = frame->findChild<BrowserBars *>(QStringLiteral("browserBars"), Qt::FindDirectChildrenOnly))
        return bars;
    return new BrowserBars(frame);
}

BrowserBars::BrowserBars(frmMDI *frame) : QObject(frame), m_frame(frame), m_box(frame->URLCombo)
{
    setObjectName(QStringLiteral("browserBars"));
    fillToolbar();

    // Inline completion would change what the user typed.
    m_box->setCompleter(nullptr);
    m_box->setInsertPolicy(QComboBox::NoInsert);
    // Enter is handled here, so that text equal to an entry is not also taken as a pick.
    m_box->installEventFilter(this);
    m_box->lineEdit()->installEventFilter(this);
    // A pick is a click or Enter in the list; the box also reports "activated" for other
    // things (Return, leaving the box with text equal to an entry).
    m_box->view()->installEventFilter(this);
    m_box->view()->viewport()->installEventFilter(this);
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (!m_pickFromList)
            return;
        m_pickFromList = false;
        if (!target())
            return;
        m_selected = index;
        requestBoxText();
    });
    connect(m_box->lineEdit(), &QLineEdit::textEdited, this, [this] {
        m_selected = -1;
        m_pickFromList = false;
    });
}

void BrowserBars::fillToolbar()
{
    IndexedToolBar *bar = m_frame->Toolbar2;
    if (bar->count() == 0) {
        bar->setIconSize(QSize(24, 24));
        for (const ButtonDef &b : Toolbar2Buttons)
            bar->addButton(b.style, QString(), b.toolTip ? QString::fromLatin1(b.toolTip) : QString(),
                           b.icon ? platform::themeIcon(QString::fromLatin1(b.icon)) : QIcon());
        bar->setButtonEnabled(Stop, false);
    }
    connect(bar, &IndexedToolBar::ButtonClick, this, &BrowserBars::buttonClick);
}

frmNotePad *BrowserBars::target() const
{
    frmNotePad *window = m_frame->activeDocument();
    return window && BrowserWindow::of(window) ? window : nullptr;
}

void BrowserBars::buttonClick(int index)
{
    if (index == NewBrowser) {
        NewBrowserWindow();
        return;
    }
    frmNotePad *window = target();
    if (!window)
        return;
    switch (index) {
    case Open:
        OpenLocalHtmlFile(window);
        break;
    case Back:
        goBack();
        break;
    case Forward:
        goForward();
        break;
    case Home:
        BrowserStartPage(window);
        break;
    case Refresh:
        BrowserRefresh(window);
        break;
    case Stop:
        BrowserStop(window);
        break;
    case Search:
        BrowserSearchPage(window);
        break;
    }
}

void BrowserBars::goBack()
{
    frmNotePad *window = target();
    if (!window)
        return;
    const int count = m_box->count();
    if (count < 2) {
        platform::messageBox(NoFurtherMessage, platform::MsgStyle::OkOnly, m_frame->windowTitle(), m_frame);
        return;
    }
    selectEntry(count - 2);
    // Back asks for the page once more itself.
    if (frmNotePad *w = target())
        w->HTML1->RequestDoc(m_box->currentText());
}

void BrowserBars::goForward()
{
    if (!target())
        return;
    if (m_selected != -1 && m_selected < m_box->count() - 1) {
        selectEntry(m_selected + 1);
        return;
    }
    platform::messageBox(NoFurtherMessage, platform::MsgStyle::OkOnly, m_frame->windowTitle(), m_frame);
}

void BrowserBars::selectEntry(int index)
{
    m_selected = index;
    m_box->setCurrentIndex(index);
    m_box->setEditText(m_box->itemText(index));
    requestBoxText();
}

void BrowserBars::requestBoxText()
{
    frmNotePad *window = target();
    if (!window)
        return;
    window->HTML1->RequestDoc(m_box->currentText());
    BrowserWindow::of(window)->setMousePointer(13);
}

void BrowserBars::documentReceived(const QString &address)
{
    m_box->setEditText(address);
    // On an empty list this makes the entry Qt's current one, which requests nothing.
    m_box->addItem(address);
    m_box->setEditText(address);
}

bool BrowserBars::eventFilter(QObject *watched, QEvent *event)
{
    const bool inList = watched == m_box->view() || watched == m_box->view()->viewport();
    if (inList) {
        if (event->type() == QEvent::MouseButtonRelease)
            m_pickFromList = true;
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                m_pickFromList = true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (target())
                requestBoxText();
            return true;
        }
    }
    return false;
}
