/*
 * Records what a symbol draws once, so that a line style can draw it again many times without
 * running the symbol's own drawing code. Recording sends the symbol through a vectorizer whose
 * output is split in two: one branch stores the geometry, the other measures its extents. Trait
 * changes and polylines become items of their own between the stretches of stored geometry, so the
 * list of items keeps the drawing order. Replay walks that list, sends the geometry to a
 * destination and applies the traits to the context's held record, then restores what it changed.
 * A recording must have succeeded before its extents or replay mean anything.
 */
#include "graphics/gi/linetype/QeGiDgSymbol.h"

#include <exception>
#include <new>

#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiConveyorEmbranchment.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "kernel/QeError.h"

// ---------------------------------------------------------------------------
// The polyline copy

QeGiDgPlineProc::QeGiDgPlineProc(const QeGiPolyline& source)
    : m_closed(source.isClosed()),
      m_normal(source.normal()),
      m_thickness(source.thickness()),
      m_constantWidth(source.constantWidth()),
      m_generation(source.continuousGeneration()),
      m_elevation(source.elevation()) {
  const std::uint32_t n = source.numVerts();
  m_vertices.resize(n);
  // Every vertex is copied out, because the source is only lent for the call while replay reads
  // the polyline later.
  for (std::uint32_t i = 0; i < n; ++i) {
    Vertex& v = m_vertices[i];
    v.kind = source.segType(i);
    source.getPointAt(i, v.point);
    v.bulge = source.getBulgeAt(i);
    source.getWidthsAt(i, v.startWidth, v.endWidth);
  }
  // An open polyline's last record is the closing line's start: a line of
  // no bulge and no width, whatever the source keeps at its last vertex.
  // One vertex alone stays what the source calls it.
  if (!m_closed && n >= 2) {
    Vertex& last = m_vertices[n - 1];
    last.kind = kLine;
    last.bulge = last.startWidth = last.endWidth = 0.0;
  }
}

// The one bounds check for vertex access. With three vertices, index 3 throws, and an empty
// polyline throws for any index.
const QeGiDgPlineProc::Vertex& QeGiDgPlineProc::at(std::uint32_t index) const {
  if (index >= m_vertices.size()) throw QeError(eQeInvalidIndex);
  return m_vertices[index];
}

void QeGiDgPlineProc::getWidthsAt(std::uint32_t index, double& startWidth, double& endWidth) const {
  const Vertex& v = at(index);
  startWidth = v.startWidth;
  endWidth = v.endWidth;
}

// ---------------------------------------------------------------------------
// The recording

void QeGiDgSymContainer::closeRun() {
  // Ends the current stretch of plain geometry. With the run started at 0 and the position at 40,
  // it adds an item for 0 to 40 and starts the next run at 40; a second call straight after adds
  // nothing, so no empty items arise.
  if (position() > m_runStart) m_items.push_back({Item::kGeometry, m_runStart, position()});
  m_runStart = position();
}

void QeGiDgSymContainer::addTraits(std::uint32_t kind, std::uint32_t value, bool colorIndex) {
  // Geometry drawn so far must be listed before the change, or replay would draw it with the new
  // trait.
  closeRun();
  Item item;
  item.kind = Item::kTraits;
  item.traits = kind;
  item.value = value;
  item.colorIndex = colorIndex;
  m_items.push_back(item);
  // The mask gathers every kind of trait the symbol sets, which tells replay what it has to save
  // and restore.
  m_mask |= kind;
}

void QeGiDgSymContainer::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                                   std::uint32_t count) {
  closeRun();
  Pline pline{QeGiDgPlineProc(polyline), transform != nullptr, transform ? *transform : QeGeMatrix3d(), from, count};
  m_plines.push_back(std::move(pline));
  Item item;
  item.kind = Item::kPline;
  // The item holds an index, not a pointer, since the list of polylines may move its elements as
  // it grows.
  item.pline = m_plines.size() - 1;
  m_items.push_back(item);
}

