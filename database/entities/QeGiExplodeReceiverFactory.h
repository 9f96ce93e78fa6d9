#pragma once
// Where an explode finds the receiver it draws into. The full receivers
// (multiline text, polyface meshes, solid hatches of sectors, nested
// entities copied under the transform) sit above the database, since they
// make entities this folder cannot reach; the host installs their factory
// when the engine starts. Without it the simple receivers of this folder
// serve.

#include <memory>
#include <vector>

#include "database/entities/QeDbEntity.h"

class QeGiDrawObjectForExplode;

enum class QeGiExplodeKind {
  kPlain,     // explode, and decomposing for files after release 12
  kGeometry,  // explodeGeometry
  kBlockRefGeometry,  // explodeGeometry of block references: their ByBlock properties resolved
  kAsR12,     // decomposing for release-12 files
  kLeader,    // explode of leaders: a spline leader's curve stays a spline
  kPolylineGeometry,  // explodeGeometry of polylines: one line a segment, wide segments solids
  kMText,             // explode of multiline text: texts in the text's own style
  kMTextGeometry,     // explodeGeometry of multiline text: styles looked up or made
};

class QeGiExplodeReceiverFactory {
public:
  virtual ~QeGiExplodeReceiverFactory() = default;
  // A receiver for one explode call; never null.
  virtual std::unique_ptr<QeGiDrawObjectForExplode> newReceiver(QeGiExplodeKind kind) const;
};

// The installed factory, or the default one. Null restores the default.
const QeGiExplodeReceiverFactory& qeGiExplodeReceiverFactory();
void qeGiSetExplodeReceiverFactory(const QeGiExplodeReceiverFactory* factory);
// Whether a factory other than the default is installed.
bool qeGiExplodeReceiverFactoryInstalled();
// Draws the entity into a new receiver of the kind and appends the pieces.
int qeGiExplodeAs(QeGiExplodeKind kind, const QeDbEntity* entity, std::vector<QeDbEntityPtr>& entities);
