// Overrule dispatch of entity operations and the protocol-extension bodies.

#include <functional>
#include <string>

#include "EntityTestSupport.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntityOverrules.h"

namespace {

// Every grip, snap and intersection operation answers 21 and says which it was.
class RecordingGrips : public QeDbGripPointsPE {
public:
  std::string last;
  int answer(const char* name) {
    last = name;
    return 21;
  }
  int getGripData(const QeDbEntity*, QeDbGripDataArray&, double, int, const QeGeVector3d&, int) override {
    return answer("getGripData");
  }
  int moveGripData(QeDbEntity*, const std::vector<void*>&, const QeGeVector3d&, int) override {
    return answer("moveGripData");
  }
  int getGripPoints(const QeDbEntity*, std::vector<QeGePoint3d>&) override { return answer("gripPoints"); }
  int moveGripPointsAt(QeDbEntity*, const std::vector<int>&, const QeGeVector3d&) override {
    return answer("moveGripPointsAt");
  }
  int getStretchPoints(const QeDbEntity*, std::vector<QeGePoint3d>&) override { return answer("getStretchPoints"); }
  int moveStretchPointsAt(QeDbEntity*, const std::vector<int>&, const QeGeVector3d&) override {
    return answer("moveStretchPointsAt");
  }
  int getOsnapPointsWithTransform(const QeDbEntity*, int, std::int32_t, const QeGePoint3d&, const QeGePoint3d&,
                                  const QeGeMatrix3d&, std::vector<QeGePoint3d>&, const QeGeMatrix3d&) override {
    return answer("getOsnapPointsWithTransform");
  }
  int getOsnapPoints(const QeDbEntity*, int, const QeGePoint3d&, std::vector<QeGePoint3d>&) override {
    return answer("snapPoints");
  }
  int getGripPointsAtSubentPath(const QeDbEntity*, const QeDbFullSubentPath&, QeDbGripDataArray&, double, int,
                                const QeGeVector3d&, int) override {
    return answer("getGripPointsAtSubentPath");
  }
  int moveGripPointsAtSubentPaths(QeDbEntity*, const std::vector<QeDbFullSubentPath>&, const std::vector<void*>&,
                                  const QeGeVector3d&, int) override {
    return answer("moveGripPointsAtSubentPaths");
  }
  void addRef() override {}
  void release() override {}
};

class RecordingCrossings : public QeDbEntityIntersectionPE {
public:
  std::string last;
  int intersectWithProjection(const QeDbEntity*, const QeDbEntity*, int, const QeGePlane&,
                              std::vector<QeGePoint3d>&) override {
    last = "intersectWithProjection";
    return 21;
  }
  int intersectWith(const QeDbEntity*, const QeDbEntity*, int, std::vector<QeGePoint3d>&) override {
    last = "intersectWith";
    return 21;
  }
  void addRef() override {}
  void release() override {}
};

// Overrules that either answer 31 (true for the yes-or-no questions) or
// pass the call on, and remember the operation they saw.
struct Interception {
  bool intercept = true;
  std::string seen;
  template <class F>
  int take(const char* name, F passOn) {
    seen = name;
    return intercept ? 31 : passOn();
  }
};

class GripRule : public QeDbGripOverrule, public Interception {
public:
  using B = QeDbGripOverrule;
  int getGripData(const QeDbEntity* e, QeDbGripDataArray& g, double u, int s, const QeGeVector3d& d, int f) override {
    return take("getGripData", [&] { return B::getGripData(e, g, u, s, d, f); });
  }
  int gripPoints(const QeDbEntity* e, std::vector<QeGePoint3d>& p) override {
    return take("gripPoints", [&] { return B::gripPoints(e, p); });
  }
  int moveGripData(QeDbEntity* e, const std::vector<void*>& g, const QeGeVector3d& o, int f) override {
    return take("moveGripData", [&] { return B::moveGripData(e, g, o, f); });
  }
  int moveGripPointsAt(QeDbEntity* e, const std::vector<int>& i, const QeGeVector3d& o) override {
    return take("moveGripPointsAt", [&] { return B::moveGripPointsAt(e, i, o); });
  }
  int getStretchPoints(const QeDbEntity* e, std::vector<QeGePoint3d>& p) override {
    return take("getStretchPoints", [&] { return B::getStretchPoints(e, p); });
  }
  int moveStretchPointsAt(QeDbEntity* e, const std::vector<int>& i, const QeGeVector3d& o) override {
    return take("moveStretchPointsAt", [&] { return B::moveStretchPointsAt(e, i, o); });
  }
  void gripStatus(QeDbEntity* e, int status) override {
    take("gripStatus", [&] {
      B::gripStatus(e, status);
      return 0;
    });
  }
  void addRef() override {}
  void release() override {}
};

class OsnapRule : public QeDbOsnapOverrule, public Interception {
public:
  using B = QeDbOsnapOverrule;
  int getOsnapPointsWithTransform(const QeDbEntity* e, int m, std::int32_t g, const QeGePoint3d& p,
                                  const QeGePoint3d& l, const QeGeMatrix3d& v, std::vector<QeGePoint3d>& out,
                                  const QeGeMatrix3d& i) override {
    return take("getOsnapPointsWithTransform", [&] { return B::getOsnapPointsWithTransform(e, m, g, p, l, v, out, i); });
  }
  int snapPoints(const QeDbEntity* e, int m, std::int32_t g, const QeGePoint3d& p, const QeGePoint3d& l,
                 const QeGeMatrix3d& v, std::vector<QeGePoint3d>& out) override {
    return take("snapPoints", [&] { return B::snapPoints(e, m, g, p, l, v, out); });
  }
  bool isContentSnappable(const QeDbEntity* e) override {
    seen = "isContentSnappable";
    return intercept ? false : B::isContentSnappable(e);
  }
  void addRef() override {}
  void release() override {}
};

class GeometryRule : public QeDbGeometryOverrule, public Interception {
public:
  using B = QeDbGeometryOverrule;
  int intersectWithProjection(const QeDbEntity* e, const QeDbEntity* o, int t, const QeGePlane& pl,
                              std::vector<QeGePoint3d>& p) override {
    return take("intersectWithProjection", [&] { return B::intersectWithProjection(e, o, t, pl, p); });
  }
  int intersectWith(const QeDbEntity* e, const QeDbEntity* o, int t, std::vector<QeGePoint3d>& p) override {
    return take("intersectWith", [&] { return B::intersectWith(e, o, t, p); });
  }
  void addRef() override {}
  void release() override {}
};

class SubentityRule : public QeDbSubentityOverrule, public Interception {
public:
  using B = QeDbSubentityOverrule;
  int getGripPointsAtSubentPath(const QeDbEntity* e, const QeDbFullSubentPath& path, QeDbGripDataArray& g, double u,
                                int s, const QeGeVector3d& d, int f) override {
    return take("getGripPointsAtSubentPath", [&] { return B::getGripPointsAtSubentPath(e, path, g, u, s, d, f); });
  }
  int moveGripPointsAtSubentPaths(QeDbEntity* e, const std::vector<QeDbFullSubentPath>& paths,
                                  const std::vector<void*>& g, const QeGeVector3d& o, int f) override {
    return take("moveGripPointsAtSubentPaths", [&] { return B::moveGripPointsAtSubentPaths(e, paths, g, o, f); });
  }
  int getSubentPathsAtGsMarker(const QeDbEntity* e, int t, std::int32_t m, const QeGePoint3d& p,
                               const QeGeMatrix3d& v, std::vector<QeDbFullSubentPath>& out,
                               const std::vector<QeDbObjectId>* stack) override {
    return take("getSubentPathsAtGsMarker", [&] { return B::getSubentPathsAtGsMarker(e, t, m, p, v, out, stack); });
  }
  int getGsMarkersAtSubentPath(const QeDbEntity* e, const QeDbFullSubentPath& path,
                               std::vector<std::int32_t>& markers) override {
    return take("getGsMarkersAtSubentPath", [&] { return B::getGsMarkersAtSubentPath(e, path, markers); });
  }
  int deleteSubentPaths(QeDbEntity* e, const std::vector<QeDbFullSubentPath>& paths) override {
    return take("deleteSubentPaths", [&] { return B::deleteSubentPaths(e, paths); });
  }
  int getCompoundObjectTransform(const QeDbEntity* e, QeGeMatrix3d& m) override {
    return take("getCompoundObjectTransform", [&] { return B::getCompoundObjectTransform(e, m); });
  }
  void addRef() override {}
  void release() override {}
};

class TransformRule : public QeDbTransformOverrule, public Interception {
public:
  using B = QeDbTransformOverrule;
  int transformBy(QeDbEntity* e, const QeGeMatrix3d& m) override {
    return take("transformBy", [&] { return B::transformBy(e, m); });
  }
  bool cloneForDragging(QeDbEntity* e) override {
    seen = "cloneForDragging";
    return intercept ? false : B::cloneForDragging(e);
  }
  bool hideForDragging(QeDbEntity* e) override {
    seen = "hideForDragging";
    return intercept ? true : B::hideForDragging(e);
  }
  void addRef() override {}
  void release() override {}
};

class Overruling {
public:
  Overruling() { qedbSetOverruling(true); }
  ~Overruling() { qedbSetOverruling(false); }
};

QeGeMatrix3d nonUniform() {
  QeGeMatrix3d m;
  m.entry[0][0] = 2.0;
  return m;
}

// One overrule of each kind on the test entity's class while alive.
struct InstalledRules {
  GripRule grip;
  OsnapRule osnap;
  GeometryRule geometry;
  SubentityRule subentity;
  TransformRule transform;
  InstalledRules() {
    QeRxClass* cls = EntTestEntity::desc();
    QeDbEntityOverruleChains<QeDbGripOverrule>::addOverrule(cls, &grip);
    QeDbEntityOverruleChains<QeDbOsnapOverrule>::addOverrule(cls, &osnap);
    QeDbEntityOverruleChains<QeDbGeometryOverrule>::addOverrule(cls, &geometry);
    QeDbEntityOverruleChains<QeDbSubentityOverrule>::addOverrule(cls, &subentity);
    QeDbEntityOverruleChains<QeDbTransformOverrule>::addOverrule(cls, &transform);
  }
  ~InstalledRules() {
    QeRxClass* cls = EntTestEntity::desc();
    QeDbEntityOverruleChains<QeDbGripOverrule>::removeOverrule(cls, &grip);
    QeDbEntityOverruleChains<QeDbOsnapOverrule>::removeOverrule(cls, &osnap);
    QeDbEntityOverruleChains<QeDbGeometryOverrule>::removeOverrule(cls, &geometry);
    QeDbEntityOverruleChains<QeDbSubentityOverrule>::removeOverrule(cls, &subentity);
    QeDbEntityOverruleChains<QeDbTransformOverrule>::removeOverrule(cls, &transform);
  }
  void setIntercept(bool on) {
    for (Interception* i : std::initializer_list<Interception*>{&grip, &osnap, &geometry, &subentity, &transform})
      i->intercept = on;
  }
};

// One public operation: how to call it, the overrule that sees it, and its
// answers from the body without and with the extensions, and intercepted.
struct Operation {
  const char* name;
  std::function<int(QeDbEntity*)> call;
  Interception& (*rule)(InstalledRules&);
  int bare;
  int extended;
  int intercepted;
};

Interception& gripRule(InstalledRules& r) { return r.grip; }
Interception& osnapRule(InstalledRules& r) { return r.osnap; }
Interception& geometryRule(InstalledRules& r) { return r.geometry; }
Interception& subentityRule(InstalledRules& r) { return r.subentity; }
Interception& transformRule(InstalledRules& r) { return r.transform; }

std::vector<Operation> operations() {
  static const QeDbFullSubentPath path;
  static const QeGePlane plane;
  return {
      {"getGripData",
       [](QeDbEntity* e) {
         QeDbGripDataArray g;
         return e->getGripData(g, 1.0, 3, QeGeVector3d(0, 0, 1), 0);
       },
       gripRule, 3, 21, 31},
      {"gripPoints",
       [](QeDbEntity* e) {
         std::vector<QeGePoint3d> p;
         return e->gripPoints(p);
       },
       gripRule, 3, 21, 31},
      {"moveGripData", [](QeDbEntity* e) { return e->moveGripData({}, QeGeVector3d(1, 0, 0), 0); }, gripRule, 3,
       21, 31},
      // Without the extension any grip moves the whole entity, which the
      // base cannot: 4; no grip at all is 5.
      {"moveGripPointsAt", [](QeDbEntity* e) { return e->moveGripPointsAt({0}, QeGeVector3d(1, 0, 0)); },
       gripRule, 4, 21, 31},
      {"getStretchPoints",
       [](QeDbEntity* e) {
         std::vector<QeGePoint3d> p;
         return e->getStretchPoints(p);
       },
       gripRule, 3, 21, 31},
      {"moveStretchPointsAt", [](QeDbEntity* e) { return e->moveStretchPointsAt({}, QeGeVector3d(1, 0, 0)); },
       gripRule, 5, 21, 31},
      {"gripStatus",
       [](QeDbEntity* e) {
         e->gripStatus(QeDbGripStat::kGripsDone);
         return 0;
       },
       gripRule, 0, 0, 0},
      {"getOsnapPointsWithTransform",
       [](QeDbEntity* e) {
         std::vector<QeGePoint3d> p;
         return e->getOsnapPointsWithTransform(1, 0, QeGePoint3d(), QeGePoint3d(), QeGeMatrix3d(), p, QeGeMatrix3d());
       },
       osnapRule, 3, 21, 31},
      {"snapPoints",
       [](QeDbEntity* e) {
         std::vector<QeGePoint3d> p;
         return e->snapPoints(1, 0, QeGePoint3d(), QeGePoint3d(), QeGeMatrix3d(), p);
       },
       osnapRule, 3, 21, 31},
      {"isContentSnappable", [](QeDbEntity* e) { return e->isContentSnappable() ? 1 : 0; }, osnapRule, 1, 1, 0},
      {"intersectWith",
       [](QeDbEntity* e) {
         std::vector<QeGePoint3d> p;
         return e->intersectWith(e, 0, p);
       },
       geometryRule, 3, 21, 31},
      {"intersectWithProjection",
       [](QeDbEntity* e) {
         std::vector<QeGePoint3d> p;
         return e->intersectWithProjection(e, 0, plane, p);
       },
       geometryRule, 3, 21, 31},
      {"getGripPointsAtSubentPath",
       [](QeDbEntity* e) {
         QeDbGripDataArray g;
         return e->getGripPointsAtSubentPath(path, g, 1.0, 3, QeGeVector3d(0, 0, 1), 0);
       },
       subentityRule, 3, 21, 31},
      {"moveGripPointsAtSubentPaths",
       [](QeDbEntity* e) { return e->moveGripPointsAtSubentPaths({path}, {}, QeGeVector3d(1, 0, 0), 0); },
       subentityRule, 3, 21, 31},
      {"getSubentPathsAtGsMarker",
       [](QeDbEntity* e) {
         std::vector<QeDbFullSubentPath> paths;
         return e->getSubentPathsAtGsMarker(1, 0, QeGePoint3d(), QeGeMatrix3d(), paths);
       },
       subentityRule, 4, 4, 31},
      {"deleteSubentPaths", [](QeDbEntity* e) { return e->deleteSubentPaths({path}); }, subentityRule, 4, 4, 31},
      {"getCompoundObjectTransform",
       [](QeDbEntity* e) {
         QeGeMatrix3d m = nonUniform();
         const int rc = e->getCompoundObjectTransform(m);
         return rc == 4 && !(m == QeGeMatrix3d()) ? -1 : rc;
       },
       subentityRule, 4, 4, 31},
      {"cloneForDragging", [](QeDbEntity* e) { return e->cloneForDragging() ? 1 : 0; }, transformRule, 1, 1, 0},
      {"hideForDragging", [](QeDbEntity* e) { return e->hideForDragging() ? 1 : 0; }, transformRule, 0, 0, 1},
  };
}

}  // namespace

