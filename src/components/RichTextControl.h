#pragma once

#include <QBasicTimer>
#include <QEvent>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QPointer>
#include <QRect>
#include <QTextEdit>

#include "platform/SafeFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QPaintDevice;
class QPainter;
class QTransform;
class SpellChecker;
class QTextBlock;
class QTextCharFormat;
class QTextDocument;

// Events the program handles without changing a document: painting and laying out, pointer
// moves, focus and window state. Timers are not among them: what one runs is anybody's code.
bool eventChangesNoDocument(QEvent::Type type);

// The document window's rich-text control.
//
// Text model. Text() reports the document with every paragraph break and every line
// separator (U+2028) as CR LF; SelStart/SelLength/SelText count over that same text, so a
// line break counts two characters. A selection that would end or start between CR and LF
// is widened to hold the whole pair.
//
// Selection properties (SelBold, SelFontName, ...) read as an empty optional when the
// selection mixes values; with an empty selection they give the values at the caret.
//
// Changes by the user. userChangedContents() is emitted for every change of the contents
// that does not happen inside a SilentChange scope: typing, paste, cut, delete, undo, and
// formatting applied through the Sel* setters (the menus and toolbars use those). setText()
// and loading a file run inside a SilentChange and so do not count.
class RichTextControl : public QTextEdit {
    Q_OBJECT

public:
    explicit RichTextControl(QWidget *parent = nullptr);
    ~RichTextControl() override;

    // Whole text, line breaks as CR LF. Writing replaces the contents with plain text; CR LF,
    // a lone CR or a lone LF each make a paragraph break. Hides QTextEdit::setText, which
    // would guess at HTML.
    QString Text() const;
    // Text() as consecutive spans, without building it: visit is called with each span in
    // order (paragraph texts and their CR LF breaks) and stops the walk by returning false.
    void forEachTextSpan(const std::function<bool(QStringView)> &visit) const;
    // The same for the part of Text() between two document positions, optionally with
    // another line break than CR LF.
    void forEachTextSpan(int from, int to, const std::function<bool(QStringView)> &visit) const;
    void forEachTextSpan(int from, int to, QStringView lineBreak, const std::function<bool(QStringView)> &visit) const;
    // Document positions from, p1, ..., to that cut [from, to) into `parts` ranges of about
    // equal length, never between the two halves of a surrogate pair. The ranges' spans
    // (forEachTextSpan) may be read from several threads at once while nothing changes the
    // document; one after the other they are the spans of [from, to).
    std::vector<int> partBoundaries(int from, int to, int parts) const;
    void setText(const QString &text);
    // Length of Text() without building it.
    qsizetype TextLength() const;

    qsizetype SelStart() const;
    void setSelStart(qsizetype start);
    qsizetype SelLength() const;
    void setSelLength(qsizetype length);
    QString SelText() const;
    // SelText with each line break written as lineBreak (the clipboard takes LF).
    QString selectedText(QStringView lineBreak) const;
    // Replaces the selection (an empty text deletes it); the caret ends after the new text,
    // which takes the formatting at the insertion point.
    void setSelText(const QString &text);

    std::optional<QString> SelFontName() const;
    void setSelFontName(const QString &name);
    std::optional<double> SelFontSize() const;
    void setSelFontSize(double points);
    // A decimal text such as "12" or "10.5"; returns false (and changes nothing) when the
    // text is not a positive number.
    bool setSelFontSize(const QString &points);
    std::optional<bool> SelBold() const;
    void setSelBold(bool on);
    std::optional<bool> SelItalic() const;
    void setSelItalic(bool on);
    std::optional<bool> SelUnderline() const;
    void setSelUnderline(bool on);
    std::optional<bool> SelStrikeThru() const;
    void setSelStrikeThru(bool on);
    // A paragraph has a bullet when it belongs to a list with the disc style.
    std::optional<bool> SelBullet() const;
    void setSelBullet(bool on);
    // 0 left, 1 right, 2 centre; justified paragraphs read as 3 (and 3 sets justified).
    std::optional<int> SelAlignment() const;
    void setSelAlignment(int alignment);
    // 0x00BBGGRR: red in the low byte. The top byte is ignored when writing.
    std::optional<quint32> SelColor() const;
    void setSelColor(quint32 rgb);

    static QColor colorFromRgbValue(quint32 rgb);
    static quint32 rgbValueFromColor(const QColor &color);

