#include "graphics/gi/material/QeGiMappingIterator.h"

#include <cstdlib>

namespace {

// The vertices a loop count announces, bounded by the entries after it.
std::int32_t loopSize(const std::int32_t* list, std::int32_t length, std::int32_t countAt) {
  const std::int64_t count = std::llabs(static_cast<std::int64_t>(list[countAt]));
  const std::int64_t left = std::int64_t(length) - countAt - 1;
  return static_cast<std::int32_t>(count < left ? count : left);
}

}  // namespace

bool QeGiMappingIteratorTri::next() {
  ++m_i;
  if (++m_corner > 2) {
    m_corner = 0;
    ++m_triangle;
  }
  return m_i < m_indexCount;
}

void QeGiMappingIteratorTri::prev() {
  --m_i;
  if (m_corner > 0) {
    --m_corner;
  } else {
    --m_triangle;
    m_corner = 2;
  }
}

const QeGeVector3d* QeGiMappingIteratorTri::normal() const {
  if (m_vertexNormals) return m_vertexNormals + vertexIndex();
  if (m_faceNormals) return m_faceNormals + m_triangle;
  return m_singleNormal;
}

void QeGiMappingIteratorShell::enterFace(std::int32_t countAt) {
  while (countAt < m_listLength) {
    m_faceSize = loopSize(m_list, m_listLength, countAt);
    if (m_faceSize > 0) break;
    // A loop without vertices: nothing to visit in it.
    countAt += 1;
    ++m_face;
  }
  m_inFace = 0;
  m_position = countAt < m_listLength ? countAt + 1 : m_listLength;
}

void QeGiMappingIteratorShell::start() {
  m_face = 0;
  m_faceSize = 0;
  enterFace(0);
}

bool QeGiMappingIteratorShell::next() {
  ++m_inFace;
  ++m_position;
  if (m_inFace >= m_faceSize) {
    ++m_face;
    enterFace(m_position);
  }
  return m_position < m_listLength;
}

void QeGiMappingIteratorShell::prev() {
  if (m_inFace > 0) {
    --m_inFace;
    --m_position;
    return;
  }
  // The last vertex of the loop before this one that has vertices.
  const std::int32_t here = m_position - 1;
  std::int32_t found = -1, foundFace = 0, foundSize = 0;
  std::int32_t face = 0;
  for (std::int32_t at = 0; at < here && at < m_listLength; ++face) {
    const std::int32_t size = loopSize(m_list, m_listLength, at);
    if (size > 0) {
      found = at;
      foundFace = face;
      foundSize = size;
    }
    at += size + 1;
  }
  if (found < 0) return;
  m_face = foundFace;
  m_faceSize = foundSize;
  m_inFace = foundSize - 1;
  m_position = found + foundSize;
}

const QeGeVector3d* QeGiMappingIteratorShell::normal() const {
  if (m_vertexNormals) return m_vertexNormals + vertexIndex();
  if (m_faceNormals) return m_faceNormals + m_face;
  return m_singleNormal;
}

std::int32_t QeGiMappingIteratorShell::vertexCount() const {
  std::int32_t total = 0;
  for (std::int32_t at = 0; at < m_listLength;) {
    const std::int32_t size = loopSize(m_list, m_listLength, at);
    total += size;
    at += size + 1;
  }
  return total;
}
