#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

// A run format with the properties the control reports, for building test documents.
inline QTextCharFormat fmt(const QString &family, double size, bool b = false, bool i = false, bool u = false,
    bool s = false, const QColor &color = QColor())
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(size);
    if (b)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(i);
    f.setFontUnderline(u);
    f.setFontStrikeOut(s);
    if (color.isValid())
        f.setForeground(color);
    return f;
}

// The bullet level of a paragraph: 0 for a top-level bullet, -1 for none.
inline int bulletLevel(const QTextBlock &b)
{
    const QTextList *l = b.textList();
    return l && l->format().style() == QTextListFormat::ListDisc ? l->format().indent() - 1 : -1;
}

// A character's formats and its paragraph's, as one line, for comparing two documents.
inline QString describe(const QTextDocument &doc, int pos)
{
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    const QTextBlock block = doc.findBlock(pos);
    return QStringLiteral("%1 %2 b%3 i%4 u%5 s%6 c%7 a%8 l%9")
        .arg(f.fontFamilies().toStringList().value(0))
        .arg(f.fontPointSize())
        .arg(f.fontWeight() >= QFont::Bold)
        .arg(f.fontItalic())
        .arg(f.fontUnderline())
        .arg(f.fontStrikeOut())
        .arg(f.foreground().style() == Qt::NoBrush ? QStringLiteral("auto") : f.foreground().color().name())
        .arg(int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask))
        .arg(bulletLevel(block));
}
