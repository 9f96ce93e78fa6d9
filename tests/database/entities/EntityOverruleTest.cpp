// Overrule dispatch of entity operations and the protocol-extension bodies.

#include <functional>
#include <string>

#include "EntityTestSupport.h"
#include "tests/database/entities/EntityGraphicsDataSupport.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntityOverrules.h"

namespace {

// Every grip, snap and intersection operation answers 21 and says which it was.
class RecordingGrips : public QeDbGripPointsPE {
public:
  // Holds the name given by the latest call. The tests clear it before a call and then compare it
  // with the name of the operation they made, so text left over from an earlier call would hide an
  // extension that was not reached.
  std::string last;
  // The answer 21 is distinct from the other results in the operation tables, such as 3, 4 and 5
  // from bodies and 31 from an overrule, so the number alone tells which layer answered.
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
  // Recorded as gripPoints, not under the method's own name, because the test compares the record
  // with the name of the public operation, and that is gripPoints.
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
  // Recorded under the public operation's name, snapPoints, for the same reason as gripPoints
  // above.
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
  // The test keeps this object on the stack, so reference counting must not end its life: both
  // calls do nothing, and the object goes when its scope ends.
  void addRef() override {}
  void release() override {}
};

// The counterpart of RecordingGrips for the two intersection operations. It is a class of its own
// because intersections are a separate protocol, registered under a separate descriptor. A call
// lands in one recorder or the other, and the test reads whichever is not empty.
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
  // Starts as true, so a freshly made rule answers for itself until a test sets this to false.
  bool intercept = true;
  std::string seen;
  // The name is stored before passOn runs, so it is kept even if the body raises an error. When
  // intercept is true, passOn is not run at all: neither the rest of the chain nor the body is
  // reached, and output arguments stay as the caller left them.
  template <class F>
  int take(const char* name, F passOn) {
    seen = name;
    return intercept ? 31 : passOn();
  }
};

// Each override wraps the call to the base version in a lambda, so take decides whether it
// happens. The B:: qualifier matters: without it the virtual call would come straight back to this
// override and recurse without end. The rules below are built the same way.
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
  // A void operation has no answer to give, so the lambda returns 0 just to satisfy take, and the
  // result is dropped. Interception here means that the base call is skipped.
  void gripStatus(QeDbEntity* e, int status) override {
    take("gripStatus", [&] {
      B::gripStatus(e, status);
      return 0;
    });
  }
  void addRef() override {}
  void release() override {}
};

// The names passed to take must match the name column of the operation tables letter for letter,
// since the tests compare the two strings.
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
  // Does not use take, because 31 turned into a bool would be true, the same as the body's own
  // answer. Interception answers false instead, so the two can be told apart: 1 from the body, 0
  // from the rule.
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
  // Reached through the entity's getGeomExtents, so the public name and the recorded one differ;
  // the table row therefore goes by getExtents.
  int getExtents(const QeDbEntity* e, QeGeExtents3d& x) override {
    return take("getExtents", [&] { return B::getExtents(e, x); });
  }
  void addRef() override {}
  void release() override {}
};

// Covers operations addressed by sub-entity path or graphics marker. Most rely on take alone; two
// also fill an output argument when they intercept, because the caller looks at that output as
// well as at the code.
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
  int addSubentPaths(QeDbEntity* e, const std::vector<QeDbFullSubentPath>& paths) override {
    return take("addSubentPaths", [&] { return B::addSubentPaths(e, paths); });
  }
  int transformSubentPathsBy(QeDbEntity* e, const std::vector<QeDbFullSubentPath>& paths,
                             const QeGeMatrix3d& m) override {
    return take("transformSubentPathsBy", [&] { return B::transformSubentPathsBy(e, paths, m); });
  }
  int getSubentPathGeomExtents(const QeDbEntity* e, const QeDbFullSubentPath& path, QeGeExtents3d& x) override {
    return take("getSubentPathGeomExtents", [&] { return B::getSubentPathGeomExtents(e, path, x); });
  }
  // An intercepted question names a class of its own.
  int getSubentClassId(const QeDbEntity* e, const QeDbFullSubentPath& path, const QeRxClass*& cls) override {
    // The class is set after take: an intercepted call skips the base and would otherwise leave
    // cls as the caller passed it. On a passed-on call, cls keeps what the base wrote.
    const int rc = take("getSubentClassId", [&] { return B::getSubentClassId(e, path, cls); });
    if (intercept) cls = EntTestEntity::desc();
    return rc;
  }
  void subentGripStatus(QeDbEntity* e, int status, const QeDbFullSubentPath& path) override {
    take("subentGripStatus", [&] {
      B::subentGripStatus(e, status, path);
      return 0;
    });
  }
  // An intercepted look-up hands out a piece of its own.
  int subentityAt(QeDbEntityPtr& piece, const QeDbEntity* e, const QeDbFullSubentPath& path) override {
    // The public subentityAt hands back the piece and not this code, so the 31 is invisible to the
    // caller. The test recognises interception by receiving a piece where the base gives none.
    const int rc = take("subentityAt", [&] { return B::subentityAt(piece, e, path); });
    if (intercept) piece = EntTestEntity::createObject();
    return rc;
  }
  void addRef() override {}
  void release() override {}
};

