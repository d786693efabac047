#include "browser/BrowserSession.h"

#include "browser/Browser.h"
#include "browser/BrowserBars.h"
#include "browser/Downloads.h"

BrowserSession::BrowserSession(DocumentHost &host, QComboBox *addressBox) : m_host(host), m_addressBox(addressBox) { }

BrowserSession::~BrowserSession() = default;

BrowserBars &BrowserSession::bars()
{
    if (!m_bars)
        m_bars.reset(new BrowserBars(m_host, m_addressBox));
    return *m_bars;
}

void BrowserSession::watchDownloads()
{
    if (!m_downloads)
        m_downloads.reset(new Downloads(m_host));
}

BrowserWindow *BrowserSession::attach(frmNotePad *window)
{
    if (BrowserWindow *existing = m_windows.value(window))
        return existing;
    auto *browser = new BrowserWindow(window);
    m_windows.insert(window, browser);
    connect(browser, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
    return browser;
}

BrowserWindow *BrowserSession::window(const frmNotePad *window) const { return m_windows.value(window); }
