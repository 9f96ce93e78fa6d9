/*
 * Turns vertices into texture coordinates for one map. setMapper merges an input mapper with
 * defaults, update derives the input and texture transforms from the mapper's auto transform mode,
 * and mapCoords or mapTriangle runs the chosen projection over the vertices. The product of input
 * transform and inverse object transform is cached: changing either marks it stale, and the
 * mapping calls rebuild it when needed. That rebuild does not repeat the part that depends on the
 * mode, so update has to follow a new mapper or fit transform.
 */
#include "graphics/gi/material/QeGiMapperItemEntry.h"

#include <cmath>
#include <cstdlib>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/material/QeGiMappingIterator.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"
#include "graphics/gi/material/QeGiTextureProjection.h"

QE_GI_DEFINE_MEMBERS(QeGiMapperItemEntry, QeRxObject, kQeGiClassMapperItemEntry)

namespace {

// Writes just the diagonal and relies on a new matrix being the identity for the rest.
QeGeMatrix3d scaling(double x, double y, double z) {
  QeGeMatrix3d m;
  m.entry[0][0] = x;
  m.entry[1][1] = y;
  m.entry[2][2] = z;
  return m;
}

// Loop size at `at` of a face list, bounded by the entries after it.
std::int32_t boundedLoop(const std::int32_t* list, std::int32_t left) {
  // A negative count is taken by its size, in 64 bits so that the smallest 32-bit value does not
  // overflow. With left = 3, a count of 5 is cut to the 2 entries that follow it.
  const std::int64_t count = std::llabs(static_cast<std::int64_t>(list[0]));
  return static_cast<std::int32_t>(count < left - 1 ? count : left - 1);
}

}  // namespace

void QeGiMapperItemEntryImpl::assignFrom(const QeRxObject* other) {
  const auto* source = dynamic_cast<const QeGiMapperItemEntryImpl*>(other);
  if (!source) throw QeError(eQeNotApplicable);
  if (source == this) return;
  m_mapper = source->m_mapper;
  m_inputTransform = source->m_inputTransform;
  m_objectTransform = source->m_objectTransform;
  m_fitTransform = source->m_fitTransform;
  m_textureTransform = source->m_textureTransform;
  m_vertexTransform = source->m_vertexTransform;
  m_hasDefaults = source->m_hasDefaults;
  // update reads m_entityTransform only when there are defaults, so it is copied only then.
  if (m_hasDefaults) m_entityTransform = source->m_entityTransform;
  m_vertexTransformValid = source->m_vertexTransformValid;
}

void QeGiMapperItemEntryImpl::setMapper(const QeGiMapper& mapper, const QeGeMatrix3d& fitTransform) {
  setMapper(mapper);
  setModelTransform(fitTransform);
  m_hasDefaults = false;
}

void QeGiMapperItemEntryImpl::setMapper(const QeGiMapper& mapper) {
  setMapper(mapper, mapper);
  // The two-mapper form has just set the flag to true. Here the mapper was its own default, so the
  // flag goes back to false and update takes the inverse fit alone in mode 2.
  m_hasDefaults = false;
}

void QeGiMapperItemEntryImpl::setMapper(const QeGiMapper& mapper, const QeGiMapper& defaultMapper,
                                        const QeGeMatrix3d& fitTransform) {
  setMapper(mapper, defaultMapper);
  setModelTransform(fitTransform);
}

// Zero in the input mapper means take the default: projection 0 and uTiling 2 over defaults of 1
// and 1 give 1 and 2. The transforms are not merged this way: the input's own is inverted for the
// vertex side, and the default's is kept for the texture side.
void QeGiMapperItemEntryImpl::setMapper(const QeGiMapper& mapper, const QeGiMapper& defaultMapper) {
  // The default may be the record itself: keep what is read from it.
  const QeGiMapper fallback = defaultMapper;
  m_hasDefaults = true;
  if (&mapper != &m_mapper) m_mapper = mapper;
  if (m_mapper.autoTransform == 0) m_mapper.autoTransform = fallback.autoTransform;
  // The input mapper's transform must be read before the default's transform replaces it below.
  setInputTransform(m_mapper.transform.inverse());
  m_entityTransform = m_mapper.transform;
  m_mapper.transform = fallback.transform;
  if (m_mapper.projection == 0) m_mapper.projection = fallback.projection;
  if (m_mapper.uTiling == 0) m_mapper.uTiling = fallback.uTiling;
  if (m_mapper.vTiling == 0) m_mapper.vTiling = fallback.vTiling;
  m_objectTransform = QeGeMatrix3d::kIdentity;
  m_vertexTransformValid = false;
}

void QeGiMapperItemEntryImpl::setInputTransform(const QeGeMatrix3d& m) {
  m_inputTransform = m;
  m_vertexTransformValid = false;
}

