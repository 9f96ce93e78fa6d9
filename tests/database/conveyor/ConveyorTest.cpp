// The conveyor's joints: entry points, connectors and nodes point each
// output straight at the next geometry with work to do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "conveyor_support.h"
#include "graphics/gi/QeGiXform.h"

namespace {

// A switchable node: its own geometry face while on, else out of the path.
class SwitchNode : public QeGiConveyorNodeImpl<SwitchNode, QeGiConveyorNode>, public QeGiEmptyGeometry {
public:
  QeRxClass* classDescriptor() const override { return nullptr; }
  QeRxObject* queryProtocol(const QeRxClass*) const override { return nullptr; }
  // The counting calls are inert because each test owns its node, on the stack or through a
  // unique_ptr. A release that deleted the node would destroy it a second time.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  // What a source should call to reach this node. While off, the node answers with its own
  // destination, so a chain of off nodes resolves to the first geometry behind them that is on.
  QeGiConveyorGeometry& linkTarget() { return on ? static_cast<QeGiConveyorGeometry&>(*this) : destGeometry(); }
  void setOn(bool value) {
    // The flag has to change before linkTarget() is read. The sources hold a direct pointer, so
    // without the push that follows they would keep calling the old target.
    on = value;
    setSourcesDest(linkTarget());
  }
  bool on = false;
};

TEST(Conveyor, UnconnectedOutputsDrawIntoTheEmptyGeometry) {
  QeGiConveyorEntryPoint entry;
  QeGiConveyorConnector connector;
  SwitchNode node;
  EXPECT_EQ(&entry.destGeometry(), &qegiEmptyGeometry());
  EXPECT_EQ(&connector.destGeometry(), &qegiEmptyGeometry());
  EXPECT_EQ(&node.destGeometry(), &qegiEmptyGeometry());
  const QeGePoint3d points[2] = {{0, 0, 0}, {1, 1, 0}};
  // An output with nothing behind it must still take calls, here with null normal and extrusion
  // pointers, so callers need no check before drawing.
  entry.destGeometry().polylineProc(2, points, nullptr, nullptr, -1);
  entry.destGeometry().xlineProc(points[0], QeGeVector3d(1, 0, 0));
}

TEST(Conveyor, SwitchedOffNodesLeaveTheCallPath) {
  QeGiConveyorEntryPoint entry;
  SwitchNode first, second;
  LineRecorder receiver;
  // The chain is wired from the front, so the receiver attached last has to travel back through
  // two switched-off nodes before the entry point sees it.
  first.input().addSourceNode(entry);
  second.input().addSourceNode(first.output());
  second.output().setDestGeometry(receiver);
  EXPECT_EQ(&entry.destGeometry(), &receiver);
  first.setOn(true);
  EXPECT_EQ(&entry.destGeometry(), &first);
  EXPECT_EQ(&first.destGeometry(), &receiver);
  second.setOn(true);
  // Only the output directly before the second node moves; the entry point still stops at the
  // first.
  EXPECT_EQ(&first.destGeometry(), &second);
  // Switching off hands the entry point the first node's current destination, which by now is the
  // second node and no longer the receiver.
  first.setOn(false);
  EXPECT_EQ(&entry.destGeometry(), &second);
  second.setOn(false);
  EXPECT_EQ(&entry.destGeometry(), &receiver);
}

TEST(Conveyor, SourcesAddedTwiceAndRemoved) {
  QeGiConveyorEntryPoint entry;
  SwitchNode node;
  LineRecorder receiver;
  node.output().setDestGeometry(receiver);
  node.input().addSourceNode(entry);
  // Sources are not made unique: adding the same one again counts again.
  node.input().addSourceNode(entry);
  EXPECT_EQ(node.sourceCount(), 2u);
  // One removal drops one of the two registrations, yet it already resets the entry point's
  // destination, although the node still counts it once.
  node.input().removeSourceNode(entry);
  EXPECT_EQ(node.sourceCount(), 1u);
  // A removed source draws into nothing.
  EXPECT_EQ(&entry.destGeometry(), &qegiEmptyGeometry());
  QeGiConveyorEntryPoint stranger;
  // Removing a source that was never added changes nothing.
  node.input().removeSourceNode(stranger);
  EXPECT_EQ(node.sourceCount(), 1u);

  // A connector lets a removed source keep its destination.
  QeGiConveyorConnector connector;
  QeGiConveyorEntryPoint fed;
  connector.addSourceNode(fed);
  connector.setDestGeometry(receiver);
  EXPECT_EQ(&fed.destGeometry(), &receiver);
  // Unlike the node above, the connector does not reset the output, so the receiver must outlive
  // any later drawing through this entry point.
  connector.removeSourceNode(fed);
  EXPECT_EQ(&fed.destGeometry(), &receiver);
}

TEST(Conveyor, ADestroyedNodeLeavesNoSourceCallingIt) {
  QeGiConveyorEntryPoint entry;
  LineRecorder receiver;
  {
    // The node lives on the heap in its own block, so it is destroyed while the entry point and
    // the receiver are both still alive.
    auto node = std::make_unique<SwitchNode>();
    node->input().addSourceNode(entry);
    node->output().setDestGeometry(receiver);
    node->setOn(true);
    EXPECT_EQ(&entry.destGeometry(), node.get());
  }
  // The entry point held the node's address, so destruction must clear it or the next call would
  // go through a dangling pointer. It falls back to the empty geometry, not to the receiver that
  // stood behind the node.
  EXPECT_EQ(&entry.destGeometry(), &qegiEmptyGeometry());
  const QeGePoint3d point(1, 2, 3);
  entry.destGeometry().polylineProc(1, &point, nullptr, nullptr, -1);
  EXPECT_TRUE(receiver.lines().empty());
}

}  // namespace

