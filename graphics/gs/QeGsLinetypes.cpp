/*
 * Sets up the chain for one pass: a relay feeding a linetype redirector, which feeds the
 * destination. It also turns the linetype and scale the relay last noted into a call on the
 * linetyper.
 */
#include "graphics/gs/QeGsLinetypes.h"

#include <cmath>
#include <vector>

QeGiConveyorGeometry& QeGsLinetyperStage::begin(QeGiConveyorGeometry& destination, QeGiConveyorContext& context,
                                                const QeGsViewImpl& view) {
  end();
  // Dashes are laid within a quarter pixel.
  QeGeVector3d unit(1, 0, 0);
  unit.transformBy(view.worldToDeviceMatrix());
  const double perUnit = unit.length();
  // At 4 pixels per unit this gives 0.25 / 4 = 0.0625 units. A zero or non-finite length can't be
  // divided by usefully, so 0.01 stands in.
  const double deviation = perUnit > 0.0 && std::isfinite(perUnit) ? 0.25 / perUnit : 0.01;
  if (m_linetyper.isNull()) m_linetyper = QeRxObjectImpl<QeGiLinetypeRedirImpl>::createObject();
  m_linetyper->setDrawContext(&context);
  m_linetyper->setDeviationValues(std::vector<double>(5, deviation));
  m_linetyper->setLinetypeSource(&m_source);
  m_linetyper->output().setDestGeometry(destination);
  m_relay = std::make_unique<QeGsLinetypeRelay>(context, *m_linetyper, m_scale, &view);
  return *m_relay;
}

void QeGsLinetypeRelay::choose() {
  if (std::fabs(m_scale) <= 1e-10 || !m_linetyper.isEnabled()) {
    m_linetyper.setLinetype(QeOpaqueId(), 0.0, 0.0);
    return;
  }
  m_linetyper.setLinetype(m_id, m_multiplier * m_scale, m_generation);
}
