#pragma once

// A flat ODT document with the constructs tst_RtfConstructs checks (kept apart from the test
// for moc, which does not read raw string literals).
#include <QByteArray>

inline QByteArray flatOdt(const QByteArray &png, const QByteArray &jpeg)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
 <style:style style:name="Spaced" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.25in" fo:margin-bottom="0.125in" fo:margin-left="0.5in" fo:margin-right="0.25in" fo:text-indent="0.25in" fo:line-height="150%"/></style:style>
 <style:style style:name="Hl" style:family="text"><style:text-properties fo:background-color="#ffff00"/></style:style>
 <style:style style:name="Shaded" style:family="table-cell"><style:table-cell-properties fo:background-color="#99ccff" fo:border="0.5pt solid #000000"/></style:style>
 <style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000"/></style:style>
 <text:list-style style:name="Num"><text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."><style:list-level-properties text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5in" fo:text-indent="-0.25in" fo:margin-left="0.5in"/></style:list-level-properties></text:list-level-style-number></text:list-style>
 <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in"/><style:header-style/><style:footer-style/></style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1">
  <style:header><text:p>Header words here</text:p></style:header>
  <style:footer><text:p>Footer words here</text:p></style:footer>
 </style:master-page>
</office:master-styles>
<office:body><office:text>
<text:p>Before the table.</text:p>
<table:table table:name="T1">
 <table:table-column table:number-columns-repeated="3"/>
 <table:table-row>
  <table:table-cell table:style-name="Shaded" table:number-columns-spanned="2"><text:p>merged across</text:p></table:table-cell><table:covered-table-cell/>
  <table:table-cell table:style-name="Cell" table:number-rows-spanned="2"><text:p>merged down</text:p></table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:style-name="Cell"><text:p>plain cell</text:p></table:table-cell>
  <table:table-cell table:style-name="Cell"><text:p>outer</text:p>
   <table:table table:name="T2"><table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell><text:p>inner one</text:p></table:table-cell><table:table-cell><text:p>inner two</text:p></table:table-cell></table:table-row>
   </table:table>
  </table:table-cell>
  <table:covered-table-cell/>
 </table:table-row>
</table:table>
<text:p>Pictures <draw:frame draw:name="png1" text:anchor-type="as-char" svg:width="1in" svg:height="0.75in"><draw:image><office:binary-data>)"
        + png.toBase64()
        + R"(</office:binary-data></draw:image></draw:frame> and <draw:frame draw:name="jpg1" text:anchor-type="as-char" svg:width="0.5in" svg:height="0.5in"><draw:image><office:binary-data>)"
        + jpeg.toBase64() + R"(</office:binary-data></draw:image></draw:frame> inline.</text:p>
<text:p>A <text:a xlink:type="simple" xlink:href="https://example.org/page?x=1">link here</text:a> in text.</text:p>
<text:p text:style-name="Spaced">Spaced and indented paragraph.</text:p>
<text:p>Some <text:span text:style-name="Hl">highlighted words</text:span> here.</text:p>
<text:list text:style-name="Num"><text:list-item><text:p>first item</text:p></text:list-item><text:list-item><text:p>second item</text:p></text:list-item></text:list>
<text:p>Footnote here<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>The footnote text.</text:p></text:note-body></text:note> done.</text:p>
</office:text></office:body></office:document>
)";
}
