// A dialog that moves and stretches chosen controls when it is resized,
// has a size grip, and keeps its size in the settings between runs.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <vector>

namespace platform::ui {

class CResizingDialog : public QDialog {
 public:
  // Anchor flags: move with the width or height change, or stretch the
  // right or bottom edge by it (stretching takes the place of moving).
  enum Anchor { kMoveX = 1, kMoveY = 2, kStretchX = 4, kStretchY = 8 };

  CResizingDialog(int dialogId, QWidget* parent = nullptr);
  ~CResizingDialog() override;

  void AddAnchor(QWidget* control, int flags);

  // The settings section of the size: the dialog id in lower-case hex.
  virtual QString GetProfileSection() const;

  bool m_rememberSize = true;
  bool m_sizeGrip = true;

  bool WasResized() const { return m_resized; }
  QSize MinimumSize() const { return QSize(m_minWidth, m_minHeight); }

  // Where the size is kept (tests point it at a scratch file).
  static void SetSettingsPath(const std::string& path);
  static std::string SettingsPath();

 protected:
  // Call at the end of the derived dialog's construction, once its
  // controls are in place: records the minimum and restores the saved size.
  void InitResizing();
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnSize(const QSize& size);
  void SaveSize();

  int m_dialogId;
  int m_minWidth = 0, m_minHeight = 0;
  int m_lastWidth = 0, m_lastHeight = 0;
  bool m_resized = false;
  struct Entry {
    QPointer<QWidget> control;
    int flags;
  };
  std::vector<Entry> m_anchors;
};

}  // namespace platform::ui
