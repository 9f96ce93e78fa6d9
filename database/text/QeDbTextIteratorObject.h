#pragma once
// The text iterator the database hands out: a counted object over one
// string and the fonts of a text style, for measuring and drawing strings a
// character at a time with the control codes worked out.

#include <cstdint>

#include "fonts/QeDbFontServices.h"
#include "fonts/QeFont.h"
#include "fonts/QeTextIterator.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;

class QeDbTextIteratorImpl : public QeRxObject {
public:
  // The text is copied; the fonts are held as long as the iterator lives.
  QeDbTextIteratorImpl(const QeString& text, int length, bool raw, int codePage, const QeStyleFonts& fonts);
  ~QeDbTextIteratorImpl() override;
  // The next character, control codes and escapes worked out; 0 at the end.
  virtual char16_t nextChar();
  // Underline, overline and strike-through as they stand after the last
  // character read, and whether that character came from the big font.
  virtual QeTextProperties currentProperties() const;
  // Characters of the text before the next unread one.
  virtual int currentPosition() const;
  bool inBigFont() const { return m_iterator.inBigFont(); }

private:
  QeString m_text;
  QeStyleFonts m_fonts;
  QeTextIterator m_iterator;
};
using QeDbTextIteratorImplPtr = QeSmartPtr<QeDbTextIteratorImpl>;

// An iterator over `length` characters of the text (-1: up to the NUL),
// decoding 8-bit escapes in `codePage`, with the style's font and big font
// as the database's font services find them. A style whose fonts cannot be
// found walks the text without fonts: signs keep their own codes.
QeDbTextIteratorImplPtr newTextIteratorObject(const char16_t* text, int length, bool raw, int codePage,
                                              const QeGiTextStyle& textStyle, QeDbDatabase* database = nullptr);
