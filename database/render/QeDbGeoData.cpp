#include "database/render/QeDbGeoData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/render/QeDbRenderFiling.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kPairBytes = 32;     // two 2D points of raw doubles
constexpr int kTriangleBytes = 1;  // three bit-longs take at least six bits
const QeString kCivilBegin(u"CIVIL3D_DATA_BEGIN");
const QeString kCivilEnd(u"CIVIL3D_DATA_END");
constexpr std::size_t kDefinitionPiece = 250;

// Fixed notation with four decimals, whatever the locale.
std::string fixed4(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4);
  return std::string(buffer, result.ptr);
}

QeString geoRssOf(const QeGePoint3d& geographic) {
  return QeString::fromUtf8(("<georss:point>" + fixed4(geographic.y) + " " + fixed4(geographic.x) +
                             "</georss:point>").c_str());
}

void warn(QeDbFiler* filer, const QeString& text) {
  QeDbDatabase* db = filer ? filer->database() : nullptr;
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningText(text);
}

// Room for `count` elements, no more than the data left can hold.
template <class T>
void reserveBounded(std::vector<T>& items, std::int64_t count, std::int64_t bytesLeft, int minBytes) {
  if (count <= 0) return;
  if (bytesLeft >= 0) count = std::min<std::int64_t>(count, bytesLeft / minBytes + 1);
  items.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
}

// Pairs whose partner is missing are dropped, with the triangles that name
// them; said when anything went.
void keepCompletePairs(QeDbGeoDataImpl* g, QeDbFiler* filer) {
  if (g->sourcePoints.size() == g->targetPoints.size()) return;
  const std::size_t pairs = std::min(g->sourcePoints.size(), g->targetPoints.size());
  const std::size_t sources = g->sourcePoints.size(), targets = g->targetPoints.size();
  g->sourcePoints.resize(pairs);
  g->targetPoints.resize(pairs);
  const auto invalid = [pairs](const std::array<std::int32_t, 3>& t) {
    return std::any_of(t.begin(), t.end(), [pairs](std::int32_t i) { return i < 0 || std::size_t(i) >= pairs; });
  };
  g->triangles.erase(std::remove_if(g->triangles.begin(), g->triangles.end(), invalid), g->triangles.end());
  warn(filer, QeString::fromUtf8(("GEODATA: " + std::to_string(sources) + " source points and " +
                                  std::to_string(targets) + " target points; the mesh keeps " +
                                  std::to_string(pairs) + " pairs and " + std::to_string(g->triangles.size()) +
                                  " triangles")
                                     .c_str()));
}

// ---------------------------------------------------------------------------
// DXF reading: groups in any order up to the end of the subclass data.

void readTriangleGroup(QeDbGeoDataImpl* g, QeDbDxfFiler* filer, int code) {
  const std::int32_t index = filer->rdInt32();
  if (code == 97) {
    g->triangles.push_back({index, 0, 0});
  } else if (!g->triangles.empty()) {
    g->triangles.back()[code - 97] = index;
  }
}

// Groups both layouts read alike; false for another code.
bool readCommonGroup(QeDbGeoDataImpl* g, QeDbDxfFiler* filer, int code) {
  switch (code) {
    case 70: g->typeCode = filer->rdInt16(); return true;
    case 330: g->linkedObjectId = filer->rdObjectId(); return true;
    case 10: g->drawingPoint = filer->rdPoint3d(); return true;
    case 42: g->geographicPoint.z = filer->rdDouble(); return true;
    case 210: g->normal = filer->rdVector3d(); return true;
    case 302: filer->rdString(g->geoRssText); return true;
    case 305: filer->rdString(g->extraText1); return true;
    case 306: filer->rdString(g->extraText2); return true;
    case 307: filer->rdString(g->extraText3); return true;
    case 93: {
      const std::int32_t n = filer->rdInt32();
      reserveBounded(g->sourcePoints, n, filer->bytesRemaining(), 8);
      reserveBounded(g->targetPoints, n, filer->bytesRemaining(), 8);
      return true;
    }
    case 96: reserveBounded(g->triangles, filer->rdInt32(), filer->bytesRemaining(), 8); return true;
    case 97:
    case 98:
    case 99: readTriangleGroup(g, filer, code); return true;
    default: return false;
  }
}

