#pragma once
// What the variable evaluator needs of the layouts library: the page setup
// of the current layout and the hyperlinks of a field. The layouts library
// installs its access at start-up; the default finds no page setup and
// keeps no hyperlinks, so fields still evaluate without it.

#include <cstdint>

#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbObject;

// The page-setup facts that field variables show.
struct QeFieldPageSetup {
  QeString deviceName;       // "none_device" already shown as "None"
  QeString pageSetupName;
  QeString paperSize;        // canonical media name
  QeString plotStyleTable;
  bool standardScale = true;
  double standardScaleFactor = 1.0;
  double customNumerator = 1.0;
  double customDenominator = 1.0;
  int rotation = 0;
};

class QeFieldLayoutAccess {
public:
  virtual ~QeFieldLayoutAccess() = default;
  // The page setup of the layout of the database's current space; false
  // when there is none to read.
  virtual bool currentPageSetup(QeDbDatabase* db, QeFieldPageSetup& out) const;
  // The field's hyperlinks become this one alone; false when hyperlinks
  // cannot be kept.
  virtual bool replaceHyperlinks(QeDbObject* field, const QeString& name, const QeString& description,
                                 const QeString& subLocation, std::int32_t flags) const;
  // The display text of the field's first hyperlink; false when it has none.
  virtual bool firstHyperlinkText(const QeDbObject* field, QeString& text) const;
};

// Null puts the default back.
void qeSetFieldLayoutAccess(const QeFieldLayoutAccess* access);
const QeFieldLayoutAccess& qeFieldLayoutAccess();
