// qerender DRAWING [--size WxH] [--active | --layout NAME | --current] [--preview PICTURE]
//                  [--fielddisplay 0|1] --png OUT
// qerender DRAWING --layouts
// A picture of a drawing's model space through the graphics system: one
// view on a raster device of the given size (1024x768 by default), zoomed
// to the extents of what it shows, or with --active set as the drawing's
// "*Active" viewport record stores it, in the render mode and with the
// faces and edges of the record's visual style. --layout draws a paper layout as its
// overall viewport shows it, each further viewport's view of model space
// inside its frame and cut at its frame or clip boundary. --current draws
// what was current when the drawing was saved: the paper layout whose
// sheet was shown, else model space as --active (it prints "current", a
// tab and the layout's name). --preview writes the preview a DWG
// file stores and draws at its size. --layouts lists the names of the
// paper layouts in tab order, each on a line after "layout" and a tab
// (the loader's progress lines go to the same output). The format of a picture follows its
// name's suffix (.png, .ppm). --fielddisplay sets the host's FIELDDISPLAY
// (1 by default): fields drawn as their values on grey, or as stored.
// Lines are one pixel wide and not smoothed, so that the same geometry
// always gives the same pixels; areas are filled; curves with their
// linetypes; colours as the entities resolve them, white background.
// Exit 0 with the picture written, 1 when the drawing does not load or the
// picture cannot be written, 2 for a bad command line, 3 when a preview is
// asked of a drawing without one, 4 when the drawing has no paper layout of
// that name.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "fileio/QeFileIoModule.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/gi/QeGiBackground.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gs/QeGsLinetypes.h"
#include "host/ExRasterModule.h"
#include "host/ExServices.h"
#include "host/ExStaticModules.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"

namespace {

// Warnings of the drawing side reach standard error.
class RenderServices : public ExServices {
public:
  void warningMessage(int, const QeString& text) override {
    std::fprintf(stderr, "qerender: %s\n", text.toUtf8().c_str());
  }
};

QRgb colorOf(const QeEntityColor& color) {
  std::uint32_t rgb = 0;
  if (color.colorMethod() == QeEntityColor::kByColor)
    rgb = (std::uint32_t(color.red()) << 16) | (std::uint32_t(color.green()) << 8) | color.blue();
  else
    rgb = PaletteRGB(color.paletteIndex());
  // White would vanish on the white background: drawn black, as plotted.
  if (rgb == 0xFFFFFF) rgb = 0;
  return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A raster image of the engine as a picture, top row first; the palette's
// transparent entry, or the alpha channel, lets the paper show through
// when the image asks for transparency.
QImage pictureOf(const QeGiRasterImage& image, bool transparency) {
  const int w = image.widthInPixels(), h = image.heightInPixels(), bits = image.bitsPerPixel();
  const std::int32_t row = image.rowByteSize();
  if (w <= 0 || h <= 0 || row <= 0 || bits <= 0) return QImage();
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(row) * static_cast<std::size_t>(h));
  image.copyScanLines(rows.data(), 0, h);
  std::vector<std::uint8_t> palette(static_cast<std::size_t>(std::max(0, image.paletteByteSize())));
  if (!palette.empty()) image.copyPalette(palette.data());
  const QeGiPixelLayout layout = image.pixelLayout();
  const int clear = transparency ? image.transparentColor() : -1;
  auto channel = [](std::uint32_t word, int shift, int count) -> int {
    if (count <= 0) return 255;
    const std::uint32_t value = (word >> shift) & ((1u << count) - 1);
    return static_cast<int>(value * 255 / ((1u << count) - 1));
  };
  QImage out(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    // Scan lines are stored from the bottom row up.
    const std::uint8_t* line = rows.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      QRgb rgb = qRgb(0, 0, 0);
      if (bits <= 8) {
        const int bit = x * bits;
        const int index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
        if (static_cast<std::size_t>(index) * 4 + 4 <= palette.size()) {
          const std::uint32_t c = QeGiPaletteEntryColor(&palette[static_cast<std::size_t>(index) * 4]);
          rgb = index == clear ? qRgba(0, 0, 0, 0) : qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
      } else {
        const int bytes = bits / 8;
        std::uint32_t word = 0;
        for (int k = 0; k < bytes && k < 4; ++k) word |= std::uint32_t(line[x * bytes + k]) << (8 * k);
        const int alpha = transparency && layout.alphaBits ? channel(word, layout.alphaShift, layout.alphaBits) : 255;
        rgb = qRgba(channel(word, layout.redShift, layout.redBits), channel(word, layout.greenShift, layout.greenBits),
                    channel(word, layout.blueShift, layout.blueBits), alpha);
      }
      out.setPixel(x, y, rgb);
    }
  }
  return out;
}

void tone(QImage& picture, double brightness, double contrast, double fade) {
  if (brightness == 50.0 && contrast == 50.0 && fade == 0.0) return;
  auto adjust = [&](int value) {
    double c = (value - 127.5) * (contrast / 50.0) + 127.5 + (brightness - 50.0) * 5.1;
    c = std::clamp(c, 0.0, 255.0);
    c += (255.0 - c) * std::clamp(fade, 0.0, 100.0) / 100.0;
    return static_cast<int>(std::lround(c));
  };
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      picture.setPixel(x, y, qRgba(adjust(qRed(p)), adjust(qGreen(p)), adjust(qBlue(p)), qAlpha(p)));
    }
}