// The two yes-or-no questions intercept with the opposite of the body's answer: cloneForDragging
// gives false against the body's true, hideForDragging true against its false. With equal answers
// the test could not see who replied.
class TransformRule : public QeDbTransformOverrule, public Interception {
public:
  using B = QeDbTransformOverrule;
  int transformBy(QeDbEntity* e, const QeGeMatrix3d& m) override {
    return take("transformBy", [&] { return B::transformBy(e, m); });
  }
  int getTransformedCopy(const QeDbEntity* e, const QeGeMatrix3d& m, QeDbEntityPtr& copy) override {
    return take("getTransformedCopy", [&] { return B::getTransformedCopy(e, m, copy); });
  }
  int explode(const QeDbEntity* e, std::vector<QeDbEntityPtr>& pieces) override {
    return take("explode", [&] { return B::explode(e, pieces); });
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

class HighlightRule : public QeDbHighlightOverrule, public Interception {
public:
  using B = QeDbHighlightOverrule;
  // Both public forms of highlight, with and without a path, arrive at this one method. A null
  // path marks the plain form, and the two recorded names let each table row check that its own
  // form was the one that came through.
  int highlight(const QeDbEntity* e, bool on, const QeDbFullSubentPath* path) override {
    return take(path ? "highlight path" : "highlight", [&] { return B::highlight(e, on, path); });
  }
  void addRef() override {}
  void release() override {}
};

class VisibilityRule : public QeDbVisibilityOverrule, public Interception {
public:
  using B = QeDbVisibilityOverrule;
  int getVisibility(const QeDbEntity* e) override {
    return take("getVisibility", [&] { return B::getVisibility(e); });
  }
  int setVisibility(QeDbEntity* e, int v, bool sub) override {
    return take("setVisibility", [&] { return B::setVisibility(e, v, sub); });
  }
  void addRef() override {}
  void release() override {}
};

// Works on QeGiDrawable rather than on an entity, so the same rule serves entities and block
// records. The flag results are unsigned while take deals in int, hence the casts on the way in
// and out.
class DrawableRule : public QeGiDrawableOverrule, public Interception {
public:
  using B = QeGiDrawableOverrule;
  std::uint32_t setTraits(const QeGiDrawable* e, QeGiDrawableTraits* t) override {
    return static_cast<std::uint32_t>(take("setTraits", [&] { return static_cast<int>(B::setTraits(e, t)); }));
  }
  // Intercepted, it answers false where the test entity's body answers true, and the body draws
  // nothing because it is not called.
  bool drawWorld(const QeGiDrawable* e, QeGiWorldDraw* w) override {
    seen = "drawWorld";
    return intercept ? false : B::drawWorld(e, w);
  }
  void drawViewport(const QeGiDrawable* e, QeGiViewportDraw* v) override {
    take("drawViewport", [&] {
      B::drawViewport(e, v);
      return 0;
    });
  }
  std::uint32_t viewportDrawFlags(const QeGiDrawable* e, QeGiViewportDraw* v) override {
    return static_cast<std::uint32_t>(
        take("viewportDrawFlags", [&] { return static_cast<int>(B::viewportDrawFlags(e, v)); }));
  }
  std::uint32_t drawableFlags(const QeGiDrawable* e) override {
    return static_cast<std::uint32_t>(take("drawableFlags", [&] { return static_cast<int>(B::drawableFlags(e)); }));
  }
  void addRef() override {}
  void release() override {}
};

// Takes any QeDbObject, and is registered through its own class's addOverrule instead of the
// entity chain template the other rules use.
class PropertiesRule : public QeDbPropertiesOverrule, public Interception {
public:
  using B = QeDbPropertiesOverrule;
  void listProperties(const QeDbObject* o) override {
    take("listProperties", [&] {
      B::listProperties(o);
      return 0;
    });
  }
  void addRef() override {}
  void release() override {}
};

// Scope guard for the global overruling switch. The destructor turns it off even when a failed
// ASSERT leaves the test early, so later tests start without overrules. It sets false instead of
// restoring the earlier state, so guards must not be nested: the end of an inner one would switch
// off the outer one too.
class Overruling {
public:
  Overruling() { qedbSetOverruling(true); }
  ~Overruling() { qedbSetOverruling(false); }
};

// Differs from a default matrix in entry [0][0] alone. The entity's own transformBy answers 137 to
// this one and 4 to a default one, so the code shows which matrix arrived. It also serves as a
// start value that a callee is expected to overwrite.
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
  HighlightRule highlight;
  VisibilityRule visibility;
  DrawableRule drawable;
  PropertiesRule properties;
  // Listing the rules has no effect by itself: until an Overruling guard exists, calls go straight
  // to the bodies. The addresses of the members are registered, so this object must stay where it
  // is while alive.
  InstalledRules() {
    QeRxClass* cls = EntTestEntity::desc();
    QeDbPropertiesOverrule::addOverrule(cls, &properties);
    QeDbEntityOverruleChains<QeDbGripOverrule>::addOverrule(cls, &grip);
    QeDbEntityOverruleChains<QeDbOsnapOverrule>::addOverrule(cls, &osnap);
    QeDbEntityOverruleChains<QeDbGeometryOverrule>::addOverrule(cls, &geometry);
    QeDbEntityOverruleChains<QeDbSubentityOverrule>::addOverrule(cls, &subentity);
    QeDbEntityOverruleChains<QeDbTransformOverrule>::addOverrule(cls, &transform);
    QeDbEntityOverruleChains<QeDbHighlightOverrule>::addOverrule(cls, &highlight);
    QeDbEntityOverruleChains<QeDbVisibilityOverrule>::addOverrule(cls, &visibility);
    QeDbEntityOverruleChains<QeGiDrawableOverrule>::addOverrule(cls, &drawable);
  }
  // Runs before the members are destroyed, so the class lists no rule that is already gone. A rule
  // added to the constructor needs its removal here as well, or the class would keep a dangling
  // pointer into later tests.
  ~InstalledRules() {
    QeRxClass* cls = EntTestEntity::desc();
    QeDbPropertiesOverrule::removeOverrule(cls, &properties);
    QeDbEntityOverruleChains<QeDbGripOverrule>::removeOverrule(cls, &grip);
    QeDbEntityOverruleChains<QeDbOsnapOverrule>::removeOverrule(cls, &osnap);
    QeDbEntityOverruleChains<QeDbGeometryOverrule>::removeOverrule(cls, &geometry);
    QeDbEntityOverruleChains<QeDbSubentityOverrule>::removeOverrule(cls, &subentity);
    QeDbEntityOverruleChains<QeDbTransformOverrule>::removeOverrule(cls, &transform);
    QeDbEntityOverruleChains<QeDbHighlightOverrule>::removeOverrule(cls, &highlight);
    QeDbEntityOverruleChains<QeDbVisibilityOverrule>::removeOverrule(cls, &visibility);
    QeDbEntityOverruleChains<QeGiDrawableOverrule>::removeOverrule(cls, &drawable);
  }
  // Drawing passed on to the body reaches the drawing and visibility rules
  // too: each operation starts from clean records.
  void forget() {
    // The list type is spelled out because the addresses have nine different types, and each must
    // convert to its Interception base. A new rule has to be added here and in setIntercept.
    for (Interception* i : std::initializer_list<Interception*>{&grip, &osnap, &geometry, &subentity, &transform,
                                                               &highlight, &visibility, &drawable, &properties})
      i->seen.clear();
  }
  void setIntercept(bool on) {
    // Set for all rules at once, since the body of one operation may run operations of another
    // kind. If just the rule under test passed on, a rule met further down could still answer 31
    // and change the result the body gives.
    for (Interception* i : std::initializer_list<Interception*>{&grip, &osnap, &geometry, &subentity, &transform,
                                                               &highlight, &visibility, &drawable, &properties})
      i->intercept = on;
  }
};

// One public operation: how to call it, the overrule that sees it, and its
// answers from the body without and with the extensions, and intercepted.
struct Operation {
  // Used in three places: as trace text on failure, as the name the rule must have recorded, and
  // as the name the extension must have recorded when it answers 21.
  const char* name;
  // Folds whatever the operation returns into one int, so that codes, yes-or-no answers and void
  // calls fit the same table.
  std::function<int(QeDbEntity*)> call;
  // A function rather than a reference, because the table is built without any InstalledRules
  // object; the test applies it to the object it has at the time.
  Interception& (*rule)(InstalledRules&);
  // Expected before the recording extensions are registered, with overruling off.
  int bare;
  // Expected twice once the extensions are in place: with overruling off, and with it on while the
  // rule passes the call down. A value of 21 also tells the test to check which extension method
  // replied.
  int extended;
  // Expected with overruling on and the rule answering for itself, whether or not an extension is
  // registered.
  int intercepted;
};

// These small functions turn a member of InstalledRules into its Interception base, so the tables
// can name a rule without knowing its type.
Interception& gripRule(InstalledRules& r) { return r.grip; }
Interception& osnapRule(InstalledRules& r) { return r.osnap; }
Interception& geometryRule(InstalledRules& r) { return r.geometry; }
Interception& subentityRule(InstalledRules& r) { return r.subentity; }
Interception& transformRule(InstalledRules& r) { return r.transform; }
Interception& highlightRule(InstalledRules& r) { return r.highlight; }
Interception& visibilityRule(InstalledRules& r) { return r.visibility; }
Interception& drawableRule(InstalledRules& r) { return r.drawable; }
Interception& propertiesRule(InstalledRules& r) { return r.properties; }

// Builds one row per operation in the field order of Operation: name, call, rule, then the bare,
// extended and intercepted answers. For example 3, 21, 31 reads: 3 from the body alone, 21 once an
// extension is registered, 31 from the rule.
std::vector<Operation> operations() {
  // Static, so that the lambdas can use them without a capture and the objects still exist when
  // the rows are called after this function has returned.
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
         // A void operation: all three columns are 0, so the number proves nothing here. What
         // shows that the rule was reached is the name it recorded.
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
         // The entity is crossed with itself simply because a second operand is needed; the
         // recording extension ignores both.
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
         // The answer 4 stands in both the bare and extended columns: neither recording extension
         // takes part in this operation, so registering them changes nothing.
         std::vector<QeDbFullSubentPath> paths;
         return e->getSubentPathsAtGsMarker(1, 0, QeGePoint3d(), QeGeMatrix3d(), paths);
       },
       subentityRule, 4, 4, 31},
      {"deleteSubentPaths", [](QeDbEntity* e) { return e->deleteSubentPaths({path}); }, subentityRule, 4, 4, 31},
      {"getCompoundObjectTransform",
       [](QeDbEntity* e) {
         // Starts from a matrix that differs from the default, to prove that the body resets it.
         // If the body answered 4 but left the 2.0 in place, the row would give -1 and fail. An
         // intercepted 31 is passed through without looking at the matrix.
         QeGeMatrix3d m = nonUniform();
         const int rc = e->getCompoundObjectTransform(m);
         return rc == 4 && !(m == QeGeMatrix3d()) ? -1 : rc;
       },
       subentityRule, 4, 4, 31},
      {"cloneForDragging", [](QeDbEntity* e) { return e->cloneForDragging() ? 1 : 0; }, transformRule, 1, 1, 0},
      {"hideForDragging", [](QeDbEntity* e) { return e->hideForDragging() ? 1 : 0; }, transformRule, 0, 0, 1},
  };
}

