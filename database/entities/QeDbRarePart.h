#pragma once
// Values few objects of a class set, kept out of line: nothing while all of
// them hold their defaults. The field walks file members through pointers,
// so a walk makes the part to file it and its last step lets it go again
// where all it holds is default; a spare part per thread keeps a load of
// many objects from allocating for each.

#include <bit>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeVector3d.h"

// Bit for bit: a -0.0 read stays -0.0 and is no default.
inline bool qedbRareSame(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool qedbRareSame(const QeGeVector3d& a, const QeGeVector3d& b) {
  return qedbRareSame(a.x, b.x) && qedbRareSame(a.y, b.y) && qedbRareSame(a.z, b.z);
}
inline bool qedbRareSame(const QeGePoint2d& a, const QeGePoint2d& b) {
  return qedbRareSame(a.x, b.x) && qedbRareSame(a.y, b.y);
}

// `T` made by its default constructor holds the defaults and answers
// isDefault().
template <class T>
class QeDbRarePart {
public:
  // The values, or the defaults where there is no part.
  const T& get() const { return m_part ? *m_part : defaults(); }
  bool has() const { return m_part != nullptr; }
  // The part, made (at the defaults) when there is none.
  T& forWrite() {
    if (!m_part) {
      std::unique_ptr<T>& spare = spareOfThread();
      if (spare) {
        m_part = std::move(spare);
        *m_part = T();
      } else {
        m_part = std::make_unique<T>();
      }
    }
    return *m_part;
  }
  // A default set where there is no part makes none, and one set back
  // leaves none once all the part holds is default.
  template <class M>
  void set(M T::*member, const std::type_identity_t<M>& value) {
    const bool isDefault = qedbRareSame(defaults().*member, value);
    if (!m_part && isDefault) return;
    forWrite().*member = value;
    if (isDefault) dropIfDefault();
  }
  void dropIfDefault() {
    if (!m_part || !m_part->isDefault()) return;
    std::unique_ptr<T>& spare = spareOfThread();
    if (!spare) spare = std::move(m_part);
    m_part.reset();
  }
  void copyFrom(const QeDbRarePart& other) {
    if (other.m_part)
      forWrite() = *other.m_part;
    else
      m_part.reset();
  }
  static const T& defaults() {
    static const T values{};
    return values;
  }

private:
  static std::unique_ptr<T>& spareOfThread() {
    thread_local std::unique_ptr<T> spare;
    return spare;
  }
  std::unique_ptr<T> m_part;
};
