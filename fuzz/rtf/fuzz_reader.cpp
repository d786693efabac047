// libFuzzer harness for the RTF reader and writer: any bytes, read into a fresh document,
// written back and read again. Built and
// run by fuzz.sh (clang with -fsanitize=fuzzer,address,undefined), never by CTest.
#include "components/rtf/Rtf.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Most inputs should get past the "{\rtf" check, so the harness adds it to those
    // that lack it (the first byte chooses).
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && (data[0] & 1) && !rtf::isRtf(bytes))
        bytes.prepend("{\\rtf1\\ansi ");
    QTextDocument doc;
    const rtf::ReadResult result = rtf::readRtf(bytes, &doc);
    if (result.isRtf != rtf::isRtf(bytes))
        std::abort();
    // Every character the reader produced must be reachable through the document's API.
    const QString text = rtf::documentText(&doc);
    if (!result.isRtf && !text.isEmpty())
        std::abort();
    // What the writer makes of any document reads back whole, with the same characters
    // (a broken table may come back with its empty cells placed otherwise).
    // RTF_FUZZ_READ_ONLY: crashes, hangs and sanitizer findings only, without the
    // round-trip check (for a long run while a known round-trip fault is open).
    static const bool roundTrip = !qEnvironmentVariableIsSet("RTF_FUZZ_READ_ONLY");
    if (result.isRtf && roundTrip) {
        const QByteArray written = rtf::writeRtf(&doc);
        QTextDocument back;
        const rtf::ReadResult again = rtf::readRtf(written, &back);
        QString before = text, after = rtf::documentText(&back);
        before.remove(QLatin1String("\r\n"));
        after.remove(QLatin1String("\r\n"));
        // Groups kept as they stood keep their damage too.
        if ((again.damaged && !result.damaged) || after != before)
            std::abort();
    }
    return 0;
}