// Operations that have no extension behind them: their bodies' answers,
// and what an overrule of their kind that answers itself gives (31, or
// false and 0 for the yes-or-no and void ones).
struct FurtherOperation {
  // Must equal the name the rule records, which for getExtents and highlight path is not the name
  // of the public method.
  const char* name;
  std::function<int(QeDbEntity*)> call;
  Interception& (*rule)(InstalledRules&);
  // Expected with overruling off, and again with it on when the rule passes the call down.
  int body;
  int intercepted;
};

// Rows follow the field order of FurtherOperation: name, call, rule, body answer, intercepted
// answer. A lambda that checks more than the code gives -1 on a mismatch, a value that no row
// expects.
std::vector<FurtherOperation> furtherOperations() {
  static const QeDbFullSubentPath path;
  return {
      // The test class makes no instances, so no copy comes out.
      {"getTransformedCopy",
       [](QeDbEntity* e) {
         QeDbEntityPtr copy;
         // An error raised by the body counts as its answer, so the row accepts 4 whether it is
         // returned or raised. A copy that does come out gives -1 even if the code was right.
         try {
           const int rc = e->getTransformedCopy(QeGeMatrix3d(), copy);
           return copy ? -1 : rc;
         } catch (const QeError& error) {
           return error.code();
         }
       },
       transformRule, 4, 31},
      {"explode",
       [](QeDbEntity* e) {
         std::vector<QeDbEntityPtr> pieces;
         return e->explode(pieces);
       },
       transformRule, 4, 31},
      // The base draws nothing, so it has no extents.
      {"getExtents",
       [](QeDbEntity* e) {
         QeGeExtents3d x;
         // The expected code means that nothing was drawn to measure. Passed on, this body also
         // runs the drawing operations, which is why the test clears the records of all rules
         // between rows and not just those of one.
         return e->getGeomExtents(x);
       },
       geometryRule, eQeNullExtents, 31},
      {"highlight", [](QeDbEntity* e) { return e->highlight(true); }, highlightRule, 0, 31},
      {"highlight path", [](QeDbEntity* e) { return e->highlight(path, true); }, highlightRule, 0, 31},
      {"getVisibility", [](QeDbEntity* e) { return e->getVisibility(); }, visibilityRule, 0, 31},
      // Passed on, the body makes the entity invisible; the test puts it back.
      {"setVisibility",
       [](QeDbEntity* e) {
         // Worked through: passed on, rc is 0 and now is kInvisible, which matches the body
         // column. Intercepted, rc is 31 and is returned as it is, because the entity's state was
         // not changed.
         const int rc = e->setVisibility(QeDb::kInvisible);
         const int now = e->visibility();
         // Goes through the same rule as the first call and records the same name, so the check on
         // the recorded name still holds. Without it the entity would stay invisible for the rows
         // that follow.
         e->setVisibility(QeDb::kVisible);
         return rc == 0 ? now : rc;
       },
       visibilityRule, QeDb::kInvisible, 31},
      {"setTraits", [](QeDbEntity* e) { return static_cast<int>(e->setTraits(nullptr)); }, drawableRule, 1, 31},
      {"drawWorld",
       [](QeDbEntity* e) {
         // Drawing gets a real log object, unlike the neighbouring rows, which pass null.
         EntDrawLog draw;
         return e->drawWorld(&draw) ? 1 : 0;
       },
       drawableRule, 1, 0},
      {"drawViewport",
       [](QeDbEntity* e) {
         // The row's 0 is fixed, so only the rule's record tells whether the call was overruled.
         e->drawViewport(nullptr);
         return 0;
       },
       drawableRule, 0, 0},
      {"viewportDrawFlags", [](QeDbEntity* e) { return static_cast<int>(e->viewportDrawFlags(nullptr)); },
       drawableRule, 0, 31},
      {"drawableFlags", [](QeDbEntity* e) { return static_cast<int>(e->drawableFlags()); }, drawableRule,
       static_cast<int>(EntTestEntity::createObject()->drawableFlags()), 31},
      {"getGsMarkersAtSubentPath",
       [](QeDbEntity* e) {
         std::vector<std::int32_t> markers;
         return e->getGsMarkersAtSubentPath(path, markers);
       },
       subentityRule, 4, 31},
      // The base hands out no piece: 0 without one, 1 with one.
      {"subentityAt", [](QeDbEntity* e) { return e->subentityAt(path) ? 1 : 0; }, subentityRule, 0, 1},
      {"addSubentPaths", [](QeDbEntity* e) { return e->addSubentPaths({path}); }, subentityRule, 4, 31},
      {"transformSubentPathsBy",
       [](QeDbEntity* e) { return e->transformSubentPathsBy({path}, QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))); },
       subentityRule, 4, 31},
      {"getSubentPathGeomExtents",
       [](QeDbEntity* e) {
         QeGeExtents3d x;
         return e->getSubentPathGeomExtents(path, x);
       },
       subentityRule, 4, 31},
      // The base names no class (-1 when it does anyway); the rule its own.
      {"getSubentClassId",
       [](QeDbEntity* e) {
         // Starts as null so that anything written to it shows. With 31 the class must be the one
         // the rule sets; with any other code it must still be null.
         const QeRxClass* cls = nullptr;
         const int rc = e->getSubentClassId(path, cls);
         if (rc == 31) return cls == EntTestEntity::desc() ? rc : -1;
         return cls ? -1 : rc;
       },
       subentityRule, 4, 31},
      {"subentGripStatus",
       [](QeDbEntity* e) {
         e->subentGripStatus(QeDbGripStat::kGripsDone, path);
         return 0;
       },
       subentityRule, 0, 0},
      // How many times the class's own body was reached.
      {"listProperties",
       [](QeDbEntity* e) {
         // The cast is valid because the tests that run this table pass the entity made by
         // addEntity, an EntTestEntity.
         const auto* own = static_cast<const EntTestEntity*>(e);
         // The counter is compared with its earlier value because it keeps growing: each row is
         // called three times on the same entity. The differences are 1 with overruling off, 0
         // intercepted and 1 passed on.
         const int before = own->propertiesListed;
         e->listProperties();
         return own->propertiesListed - before;
       },
       propertiesRule, 1, 0},
  };
}

}  // namespace

