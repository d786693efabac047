#include "platform/Printer.h"

#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

Printer &Printer::instance()
{
    static Printer printer;
    return printer;
}

void Printer::ensure()
{
    if (m_printer)
        return;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        // QPrinter starts at A4 whatever the printer says; take the printer's own default.
        const QPageSize size = info.defaultPageSize();
        if (size.isValid())
            m_printer->setPageSize(size);
        m_system = true;
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        const bool us = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
        m_printer->setPageSize(QPageSize(us ? QPageSize::Letter : QPageSize::A4));
        m_system = false;
    }
}

QPrinter *Printer::device()
{
    ensure();
    return m_printer.get();
}

bool Printer::isSystemPrinter() const { return m_system; }

QString Printer::printerName() const { return m_printer ? m_printer->printerName() : QString(); }

int Printer::pageWidthTwips()
{
    ensure();
    // Millimetres keep A4's width exact (whole points would round it).
    const QRectF paper = m_printer->pageLayout().fullRect(QPageLayout::Millimeter);
    return qRound(paper.width() * 1440.0 / 25.4);
}

int Printer::pageHeightTwips()
{
    ensure();
    const QRectF paper = m_printer->pageLayout().fullRect(QPageLayout::Millimeter);
    return qRound(paper.height() * 1440.0 / 25.4);
}

int Printer::physicalOffsetXTwips()
{
    ensure();
    const QRectF printable = m_printer->pageLayout().paintRect(QPageLayout::Point);
    return qRound(printable.left() * 20.0);
}

void Printer::setPageSize(const QPageSize &size)
{
    ensure();
    m_printer->setPageSize(size);
}

void Printer::reset()
{
    m_printer.reset();
    m_system = false;
}

} // namespace platform