void readNewerLayout(QeDbGeoDataImpl* g, QeDbDxfFiler* filer) {
  QeString pending;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    if (readCommonGroup(g, filer, code)) continue;
    switch (code) {
      case 11: g->geographicPoint = filer->rdPoint3d(); break;
      case 12: g->northVector = filer->rdVector2d(); break;
      case 13: g->sourcePoints.push_back(filer->rdPoint2d()); break;
      case 14: g->targetPoints.push_back(filer->rdPoint2d()); break;
      case 40: g->unitScale1 = filer->rdDouble(); break;
      case 41: g->unitScale2 = filer->rdDouble(); break;
      case 91: g->unitCode1 = filer->rdInt32(); break;
      case 92: g->unitCode2 = filer->rdInt32(); break;
      case 95: g->civilCode = filer->rdInt32(); break;
      case 141: g->civilFactor = filer->rdDouble(); break;
      case 294: g->civilFlag = filer->rdBool(); break;
      case 142: g->civilValue1 = filer->rdDouble(); break;
      case 143: g->civilValue2 = filer->rdDouble(); break;
      case 303: pending += filer->rdStringValue(); break;
      case 301:
        g->definitionText = pending + filer->rdStringValue();
        pending = QeString();
        break;
      default: break;
    }
  }
}

void readCivilBlock(QeDbGeoDataImpl* g, QeDbDxfFiler* filer) {
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    switch (code) {
      case 4: return;
      case 95: g->civilCode = filer->rdInt32(); break;
      case 141: g->civilFactor = filer->rdDouble(); break;
      case 294: g->civilFlag = filer->rdBool(); break;
      case 142: g->civilValue1 = filer->rdDouble(); break;
      case 143: g->civilValue2 = filer->rdDouble(); break;
      default: break;
    }
  }
}

// Files of this layout hold the latitude in 40 and the longitude in 41.
void readVersion1Layout(QeDbGeoDataImpl* g, QeDbDxfFiler* filer) {
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    if (readCommonGroup(g, filer, code)) continue;
    switch (code) {
      case 40: g->geographicPoint.y = filer->rdDouble(); break;
      case 41: g->geographicPoint.x = filer->rdDouble(); break;
      case 12: g->sourcePoints.push_back(filer->rdPoint2d()); break;
      case 13: g->targetPoints.push_back(filer->rdPoint2d()); break;
      case 46: g->unitScale1 = g->unitScale2 = filer->rdDouble(); break;
      case 91: g->unitCode1 = g->unitCode2 = filer->rdInt32(); break;
      case 52: g->northVector = QeDbGeoData::northFromAngle(filer->rdAngle()); break;
      case 301: filer->rdString(g->definitionText); break;
      case 3: readCivilBlock(g, filer); break;
      default: break;  // 11, 43 to 45, 303, 304: written for older readers only
    }
  }
}

// ---------------------------------------------------------------------------
// DXF writing

void writeTrianglesDxf(const QeDbGeoDataImpl* g, QeDbDxfFiler* filer) {
  filer->wrInt32(96, static_cast<std::int32_t>(g->triangles.size()));
  for (const auto& t : g->triangles) {
    filer->wrInt32(97, t[0]);
    filer->wrInt32(98, t[1]);
    filer->wrInt32(99, t[2]);
  }
}

void writePairsDxf(const QeDbGeoDataImpl* g, QeDbDxfFiler* filer, int sourceCode) {
  filer->wrInt32(93, static_cast<std::int32_t>(g->sourcePoints.size()));
  for (std::size_t i = 0; i < g->sourcePoints.size(); ++i) {
    filer->wrPoint2d(sourceCode, g->sourcePoints[i]);
    filer->wrPoint2d(sourceCode + 1, g->targetPoints[i]);
  }
}

