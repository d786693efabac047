#include "browser/BrowserBars.h"

#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "document/DocumentHost.h"
#include "document/frmNotePad.h"
#include "platform/IndexedStatusBar.h"
#include "platform/Modal.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The entry as the engine reads an address: without the spaces and controls around it, and
// without the tabs and line breaks inside it.
QString asTheEngineReads(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    QString s = text.mid(from, to - from);
    s.remove(QRegularExpression(QStringLiteral("[\\t\\n\\r]")));
    return s;
}

// The scheme the entry starts with, in lower case, or an empty text.
QString schemeOf(const QString &s)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch m = scheme.match(s);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// The scheme that decides what the address does: the one inside a view-source: address.
QString effectiveScheme(QString s)
{
    QString scheme = schemeOf(s);
    while (scheme == QLatin1String("view-source")) {
        s = asTheEngineReads(s.mid(scheme.size() + 1));
        scheme = schemeOf(s);
    }
    return scheme;
}

} // namespace

const QString BrowserBars::NoFurtherMessage = QStringLiteral("Sorry.  Can't go any further...");

BrowserBars::BrowserBars(DocumentHost &host, QComboBox *box) : m_host(host), m_box(box)
{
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
    platform::messageBox(
        NoFurtherMessage, platform::MsgStyle::OkOnly, m_host.hostWidget()->windowTitle(), m_host.hostWidget());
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
        openEntry(window, m_box->currentText());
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
    if (!openEntry(window, address))
        return;
    // An empty address brings no document, so it gets no busy pointer either.
    if (BrowserWindow *browser = BrowserWindow::of(window); browser && !address.trimmed().isEmpty())
        browser->setMousePointer(13);
}

BrowserBars::EntryKind BrowserBars::entryKind(const QString &text)
{
    const QString s = asTheEngineReads(text);
    const QString scheme = effectiveScheme(s);
    if (scheme == QLatin1String("javascript") || scheme == QLatin1String("data"))
        return EntryKind::Refused;
    if (s.isEmpty() || s.startsWith(QLatin1Char('/')))
        return EntryKind::Address;
    const bool spaces = s.contains(QRegularExpression(QStringLiteral("\\s")));
    if (!scheme.isEmpty()) {
        // "host:8080" is a host and its port; "note: the words" are words.
        const QString rest = s.mid(scheme.size() + 1);
        if (!spaces || rest.startsWith(QLatin1String("//")) || scheme == QLatin1String("file"))
            return EntryKind::Address;
        return EntryKind::Words;
    }
    if (spaces)
        return EntryKind::Words;
    const QString host = s.section(QRegularExpression(QStringLiteral("[/?#]")), 0, 0);
    if (host.startsWith(QLatin1Char('[')))
        return EntryKind::Address; // an IPv6 address
    const QString name = host.section(QLatin1Char(':'), 0, 0);
    if (name.contains(QLatin1Char('.')) || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return EntryKind::Address;
    return EntryKind::Words;
}

bool BrowserBars::openBoxText(frmNotePad *window) { return openEntry(window, m_box->currentText()); }

bool BrowserBars::openEntry(frmNotePad *window, const QString &text)
{
    if (!window || !window->isBrowser())
        return false;
    switch (entryKind(text)) {
    case EntryKind::Address: window->HTML1->RequestDoc(text); return true;
    case EntryKind::Refused:
        m_host.statusBar()->setPanelText(m_host.statusPanel(),
            QStringLiteral("The address box does not open %1: addresses.")
                .arg(effectiveScheme(asTheEngineReads(text))));
        return false;
    case EntryKind::Words: break;
    }
    const QString words = text.simplified();
    if (SearchPageUrl.contains(QLatin1String("%s"))) {
        QString search = SearchPageUrl;
        search.replace(QLatin1String("%s"), QString::fromLatin1(QUrl::toPercentEncoding(words)));
        window->HTML1->RequestDoc(search);
        return true;
    }
    platform::messageBox(QStringLiteral("\"%1\" is not an address. Type an address such as example.com; to search for "
                                        "words, give the search page an address holding %s in Preferences.")
                             .arg(words),
        platform::MsgStyle::OkOnly | platform::MsgStyle::Information, m_host.hostWidget()->windowTitle(),
        m_host.hostWidget());
    return false;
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
