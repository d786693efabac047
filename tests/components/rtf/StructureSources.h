#pragma once

// Sources for tst_RtfLibreOffice, from which LibreOffice and pandoc write RTF in the test (kept
// apart from the test for moc, which does not read raw string literals).

// A flat ODT document: headings of two levels, a table of a bottom-bordered row and a row of
// one dashed cell, each with its own padding, nested bullets and a bullet with its own indent,
// a monospaced paragraph style, a page break before a paragraph, superscript and subscript,
// and a link whose text is a page reference.
inline const char StructureOdt[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Liberation Mono" svg:font-family="'Liberation Mono'" style:font-family-generic="modern" style:font-pitch="fixed"/>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman" style:font-pitch="variable"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/></style:default-style>
 <style:style style:name="Preformatted_20_Text" style:display-name="Preformatted Text" style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0in"/><style:text-properties style:font-name="Liberation Mono" fo:font-size="10pt"/></style:style>
 <style:style style:name="Heading" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.1665in" fo:margin-bottom="0.0835in"/><style:text-properties fo:font-size="14pt"/></style:style>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:parent-style-name="Heading" style:default-outline-level="1"><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
 <style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" style:parent-style-name="Heading" style:default-outline-level="2"><style:text-properties fo:font-size="16pt" fo:font-weight="bold" fo:font-style="italic"/></style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="6in" table:align="left"/></style:style>
 <style:style style:name="ColA" style:family="table-column"><style:table-column-properties style:column-width="2in"/></style:style>
 <style:style style:name="ColB" style:family="table-column"><style:table-column-properties style:column-width="4in"/></style:style>
 <style:style style:name="Bottom" style:family="table-cell"><style:table-cell-properties fo:padding-left="0.1in" fo:padding-right="0.05in" fo:padding-top="0.02in" fo:padding-bottom="0.03in" fo:border-left="none" fo:border-right="none" fo:border-top="none" fo:border-bottom="0.5pt solid #000000"/></style:style>
 <style:style style:name="Dashed" style:family="table-cell"><style:table-cell-properties fo:padding="0.04in" fo:border="1pt dashed #ff0000"/></style:style>
 <style:style style:name="Break" style:family="paragraph"><style:paragraph-properties fo:break-before="page" fo:margin-top="0.1667in" fo:margin-bottom="0.125in"/></style:style>
 <style:style style:name="Deep" style:family="paragraph" style:list-style-name="L1"><style:paragraph-properties fo:margin-left="1.75in" fo:text-indent="0in"/></style:style>
 <style:style style:name="Sup" style:family="text"><style:text-properties style:text-position="super 58%"/></style:style>
 <style:style style:name="Sub" style:family="text"><style:text-properties style:text-position="sub 58%"/></style:style>
 <text:list-style style:name="L1">
  <text:list-level-style-bullet text:level="1" text:bullet-char="•"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5in" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-bullet>
  <text:list-level-style-bullet text:level="2" text:bullet-char="◦"><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="1in" fo:text-indent="-0.25in" fo:margin-left="1in"/></style:list-level-properties></text:list-level-style-bullet>
 </text:list-style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:style-name="Heading_20_1" text:outline-level="1">Top heading</text:h>
<text:p>Body under the top.</text:p>
<text:h text:style-name="Heading_20_2" text:outline-level="2">Second heading</text:h>
<text:p>E = mc<text:span text:style-name="Sup">2</text:span> and H<text:span text:style-name="Sub">2</text:span>O here.</text:p>
<table:table table:name="T1" table:style-name="Tbl">
 <table:table-column table:style-name="ColA"/><table:table-column table:style-name="ColB"/>
 <table:table-row><table:table-cell table:style-name="Bottom"><text:p>bottom one</text:p></table:table-cell><table:table-cell table:style-name="Bottom"><text:p>bottom two</text:p></table:table-cell></table:table-row>
 <table:table-row><table:table-cell table:style-name="Dashed" table:number-columns-spanned="2"><text:p>dashed alone</text:p></table:table-cell><table:covered-table-cell/></table:table-row>
</table:table>
<text:list text:style-name="L1"><text:list-item><text:p>outer item</text:p><text:list><text:list-item><text:p>inner item</text:p></text:list-item></text:list></text:list-item>
<text:list-item><text:p text:style-name="Deep">own indent item</text:p></text:list-item></text:list>
<text:p text:style-name="Preformatted_20_Text">Mono line</text:p>
<text:p text:style-name="Break">After the break.</text:p>
<text:p>See <text:a xlink:type="simple" xlink:href="https://example.org/a"><text:bookmark-ref text:reference-format="page" text:ref-name="sec">7</text:bookmark-ref></text:a> now.<text:bookmark text:name="sec"/></text:p>
</office:text></office:body></office:document>
)";

// The constructs pandoc writes in RTF: headings with outline levels, superscript and
// subscript, a link, nested bullets as indented paragraphs, a table with a bottom-bordered
// header.
inline const char StructureMarkdown[] = R"(# Top heading

Body under the top, see [the page](https://example.org/p).

## Second heading

E = mc^2^ and H~2~O here.

- outer item
    - inner item
- last item

| a | b |
|---|---|
| c | d |
)";
