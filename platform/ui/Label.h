// A static text with its own colours, font, optional gradient background,
// flashing, and web or mail link behaviour.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// The label's whole font description.
struct CLabelFont {
  int height = 0;  // pixels; 0 = the widget's size
  int width = 0;
  int escapement = 0;  // tenths of a degree
  int orientation = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charSet = 1;
  std::string faceName;  // at most 31 characters
};

class CLabel : public QWidget {
 public:
  enum LinkKind { kLinkNone = 0, kLinkWeb = 1, kLinkMail = 2 };
  enum FlashKind { kFlashNone = 0, kFlashText = 1, kFlashBackground = 2 };
  static constexpr int kNotifyClick = 0x8200;

  explicit CLabel(const QString& text = {}, QWidget* parent = nullptr);

  CLabel& SetBackground(const QColor& colour, const QColor& endColour, bool gradient);
  CLabel& SetTextColor(const QColor& colour);
  CLabel& SetLabelText(const QString& text);
  CLabel& SetBold(bool bold);
  CLabel& SetFaceName(const std::string& name, int charSet);
  CLabel& SetUnderline(bool underline);
  CLabel& SetItalic(bool italic);
  CLabel& SetPointSize(int points);
  CLabel& SetSunkenEdge(bool sunken);
  CLabel& SetBorder(bool border);
  CLabel& SetTransparent(bool transparent);
  CLabel& StartTextFlash(bool flash);
  CLabel& StartBackgroundFlash(bool flash);
  CLabel& SetWebLink(bool link, bool notify);
  CLabel& SetLinkCursor(const QCursor& cursor);
  CLabel& Set3DText(bool on, bool raised);
  CLabel& SetRotation(int angle, bool rotated);
  CLabel& SetHighlightColor(const QColor& colour);
  CLabel& SetLogFont(const CLabelFont& font);
  CLabel& SetMailLink(bool link, bool notify);
  CLabel& SetLinkTarget(const QString& target);

  // Static styles of the text.
  void SetAlignment(Qt::Alignment align) { m_align = align; update(); }
  void SetWordWrap(bool wrap) { m_wordWrap = wrap; update(); }
  void SetCenterImage(bool on) { m_centerImage = on; update(); }

  QString Text() const { return m_text; }
  const CLabelFont& LogFont() const { return m_logFont; }
  int LinkKind() const { return m_linkKind; }
  int FlashKind() const { return m_flashKind; }
  int FlashPhase() const { return m_flashPhase; }
  bool TimerRunning() const { return m_timerRunning; }
  bool IsTimerActive() const { return m_timer.isActive(); }
  bool Notifies() const { return m_notify; }

  // The colour the text is drawn in now (hidden during a text flash).
  QColor CurrentTextColour() const;

  // The gradient's bands across a label `width` pixels wide: left edge,
  // width and colour of each.
  struct Band {
    int left, width;
    QColor colour;
  };
  static std::vector<Band> GradientBands(int width, const QColor& from, const QColor& to);

  // Click notifications (control id, code) when notify is set.
  std::function<void(int code)> onNotify;

  // What a click does: notifies, or opens the link.
  void Click();
  // One tick of the flash timer.
  void FlashTick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void RebuildFont();
  void Redraw();

  QString m_text;
  QColor m_textColour;
  QColor m_highlight = Qt::white;
  QColor m_faceColour;
  std::optional<QColor> m_backBrush;
  CLabelFont m_logFont;
  QFont m_font;
  int m_flashPhase = 0;
  bool m_timerRunning = false;
  int m_linkKind = kLinkNone;
  bool m_transparent = false;
  bool m_raisedText = false;
  bool m_notify = false;
  bool m_rotated = false;
  int m_flashKind = kFlashNone;
  std::optional<QCursor> m_linkCursor;
  bool m_raisedDirection = true;
  bool m_gradient = false;
  QColor m_gradientEnd;
  QColor m_background;
  QString m_linkTarget;
  Qt::Alignment m_align = Qt::AlignLeft;
  bool m_wordWrap = true;
  bool m_centerImage = false;
  bool m_sunken = false;
  bool m_border = false;
  QTimer m_timer;
};

}  // namespace platform::ui
