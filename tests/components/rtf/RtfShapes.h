#pragma once

// Generated RTF files of the shapes that stress a reader: one long bulleted list, long runs
// of \par, many fonts, a table of many cells, and what LibreOffice writes (paragraphs of
// runs with a font table and a list), groups nested ever deeper, each changing a format,
// table rows as simple writers make them (no \intbl), a long numbered list after a table,
// rows of a thousand cells, and many short paragraphs of formatted runs (the files
// benchmark's shape).
// Shared by the memory test and the benchmark.

#include <QByteArray>
#include <QList>
#include <QString>

namespace rtfshapes {

// The shapes the memory test holds to rtf::PeakBytesPerInputByte.
inline QList<QString> names()
{
    return {QStringLiteral("long list"), QStringLiteral("runs of par"), QStringLiteral("many fonts"),
        QStringLiteral("many cells"), QStringLiteral("LibreOffice-like"), QStringLiteral("deep groups"),
        QStringLiteral("tables and pictures")};
}

// With the shapes the benchmark shows besides (tables of tiny cells cost more per byte).
inline QList<QString> benchmarkNames()
{
    return names()
        + QList<QString>{QStringLiteral("rows without intbl"), QStringLiteral("numbers and a table"),
            QStringLiteral("numbers"), QStringLiteral("wide rows"), QStringLiteral("many paragraphs")};
}

// About `bytes` bytes of RTF of the named shape.
inline QByteArray make(const QString &shape, qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes + 4096);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
           "{\\f1\\froman\\fcharset0 Times New Roman;}";
    if (shape == QLatin1String("many fonts")) {
        for (int i = 2; i < 100000; ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 Font Number " + QByteArray::number(i) + ";}";
    }
    out += "}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n";
    out += "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}"
           "{\\levelnumbers;}\\fi-360\\li720}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1"
           "\\listoverridecount0\\ls1}}\n";
    int n = 0;
    if (shape == QLatin1String("long list")) {
        while (out.size() < bytes)
            out += "\\pard\\ls1\\ilvl0\\fi-360\\li720{\\listtext\\'95\\tab}item number " + QByteArray::number(++n)
                + "\\par\n";
    } else if (shape == QLatin1String("runs of par")) {
        out += "start";
        while (out.size() < bytes)
            out += "\\par\\par\\par\\par\\par\\par\\par\\par\n";
    } else if (shape == QLatin1String("many fonts")) {
        while (out.size() < bytes) {
            out += "\\pard";
            for (int r = 0; r < 8; ++r)
                out += "\\f" + QByteArray::number(2 + (qint64(++n) * 7919) % 99998) + " word ";
            out += "\\par\n";
        }
    } else if (shape == QLatin1String("many cells")) {
        while (out.size() < bytes) {
            out += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx2000\\clcbpat1\\cellx4000\\cellx6000\\cellx8000\n";
            for (int c = 0; c < 4; ++c)
                out += "\\pard\\intbl cell " + QByteArray::number(++n) + "\\cell";
            out += "\\row\n";
        }
        out += "\\pard after\\par\n";
    } else if (shape == QLatin1String("tables and pictures")) {
        // A small PNG (1x1, red) in hex, as writers put pictures in.
        static const char png[] = "89504e470d0a1a0a0000000d49484452000000010000000108020000009077"
                                  "53de0000000c4944415408d763f8cfc0000003010100c9fe92ef0000000049454e44ae426082";
        while (out.size() < bytes) {
            ++n;
            out += "\\pard\\plain\\ql{\\f1\\fs24 Paragraph of text before a table, with words }"
                   "{\\f1\\fs24\\b in bold }{\\*\\shppict{\\pict\\pngblip\\picw1\\pich1\\picwgoal720\\pichgoal720 ";
            out += png;
            out += "}}{\\nonshppict{\\pict\\wmetafile8\\picw1\\pich1 0100090000}}\\par\n";
            for (int r = 0; r < 3; ++r) {
                out +=
                    "\\trowd\\trgaph108\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\clcbpat2\\cellx3000\\cellx6000\\cellx9000\n";
                for (int c = 0; c < 3; ++c)
                    out += "\\pard\\intbl{\\f1\\fs20 cell " + QByteArray::number(n) + " text}\\cell";
                out += "\\row\n";
            }
        }
    } else if (shape == QLatin1String("rows without intbl")) {
        while (out.size() < bytes)
            out += "\\trowd\\cellx1000\\cellx2000 a" + QByteArray::number(++n) + "\\cell b\\cell\\row\n";
    } else if (shape == QLatin1String("numbers and a table") || shape == QLatin1String("numbers")) {
        out += "{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid2}}"
               "{\\*\\listoverridetable{\\listoverride\\listid2\\ls2}}";
        if (shape == QLatin1String("numbers and a table"))
            out += "\\trowd\\cellx3000\\pard\\intbl cell\\cell\\row\n";
        while (out.size() < bytes)
            out += "\\pard\\ls2{\\listtext " + QByteArray::number(++n) + ".\\tab}item\\par\n";
    } else if (shape == QLatin1String("wide rows")) {
        while (out.size() < bytes) {
            out += "\\trowd";
            for (int c = 1; c <= 1000; ++c)
                out += "\\cellx" + QByteArray::number(c * 10);
            out += "\\pard\\intbl";
            for (int c = 0; c < 1000; ++c)
                out += " c\\cell";
            out += "\\row\n";
        }
    } else if (shape == QLatin1String("many paragraphs")) {
        // The files benchmark's shape: short paragraphs of four runs in two fonts, bold,
        // italic, a bigger size and a colour.
        static const char *const runs[] = {"\\f0\\fs22\\b0\\i0\\cf0 ", "\\b ", "\\b0\\f1\\i ", "\\i0\\fs32\\cf2 "};
        while (out.size() < bytes) {
            ++n;
            out += "\\pard\\ql ";
            for (int r = 0; r < 4; ++r)
                out += QByteArray(runs[(n + r) % 4]) + "the quick brown fox caf\\u233\\'e9 "
                    + QByteArray::number(n * 4 + r) + ' ';
            out += "\\par\n";
        }
    } else if (shape == QLatin1String("deep groups")) {
        while (out.size() < bytes)
            out += (++n % 2) ? "{\\b x" : "{\\i\\fs" + QByteArray::number(n % 50 + 10) + " y";
        while (n-- > 0)
            out += '}';
    } else {
        while (out.size() < bytes) {
            ++n;
            out += n % 20 == 0 ? "\\pard\\plain\\qc\\sb120\\sa120" : "\\pard\\plain\\ql\\sl276\\slmult1";
            out += "{\\rtlch\\af1\\afs24\\ltrch\\f1\\fs24 The document window of rich text and paragraph }"
                   "{\\rtlch\\af1\\afs24\\ltrch\\f1\\fs24\\b format reader }"
                   "{\\rtlch\\af0\\afs21\\ltrch\\f0\\fs21\\ul\\cf1 writer page d\\u233\\'e9j\\u224\\'e0 vu }"
                   "{\\rtlch\\af1\\afs24\\ltrch\\f1\\fs24\\i Gr\\u246\\'f6\\u223\\'dfe na\\u239\\'efve "
                   "\\u955\\'3f\\u972\\'3f\\u947\\'3f\\u959\\'3f\\u962\\'3f with bold colour and more words }"
                   "\\par\n";
        }
    }
    out += "}";
    return out;
}

} // namespace rtfshapes
