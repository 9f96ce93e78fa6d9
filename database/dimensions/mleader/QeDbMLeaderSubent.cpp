// The pieces of a multileader as sub-entities: each graphics marker the
// drawing sets names one piece (arrowhead, leader line, dog-leg, content).

#include <algorithm>

#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/entities/QeDbGsPath.h"
#include "kernel/QeError.h"

namespace {

constexpr std::int32_t kLineMarker = 5001;
constexpr std::int32_t kDoglegMarker = 10001;
constexpr std::int32_t kContentMarker = 15001;
constexpr std::int32_t kSubentType = 5;

}  // namespace

bool QeDbMLeaderImpl::isValidMarker(const QeDbMLeader* entity, std::int32_t marker) {
  const QeDbMLeaderImpl* m = entity->mleaderImpl();
  const QeDbMLeaderAnnotContextImpl& c = currentContext(entity);
  if (marker >= 1 && marker < kContentMarker) {
    for (const MLLeader& leader : c.leaders) {
      const bool dogleg = m->enableDogleg && leader.attachmentDirection != 1 && leader.doglegLength >= 1e-8 &&
                          m->leaderLineType != 2;
      if (dogleg && marker == leader.leaderIndex + kDoglegMarker) return true;
      for (const MLLeaderLine& line : leader.lines)
        if (marker == line.lineIndex + 1 || marker == line.lineIndex + kLineMarker) return true;
    }
    return false;
  }
  if (marker < kContentMarker) return false;
  if (c.contentKind == 3) return marker == 15003;
  if (c.textContent()) return marker == 15001 || marker == 15002;
  if (c.blockContent())
    return marker == 15004 ||
           (marker >= 15005 && marker - 15005 < static_cast<std::int64_t>(m->blockAttributes.size()));
  return false;
}

int QeDbMLeader::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  checkOpenForRead();
  markers.clear();
  if (path.objectIds.empty()) return eQeNotApplicable;
  markers.push_back(path.subentIndex);
  return 0;
}

int QeDbMLeader::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                           std::vector<QeDbFullSubentPath>& paths,
                                           const std::vector<QeDbObjectId>* insertStack) const {
  checkOpenForRead();
  paths.clear();
  if (marker == 0) return 0;
  if (type != kSubentType) return eQeWrongSubentityType;
  if (!QeDbMLeaderImpl::isValidMarker(this, marker)) return eQeInvalidInput;
  QeDbFullSubentPath path;
  if (insertStack) path.objectIds.assign(insertStack->rbegin(), insertStack->rend());
  if (path.objectIds.empty() || path.objectIds.back() != objectId()) path.objectIds.push_back(objectId());
  path.subentType = kSubentType;
  path.subentIndex = marker;
  paths.push_back(std::move(path));
  return 0;
}

// A leader line goes with its leader, found by the index the line carries
// (that of the leader that owns it); the layout follows at the next close.
int QeDbMLeader::deleteSubentPaths(const std::vector<QeDbFullSubentPath>& paths) {
  checkOpenForWrite();
  QeDbMLeaderAnnotContextImpl& c = QeDbMLeaderImpl::currentContext(this);
  for (const QeDbFullSubentPath& path : paths) {
    if (path.objectIds.empty()) throw QeError(eQeInvalidIndex);
    if (path.objectIds.back() != objectId()) continue;
    const std::int32_t marker = path.subentIndex;
    if (marker < kLineMarker || marker >= kDoglegMarker) continue;
    const MLLeaderLine* found = nullptr;
    for (const MLLeader& leader : c.leaders)
      for (const MLLeaderLine& line : leader.lines)
        if (!found && line.lineIndex + kLineMarker == marker) found = &line;
    if (!found) continue;
    const std::int32_t owner = found->leaderIndex;
    const auto leader = std::find_if(c.leaders.begin(), c.leaders.end(),
                                     [owner](const MLLeader& l) { return l.leaderIndex == owner; });
    if (leader == c.leaders.end()) throw QeError(eQeInvalidIndex);
    c.leaders.erase(leader);
  }
  return 0;
}
