// The rich edit control's text model and its RTF reader and writer (Qt inside; platform/gui only).
// The reader takes what rich edit controls write: font and colour tables, paragraph alignment and
// tab stops, face, size, colour, bold, italic, underline and protection of runs, line breaks, tabs,
// 8-bit characters in the code page of their font and Unicode characters; other destinations are
// skipped. RTF is outside input: nesting, control words, numbers, tables and text are bounded, and a
// stream that stops early keeps what was read. The writer is deterministic: tables in order of first
// use, every character above 127 as \uN?, so that reading and writing again gives the same bytes.
#pragma once

#include <QByteArray>
#include <QString>

class QTextCursor;
class QTextDocument;

// Limits of the reader.
inline constexpr int kRtfMaxDepth = 256;
inline constexpr int kRtfMaxWordLength = 32;
inline constexpr int kRtfMaxTableEntries = 1024;
inline constexpr int kRtfMaxCharacters = 1000000;

// Character properties of ours on top of Qt's: the font's character set and pitch-and-family, and
// the protected effect.
inline constexpr int kRtfCharSetProperty = 0x100100;
inline constexpr int kRtfPitchFamilyProperty = 0x100101;
inline constexpr int kRtfProtectedProperty = 0x100102;
// Paragraph tab stops in twips, kept exactly as read (Qt keeps pixels).
inline constexpr int kRtfTabsProperty = 0x100103;

// Inserts the RTF at the cursor (the selection is replaced). FALSE when the bytes are not RTF or stop
// before the end; what was read before stays inserted.
bool QRtfRead(QTextCursor& cursor, const QByteArray& rtf);
// The RTF of the characters [from, to) of the document (to < 0: to the end).
QByteArray QRtfWrite(const QTextDocument& doc, int from = 0, int to = -1);
// The plain text of a document as the control hands it out: paragraphs joined by CR, line breaks
// as VT (0x0B).
QString QRichPlainText(const QTextDocument& doc);