#include "graphics/gi/QeGiMaterialTraits.h"

namespace {

TEST(MaterialTraits, AFreshTakerAnswersTheDefaultRecord) {
  QeGiMaterialTraitsTaker taker;
  QeGiMaterialColor color;
  QeGiMaterialMap map(0);
  taker.diffuse(color, map);
  EXPECT_EQ(color.factor, 1.0);
  EXPECT_EQ(color.color.rawColor(), 0xC2000000u);
  EXPECT_EQ(map.source, 1);
  EXPECT_EQ(map.blendFactor, 1.0);
  EXPECT_TRUE(map.sourceFileName.isEmpty());
  EXPECT_TRUE(map.mapper.transform.isEqualTo(QeGeMatrix3d()));
  taker.setOpacity(40.0, map);
  double opacity = 0.0;
  taker.opacity(opacity, map);
  EXPECT_EQ(opacity, 40.0);
}

// The further properties go in and come back by name, through the interface a
// material describes itself to; a fresh taker holds the defaults.
TEST(MaterialTraits, TheFurtherPropertiesAreAnsweredByName) {
  QeGiMaterialTraitsTaker taker;
  QeGiMaterialTraits& traits = taker;
  // Each value passes through double, so integer, flag and real properties fit one table. The
  // lambdas capture the traits by reference and must not outlive the taker.
  struct Property {
    const char* name;
    double byDefault;
    std::function<void(double)> set;
    std::function<double()> get;
  };
  const std::vector<Property> properties = {
      {"translucence", 0.0, [&](double x) { traits.setTranslucence(x); }, [&] { return traits.translucence(); }},
      {"self-illumination", 0.0, [&](double x) { traits.setSelfIllumination(x); },
       [&] { return traits.selfIllumination(); }},
      {"reflectivity", 0.0, [&](double x) { traits.setReflectivity(x); }, [&] { return traits.reflectivity(); }},
      {"illumination model", 0.0, [&](double x) { traits.setIlluminationModel(std::int32_t(x)); },
       [&] { return double(traits.illuminationModel()); }},
      {"channel flags", 1.0, [&](double x) { traits.setChannelFlags(std::int32_t(x)); },
       [&] { return double(traits.channelFlags()); }},
      {"mode", 0.0, [&](double x) { traits.setMode(std::int32_t(x)); }, [&] { return double(traits.mode()); }},
      {"colour bleed", 100.0, [&](double x) { traits.setColorBleedScale(x); }, [&] { return traits.colorBleedScale(); }},
      {"indirect bump", 100.0, [&](double x) { traits.setIndirectBumpScale(x); },
       [&] { return traits.indirectBumpScale(); }},
      {"reflectance", 100.0, [&](double x) { traits.setReflectanceScale(x); }, [&] { return traits.reflectanceScale(); }},
      {"transmittance", 100.0, [&](double x) { traits.setTransmittanceScale(x); },
       [&] { return traits.transmittanceScale(); }},
      {"two-sided", 1.0, [&](double x) { traits.setTwoSided(x != 0.0); }, [&] { return traits.twoSided() ? 1.0 : 0.0; }},
      {"luminance mode", 0.0, [&](double x) { traits.setLuminanceMode(std::int32_t(x)); },
       [&] { return double(traits.luminanceMode()); }},
      {"luminance", 0.0, [&](double x) { traits.setLuminance(x); }, [&] { return traits.luminance(); }},
      {"global illumination", 3.0, [&](double x) { traits.setGlobalIllumination(std::int32_t(x)); },
       [&] { return double(traits.globalIllumination()); }},
      {"final gather", 3.0, [&](double x) { traits.setFinalGather(std::int32_t(x)); },
       [&] { return double(traits.finalGather()); }},
  };
  // The defaults have to be read before any setter runs.
  for (const Property& p : properties) EXPECT_EQ(p.get(), p.byDefault) << p.name;
  // Each its own value: a setter that wrote another's field shows.
  for (std::size_t k = 0; k < properties.size(); ++k) properties[k].set(k == 10 ? 0.0 : double(k + 7));
  // Reading starts only after all the setters have run, so a late one that overwrites an earlier
  // field is caught. Row k holds k + 7, from 7 for translucence to 21 for final gather, and none
  // equals its default. Row 10 is the two-sided flag, which reads back only as 0 or 1, so it gets
  // 0 against its default of 1. A row inserted before it shifts that index.
  for (std::size_t k = 0; k < properties.size(); ++k)
    EXPECT_EQ(properties[k].get(), k == 10 ? 0.0 : double(k + 7)) << properties[k].name;

  QeGiMaterialMap map(0);
  // The starting values differ from the expected 0 and 1.0, so a call that left its outputs
  // untouched would fail.
  std::int32_t method = -1;
  double strength = 0.0;
  traits.extraMap(map, method, strength);
  EXPECT_EQ(map.source, 1);
  EXPECT_EQ(method, 0);
  EXPECT_EQ(strength, 1.0);
  QeGiMaterialMap given;
  given.blendFactor = 0.25;
  traits.setExtraMap(given, 2, 0.5);
  traits.extraMap(map, method, strength);
  EXPECT_EQ(map.blendFactor, 0.25);
  EXPECT_EQ(method, 2);
  EXPECT_EQ(strength, 0.5);
}

TEST(MaterialTraits, TheCacheCopiesOnlyANewMaterial) {
  QeGiTraitsCache cache;
  QeGiMaterialTraitsData red;
  // Method 1 marks this record, since the default is 0; the checks below use it to tell whether a
  // copy took place.
  red.diffuse.method = 1;
  // Nothing is loaded at first: no material without force copies nothing.
  EXPECT_FALSE(cache.setCurrent(QeOpaqueId(), red, false));
  EXPECT_EQ(cache.data().diffuse.method, 0);
  // The id is the same null one as before, so only the force flag brings the copy about.
  EXPECT_TRUE(cache.setCurrent(QeOpaqueId(), red, true));
  EXPECT_EQ(cache.data().diffuse.method, 1);
  // Any entry will do here; it gives endView() something to empty.
  cache.entries()[nullptr] = red;
  cache.endView();
  EXPECT_EQ(cache.enabled(), 0);
  EXPECT_TRUE(cache.entries().empty());
  cache.beginView();
  EXPECT_EQ(cache.enabled(), 1);
  // The forced copy does not survive into the next view: the method is back from 1 to the default
  // 0.
  EXPECT_EQ(cache.data().diffuse.method, 0);
}

}  // namespace
