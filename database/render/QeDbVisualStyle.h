#pragma once
// A named visual style of a drawing, kept in "ACAD_VISUALSTYLE": the
// graphics visual style (type and the 58 properties with their
// operations), a description, whether the system keeps it for itself, and
// two values only older formats carry. Every database holds the 24
// standard styles; drawings of older versions keep the newer properties in
// round-trip records that the load takes back.

#include <cstdint>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbDrawable.h"
#include "graphics/gi/QeGiVisualStyle.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDictionary;
class QeDbDescribedFields;

class QeDbVisualStyleImpl : public QeDbObjectImpl {
public:
  // Older files: the saved-by marker up to version 25, the newer
  // properties and the operations as round-trip items for 22 to 29, and
  // for 21 and older a proxy (or nothing without the round-trip setting).
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  QeStaticRxObject<QeGiVisualStyleImpl> style;
  QeString description;
  bool internalUse = false;
  double legacyReal = 0.0;
  std::int16_t formatRevision = 3;
};

class QeDbVisualStyle : public QeDbObject, public QeDbDrawable {
  QE_RX_DECLARE_MEMBERS(QeDbVisualStyle)
public:
  // A view's visual-style properties learn the style's id from its traits.
  QeOpaqueId drawableId() const override { return objectId(); }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;

  static QeSmartPtr<QeDbVisualStyle> createObject();
  QeDbVisualStyleImpl* styleImpl() const { return static_cast<QeDbVisualStyleImpl*>(impl()); }

  QeString description() const;
  void setDescription(const QeString& text);
  std::int32_t type() const;
  // Configures the preset of the type.
  void setType(std::int32_t type);
  bool isInternalUseOnly() const;
  void setInternal(bool on);
  // The graphics style, for reading.
  const QeGiVisualStyle& visualStyle() const;
  // Its face and edge parts, for reading; the setters copy a part in.
  const QeGiFaceStyle& faceStyle() const;
  const QeGiEdgeStyle& edgeStyle() const;
  void setFaceStyle(const QeGiFaceStyle& style);
  void setEdgeStyle(const QeGiEdgeStyle& style);
  void setDisplayStyle(const QeGiDisplayStyle& style);
  // A copy of another style's type, values and operations.
  void setVisualStyle(const QeGiVisualStyle& style);

  // The class's description, which its row hangs on it.
  static const QeDbDescribedFields& fields();

protected:
  explicit QeDbVisualStyle(QeDbObjectImpl* impl);
};

// Creates "ACAD_VISUALSTYLE" when missing and adds every standard style
// missing from it. Names match by lowering ASCII letters; names of 24
// characters or more, or with characters above 127, never match.
void qedbEnsureStandardVisualStyles(QeDbDatabase* db);
// The same for the resident dictionary given, open for write.
void qedbAddStandardVisualStyles(QeDbDictionary* dictionary);
// The preset index of a standard name, -1 for any other.
int qedbStandardVisualStyleIndex(const QeString& name);

// Whether the restore of a style just read can neither fail nor warn: the
// "ACAD" list it decodes and the round-trip record it walks read whole.
// Opens what the restore opens first (the extension dictionary and the
// record), so that what reading them says comes where the restore says it.
bool qedbVisualStyleRestoreIsQuiet(QeDbObject* object, int version);

void qedbRenderInitClasses();
void qedbRenderUninitClasses();
