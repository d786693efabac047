#include "browser/BrowserBars.h"

#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "document/DocumentHost.h"
#include "document/frmNotePad.h"
#include "platform/Modal.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

const QString BrowserBars::NoFurtherMessage = QStringLiteral("Sorry.  Can't go any further...");

BrowserBars *BrowserBars::of(DocumentHost &host)
{
    QComboBox *box = host.addressBox();
    if (auto *bars = box->findChild<BrowserBars *>(QStringLiteral("browserBars"), Qt::FindDirectChildrenOnly))
        return bars;
    return new BrowserBars(host);
}

BrowserBars::BrowserBars(DocumentHost &host) : QObject(host.addressBox()), m_host(host), m_box(host.addressBox())
{
    setObjectName(QStringLiteral("browserBars"));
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

frmNotePad *BrowserBars::target() const
{
    frmNotePad *window = m_host.activeDocument();
    return window && window->isBrowser() ? window : nullptr;
}

void BrowserBars::sayNoFurther()
{
    platform::messageBox(NoFurtherMessage, platform::MsgStyle::OkOnly, m_host.hostWidget()->windowTitle(),
                         m_host.hostWidget());
}

void BrowserBars::goBack()
{
    if (!target())
        return;
    const int count = m_box->count();
    if (count < 2) {
        sayNoFurther();
        return;
    }
    selectEntry(count - 2);
    // Back asks for the page once more itself.
    if (frmNotePad *window = target())
        window->HTML1->RequestDoc(m_box->currentText());
}

void BrowserBars::goForward()
{
    if (!target())
        return;
    if (m_selected != -1 && m_selected < m_box->count() - 1) {
        selectEntry(m_selected + 1);
        return;
    }
    sayNoFurther();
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
    const QString address = m_box->currentText();
    window->HTML1->RequestDoc(address);
    // An empty address brings no document, so it gets no busy pointer either.
    if (BrowserWindow *browser = BrowserWindow::of(window); browser && !address.trimmed().isEmpty())
        browser->setMousePointer(13);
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
    // Only key presses and mouse releases matter. Other events also come while the box and
    // its list are being taken apart, when its view must not be asked for.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease)
        return false;
    const bool inList = watched == m_box->view() || watched == m_box->view()->viewport();
    const bool enter = type == QEvent::KeyPress
                       && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                           || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter);
    if (inList) {
        if (event->type() == QEvent::MouseButtonRelease || enter)
            m_pickFromList = true;
        return false;
    }
    if (enter) {
        requestBoxText();
        return true;
    }
    return false;
}