// The device's end of a view: what the simplifier leaves, painted in device
// pixels with the colour of the traits it is drawn with.
class RasterOutput : public QeGiGeometrySimplifier {
public:
  // `outlineUnfilled`: polygons whose traits never fill are drawn as their
  // outlines (the sheet of a layout, whose viewports' frames are polygons
  // that would cover what the viewports show); elsewhere every polygon is
  // filled.
  RasterOutput(QImage& image, const QeGeMatrix3d& toDevice, QeGiConveyorContext& context, double deviation,
               const QeGsViewImpl& view, bool outlineUnfilled)
      : m_painter(&image), m_toDevice(toDevice), m_context(context), m_width(image.width()), m_height(image.height()),
        m_outlineUnfilled(outlineUnfilled) {
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    clipTo(view);
    setDrawContext(&context);
    setDeviation(std::vector<double>(5, deviation));
  }
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override {
    if (count <= 0) return;
    m_painter.setPen(QPen(QColor(colorOf(m_context.effectiveTraits().color)), 0));
    if (count == 1) {
      m_painter.drawPoint(device(points[0]));
      return;
    }
    m_painter.drawPolyline(polygon(count, points));
  }
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*) override {
    if (count < 3) {
      polylineOut(count, points);
      return;
    }
    if (m_outlineUnfilled && m_context.effectiveTraits().fillType == kQeGiFillNever) {
      QPolygonF outline = polygon(count, points);
      outline << outline.front();
      m_painter.setPen(QPen(QColor(colorOf(m_context.effectiveTraits().color)), 0));
      m_painter.drawPolyline(outline);
      return;
    }
    // A fill in the background's colour (a wipeout) takes the colour the
    // context told it, as it is: white stays white there.
    const QeGiSubEntityTraitsData& traits = m_context.effectiveTraits();
    const QColor color = traits.drawFlags & 0x10000 && traits.color.colorMethod() == QeEntityColor::kByColor
                             ? QColor(traits.color.red(), traits.color.green(), traits.color.blue())
                             : QColor(colorOf(traits.color));
    m_painter.setPen(QPen(color, 0));
    m_painter.setBrush(color);
    m_painter.drawPolygon(polygon(count, points), Qt::OddEvenFill);
    m_painter.setBrush(Qt::NoBrush);
  }

  // A picture in its place: its pixels toned as the image says, cut by its
  // boundary (pixel coordinates, centres on whole numbers, rows downwards).
  // Brightness moves every channel by (b - 50) * 5.1, contrast stretches it
  // about the middle by c / 50, fade blends it towards the white paper by
  // f / 100.
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency, double brightness, double contrast, double fade) override {
    if (!image) return;
    QImage picture = pictureOf(*image, transparency);
    if (picture.isNull()) return;
    tone(picture, brightness, contrast, fade);
    const double h = picture.height();
    auto at = [&](double x, double y) { return device(origin + u * x + v * (h - y)); };
    const QPointF p0 = at(0, 0), px = at(1, 0), py = at(0, 1);
    const QTransform place(px.x() - p0.x(), px.y() - p0.y(), py.x() - p0.x(), py.y() - p0.y(), p0.x(), p0.y());
    m_painter.save();
    m_painter.setTransform(place);
    if (boundary && boundaryCount >= 2) {
      QPainterPath cut;
      cut.setFillRule(Qt::OddEvenFill);
      if (boundaryCount == 2) {
        cut.addRect(QRectF(QPointF(boundary[0].x + 0.5, boundary[0].y + 0.5),
                           QPointF(boundary[1].x + 0.5, boundary[1].y + 0.5))
                        .normalized());
      } else {
        QPolygonF loop;
        for (std::uint32_t i = 0; i < boundaryCount; ++i) loop << QPointF(boundary[i].x + 0.5, boundary[i].y + 0.5);
        cut.addPolygon(loop);
      }
      m_painter.setClipPath(cut, Qt::IntersectClip);
    }
    m_painter.drawImage(QRectF(0, 0, picture.width(), h), picture);
    m_painter.restore();
  }

  // Past the picture on every side.
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { infinite(a, b, false); }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { infinite(a, b, true); }

