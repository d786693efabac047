#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QPointer>
#include <QRect>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;
class QPainter;
class QTextBlock;
class QTextCharFormat;
class QTextDocument;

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
class RichTextControl : public QTextEdit
{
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
        int number = 0;   // 0 when it worked, else the error's number
        QString text;     // the system's description of the error
        bool ok() const { return number == 0; }
    };
    bool LoadFile(const QString &fileName);
    // Sets a long plain text as setText() does, but keeps every `linesPerParagraph` lines in
    // one paragraph, their breaks being line separators. Text() reads the same; editing stays
    // quick, since the layout's cost per edit grows with the number of paragraphs.
    void setTextInGroups(const QString &text, int linesPerParagraph);
    // The same, with the text given in pieces: nextPiece() returns the next piece and an
    // empty text at the end. Only the document holds the whole text.
    void setTextInGroups(const std::function<QString()> &nextPiece, int linesPerParagraph);
    bool loadRtf(const QByteArray &bytes);
    FileResult SaveFile(const QString &fileName, int fileType = 0) const;

    // Replaces the document; the control follows the new one (hides QTextEdit::setDocument).
    void setDocument(QTextDocument *document);

    // Scope for changes made by code rather than by the user (setText, loading a file):
    // contents changes inside it do not emit userChangedContents().
    class SilentChange
    {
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

signals:
    void SelChange();
    void GotFocus();
    void MouseUp(Qt::MouseButton button);
    void userChangedContents();
    void overwriteModeChanged(bool overwrite);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool confirmUnkeptParts() const;
    void attachDocument(QTextDocument *document);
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
    template<typename Visit>
    void visitCharFormats(Visit visit) const;
    template<typename Visit>
    void visitBlocks(Visit visit) const;
    template<typename T, typename Get>
    std::optional<T> uniformCharValue(Get get) const;
    void applyCharFormat(const QTextCharFormat &format);

    QPointer<QTextDocument> m_attached;   // Qt deletes a replaced document it owns
    // Sorted document positions of every U+2028 in the document, kept up to date from
    // contentsChange; rebuilt from scratch only when the document is replaced.
    mutable std::vector<int> m_lineSeparators;
    mutable bool m_separatorsValid = false;

    int m_silent = 0;
    qreal m_pendingScroll = 0;
    bool m_scrollQueued = false;
    bool m_painting = false;
    bool m_installing = false;
    int m_targetWidthTwips = 0;
    // The layout formatRange keeps from the first page of a print job to its end. Shared so
    // that this header can leave the type incomplete.
    struct PrintLayout;
    std::shared_ptr<PrintLayout> m_printLayout;
    std::function<bool(qsizetype, qsizetype)> m_printLayoutProgress;
    static void drawBand(QPainter &painter, const PrintLayout &layout, std::size_t first, std::size_t end,
                         QPoint origin, double bottom);
    QList<QKeySequence> m_menuOwnedKeys;

    int m_lastAnchor = -1;
    int m_lastPosition = -1;
    bool m_contentsChangedSinceSelChange = false;
};
