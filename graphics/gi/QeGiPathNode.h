#pragma once
// One step of a graphics path: from the innermost drawable out to the
// outermost owner (parent() walks outwards).

#include <cstdint>

#include "kernel/QeOpaqueId.h"

class QeGiDrawable;

class QeGiPathNode {
public:
  virtual ~QeGiPathNode() = default;
  virtual const QeGiPathNode* parent() const = 0;
  virtual QeOpaqueId persistentDrawableId() const = 0;
  virtual const QeGiDrawable* transientDrawable() const = 0;
  virtual std::int32_t selectionMarker() const = 0;
};

// One entry of the chain of drawables being drawn (parent: the enclosing
// one); attributes are the flags its setTraits answered.
struct QeGiDrawableDesc {
  // Bits of selectionState.
  enum State : std::uint32_t {
    kSettled = 0x01,
    kDisqualified = 0x02,
    kDisqualifiedHere = 0x04,
    kOutlineTested = 0x08,
    kOutlineTestedHere = 0x10,
    kStop = 0x20,
    kReportOnce = 0x40,
  };
  QeGiDrawableDesc* parent = nullptr;
  QeOpaqueId persistentId;
  const QeGiDrawable* transientDrawable = nullptr;
  std::uint32_t attributes = 0;
  std::uint32_t selectionState = 0;
};

// A descriptor that is also its own step of the path (the parent step is
// the enclosing local descriptor).
class QeGiLocalDrawableDesc : public QeGiDrawableDesc, public QeGiPathNode {
public:
  QeGiLocalDrawableDesc() = default;
  // An entry of a chain kept through `top`, the variable that designates
  // the innermost entry: it becomes the innermost until it is destroyed.
  explicit QeGiLocalDrawableDesc(QeGiDrawableDesc*& top) : m_top(&top) {
    QeGiDrawableDesc::parent = top;
    top = this;
  }
  ~QeGiLocalDrawableDesc() override {
    if (m_top) *m_top = QeGiDrawableDesc::parent;
  }
  QeGiLocalDrawableDesc(const QeGiLocalDrawableDesc&) = delete;
  QeGiLocalDrawableDesc& operator=(const QeGiLocalDrawableDesc&) = delete;
  QeGiLocalDrawableDesc* outer() const { return static_cast<QeGiLocalDrawableDesc*>(QeGiDrawableDesc::parent); }
  void setOuter(QeGiLocalDrawableDesc* desc) { QeGiDrawableDesc::parent = desc; }
  void setSelectionMarker(std::int32_t marker) { m_marker = marker; }
  const QeGiPathNode* parent() const override { return outer(); }
  QeOpaqueId persistentDrawableId() const override { return persistentId; }
  const QeGiDrawable* transientDrawable() const override { return QeGiDrawableDesc::transientDrawable; }
  std::int32_t selectionMarker() const override { return m_marker; }

private:
  QeGiDrawableDesc** m_top = nullptr;
  std::int32_t m_marker = 0;
};
