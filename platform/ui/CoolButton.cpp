/*
 * Draws a button made up of a picture, a caption and an arrow part, and runs its menu. Once
 * AddMenuItem has supplied an item, a left press goes to OpenMenu, which blocks in TrackMenu until
 * the menu closes and then hands the command to the owner callback. Without items it acts as an
 * ordinary push button that keeps its own pressed flag. The handlers set the pressed and
 * menu-shown flags and paintEvent turns them into sunken drawing, so a change to either needs a
 * repaint.
 */
#include "platform/ui/CoolButton.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace platform::ui {

namespace {
constexpr int kArrowWidth = 16;
}

CCoolBtn::CCoolBtn(const QString& caption, QWidget* parent) : QPushButton(caption, parent), m_menu(this) {
  // Space or Enter on a focused button opens the menu as a click does.
  connect(this, &QPushButton::clicked, this, [this] {
    if (m_hasMenu) OpenMenu();
  });
}

bool CCoolBtn::SetBitmap(const QPixmap& bitmap, const QColor& transparent) {
  // A null picture changes nothing; the result then tells whether an earlier one is still in
  // place.
  if (bitmap.isNull()) return m_hasBitmap;
  m_transparent = transparent;
  m_bitmap = bitmap;
  m_bitmap.setMask(bitmap.createMaskFromColor(transparent));
  // The disabled picture: transparent parts white, the rest greyed.
  QImage image = bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.rgb() == transparent.rgb()) image.setPixelColor(x, y, Qt::white);
      else {
        // Maps grey 0..255 to 128..255: black becomes 128, grey 100 becomes 178 and white stays
        // 255.
        int g = 128 + qGray(c.rgb()) / 2;
        image.setPixelColor(x, y, QColor(g, g, g));
      }
    }
  m_disabled = QPixmap::fromImage(image);
  m_hasBitmap = true;
  updateGeometry();
  return m_hasBitmap;
}

bool CCoolBtn::AddMenuItem(int command, const QString& text) {
  QAction* action = m_menu.addAction(text);
  if (!action) return false;
  // TrackMenu reads the id back from here. As 0 means no choice there, an item with command 0
  // never reaches the owner.
  action->setData(command);
  m_hasMenu = true;
  return true;
}

int CCoolBtn::TrackMenu(const QPoint& globalPos) {
  QAction* chosen = m_menu.exec(globalPos);
  return chosen ? chosen->data().toInt() : 0;
}

void CCoolBtn::OpenMenu() {
  m_menuShown = true;
  // Painted at once, so that the arrow is already sunken when the blocking menu opens.
  repaint();
  int command = TrackMenu(mapToGlobal(rect().bottomLeft() + QPoint(0, 1)));
  m_menuShown = false;
  update();
  // Called last, with the flag already cleared, so the owner sees the menu as closed.
  if (command && m_owner) m_owner(command);
}

void CCoolBtn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QPushButton::mousePressEvent(event);
    return;
  }
  // A press that arrives while TrackMenu is still running only draws the arrow as closed; it does
  // not open a second menu.
  if (m_menuShown) {
    m_menuShown = false;
    update();
    return;
  }
  if (m_hasMenu) {
    // The menu takes the click; the button itself never stays down.
    OpenMenu();
    // The base class does not see this press, so no clicked signal follows to open the menu again.
    return;
  }
  m_pressed = true;
  update();
  QPushButton::mousePressEvent(event);
}

void CCoolBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (m_pressed) {
    m_pressed = false;
    update();
  }
  QPushButton::mouseReleaseEvent(event);
}

void CCoolBtn::mouseMoveEvent(QMouseEvent* event) {
  // Dragging off the button raises it; coming back with the mouse still down does not set the flag
  // again.
  if (m_pressed && !rect().contains(event->position().toPoint())) {
    m_pressed = false;
    update();
  }
  QPushButton::mouseMoveEvent(event);
}

QSize CCoolBtn::sizeHint() const {
  QSize hint = QPushButton::sizeHint();
  int extra = kArrowWidth + (m_hasBitmap ? m_bitmap.width() + 6 : 0);
  return QSize(hint.width() + extra, std::max(hint.height(), m_hasBitmap ? m_bitmap.height() + 6 : 0));
}

void CCoolBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const bool enabled = isEnabled();
  const bool sunken = m_pressed && !m_menuShown;
  option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
  if (sunken) option.state |= QStyle::State_Sunken;
  option.text.clear();
  option.icon = QIcon();
  style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);

  const QRect r = rect();
  const int shift = sunken ? 1 : 0;
  int textLeft = 6;
  if (m_hasBitmap) {
    const QPixmap& picture = enabled ? m_bitmap : m_disabled;
    p.drawPixmap(6 + shift, (enabled ? 3 : 6) + shift, picture);
    textLeft += picture.width() + 4;
  }
  QRect textRect(textLeft + shift, shift, r.width() - kArrowWidth - textLeft, r.height());
  p.setFont(QApplication::font());
  if (enabled) {
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
  } else {
    // A light copy one pixel down and right, under the text in the disabled colour, gives the
    // etched look.
    p.setPen(palette().color(QPalette::Light));
    p.drawText(textRect.translated(1, 1), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
    p.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
  }

  // The separator and the arrow part.
  const int sx = r.right() - kArrowWidth;
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(sx, r.top() + 4, sx, r.bottom() - 4);
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(sx + 1, r.top() + 4, sx + 1, r.bottom() - 4);
  QRect arrow(sx + 2, r.top() + 2, kArrowWidth - 4, r.height() - 4);
  if (m_menuShown) {
    QStyleOptionFrame frame;
    frame.rect = arrow;
    frame.state = QStyle::State_Sunken;
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
    arrow.translate(1, 1);
  }
  QStyleOption arrowOption;
  arrowOption.initFrom(this);
  arrowOption.rect = QRect(arrow.center().x() - 3, arrow.center().y() - 2, 7, 5);
  if (!enabled) arrowOption.state &= ~QStyle::State_Enabled;
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrowOption, &p, this);

  if (hasFocus() || m_pressed) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // Stops one pixel short of the separator: on a button 100 wide the separator is at 83 and the
    // focus frame ends at 82.
    focus.rect = r.adjusted(3, 3, -kArrowWidth - 1, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

}  // namespace platform::ui
