#pragma once
// Walks the vertices of a primitive for the texture mapper, whatever its
// shape: a plain run, one indexed polygon, an indexed triangle list or a
// shell face list. Each hands out the current vertex, its normal and the
// place of its texture coordinate. Small stack objects over the caller's
// arrays; they own nothing.

#include <cstdint>

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeGiMappingIterator {
public:
  virtual bool next() = 0;
  virtual void prev() = 0;
  virtual bool done() const = 0;
  virtual void start() = 0;
  virtual const QeGePoint3d* vertex() const = 0;
  virtual const QeGeVector3d* normal() const = 0;
  virtual QeGePoint2d* texCoord() const = 0;
  virtual bool walksFaces() const = 0;
  virtual void setNormals(const QeGeVector3d* single, const QeGeVector3d* faceNormals,
                          const QeGeVector3d* vertexNormals) = 0;
  virtual std::int32_t vertexCount() const = 0;
  virtual std::int32_t vertexIndex() const = 0;
  virtual void reset(std::int32_t vertexCount, const QeGePoint3d* vertices, QeGePoint2d* texCoords,
                     std::int32_t indexCount, const std::int32_t* indices) = 0;

protected:
  ~QeGiMappingIterator() = default;
};

class QeGiMappingIteratorSimple final : public QeGiMappingIterator {
public:
  std::int32_t count = 0;
  std::int32_t i = 0;
  const QeGePoint3d* vertices = nullptr;
  QeGePoint2d* texCoords = nullptr;
  const QeGeVector3d* singleNormal = nullptr;
  const QeGeVector3d* vertexNormals = nullptr;

  bool next() override { return ++i < count; }
  void prev() override { --i; }
  bool done() const override { return i >= count; }
  void start() override { i = 0; }
  const QeGePoint3d* vertex() const override { return vertices + i; }
  const QeGeVector3d* normal() const override { return vertexNormals ? vertexNormals + i : singleNormal; }
  QeGePoint2d* texCoord() const override { return texCoords + i; }
  bool walksFaces() const override { return false; }
  void setNormals(const QeGeVector3d* single, const QeGeVector3d*, const QeGeVector3d* perVertex) override {
    singleNormal = single;
    vertexNormals = perVertex;
  }
  std::int32_t vertexCount() const override { return count; }
  std::int32_t vertexIndex() const override { return i; }
  void reset(std::int32_t n, const QeGePoint3d* v, QeGePoint2d* t, std::int32_t, const std::int32_t*) override {
    count = n;
    vertices = v;
    texCoords = t;
    start();
  }
};

// What the iterators over an index list share.
class QeGiMappingIteratorIndexed : public QeGiMappingIterator {
public:
  bool done() const override { return m_i >= m_indexCount; }
  const QeGePoint3d* vertex() const override { return m_vertices + vertexIndex(); }
  QeGePoint2d* texCoord() const override { return m_texCoords + vertexIndex(); }
  std::int32_t vertexCount() const override { return m_indexCount; }
  std::int32_t vertexIndex() const override { return m_indices[m_i]; }
  void reset(std::int32_t, const QeGePoint3d* v, QeGePoint2d* t, std::int32_t n, const std::int32_t* idx) override {
    m_vertices = v;
    m_texCoords = t;
    m_indexCount = n;
    m_indices = idx;
    start();
  }

protected:
  QeGiMappingIteratorIndexed(const QeGePoint3d* v, QeGePoint2d* t, std::int32_t n, const std::int32_t* idx)
      : m_vertices(v), m_texCoords(t), m_indexCount(n), m_indices(idx) {}
  ~QeGiMappingIteratorIndexed() = default;

  const QeGePoint3d* m_vertices;
  QeGePoint2d* m_texCoords;
  std::int32_t m_indexCount;
  const std::int32_t* m_indices;
  std::int32_t m_i = 0;
  const QeGeVector3d* m_singleNormal = nullptr;
  const QeGeVector3d* m_vertexNormals = nullptr;
};

