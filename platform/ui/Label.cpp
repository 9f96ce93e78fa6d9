/*
 * Paints a text label from stored settings and reacts to clicks and a flash timer. The setters
 * store a value, rebuild the font where it depends on that value, and redraw where the change
 * shows; the drawing itself happens in paintEvent. m_logFont is the source of the font and m_font
 * is derived from it. The timer flips m_flashPhase through FlashTick, and CurrentTextColour
 * chooses the text colour from that phase. A left press goes to Click, which either notifies or
 * opens the link.
 */
#include "platform/ui/Label.h"

#include "platform/ShellOpen.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace platform::ui {

CLabel::CLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
  m_textColour = palette().color(QPalette::WindowText);
  m_faceColour = palette().color(QPalette::Button);
  QFont f = font();
  // pixelSize() is -1 for a font set in points; the measured height is used then.
  m_logFont.height = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height();
  m_logFont.weight = f.bold() ? 700 : 400;
  m_logFont.italic = f.italic();
  m_logFont.underline = f.underline();
  m_logFont.strikeOut = f.strikeOut();
  m_logFont.faceName = f.family().left(31).toStdString();
  RebuildFont();
  m_timer.setInterval(500);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] { FlashTick(); });
}

// Must follow a change to m_logFont, or painting goes on with the old font. Weights from 600 up
// count as bold, the sign of the height is dropped, and height 0 leaves Qt's default size.
void CLabel::RebuildFont() {
  QFont f(QString::fromStdString(m_logFont.faceName));
  if (m_logFont.height != 0) f.setPixelSize(std::abs(m_logFont.height));
  f.setWeight(m_logFont.weight >= 600 ? QFont::Bold : QFont::Normal);
  f.setItalic(m_logFont.italic);
  f.setUnderline(m_logFont.underline);
  f.setStrikeOut(m_logFont.strikeOut);
  m_font = f;
}

void CLabel::Redraw() {
  repaint();
  // Transparent labels show the parent's background through them.
  if (parentWidget()) parentWidget()->update(geometry());
}

CLabel& CLabel::SetBackground(const QColor& colour, const QColor& endColour, bool gradient) {
  m_background = colour;
  m_gradientEnd = endColour;
  m_gradient = gradient;
  if (gradient) m_backBrush.reset();
  else m_backBrush = colour;
  Redraw();
  return *this;
}

CLabel& CLabel::SetTextColor(const QColor& colour) {
  m_textColour = colour;
  Redraw();
  return *this;
}

CLabel& CLabel::SetLabelText(const QString& text) {
  m_text = text;
  Redraw();
  return *this;
}

CLabel& CLabel::SetBold(bool bold) {
  m_logFont.weight = bold ? 700 : 400;
  RebuildFont();
  Redraw();
  return *this;
}

CLabel& CLabel::SetFaceName(const std::string& name, int charSet) {
  m_logFont.faceName = name.substr(0, 31);
  m_logFont.charSet = charSet;
  RebuildFont();
  Redraw();
  return *this;
}

CLabel& CLabel::SetUnderline(bool underline) {
  m_logFont.underline = underline;
  RebuildFont();
  Redraw();
  return *this;
}

CLabel& CLabel::SetItalic(bool italic) {
  m_logFont.italic = italic;
  RebuildFont();
  Redraw();
  return *this;
}

CLabel& CLabel::SetPointSize(int points) {
  QFont f(QString::fromStdString(m_logFont.faceName));
  f.setPointSize(std::max(1, points));
  // m_logFont keeps heights in pixels, so the points are converted through the metrics of the
  // current face. Qt accepts only point sizes above 0, hence the lower limit of 1.
  m_logFont.height = QFontMetrics(f).height();
  m_logFont.width = 0;
  RebuildFont();
  Redraw();
  return *this;
}

CLabel& CLabel::SetSunkenEdge(bool sunken) {
  m_sunken = sunken;
  update();
  return *this;
}

CLabel& CLabel::SetBorder(bool border) {
  m_border = border;
  update();
  return *this;
}

CLabel& CLabel::SetTransparent(bool transparent) {
  m_transparent = transparent;
  if (transparent) setAttribute(Qt::WA_TranslucentBackground);
  Redraw();
  return *this;
}

