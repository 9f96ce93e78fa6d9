#pragma once
// The light distribution of a photometric web file: the file's vertical
// angles, its horizontal angles completed to the full circle by the
// symmetry they imply, and the candela values scaled so that the largest
// is 1. The file is text: a header, keyword lines, a TILT line (with tilt
// data in the file or in another file), then the photometric values.

#include <cstdint>
#include <vector>

#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbHostAppServices;
class QeGiGeometry;

// What one file holds, as read (dropped once the distribution is built).
struct QeIesFileRecord {
  QeString fileName;
  std::int32_t formatVersion = 0;  // 2 "IESNA:LM-63-1995", 1 "IESNA91", 0 other
  std::vector<QeString> keywordLines;
  QeString tiltValue;
  std::int32_t lampToLuminaireGeometry = 0;
  std::int32_t tiltCount = 0;
  std::vector<float> tiltAngles, tiltFactors;
  std::int32_t lampCount = 0;
  float lumensPerLamp = 0.0f, candelaMultiplier = 0.0f;
  std::int32_t verticalCount = 0, horizontalCount = 0;
  std::int32_t photometricType = 0, unitsType = 0;
  float width = 0.0f, length = 0.0f, height = 0.0f;
  float ballastFactor = 0.0f, futureUse = 0.0f, inputWatts = 0.0f;
  std::vector<float> verticalAngles, horizontalAngles;
  std::vector<std::vector<float>> candela;  // one row of nv per horizontal angle
};

// Parses the named file, found through the host (the photometric web kind).
// False for a file not found, a line too long, values missing, a count
// below 1 or larger than the text left, or no candela value above 0. A file
// found but not opened raises eQeCantOpenFile.
bool qedbParseIesFile(const QeString& fileName, QeDbHostAppServices* host, QeDbDatabase* database,
                      QeIesFileRecord& record);

struct QeDbLightWebData {
  // 0 none, 1 bilateral, 2 quadrant, 3 axial.
  enum Symmetry : std::int32_t { kNone = 0, kBilateral = 1, kQuadrant = 2, kAxial = 3 };

  std::vector<double> verticalAngles;
  std::vector<double> horizontalAngles;
  std::vector<std::vector<double>> candela;  // one row per horizontal angle
  double peakCandela = 0.0;
  std::int32_t photometricType = 0;
  std::int32_t symmetry = kNone;
  bool bilateral90To270 = false;

  // Parses the file and builds the distribution; false (nothing changed)
  // when the parse fails.
  bool load(const QeString& fileName, QeDbHostAppServices* host, QeDbDatabase* database);
  // Replaces the distribution; false (nothing changed) when no value is
  // above 0 or the rows do not match the angles.
  bool build(const std::vector<double>& vertical, const std::vector<double>& horizontal,
             const std::vector<std::vector<double>>& rows);
  // Draws the web, vertical angle 0 along +Z, each value times `scale`:
  // lines between neighbouring points, or with `subdivisions` of 2 or more
  // and at least three vertical angles, smoothed rings and meridians.
  void draw(QeGiGeometry& geometry, double scale, int subdivisions = 0) const;

private:
  void drawSmoothed(QeGiGeometry& geometry, double scale, int subdivisions) const;
};