void writeNewerLayoutDxf(const QeDbGeoDataImpl* g, QeDbDxfFiler* filer, std::int32_t objectVersion) {
  filer->wrInt32(90, objectVersion);
  filer->wrObjectId(330, g->linkedObjectId);
  filer->wrInt16(70, g->typeCode);
  filer->wrPoint3d(10, g->drawingPoint);
  filer->wrPoint3d(11, g->geographicPoint);
  filer->wrDouble(40, g->unitScale1);
  filer->wrInt32(91, g->unitCode1);
  filer->wrDouble(41, g->unitScale2);
  filer->wrInt32(92, g->unitCode2);
  filer->wrVector3d(210, g->normal);
  filer->wrVector2d(12, g->northVector);
  filer->wrInt32(95, g->civilCode);
  filer->wrDouble(141, g->civilFactor);
  filer->wrBool(294, g->civilFlag);
  filer->wrDouble(142, g->civilValue1);
  filer->wrDouble(143, g->civilValue2);
  const QeString& text = g->definitionText;
  const std::size_t length = static_cast<std::size_t>(text.length());
  if (objectVersion >= 3 && length > kDefinitionPiece) {
    std::size_t at = 0;
    for (; length - at > kDefinitionPiece; at += kDefinitionPiece)
      filer->wrString(303, text.mid(static_cast<int>(at), static_cast<int>(kDefinitionPiece)));
    filer->wrString(301, text.mid(static_cast<int>(at)));
  } else {
    filer->wrString(301, text);
  }
  filer->wrString(302, g->geoRssText);
  filer->wrString(305, g->extraText1);
  filer->wrString(306, g->extraText2);
  filer->wrString(307, g->extraText3);
  writePairsDxf(g, filer, 13);
  writeTrianglesDxf(g, filer);
}

void writeVersion1LayoutDxf(const QeDbGeoDataImpl* g, QeDbDxfFiler* filer) {
  const double north = QeDbGeoData::northAngle(g->northVector);
  const QeGePoint2d location(g->geographicPoint.x, g->geographicPoint.y);
  filer->wrInt32(90, 1);
  filer->wrInt16(70, g->typeCode);
  filer->wrObjectId(330, g->linkedObjectId);
  filer->wrDouble(40, g->geographicPoint.y);
  filer->wrDouble(41, g->geographicPoint.x);
  filer->wrDouble(42, g->geographicPoint.z);
  filer->wrInt32(91, g->unitCode1);
  filer->wrPoint3d(10, g->drawingPoint);
  filer->wrPoint3d(11, QeGePoint3d(0.0, 0.0, 0.0));
  filer->wrVector3d(210, g->normal);
  filer->wrAngle(52, north);
  for (int code : {43, 44, 45}) filer->wrDouble(code, 1.0);
  filer->wrString(301, g->definitionText);
  filer->wrString(302, g->geoRssText);
  filer->wrDouble(46, g->unitScale1);
  filer->wrString(303, QeString());
  filer->wrString(304, QeString());
  filer->wrString(305, g->extraText1);
  filer->wrString(306, g->extraText2);
  filer->wrString(307, g->extraText3);
  writePairsDxf(g, filer, 12);
  writeTrianglesDxf(g, filer);
  filer->wrString(3, kCivilBegin);
  filer->wrBool(292, false);
  filer->wrPoint2d(14, location);
  filer->wrPoint2d(15, location);
  filer->wrInt32(93, 0);
  filer->wrInt32(94, 0);
  filer->wrBool(293, false);
  filer->wrPoint2d(16, QeGePoint2d(0.0, 0.0));
  filer->wrPoint2d(17, QeGePoint2d(0.0, 0.0));
  filer->wrAngle(54, north);
  filer->wrDouble(140, north);
  filer->wrInt32(95, g->civilCode);
  filer->wrDouble(141, g->civilFactor);
  filer->wrBool(294, g->civilFlag);
  filer->wrDouble(142, g->civilValue1);
  filer->wrDouble(143, g->civilValue2);
  filer->wrString(4, kCivilEnd);
}

// ---------------------------------------------------------------------------
// DWG

void readMeshDwg(QeDbGeoDataImpl* g, QeDbDwgFiler* filer) {
  const int pairs = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), kPairBytes);
  g->sourcePoints.resize(static_cast<std::size_t>(pairs));
  g->targetPoints.resize(static_cast<std::size_t>(pairs));
  for (int i = 0; i < pairs; ++i) {
    g->sourcePoints[i] = filer->rdPoint2d();
    g->targetPoints[i] = filer->rdPoint2d();
  }
  const int triangles = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), kTriangleBytes);
  g->triangles.clear();
  g->triangles.reserve(static_cast<std::size_t>(triangles));
  for (int i = 0; i < triangles; ++i) {
    std::array<std::int32_t, 3> t{};
    for (std::int32_t& index : t) index = filer->rdInt32();
    g->triangles.push_back(t);
  }
}

