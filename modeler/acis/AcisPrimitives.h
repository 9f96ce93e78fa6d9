#pragma once
// Primitive solids: each is the text of a version-700 model, records in the
// order a breadth-first walk from the body meets them, filled with its sizes
// and read into the file like any model.
//
// Every builder answers 0, or 5 when a size is refused (not positive, not
// finite, or a torus of no known form) or the text does not read; the file
// is left empty then, never half built.

#include <string>

namespace ACIS {

class File;

// The box [-x/2, x/2] x [-y/2, y/2] x [-z/2, z/2].
int buildBox(File& file, double x, double y, double z);
// Along Z from -h/2 to h/2, elliptical sections with the major axis on X;
// a top radius at or below 1e-6 ends in an apex.
int buildFrustum(File& file, double height, double baseMajor, double baseMinor, double topMajor);
int buildSphere(File& file, double radius);
int buildTorus(File& file, double major, double minor);
// The box cut by the plane through its top edge at x = -x/2 and its bottom
// edge at x = x/2.
int buildWedge(File& file, double x, double y, double z);

// Reads a model's text with the single-body limit; false (file empty) when
// it does not read.
bool readTemplateText(File& file, const std::string& text);

// 17 significant digits, as the texts carry them.
std::string formatNumber(double value);

} // namespace ACIS
