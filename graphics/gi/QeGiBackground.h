#pragma once
// The colour behind a drawing, as a context that knows it tells it: fills
// that hide what lies behind them (wipeouts, text masks) take it.

#include <cstdint>

class QeGiContext;

class QeGiBackgroundColor {
public:
  virtual ~QeGiBackgroundColor() = default;
  // 0x00BBGGRR: red in the lowest byte.
  virtual std::uint32_t backgroundColor() const = 0;
};

// The context's background when it tells one, else white (the paper).
std::uint32_t qegiBackgroundColor(const QeGiContext* context);