private:
  // The view's rectangle of the device, and its clip region when it has
  // one: a viewport's view draws nothing outside its frame.
  void clipTo(const QeGsViewImpl& view) {
    QeGePoint2d lo, hi;
    view.getViewportPoints(lo, hi);
    const QRectF frame(QPointF(std::fmin(lo.x, hi.x), m_height - std::fmax(lo.y, hi.y)),
                       QPointF(std::fmax(lo.x, hi.x), m_height - std::fmin(lo.y, hi.y)));
    QPainterPath clip;
    clip.addRect(frame);
    std::vector<std::int32_t> counts;
    std::vector<QeGePoint2d> points;
    view.viewportClipRegion(counts, points);
    if (!counts.empty()) {
      QPainterPath region;
      region.setFillRule(Qt::OddEvenFill);
      std::size_t at = 0;
      for (std::int32_t count : counts) {
        QPolygonF loop;
        for (std::int32_t i = 0; i < count && at < points.size(); ++i, ++at)
          loop << QPointF(points[at].x, m_height - points[at].y);
        region.addPolygon(loop);
        region.closeSubpath();
      }
      clip = clip.intersected(region);
    }
    m_painter.setClipPath(clip);
  }
  void infinite(const QeGePoint3d& a, const QeGePoint3d& b, bool ray) {
    QeGePoint3d from = a, to = b;
    from.transformBy(m_toDevice);
    to.transformBy(m_toDevice);
    const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
    if (!(length > 0.0) || !std::isfinite(length)) return;
    // Long enough to leave the picture from any point on it.
    const double reach = (std::fabs(from.x) + std::fabs(from.y) + 4.0 * m_height + 4.0 * m_width) / length;
    const QPointF start(ray ? from.x : from.x - dx * reach, m_height - (ray ? from.y : from.y - dy * reach));
    const QPointF end(from.x + dx * reach, m_height - (from.y + dy * reach));
    m_painter.setPen(QPen(QColor(colorOf(m_context.effectiveTraits().color)), 0));
    m_painter.drawLine(QLineF(start, end));
  }
  QPointF device(const QeGePoint3d& p) const {
    QeGePoint3d d = p;
    d.transformBy(m_toDevice);
    // Far outside the picture, coordinates are held where the painter
    // still works with them.
    const double limit = 1e6;
    return QPointF(std::fmax(-limit, std::fmin(limit, d.x)), std::fmax(-limit, std::fmin(limit, m_height - d.y)));
  }
  QPolygonF polygon(std::int32_t count, const QeGePoint3d* points) const {
    QPolygonF made;
    made.reserve(count);
    for (std::int32_t i = 0; i < count; ++i) made << device(points[i]);
    return made;
  }
  QPainter m_painter;
  QeGeMatrix3d m_toDevice;
  QeGiConveyorContext& m_context;
  double m_width;
  double m_height;
  bool m_outlineUnfilled;
};