// Compares the same calls with the switch off, on and off again, while the rules stay installed
// throughout. The rules start out intercepting, so a rule asked at the wrong time would turn the
// body's 4 or 137 into 31.
TEST_F(EntityTest, OverrulesOnlyWhileSwitchedOn) {
  EntTestEntityPtr e = addEntity();
  InstalledRules rules;
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 4);
  EXPECT_EQ(e->transformBy(nonUniform()), 137);
  {
    Overruling on;
    EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 31);
    // The switch is still on, but the transform rule now hands the call down, so the body's 137
    // for this matrix comes back through the rule.
    rules.setIntercept(false);
    EXPECT_EQ(e->transformBy(nonUniform()), 137);
  }
  std::vector<QeGePoint3d> points;
  EXPECT_EQ(e->gripPoints(points), 3);
  // The guard's scope has ended, so the grip rule was not asked although it is still listed on the
  // class. The 3 is the body's answer without an extension.
  EXPECT_EQ(rules.grip.seen, "");
}

// Every operation reaches its body, and through it the extension of the
// entity's class; with the switch on it reaches the overrule of its kind
// first, which may answer itself or pass the call down to the body.
TEST_F(EntityTest, OperationsGoThroughTheirOverruleKindToTheirBodies) {
  EntTestEntityPtr e = addEntity();
  RecordingGrips grips;
  RecordingCrossings crossings;
  // This pass must come before the extensions are registered below; afterwards the bare answers
  // can no longer be seen.
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(op.call(e.get()), op.bare);
  }
  QeRxClass* cls = EntTestEntity::desc();
  // The registration belongs to the class, not to this entity, and holds the address of a stack
  // object. It has to be undone before the test ends, so the checks in between use EXPECT, which
  // carries on, and not ASSERT, which would return past the removal.
  cls->addProtocol(QeDbGripPointsPE::desc(), &grips);
  cls->addProtocol(QeDbEntityIntersectionPE::desc(), &crossings);
  {
    InstalledRules rules;
    for (const Operation& op : operations()) {
      SCOPED_TRACE(op.name);
      // Both recorders are emptied, because the check below takes the grip record if it has text
      // and the crossing record otherwise. Old grip text would mask an intersection.
      grips.last.clear();
      crossings.last.clear();
      EXPECT_EQ(op.call(e.get()), op.extended);  // switch off: the rules are not asked
      // Depends on the clearing at the end of the previous row, since neighbouring rows share the
      // same rule.
      EXPECT_EQ(op.rule(rules).seen, "");
      if (op.extended == 21) {
        EXPECT_EQ(grips.last.empty() ? crossings.last : grips.last, op.name);
      }
      // Lives to the end of this loop pass, so the next row starts with overruling off again.
      Overruling on;
      rules.setIntercept(true);
      EXPECT_EQ(op.call(e.get()), op.intercepted);
      EXPECT_EQ(op.rule(rules).seen, op.name);
      rules.setIntercept(false);
      // Clears the names left by the call made with the switch off. Otherwise the check below
      // could succeed even if the rule's passed-on call had not reached the extension.
      grips.last.clear();
      crossings.last.clear();
      EXPECT_EQ(op.call(e.get()), op.extended);
      if (op.extended == 21) {
        EXPECT_EQ(grips.last.empty() ? crossings.last : grips.last, op.name);
      }
      op.rule(rules).seen.clear();
    }
  }
  cls->removeProtocol(QeDbGripPointsPE::desc());
  cls->removeProtocol(QeDbEntityIntersectionPE::desc());
}

