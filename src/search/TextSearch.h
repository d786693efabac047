#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QTextDocument;
class RichTextControl;

// The text search itself, apart from any window.
namespace search {

// Upper-cases each character on its own, so the result has the same length and every
// character stays at its position ("ß" stays "ß"; QString::toUpper would make it "SS").
// Characters outside the basic plane are upper-cased as one code point.
QString upperCaseKeepingPositions(QStringView text);

// Finds the pattern in the haystack from `base`, a 0-based position.
// Down: the first occurrence that begins at `base` or later.
// Up: the last occurrence that begins at `base - 2` or earlier (the candidate positions are
// the 1-based base - 1, base - 2, ... 1).
// Returns the 1-based position of the occurrence, or 0 when there is none (always 0 for an
// empty pattern).
qsizetype findMatch(QStringView haystack, QStringView pattern, qsizetype base, bool down);

// Gives the characters [from, to) of a text; called from several threads at once.
using TextReader = std::function<QString(qsizetype from, qsizetype to)>;

// findMatch over a text of `size` characters that is read a window at a time, nearest
// windows first, so that a match close to `base` costs only the windows up to it. Without
// matchCase each window is upper-cased as upperCaseKeepingPositions does (give the pattern
// upper-cased): no copy of the whole text is made. Windows after the first are read and
// searched by several threads at once. With `within` not negative, only the `within`
// candidate positions nearest to base are tried (the text is still read to its size, so
// the result is exactly the whole search's when it finds one there).
qsizetype findMatchInWindows(const TextReader &read, qsizetype size, QStringView pattern, bool matchCase,
    qsizetype base, bool down, qsizetype within = -1);
// Reads a text held in a string (which must outlive the reader).
TextReader stringReader(const QString &text);
// Reads a control's Text() straight from its document, which must not change meanwhile.
TextReader controlTextReader(const RichTextControl *control);

// The text of one rich-text control, kept between searches until its document changes. It
// is read from the document a piece (2^20 characters, or some six thousand paragraphs of a
// text of many short ones) at a time, only where a search looks, and each piece once: the
// first search after a change pays for reading what it searched, later ones only for the
// pieces no search has read yet.
class ControlTextCache {
public:
    ControlTextCache() = default;
    ~ControlTextCache();
    ControlTextCache(const ControlTextCache &) = delete;
    ControlTextCache &operator=(const ControlTextCache &) = delete;

    // Text() of the control (reads the pieces not read yet).
    const QString &text(const RichTextControl *control);
    // Reads the control's text through the kept pieces, reading a piece from the document the
    // first time it is asked for; may be called from several threads at once while nothing
    // changes the document. Its views stay valid until the document changes or the cache is
    // asked about another control.
    TextReader reader(const RichTextControl *control);
    // TextLength() of the control as kept.
    qsizetype size(const RichTextControl *control);
    // findMatchInWindows over the control's text through the kept pieces. With `later`, a
    // text of many short paragraphs, most of it not read yet, is searched near base at once
    // and, without a match there, further on from the event loop: a few pieces a turn, on a
    // few threads, nearest first, each turn a few milliseconds. find() then returns -1 and
    // `later` gets the result, unless the document changes, the cache turns to another
    // control or another search starts first (then nothing is called).
    qsizetype find(const RichTextControl *control, QStringView pattern, bool matchCase, qsizetype base, bool down,
        std::function<void(qsizetype)> later = {});
    // Makes room for a big text of a control that has it all, touching the fresh memory on
    // a thread of its own meanwhile, so that the search to come does not wait for it. For a
    // document of many short paragraphs, whose reading is most of a search's cost, the pieces
    // are then read from the event loop, a few at a time (each turn a few milliseconds),
    // from the piece that holds the text position `from` on in the search's direction and
    // then the others, until all are kept, the document changes or the cache turns to
    // another control.
    void prepare(const RichTextControl *control, qsizetype from = 0, bool down = true);

    // How many pieces were read from a control's document (for tests and benchmarks).
    qsizetype piecesRead() const { return m_piecesRead.load(); }
    // How many pieces the kept text is read in.
    qsizetype pieceCount() const { return m_sized ? (m_text.size() + m_pieceCharacters - 1) / m_pieceCharacters : 0; }
    void clear();

private:
    void follow(const RichTextControl *control);
    void waitForRoom();
    void fill(qsizetype piece);
    void forget();
    bool manyShortParagraphs() const;
    // The followed control still shows the document whose text is kept, all of it in.
    bool readable() const;
    struct SearchInTurns {
        quint64 generation = 0;
        QString pattern;
        bool matchCase = false;
        bool down = true;
        qsizetype first = 0;      // the nearest candidate (0-based), where the search starts
        qsizetype candidates = 0; // how many there are from it in the search's direction
        qsizetype searched = 0;   // how many of them are searched
        qsizetype frontier = 0;   // the next piece that may still be unread
        std::function<void(qsizetype)> done;
    };
    bool searchInTurnsPays() const;
    void searchTurn(const std::shared_ptr<SearchInTurns> &search);
    void readAheadTurn(quint64 generation, qsizetype first, bool down);

    QPointer<const RichTextControl> m_control;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
    QString m_text;
    bool m_sized = false;
    qsizetype m_pieceCharacters = qsizetype(1) << 20; // set with the room for each text
    std::unique_ptr<std::once_flag[]> m_pieceRead;
    std::unique_ptr<std::atomic<bool>[]> m_pieceKept;
    std::atomic<qsizetype> m_piecesRead{0};
    quint64 m_generation = 0;       // a change of document, text or control ends a read-ahead
    quint64 m_searchGeneration = 0; // and a search in turns, as does the next search
    std::thread m_toucher;
    bool m_untouched = false; // m_text is fresh memory that nothing has written yet
};

} // namespace search