namespace {

// The vectorizer a symbol draws through: the traits it sets are written
// into the recording as well.
class SymRecorder : public QeGiBaseVectorizer {
public:
  explicit SymRecorder(QeGiDgSymContainer& container) : m_container(container) {}
  void setColor(std::uint16_t index) override {
    // The index is marked as a palette index, so that replay sets it as one and does not read it
    // as a raw colour value.
    m_container.addTraits(QeGiDgSymContainer::kColor, index, true);
    QeGiBaseVectorizer::setColor(index);
  }
  void setTrueColor(const QeEntityColor& color) override {
    m_container.addTraits(QeGiDgSymContainer::kColor, color.rawColor());
    QeGiBaseVectorizer::setTrueColor(color);
  }
  void setFillType(std::int32_t type) override {
    m_container.addTraits(QeGiDgSymContainer::kFillType, static_cast<std::uint32_t>(type));
    QeGiBaseVectorizer::setFillType(type);
  }
  void setLineWeight(std::int16_t weight) override {
    // Widening to 32 bits with the sign first keeps negative weights: -1 is stored as 0xFFFFFFFF
    // and replay's cast turns it back into -1.
    m_container.addTraits(QeGiDgSymContainer::kLineWeight, static_cast<std::uint32_t>(std::int32_t(weight)));
    QeGiBaseVectorizer::setLineWeight(weight);
  }
  void setDrawFlags(std::uint32_t flags) override {
    m_container.addTraits(QeGiDgSymContainer::kDrawFlags, flags);
    QeGiBaseVectorizer::setDrawFlags(flags);
  }
  void setSecondaryColor(const QeEntityColor& color) override {
    m_container.addTraits(QeGiDgSymContainer::kSecondaryColor, color.rawColor());
    QeGiBaseVectorizer::setSecondaryColor(color);
  }

private:
  QeGiDgSymContainer& m_container;
};

}  // namespace

bool QeGiDgSymDrawable::record(const QeGiDrawable& symbol, QeGiContext* context) {
  SymRecorder recorder(m_container);
  QeStaticRxObject<QeGiConveyorEmbranchmentImpl> splitter;
  QeGiExtAccum extents;
  recorder.setContext(context);
  recorder.setDrawingFlags(0x10, true);
  // Parts of the symbol on layers that are off or frozen are recorded too.
  recorder.setFlags(QeGiBaseVectorizer::kDrawOffLayers | QeGiBaseVectorizer::kDrawFrozenLayers, true);
  splitter.setDrawContext(&recorder);
  extents.setDrawContext(&recorder);
  splitter.output().setDestGeometry(m_container);
  splitter.secondOutput().setDestGeometry(extents);
  splitter.input().addSourceNode(recorder.output());
  // Whatever a symbol's drawing raises, that symbol is not kept; memory
  // running out goes on to the caller once the chain is taken apart.
  bool drawn = true;
  // The exception is held, not let through, so that the detaching and finishing below run on every
  // path.
  std::exception_ptr outOfMemory;
  try {
    recorder.beginViewVectorization();
    recorder.drawTopLevel(&symbol);
    recorder.endViewVectorization();
  } catch (const std::bad_alloc&) {
    outOfMemory = std::current_exception();
    drawn = false;
  } catch (...) {
    drawn = false;
  }
  splitter.input().removeSourceNode(recorder.output());
  m_container.finish();
  if (outOfMemory) std::rethrow_exception(outOfMemory);
  // The extents are taken only after a complete drawing, and a symbol without extents also counts
  // as failed. After false the container may still hold what was recorded before the failure, so
  // the caller must go by the result.
  return drawn && extents.getExtents(m_extents);
}

// The box is copied out even when it is not valid; only the result tells whether it can be used.
bool QeGiDgSymDrawable::getExtents(QeGeExtents3d& extents) const {
  extents = m_extents;
  return m_extents.isValidExtents();
}

