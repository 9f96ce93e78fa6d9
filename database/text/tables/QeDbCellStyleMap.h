#pragma once
// A list of cell styles on its own ("CELLSTYLEMAP"): where a table style
// keeps its cell styles for file versions that have no place for them.

#include <vector>

#include "database/core/QeDbObject.h"
#include "database/text/tables/QeCellStyle.h"

struct QeDbFieldStepList;

class QeDbCellStyleMapImpl : public QeDbObjectImpl {
public:
  std::vector<QeCellStyle> cellStyles;
};

class QeDbCellStyleMap : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbCellStyleMap)
public:
  ~QeDbCellStyleMap() override;
  static QeSmartPtr<QeDbCellStyleMap> createObject();

  QeDbCellStyleMapImpl* mapImpl() const { return static_cast<QeDbCellStyleMapImpl*>(impl()); }

protected:
  explicit QeDbCellStyleMap(QeDbObjectImpl* impl);
};

using QeDbCellStyleMapPtr = QeSmartPtr<QeDbCellStyleMap>;
