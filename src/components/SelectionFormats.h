#pragma once

#include <QString>

#include <optional>

class QTextCursor;

// The formats of a selection, read in one pass over it: each value is empty when the
// selection mixes values. The rules are those of the rich-text control's Sel* readers: an
// empty selection gives the formats at the caret; a selection that ends right at the start
// of a paragraph does not take that paragraph's alignment or bullet in.
struct SelectionFormats {
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strikeThru;
    std::optional<QString> fontName; // family name without a foundry tag
    std::optional<double> fontSize;  // points
    std::optional<bool> bullet;
    std::optional<int> alignment; // 0 left, 1 right, 2 centre, 3 justified

    bool operator==(const SelectionFormats &) const = default;
};

// Scans the cursor's selection once. Properties on which every format of the document
// agrees are answered from the document's format table without visiting the text, and the
// scan stops as soon as every other property is known to be mixed. Paragraphs wholly inside
// the selection are taken in runs of many at once from summaries kept with the document and
// renewed where it changes, so a selection of a whole large document costs little even when
// it is uniform.
SelectionFormats ScanSelectionFormats(const QTextCursor &cursor);

// How many paragraphs one kept summary covers (512); tests make it small.
void SetSelectionScanChunkBlocks(int blocks);