void QeGiDgSymDrawable::replay(QeGiConveyorGeometry& destination, QeGiConveyorContext* context, bool keepColor,
                               bool keepLineWeight) const {
  // Without a held record the trait items are skipped and the geometry is still sent, with
  // whatever traits are in force.
  QeGiSubEntityTraitsData* held = context ? context->heldTraits() : nullptr;
  const std::uint32_t mask = m_container.traitsMask();
  // What the symbol may change, put back when it is done.
  // The secondary colour lives with the context's traits face, not in
  // the record.
  QeGiSubEntityTraits* face = context ? context->traitsFace() : nullptr;
  // Restoring in a destructor covers a destination that throws halfway. Only traits that the mask
  // names and the caller lets the symbol change are put back, followed by a single notification.
  struct Saved {
    QeGiSubEntityTraitsData* held;
    QeGiConveyorContext* context;
    QeGiSubEntityTraits* face;
    QeGiSubEntityTraitsData before;
    QeEntityColor secondaryBefore;
    bool color, fill, weight, flags, secondary;
    ~Saved() {
      if (!held) return;
      if (color) held->color = before.color;
      if (fill) held->fillType = before.fillType;
      if (weight) held->lineWeight = before.lineWeight;
      if (flags) held->drawFlags = before.drawFlags;
      if (secondary && face) face->setSecondaryColor(secondaryBefore);
      if (color || fill || weight || flags || secondary) context->onTraitsModified();
    }
  } saved{held,
          context,
          face,
          held ? *held : QeGiSubEntityTraitsData(),
          context ? context->secondaryColor() : QeEntityColor(),
          keepColor && (mask & QeGiDgSymContainer::kColor),
          (mask & QeGiDgSymContainer::kFillType) != 0,
          keepLineWeight && (mask & QeGiDgSymContainer::kLineWeight),
          (mask & QeGiDgSymContainer::kDrawFlags) != 0,
          keepColor && (mask & QeGiDgSymContainer::kSecondaryColor)};
  QeGiGeometryPlayer player(m_container, destination);
  for (const QeGiDgSymContainer::Item& item : m_container.items()) {
    switch (item.kind) {
      case QeGiDgSymContainer::Item::kGeometry:
        player.play(item.from, item.to);
        break;
      case QeGiDgSymContainer::Item::kPline: {
        const QeGiDgSymContainer::Pline& p = m_container.plines()[item.pline];
        // A polyline recorded without a transform is passed on with null, not with the identity
        // matrix stored in its place.
        destination.plineProc(p.polyline, p.hasTransform ? &p.transform : nullptr, p.from, p.count);
        break;
      }
      case QeGiDgSymContainer::Item::kTraits:
        if (!held) break;
        switch (item.traits) {
          case QeGiDgSymContainer::kColor:
            // This continues the loop over the items, so a refused colour also skips the
            // notification after the inner switch.
            if (!keepColor) continue;
            if (item.colorIndex)
              held->color.setPaletteIndex(static_cast<int>(item.value));
            else
              held->color = QeEntityColor(item.value);
            break;
          case QeGiDgSymContainer::kFillType:
            held->fillType = static_cast<std::int32_t>(item.value);
            break;
          case QeGiDgSymContainer::kLineWeight:
            if (!keepLineWeight) continue;
            held->lineWeight = static_cast<std::int32_t>(item.value);
            break;
          case QeGiDgSymContainer::kDrawFlags:
            // When the symbol's colours are not kept, this one bit is dropped and the others pass:
            // 0x8003 becomes 0x0003.
            held->drawFlags = keepColor ? item.value : (item.value & ~0x8000u);
            break;
          case QeGiDgSymContainer::kSecondaryColor:
            if (keepColor && face) face->setSecondaryColor(QeEntityColor(item.value));
            break;
          default:
            break;
        }
        // The context is told after each applied change, before the next geometry item is played
        // with it.
        context->onTraitsModified();
        break;
    }
  }
}