class QeGiMappingIteratorPoly final : public QeGiMappingIteratorIndexed {
public:
  QeGiMappingIteratorPoly(const QeGePoint3d* v, QeGePoint2d* t, std::int32_t n, const std::int32_t* idx)
      : QeGiMappingIteratorIndexed(v, t, n, idx) {}
  bool next() override { return ++m_i < m_indexCount; }
  void prev() override { --m_i; }
  void start() override { m_i = 0; }
  const QeGeVector3d* normal() const override {
    return m_vertexNormals ? m_vertexNormals + vertexIndex() : m_singleNormal;
  }
  bool walksFaces() const override { return false; }
  void setNormals(const QeGeVector3d* single, const QeGeVector3d*, const QeGeVector3d* perVertex) override {
    m_singleNormal = single;
    m_vertexNormals = perVertex;
  }
};

class QeGiMappingIteratorTri final : public QeGiMappingIteratorIndexed {
public:
  QeGiMappingIteratorTri(const QeGePoint3d* v, QeGePoint2d* t, std::int32_t n, const std::int32_t* idx)
      : QeGiMappingIteratorIndexed(v, t, n, idx) {}
  bool next() override;
  void prev() override;
  void start() override { m_i = m_corner = m_triangle = 0; }
  const QeGeVector3d* normal() const override;
  bool walksFaces() const override { return true; }
  void setNormals(const QeGeVector3d* single, const QeGeVector3d* perFace, const QeGeVector3d* perVertex) override {
    m_singleNormal = single;
    m_faceNormals = perFace;
    m_vertexNormals = perVertex;
  }
  std::int32_t faceNumber() const { return m_triangle; }

private:
  std::int32_t m_corner = 0;
  std::int32_t m_triangle = 0;
  const QeGeVector3d* m_faceNormals = nullptr;
};

// Holes are walked like outer loops. An empty face list is done at once,
// and faces of count 0 are stepped over.
class QeGiMappingIteratorShell final : public QeGiMappingIterator {
public:
  QeGiMappingIteratorShell(const QeGePoint3d* v, QeGePoint2d* t, std::int32_t listLength, const std::int32_t* list)
      : m_vertices(v), m_texCoords(t), m_listLength(listLength), m_list(list) {
    start();
  }
  bool next() override;
  void prev() override;
  bool done() const override { return m_position >= m_listLength; }
  void start() override;
  const QeGePoint3d* vertex() const override { return m_vertices + vertexIndex(); }
  const QeGeVector3d* normal() const override;
  QeGePoint2d* texCoord() const override { return m_texCoords + vertexIndex(); }
  bool walksFaces() const override { return true; }
  void setNormals(const QeGeVector3d* single, const QeGeVector3d* perFace, const QeGeVector3d* perVertex) override {
    m_singleNormal = single;
    m_faceNormals = perFace;
    m_vertexNormals = perVertex;
  }
  std::int32_t vertexCount() const override;
  std::int32_t vertexIndex() const override { return m_list[m_position]; }
  std::int32_t faceNumber() const { return m_face; }
  void reset(std::int32_t, const QeGePoint3d* v, QeGePoint2d* t, std::int32_t n, const std::int32_t* list) override {
    m_vertices = v;
    m_texCoords = t;
    m_listLength = n;
    m_list = list;
    start();
  }

private:
  // From the count at `countAt`, onto the first index of the first face
  // with vertices (or past the list).
  void enterFace(std::int32_t countAt);

  const QeGePoint3d* m_vertices;
  QeGePoint2d* m_texCoords;
  std::int32_t m_listLength;
  const std::int32_t* m_list;
  std::int32_t m_position = 0;
  std::int32_t m_face = 0;
  std::int32_t m_faceSize = 0;
  std::int32_t m_inFace = 0;
  const QeGeVector3d* m_singleNormal = nullptr;
  const QeGeVector3d* m_faceNormals = nullptr;
  const QeGeVector3d* m_vertexNormals = nullptr;
};
