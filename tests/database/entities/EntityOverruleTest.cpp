// Overrule dispatch of entity operations and the protocol-extension bodies.

#include "EntityTestSupport.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntityOverrules.h"

namespace {

class AnswerTransform : public QeDbTransformOverrule {
public:
  int answer = 99;
  bool passOn = false;
  int transformBy(QeDbEntity* entity, const QeGeMatrix3d& matrix) override {
    return passOn ? QeDbTransformOverrule::transformBy(entity, matrix) : answer;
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

}  // namespace

TEST_F(EntityTest, OverrulesOnlyWhileSwitchedOn) {
  EntTestEntityPtr e = addEntity();
  AnswerTransform overrule;
  QeDbEntityOverruleChains<QeDbTransformOverrule>::addOverrule(EntTestEntity::desc(), &overrule);
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 4);
  EXPECT_EQ(e->transformBy(nonUniform()), 137);
  {
    Overruling on;
    EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 99);
    overrule.passOn = true;
    EXPECT_EQ(e->transformBy(nonUniform()), 137);
    // Other kinds have empty chains: the bodies answer.
    std::vector<QeGePoint3d> points;
    EXPECT_EQ(qedbEntityGripPoints(e.get(), points), 3);
  }
  QeDbEntityOverruleChains<QeDbTransformOverrule>::removeOverrule(EntTestEntity::desc(), &overrule);
  Overruling on;
  EXPECT_EQ(e->transformBy(QeGeMatrix3d()), 4);
}

TEST_F(EntityTest, BodiesWithoutExtensions) {
  EntTestEntityPtr e = addEntity();
  std::vector<QeGePoint3d> points;
  EXPECT_EQ(qedbEntityGripPoints(e.get(), points), 3);
  EXPECT_EQ(qedbEntityStretchPoints(e.get(), points), 3);
  EXPECT_EQ(qedbEntityOsnapPoints(e.get(), 1, QeGePoint3d(), points), 3);
  EXPECT_EQ(qedbEntityIntersectWith(e.get(), e.get(), 0, points), 3);
  // No grips: invalid input; any grip moves the whole entity (the base
  // cannot be transformed: 4).
  EXPECT_EQ(qedbEntityMoveGripPointsAt(e.get(), {}, QeGeVector3d(1, 0, 0)), 5);
  EXPECT_EQ(qedbEntityMoveGripPointsAt(e.get(), {0}, QeGeVector3d(1, 0, 0)), 4);
  QeGeMatrix3d m = nonUniform();
  EXPECT_EQ(qedbEntityCompoundObjectTransform(e.get(), m), 4);
  EXPECT_TRUE(m == QeGeMatrix3d());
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