// The transform, geometry, highlight, visibility, drawing and sub-entity
// operations: their bodies with the switch off; with it on, the overrule of
// their kind, answering itself or passing the call down to the same body.
TEST_F(EntityTest, FurtherOperationsGoThroughTheirOverruleKindToTheirBodies) {
  EntTestEntityPtr e = addEntity();
  InstalledRules rules;
  for (const FurtherOperation& op : furtherOperations()) {
    SCOPED_TRACE(op.name);
    // Turns a raised error into a reported failure and -1, so that one failing row does not end
    // the whole test and the remaining rows still run.
    auto call = [&] {
      try {
        return op.call(e.get());
      } catch (const QeError& error) {
        ADD_FAILURE() << "raised " << error.code();
        return -1;
      }
    };
    // Clears every rule, not just this row's: if an earlier body drew the entity, the drawable
    // rule may hold a name, and the empty check of a later drawable row would fail on it.
    rules.forget();
    // Set while the switch is still off, so a rule that is asked by mistake gives itself away with
    // the intercepted answer.
    rules.setIntercept(true);
    EXPECT_EQ(call(), op.body);
    EXPECT_EQ(op.rule(rules).seen, "");
    Overruling on;
    EXPECT_EQ(call(), op.intercepted);
    EXPECT_EQ(op.rule(rules).seen, op.name);
    // Cleared between the two overruled calls, so that the second name check proves that the
    // passed-on call went through the rule too, and not just the first one.
    op.rule(rules).seen.clear();
    rules.setIntercept(false);
    EXPECT_EQ(call(), op.body);
    EXPECT_EQ(op.rule(rules).seen, op.name);
    op.rule(rules).seen.clear();
  }
  // Confirms that the setVisibility row put the entity back, in each of its three calls.
  EXPECT_EQ(e->visibility(), QeDb::kVisible);
}

