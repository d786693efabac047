#include "document/PlainText.h"

#include "components/rtf/CodePage.h"
#include "settings/CodePage.h"

#include <QStringDecoder>

namespace plaintext {

QString fromCp1252(const QByteArray &bytes) { return codepage::decodeWindows1252(bytes); }

bool toCp1252(const QString &text, QByteArray *out)
{
    out->resize(text.size());
    char *d = out->data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        unsigned char b = c == 0 ? 0 : rtf::CodePage::to1252(c);
        // The five bytes the code page leaves undefined read as the C1 controls of the same
        // number; they write back as those bytes.
        if (b == 0 && (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D))
            b = static_cast<unsigned char>(c);
        if (c != 0 && b == 0)
            return false;
        d[i] = char(b);
    }
    return true;
}

Decoded decode(const QByteArray &bytes)
{
    Decoded out;
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF")) {
        out.bom = true;
        body = body.sliced(3);
    }
    if (body.endsWith("\r\n"))
        body.chop(2);
    else if (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        out.text = std::move(text);
        out.encoding = Encoding::Utf8;
    } else {
        out.text = fromCp1252(body.toByteArray());
        out.encoding = Encoding::Cp1252;
        out.bom = false;
    }
    return out;
}

QByteArray encode(const QString &text, Encoding preferred, bool bom, Encoding *used)
{
    const QString full = text + QStringLiteral("\r\n");
    QByteArray bytes;
    if (preferred == Encoding::Cp1252 && toCp1252(full, &bytes)) {
        if (used)
            *used = Encoding::Cp1252;
        return bytes;
    }
    if (used)
        *used = Encoding::Utf8;
    bytes = full.toUtf8();
    if (bom && preferred == Encoding::Utf8)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

} // namespace plaintext
