#pragma once

#include "RtfReaderState.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

// The RTF reader's tokens and group stack: bytes to control words, symbols and text, and
// the state of each open group.
namespace rtf::reader {

inline bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A plain text byte that needs no decoding: printable ASCII other than the three specials.
inline bool isPlainAscii(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}'; }

struct ControlWord {
    std::string_view name; // at most 32 letters
    bool hasParam = false;
    int param = 0;    // clamped to int
    const char *next; // after the word, its parameter and the space that ends it
};

// The control word whose letters start at p (after the backslash).
inline ControlWord lexControlWord(const char *p, const char *end)
{
    const char *name = p;
    while (p < end && isLetter(static_cast<unsigned char>(*p)))
        ++p;
    ControlWord w;
    w.name = std::string_view(name, std::min<qsizetype>(p - name, 32));
    bool negative = false;
    qint64 value = 0;
    if (p < end && *p == '-' && p + 1 < end && p[1] >= '0' && p[1] <= '9') {
        negative = true;
        ++p;
    }
    while (p < end && *p >= '0' && *p <= '9') {
        w.hasParam = true;
        if (value < (qint64(1) << 40))
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (p < end && *p == ' ')
        ++p;
    w.param = int(std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX));
    w.next = p;
    return w;
}

// Inside a group that is skipped whole: counts braces, steps over escapes and the raw
// bytes of \binN, up to the brace that closes it. Returns the position after that brace
// (*closed true), or the end (*closed false); *binPastEnd when a \bin ran past the end.
const char *skipGroupBytes(const char *p, const char *end, bool *closed, bool *binPastEnd);

// The stack of group states. A group that changes nothing shares its parent's entry, so
// deep nesting costs memory only where formats change.
class GroupStack {
public:
    struct Frame {
        State s;
        int repeats = 0; // groups opened on top of this one that changed nothing yet
    };

    void start(const State &outside, qsizetype budget)
    {
        m_budget = budget;
        m_stack.reserve(64);
        m_stack.push_back(Frame{outside, 0});
    }
    const State &cur() const { return m_stack.back().s; }
    // The state of the innermost group, made its own before it changes.
    State &top();
    int depth() const { return m_depth; }
    bool full() const { return qsizetype(m_stack.size()) >= m_budget; }
    // A group opens: with its parent's state shared, with a state of its own, or (beyond
    // the budget) with its changes not kept.
    void openShared()
    {
        ++m_depth;
        m_stack.back().repeats++;
    }
    void openOwn(const State &child)
    {
        ++m_depth;
        m_stack.push_back(Frame{child, 0});
    }
    void openUnkept() { ++m_depth; }
    // The innermost group closes (depth() > 0). False when it shared its parent's state;
    // else its state is moved into *closed and the parent's is innermost again.
    bool close(State *closed)
    {
        --m_depth;
        if (m_stack.back().repeats > 0) {
            m_stack.back().repeats--;
            return false;
        }
        *closed = m_stack.back().s;
        m_stack.pop_back();
        return true;
    }
    // The innermost entry as it is, shared or not.
    State &innermost() { return m_stack.back().s; }

private:
    std::vector<Frame> m_stack;
    int m_depth = 0;        // groups open, shared states included
    State m_scratch;        // changes of groups beyond the budget go here
    qsizetype m_budget = 0; // most group states kept at once
};

inline State &GroupStack::top()
{
    Frame &f = m_stack.back();
    if (f.repeats == 0)
        return f.s;
    if (full()) {
        // Deeper than the file's size can explain: the group's changes are not kept.
        m_scratch = f.s;
        return m_scratch;
    }
    --f.repeats;
    State copy = f.s;
    copy.keepRaw = false;
    copy.groupStart = nullptr;
    m_stack.push_back(Frame{copy, 0});
    return m_stack.back().s;
}

} // namespace rtf::reader