// The picture's paper.
constexpr std::uint32_t kPaper = 0x00FFFFFF;  // 0x00BBGGRR

// The drawing's context that also tells what lies behind the drawing: the
// paper of the picture.
class PictureContext : public QeGiContextForDbDatabase, public QeGiBackgroundColor {
public:
  std::uint32_t backgroundColor() const override { return kPaper; }
};

class PictureVectorizer : public QeGsDbVectorizer {
public:
  explicit PictureVectorizer(QeDbDatabase* database) : QeGsDbVectorizer(database) {
    m_context.setDatabase(database);
    setContext(&m_context);
  }

private:
  PictureContext m_context;
};

class RasterDevice : public QeGsVectorizeDevice {
public:
  RasterDevice(QeDbDatabase* database, int width, int height)
      : m_database(database), m_image(width, height, QImage::Format_RGB32),
        m_linetypes(m_linetypeSource, database->getLTSCALE()) {
    m_image.fill(QColor(kPaper & 0xFF, (kPaper >> 8) & 0xFF, (kPaper >> 16) & 0xFF));
  }
  QImage& image() { return m_image; }
  std::unique_ptr<QeGsBaseVectorizer> newVectorizer() override {
    auto made = std::make_unique<PictureVectorizer>(m_database);
    made->setLinetypeStage(&m_linetypes);
    return made;
  }
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl& view, QeGiConveyorContext& context) override {
    QeGeVector3d unit(1, 0, 0);
    unit.transformBy(view.worldToDeviceMatrix());
    const double perUnit = unit.length();
    const double deviation = perUnit > 0.0 && std::isfinite(perUnit) ? 0.25 / perUnit : 0.01;
    // One painter at a time on the picture.
    m_output.reset();
    const bool sheet = std::find(m_sheetViews.begin(), m_sheetViews.end(), &view) != m_sheetViews.end();
    m_output = std::make_unique<RasterOutput>(m_image, view.worldToDeviceMatrix(), context, deviation, view, sheet);
    return m_output.get();
  }
  // Each view paints in turn, each with its own clip.
  void update() override {
    QeGsVectorizeDevice::update();
    m_output.reset();
  }
  void finish() { m_output.reset(); }
  // The views that draw a layout's paper-space block.
  void setSheetViews(std::vector<const QeGsViewImpl*> views) { m_sheetViews = std::move(views); }

private:
  QeDbDatabase* m_database;
  QImage m_image;
  QeGsDbLinetypeSource m_linetypeSource;
  QeGsLinetyperStage m_linetypes;
  std::unique_ptr<RasterOutput> m_output;
  std::vector<const QeGsViewImpl*> m_sheetViews;
};