void writeMeshDwg(const QeDbGeoDataImpl* g, QeDbDwgFiler* filer) {
  filer->wrInt32(static_cast<std::int32_t>(g->sourcePoints.size()));
  for (std::size_t i = 0; i < g->sourcePoints.size(); ++i) {
    filer->wrPoint2d(g->sourcePoints[i]);
    filer->wrPoint2d(g->targetPoints[i]);
  }
  filer->wrInt32(static_cast<std::int32_t>(g->triangles.size()));
  for (const auto& t : g->triangles)
    for (std::int32_t index : t) filer->wrInt32(index);
}

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbGeoData, QeDbObject, u"AcDbGeoData", (qedbMakeWithImpl<QeDbGeoData, QeDbGeoDataImpl>), 27, 45, 0xFFF, u"GEODATA",
                        u"ObjectDBX Classes", 0x80)

QeDbGeoDataImpl::QeDbGeoDataImpl() : geoRssText(geoRssOf(geographicPoint)) {}

QeDbGeoData::QeDbGeoData(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbGeoData> QeDbGeoData::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbGeoData>();
}

std::int32_t QeDbGeoData::objectVersionFor(int dwgVersion) {
  if (dwgVersion <= QeDbVersion::kAC1021) return 1;
  return dwgVersion > QeDbVersion::kAC1024 ? 3 : 2;
}

double QeDbGeoData::northAngle(const QeGeVector2d& north) {
  const double length = north.length();
  if (length == 0.0) return 0.0;
  return std::acos(std::clamp(north.y / length, -1.0, 1.0));
}

QeGeVector2d QeDbGeoData::northFromAngle(double radians) {
  // (0, 1) turned clockwise by the angle.
  return QeGeVector2d(std::sin(radians), std::cos(radians));
}

void QeDbGeoData::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  QeDbGeoDataImpl* g = geoImpl();
  const std::int32_t objectVersion = filer->rdInt32();
  g->linkedObjectId = filer->rdSoftPointerId();
  g->typeCode = filer->rdInt16();
  if (objectVersion < 1 || objectVersion > 3) throw QeError(eQeMakeMeProxy);
  if (objectVersion == 1) {
    g->geographicPoint = filer->rdPoint3d();
    g->unitCode1 = g->unitCode2 = filer->rdInt32();
    g->drawingPoint = filer->rdPoint3d();
    filer->rdPoint3d();
    g->normal = filer->rdVector3d();
    g->northVector = northFromAngle(filer->rdDouble());
    filer->rdPoint3d();
    g->definitionText = filer->rdString();
    g->geoRssText = filer->rdString();
    g->unitScale1 = g->unitScale2 = filer->rdDouble();
    filer->rdString();
    filer->rdString();
  } else {
    g->drawingPoint = filer->rdPoint3d();
    g->geographicPoint = filer->rdPoint3d();
    g->unitScale1 = filer->rdDouble();
    g->unitCode1 = filer->rdInt32();
    g->unitScale2 = filer->rdDouble();
    g->unitCode2 = filer->rdInt32();
    g->normal = filer->rdVector3d();
    g->northVector = filer->rdVector2d();
    g->civilCode = filer->rdInt32();
    g->civilFactor = filer->rdDouble();
    g->civilFlag = filer->rdBool();
    g->civilValue1 = filer->rdDouble();
    g->civilValue2 = filer->rdDouble();
    g->definitionText = filer->rdString();
    g->geoRssText = filer->rdString();
  }
  g->extraText1 = filer->rdString();
  g->extraText2 = filer->rdString();
  g->extraText3 = filer->rdString();
  readMeshDwg(g, filer);
  if (objectVersion == 1 && filer->rdBool()) {
    filer->rdBool();
    filer->rdPoint2d();
    filer->rdPoint2d();
    filer->rdInt32();
    filer->rdInt32();
    filer->rdPoint2d();
    filer->rdPoint2d();
    filer->rdBool();
    filer->rdDouble();
    filer->rdDouble();
    g->civilCode = filer->rdInt32();
    g->civilFactor = filer->rdDouble();
    g->civilFlag = filer->rdBool();
    g->civilValue1 = filer->rdDouble();
    g->civilValue2 = filer->rdDouble();
  }
}

