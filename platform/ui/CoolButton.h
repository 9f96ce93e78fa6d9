// A push button with a drop-down menu and a picture: a click anywhere on it
// opens the menu below it, and the chosen command goes to the owner.
#pragma once

#include <QMenu>
#include <QPixmap>
#include <QPushButton>

#include <functional>

namespace platform::ui {

class CCoolBtn : public QPushButton {
 public:
  explicit CCoolBtn(const QString& caption, QWidget* parent = nullptr);

  // Receives the command id of the chosen menu item.
  void SetOwner(std::function<void(int command)> owner) { m_owner = std::move(owner); }
  // The picture; `transparent` is the colour not drawn.
  bool SetBitmap(const QPixmap& bitmap, const QColor& transparent);
  bool AddMenuItem(int command, const QString& text);

  bool HasMenu() const { return m_hasMenu; }
  bool HasBitmap() const { return m_hasBitmap; }
  bool IsPressed() const { return m_pressed; }
  bool IsMenuShown() const { return m_menuShown; }
  QMenu& Menu() { return m_menu; }
  const QPixmap& Picture() const { return m_bitmap; }
  const QPixmap& DisabledPicture() const { return m_disabled; }

  // Opens the menu at `globalPos`; the chosen command, or 0.
  virtual int TrackMenu(const QPoint& globalPos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  void OpenMenu();

  QMenu m_menu;
  QPixmap m_bitmap;
  QPixmap m_disabled;
  bool m_pressed = false;
  bool m_menuShown = false;
  bool m_hasMenu = false;
  bool m_hasBitmap = false;
  QColor m_transparent;
  std::function<void(int)> m_owner;
};

}  // namespace platform::ui