    // Target device: from now on lines wrap at lineWidthTwips, as they will on the device.
    // The width is converted to screen pixels and the layout uses the fonts' design metrics,
    // which do not depend on the resolution, so the line breaks match the device's. A width
    // of 0 or less wraps at the widget's width again.
    void setTargetDevice(const QPaintDevice *device, int lineWidthTwips);
    // The width in twips at which the lines currently wrap (the widget's own width when no
    // target device is set).
    int wrapWidthTwips() const;
    // The width last given to setTargetDevice, 0 when none.
    int targetLineWidthTwips() const { return m_targetWidthTwips; }

    // Keys that the window's menus own even when no visible action is found for them.
    // Normally not needed: the control looks at the window's menus itself.
    void setMenuOwnedKeys(const QList<QKeySequence> &keys) { m_menuOwnedKeys = keys; }
    // True when a visible, enabled action of the window (menu bar, its menus, window
    // actions) or the list above binds the key; the control then lets the shortcut have it.
    bool isKeyOwnedByMenus(const QKeySequence &key) const;

    // Files. LoadFile and loadRtf read RTF with its formatting; bytes that are not RTF make
    // them fail without touching the contents. SaveFile writes the whole document as RTF
    // (type 0) through a save file, so a failed write leaves the old file as it was. When the
    // file the document came from held parts RTF cannot write back, SaveFile first asks
    // (OK: save without them; Cancel: nothing is written and the result's number is the
    // common dialog's cancel error, 32755).
    //
    // Tables and pictures in Text(), SelStart and SelLength: the start of every table cell
    // and the end of every table are line breaks (CR LF, like a paragraph break), so each
    // cell's text begins on a line of its own; a picture is one character, U+FFFC.
    struct FileResult {
        int number = 0; // 0 when it worked, else the error's number
        QString text;   // the system's description of the error
        bool ok() const { return number == 0; }
        platform::FileStamp stamp; // of the file as written, when it worked
    };
    bool LoadFile(const QString &fileName);
    // Sets a long plain text as setText() does, but keeps every `linesPerParagraph` lines in
    // one paragraph, their breaks being line separators. Text() reads the same; editing stays
    // quick, since the layout's cost per edit grows with the number of paragraphs.
    void setTextInGroups(const QString &text, int linesPerParagraph);
    // The same, with the text given in pieces: nextPiece() returns the next piece and an
    // empty text at the end. Only the document holds the whole text.
    void setTextInGroups(const std::function<QString()> &nextPiece, int linesPerParagraph);
    // A line longer than GiantLineCharacters cannot be laid out at all (Qt's text engine
    // overflows): setTextInGroups breaks it into paragraphs of BrokenLineCharacters, makes
    // the control read-only, and sets hasBrokenLines(). Such a document is not the file's
    // text: SaveFile refuses to write it.
    static constexpr int GiantLineCharacters = 1 << 22;
    static constexpr int BrokenLineCharacters = 1 << 16;
    bool hasBrokenLines() const;
    // What a refused save of such a document says.
    static QString brokenLinesRefusal();
    // setTextInGroups from the event loop, for a file still being read. `first` (the text of
    // the file's first lines, line breaks as read; the whole text must begin with it) goes
    // into the document at once, so that the first screen shows. On the load's thread `read`
    // reads the file (`stop` is set once the load stops) and says whether it worked; then,
    // on the window's thread, `arrived` says how to go on: with the pieces of nextPiece
    // (from the start of the text, which returns an empty text at the end; what `first`
    // showed is skipped), with the document it put in itself, or not at all (the load stops
    // as cancelLoading() stops it). The pieces follow in slices of about 10 ms each, while
    // the control is read-only. `total` is the size of the whole (any unit nextPiece's
    // progress is counted in, given by `done`). The load ends on its own (loadFinished), is
    // finished at once by finishLoading() (Text(), TextLength(), the whole-text walk,
    // SaveFile and printing call it: they need the whole text; a selection made meanwhile
    // holds what was there), or stopped by Esc or cancelLoading(), which emit
    // loadCancelled() and leave what is in. The functions are dropped when the load ends.
    enum class Arrival { Pieces, Replaced, Stop };
    struct TextFile {
        QString first;
        std::function<bool(const std::atomic<bool> *stop)> read;
        std::function<Arrival()> arrived;
        std::function<QString()> nextPiece;
        std::function<qint64()> done;
        qint64 total = 0;
    };
    void loadTextFileProgressively(TextFile file, int linesPerParagraph);
    bool isLoading() const { return m_load != nullptr; }
    void finishLoading() const;
    // Waits from the event loop (the window answering, the rest arriving in its slices)
    // until a progressive load has ended; false when it was stopped instead (Esc, the
    // window closed), and the text is not whole.
    bool waitForLoad() const;
    void cancelLoading();
    bool loadRtf(const QByteArray &bytes);
    // loadRtf for a file that may be long: from progressiveRtfBytes() on, the first
    // paragraphs are read here, so that the first screen shows at once, while the whole file
    // is read on another thread into a document of its own, which then takes the first
    // part's place (from the event loop, or at once in finishLoading()), with the caret, the
    // selection and the view where they were. Meanwhile the load is one as
    // loadTextFileProgressively's: read-only, loadProgress in bytes of the file, Esc or
    // cancelLoading() stop it. The document is loadRtf's in the end. False when the bytes
    // are not RTF (nothing is changed then).
    bool loadRtfProgressively(const QByteArray &bytes);
    // The same for a file of which only `head`, its first bytes, is read yet: `read` reads
    // all of it on the load's thread (`stop` is set once the load stops), and `arrived` is
    // told what it gave on the window's thread before any of it is used (at once, when the
    // whole file is needed before the first screen). A failed read, or false from
    // `arrived`, stops the load as cancelLoading() does; the caller says why.
    struct FileRest {
        std::function<platform::FileContents(const std::atomic<bool> *stop)> read;
        std::function<bool(const platform::FileContents &)> arrived;
        qint64 size = 0;
    };
    bool loadRtfProgressively(const QByteArray &head, FileRest rest);
    static qsizetype progressiveRtfBytes();
    static void setProgressiveRtfBytes(qsizetype bytes);
    FileResult SaveFile(const QString &fileName, int fileType = 0) const;
    struct OverwriteCheck;
    FileResult SaveFile(const QString &fileName, int fileType, const OverwriteCheck &check) const;