// The preview a DWG file stores: its BMP (a device-independent bitmap
// without a file header) or its PNG; a null image when it has none.
QImage storedPreview(ExServices& services, const std::string& path) {
  QeStreamBufPtr stream = services.openFile(QeString::fromUtf8(path), kExFileRead);
  if (!stream) return QImage();
  QeDbThumbnailBuffer buffer;
  createFilerControllerForStream(stream.get(), false)->loadThumbnail(&buffer);
  if (!buffer.png.empty()) return QImage::fromData(buffer.png.data(), static_cast<int>(buffer.png.size()), "PNG");
  if (buffer.bmp.size() < 40) return QImage();
  auto word = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | buffer.bmp[at + i];
    return value;
  };
  const std::uint32_t headerSize = word(0, 4);
  const std::uint32_t bits = word(14, 2);
  std::uint32_t colours = word(32, 4);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  const std::uint64_t offset = 14ull + headerSize + 4ull * colours;
  const std::uint64_t size = 14ull + buffer.bmp.size();
  if (headerSize < 12 || offset > size) return QImage();
  std::vector<std::uint8_t> file = {'B', 'M'};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  file.insert(file.end(), 4, 0);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
  file.insert(file.end(), buffer.bmp.begin(), buffer.bmp.end());
  return QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
}

bool parseSize(const char* text, int& width, int& height) {
  return std::sscanf(text, "%dx%d", &width, &height) == 2 && width > 0 && height > 0 && width <= 16384 &&
         height <= 16384;
}

// A paper layout through its layout helper: the sheet spans the picture.
int renderLayout(QeDbDatabase* db, const QeDbObjectId& layoutId, int width, int height, const std::string& png) {
  QeGsDbDrawableSource source;
  QeGsBaseModel model(&source);
  model.setDeviation(qegsDrawingDeviation(db));
  RasterDevice device(db, width, height);
  int status = 0;
  {
    QeGsPaperLayoutHelper helper(&device, layoutId, &model);
    // Device y grows upwards here; the picture turns it over.
    helper.setDeviceAxes(false, false);
    helper.setup();
    helper.overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(width, height));
    for (int i = 0; i < helper.numViews(); ++i) static_cast<QeGsViewImpl*>(helper.viewAt(i))->invalidate();
    device.setSheetViews({helper.overallView(), helper.helperView()});
    helper.update();
    device.finish();
    if (!device.image().save(QString::fromStdString(png))) {
      std::fprintf(stderr, "qerender: cannot write %s\n", png.c_str());
      status = 1;
    }
    for (int i = 0; i < helper.numViews(); ++i) static_cast<QeGsViewImpl*>(helper.viewAt(i))->eraseAll();
  }
  return status;
}

// The names of the paper layouts, in tab order.
std::vector<std::string> paperLayoutNames(QeDbDatabase* db) {
  std::vector<std::pair<int, std::string>> found;
  QeDbObjectPtr dictionaryObject;
  const QeDbObjectId dictionaryId = db->layoutDictionaryId(false);
  if (dictionaryId.isNull() || dictionaryId.openObject(dictionaryObject, QeDb::kForRead) != 0) return {};
  auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
  if (!dictionary) return {};
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next()) {
    QeDbObjectPtr object;
    if (it->objectId().openObject(object, QeDb::kForRead) != 0) continue;
    const auto* layout = dynamic_cast<const QeDbLayout*>(object.get());
    if (layout && layout->blockTableRecordId() != db->modelSpaceId())
      found.emplace_back(layout->tabOrder(), it->name().toUtf8());
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto& [tab, name] : found) names.push_back(std::move(name));
  return names;
}

// The name of the paper layout whose sheet was shown when the drawing was
// saved; empty when model space was (TILEMODE on) or the sheet has no layout.
std::string currentPaperLayoutName(QeDbDatabase* db) {
  if (db->getTILEMODE()) return {};
  QeDbObjectPtr blockObject;
  if (db->paperSpaceId().openObject(blockObject, QeDb::kForRead) != 0) return {};
  const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(blockObject.get());
  QeDbObjectPtr layoutObject;
  if (!block || qedbblock::layoutId(block).openObject(layoutObject, QeDb::kForRead) != 0) return {};
  const auto* layout = dynamic_cast<const QeDbLayout*>(layoutObject.get());
  return layout ? layout->layoutName().toUtf8() : std::string();
}

