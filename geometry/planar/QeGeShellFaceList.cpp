/*
 * Sorts loops into a forest in which a loop hangs below the loop that contains it, then writes the
 * forest as a face list. buildShellFaceList adds a loop's points to the shared list, and
 * insertNode finds the place of its node. When all loops are placed, the walk from the roots hands
 * faces and holes to emit. Containment is tested through indices, so the points have to be in the
 * list before their node is inserted.
 */
#include "geometry/planar/QeGeShellFaceList.h"

#include "geometry/QeGePolygon.h"

#include <memory>
#include <vector>

namespace {

struct Node
{
  QeGeIntArray indices;
  std::vector<std::shared_ptr<Node>> children;
};
using NodePtr = std::shared_ptr<Node>;

// Puts the node below the sibling that contains it, or among the siblings,
// taking the siblings it contains as its children.
void insertNode(const NodePtr& node, std::vector<NodePtr>* siblings, const QeGePoint2dArray& points,
                const QeGeTolerance& tol)
{
  for (;;) {
    std::vector<NodePtr> gathered;
    NodePtr container;
    // Runs from the back, so that erasing entry i leaves the entries still to be tested in place.
    for (size_t i = siblings->size(); i-- > 0;) {
      const int r = qeGeFaceContainment(node->indices, (*siblings)[i]->indices, points, tol);
      if (r == 2) {
        container = (*siblings)[i];
        break;
      }
      if (r == 1) {
        gathered.push_back((*siblings)[i]);
        siblings->erase(siblings->begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // Loops gathered before a container turned up lie inside the node all
    // the same; they go down with it rather than being lost.
    node->children.insert(node->children.end(), gathered.begin(), gathered.end());
    if (!container) {
      siblings->push_back(node);
      return;
    }
    siblings = &container->children;
  }
}

void emit(const Node& n, bool hole, QeGeIntArray& faceList)
{
  const int count = static_cast<int>(n.indices.length());
  faceList.append(hole ? -count : count);
  for (int i : n.indices)
    faceList.append(i);
}

} // namespace

int buildShellFaceList(const QeArray<QeGePoint2dArray>& loops, std::int16_t mode, QeGePoint2dArray& points,
                       QeGeIntArray& faceList, const QeGeTolerance& tol)
{
  points.clear();
  faceList.clear();
  std::vector<NodePtr> roots;
  for (const QeGePoint2dArray& loop : loops) {
    auto node = std::make_shared<Node>();
    for (const QeGePoint2d& p : loop) {
      points.append(p);
      node->indices.append(static_cast<int>(points.length()) - 1);
    }
    insertNode(node, &roots, points, tol);
  }

  std::vector<NodePtr> faces = roots;
  std::vector<NodePtr> holes;
  for (size_t cursor = 0;;) {
    // Holes go out before the end test, or those of the last face would be lost. With A around B
    // around C around D, kAllLevels gives A, -B, C, -D: writing B queues its child C as a new
    // face.
    for (const NodePtr& h : holes) {
      emit(*h, true, faceList);
      if (mode != QeGeShellFaces::kDirectHoles)
        faces.insert(faces.end(), h->children.begin(), h->children.end());
    }
    holes.clear();
    if (cursor == faces.size())
      break;
    const NodePtr face = faces[cursor++];
    emit(*face, false, faceList);
    if (mode != QeGeShellFaces::kOutermostOnly)
      holes = face->children;
  }
  return 0;
}
