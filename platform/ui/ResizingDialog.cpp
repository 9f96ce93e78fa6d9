/*
 * Turns each change of a dialog's size into moves and stretches of its anchored controls, and
 * stores the size when the dialog is destroyed. OnSize holds the core: it compares the new size
 * with the last one seen, so the first size it gets only sets the baseline. InitResizing must run
 * after the controls are placed, since the size at that moment becomes the minimum.
 */
#include "platform/ui/ResizingDialog.h"

#include "platform/Settings.h"
#include "platform/StringUtil.h"

#include <QResizeEvent>

namespace platform::ui {

namespace {
std::string& PathOverride() {
  static std::string path;
  return path;
}
}  // namespace

void CResizingDialog::SetSettingsPath(const std::string& path) { PathOverride() = path; }

std::string CResizingDialog::SettingsPath() {
  return PathOverride().empty() ? platform::CSettingsStore::DefaultPath() : PathOverride();
}

CResizingDialog::CResizingDialog(int dialogId, QWidget* parent) : QDialog(parent), m_dialogId(dialogId) {}

CResizingDialog::~CResizingDialog() { SaveSize(); }

void CResizingDialog::AddAnchor(QWidget* control, int flags) {
  if (flags == 0 || !control) return;
  m_anchors.push_back({control, flags});
}

QString CResizingDialog::GetProfileSection() const { return QString::number(m_dialogId, 16); }

void CResizingDialog::InitResizing() {
  setSizeGripEnabled(m_sizeGrip);
  m_minWidth = width();
  m_minHeight = height();
  setMinimumSize(m_minWidth, m_minHeight);
  OnSize(size());
  if (!m_rememberSize) return;
  platform::CSettingsStore store(SettingsPath());
  const std::string section = GetProfileSection().toStdString();
  int cx = platform::ParseDecimal(store.Read(section + "/CX"));
  int cy = platform::ParseDecimal(store.Read(section + "/CY"));
  if (cx > 0 && cy > 0) {
    resize(cx, cy);
    // A hidden dialog hears of its size only when shown.
    if (!isVisible()) OnSize(QSize(cx, cy));
  }
}

void CResizingDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSize(event->size());
}

void CResizingDialog::OnSize(const QSize& size) {
  const int dx = size.width() - m_lastWidth;
  const int dy = size.height() - m_lastHeight;
  // A 400-wide dialog grown to 450 gives dx = 50: a control spanning 10 to 109 then spans 60 to
  // 159 with kMoveX, or 10 to 159 with kStretchX. Each axis is handled on its own.
  if (m_lastWidth != 0 && (dx != 0 || dy != 0)) {
    m_resized = true;
    for (const Entry& entry : m_anchors) {
      // The QPointer turns null when its control is deleted, so a dead entry is passed over.
      if (!entry.control) continue;
      QRect r = entry.control->geometry();
      if (entry.flags & kStretchX) r.setRight(r.right() + dx);
      else if (entry.flags & kMoveX) r.moveLeft(r.left() + dx);
      if (entry.flags & kStretchY) r.setBottom(r.bottom() + dy);
      else if (entry.flags & kMoveY) r.moveTop(r.top() + dy);
      entry.control->setGeometry(r);
    }
  }
  m_lastWidth = size.width();
  m_lastHeight = size.height();
}

void CResizingDialog::SaveSize() {
  // A restored size that differs from the baseline can count as a change too, and is then written
  // again.
  if (!m_rememberSize || !m_resized || m_lastWidth == 0 || m_lastHeight == 0) return;
  platform::CSettingsStore store(SettingsPath());
  const std::string section = GetProfileSection().toStdString();
  store.Write(section + "/CX", platform::FormatDecimal(width()));
  store.Write(section + "/CY", platform::FormatDecimal(height()));
  m_resized = false;
}

}  // namespace platform::ui