TEST_F(EntityTest, OverrulesOnlyWhileSwitchedOn) {
  EntTestEntityPtr e = addEntity();
  InstalledRules rules;
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 4);
  EXPECT_EQ(e->transformBy(nonUniform()), 137);
  {
    Overruling on;
    EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 31);
    rules.setIntercept(false);
    EXPECT_EQ(e->transformBy(nonUniform()), 137);
  }
  std::vector<QeGePoint3d> points;
  EXPECT_EQ(e->gripPoints(points), 3);
  EXPECT_EQ(rules.grip.seen, "");
}

// Every operation reaches its body, and through it the extension of the
// entity's class; with the switch on it reaches the overrule of its kind
// first, which may answer itself or pass the call down to the body.
TEST_F(EntityTest, OperationsGoThroughTheirOverruleKindToTheirBodies) {
  EntTestEntityPtr e = addEntity();
  RecordingGrips grips;
  RecordingCrossings crossings;
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(op.call(e.get()), op.bare);
  }
  QeRxClass* cls = EntTestEntity::desc();
  cls->addProtocol(QeDbGripPointsPE::desc(), &grips);
  cls->addProtocol(QeDbEntityIntersectionPE::desc(), &crossings);
  {
    InstalledRules rules;
    for (const Operation& op : operations()) {
      SCOPED_TRACE(op.name);
      grips.last.clear();
      crossings.last.clear();
      EXPECT_EQ(op.call(e.get()), op.extended);  // switch off: the rules are not asked
      EXPECT_EQ(op.rule(rules).seen, "");
      if (op.extended == 21) EXPECT_EQ(grips.last.empty() ? crossings.last : grips.last, op.name);
      Overruling on;
      rules.setIntercept(true);
      EXPECT_EQ(op.call(e.get()), op.intercepted);
      EXPECT_EQ(op.rule(rules).seen, op.name);
      rules.setIntercept(false);
      grips.last.clear();
      crossings.last.clear();
      EXPECT_EQ(op.call(e.get()), op.extended);
      if (op.extended == 21) EXPECT_EQ(grips.last.empty() ? crossings.last : grips.last, op.name);
      op.rule(rules).seen.clear();
    }
  }
  cls->removeProtocol(QeDbGripPointsPE::desc());
  cls->removeProtocol(QeDbEntityIntersectionPE::desc());
}

TEST_F(EntityTest, MovingGripsWithoutExtensionMovesTheWholeEntityOrNothing) {
  EntTestEntityPtr e = addEntity();
  EXPECT_EQ(e->moveGripPointsAt({}, QeGeVector3d(1, 0, 0)), 5);
  EXPECT_EQ(e->moveStretchPointsAt({2}, QeGeVector3d(1, 0, 0)), 4);  // the base cannot be moved
  std::vector<QeDbEntityPtr> pieces;
  EXPECT_EQ(e->explode(pieces), 4);
  EXPECT_TRUE(pieces.empty());
}

TEST_F(EntityTest, OverruleClassesRegisterOnce) {
  ASSERT_NE(QeDbGripOverrule::desc(), nullptr);
  int code = 0;
  try {
    QeDbGripOverrule::rxInit();
  } catch (const QeError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 312);
}