    // Writes a file made from the document through platform::writeFileSafely. The writer
    // reads the document and calls `checkpoint` often (between paragraphs or spans): false
    // from it means stop, and the writer then returns false. A long document is written on
    // a thread of its own while this waits in an event loop: the window keeps painting and
    // answering, the control is read-only, an event that might change the document holds
    // the writing thread at its next checkpoint while it is handled, and Esc in the control
    // (or cancelSaving()) stops the save, leaving the old file as it was (ECANCELED). A
    // document changed meanwhile all the same is not saved (EBUSY, with a reason).
    // `stamp` receives the stamp of the file as written.
    using DocumentWriter = std::function<bool(QIODevice *device, const std::function<bool()> &checkpoint)>;
    // Asked before anything is written: changed() on the writing thread (whether the file
    // was changed by another program), and when it says so, mayOverwrite() on the window's
    // thread (the question to the person). A refusal gives ECANCELED and writes nothing.
    struct OverwriteCheck {
        std::function<bool()> changed;
        std::function<bool()> mayOverwrite;
    };
    platform::FileStatus writeDocumentFile(const QString &path, const DocumentWriter &writer,
        platform::FileStamp *stamp, const OverwriteCheck &check = {}) const;
    bool isSaving() const { return m_save != nullptr; }
    // Whether writeDocumentFile() would write on a thread of its own now.
    bool savesInBackground() const;
    void cancelSaving();
    // Documents of at least this many characters are written on a thread of their own.
    static void setBackgroundSaveCharacters(qsizetype characters);
    // For tests: runs on the writing thread at its first checkpoint after a megabyte.
    static void setBackgroundSaveHook(std::function<void()> hook);

    // Replaces the document; the control follows the new one (hides QTextEdit::setDocument).
    void setDocument(QTextDocument *document);

    // Scope for changes made by code rather than by the user (setText, loading a file):
    // contents changes inside it do not emit userChangedContents().
    class SilentChange {
    public:
        explicit SilentChange(RichTextControl *control) : m_control(control) { ++m_control->m_silent; }
        ~SilentChange() { --m_control->m_silent; }
        SilentChange(const SilentChange &) = delete;
        SilentChange &operator=(const SilentChange &) = delete;

    private:
        RichTextControl *m_control;
    };

