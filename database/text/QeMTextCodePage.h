#pragma once

// 8-bit formatted text of older drawings: fragment by fragment in the code
// page of its font (big font or TrueType character set), codes in the
// drawing's code page.
//
// The governing text style is given by its id, or by its big-font file
// name; an id that does not open as a text style stands for the database's
// first text style.

#include "database/core/QeDbObjectId.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeString.h"

#include <string>
#include <string_view>

// UTF-16 to 8 bits in a code-page id: units up to 126 unchanged, the others
// as the code page's bytes, or as "\U+XXXX" when the code page lacks them.
void mtextConvertToCodePage(std::u16string_view text, int codePage, std::string& out);

class QeDbDatabase;

QeAnsiString mtextToAnsiString(const QeString& contents, const QeString& styleBigFontFileName, int drawingCodePage);
// In the database's code page, with the style of the id.
QeAnsiString mtextToAnsiString(const QeString& contents, const QeDbObjectId& styleId, const QeDbDatabase* db);

// The code page a style's big font gives its 8-bit text where that is not
// the drawing's; 0 when the font names none or the drawing's own.
int qedbBigFontCodePage(const QeString& bigFontFileName, int drawingCodePage);
// The 8-bit form a string was read as: the bytes it keeps from the file, or
// else its text written in the drawing's code page (characters the page
// lacks as "\U+XXXX", which reads back as they were).
QeAnsiString qedbTextAsRead(const QeString& text, int drawingCodePage);
// False only where qedbTextAsRead gives 7-bit bytes in every code page,
// told without making them (units below 0x80 are the same bytes in all).
bool qedbTextAsReadMayHave8Bit(const QeString& text);
// The bytes a string keeps from the file it was read from, in their code
// page; null for a string made as UTF-16 (or its cached 8-bit form).
const QeAnsiString* qedbTextSourceBytes(const QeString& text);
// The 8-bit form of a string in a given code page: the bytes it keeps when
// they are in that page, else its text written in it.
QeAnsiString qedbTextAsReadIn(const QeString& text, int codePage);
// `head` then `tail` as one string, which keeps the bytes read where either
// kept them (the other written in their code page), as a value read in
// pieces would have kept them whole.
QeString qedbTextAsReadJoined(const QeString& head, const QeString& tail);

// The bytes are the text as read, to be taken in the drawing's code page.
QeString mtextFromAnsiString(std::string_view bytes, const QeString& styleBigFontFileName, int drawingCodePage);
QeString mtextFromAnsiString(const QeAnsiString& text, const QeString& styleBigFontFileName, int drawingCodePage);
// A string that keeps the 8-bit form it was read from; without one its
// UTF-16 text is first written in the drawing's code page.
QeString mtextFromAnsiString(const QeString& text, const QeString& styleBigFontFileName, int drawingCodePage);
QeString mtextFromAnsiString(const QeString& text, const QeDbDatabase* db, const QeDbObjectId& styleId);

// Code-page id named by the "c" option of the font code at the text's start
// (the text may begin with "\f" or "\F"); 0 when there is none.
int codePageOfFontCode(std::string_view text);
