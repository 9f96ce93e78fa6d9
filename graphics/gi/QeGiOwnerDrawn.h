#pragma once
// Something that draws itself into a rectangle of the device (an embedded
// object's own picture), handed to QeGiViewportGeometry::ownerDrawDc. No
// geometry of the program paints devices, so none calls it.

class QeGiOwnerDrawn {
public:
  virtual ~QeGiOwnerDrawn() = default;
  virtual void draw() const {}
};