// The "*Active" viewport record's view: centre, height and direction.
bool setActiveView(QeDbDatabase* db, QeGsViewImpl& view, int width, int height) {
  QeDbObjectPtr tableObject;
  if (db->viewportTableId().openObject(tableObject, QeDb::kForRead) != 0) return false;
  const auto* table = dynamic_cast<const QeDbSymbolTable*>(tableObject.get());
  if (!table) return false;
  QeDbObjectPtr object;
  const QeDbObjectId id = table->getIdAt(QeString(u"*Active"));
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0) return false;
  const auto* record = dynamic_cast<const QeDbViewportRecord*>(object.get());
  if (!record) return false;
  const QeViInfo& info = record->viewInfo();
  if (!(info.viewHeight > 0.0) || !std::isfinite(info.viewHeight)) return false;
  QeGeVector3d direction = info.viewDirection;
  if (direction.length() < 1e-12) direction = QeGeVector3d(0, 0, 1);
  QeGeVector3d up(0, 1, 0);
  if (std::fabs(direction.normal().z) < 0.999) up = QeGeVector3d(0, 0, 1);
  // The record's field, widened to the picture's shape by the view.
  const double recorded = record->viewportImpl()->viewWidth;
  const double fieldWidth = recorded > 0.0 && std::isfinite(recorded) ? recorded : info.viewHeight * width / height;
  // First looking at the target, to learn the display axes of the centre.
  view.setView(info.viewTarget + direction, info.viewTarget, up, fieldWidth, info.viewHeight);
  const QeGeVector3d x = view.xVector();
  const QeGeVector3d y = view.upVector();
  const QeGePoint3d centre = info.viewTarget + x * info.viewCenter.x + y * info.viewCenter.y;
  view.setView(centre + direction, centre, y, fieldWidth, info.viewHeight);
  // Faces and edges as the record's visual style draws them, in the render
  // mode the style stands for.
  if (const QeAbstractViewPE* pe = QeAbstractViewPE::of(record)) {
    const QeDbObjectId styleId = pe->visualStyle(record);
    QeDbObjectPtr styleObject;
    if (!styleId.isNull() && styleId.openObject(styleObject, QeDb::kForRead) == 0)
      if (const auto* style = dynamic_cast<const QeDbVisualStyle*>(styleObject.get())) {
        view.setMode(qedbRenderModeOfVisualStyle(styleId));
        view.setVisualStyle(&style->visualStyle());
        return true;
      }
    view.setMode(pe->renderMode(record));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, png, preview, layoutName;
  int width = 1024, height = 768;
  bool active = false;
  bool current = false;
  bool listLayouts = false;
  int fieldDisplay = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      if (!parseSize(argv[++i], width, height)) {
        std::fprintf(stderr, "qerender: bad size %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (arg == "--active") {
      active = true;
    } else if (arg == "--current") {
      current = true;
    } else if (arg == "--layout" && i + 1 < argc) {
      layoutName = argv[++i];
    } else if (arg == "--layouts") {
      listLayouts = true;
    } else if (arg == "--fielddisplay" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value != "0" && value != "1") {
        std::fprintf(stderr, "qerender: bad field display %s\n", value.c_str());
        return 2;
      }
      fieldDisplay = value == "1";
    } else if (input.empty() && arg.rfind("--", 0) != 0) {
      input = arg;
    } else {
      std::fprintf(stderr, "usage: qerender DRAWING [--size WxH] [--active | --layout NAME | --current] [--preview PICTURE]\n"
                           "                [--fielddisplay 0|1] --png OUT\n"
                           "       qerender DRAWING --layouts\n");
      return 2;
    }
  }
  if (input.empty() || (png.empty() && !listLayouts) || (active && !layoutName.empty()) ||
      (current && (active || !layoutName.empty()))) {
    std::fprintf(stderr, "usage: qerender DRAWING [--size WxH] [--active | --layout NAME | --current] [--preview PICTURE]\n"
                         "                [--fielddisplay 0|1] --png OUT\n"
                         "       qerender DRAWING --layouts\n");
    return 2;
  }
  static RenderServices services;
  // Pictures are drawn from their files: the raster services join the
  // program's modules.
  static std::vector<QeRxStaticModuleEntry> modules;
  for (const QeRxStaticModuleEntry* e = ExStaticModuleMap(); e && e->name; ++e) modules.push_back(*e);
  modules.push_back({u"RxRasterServices", &ExRasterModuleEntry});
  modules.push_back({nullptr, nullptr});
  SetStaticModuleMap(modules.data());
  InitEngine(&services);
  qeFileIoInitModule();
  services.setFIELDDISPLAY(static_cast<std::int16_t>(fieldDisplay));
  int status = 0;
  try {
    if (!preview.empty()) {
      const QImage stored = storedPreview(services, input);
      if (stored.isNull()) {
        std::fprintf(stderr, "qerender: %s stores no preview\n", input.c_str());
        status = 3;
      } else if (!stored.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(preview))) {
        std::fprintf(stderr, "qerender: cannot write %s\n", preview.c_str());
        status = 1;
      } else {
        width = stored.width();
        height = stored.height();
      }
    }
    QeStreamBufPtr in = services.openFile(QeString::fromUtf8(input), kExFileRead);
    if (!in) throw QeError(eQeFileNotFound);
    QeSmartPtr<QeDbDatabase> db(new QeDbDatabase(&services), kQeAdoptRef);
    qedbReadDrawing(db.get(), in.get());
    if (current && !listLayouts) {
      layoutName = currentPaperLayoutName(db.get());
      active = layoutName.empty();
      std::printf("current\t%s\n", active ? "Model" : layoutName.c_str());
    }
    if (listLayouts) {
      for (const std::string& name : paperLayoutNames(db.get())) std::printf("layout\t%s\n", name.c_str());
    } else if (!layoutName.empty()) {
      const QeDbObjectId layoutId = qedblayout::findLayoutNamed(db.get(), QeString::fromUtf8(layoutName));
      QeDbObjectPtr layoutObject;
      if (!layoutId.isNull()) layoutId.openObject(layoutObject, QeDb::kForRead);
      auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
      if (!layout || layout->blockTableRecordId() == db->modelSpaceId()) {
        std::fprintf(stderr, "qerender: %s has no paper layout %s\n", input.c_str(), layoutName.c_str());
        status = 4;
      }
      layoutObject.release();
      if (status == 0) status = renderLayout(db.get(), layoutId, width, height, png);
    } else {
      QeGsDbDrawableSource source;
      QeGsBaseModel model(&source);
      model.setDeviation(qegsDrawingDeviation(db.get()));
      RasterDevice device(db.get(), width, height);
      auto* view = static_cast<QeGsVectorizeView*>(device.createView());
      // Device y grows upwards here; the picture turns it over.
      view->setDeviceAxes(false, false);
      view->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(width, height));
      device.add(view);
      view->addById(db->modelSpaceId(), &model);
      if (!active || !setActiveView(db.get(), *view, width, height)) {
        // A plan view, zoomed to what model space shows.
        view->setView(QeGePoint3d(0, 0, 1), QeGePoint3d(0, 0, 0), QeGeVector3d(0, 1, 0), 1.0, 1.0);
        QeGsDbVectorizer measure(db.get());
        measure.update(*view);
        QeGeExtents3d extents;
        view->storedExtents(extents);
        if (extents.isValidExtents()) view->zoomExtents(extents);
      }
      view->invalidate();
      device.update();
      device.finish();
      if (status == 0 && !device.image().save(QString::fromStdString(png))) {
        std::fprintf(stderr, "qerender: cannot write %s\n", png.c_str());
        status = 1;
      }
      view->eraseAll();
    }
  } catch (const QeError& error) {
    std::fprintf(stderr, "qerender: %s\n", error.description().toUtf8().c_str());
    status = 1;
  }
  qeFileIoUninitModule();
  UninitEngine();
  return status;
}
