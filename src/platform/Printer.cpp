#include "platform/Printer.h"

#include "platform/SafeFile.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrintEngine>
#include <QPrinterInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

#include <cups/cups.h>

namespace platform {

Printer &Printer::instance()
{
    static Printer printer;
    return printer;
}

// Returns at once when a device exists, so choices made on it in a dialog are kept. After reset()
// the next call looks up the default printer afresh.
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
        // No file name is set yet, so canPrint() answers false until the caller sets one.
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        // Letter is for the US system only; the UK's imperial system is a value of its own and
        // gets A4.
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

// Unlike the measuring methods, this and printerName() do not create the device: before the first
// ensure() they give false and an empty name.
bool Printer::isSystemPrinter() const { return m_system; }

QString Printer::printerName() const { return m_printer ? m_printer->printerName() : QString(); }

int Printer::pageWidthTwips()
{
    ensure();
    // Millimetres keep A4's width exact (whole points would round it).
    const QRectF paper = m_printer->pageLayout().fullRect(QPageLayout::Millimeter);
    // There are 1440 twips or 25.4 mm to the inch: A4's 210 mm give 11905.5, rounded to 11906,
    // where 595 whole points would give 11900.
    return qRound(paper.width() * 1440.0 / 25.4);
}

// The distance from the paper's left edge to the printable area, at 20 twips a point: an 18 point
// margin gives 360. In full-page mode the printable area is the whole sheet and the result is 0.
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
    m_job = nullptr;
    m_spool.reset();
    m_spoolDir.reset();
    m_target.clear();
    m_printer.reset();
    m_system = false;
    m_error.clear();
}

namespace {

bool isPdf(const QPrinter &printer) { return printer.outputFormat() == QPrinter::PdfFormat; }

// Runs work on a thread of its own while the window's thread goes on with the events but
// input (the windows paint, timers run; what the person types waits, as during the print).
template<typename Work> bool whileEventsPass(Work work)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return work();
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        result = work();
        done.store(true);
        dispatcher->wakeUp();
    });
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    return result;
}

// Qt reports a PDF cut short by a full disk as written. A whole PDF ends in its %%EOF
// marker; when it does not, a write to the file tells what stopped it.
bool isComplete(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly) && file.size() > 16) {
        file.seek(file.size() - 16);
        if (file.read(16).trimmed().endsWith("%%EOF"))
            return true;
    }
    file.close();
    QString reason;
    QFile probe(fileName);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        reason = probe.errorString();
    else if (probe.write("\n") != 1 || !probe.flush())
        reason = probe.errorString();
    *error = fileName + QStringLiteral(": ")
        + (reason.isEmpty() ? QStringLiteral("the file was not written to its end.") : reason);
    return false;
}

} // namespace

// A PDF needs a file name, a system printer a queue name. beginJob() does not ask this itself.
bool Printer::canPrint()
{
    ensure();
    if (isPdf(*m_printer))
        return !m_printer->outputFileName().isEmpty();
    return !m_printer->printerName().isEmpty();
}

bool Printer::beginJob(QPainter &painter, const QString &jobName)
{
    ensure();
    m_error.clear();
    m_printer->setDocName(jobName);
    // A print to a file goes to the spool file too, and replaces the file only once it is
    // whole: a print stopped or failed half-way leaves a file of that name as it was.
    m_target = isPdf(*m_printer) ? m_printer->outputFileName() : QString();
    if (!m_target.isEmpty()) {
        const QFileInfo target(m_target);
        const QByteArray probe = QFile::encodeName(target.exists() ? m_target : target.absolutePath());
        if (::access(probe.constData(), W_OK | (target.exists() ? 0 : X_OK)) != 0) {
            m_error = m_target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            m_target.clear();
            return false;
        }
    }
    m_spoolDir = std::make_unique<QTemporaryDir>();
    if (!m_spoolDir->isValid()) {
        m_error = m_spoolDir->errorString();
        m_spoolDir.reset();
        m_target.clear();
        return false;
    }
    m_spool = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_spool->setOutputFormat(QPrinter::PdfFormat);
    m_spool->setOutputFileName(m_spoolDir->filePath(QStringLiteral("job.pdf")));
    m_spool->setResolution(m_printer->resolution());
    m_spool->setPageLayout(m_printer->pageLayout());
    m_spool->setFullPage(m_printer->fullPage());
    m_spool->setDocName(jobName);
    m_spool->setCreator(m_printer->creator());
    m_job = m_spool.get();
    if (painter.begin(m_job))
        return true;
    // Qt gives no reason; opening the file ourselves does (without emptying it).
    QFile probe(m_job->outputFileName());
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        m_error = m_job->outputFileName() + QStringLiteral(": ") + probe.errorString();
    else
        m_error = QStringLiteral("The printer %1 cannot start a job.").arg(m_printer->printerName());
    m_spool.reset();
    m_spoolDir.reset();
    m_target.clear();
    m_job = nullptr;
    return false;
}