    // Conversions between document positions and positions in Text(). Exposed for the
    // search, printing and RTF code that work on the document directly.
    qsizetype textPositionFromDocument(int documentPosition) const;
    // Returns the document position; *insideBreak is set when textPosition falls between
    // the CR and LF of a line break (the position returned is then the break's own).
    int documentPositionFromText(qsizetype textPosition, bool *insideBreak = nullptr) const;

    // Page drawing for printing. The record describes one page: the painter to draw on, the
    // device to measure for, the drawing rectangle and the whole printable area (both in
    // twips, relative to the printable area's top left corner) and the characters still to
    // print, counted as in Text(). The first call lays out a copy of the document for the
    // device (with design metrics, so the lines break as the device measures them); later
    // calls reuse that layout. Draws (with render false: only
    // measures) as many whole lines from cpMin as fit into the rectangle, at least one, and
    // returns the Text() position of the first character that did not fit (TextLength()
    // when all did). Text without a colour of its own prints black. A null record drops the
    // layout and returns 0.
    struct FormatRange {
        QPainter *hdc = nullptr;
        QPaintDevice *hdcTarget = nullptr;
        QRect rc;
        QRect rcPage;
        qsizetype cpMin = 0;
        qsizetype cpMax = -1;
    };
    qsizetype formatRange(const FormatRange *range, bool render);
    // Called now and then while formatRange lays the copy out, with the characters done so
    // far and in all; returning false stops the layout (formatRange then returns cpMin).
    void setFormatRangeProgress(std::function<bool(qsizetype done, qsizetype total)> progress)
    {
        m_printLayoutProgress = std::move(progress);
    }

    // Spelling as you type, in a dictionary such as "en_US" (empty: none). Only the text shown
    // and a screen above and below it is checked, a few milliseconds at a time, so typing
    // never waits for it. Misspelt words get a red wavy line that is drawn on the view only:
    // it is not in the document, its Text(), its file or its printout. Their context menu
    // offers up to seven suggestions, "Ignore" and "Add to dictionary". A missing
    // dictionary turns the check off and says so once through spellingStatus().
    void setSpellingDictionary(const QString &code);
    QString spellingDictionary() const;
    // Off while the control is not in use (a browser window): nothing is checked or drawn.
    void setSpellingEnabled(bool on);
    bool spellingEnabled() const;
    SpellChecker *spellChecker() const;
    // The words marked as misspelt so far, as (SelStart-like position, length) in Text().
    QList<QPair<qsizetype, qsizetype>> misspeltWords() const;
    // The word under a point of the viewport when it is marked, as its document range.
    bool misspeltWordAt(const QPoint &viewportPos, int *from, int *to) const;

    // Zoom of the view in percent (25 to 500; 100 is the size the document's fonts say). The
    // view is drawn scaled from the one layout made at 100 %, so lines break exactly where
    // they break at 100 % and on the printer; the document, its file and its printout do not
    // change. Mouse, drops, the caret, the selection, scrolling and the input method's
    // rectangles go through the same scale.
    static constexpr int MinZoom = 25;
    static constexpr int MaxZoom = 500;
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    // The view's geometry under the zoom: a point of the viewport in the layout's own
    // coordinates, and a rectangle of the layout where it shows in the viewport.
    QPointF documentPoint(const QPointF &viewportPos) const;
    QRectF viewportRect(const QRectF &documentRect) const;
    // QTextEdit's, in viewport coordinates under the zoom (these hide the base class's).
    QTextCursor cursorForPosition(const QPoint &pos) const;
    QRect cursorRect(const QTextCursor &cursor) const;
    QRect cursorRect() const;
    QString anchorAt(const QPoint &pos) const;
    // Also in a paragraph laid out in pieces.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Counts every change of the contents; a copy of the selection offers its formats as long
    // as the document has not changed since.
    quint64 contentsRevision() const { return m_contentsRevision; }
    // The selection as clipboard or drag data: its plain text (as selectedText(u"\n")) and,
    // made only when a reader asks for them, RTF ("text/rtf", "application/rtf") and HTML.
    // A long selection offers them while the document is unchanged; for a cut (which
    // changes it at once) they are taken at once up to a few million characters.
    QMimeData *selectionMimeData(bool forCut = false) const;
    // The text from one position to another as an RTF file of its own.
    QByteArray rtfBetween(int from, int to) const;

signals:
    // A text for the status bar about the spelling check (a missing dictionary).
    void spellingStatus(const QString &text);
    // Ctrl with plus, minus or 0, or Ctrl with the wheel: +1 in, -1 out, 0 back to 100 %.
    void zoomRequested(int step);
    void SelChange();
    void GotFocus();
    void MouseUp(Qt::MouseButton button);
    void userChangedContents();
    void overwriteModeChanged(bool overwrite);
    // A progressive load: how far it is (done of total), its end, and its stop by Esc.
    void loadProgress(qint64 done, qint64 total);
    void loadFinished();
    void loadCancelled();
    // A save on its own thread: its start, the bytes written so far (every 100 ms, from
    // half a second on), and its end (whatever the outcome).
    void saveStarted();
    void saveProgress(qint64 bytes);
    void saveFinished();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    // The selection for the clipboards: its text is copied only when someone asks for it
    // (or at once when it goes to the clipboard proper, or into a drag).
    QMimeData *createMimeDataFromSelection() const override;

private slots:
    // The text edit's own requests to show a rectangle and to repaint one, checked first:
    // in a paragraph laid out in pieces the text edit cannot tell where the caret is.
    void revealRequested(const QRectF &rect);
    void repaintRequested();

private:
    // A paragraph laid out in pieces holds no lines in its block's QTextLayout: the text
    // edit's caret rectangle, and its moves by character, word, line and page, come from
    // the document's layout instead. Returns true when the key was such a move.
    void hookLongParagraphs();
    bool moveInLongParagraph(QKeyEvent *e);
    bool caretInPieces() const;
    bool m_caretInPieces = false;
    qreal m_column = -1; // the column of the last move by line there, and where it went
    int m_columnAt = -1;

