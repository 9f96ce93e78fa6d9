#pragma once
// A view's cache of what the drawing's viewport, background, visual style
// and render objects say. Each properties object remembers its drawable
// (by id when persistent), reads the drawable's traits once, keeps a copy
// and rebuilds it only when the drawable or the values it depends on
// change; the cached result is drawn (backgrounds, the render test grid)
// or applied (visual styles) when the view is displayed. The viewport's
// object is the root: it keeps one member for each object the viewport
// names.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "graphics/gi/QeGiRenderTraits.h"
#include "graphics/gs/QeGiVisualStyleDataContainer.h"
#include "graphics/gs/QeGsBackground.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsTraits.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeRxObject.h"

class QeGiBaseVectorizerImpl;
class QeGiDrawable;
class QeGsViewImpl;

class QeGsProperties : public QeRxObject {
public:
  // Kinds, also the bits of every update and display.
  enum Kind : std::uint32_t {
    kViewport = 1,
    kBackground = 2,
    kVisualStyle = 4,
    kRenderEnvironment = 8,
    kRenderSettings = 16,
  };
  using Held = QeGsDrawableSource::Held;
  using OpenFunction = std::function<std::unique_ptr<Held>(const QeOpaqueId&)>;
  // A drawable opened for a while: held open by id, or the one given.
  struct Opened {
    std::unique_ptr<Held> held;
    const QeGiDrawable* drawable = nullptr;
    explicit operator bool() const { return drawable != nullptr; }
  };

  virtual std::uint32_t propertiesKind() const = 0;
  // The object of that kind held here (itself for its own kind), or null.
  virtual QeSmartPtr<QeGsProperties> propertiesOfKind(std::uint32_t kind) const;
  // Brings the cache up to date for the drawable; only with the object's
  // own kind among the flags.
  virtual void update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) = 0;
  // Draws or applies the cached result; the output, when it takes them,
  // receives polygons in device coordinates.
  virtual void display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer, QeGsBackgroundOutput* output,
                       std::uint32_t flags) = 0;
  // Whether the drawable's values differ from the cache (true without one).
  virtual bool isChanged() const = 0;

  void setUnderlyingDrawable(const QeGiDrawable* drawable, QeGsDrawableSource* opener);
  bool isDifferentDrawable(const QeGiDrawable* drawable) const { return drawable != m_given; }
  bool hasDrawable() const;
  Opened underlyingDrawable() const;
  // The drawable's id when it is held by id, else null.
  QeOpaqueId heldDrawableId() const { return m_heldById ? m_id : QeOpaqueId(); }
  std::int32_t drawableKind() const { return m_drawableKind; }
  // Opens ids in preference to the view's context.
  void setOpenFunction(OpenFunction open) { m_open = std::move(open); }
  const OpenFunction& openFunction() const { return m_open; }
  // How often a cache was built here (members count their own).
  long buildCount() const { return m_builds; }

protected:
  virtual bool hasCache() const = 0;
  virtual void dropCache() = 0;
  // Builds the cache from the drawable's traits.
  virtual void buildCache(const QeGiDrawable& drawable) = 0;
  // The rule every kind shares; true when a cache was built.
  bool updateCache(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags);

private:
  QeOpaqueId m_id;
  const QeGiDrawable* m_pointer = nullptr;
  const QeGiDrawable* m_given = nullptr;
  QeGsDrawableSource* m_opener = nullptr;
  OpenFunction m_open;
  bool m_heldById = false;
  std::int32_t m_drawableKind = -1;
  long m_builds = 0;
};
using QeGsPropertiesPtr = QeSmartPtr<QeGsProperties>;

class QeGsBackgroundProperties : public QeGsProperties {
public:
  std::uint32_t propertiesKind() const override { return kBackground; }
  QeSmartPtr<QeGsProperties> propertiesOfKind(std::uint32_t kind) const override;
  // eQeInvalidInput for a drawable of no background kind.
  void update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) override;
  // Not drawn where the view's visual style leaves the background out
  // (its property 25 without bit 0x1).
  void display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer, QeGsBackgroundOutput* output,
               std::uint32_t flags) override;
  bool isChanged() const override;
  const QeGiBackgroundTraitsImpl* cachedData() const { return m_data.get(); }

protected:
  bool hasCache() const override { return !m_data.isNull(); }
  void dropCache() override;
  void buildCache(const QeGiDrawable& drawable) override;

private:
  QeSmartPtr<QeGiBackgroundTraitsImpl> m_data;
  QeGsBackgroundPtr m_background;
};