// A failure, also reported when no job is open, leaves the job as it is: the caller still has to
// end or abort it.
bool Printer::newPage()
{
    if (m_job && m_job->newPage())
        return true;
    m_error = QStringLiteral("The printer cannot start a new page.");
    return false;
}

bool Printer::endJob(QPainter &painter)
{
    if (!m_job)
        return false;
    const bool ended = painter.end();
    bool ok = true;
    if (!ended || m_job->printerState() == QPrinter::Error) {
        m_error =
            QStringLiteral("%1 could not be written.").arg(m_target.isEmpty() ? m_job->outputFileName() : m_target);
        ok = false;
    } else if (!isComplete(m_job->outputFileName(), &m_error)) {
        ok = false; // a half-written PDF is no print
    } else if (!m_target.isEmpty()) {
        // A long PDF takes a while to copy and sync to the disk.
        ok = whileEventsPass([this] { return copySpoolFileToTarget(); });
    } else {
        ok = submitSpoolFile();
    }
    m_job = nullptr;
    m_spool.reset();
    m_spoolDir.reset();
    m_target.clear();
    return ok;
}

bool Printer::copySpoolFileToTarget()
{
    QFile spool(m_spool->outputFileName());
    if (!spool.open(QIODevice::ReadOnly)) {
        m_error = spool.fileName() + QStringLiteral(": ") + spool.errorString();
        return false;
    }
    const FileStatus status = writeFileSafely(m_target, [&spool](QIODevice *device) {
        char buffer[1 << 16];
        for (;;) {
            const qint64 n = spool.read(buffer, sizeof buffer);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (device->write(buffer, n) != n)
                return false;
        }
    });
    if (!status.failed())
        return true;
    m_error = m_target + QStringLiteral(": ") + status.text;
    return false;
}

bool Printer::submitSpoolFile()
{
    // The settings Qt's own CUPS printing passes, taken from the printer the user set up.
    std::vector<std::pair<QByteArray, QByteArray>> options;
    options.push_back({"media", m_printer->pageLayout().pageSize().key().toUtf8()});
    const int copies = m_printer->copyCount();
    if (copies > 1) {
        options.push_back({"copies", QByteArray::number(copies)});
        if (m_printer->collateCopies())
            options.push_back({"Collate", "True"});
    }
    const bool portrait = m_printer->pageLayout().orientation() == QPageLayout::Portrait;
    switch (m_printer->duplex()) {
    case QPrinter::DuplexNone: options.push_back({"sides", "one-sided"}); break;
    case QPrinter::DuplexAuto:
        options.push_back({"sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge"});
        break;
    case QPrinter::DuplexLongSide: options.push_back({"sides", "two-sided-long-edge"}); break;
    case QPrinter::DuplexShortSide: options.push_back({"sides", "two-sided-short-edge"}); break;
    }
    // The printer dialog's own options (its Properties page), as name, value, name, ...
    constexpr auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    const QStringList extra = m_printer->printEngine()->property(CupsOptionsKey).toStringList();
    for (qsizetype i = 0; i + 1 < extra.size(); i += 2)
        options.push_back({extra[i].toUtf8(), extra[i + 1].toUtf8()});

    std::vector<cups_option_t> cupsOptions;
    for (auto &o : options)
        cupsOptions.push_back({o.first.data(), o.second.data()});
    // A printer's instance ("name/instance") only selects settings; the queue is the name.
    const QByteArray queue = m_printer->printerName().section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray file = QFile::encodeName(m_spool->outputFileName());
    const QByteArray title = m_printer->docName().toUtf8();
    const int job = cupsPrintFile(queue.constData(), file.constData(), title.constData(), int(cupsOptions.size()),
        cupsOptions.empty() ? nullptr : cupsOptions.data());
    if (job > 0)
        return true;
    m_error = QString::fromUtf8(cupsLastErrorString());
    if (m_error.isEmpty())
        m_error = QStringLiteral("The printer %1 did not take the job.").arg(m_printer->printerName());
    return false;
}

void Printer::abortJob(QPainter &painter)
{
    if (painter.isActive())
        painter.end();
    m_job = nullptr;
    m_spool.reset();
    m_spoolDir.reset();
    m_target.clear();
}

} // namespace platform