TEST_F(EntityTest, MovingGripsWithoutExtensionMovesTheWholeEntityOrNothing) {
  EntTestEntityPtr e = addEntity();
  // An empty list gives 5. A list with an index gives 4, the same code transformBy gives this
  // entity for a default matrix. Stretch points follow the same rule, as the next check shows.
  EXPECT_EQ(e->moveGripPointsAt({}, QeGeVector3d(1, 0, 0)), 5);
  EXPECT_EQ(e->moveStretchPointsAt({2}, QeGeVector3d(1, 0, 0)), 4);  // the base cannot be moved
  std::vector<QeDbEntityPtr> pieces;
  EXPECT_EQ(e->explode(pieces), 4);
  EXPECT_TRUE(pieces.empty());
}

TEST_F(EntityTest, OverruleClassesRegisterOnce) {
  // Must hold before the second registration is tried: if the class were not registered, rxInit
  // would have nothing to refuse and the test would prove nothing.
  ASSERT_NE(QeDbGripOverrule::desc(), nullptr);
  // Stays 0 when nothing is raised, so a registration that is wrongly accepted fails the
  // comparison with 312.
  int code = 0;
  try {
    QeDbGripOverrule::rxInit();
  } catch (const QeError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 312);
}

// Each class registers once and is removed once: twice is eQeExtendedError,
// removing an unregistered one 254; removal clears the descriptor.
TEST_F(EntityTest, OverruleAndExtensionClassesRegisterAndGoOnce) {
  // Takes each class through a full cycle: refused second registration, removal, refused second
  // removal, new registration. The cycle ends with the class registered, as it began, because the
  // other tests in this process use the same descriptors.
  struct Kind {
    const char* name;
    void (*init)();
    void (*uninit)();
    QeRxClass* (*desc)();
  };
// The name is kept as text because the loop derives the expected parent from it. The lambda has no
// capture and so converts to the plain function pointer stored in desc.
#define KIND(C) Kind{#C, &C::rxInit, &C::rxUninit, [] { return C::desc(); }}
  const Kind kinds[] = {KIND(QeDbGripPointsPE),      KIND(QeDbGripOverrule),      KIND(QeDbOsnapOverrule),
                        KIND(QeDbTransformOverrule), KIND(QeDbSubentityOverrule), KIND(QeDbHighlightOverrule),
                        KIND(QeDbVisibilityOverrule), KIND(QeDbGeometryOverrule), KIND(QeDbEntityIntersectionPE)};
#undef KIND
  // Gives the code of a raised QeError, or 0 when the step returns normally, so that success and
  // refusal are compared in the same way.
  auto codeOf = [](void (*step)()) {
    try {
      step();
    } catch (const QeError& e) {
      return e.code();
    }
    return 0;
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // An ASSERT, because the next line dereferences the descriptor.
    ASSERT_NE(k.desc(), nullptr);
    // The parent is chosen by the ending of the name: QeDbGripPointsPE must derive from
    // QeRxObject, QeDbGripOverrule from QeRxOverrule. A class added to the list has to follow this
    // naming. The check comes before the removal, which leaves desc null.
    EXPECT_EQ(k.desc()->parentClass(), std::string(k.name).ends_with("PE") ? QeRxObject::desc() : QeRxOverrule::desc());
    EXPECT_EQ(codeOf(k.init), 312);
    EXPECT_EQ(codeOf(k.uninit), 0);
    EXPECT_EQ(k.desc(), nullptr);
    EXPECT_EQ(codeOf(k.uninit), 254);
    // Proves that removal leaves nothing behind that blocks a new registration, and restores the
    // class for whatever runs next.
    EXPECT_EQ(codeOf(k.init), 0);
    EXPECT_NE(k.desc(), nullptr);
  }
}