class QeGsVisualStyleProperties : public QeGsProperties {
public:
  std::uint32_t propertiesKind() const override { return kVisualStyle; }
  QeSmartPtr<QeGsProperties> propertiesOfKind(std::uint32_t kind) const override;
  void update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) override;
  // Hands the cached style to the vectorizer for its view.
  void display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer, QeGsBackgroundOutput* output,
               std::uint32_t flags) override;
  bool isChanged() const override;
  const std::optional<QeOpaqueId>& cachedStyleId() const { return m_styleId; }
  // The style itself, as the view was given it.
  void setStyle(const QeGiVisualStyle& style);
  bool hasStyle() const { return m_hasStyle; }
  void copyStyleTo(QeGiVisualStyle& out) const;

protected:
  bool hasCache() const override { return m_styleId.has_value(); }
  void dropCache() override { m_styleId.reset(); }
  void buildCache(const QeGiDrawable& drawable) override;

private:
  std::optional<QeOpaqueId> m_styleId;
  QeGiVisualStyleDataContainer m_style;
  bool m_hasStyle = false;
};

// What the viewport properties keep of the viewport's traits.
struct QeGsViewportRecord {
  QeOpaqueId background;
  bool defaultLightingOn = false;
  std::int32_t defaultLightingType = 0;
  QeEntityColor ambientLightColor{kQeGsRgbBlack};
  double brightness = 50.0, contrast = 50.0;
  QeOpaqueId renderEnvironment, renderSettings, visualStyle;
  QeGiToneOperatorParametersStatic toneOperatorParameters;
  // The tone operator is not compared: changing it alone rebuilds nothing.
  bool sameAs(const QeGsViewportRecord& other) const;
};

class QeGsViewportProperties : public QeGsProperties {
public:
  std::uint32_t propertiesKind() const override { return kViewport; }
  // Itself for 1; the members for 2, 4, 8 and 16.
  QeSmartPtr<QeGsProperties> propertiesOfKind(std::uint32_t kind) const override;
  void update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) override;
  void display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer, QeGsBackgroundOutput* output,
               std::uint32_t flags) override;
  bool isChanged() const override;
  const std::optional<QeGsViewportRecord>& cachedRecord() const { return m_record; }

protected:
  bool hasCache() const override { return m_record.has_value(); }
  void dropCache() override;
  void buildCache(const QeGiDrawable& drawable) override;

private:
  static int memberIndex(std::uint32_t kind);
  void updateMember(std::uint32_t kind, const QeOpaqueId& id, QeGsViewImpl* view, std::uint32_t flags);

  std::optional<QeGsViewportRecord> m_record;
  // Background, visual style, render environment, render settings.
  QeGsPropertiesPtr m_members[4];
};

class QeGsRenderSettingsProperties : public QeGsProperties {
public:
  std::uint32_t propertiesKind() const override { return kRenderSettings; }
  QeSmartPtr<QeGsProperties> propertiesOfKind(std::uint32_t kind) const override;
  void update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) override;
  // With the record's fifth flag set, a coloured test grid over the view.
  void display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer, QeGsBackgroundOutput* output,
               std::uint32_t flags) override;
  bool isChanged() const override;
  const std::optional<QeGiMentalRayRecord>& cachedRecord() const { return m_record; }

protected:
  bool hasCache() const override { return m_record.has_value(); }
  void dropCache() override { m_record.reset(); }
  void buildCache(const QeGiDrawable& drawable) override;

private:
  std::optional<QeGiMentalRayRecord> m_record;
};

class QeGsRenderEnvironmentProperties : public QeGsProperties {
public:
  std::uint32_t propertiesKind() const override { return kRenderEnvironment; }
  QeSmartPtr<QeGsProperties> propertiesOfKind(std::uint32_t kind) const override;
  void update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) override;
  void display(QeGsViewImpl&, QeGiBaseVectorizerImpl*, QeGsBackgroundOutput*, std::uint32_t) override {}
  bool isChanged() const override;
  const QeGiRenderEnvironmentTraitsImpl* cachedRecord() const { return m_record.get(); }

protected:
  bool hasCache() const override { return !m_record.isNull(); }
  void dropCache() override { m_record = nullptr; }
  void buildCache(const QeGiDrawable& drawable) override;

private:
  QeSmartPtr<QeGiRenderEnvironmentTraitsImpl> m_record;
};

// New properties objects as the module's creation functions make them.
QeGsPropertiesPtr qegsNewProperties(std::uint32_t kind);
// The creation function of a properties class by name; null for another.
QeRxObjectPtr (*qegsPropertiesCreator(const char16_t* className))();
