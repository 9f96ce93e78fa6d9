#pragma once
// Coherent gradient noise for procedural textures: a lattice of 256 cells
// whose permutation and gradients are drawn from a seeded sequence, with
// turbulence and fractional Brownian motion on top. The sequence is our
// own copy of the platform generator the tables were made with, one per
// object, so a seed gives the same pictures on every machine.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "kernel/QeRxObject.h"

class QeGiNoiseGenerator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiNoiseGenerator)
public:
  virtual void setSeed(int seed) = 0;
  virtual double noise1(double x) = 0;
  virtual double noise2(const double* xy) = 0;
  virtual double noise3(const double* xyz) = 0;
  // Dimension 0 gives 0, 1 and 2 the lower noises, anything else noise3.
  virtual double noise(const QeGePoint3d& p, int dimension) = 0;
  virtual double turbulence(const QeGePoint3d& p, double frequency) = 0;
  // Clamped to [-1, 1].
  virtual double signedTurbulence(const QeGePoint3d& p, double frequency) = 0;
  // At most ten weights: octaves past them are left out.
  virtual double fBm(const QeGePoint3d& p, double H, double lacunarity, double octaves) = 0;
};
using QeGiNoiseGeneratorPtr = QeSmartPtr<QeGiNoiseGenerator>;

// The platform's rand(): state x 214013 + 2531011, bits 16-30.
class QeGiLcgRandom {
public:
  void seed(std::uint32_t s) { m_state = s; }
  int next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
  }

private:
  std::uint32_t m_state = 1;
};

class QeGiNoiseGeneratorImpl : public QeGiNoiseGenerator {
public:
  static constexpr int kTableLength = 514;
  void setSeed(int seed) override;
  double noise1(double x) override;
  double noise2(const double* xy) override;
  double noise3(const double* xyz) override;
  double noise(const QeGePoint3d& p, int dimension) override;
  double turbulence(const QeGePoint3d& p, double frequency) override;
  double signedTurbulence(const QeGePoint3d& p, double frequency) override;
  double fBm(const QeGePoint3d& p, double H, double lacunarity, double octaves) override;

  const std::int32_t* permutationTable() const { return m_permutation; }

private:
  void buildTables();
  double draw() { return ((m_random.next() % 512) - 256) * 0.00390625; }

  std::int32_t m_permutation[kTableLength] = {};
  double m_gradient3[kTableLength][3] = {};
  double m_gradient2[kTableLength][2] = {};
  double m_gradient1[kTableLength] = {};
  bool m_tablesPending = true;
  double m_weights[10] = {};
  double m_weightH = 0.0;
  double m_weightLacunarity = 0.0;
  bool m_weightsValid = false;
  QeGiLcgRandom m_random;
};

// A new generator through the registered class (eQeNotInitializedYet when it is
// not, NotThatKindOfClass when the class makes something else).
QeGiNoiseGeneratorPtr createNoiseGenerator();
QeGiNoiseGeneratorPtr createSeededNoiseGenerator(int seed);