namespace {
// Unlike the rules above, it leaves reference counting working, because the test that uses it
// checks the count. Its objects are therefore made on the heap and held by smart pointers.
class CountingTransform : public QeDbTransformOverrule {
public:
  int calls = 0;
  bool passOn = true;
  int transformBy(QeDbEntity* e, const QeGeMatrix3d& m) override {
    ++calls;
    // The base version hands on to the next overrule in the chain, or to the entity's body when
    // this one is the last. Answering 31 stops the call here, and later overrules are not asked.
    return passOn ? QeDbTransformOverrule::transformBy(e, m) : 31;
  }
};
using CountingTransformPtr = QeSmartPtr<CountingTransform>;
// The smart pointer takes over the reference that the new object starts with instead of adding
// another, which is why the test can expect a count of exactly 1.
CountingTransformPtr countingTransform() {
  return CountingTransformPtr(new QeRxObjectImpl<CountingTransform>(), kQeAdoptRef);
}
}  // namespace

// A chain belongs to one class: its overrules are asked in the order they
// were added, each handing on to the next, and an entity of a class
// derived from it is not overruled through it. The class holds no
// reference of the overrules it lists.
TEST_F(EntityTest, OverruleChainsBelongToTheirOwnClass) {
  EntTestEntityPtr e = addEntity();
  // These pointers keep the overrules alive for the whole test, since being listed on a class does
  // not.
  CountingTransformPtr firstHeld = countingTransform(), secondHeld = countingTransform(),
                       onParentHeld = countingTransform();
  CountingTransform& first = *firstHeld;
  CountingTransform& second = *secondHeld;
  CountingTransform& onParent = *onParentHeld;
  using Chain = QeDbEntityOverruleChains<QeDbTransformOverrule>;
  Chain::addOverrule(EntTestEntity::desc(), &first);
  Chain::addOverrule(EntTestEntity::desc(), &second);
  // Had this listed the overrule a second time, first.calls would not be 1 after the single call
  // below.
  Chain::addOverrule(EntTestEntity::desc(), &first);  // once only
  Chain::addOverrule(QeDbEntity::desc(), &onParent);
  EXPECT_EQ(first.referenceCount(), 1);
  Overruling on;
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 4);  // both handed on, down to the body
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(onParent.calls, 0);
  first.passOn = false;
  // The first overrule now answers for itself, so second keeps the count of 1 it had from the
  // previous call.
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 31);
  EXPECT_EQ(second.calls, 1);
  // Taken out of the middle of the chain, the rest stays linked.
  Chain::addOverrule(EntTestEntity::desc(), &onParent);
  Chain::removeOverrule(EntTestEntity::desc(), &second);
  first.passOn = true;
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 4);
  EXPECT_EQ(onParent.calls, 1);
  EXPECT_EQ(second.calls, 1);
  Chain::removeOverrule(EntTestEntity::desc(), &first);
  Chain::removeOverrule(EntTestEntity::desc(), &onParent);
  // Only the parent's chain is left: the entity's class has none.
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 4);
  // Three calls reached first: one passed on, one answered with 31, and one passed on after second
  // was removed. The call after its removal did not add to the count.
  EXPECT_EQ(first.calls, 3);
  EXPECT_EQ(onParent.calls, 1);
  // Needed before the test returns: the parent class would otherwise still list an overrule that
  // is destroyed with its smart pointer.
  Chain::removeOverrule(QeDbEntity::desc(), &onParent);
}

