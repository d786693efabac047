#pragma once

#include <QPageSize>
#include <QString>

#include <memory>

class QPrinter;

namespace platform {

// The printer object: the system's default printer with its own default page size, or,
// when the machine has no printer, a PDF printer of ours on Letter paper where the locale
// measures in US units and on A4 elsewhere. Either way there is always a page to lay out on.
class Printer {
public:
    static Printer &instance();

    QPrinter *device();                // the printer, created on first use
    bool isSystemPrinter() const;      // false: our PDF stand-in
    QString printerName() const;

    int pageWidthTwips();              // full paper width
    int pageHeightTwips();
    int physicalOffsetXTwips();        // left edge of the printable area on the paper

    // Chooses the paper (printer setup, tests); the next layout uses it.
    void setPageSize(const QPageSize &size);

    // Drops the printer so that the next use looks up the default again.
    void reset();

private:
    Printer() = default;
    void ensure();

    std::unique_ptr<QPrinter> m_printer;
    bool m_system = false;
};

} // namespace platform
