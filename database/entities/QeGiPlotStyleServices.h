#pragma once
// Plot-style tables are read by an application service the program does not
// carry. A host that has one installs it; without it no table is loaded and
// every plot-style query of a drawing context answers the defaults (every
// property from the object).

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"

class QeStreamBuf;
struct QeGiPlotStyleData;

class QeGiPlotStyleTable {
public:
  virtual ~QeGiPlotStyleTable() = default;
  // The entry at a 0-based index, or of a name; false when there is none.
  // An entry's lineweight is a 1-based index into lineweights(), 0 for
  // the object's own.
  virtual bool entryAt(std::int32_t index, QeGiPlotStyleData& entry) const = 0;
  virtual bool entryNamed(const QeString& name, QeGiPlotStyleData& entry) const = 0;
  // Millimetres.
  virtual const std::vector<double>& lineweights() const = 0;
};

class QeGiPlotStyleServices {
public:
  virtual ~QeGiPlotStyleServices() = default;
  // The table the stream holds; null when it holds none.
  virtual std::shared_ptr<const QeGiPlotStyleTable> loadTable(QeStreamBuf& stream) const = 0;
};

// The application module "PlotStyleServices", which the drawing contexts
// load (silently) to read a plot-style table: a module of this class.
class QePsPlotStyleServices : public QeRxModule {
  QE_RX_DECLARE_MEMBERS(QePsPlotStyleServices)

public:
  // The table the stream holds; null when it holds none.
  virtual std::shared_ptr<const QeGiPlotStyleTable> loadPlotStyleTable(QeStreamBuf& stream) = 0;
};

// Services a host installs where there is no such module, or null. Null
// uninstalls.
const QeGiPlotStyleServices* qeGiPlotStyleServices();
void qeGiSetPlotStyleServices(const QeGiPlotStyleServices* services);
