#include "graphics/gi/QeGiContext.h"

namespace {

class QeGiDummyContext final : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  void textExtents(const QeGiTextStyle&, const char16_t*, int, std::uint32_t, QeGePoint3d&, QeGePoint3d&,
                   QeGePoint3d*) const override {}
};

QeGiDummyContext g_dummyContext;

}  // namespace

QeGiContext* qegiDummyContext() { return &g_dummyContext; }
