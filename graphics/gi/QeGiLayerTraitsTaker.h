#pragma once
// The private receiver a vectorizer hands a layer so the layer can tell its
// traits: the layer's setTraits fills the layer traits, its drawWorld and
// drawViewport get world and viewport draws whose traits face stores the
// few traits a layer owns and whose geometry draws nothing. Every question
// a layer may ask while it draws is answered by the owning vectorizer.

#include <cstdint>

#include "graphics/gi/QeGiLayerTraits.h"
#include "graphics/gi/QeGiNullGeometry.h"
#include "graphics/gi/QeGiWorldDraw.h"

class QeGiBaseVectorizer;

class QeGiLayerTraitsTaker : public QeGiLayerTraits {
public:
  QeGiLayerTraitsTaker();
  QeGiLayerTraitsTaker(const QeGiLayerTraitsTaker&) = delete;
  QeGiLayerTraitsTaker& operator=(const QeGiLayerTraitsTaker&) = delete;

  // The vectorizer whose questions the faces pass on (null until a layer
  // is taken).
  QeGiBaseVectorizer* owner() const { return m_owner; }
  void setOwner(QeGiBaseVectorizer* owner) { m_owner = owner; }
  // Back to the defaults a layer starts from.
  void reset() {
    data() = QeGiLayerTraitsData();
    m_drewForView = false;
  }
  // Whether the layer last taken needed its viewport draw (its traits are
  // then those of the view it was taken in).
  bool drewForView() const { return m_drewForView; }
  void setDrewForView(bool on) { m_drewForView = on; }

  QeGiWorldDraw& worldDraw() { return m_world; }
  QeGiViewportDraw& viewportDraw() { return m_viewport; }
  QeGiSubEntityTraits& subEntityTraits() { return m_subEntity; }

  // The material is the owner's current one, as its traits face holds it.
  QeOpaqueId material() const override { return m_subEntity.material(); }

private:
  // Stores what a layer owns; answers the rest as the owner does.
  class SubEntityFace final : public QeGiSubEntityTraits {
  public:
    explicit SubEntityFace(QeGiLayerTraitsTaker& taker) : m_taker(taker) {}
    void setColor(std::uint16_t index) override { m_taker.data().color.setPaletteIndex(index); }
    void setTrueColor(const QeEntityColor& color) override { m_taker.data().color = color; }
    void setLineType(const QeOpaqueId& id) override { m_taker.data().lineType = id; }
    void setLineWeight(std::int16_t weight) override { m_taker.data().lineWeight = weight; }
    void setPlotStyleName(std::uint8_t type, const QeOpaqueId& id) override {
      m_taker.data().plotStyleNameType = type;
      m_taker.data().plotStyleNameId = id;
    }
    void setMaterial(const QeOpaqueId& id) override { m_taker.data().material = id; }
    void setTransparency(std::uint32_t value) override { m_taker.data().transparency = value; }

    std::uint16_t colorIndex() const override {
      return static_cast<std::uint16_t>(m_taker.data().color.paletteIndex());
    }
    QeEntityColor trueColor() const override { return m_taker.data().color; }
    QeOpaqueId lineType() const override { return m_taker.data().lineType; }
    std::int16_t lineWeight() const override {
      return static_cast<std::int16_t>(m_taker.data().lineWeight);
    }
    std::int32_t plotStyleNameType() const override { return m_taker.data().plotStyleNameType; }
    QeOpaqueId plotStyleNameId() const override { return m_taker.data().plotStyleNameId; }
    std::uint32_t transparency() const override { return m_taker.data().transparency; }
    bool fillPlane(QeGeVector3d&) const override { return false; }
    std::int32_t traitsMode() const override { return 3; }

    QeOpaqueId layer() const override;
    std::int32_t fillType() const override;
    double lineTypeScale() const override;
    double thickness() const override;
    QeOpaqueId material() const override;
    const QeGiMapper* mapper() const override;
    QeOpaqueId visualStyle() const override;
    std::uint32_t drawFlags() const override;
    bool selectionGeom() const override;
    std::uint32_t shadowFlags() const override;
    bool sectionable() const override;
    std::uint8_t selectionFlags() const override;
    QeEntityColor secondaryColor() const override;

  private:
    const QeGiSubEntityTraits* ownerTraits() const;
    QeGiLayerTraitsTaker& m_taker;
  };

  // A draw face: its traits are the taker's, its questions the owner's
  // draw answers, its geometry draws nothing.
  template <class Draw, class Geometry>
  class Face : public Draw, public QeGiNullGeometry<Geometry> {
  public:
    explicit Face(QeGiLayerTraitsTaker& taker) : m_taker(taker) {}
    Geometry& geometry() const override { return const_cast<Face&>(*this); }
    QeGiSubEntityTraits& subEntityTraits() const override { return m_taker.m_subEntity; }
    QeGiContext* context() const override {
      return ownerDraw() ? ownerDraw()->context() : qegiDummyContext();
    }
    bool regenAbort() const override { return ownerDraw() && ownerDraw()->regenAbort(); }
    QeGiRegenType regenType() const override {
      return ownerDraw() ? ownerDraw()->regenType() : kQeGiStandardDisplay;
    }
    bool auxiliaryFlag() const override { return ownerDraw() && ownerDraw()->auxiliaryFlag(); }
    double deviation(QeGiDeviationType type, const QeGePoint3d& point) const override {
      return ownerDraw() ? ownerDraw()->deviation(type, point) : 0.0;
    }
    std::uint32_t numberOfIsolines() const override {
      return ownerDraw() ? ownerDraw()->numberOfIsolines() : Draw::numberOfIsolines();
    }

  protected:
    // The owner's draw of the same kind; null while no vectorizer owns the
    // taker.
    virtual const Draw* ownerDraw() const = 0;
    const QeGiGeometry* transformSource() const override;
    QeGiLayerTraitsTaker& m_taker;
  };

  class WorldFace final : public Face<QeGiWorldDraw, QeGiWorldGeometry> {
  public:
    using Face::Face;
    void setExtents(const QeGePoint3d*) override {}

  private:
    const QeGiWorldDraw* ownerDraw() const override;
  };

  class ViewportFace final : public Face<QeGiViewportDraw, QeGiViewportGeometry> {
  public:
    using Face::Face;
    QeGiViewport& viewport() const override;
    std::int32_t auxiliaryNumber() const override;
    QeOpaqueId viewportObjectId() const override;
    bool isViewIndexValid(std::int32_t viewIndex) const override;

  private:
    const QeGiViewportDraw* ownerDraw() const override;
  };

  QeGiBaseVectorizer* m_owner = nullptr;
  bool m_drewForView = false;
  SubEntityFace m_subEntity{*this};
  WorldFace m_world{*this};
  ViewportFace m_viewport{*this};
};