CLabel& CLabel::StartTextFlash(bool flash) {
  if (m_timerRunning) m_timer.stop();
  if (flash) {
    // Flashing starts in the hidden phase; at 500 ms a tick, a full cycle takes one second.
    m_flashPhase = 0;
    m_timer.start();
    m_timerRunning = true;
    m_flashKind = kFlashText;
  } else {
    m_flashKind = kFlashNone;
  }
  Redraw();
  return *this;
}

CLabel& CLabel::StartBackgroundFlash(bool flash) {
  // Both kinds of flash share one timer and one kind field, so starting this one replaces a text
  // flash.
  if (m_timerRunning) m_timer.stop();
  if (flash) {
    m_flashPhase = 0;
    m_timer.start();
    m_timerRunning = true;
    m_flashKind = kFlashBackground;
  }
  Redraw();
  return *this;
}

CLabel& CLabel::SetWebLink(bool link, bool notify) {
  // Web and mail links share m_linkKind and m_notify: the later call wins, and turning one kind
  // off also removes the other.
  m_linkKind = link ? kLinkWeb : kLinkNone;
  m_notify = notify;
  Redraw();
  return *this;
}

CLabel& CLabel::SetLinkCursor(const QCursor& cursor) {
  m_linkCursor = cursor;
  setCursor(cursor);
  return *this;
}

CLabel& CLabel::Set3DText(bool on, bool raised) {
  m_raisedText = on;
  m_raisedDirection = raised;
  Redraw();
  return *this;
}

CLabel& CLabel::SetRotation(int angle, bool rotated) {
  // Kept in tenths of a degree: 30 becomes 300. Painting turns the text only when m_rotated is
  // set.
  m_logFont.escapement = angle * 10;
  m_logFont.orientation = angle * 10;
  m_rotated = rotated;
  RebuildFont();
  Redraw();
  return *this;
}

CLabel& CLabel::SetHighlightColor(const QColor& colour) {
  m_highlight = colour;
  Redraw();
  return *this;
}

CLabel& CLabel::SetLogFont(const CLabelFont& font) {
  m_logFont = font;
  m_logFont.faceName = m_logFont.faceName.substr(0, 31);
  RebuildFont();
  Redraw();
  return *this;
}

CLabel& CLabel::SetMailLink(bool link, bool notify) {
  m_linkKind = link ? kLinkMail : kLinkNone;
  m_notify = notify;
  Redraw();
  return *this;
}

CLabel& CLabel::SetLinkTarget(const QString& target) {
  m_linkTarget = target;
  return *this;
}

QColor CLabel::CurrentTextColour() const {
  // Phase 0 is the hidden half of a text flash: the text takes the solid background colour, or
  // black when there is none, as with a gradient.
  if (m_flashPhase == 0 && m_flashKind == kFlashText) return m_backBrush ? *m_backBrush : QColor(Qt::black);
  return m_textColour;
}

// Splits the width into at most 100 bands of whole pixels, and the last band takes the remainder.
// A width of 250 gives n = 100 and step = 2, so the last band starts at 198 and is 52 wide.
std::vector<CLabel::Band> CLabel::GradientBands(int width, const QColor& from, const QColor& to) {
  std::vector<Band> bands;
  if (width <= 0) return bands;
  const int n = std::min(100, width);
  const int step = width / n;
  auto channel = [n](int a, int b, int i) {
    // 1/256 fixed point, as the steps add up from the start colour.
    long long delta = (static_cast<long long>(b - a) << 8) / n;
    // From 0 to 255 over 100 bands delta is 652: band 50 gets 32600 >> 8 = 127, and band 99 gets
    // 252, just short of the end colour.
    return static_cast<int>(((static_cast<long long>(a) << 8) + delta * i) >> 8);
  };
  for (int i = 0; i < n; ++i) {
    int left = i * step;
    int w = i == n - 1 ? width - left : step;
    bands.push_back({left, w,
                     QColor(channel(from.red(), to.red(), i), channel(from.green(), to.green(), i),
                            channel(from.blue(), to.blue(), i))});
  }
  return bands;
}

