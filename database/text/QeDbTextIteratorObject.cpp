#include "database/text/QeDbTextIteratorObject.h"

#include "database/entities/QeGiWorldDrawImpl.h"

QeDbTextIteratorImpl::QeDbTextIteratorImpl(const QeString& text, int length, bool raw, int codePage,
                                           const QeStyleFonts& fonts)
    : m_text(text),
      m_fonts(fonts),
      // The iterator walks the copy, which this object keeps unchanged.
      m_iterator(m_text.c_str(), length, raw, codePage, m_fonts.font.get(), m_fonts.bigFont.get()) {}

QeDbTextIteratorImpl::~QeDbTextIteratorImpl() = default;

char16_t QeDbTextIteratorImpl::nextChar() { return m_iterator.nextChar(); }

QeTextProperties QeDbTextIteratorImpl::currentProperties() const {
  QeTextProperties props;
  if (m_iterator.underline()) props.flags |= QeTextProperties::kUnderline;
  if (m_iterator.overline()) props.flags |= QeTextProperties::kOverline;
  if (m_iterator.strikethrough()) props.flags |= QeTextProperties::kStrikeThrough;
  return props;
}

int QeDbTextIteratorImpl::currentPosition() const { return m_iterator.position(); }

QeDbTextIteratorImplPtr newTextIteratorObject(const char16_t* text, int length, bool raw, int codePage,
                                              const QeGiTextStyle& textStyle, QeDbDatabase* database) {
  QeGiContextForDbDatabase context;
  context.setDatabase(database);
  // Only the characters asked for are read, up to a NUL among them: the
  // buffer need not end in one. -1 takes the text up to its NUL.
  QeString copy;
  if (text && length < 0) {
    copy = QeString(text);
  } else if (text) {
    int count = 0;
    while (count < length && text[count] != 0) ++count;
    copy = QeString(text, count);
  }
  return QeRxObjectImpl<QeDbTextIteratorImpl>::createObject(copy, -1, raw, codePage, context.styleFonts(textStyle));
}