// Drawn for a file version, an entity goes through its drawing overrule as
// any world draw does.
TEST_F(EntityTest, DrawingForExplodeGoesThroughTheDrawableChain) {
  EntTestEntityPtr e = addEntity();
  InstalledRules rules;
  EntDrawLog draw;
  // The 31 here is an argument of drawForExplode and has nothing to do with the rules' answer of
  // the same value.
  e->drawForExplode(&draw, 31);
  EXPECT_EQ(rules.drawable.seen, "");
  Overruling on;
  // The drawable rule still intercepts, so the entity's own drawing is skipped in this call; the
  // test looks only at which operation the rule saw.
  e->drawForExplode(&draw, 31);
  EXPECT_EQ(rules.drawable.seen, "drawWorld");
}

// A block record draws through the drawable chain of its own class as an
// entity does; its parent's chain is not consulted.
TEST_F(EntityTest, ABlockRecordDrawsThroughTheDrawableChainOfItsOwnClass) {
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  // The operations are called through the drawable interface, the way a drawing client would reach
  // them. The cast gives null if the record has no such side, and the ASSERT below stops the test
  // before it is used.
  const auto* drawable = dynamic_cast<const QeGiDrawable*>(record.get());
  ASSERT_NE(drawable, nullptr);
  using Chain = QeDbEntityOverruleChains<QeGiDrawableOverrule>;
  // Three rules on the stack: own and second share the record's class in that order, and parent
  // sits on the class above it. All three must be removed at the end, as the chains refer to them
  // by address.
  DrawableRule own, parent, second;
  QeRxClass* cls = record->classDescriptor();
  Chain::addOverrule(cls, &own);
  Chain::addOverrule(cls, &second);
  Chain::addOverrule(cls->parentClass(), &parent);
  const struct {
    const char* name;
    // Return values are dropped, because the loop checks the route by the recorded names. With the
    // switch off, the call reaches the record's own body with null draw arguments.
    std::function<void()> call;
  } gates[] = {
      {"setTraits", [&] { drawable->setTraits(nullptr); }},
      {"drawWorld", [&] { drawable->drawWorld(nullptr); }},
      {"drawViewport", [&] { drawable->drawViewport(nullptr); }},
      {"viewportDrawFlags", [&] { drawable->viewportDrawFlags(nullptr); }},
      {"drawableFlags", [&] { drawable->drawableFlags(); }},
  };
  for (const auto& gate : gates) {
    own.seen.clear();
    gate.call();
    EXPECT_EQ(own.seen, "") << gate.name;
    {
      Overruling on;
      // With own passing on, the call moves to second, which still intercepts and ends it there.
      // The record's body is not run in this overruled call.
      own.intercept = false;
      second.seen.clear();
      gate.call();
      EXPECT_EQ(own.seen, gate.name);
      // The head hands on to the rest of its chain.
      EXPECT_EQ(second.seen, gate.name);
      // Brings back interception for the final check after the loop, where own has to give 31
      // itself.
      own.intercept = true;
    }
  }
  {
    Overruling on;
    // Shows that the overrule's answer comes back to the caller unchanged, which the loop above
    // did not check.
    EXPECT_EQ(drawable->drawableFlags(), 31u);
  }
  // Covers every call in this test, since the parent's record is not cleared at any point.
  EXPECT_EQ(parent.seen, "");
  Chain::removeOverrule(cls, &own);
  Chain::removeOverrule(cls, &second);
  Chain::removeOverrule(cls->parentClass(), &parent);
}
