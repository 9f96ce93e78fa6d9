#pragma once
// A model-transform stack over a world draw.

#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

// Model-transform stack over a world draw: model-to-world is the product
// of what was pushed (identity when nothing is), world-to-model its inverse,
// computed once per pushed transform.
template <class T>
class QeGiTransformed : public T {
public:
  QeGeMatrix3d getModelToWorldTransform() const override {
    return m_stack.empty() ? QeGeMatrix3d() : m_stack.back().toWorld;
  }
  QeGeMatrix3d getWorldToModelTransform() const override {
    if (m_stack.empty()) return QeGeMatrix3d();
    Entry& top = const_cast<Entry&>(m_stack.back());
    if (!top.inverseValid) {
      top.toModel = top.toWorld.inverse();
      top.inverseValid = true;
    }
    return top.toModel;
  }
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override {
    m_stack.push_back(Entry{getModelToWorldTransform() * matrix, QeGeMatrix3d(), false});
  }
  void pushModelTransformNormal(const QeGeVector3d& normal) override {
    pushModelTransformMatrix(QeGeMatrix3d::planeToWorld(normal));
  }
  void popModelTransform() override {
    if (!m_stack.empty()) m_stack.pop_back();
  }
  bool hasModelTransform() const { return !m_stack.empty(); }

protected:
  QeGePoint3d toWorld(const QeGePoint3d& p) const { return m_stack.empty() ? p : m_stack.back().toWorld * p; }
  QeGeVector3d toWorld(const QeGeVector3d& v) const { return m_stack.empty() ? v : m_stack.back().toWorld * v; }

private:
  struct Entry {
    QeGeMatrix3d toWorld;
    QeGeMatrix3d toModel;
    bool inverseValid;
  };
  std::vector<Entry> m_stack;
};
