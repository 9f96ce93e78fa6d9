#include "graphics/gi/QeGiExtCalc.h"

#include <algorithm>

#include "graphics/gi/QeGiModule.h"

QeGiExtCalc::QeGiExtCalc() : m_accumulator(kQeGiClassExtAccum) {
  // Takes the processor's output from the output connector.
  m_accumulator->input().addSourceNode(processor().output());
  processor().setDrawContext(this);
  m_accumulator->setDrawContext(this);
}

QeGiExtCalc::~QeGiExtCalc() {
  processor().setDrawContext(nullptr);
  m_accumulator->input().removeSourceNode(processor().output());
  m_accumulator->setDrawContext(nullptr);
}

bool QeGiExtCalc::draw(const QeGiDrawable* drawable) {
  if (!drawable) return false;
  // A drawable already being measured further out (a damaged block that
  // holds itself) or nested past any design fails itself.
  if (m_drawing.size() >= kMaxNesting || std::find(m_drawing.begin(), m_drawing.end(), drawable) != m_drawing.end())
    return false;
  // A nested drawable's extents stop only that drawable.
  m_extentsSet = false;
  m_drawing.push_back(drawable);
  struct Clear {
    bool& flag;
    std::vector<const QeGiDrawable*>& drawing;
    ~Clear() {
      flag = false;
      drawing.pop_back();
    }
  } clear{m_extentsSet, m_drawing};
  drawable->setTraits(this);
  drawable->drawWorld(this);
  return true;
}

void QeGiExtCalc::setExtents(const QeGePoint3d* corners) {
  if (!corners || m_extentsSet) return;
  polyline(2, corners, nullptr, -1);
  m_extentsSet = true;
}
