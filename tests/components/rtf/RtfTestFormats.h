#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextCharFormat>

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