void QeGiMapperItemEntryImpl::setObjectTransform(const QeGeMatrix3d& m) {
  m_objectTransform = m;
  m_vertexTransformValid = false;
}

void QeGiMapperItemEntryImpl::setObjectBox(const QeGeExtents3d& box) {
  // No box (no points): a fit to it would move everything by 1e20.
  if (!box.isValidExtents()) return;
  const QeGeVector3d size = box.maxPoint() - box.minPoint();
  // A flat box would give a scale of 0 and no inverse, so such a side counts as 1. A box from
  // (2,3,0) to (6,5,0) gives scale (4,2,1) and origin (2,3,0), and the inverse takes corner
  // (6,5,0) to (1,1,0).
  auto fitSize = [](double s) { return std::fabs(s) <= 1e-10 ? 1.0 : s; };
  setObjectBoxTransform(QeGeMatrix3d::translation(box.minPoint().asVector()) *
                        scaling(fitSize(size.x), fitSize(size.y), fitSize(size.z)));
}

void QeGiMapperItemEntryImpl::setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points) {
  QeGeExtents3d box;
  for (std::int32_t i = 0; points && i < count; ++i) box.addPoint(points[i]);
  setObjectBox(box);
}

void QeGiMapperItemEntryImpl::update() {
  m_textureTransform = m_mapper.transform;
  // Mode 0 puts the fit on the texture side. Modes 2 and 4 put its inverse on the vertex side and
  // so overwrite an input transform set earlier; the other modes keep that transform.
  switch (m_mapper.autoTransform) {
    case 0: m_textureTransform = m_fitTransform; break;
    case 2:
      if (m_hasDefaults) {
        // Only the axis lengths of the fit are used, so its rotation and translation drop out.
        // With an identity entity transform and a fit that doubles x, a vertex at x = 4 arrives at
        // 2.
        const QeGeMatrix3d s = scaling(m_fitTransform.getCsXAxis().length(), m_fitTransform.getCsYAxis().length(),
                                       m_fitTransform.getCsZAxis().length());
        m_inputTransform = (m_entityTransform * s).inverse();
      } else {
        m_inputTransform = m_fitTransform.inverse();
      }
      break;
    case 4: m_inputTransform = m_fitTransform.inverse(); break;
    default: break;
  }
  m_vertexTransform = m_inputTransform * m_objectTransform.inverse();
  m_vertexTransformValid = true;
}

void QeGiMapperItemEntryImpl::validateVertexTransform() {
  if (m_vertexTransformValid) return;
  // Vertices are first taken back through the object transform and then through the input one:
  // with the object moved by (5,0,0) and an identity input, (7,0,0) becomes (2,0,0).
  m_vertexTransform = m_inputTransform * m_objectTransform.inverse();
  m_vertexTransformValid = true;
}

void QeGiMapperItemEntryImpl::setInputOrigin(const QeGePoint3d& origin) {
  setInputTransform(QeGeMatrix3d::translation(-origin.asVector()));
}

void QeGiMapperItemEntryImpl::setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points) {
    setInputTransform(QeGeMatrix3d::kIdentity);
    return;
  }
  // The minimum is taken per axis, so low need not be one of the points: (1,4,0) and (3,2,0) give
  // (1,2,0).
  QeGePoint3d low = points[0];
  for (std::int32_t i = 1; i < count; ++i) {
    low.x = std::min(low.x, points[i].x);
    low.y = std::min(low.y, points[i].y);
    low.z = std::min(low.z, points[i].z);
  }
  setInputOrigin(low);
}

