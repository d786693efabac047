#pragma once

#include <QTextBlock>
#include <QTextList>

// How the control reports a paragraph's formats: the platform's alignment codes (0 left,
// 1 right, 2 centre, 3 justified) and whether it carries a bullet.
namespace richtext {

inline int alignmentCode(Qt::Alignment alignment)
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter)
        return 2;
    if (h & Qt::AlignJustify)
        return 3;
    if (h & Qt::AlignRight)
        return 1;
    return 0;
}

inline bool hasBullet(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    return list && list->format().style() == QTextListFormat::ListDisc;
}

} // namespace richtext
