// rtfdump FILE [--text | --runs | --write OUT]
//   --text       the text as the rich-text control reports it (CR LF line breaks), UTF-8
//   --runs       one line per paragraph and per run with its formats
//   --write OUT  the document written back as RTF
// Exit status: 0 read, 1 read but damaged (message on stderr), 2 not RTF or unreadable.
#include "components/rtf/Rtf.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cstdio>

namespace {

const char *alignmentName(Qt::Alignment a)
{
    // The mask drops the vertical flags, which would otherwise keep a value from matching any
    // case. Unset alignment counts as left.
    switch (a & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight: return "right";
    case Qt::AlignHCenter: return "center";
    case Qt::AlignJustify: return "justify";
    default: return "left";
    }
}

QByteArray escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QChar::LineSeparator)
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c.unicode() < 0x20 || c.category() == QChar::Other_Format || c.unicode() == 0xA0
            || c.unicode() == 0xAD)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toUtf8();
}

void printRuns(const QTextDocument &doc)
{
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++n) {
        const QTextList *list = b.textList();
        std::printf("paragraph %d align=%s", n, alignmentName(b.blockFormat().alignment()));
        if (list)
            std::printf(" list=%s level=%d", list->format().style() == QTextListFormat::ListDisc ? "bullet" : "other",
                list->format().indent() - 1);
        std::printf("\n");
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            QByteArray flags;
            if (cf.fontWeight() >= QFont::Bold)
                flags += " bold";
            if (cf.fontItalic())
                flags += " italic";
            if (cf.fontUnderline())
                flags += " underline";
            if (cf.fontStrikeOut())
                flags += " strike";
            if (cf.foreground().style() != Qt::NoBrush)
                flags += " color=" + cf.foreground().color().name().toLatin1();
            std::printf("  run font=\"%s\" size=%g%s \"%s\"\n",
                cf.fontFamilies().toStringList().value(0).toUtf8().constData(), cf.fontPointSize(), flags.constData(),
                escaped(f.text()).constData());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which loads the platform plugin. Offscreen lets the
    // tool run without a display, and a value set by the user is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program, so FILE and an option make 3 and --write needs 4. The unchecked
    // args[3] below relies on this.
    if (args.size() < 3 || (args[2] == QLatin1String("--write") && args.size() < 4)) {
        std::fprintf(stderr, "usage: rtfdump FILE --text | --runs | --write OUT\n");
        return 2;
    }
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 2;
    }
    const QByteArray bytes = file.readAll();
    QTextDocument doc;
    const rtf::ReadResult result = rtf::readRtf(bytes, &doc);
    if (!result.isRtf) {
        std::fprintf(stderr, "not an RTF file\n");
        return 2;
    }
    if (args[2] == QLatin1String("--text")) {
        const QByteArray text = rtf::documentText(&doc).toUtf8();
        // Written by length, so a NUL in the text does not end the output early, and no newline is
        // added.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    } else if (args[2] == QLatin1String("--runs")) {
        printRuns(doc);
    } else if (args[2] == QLatin1String("--write")) {
        QSaveFile out(args[3]);
        // QSaveFile replaces OUT only in commit(), which is not reached if opening or writing
        // fails, so an existing file then keeps its contents.
        if (!out.open(QIODevice::WriteOnly) || !rtf::writeRtf(&doc, &out) || !out.commit()) {
            std::fprintf(stderr, "%s\n", qPrintable(out.errorString()));
            return 2;
        }
    } else {
        std::fprintf(stderr, "unknown option %s\n", qPrintable(args[2]));
        return 2;
    }
    // Tested after the output, so whatever could be read from a damaged file is still delivered. A
    // failed write has already returned 2 by now.
    if (result.damaged) {
        std::fprintf(stderr, "damaged: %s\n", qPrintable(result.message));
        return 1;
    }
    return 0;
}
