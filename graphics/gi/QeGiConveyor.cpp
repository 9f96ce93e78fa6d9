/*
 * Joins sources to one shared destination: a connector hands its current destination to each
 * source it takes on, and again to all of them whenever that destination changes.
 */
#include "graphics/gi/QeGiConveyor.h"

#include "graphics/gi/QeGiModule.h"

namespace {
// Constant-initialised: there before any code of the program runs.
constinit QeGiEmptyGeometry g_emptyGeometry;
}  // namespace

QeGiConveyorGeometry& qegiEmptyGeometry() { return g_emptyGeometry; }

QE_GI_DEFINE_MEMBERS(QeGiConveyorNode, QeRxObject, kQeGiClassConveyorNode)

void QeGiConveyorConnector::addSourceNode(QeGiConveyorOutput& source) {
  m_sources.push_back(&source);
  source.setDestGeometry(*m_dest);
}

void QeGiConveyorConnector::removeSourceNode(QeGiConveyorOutput& source) {
  // Only the first match goes, so a source added twice stays listed once; an unknown source is
  // ignored.
  for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
    if (*it != &source) continue;
    m_sources.erase(it);
    return;
  }
}

void QeGiConveyorConnector::setDestGeometry(QeGiConveyorGeometry& geometry) {
  m_dest = &geometry;
  for (QeGiConveyorOutput* source : m_sources) source->setDestGeometry(geometry);
}
