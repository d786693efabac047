#pragma once

#include <QString>
#include <QStringList>

// The rules the source tree keeps, checked on any folder laid out like src/ (the real one, or a
// small copy a test breaks on purpose). Each function returns one line per fault found, with
// the file and line it is in; an empty list means the rule holds.
namespace layering {

// The folders of src/ from the bottom layer up. A folder may include its own files and those
// of lower layers only; folders that share a layer know nothing of each other.
const QList<QStringList> &layers();

// Source text with comments replaced by spaces (line breaks kept, so line numbers still
// match). With blankStrings, the contents of string and character literals are blanked too.
QString codeOf(const QString &text, bool blankStrings);

// Every include edge between folders that goes against the layer order, or names a folder
// the order does not know.
QStringList layerFaults(const QString &srcRoot);
// Every cycle of includes between folders, of any length, each with one include per step.
QStringList cycleFaults(const QString &srcRoot);
// Every modal dialog opened outside platform/ (the one seam tests can answer) and main.cpp.
QStringList dialogFaults(const QString &srcRoot);

} // namespace layering
