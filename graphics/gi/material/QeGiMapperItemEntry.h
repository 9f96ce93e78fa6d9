#pragma once
// One material mapper turned into texture coordinates: the mapper record,
// the matrices that take model-space vertices into mapper space (input,
// object, fit, entity and their product) and the texture matrix applied
// after the projection. Primitives are mapped face by face when their
// projection asks for it.

#include <cstdint>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiMapper.h"
#include "kernel/QeRxObject.h"

class QeGiMapperItemEntry : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMapperItemEntry)
public:
  enum PrimitiveType : std::int32_t { kShell = 0, kTriangles = 1, kPolygon = 2 };

  virtual const QeGiMapper* mapper() const = 0;
  virtual void setMapper(const QeGiMapper& mapper, const QeGeMatrix3d& fitTransform) = 0;
  virtual void setMapper(const QeGiMapper& mapper) = 0;
  virtual void setMapper(const QeGiMapper& mapper, const QeGiMapper& defaultMapper,
                         const QeGeMatrix3d& fitTransform) = 0;
  virtual void setMapper(const QeGiMapper& mapper, const QeGiMapper& defaultMapper) = 0;
  virtual const QeGeMatrix3d* inputTransform() const = 0;
  virtual void setInputTransform(const QeGeMatrix3d& m) = 0;
  virtual const QeGeMatrix3d* objectTransform() const = 0;
  virtual void setObjectTransform(const QeGeMatrix3d& m) = 0;
  virtual const QeGeMatrix3d* modelTransform() const = 0;
  virtual void setModelTransform(const QeGeMatrix3d& m) = 0;
  virtual const QeGeMatrix3d* objectBoxTransform() const = 0;
  // An empty box leaves the fit transform as it is.
  virtual void setObjectBox(const QeGeExtents3d& box) = 0;
  virtual void setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points) = 0;
  virtual void setObjectBoxTransform(const QeGeMatrix3d& m) = 0;
  virtual const QeGeMatrix3d* textureTransform() const = 0;
  virtual void setTextureTransform(const QeGeMatrix3d& m) = 0;
  virtual void update() = 0;
  // Type 0: `indices` is a shell face list of `indexCount` entries; 1: a
  // triangle list; 2: one polygon. Without indices the vertices are taken
  // in order (type 1: consecutive triangles).
  virtual void mapCoords(std::int32_t vertexCount, const QeGePoint3d* vertices, QeGePoint2d* texCoords,
                         std::int32_t indexCount, const std::int32_t* indices, std::int32_t primitiveType,
                         const QeGeVector3d* singleNormal, const QeGeVector3d* faceNormals,
                         const QeGeVector3d* vertexNormals, const void* unused = nullptr) = 0;
  virtual void mapTriangle(const QeGePoint3d* vertices, const QeGeVector3d& normal, QeGePoint2d* out) = 0;
  virtual void mapTriangle(const QeGePoint3d* vertices, QeGePoint2d* out) = 0;
  virtual bool hasDefaults() const = 0;
  virtual bool autoTransformsByObject() const = 0;
  virtual bool autoTransformsByModel() const = 0;
  virtual bool needsObjectGeometry() const = 0;
  virtual bool takesInputTransform() const = 0;
  virtual void setInputOrigin(const QeGePoint3d& origin) = 0;
  virtual void setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) = 0;
};
using QeGiMapperItemEntryPtr = QeSmartPtr<QeGiMapperItemEntry>;

class QeGiMapperItemEntryImpl : public QeGiMapperItemEntry {
public:
  void assignFrom(const QeRxObject* other) override;

  const QeGiMapper* mapper() const override { return &m_mapper; }
  void setMapper(const QeGiMapper& mapper, const QeGeMatrix3d& fitTransform) override;
  void setMapper(const QeGiMapper& mapper) override;
  void setMapper(const QeGiMapper& mapper, const QeGiMapper& defaultMapper, const QeGeMatrix3d& fitTransform) override;
  void setMapper(const QeGiMapper& mapper, const QeGiMapper& defaultMapper) override;
  const QeGeMatrix3d* inputTransform() const override { return &m_inputTransform; }
  void setInputTransform(const QeGeMatrix3d& m) override;
  const QeGeMatrix3d* objectTransform() const override { return &m_objectTransform; }
  void setObjectTransform(const QeGeMatrix3d& m) override;
  const QeGeMatrix3d* modelTransform() const override { return &m_fitTransform; }
  void setModelTransform(const QeGeMatrix3d& m) override { m_fitTransform = m; }
  const QeGeMatrix3d* objectBoxTransform() const override { return &m_fitTransform; }
  void setObjectBox(const QeGeExtents3d& box) override;
  void setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points) override;
  void setObjectBoxTransform(const QeGeMatrix3d& m) override { m_fitTransform = m; }
  const QeGeMatrix3d* textureTransform() const override { return &m_textureTransform; }
  void setTextureTransform(const QeGeMatrix3d& m) override { m_textureTransform = m; }
  void update() override;
  void mapCoords(std::int32_t vertexCount, const QeGePoint3d* vertices, QeGePoint2d* texCoords,
                 std::int32_t indexCount, const std::int32_t* indices, std::int32_t primitiveType,
                 const QeGeVector3d* singleNormal, const QeGeVector3d* faceNormals, const QeGeVector3d* vertexNormals,
                 const void* unused = nullptr) override;
  void mapTriangle(const QeGePoint3d* vertices, const QeGeVector3d& normal, QeGePoint2d* out) override;
  void mapTriangle(const QeGePoint3d* vertices, QeGePoint2d* out) override;
  bool hasDefaults() const override { return m_hasDefaults; }
  bool autoTransformsByObject() const override { return m_mapper.autoTransform == 2; }
  bool autoTransformsByModel() const override { return m_mapper.autoTransform == 4; }
  bool needsObjectGeometry() const override { return autoTransformsByObject() || takesInputTransform(); }
  bool takesInputTransform() const override {
    return !m_hasDefaults && m_mapper.autoTransform != 2 && m_mapper.autoTransform != 4;
  }
  void setInputOrigin(const QeGePoint3d& origin) override;
  void setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) override;

  const QeGeMatrix3d& entityTransform() const { return m_entityTransform; }
  const QeGeMatrix3d& vertexTransform() const { return m_vertexTransform; }

private:
  void validateVertexTransform();

  QeGiMapper m_mapper;
  QeGeMatrix3d m_inputTransform;
  QeGeMatrix3d m_objectTransform;
  QeGeMatrix3d m_fitTransform;
  QeGeMatrix3d m_textureTransform;
  QeGeMatrix3d m_entityTransform;
  QeGeMatrix3d m_vertexTransform;
  bool m_hasDefaults = false;
  bool m_vertexTransformValid = false;
};

// A new entry through the registered class.
QeGiMapperItemEntryPtr createMapperItemEntry();
