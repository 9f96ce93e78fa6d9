#pragma once
// Field-list helpers for data embedded in subtypes: definitions written as
// their keyword and fields, laws, B-spline curves and counted lists. Each
// reads through a FieldIn and writes through a FieldOut.

#include <memory>
#include <vector>

#include "modeler/acis/AcisBSpline.h"
#include "modeler/acis/AcisEntity.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisLaw.h"

namespace ACIS {

// A curve or surface definition by name; nothing held writes the empty one.
template <class W> void curveDef(W& w, File* file, std::unique_ptr<CurveDef>& def) {
  if constexpr (W::reading) {
    def.reset();
    def = createCurveDef(file, w.in());
  } else if constexpr (!W::restoring) {
    if (!def) def = std::make_unique<Null_curveDef>(file);
    writeCurveDef(*def, w.out());
  }
}

template <class W> void surfaceDef(W& w, File* file, std::unique_ptr<SurfaceDef>& def) {
  if constexpr (W::reading) {
    def.reset();
    def = createSurfaceDef(file, w.in());
  } else if constexpr (!W::restoring) {
    if (!def) def = std::make_unique<Null_surfaceDef>(file);
    writeSurfaceDef(*def, w.out());
  }
}

template <class W> void law(W& w, File* file, LawDef& def) {
  def.setFile(file);
  if constexpr (W::reading) def.read(w.in());
  else if constexpr (!W::restoring) def.write(w.out());
}

template <class W, class Curve> void bspline(W& w, Curve& c) {
  if constexpr (W::reading) c.read(w.in());
  else if constexpr (!W::restoring) c.write(w.out());
}

// Any object with read and write of a stream.
template <class W, class T> void object(W& w, T& t) {
  if constexpr (W::reading) t.read(w.in());
  else if constexpr (!W::restoring) t.write(w.out());
}

// A count, bounded on reading by the bytes left at itemBytes an item.
template <class W> int countField(W& w, std::size_t current, std::size_t itemBytes) {
  int n = int(current);
  w.integer(n);
  if constexpr (W::reading) n = w.count(n, itemBytes);
  return n;
}

// A counted list of doubles.
template <class W> void doubles(W& w, std::vector<double>& values) {
  const int n = countField(w, values.size(), 2);
  if constexpr (W::reading) values.assign(std::size_t(n), 0.0);
  for (double& v : values) w.real(v);
}

} // namespace ACIS

// Read and write of a definition or kept record through its field list.
#define ACIS_DEF_IO_PLAIN                                                                          \
  void read(AUXStreamIn& in) override {                                                            \
    FieldIn w(in);                                                                                 \
    fields(w);                                                                                     \
  }                                                                                                \
  void write(AUXStreamOut& out) override {                                                         \
    FieldOut w(out);                                                                               \
    fields(w);                                                                                     \
  }
