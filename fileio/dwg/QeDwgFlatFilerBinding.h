#pragma once

// A flat filer bound to a stream and to the reader it works for: the
// release-12 reader binds one to the drawing's stream and to itself before
// each table section, so that the records it reads find their database and
// file version through the filer.

#include "fileio/dwg/QeFlatFiler.h"

class QeDbFilerController;

class QeBoundFlatFiler : public QeFlatFiler
{
public:
  QeBoundFlatFiler() = default;
  explicit QeBoundFlatFiler(QeStreamBuf* stream) : QeFlatFiler(stream) {}

  // Holds the stream (the stream already held changes nothing) and keeps
  // the controller (not counted). A null stream or controller raises eQeInvalidInput and
  // changes nothing.
  void bind(QeStreamBuf* stream, QeDbFilerController* controller);

  // File filer of the reader's data.
  int filerType() const override { return 0; }
  // The bound controller, its database and file version; 4 before binding.
  QeDbFilerController* controller() const override;
  QeDbDatabase* database() const override;
  int dwgVersion(int* maintenance = nullptr) const override;

private:
  QeDbFilerController* m_controller = nullptr;
};
