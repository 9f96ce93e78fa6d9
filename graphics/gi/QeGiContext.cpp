#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiBackground.h"

namespace {

class QeGiDummyContext final : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  // Fonts are no concern of a draw without a context: the style stays as
  // the caller built it.
  void getDefaultTextStyle(QeGiTextStyle&) const override {}
  void textExtents(const QeGiTextStyle&, const char16_t*, int, std::uint32_t, QeGePoint3d&, QeGePoint3d&,
                   QeGePoint3d*) const override {}
};

QeGiDummyContext g_dummyContext;

}  // namespace

QeGiContext* qegiDummyContext() { return &g_dummyContext; }

std::uint32_t qegiBackgroundColor(const QeGiContext* context) {
  if (const auto* known = dynamic_cast<const QeGiBackgroundColor*>(context)) return known->backgroundColor();
  return 0x00FFFFFF;
}
