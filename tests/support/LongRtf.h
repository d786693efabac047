#pragma once

#include <QByteArray>

// A long RTF file of many short paragraphs of four formatted runs, the shape of the files
// benchmark's, for tests of an open that arrives in parts. With `extras`, a numbered list
// longer than one of its pieces, a bulleted list, a picture, a link, groups kept as they
// stood and a run of empty paragraphs come near the start and again at the end; with
// `table`, a table of two cells does too.
namespace longrtf {

inline QByteArray make(int paragraphs, bool extras, bool table = false)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                     "{\\f1\\froman\\fcharset0 Times New Roman;}}"
                     "{\\colortbl;\\red255\\green0\\blue0;\\red32\\green64\\blue160;}\n"
                     "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}"
                     "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}{\\list\\listtemplateid2{\\listlevel"
                     "\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid2}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
                     "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\n"
                     "{\\header \\pard the header\\par}\n";
    const auto addExtras = [&](int at) {
        if (extras) {
            for (int i = 1; i <= 20; ++i)
                out += "\\pard\\ls1\\ilvl0\\fi-360\\li720{\\listtext " + QByteArray::number(i) + ".\\tab}item "
                    + QByteArray::number(at + i) + "\\par\n";
            for (int i = 0; i < 3; ++i)
                out += "\\pard\\ls2\\ilvl0\\fi-360\\li720{\\listtext \\'95\\tab}a bullet\\par\n";
            out += "\\pard\\qc a picture {\\*\\shppict{\\pict\\pngblip\\picw1\\pich1\\picwgoal720\\pichgoal720 "
                   "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8"
                   "cfc0000003010100c9fe92ef0000000049454e44ae426082}}, {\\field{\\*\\fldinst HYPERLINK "
                   "\"http://example.org/\"}{\\fldrslt a link}} and a kept{\\*\\bkmkstart here} mark\\par\n";
            out += "\\pard\\ql\\par\\par\\par\\par\\par\\par\\par\\par\\par\\par\\par\\par\\par\\par\n";
        }
        if (table)
            out += "\\trowd\\trgaph108\\cellx3000\\clcbpat1\\cellx6000\n\\pard\\intbl first cell\\cell "
                   "{\\b second} cell\\cell\\row\n";
    };
    addExtras(0);
    static const char *const words[] = {
        "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "caf\\u233\\'e9", "na\\u239\\'efve"};
    static const char *const formats[] = {"\\f1\\fs22\\b0\\i0\\cf0 ", "\\b ", "\\b0\\f0\\i ", "\\i0\\fs32\\cf2 "};
    for (int p = 0; p < paragraphs; ++p) {
        out += "\\pard\\ql ";
        for (int r = 0; r < 4; ++r) {
            out += formats[(p + r) % 4];
            for (int w = 0; w < 3 + (p * 7 + r) % 5; ++w) {
                out += words[(p * 13 + r * 5 + w) % 10];
                out += ' ';
            }
        }
        out += "paragraph " + QByteArray::number(p) + "\\par\n";
    }
    addExtras(paragraphs);
    out += "\\pard the last paragraph}";
    return out;
}

} // namespace longrtf
