#pragma once
// What multiline text needs of annotation scaling: the per-scale data of a
// text (its own location, direction, attachment, width, defined height and
// columns, and the scale it belongs to) and how a text finds the data of
// the current scale and the default data. The annotation-scale code
// installs the finder; without it no text has per-scale data and every
// accessor answers the entity's own fields.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbMText;

class QeDbMTextObjectContextData {
public:
  virtual ~QeDbMTextObjectContextData() = default;
  // Whether this is the data of the collection's default scale.
  virtual bool isDefault() const = 0;
  // The scale factor of the context's scale; 0 on success.
  virtual int getScale(double& scale) const = 0;

  virtual QeGePoint3d location() const = 0;
  virtual void setLocation(const QeGePoint3d& location) = 0;
  virtual QeGeVector3d direction() const = 0;
  virtual void setDirection(const QeGeVector3d& direction) = 0;
  virtual int attachment() const = 0;
  virtual void setAttachment(int attachment) = 0;
  virtual double width() const = 0;
  virtual void setWidth(double width) = 0;
  virtual double definedHeight() const = 0;
  virtual void setDefinedHeight(double height) = 0;
  virtual int columnType() const = 0;
  virtual void setColumnType(int type) = 0;
  virtual int columnCount() const = 0;
  virtual void setColumnCount(int count) = 0;
  virtual double columnWidth() const = 0;
  virtual void setColumnWidth(double width) = 0;
  virtual double columnGutter() const = 0;
  virtual void setColumnGutter(double gutter) = 0;
  virtual bool columnAutoHeight() const = 0;
  virtual void setColumnAutoHeight(bool on) = 0;
  virtual bool columnFlowReversed() const = 0;
  virtual void setColumnFlowReversed(bool on) = 0;
  virtual double columnHeight(int index) const = 0;
  virtual void setColumnHeight(int index, double height) = 0;
};

// The data of the database's current annotation scale ("ACDB_ANNOTATIONSCALES")
// and the collection's default data; null when the text has none. The
// objects belong to the text's context data.
struct QeDbMTextContextFinder {
  QeDbMTextObjectContextData* (*current)(const QeDbMText* text) = nullptr;
  QeDbMTextObjectContextData* (*defaultData)(const QeDbMText* text) = nullptr;
};
void qedbSetMTextContextFinder(const QeDbMTextContextFinder& finder);
const QeDbMTextContextFinder& qedbMTextContextFinder();

// The current scale's data when it is not the default one (the accessors'
// rule); null otherwise.
QeDbMTextObjectContextData* qedbMTextScaledContext(const QeDbMText* text);
// The current scale's data, default or not (null without).
QeDbMTextObjectContextData* qedbMTextCurrentContext(const QeDbMText* text);