void QeDbGeoData::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  const QeDbGeoDataImpl* g = geoImpl();
  const std::int32_t objectVersion = objectVersionFor(filer->dwgVersion());
  filer->wrInt32(objectVersion);
  filer->wrSoftPointerId(g->linkedObjectId);
  filer->wrInt16(g->typeCode);
  const double north = northAngle(g->northVector);
  if (objectVersion == 1) {
    filer->wrPoint3d(g->geographicPoint);
    filer->wrInt32(g->unitCode1);
    filer->wrPoint3d(g->drawingPoint);
    filer->wrPoint3d(QeGePoint3d(0.0, 0.0, 0.0));
    filer->wrVector3d(g->normal);
    filer->wrDouble(north);
    filer->wrPoint3d(QeGePoint3d(1.0, 1.0, 1.0));
    filer->wrString(g->definitionText);
    filer->wrString(g->geoRssText);
    filer->wrDouble(g->unitScale1);
    filer->wrString(QeString());
    filer->wrString(QeString());
  } else {
    filer->wrPoint3d(g->drawingPoint);
    filer->wrPoint3d(g->geographicPoint);
    filer->wrDouble(g->unitScale1);
    filer->wrInt32(g->unitCode1);
    filer->wrDouble(g->unitScale2);
    filer->wrInt32(g->unitCode2);
    filer->wrVector3d(g->normal);
    filer->wrVector2d(g->northVector);
    filer->wrInt32(g->civilCode);
    filer->wrDouble(g->civilFactor);
    filer->wrBool(g->civilFlag);
    filer->wrDouble(g->civilValue1);
    filer->wrDouble(g->civilValue2);
    filer->wrString(g->definitionText);
    filer->wrString(g->geoRssText);
  }
  filer->wrString(g->extraText1);
  filer->wrString(g->extraText2);
  filer->wrString(g->extraText3);
  writeMeshDwg(g, filer);
  if (objectVersion != 1) return;
  const QeGePoint2d location(g->geographicPoint.y, g->geographicPoint.x);
  filer->wrBool(true);
  filer->wrBool(false);
  filer->wrPoint2d(location);
  filer->wrPoint2d(location);
  filer->wrInt32(0);
  filer->wrInt32(0);
  filer->wrPoint2d(QeGePoint2d(0.0, 0.0));
  filer->wrPoint2d(QeGePoint2d(0.0, 0.0));
  filer->wrBool(false);
  filer->wrDouble(north * 180.0 / kPi);
  filer->wrDouble(north);
  filer->wrInt32(g->civilCode);
  filer->wrDouble(g->civilFactor);
  filer->wrBool(g->civilFlag);
  filer->wrDouble(g->civilValue1);
  filer->wrDouble(g->civilValue2);
}

int QeDbGeoData::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbGeoData"))) return eQeMakeMeProxy;
  QeDbGeoDataImpl* g = geoImpl();
  g->sourcePoints.clear();
  g->targetPoints.clear();
  g->triangles.clear();
  if (filer->atSubclassDataEnd() || filer->atEOF() || filer->nextItem() != 90) return eQeInvalidGroupCode;
  const std::int32_t objectVersion = filer->rdInt32();
  if (objectVersion == 1) {
    readVersion1Layout(g, filer);
  } else if (objectVersion == 2 || objectVersion == 3) {
    readNewerLayout(g, filer);
  } else {
    return eQeMakeMeProxy;
  }
  keepCompletePairs(g, filer);
  return 0;
}

void QeDbGeoData::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbGeoData"));
  const std::int32_t objectVersion = objectVersionFor(filer->dwgVersion());
  if (objectVersion == 1) writeVersion1LayoutDxf(geoImpl(), filer);
  else writeNewerLayoutDxf(geoImpl(), filer, objectVersion);
}

void qedbGeoDataInitClasses() {
  if (!QeDbGeoData::desc()) QeDbGeoData::rxInit();
}

void qedbGeoDataUninitClasses() {
  if (QeDbGeoData::desc()) QeDbGeoData::rxUninit();
}
