// Where a single-line text or an attribute sits in an annotation context:
// the context keeps its own position; the default context's is the text's.

#include <cmath>

#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbText.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {
bool ownsPlacement(const QeDbTextObjectContextData* context) { return !context || context->isDefault(); }
}  // namespace

void QeDbTextImpl::setPositionInContext(const QeGePoint3d& point, QeDbTextObjectContextData* context) {
  const QeGePoint3d onPlane = toPlane(point);
  const QeGePoint2d xy(onPlane.x, onPlane.y);
  if (context) context->setPosition(xy);
  if (ownsPlacement(context)) setPositionImpl(xy);
  setRare(&QeDbTextRareData::elevation, onPlane.z);
}

QeGePoint3d QeDbTextImpl::alignmentPointInContext(const QeDbTextObjectContextData* context) const {
  return toWorld(ownsPlacement(context) ? rare().alignment : context->alignmentPoint());
}

void QeDbAttributeImpl::setPositionInContext(const QeGePoint3d& point, QeDbTextObjectContextData* context) {
  QeDbTextImpl::setPositionInContext(point, context);
  if (context) {
    auto* attribute = dynamic_cast<QeDbMTextAttributeObjectContextData*>(context);
    if (!attribute) QeThrowNotThatKindOfClass(context->classDescriptor(), QeDbMTextAttributeObjectContextData::desc());
    // The scale's lines hang from the top left of the first line: one text
    // height up from the baseline point, along the text's own up direction.
    if (QeSmartPtr<QeDbMTextObjectContextData> data = attribute->mtextData()) {
      QeGeVector3d up(-std::sin(m_rotation), std::cos(m_rotation), 0.0);
      if (!hasDefaultNormal()) up.transformBy(QeGeMatrix3d::planeToWorld(rare().normal));
      data->setLocation(point + up * m_height);
      data->setAttachment(1);
    }
  }
  // Setting the location drops the laid-out fragments.
  if (auto* mtext = dynamic_cast<QeDbMText*>(multiLineText()); mtext && ownsPlacement(context))
    mtext->setLocation(alignmentPointInContext(context));
}
