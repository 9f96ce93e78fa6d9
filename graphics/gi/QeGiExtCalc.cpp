#include "graphics/gi/QeGiExtCalc.h"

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
  // A nested drawable's extents stop only that drawable.
  m_extentsSet = false;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{m_extentsSet};
  drawable->setTraits(this);
  drawable->drawWorld(this);
  return true;
}

void QeGiExtCalc::setExtents(const QeGePoint3d* corners) {
  if (!corners || m_extentsSet) return;
  polyline(2, corners, nullptr, -1);
  m_extentsSet = true;
}
