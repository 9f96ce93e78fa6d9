/*
 * Keeps a visual style as one typed value and one operation word per property id. The constructor
 * gives each slot its kind from the style's property table, and setValue then refuses a variant of
 * another kind, so a setter cannot turn a number slot into a colour slot. Ids pass through known()
 * before they index either array. The type number stands beside the table: setType lets
 * configureForType fill in the properties first and then records the number.
 */
#include "graphics/gs/QeGiVisualStyleDataContainer.h"

#include "kernel/QeError.h"

namespace {

constexpr std::int32_t kCount = QeGiVisualStyleProperties::kPropertyCount;

bool known(std::int32_t id) { return id >= 0 && id < kCount; }

// The defaults in index order; the kinds are those of the style's own
// property table (a colour default is an entity colour, the one string is
// the stroke texture's name).
struct Default {
  // Serves three kinds: a boolean is true when this is not zero, an integer is cast from it and a
  // double takes it as it is.
  double number;
  std::uint32_t color;
};
// A row's position is its property id, so a row put in or left out shifts the default of each id
// after it.
constexpr Default kDefaults[kCount] = {
    {2, 0},   {2, 0},   {0, 0},   {0, 0},   {0.6, 0}, {30.0, 0}, {0, 0xC2FFFFFFu}, {1, 0},   {4, 0},
    {0, 0xC3000007u},   {0, 0xC8000000u},   {1, 0},   {1, 0},    {1.0, 0},         {8, 0},   {0, 0xC3000007u},
    {1.0, 0}, {1, 0},   {6, 0},   {2, 0},   {0, 0xC3000007u},    {5, 0},           {0, 0},   {0, 0},
    {0, 0},   {1, 0},   {0.0, 0}, {0, 0},   {0, 0},   {1, 0},    {1, 0},           {0, 0},   {0, 0},
    {0, 0},   {0, 0},   {0, 0},   {0, 0},   {50, 0},  {0.0, 0},  {1.0, 0},         {0, 0},   {0, 0xC2000000u},
    {50, 0},  {3, 0},   {0, 0xC20000FFu},   {0, 0},   {50, 0},   {50, 0},          {50, 0},  {0, 0},
    {50, 0},  {0, 0xC0000000u},   {1.0, 0}, {2, 0},   {0, 0},    {0, 0},           {1.0, 0}, {1.0, 0},
};

}  // namespace

QeGiVisualStyleDataContainer::QeGiVisualStyleDataContainer() {
  for (std::int32_t id = 0; id < kCount; ++id) {
    const Default& d = kDefaults[id];
    QeGiVariant& value = m_values[id];
    switch (QeGiVisualStyle::propertyType(id)) {
      case QeGiVariant::kBoolean: value.setBoolean(d.number != 0.0); break;
      case QeGiVariant::kInt: value.setInt(static_cast<std::int32_t>(d.number)); break;
      case QeGiVariant::kDouble: value.setDouble(d.number); break;
      case QeGiVariant::kColor: value.setColor(QeEntityColor(d.color)); break;
      default: value.setString(QeString(u"strokes_ogs.tif")); break;
    }
  }
}

// Starts from the default-constructed base and members, so the three parts are bound to this
// object and not to the source; the assignment then fills the table.
QeGiVisualStyleDataContainer::QeGiVisualStyleDataContainer(const QeGiVisualStyleDataContainer& other)
    : QeStaticRxObject<QeGiVisualStyle>() {
  *this = other;
}

QeGiVisualStyleDataContainer& QeGiVisualStyleDataContainer::operator=(const QeGiVisualStyleDataContainer& other) {
  if (this == &other) return *this;
  for (std::int32_t id = 0; id < kCount; ++id) {
    m_values[id].assign(other.m_values[id]);
    m_operations[id] = other.m_operations[id];
  }
  m_type = other.m_type;
  // Held by the edge part and not by the table, so the loop above does not carry it over.
  m_edge.setExtraValue(other.m_edge.extraValue());
  return *this;
}

bool QeGiVisualStyleDataContainer::setType(std::int32_t type) {
  try {
    configureForType(*this, static_cast<std::uint32_t>(type));
  } catch (const QeError&) {
    return false;
  }
  // Reached once the configuring has succeeded: after a QeError, type() still answers the earlier
  // number.
  m_type = type;
  return true;
}

bool QeGiVisualStyleDataContainer::setValue(std::int32_t id, const QeGiVariant& value) {
  if (!known(id) || value.type() != m_values[id].type()) return false;
  m_values[id].assign(value);
  return true;
}

bool QeGiVisualStyleDataContainer::setTrait(std::int32_t id, const QeGiVariant* value, std::int32_t operation) {
  // setValue also checks the id, so the index below is in range, and a refused value leaves the
  // operation word as it was.
  if (!value || !setValue(id, *value)) return false;
  m_operations[id] = operation;
  return true;
}

bool QeGiVisualStyleDataContainer::setOperation(std::int32_t id, std::int32_t operation) {
  if (!known(id)) return false;
  m_operations[id] = operation;
  return true;
}

QeGiVariantPtr QeGiVisualStyleDataContainer::trait(std::int32_t id, std::int32_t* operation) const {
  if (!known(id)) return QeGiVariant::createObject();
  if (operation) *operation = m_operations[id];
  // Points at the slot inside this object, not at a copy: writing through it changes the style,
  // and it must not be used after the container is gone.
  return QeGiVariantPtr(const_cast<QeGiStaticVariant*>(&m_values[id]));
}

std::int32_t QeGiVisualStyleDataContainer::operation(std::int32_t id) const {
  return known(id) ? m_operations[id] : QeGiVisualStyleOperations::kInvalidOperation;
}

const QeGiVariant* QeGiVisualStyleDataContainer::property(std::int32_t id) const {
  return known(id) ? &m_values[id] : nullptr;
}
