#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QTextDocument;

namespace printcopy {

// Told now and then how far a long copy got (characters done of total); false stops it.
using Progress = std::function<bool(qsizetype done, qsizetype total)>;

// The copy of a document that a print job lays out and draws: its paragraphs, tables, lists,
// pictures and formats as QTextDocument::clone() copies them, made in steps of a few
// milliseconds with progress between them. Null when progress stopped it.
std::unique_ptr<QTextDocument> copyDocument(const QTextDocument *source, const Progress &progress = {});

} // namespace printcopy
