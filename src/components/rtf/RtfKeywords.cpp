#include "RtfKeywords.h"

#include <QtGlobal>

#include <array>
#include <cstring>
#include <unordered_map>

namespace rtf {

namespace {

const std::unordered_map<std::string_view, int> &keywords()
{
    static const std::unordered_map<std::string_view, int> table = [] {
        // clang-format off
        std::unordered_map<std::string_view, int> t = {
            {"par", KwPar}, {"line", KwLine}, {"tab", KwTab}, {"cell", KwCell},
            {"nestcell", KwNestcell}, {"row", KwRow}, {"nestrow", KwNestrow}, {"page", KwPage},
            {"sect", KwSect}, {"u", KwU}, {"bin", KwBin}, {"emdash", KwEmdash},
            {"endash", KwEndash}, {"emspace", KwEmspace}, {"enspace", KwEnspace},
            {"qmspace", KwQmspace}, {"bullet", KwBullet}, {"lquote", KwLquote},
            {"rquote", KwRquote}, {"ldblquote", KwLdblquote}, {"rdblquote", KwRdblquote},
            {"zwj", KwZwj}, {"zwnj", KwZwnj}, {"ltrmark", KwLtrmark}, {"rtlmark", KwRtlmark},
            {"chftn", KwChftn}, {"rtf", KwRtfWord},
            {"plain", KwPlain}, {"f", KwF}, {"fs", KwFs}, {"b", KwB}, {"i", KwI},
            {"ul", KwUl}, {"uld", KwUl}, {"uldash", KwUl}, {"uldashd", KwUl},
            {"uldashdd", KwUl}, {"uldb", KwUl}, {"ulhwave", KwUl}, {"ulldash", KwUl},
            {"ulth", KwUl}, {"ulthd", KwUl}, {"ulthdash", KwUl}, {"ulthdashd", KwUl},
            {"ulthdashdd", KwUl}, {"ulthldash", KwUl}, {"ululdbwave", KwUl}, {"ulw", KwUl},
            {"ulwave", KwUl}, {"ulnone", KwUlnone}, {"strike", KwStrike},
            {"striked", KwStrike}, {"cf", KwCf}, {"highlight", KwHighlight}, {"cb", KwCb},
            {"chcbpat", KwChcbpat}, {"super", KwSuper}, {"sub", KwSub},
            {"nosupersub", KwNosupersub}, {"up", KwUp}, {"dn", KwDn}, {"v", KwV},
            {"deleted", KwDeleted}, {"cs", KwCs}, {"caps", KwCaps}, {"scaps", KwScaps},
            {"brdrt", KwParaBorder}, {"brdrb", KwParaBorder}, {"brdrl", KwParaBorder},
            {"brdrr", KwParaBorder}, {"box", KwParaBorder}, {"brdrbtw", KwParaBorder},
            {"cbpat", KwParaShading}, {"cols", KwCols},
            {"pard", KwPard}, {"ql", KwQl}, {"qr", KwQr}, {"qc", KwQc}, {"qj", KwQj},
            {"qd", KwQj}, {"ls", KwLs}, {"ilvl", KwIlvl}, {"pnlvlblt", KwPnlvlblt},
            {"pnlvlbody", KwPnlvlbody}, {"pnlvlcont", KwPnlvlcont}, {"pnlvl", KwPnNumbered},
            {"pndec", KwPndec}, {"pnucltr", KwPnucltr}, {"pnlcltr", KwPnlcltr},
            {"pnucrm", KwPnucrm}, {"pnlcrm", KwPnlcrm}, {"uc", KwUc}, {"li", KwLi},
            {"lin", KwLi}, {"ri", KwRi}, {"rin", KwRi}, {"fi", KwFi}, {"sb", KwSb},
            {"sa", KwSa}, {"sl", KwSl}, {"slmult", KwSlmult}, {"tx", KwTx}, {"tb", KwTx},
            {"tqr", KwTqr}, {"tqc", KwTqc}, {"tqdec", KwTqdec}, {"pagebb", KwPagebb},
            {"s", KwS}, {"intbl", KwIntbl}, {"itap", KwItap}, {"outlinelevel", KwOutlinelevel},
            {"trowd", KwTrowd}, {"cellx", KwCellx}, {"clmgf", KwClmgf}, {"clmrg", KwClmrg},
            {"clvmgf", KwClvmgf}, {"clvmrg", KwClvmrg}, {"clcbpat", KwClcbpat},
            {"clbrdrt", KwClbrdr}, {"clbrdrl", KwClbrdr}, {"clbrdrb", KwClbrdr},
            {"clbrdrr", KwClbrdr}, {"trbrdrt", KwTrbrdr}, {"trbrdrl", KwTrbrdr},
            {"trbrdrb", KwTrbrdr}, {"trbrdrr", KwTrbrdr}, {"trbrdrh", KwTrbrdr},
            {"trbrdrv", KwTrbrdr}, {"brdrnone", KwBrdrnone}, {"brdrnil", KwBrdrnone},
            {"brdrs", KwBrdrstyle}, {"brdrth", KwBrdrstyle}, {"brdrdb", KwBrdrstyle},
            {"brdrdot", KwBrdrstyle}, {"brdrdash", KwBrdrstyle}, {"brdrsh", KwBrdrstyle},
            {"brdrhair", KwBrdrstyle}, {"brdrinset", KwBrdrstyle}, {"brdroutset", KwBrdrstyle},
            {"brdrtriple", KwBrdrstyle}, {"brdrengrave", KwBrdrstyle}, {"trleft", KwTrleft},
            {"brdrdashsm", KwBrdrstyle}, {"brdrdashd", KwBrdrstyle}, {"brdrdashdd", KwBrdrstyle},
            {"brdremboss", KwBrdrstyle}, {"brdrw", KwBrdrw}, {"brdrcf", KwBrdrcf},
            {"clpadl", KwClpad}, {"clpadt", KwClpad}, {"clpadb", KwClpad}, {"clpadr", KwClpad},
            {"trpaddl", KwTrpadd}, {"trpaddt", KwTrpadd}, {"trpaddb", KwTrpadd},
            {"trpaddr", KwTrpadd}, {"trgaph", KwTrgaph},
            {"pngblip", KwPictKind}, {"jpegblip", KwPictKind}, {"emfblip", KwPictKind},
            {"wmetafile", KwPictKind}, {"macpict", KwPictKind}, {"dibitmap", KwPictKind},
            {"wbitmap", KwPictKind}, {"pmmetafile", KwPictKind}, {"picw", KwPicw},
            {"pich", KwPich}, {"picwgoal", KwPicwgoal}, {"pichgoal", KwPichgoal},
            {"picscalex", KwPicscalex}, {"picscaley", KwPicscaley},
            {"ansicpg", KwAnsicpg}, {"ansi", KwAnsi}, {"mac", KwMac}, {"pc", KwPc},
            {"pca", KwPca}, {"deff", KwDeff}, {"fcharset", KwFcharset}, {"cpg", KwCpg},
            {"red", KwRed}, {"green", KwGreen}, {"blue", KwBlue}, {"list", KwList},
            {"listlevel", KwListlevel}, {"levelnfc", KwLevelnfc}, {"levelnfcn", KwLevelnfc},
            {"listid", KwListid}, {"listoverride", KwListoverride},
            {"fonttbl", KwFonttbl}, {"colortbl", KwColortbl}, {"stylesheet", KwStylesheet},
            {"listtable", KwListtable}, {"listoverridetable", KwListoverridetable},
            {"pn", KwPn}, {"listtext", KwListtext}, {"pntext", KwListtext}, {"upr", KwUpr},
            {"ud", KwUd}, {"field", KwField}, {"fldinst", KwFldinst}, {"fldrslt", KwFldrslt},
            {"pict", KwPict}, {"shppict", KwShppict}, {"nesttableprops", KwNesttableprops},
        };
        // clang-format on
        // Fallbacks and tables the writer makes anew: dropped without a trace.
        static const char *const dropped[] = {
            "nonshppict",
            "nonesttables",
            "rsidtbl",
            "generator",
            "listpicture",
            "pntxta",
            "pntxtb",
            "levelnumbers",
            "leveltext",
            "listname",
        };
        for (const char *name : dropped)
            t.emplace(name, KwDrop);
        // Destinations whose contents are never text of the document, skipped whole even
        // when a writer leaves out their \* mark, and kept to be written back.
        static const char *const skipped[] = {
            "aftncn",
            "aftnsep",
            "aftnsepc",
            "annotation",
            "atnauthor",
            "atnid",
            "atnref",
            "atrfend",
            "atrfstart",
            "author",
            "background",
            "bkmkend",
            "bkmkstart",
            "blipuid",
            "buptim",
            "category",
            "colorschememapping",
            "comment",
            "company",
            "creatim",
            "datafield",
            "datastore",
            "defchp",
            "defpap",
            "do",
            "doccomm",
            "docvar",
            "falt",
            "fchars",
            "ffname",
            "filetbl",
            "footer",
            "footerf",
            "footerl",
            "footerr",
            "footnote",
            "formfield",
            "ftncn",
            "ftnsep",
            "ftnsepc",
            "header",
            "headerf",
            "headerl",
            "headerr",
            "hlinkbase",
            "info",
            "keywords",
            "latentstyles",
            "lchars",
            "manager",
            "mmathPr",
            "object",
            "objdata",
            "objclass",
            "objname",
            "operator",
            "panose",
            "passwordhash",
            "pgdsctbl",
            "printim",
            "private",
            "protusertbl",
            "result",
            "revtbl",
            "revtim",
            "shp",
            "shpinst",
            "shprslt",
            "shptxt",
            "sp",
            "subject",
            "tc",
            "template",
            "themedata",
            "title",
            "txe",
            "userprops",
            "wgrffmtfilter",
            "xe",
            "xmlnstbl",
            "xmlopen",
        };
        for (const char *name : skipped)
            t.emplace(name, KwSkip);
        return t;
    }();
    return table;
}

} // namespace

KeywordIndex::KeywordIndex()
{
    for (const auto &[name, keyword] : keywords()) {
        size_t i = hash(name) & Mask;
        while (m_slots[i].name)
            i = (i + 1) & Mask;
        m_slots[i] = Slot{name.data(), static_cast<unsigned char>(name.size()), keyword};
    }
}

} // namespace rtf
