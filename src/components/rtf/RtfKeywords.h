#pragma once

#include <QtGlobal>

#include <array>
#include <cstring>
#include <string_view>

namespace rtf {

// The control words the reader knows, each with the keyword it stands for; several words
// may share one (the kinds of underline, of border, of picture).
enum Keyword {
    KwUnknown,
    // text
    KwPar,
    KwLine,
    KwTab,
    KwCell,
    KwNestcell,
    KwRow,
    KwNestrow,
    KwPage,
    KwSect,
    KwU,
    KwBin,
    KwEmdash,
    KwEndash,
    KwEmspace,
    KwEnspace,
    KwQmspace,
    KwBullet,
    KwLquote,
    KwRquote,
    KwLdblquote,
    KwRdblquote,
    KwZwj,
    KwZwnj,
    KwLtrmark,
    KwRtlmark,
    KwChftn,
    KwRtfWord,
    // character formats
    KwPlain,
    KwF,
    KwFs,
    KwB,
    KwI,
    KwUl,
    KwUlnone,
    KwStrike,
    KwCf,
    KwHighlight,
    KwCb,
    KwChcbpat,
    KwSuper,
    KwSub,
    KwNosupersub,
    KwUp,
    KwDn,
    KwV,
    KwDeleted,
    KwCs,
    KwCaps,
    KwScaps,
    KwParaBorder,
    KwParaShading,
    KwCols,
    // paragraph formats
    KwPard,
    KwQl,
    KwQr,
    KwQc,
    KwQj,
    KwLs,
    KwIlvl,
    KwPnlvlblt,
    KwPnlvlbody,
    KwPnNumbered,
    KwPnlvlcont,
    KwPndec,
    KwPnucltr,
    KwPnlcltr,
    KwPnucrm,
    KwPnlcrm,
    KwUc,
    KwLi,
    KwRi,
    KwFi,
    KwSb,
    KwSa,
    KwSl,
    KwSlmult,
    KwTx,
    KwTqr,
    KwTqc,
    KwTqdec,
    KwPagebb,
    KwS,
    KwIntbl,
    KwItap,
    KwOutlinelevel,
    // tables
    KwTrowd,
    KwCellx,
    KwClmgf,
    KwClmrg,
    KwClvmgf,
    KwClvmrg,
    KwClcbpat,
    KwClbrdr,
    KwTrbrdr,
    KwBrdrnone,
    KwBrdrstyle,
    KwTrleft,
    KwBrdrw,
    KwBrdrcf,
    KwClpad,
    KwTrpadd,
    KwTrgaph,
    // pictures
    KwPictKind,
    KwPicw,
    KwPich,
    KwPicwgoal,
    KwPichgoal,
    KwPicscalex,
    KwPicscaley,
    // document
    KwAnsicpg,
    KwAnsi,
    KwMac,
    KwPc,
    KwPca,
    KwDeff,
    KwFcharset,
    KwCpg,
    KwRed,
    KwGreen,
    KwBlue,
    KwList,
    KwListlevel,
    KwLevelnfc,
    KwListid,
    KwListoverride,
    // destinations
    KwFirstDestination,
    KwFonttbl = KwFirstDestination,
    KwColortbl,
    KwStylesheet,
    KwListtable,
    KwListoverridetable,
    KwPn,
    KwListtext,
    KwUpr,
    KwUd,
    KwField,
    KwFldinst,
    KwFldrslt,
    KwPict,
    KwShppict,
    KwNesttableprops,
    KwDrop,
    KwSkip,
};

// The keyword table as an open-addressed array with a cheap hash: a control word is looked
// up for every word of the file, and most words are two to eight letters.
class KeywordIndex {
public:
    KeywordIndex();
    int find(std::string_view word) const
    {
        for (size_t i = hash(word) & Mask;; i = (i + 1) & Mask) {
            const Slot &s = m_slots[i];
            if (!s.name)
                return KwUnknown;
            if (s.length == word.size() && std::memcmp(s.name, word.data(), word.size()) == 0)
                return s.keyword;
        }
    }

private:
    static constexpr size_t Size = 2048; // a power of two, well above the table's size
    static constexpr size_t Mask = Size - 1;
    struct Slot {
        const char *name = nullptr;
        unsigned char length = 0;
        int keyword = 0;
    };
    static size_t hash(std::string_view w)
    {
        quint32 h = 2166136261u;
        for (const char c : w)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h ^ (h >> 15);
    }
    std::array<Slot, Size> m_slots{};
};

// The keyword of a control word's name (without its backslash and parameter), KwUnknown
// for a word the reader does not know.
inline int findKeyword(std::string_view word)
{
    static const KeywordIndex index;
    return index.find(word);
}

} // namespace rtf
