#pragma once
// The creator the module publishes: model data in, one modeler object per
// body out; several entities' or modelers' models out as one stream; region
// models from chains of curves. Each use takes a fresh creator.

#include <cstdint>
#include <memory>
#include <vector>

#include "database/entities/solids/QeModelerGeometry.h"
#include "kernel/QeRxModule.h"

namespace ACIS {
class File;
}
class QeDbEntity;
class QeGeCurve3d;

class QeModelerGeometryCreatorImpl : public QeModelerGeometryCreator {
  QE_RX_DECLARE_MEMBERS(QeModelerGeometryCreatorImpl)
public:
  // Every model of the stream, one object per body, appended: 0 when an object
  // was made, eQeInvalidInput when none was (a null stream too),
  // eQeOutOfMemory, eQeGeneralModelingFailure.
  int createModelers(std::vector<QeModelerGeometryPtr>& modelers, QeStreamBuf* stream, bool compactRecords) override;
  int createFromStream(std::vector<QeModelerGeometryPtr>& modelers, QeStreamBuf* stream, bool compactRecords) {
    return createModelers(modelers, stream, compactRecords);
  }
  // The models of the solids, bodies and regions among the entities as one
  // stream, in millimetres per unit of the first resident entity's drawing (1.0
  // metric, 25.4 imperial). 0, eQeInvalidInput (no stream), eQeOutOfMemory,
  // eQeExtendedError, eQeGeneralModelingFailure.
  int writeEntities(const std::vector<const QeDbEntity*>& entities, QeStreamBuf* stream, std::uint32_t format,
                    bool compactRecords);
  int writeModelers(const std::vector<QeModelerGeometry*>& modelers, QeStreamBuf* stream, std::uint32_t format,
                    bool compactRecords);
  // One region per closed loop of the curves, given in chain order.
  int createRegions(const std::vector<const QeDbEntity*>& curves, std::vector<QeModelerGeometryPtr>& regions);
  // A new empty modeler; null from a creator that is not the service's.
  void newModelerGeometry(QeModelerGeometryPtr& modeler) override;

protected:
  // A new modeler holding the file (which it then owns); null leaves the
  // file with the caller.
  QeModelerGeometryPtr wrap(std::unique_ptr<ACIS::File>& file);
};

class QeModelerGeometryCreatorABImpl : public QeModelerGeometryCreatorImpl {
  QE_RX_DECLARE_MEMBERS(QeModelerGeometryCreatorABImpl)
public:
  QeModelerGeometryCreatorABImpl();
  ~QeModelerGeometryCreatorABImpl() override;
  void newModelerGeometry(QeModelerGeometryPtr& modeler) override;

private:
  QeRxModule* m_module = nullptr;
};

// Gives every face and edge of the file the colour; records that already
// carry an index or true colour keep it with `keep`. Foreground, none and
// by-book colours change nothing.
void qemodApplyColor(ACIS::File& file, const QeEntityColor& color, bool keep);
// The faces' and edges' colours as RGB, palette and by-layer colours
// resolved against the entity's layer.
void qemodResolveColors(ACIS::File& file, const QeDbEntity* entity);
// A drawing entity for an engine curve; null for kinds without one.
QeDbEntityPtr qemodCurveEntity(const QeGeCurve3d& curve);
