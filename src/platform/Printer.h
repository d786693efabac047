#pragma once

#include <QPageSize>
#include <QString>

#include <QTemporaryDir>

#include <memory>

class QPainter;
class QPrinter;

namespace platform {

// The printer object: the system's default printer with its own default page size, or,
// when the machine has no printer, a PDF printer of ours on Letter paper where the locale
// measures in US units and on A4 elsewhere. Either way there is always a page to lay out on.
class Printer {
public:
    static Printer &instance();

    QPrinter *device();           // the printer, created on first use
    bool isSystemPrinter() const; // false: our PDF stand-in
    QString printerName() const;

    int pageWidthTwips();       // full paper width
    int physicalOffsetXTwips(); // left edge of the printable area on the paper

    // Chooses the paper (printer setup, tests); the next layout uses it.
    void setPageSize(const QPageSize &size);

    // Drops the printer so that the next use looks up the default again.
    void reset();

    // True when a page can go somewhere: a real printer, or a PDF file that has been named.
    // Without a printer Qt would "print" to a PDF printer with no file: nothing at all.
    bool canPrint();

    // A print job: each step returns false on a failure and leaves the system's
    // description of it in errorText(). beginJob starts the job and its first page on
    // jobDevice(), named as the job shows in the print queue. For a real printer the pages
    // go to a spool file first, which endJob hands to the print system with the printer's
    // settings (paper, copies, sides, the options of the printer dialog), reporting what the
    // print system answered: Qt would report a job that the queue refused as printed, and
    // could not take back a job once begun. A print to a file goes to a spool file as well,
    // which replaces the file (through the safe writer) only once it is whole.
    bool beginJob(QPainter &painter, const QString &jobName);
    QPrinter *jobDevice() const { return m_job; }
    bool newPage();
    bool endJob(QPainter &painter);
    // Stops the job: nothing reaches the printer, and a file printed to stays as it was.
    void abortJob(QPainter &painter);
    QString errorText() const { return m_error; }

private:
    Printer() = default;
    void ensure();

    bool submitSpoolFile();
    bool copySpoolFileToTarget();

    std::unique_ptr<QPrinter> m_printer;
    bool m_system = false;
    QString m_error;
    QPrinter *m_job = nullptr; // m_printer, or m_spool for a real printer
    std::unique_ptr<QPrinter> m_spool;
    std::unique_ptr<QTemporaryDir> m_spoolDir;
    QString m_target; // the file a print to a file replaces once the spool file is whole
};

} // namespace platform
