#pragma once
// Measures what drawables draw through a vectorizer whose model-to-view
// processor ends in an extents accumulator, made through its class while
// the graphics module runs. Device primitives still go to the output,
// unmeasured. Traits are taken as set (layers are not looked at), and a
// drawable that gives its extents draws nothing more.

#include <vector>

#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiExtAccum.h"

class QeGiExtCalc : public QeGiBaseVectorizer {
public:
  QeGiExtCalc();
  ~QeGiExtCalc() override;

  // False while nothing was measured.
  bool getExtents(QeGeExtents3d& extents) const { return m_accumulator->getExtents(extents); }
  QeGiExtAccum& accumulator() { return *m_accumulator; }

  QeGiRegenType regenType() const override { return kQeGiForExtents; }
  bool regenAbort() const override { return m_extentsSet; }
  void affectTraits(const QeGiSubEntityTraitsData*, QeGiSubEntityTraitsData&) override {}
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits(); }
  bool draw(const QeGiDrawable* drawable) override;
  void setExtents(const QeGePoint3d* corners) override;

private:
  QeGiOwnedNode<QeGiExtAccum> m_accumulator;
  bool m_extentsSet = false;
  std::vector<const QeGiDrawable*> m_drawing;
};