void CLabel::paintEvent(QPaintEvent*) {
  QPixmap buffer;
  QPainter window(this);
  QPainter* p = &window;
  QPainter memory;
  // An opaque label is composed off screen and copied in one go, which avoids flicker. A
  // transparent one paints straight onto the widget, so that what lies behind stays visible.
  if (!m_transparent) {
    buffer = QPixmap(size());
    memory.begin(&buffer);
    p = &memory;
  }
  const QRect client = rect();
  if (!m_transparent) {
    if (m_gradient) {
      for (const Band& band : GradientBands(client.width(), m_background, m_gradientEnd))
        p->fillRect(QRect(band.left, 0, band.width, client.height()), band.colour);
    } else {
      p->fillRect(client, m_backBrush ? *m_backBrush : m_faceColour);
    }
  }
  p->setFont(m_font);
  int flags = 0;
  // m_wordWrap matters only for left-aligned text; centred and right-aligned text starts out with
  // wrapping on.
  if (m_align & Qt::AlignHCenter) flags = Qt::AlignHCenter | Qt::TextWordWrap;
  else if (m_align & Qt::AlignRight) flags = Qt::AlignRight | Qt::TextWordWrap;
  else flags = Qt::AlignLeft | (m_wordWrap ? Qt::TextWordWrap : 0);
  if (m_text.contains(QLatin1Char('\t'))) flags |= Qt::TextExpandTabs;
  if (m_centerImage) {
    flags = (flags & ~(Qt::AlignLeft | Qt::AlignRight)) | Qt::AlignHCenter;
    // Text without "\r\n" counts as a single line: it does not wrap and is centred vertically. A
    // lone "\n" is not taken as a break here.
    if (!m_text.contains(QStringLiteral("\r\n"))) flags = (flags & ~Qt::TextWordWrap) | Qt::AlignVCenter;
  }
  if (m_rotated) {
    p->save();
    p->translate(client.center());
    // Qt turns clockwise for positive angles, so the minus makes a positive escapement
    // counter-clockwise. The baseline starts at the label's centre, and the alignment flags play
    // no part.
    p->rotate(-m_logFont.escapement / 10.0);
    p->setPen(CurrentTextColour());
    p->drawText(0, 0, m_text);
    p->restore();
  } else {
    if (m_raisedText) {
      // The highlight copy is drawn first, one pixel off, so that the text proper lies on top of
      // it.
      p->setPen(m_highlight);
      p->drawText(client.translated(m_raisedDirection ? 1 : -1, m_raisedDirection ? 1 : -1), flags, m_text);
    }
    p->setPen(CurrentTextColour());
    p->drawText(client, flags, m_text);
  }
  if (m_border || m_sunken) {
    p->setPen(m_sunken ? palette().color(QPalette::Dark) : QColor(Qt::black));
    // With a one-pixel pen drawRect() reaches one pixel beyond the rectangle's size; the reduction
    // keeps the right and bottom edges inside.
    p->drawRect(client.adjusted(0, 0, -1, -1));
  }
  if (!m_transparent) {
    memory.end();
    window.drawPixmap(0, 0, buffer);
  }
}

void CLabel::Click() {
  // Notifying takes precedence over the link: with m_notify set and no callback installed, a click
  // does nothing.
  if (m_notify) {
    if (onNotify) onNotify(kNotifyClick);
    return;
  }
  if (m_linkKind == kLinkWeb) {
    platform::ShellOpen((m_linkTarget.isEmpty() ? m_text : m_linkTarget).toStdString());
  } else if (m_linkKind == kLinkMail) {
    // The mail address is the label's own text; m_linkTarget is used for web links only.
    platform::ShellOpen("mailto:" + m_text.toStdString());
  }
}

void CLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Click();
  QWidget::mousePressEvent(event);
}

void CLabel::FlashTick() {
  m_flashPhase = m_flashPhase ? 0 : 1;
  Redraw();
}

void CLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    // The face colour is a cached copy, so it has to follow the palette; the text colour stays as
    // it was set.
    m_faceColour = palette().color(QPalette::Button);
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace platform::ui
