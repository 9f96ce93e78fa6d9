#pragma once
// The graphics system's own visual style: the 58 properties in a fixed
// table of typed values with an operation word each, living by value
// wherever the graphics system needs a style of its own (a background is
// drawn with one filled from its view).

#include <cstdint>

#include "graphics/gi/QeGiVariant.h"
#include "graphics/gi/QeGiVisualStyle.h"
#include "kernel/QeRxObject.h"

class QeGiVisualStyleDataContainer : public QeStaticRxObject<QeGiVisualStyle> {
public:
  // The parts and the colour objects forward to the property table.
  using QeGiFaceStyleDataContainer = QeGiFaceStyleAdaptor;
  using QeGiEdgeStyleDataContainer = QeGiEdgeStyleAdaptor;
  using QeGiDisplayStyleDataContainer = QeGiDisplayStyleAdaptor;
  using QeCmColorBaseAdapt = QeGiTraitColor;

  // Every property at its default, the type custom (10), every operation
  // word 0 (inherit).
  QeGiVisualStyleDataContainer();
  // A copy's parts are its own.
  QeGiVisualStyleDataContainer(const QeGiVisualStyleDataContainer& other);
  QeGiVisualStyleDataContainer& operator=(const QeGiVisualStyleDataContainer& other);

  QeGiFaceStyle& faceStylePart() override { return m_face; }
  const QeGiFaceStyle& faceStylePart() const override { return m_face; }
  QeGiEdgeStyle& edgeStylePart() override { return m_edge; }
  const QeGiEdgeStyle& edgeStylePart() const override { return m_edge; }
  QeGiDisplayStyle& displayStylePart() override { return m_display; }
  const QeGiDisplayStyle& displayStylePart() const override { return m_display; }

  bool setType(std::int32_t type) override;
  std::int32_t type() const override { return m_type; }
  using QeGiVisualStyle::setTrait;
  bool setTrait(std::int32_t id, const QeGiVariant* value, std::int32_t operation) override;
  bool setOperation(std::int32_t id, std::int32_t operation) override;
  // The property's own variant; a new empty one past 57.
  QeGiVariantPtr trait(std::int32_t id, std::int32_t* operation = nullptr) const override;
  std::int32_t operation(std::int32_t id) const override;
  // The property's value without a copy; null past 57.
  const QeGiVariant* property(std::int32_t id) const;

protected:
  bool setValue(std::int32_t id, const QeGiVariant& value) override;

private:
  QeGiFaceStyleDataContainer m_face{this};
  QeGiEdgeStyleDataContainer m_edge{this};
  QeGiDisplayStyleDataContainer m_display{this};
  std::int32_t m_type = kCustom;
  QeGiStaticVariant m_values[QeGiVisualStyleProperties::kPropertyCount];
  std::int32_t m_operations[QeGiVisualStyleProperties::kPropertyCount] = {};
};