    struct Spelling;
    void scheduleSpelling();
    void checkSpellingSlice();
    void spellingContentsChanged(int from, int removed, int added);
    void spellingCursorMoved();
    void drawSpelling(const QRect &rect);
    // Over Qt's layout, which starts each piece of a long numbered list at 1: the marks of
    // those pieces' paragraphs in rect, counted across the pieces.
    void drawListNumbers(const QRect &rect);
    void spellingStateChanged();
    // ---- zoomed view (RichTextControlView.cpp) ----
    // How many view pixels one pixel of the layout takes (1 at 100 %).
    double zoomScale() const { return m_scale; }
    // The scroll bars' position: the view's top left corner in zoomed pixels.
    QPointF scrollOffset() const;
    // Layout coordinates to viewport coordinates.
    QTransform documentToViewport() const;
    QRectF documentRect(const QRectF &viewportRect) const;
    // Where QTextEdit's own handlers must see a viewport point so that, after adding their
    // scroll offset, they reach the document point under it.
    QPointF controlPoint(const QPointF &viewportPos) const;
    // The caret's rectangle at a document position, in layout coordinates.
    QRectF documentCaretRect(int position) const;
    // The layout's width: the target's line, or the window's width at the zoom.
    void applyLineWidth();
    // Routes the text control's repaint and visibility requests through the zoom (zoomed)
    // or back to QTextEdit's own handlers (100 %).
    void wireZoom(bool zoomed);
    void paintZoomed(QPaintEvent *e);
    // The caret as it shows in the viewport: a line of the usual width at every zoom.
    QRect caretViewRect() const;
    void initZoom();
    void pageUpDownZoomed(bool down, bool select);
    void restartCaretBlink();
    void updateCaret();
    void autoScrollStep();
    double unzoomedLineWidth(double wrapWidth) const;
    QObject *m_textControl = nullptr; // QTextEdit's own text control
    double m_scale = 1.0;
    bool m_settingRanges = false;
    bool m_caretOn = true;
    int m_dropCaret = -1; // where a drag over the view would drop, -1 when none
    // The input method's cursor in its preedit text; -1 when nothing is being composed, -2
    // while the composition hides it.
    int m_preeditCursor = -1;
    bool m_mouseSelecting = false;
    bool m_dragInside = false;
    QPoint m_dragPos;
    QBasicTimer m_caretTimer;
    QBasicTimer m_autoScroll;
    QRect m_caretShown; // the caret's rectangle as last painted
    Q_SLOT void zoomedUpdateRequest(const QRectF &documentRect);
    Q_SLOT void zoomedVisibilityRequest(const QRectF &documentRect);
    Q_SLOT void applyZoomedScrollRanges();
    struct SpellingDeleter {
        void operator()(Spelling *spelling) const;
    };
    std::unique_ptr<Spelling, SpellingDeleter> m_spelling;
    int m_zoom = 100;
    quint64 m_contentsRevision = 0;

