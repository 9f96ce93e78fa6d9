#pragma once
// The recompute protocol as the module "RecomputeDimBlock" attaches it: one
// implementation, and one class per dimension class that differs only in
// the recomputor it makes. The module holds one static object of each.

#include "database/dimensions/QeDbDimension.h"

class QeDbDimRecomputePEImpl : public QeDbDimensionRecomputePE {
public:
  // A static object: references change nothing.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  void updateMeasurement(QeDbDimension* dimension) override;
  QeString formatMeasurement(const QeDbDimension* dimension, double value, const QeString& format) override;
  int recomputeDimBlock(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
};

class QeDbAlignedDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDbRotatedDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDb2LineAngularDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDb3PointAngularDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDbRadialDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDbDiametricDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDbOrdinateDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDbArcDimRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
class QeDbRadialDimLargeRecomputePEImpl final : public QeDbDimRecomputePEImpl {
public:
  QeSmartPtr<QeDimRecomputor> createRecomputor() override;
};
