#pragma once
// The layer list's filter tree: named, nested selections of layers by an
// expression or by a list of layer ids, below the standard filters "All"
// and "All Used Layers", and the manager that reads the tree from the
// layer table's extension dictionary ("ACLYDICTIONARY", or the older
// "ACAD_LAYERFILTERS" converted) and writes it back.

#include <functional>
#include <memory>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "database/entities/objects/QeLyFilterExpression.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDxfFiler;
class QeDbLayerTableRecord;
class QeLyLayerFilter;
using QeLyLayerFilterPtr = QeSmartPtr<QeLyLayerFilter>;

class QeLyLayerFilter : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeLyLayerFilter)
public:
  QeLyLayerFilter() = default;
  ~QeLyLayerFilter() override;

  virtual QeString name() const { return m_name; }
  // False, the name kept, for a text holding "$", "#" or "*".
  virtual bool setName(const QeString& name);
  virtual bool allowsRename() const { return true; }
  virtual QeLyLayerFilter* parentFilter() const { return m_parent; }
  virtual const std::vector<QeLyLayerFilterPtr>& nestedFilters() const { return m_nested; }
  virtual void addNested(QeLyLayerFilter* filter);
  // The first entry holding the filter; nothing when it is not there.
  virtual void removeNested(QeLyLayerFilter* filter);
  virtual int generateNested() { return 0; }
  virtual bool isGenerated() const { return false; }
  virtual bool allowsNested() const { return true; }
  virtual bool allowsDelete() const { return true; }
  virtual bool isProxy() const { return false; }
  virtual bool isIdFilter() const { return false; }
  // Without an expression every layer; else the expression, evaluated for
  // the filter's drawing or, without one, the layer's.
  virtual bool acceptsLayer(const QeDbLayerTableRecord* layer) const;
  virtual QeString expressionText() const { return m_expressionText; }
  // 0, or eQeInvalidInput with the old expression kept; an empty text clears it.
  virtual int setExpression(const QeString& text);
  virtual bool isEqualTo(const QeLyLayerFilter* other) const { return other == this; }
  // The stored groups: 90 (ignored), 300 the name, 301 the expression.
  virtual int readFrom(QeDbDxfFiler* filer);
  virtual void writeTo(QeDbDxfFiler* filer) const;

  QeDbDatabase* database() const { return m_database; }
  void setDatabase(QeDbDatabase* db) { m_database = db; }

protected:
  // The stored groups: 90 passed over, 300 the name, `ownCode` read by
  // `readOwn`, anything else skipped.
  void readStored(QeDbDxfFiler* filer, int ownCode, const std::function<void()>& readOwn);

  QeString m_name;
  QeString m_expressionText;
  std::unique_ptr<QeLyBoolExprImpl> m_expression;

private:
  QeLyLayerFilter* m_parent = nullptr;
  std::vector<QeLyLayerFilterPtr> m_nested;
  QeDbDatabase* m_database = nullptr;
};

// A filter by an explicit list of layer ids (duplicates kept).
class QeLyLayerGroup : public QeLyLayerFilter {
  QE_RX_DECLARE_MEMBERS(QeLyLayerGroup)
public:
  bool isIdFilter() const override { return true; }
  bool acceptsLayer(const QeDbLayerTableRecord* layer) const override;
  // 90 (ignored), 300 the name, 330 one layer id each.
  int readFrom(QeDbDxfFiler* filer) override;
  void writeTo(QeDbDxfFiler* filer) const override;

  virtual void addLayerId(const QeDbObjectId& id) { m_layerIds.push_back(id); }
  virtual void removeLayerId(const QeDbObjectId& id);
  virtual const std::vector<QeDbObjectId>& layerIds() const { return m_layerIds; }

private:
  std::vector<QeDbObjectId> m_layerIds;
};

// "All": every layer; never stored.
class QeLyRootFilter : public QeLyLayerFilter {
  QE_RX_DECLARE_MEMBERS(QeLyRootFilter)
public:
  QeLyRootFilter();
  bool allowsRename() const override { return false; }
  bool isGenerated() const override { return true; }
  bool allowsDelete() const override { return false; }
  bool acceptsLayer(const QeDbLayerTableRecord*) const override { return true; }
};

// "All Used Layers": the layers in use; its expression only describes it.
class QeLyInUseFilter : public QeLyLayerFilter {
  QE_RX_DECLARE_MEMBERS(QeLyInUseFilter)
public:
  QeLyInUseFilter();
  bool allowsRename() const override { return false; }
  bool isGenerated() const override { return true; }
  bool allowsDelete() const override { return false; }
  bool acceptsLayer(const QeDbLayerTableRecord* layer) const override;
};

class QeLyLayerFilterManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeLyLayerFilterManager)
public:
  virtual int getFilters(QeLyLayerFilterPtr& root, QeLyLayerFilterPtr& current) = 0;
  virtual void setFilters(QeLyLayerFilter* root, QeLyLayerFilter* current) = 0;
};

class QeLyLayerFilterManagerImpl : public QeLyLayerFilterManager {
  QE_RX_DECLARE_MEMBERS(QeLyLayerFilterManagerImpl)
public:
  // Before the first setFilters every call reads the drawing again: the
  // standard filters, then the stored tree or the older filters converted.
  // eQeNotThatKindOfClass for a stored entry of another class than expected.
  int getFilters(QeLyLayerFilterPtr& root, QeLyLayerFilterPtr& current) override;
  // Keeps both and stores the tree, replacing what the drawing held.
  void setFilters(QeLyLayerFilter* root, QeLyLayerFilter* current) override;

  QeDbDatabase* database() const { return m_database; }
  void setDatabase(QeDbDatabase* db) { m_database = db; }

private:
  QeLyLayerFilterPtr m_root;
  QeLyLayerFilterPtr m_current;
  QeDbDatabase* m_database = nullptr;
};

// A manager serving the drawing.
QeSmartPtr<QeLyLayerFilterManagerImpl> qelyLayerFilterManager(QeDbDatabase* db);

void qelyLayerFiltersInitClasses();
void qelyLayerFiltersUninitClasses();