    bool confirmUnkeptParts() const;
    // Breaks the giant lines of a document being built; true when there were any.
    static bool breakGiantLines(QTextDocument *doc, std::vector<int> *separators);
    void attachDocument(QTextDocument *document);
    void fitHangingFirstLines();
    static qreal overhang(const QTextBlock &block);
    // Gives the document the layout that lays out only what is shown, when it suits it.
    bool useLazyLayout(QTextDocument *document);
    // A big document, one of a long list kept in pieces, one with tables past a few pages (in
    // characters or in paragraphs), or one with a long paragraph: the document gets the layout
    // above when it is installed (it suits it).
    static bool takesLazyLayout(const QTextDocument *document);
    static bool hasLongParagraph(const QTextDocument *document);
    static bool hasLongLine(QStringView text);
    void prepareForText(QStringView text);
    // setDocument, optionally with the positions of the document's U+2028 already known.
    void installDocument(QTextDocument *document, std::vector<int> *separators);
    // A new, empty document with the current one's default font, margin and options.
    QTextDocument *newDocument() const;
    // Makes doc the control's document (as a change by code) and frees the old one.
    void adoptDocument(QTextDocument *doc, std::vector<int> *separators = nullptr);
    void onContentsChange(int from, int removed, int added);
    void onEstimateCorrected(qreal top, qreal delta);
    void onCursorPositionChanged();
    void onSelectionChanged();
    void emitSelChange();

    void ensureSeparatorIndex() const;
    qsizetype separatorsBefore(int documentPosition) const;
    void selectTextRange(qsizetype start, qsizetype end);
    void documentRange(int *start, int *end) const;
    // The text of document positions [from, to) with each break written as lineBreak, and
    // its length without building it.
    QString textBetween(int from, int to, QStringView lineBreak) const;
    qsizetype lengthBetween(int from, int to, qsizetype lineBreakSize) const;

    // Calls visit(format) for every character format in the selection (the caret's format
    // for an empty selection); stops when visit returns false.
    template<typename Visit> void visitCharFormats(Visit visit) const;
    template<typename Visit> void visitBlocks(Visit visit) const;
    template<typename T, typename Get> std::optional<T> uniformCharValue(Get get) const;
    void applyCharFormat(const QTextCharFormat &format);

    QPointer<QTextDocument> m_attached; // Qt deletes a replaced document it owns
    // Sorted document positions of every U+2028 in the document, kept up to date from
    // contentsChange; rebuilt from scratch only when the document is replaced.
    mutable std::vector<int> m_lineSeparators;
    mutable bool m_separatorsValid = false;

    int m_silent = 0;
    qreal m_pendingScroll = 0;
    bool m_scrollQueued = false;
    bool m_hangQueued = false;
    bool m_painting = false;
    bool m_installing = false;
    int m_targetWidthTwips = 0;
    // The layout formatRange keeps from the first page of a print job to its end. Shared so
    // that this header can leave the type incomplete.
    struct PrintLayout;
    std::shared_ptr<PrintLayout> m_printLayout;
    std::function<bool(qsizetype, qsizetype)> m_printLayoutProgress;
    static void drawBand(
        QPainter &painter, const PrintLayout &layout, std::size_t first, std::size_t end, QPoint origin, double bottom);
    QList<QKeySequence> m_menuOwnedKeys;

    class Load;
    class ProgressiveLoad;
    class RtfLoad;
    friend class ProgressiveLoad;
    friend class RtfLoad;
    std::shared_ptr<Load> m_load; // shared: this header leaves the type incomplete
    bool m_loadWasReadOnly = false;
    void endLoad(bool cancelled);

    class BackgroundSave;
    friend class BackgroundSave;
    BackgroundSave *m_save = nullptr;
    void abandonSave(); // the document goes: the writing thread stops and is joined
    void controlGoing();

    class SelectionMimeData;
    // The selection last offered without its text; withdrawn at the next change of the text
    // from changedFrom on, when that reaches into it (a text still arriving goes on after it).
    QPointer<SelectionMimeData> m_offeredSelection;
    bool m_clipboardWatched = false;
    void withdrawOfferedSelection(int changedFrom = 0);

    int m_lastAnchor = -1;
    int m_lastPosition = -1;
    bool m_contentsChangedSinceSelChange = false;
};