void QeGiMapperItemEntryImpl::mapCoords(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                        QeGePoint2d* texCoords, std::int32_t indexCount, const std::int32_t* indices,
                                        std::int32_t primitiveType, const QeGeVector3d* singleNormal,
                                        const QeGeVector3d* faceNormals, const QeGeVector3d* vertexNormals,
                                        const void*) {
  if (primitiveType < kShell || primitiveType > kPolygon || !vertices || !texCoords) return;
  validateVertexTransform();
  QeGiProjectionSelector selector;
  selector.index = qegiProjectionIndex(m_mapper.projection);
  selector.vertexMatrix = &m_vertexTransform;
  selector.textureMatrix = &m_textureTransform;
  const std::uint32_t properties = qegiProjectionProperties(selector.index);
  const bool faceNormalsOnly = properties & kQeGiFaceNormalsOnly;
  const bool noNormals = properties & kQeGiNoNormals;
  // While this is true the loop below runs the projection once per face. It is cleared where the
  // input is not split into faces, and the whole primitive then goes through in one run.
  bool faceByFace = properties & kQeGiFaceByFace;

  QeGiMappingIteratorSimple simple;
  QeGiMappingIteratorPoly poly(vertices, texCoords, 0, indices);
  QeGiMappingIteratorTri tri(vertices, texCoords, 0, indices);
  QeGiMappingIteratorShell shell(vertices, texCoords, 0, indices);
  QeGiMappingIterator* it = nullptr;
  // What is left of the primitive, in the unit that advances per face.
  std::int32_t left = 0;
  if (!indices) {
    faceByFace = faceByFace && primitiveType == kTriangles && vertexCount >= 3;
    simple.reset(faceByFace ? 3 : vertexCount, vertices, texCoords, 0, nullptr);
    it = &simple;
    left = vertexCount;
  } else if (primitiveType == kShell) {
    if (indexCount <= 0) return;
    if (faceByFace) {
      poly.reset(0, vertices, texCoords, boundedLoop(indices, indexCount), indices + 1);
      it = &poly;
    } else {
      shell.reset(0, vertices, texCoords, indexCount, indices);
      it = &shell;
    }
    left = indexCount;
  } else if (primitiveType == kTriangles) {
    faceByFace = faceByFace && indexCount >= 3;
    if (faceByFace) {
      tri.reset(0, vertices, texCoords, 3, indices);
      it = &tri;
    } else {
      poly.reset(0, vertices, texCoords, indexCount, indices);
      it = &poly;
    }
    left = indexCount;
  } else {
    faceByFace = false;
    poly.reset(0, vertices, texCoords, indexCount, indices);
    it = &poly;
  }

  const std::int32_t* faceList = indices;
  for (;;) {
    if (!noNormals) {
      // The normal is looked for in order: the single one, the current face's, that of the
      // iterator's current vertex, and last one computed from the vertices.
      const QeGeVector3d* single = singleNormal;
      if (!single && faceNormals) single = faceNormals;
      if (!single && vertexNormals && !it->done()) single = vertexNormals + it->vertexIndex();
      const QeGeVector3d* passed = faceNormalsOnly ? nullptr : vertexNormals;
      QeGeVector3d computed;
      if (!single) {
        computed = qegiFaceNormal(*it);
        // Computing the normal walks the iterator, so it has to be rewound before the projection
        // runs.
        it->start();
        single = &computed;
      }
      it->setNormals(single, faceNormals, passed);
      qegiRunProjection(selector, *it);
    } else {
      it->setNormals(nullptr, nullptr, nullptr);
      qegiRunProjection(selector, *it);
    }
    if (!faceByFace) return;
    if (it == &poly) {
      // Shell faces.
      const std::int32_t used = poly.vertexCount() + 1;
      // One face uses its indices plus the count before them: for {3,0,1,2,4,2,3,4,5} left goes 9,
      // 5, 0, and the list moves to the 4 after the first face.
      left -= used;
      faceList += used;
      if (left <= 0) return;
      poly.reset(0, vertices, texCoords, boundedLoop(faceList, left), faceList + 1);
    } else if (it == &tri) {
      left -= 3;
      // Fewer than three entries make no triangle: with 7 indices the loop maps two faces and
      // leaves the last index out.
      if (left < 3) return;
      indices += 3;
      tri.reset(0, vertices, texCoords, 3, indices);
    } else {
      left -= 3;
      if (left < 3) return;
      // Without indices the arrays themselves move on; in the indexed cases they stay, as the
      // indices count from their start.
      vertices += 3;
      texCoords += 3;
      if (vertexNormals) vertexNormals += 3;
      simple.reset(3, vertices, texCoords, 0, nullptr);
    }
    if (faceNormals) ++faceNormals;
  }
}

void QeGiMapperItemEntryImpl::mapTriangle(const QeGePoint3d* vertices, const QeGeVector3d& normal, QeGePoint2d* out) {
  validateVertexTransform();
  QeGiProjectionSelector selector;
  selector.index = qegiProjectionIndex(m_mapper.projection);
  selector.vertexMatrix = &m_vertexTransform;
  selector.textureMatrix = &m_textureTransform;
  QeGiMappingIteratorSimple it;
  it.reset(3, vertices, out, 0, nullptr);
  it.setNormals(&normal, nullptr, nullptr);
  qegiRunProjection(selector, it);
}

void QeGiMapperItemEntryImpl::mapTriangle(const QeGePoint3d* vertices, QeGePoint2d* out) {
  // Cleared first, so a coordinate that the projection does not write reads as 0.
  for (int i = 0; i < 3; ++i) out[i].set(0.0, 0.0);
  QeGiMappingIteratorSimple it;
  it.reset(3, vertices, out, 0, nullptr);
  const QeGeVector3d normal = qegiFaceNormal(it);
  mapTriangle(vertices, normal, out);
}

QeGiMapperItemEntryPtr createMapperItemEntry() {
  return qegiCreateThroughClass<QeGiMapperItemEntry>(kQeGiClassMapperItemEntry);
}
