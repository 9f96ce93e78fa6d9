/*
 * Supplies default answers for drawables and refills a layer's traits from a layer drawable.
 */
#include "graphics/gi/QeGiDrawable.h"

#include "graphics/gi/QeGiLayerTraits.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"

int QeGiDrawable::getExtents(QeGeExtents3d&) const { return eQeInvalidExtents; }

std::uint32_t QeGiDrawable::drawableFlagsImpl() const {
  const auto* object = dynamic_cast<const QeRxObject*>(this);
  const QeRxClass* cls = object ? object->classDescriptor() : nullptr;
  return cls ? static_cast<std::uint32_t>(cls->userFlags()) & 0xFu : 0u;
}

void QeGiLayerTraits::take(const QeGiDrawable& layer) {
  // Reset first, so that what this layer leaves unset does not linger from the one taken before.
  m_data = QeGiLayerTraitsData();
  m_data.flags = layer.setTraits(this);
}
