/*
 * Edits the page setup stored in a QeDbPlotSettings and brings its derived values into line with
 * each choice. A setter checks its argument, writes into the settings' impl and in many cases ends
 * in recompute, which works out the fit scale, the image origin and the centred offset from the
 * view, the printable paper and the scale. The device list, the media of the current device and
 * the style sheet names are shared by the calls under one lock. selectDevice and then selectMedia
 * must succeed before the current media row is read. Values are stored before recompute runs, so
 * an error from it does not undo them.
 */
#include "database/layouts/QeDbPlotSettingsValidator.h"

#include <cmath>
#include <limits>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"

namespace {
// The status recompute returns, and setViewToPlot raises, for settings that belong to no database.
constexpr int kQeNoDatabase = 122;
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbPlotSettingsValidator, QeRxObject, u"QeDbPlotSettingsValidator", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbPlotSettingsValidatorPE, QeRxObject, u"QeDbPlotSettingsValidatorPE", QE_RX_NO_CONS)

namespace {
constexpr int kInvalid = eQeInvalidInput;

// Each row is paper units to drawing units, and its index is what standardScaleType stores, so
// rows must keep their places. Row 0 with the standard-scale flag set means fit to paper: its 1:1
// is a placeholder that recompute replaces. Some ratios occur twice, such as 1:1 in rows 15 and 16
// and 1:2 in rows 14 and 17.
const QeDbStandardScale kScales[kQeStandardScaleCount] = {
    {1, 1},    {1, 1536}, {1, 768}, {1, 384}, {1, 192}, {1, 128}, {1, 96}, {1, 64}, {1, 48},
    {1, 32},   {1, 24},   {1, 16},  {1, 12},  {1, 4},   {1, 2},   {1, 1},  {1, 1},  {1, 2},
    {1, 4},    {1, 5},    {1, 8},   {1, 10},  {1, 16},  {1, 20},  {1, 30}, {1, 40}, {1, 50},
    {1, 100},  {2, 1},    {4, 1},   {8, 1},   {10, 1},  {100, 1}, {1000, 1}, {1, 8},
};

// The view a page setup plots: the "*Active" viewport record for model
// settings, the current paper layout's overall viewport otherwise, a named
// view record for plot area kind 3. Held open while recompute reads it.
struct PlotView {
  QeDbObjectPtr object;
  QeAbstractViewPE* pe = nullptr;
};

// Null covers a null table id, a table that does not open, a missing name and a record that does
// not open, so callers have one test to make and choose the error themselves.
QeDbObjectPtr openRecordNamed(const QeDbObjectId& tableId, const QeString& name) {
  QeDbObjectPtr tableObject;
  if (tableId.isNull() || tableId.openObject(tableObject) != 0) return QeDbObjectPtr();
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) return QeDbObjectPtr();
  QeDbObjectPtr record;
  const QeDbObjectId id = table->getIdAt(name);
  if (id.isNull() || id.openObject(record) != 0) return QeDbObjectPtr();
  return record;
}

// 0, or eQeNullObjectId when the view the settings plot through is missing. A
// named view that the view table does not hold raises.
int readPlotView(QeDbPlotSettings* settings, bool model, int kind, PlotView& view) {
  // The caller must have checked that the settings have a database; recompute does so before it
  // calls here.
  QeDbDatabase* db = settings->database();
  if (model) {
    view.object = openRecordNamed(db->viewportTableId(), QeString(u"*Active"));
    if (!view.object) return eQeNullObjectId;
  } else {
    QeDbObjectPtr blockObject;
    const QeDbObjectId blockId = db->paperSpaceId();
    if (blockId.isNull() || blockId.openObject(blockObject) != 0) return eQeNullObjectId;
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(blockObject.get());
    if (!block) return eQeNullObjectId;
    const QeDbObjectId layoutId = qedbblock::layoutId(block);
    if (layoutId.isNull()) return eQeNullObjectId;
    // The settings may be that layout, already open.
    auto* layout = dynamic_cast<QeDbLayout*>(settings);
    // Declared outside the branch so that a layout opened here stays open until its overall
    // viewport id has been read below.
    QeDbObjectPtr layoutObject;
    if (!layout || layout->objectId() != layoutId) {
      if (layoutId.openObject(layoutObject) != 0) return eQeNullObjectId;
      layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
      if (!layout) throw QeError(eQeNotThatKindOfClass);
    }
    const QeDbObjectId overallId = layout->overallViewportId();
    if (overallId.isNull() || overallId.openObject(view.object) != 0) return eQeNullObjectId;
  }
  // The named view replaces the object found above, but that viewport still has to exist: without
  // it the function has already returned eQeNullObjectId.
  if (kind == 3) {
    view.object = openRecordNamed(db->viewTableId(), settings->plotViewName());
    if (!view.object) throw QeError(eQeKeyNotFound);
  }
  // Looked up last because the object may have been exchanged for a view record, whose class can
  // have a different extension.
  view.pe = QeAbstractViewPE::of(view.object.get());
  return 0;
}

// The target the viewed object stores. The abstract view's target has the
// view centre added: taken as the plot's reference it would always land on
// the eye frame's origin, whatever the centre.
QeGePoint3d storedViewTarget(const QeRxObject* view, const QeAbstractViewPE* pe) {
  if (auto* viewport = dynamic_cast<const QeDbViewport*>(view)) return viewport->viewTarget();
  if (auto* named = dynamic_cast<const QeDbViewTableRecord*>(view)) return named->target();
  if (const QeDbViewportRecord* record = qedbViewportRecord(view)) return record->viewInfo().viewTarget;
  return pe->target(view);
}

bool equalNoCase(const QeString& a, const QeString& b) { return QeCompareNoCase(a.c_str(), b.c_str()) == 0; }

// The display name is the canonical name with spaces for underscores:
// "Letter_(8.50_x_11.00_Inches)" is shown as "Letter (8.50 x 11.00 Inches)". Sizes and margins
// stay in the row's own units; applyMedia converts them when it stores them.
QeDbMediaRecord recordOfRow(const QeDbMediaRow& row) {
  QeDbMediaRecord record;
  record.canonicalName = QeString(row.canonicalName);
  record.displayName = record.canonicalName;
  record.displayName.replace(u'_', u' ');
  record.width = row.width;
  record.height = row.height;
  record.units = row.units;
  record.left = row.left;
  record.bottom = row.bottom;
  record.right = row.right;
  record.top = row.top;
  return record;
}

QeString format(const char16_t* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::u16string out;
  QeFormatWideV(out, pattern, args);
  va_end(args);
  return QeString(std::u16string_view(out));
}

void setFlag(QeDbPlotSettingsImpl* impl, std::uint16_t bit, bool on) {
  impl->plotLayoutFlags = on ? (impl->plotLayoutFlags | bit) : (impl->plotLayoutFlags & ~bit);
}

// Units 0 are inches, so 8.5 becomes 215.9. Millimetres (1) and pixels (2) pass through unchanged,
// which means pixel paper is stored as its pixel counts.
double toMillimetres(double value, int units) { return units == 0 ? value * 25.4 : value; }
}  // namespace

const QeDbStandardScale* qedbStandardScales() { return kScales; }

// Searches from the high rows down, so where a ratio occurs twice the later row wins: 1.0 gives
// row 16 and 0.5 gives row 17. A factor of one therefore never yields row 0, which would mean fit
// to paper. Returns -1 when no row is within the tolerance.
int qedbFindStandardScale(double factor) {
  for (int row = 32; row >= 0; --row)
    if (std::fabs(kScales[row].factor() - factor) <= 1e-5) return row;
  return -1;
}

bool qedbIsRotatedSideways(const QeDbPlotSettings* settings) {
  const int rotation = settings->plotRotation();
  return rotation == 1 || rotation == 3;
}


// The first rebuild puts in the two built-in devices, and those of an extension if one is
// registered by then. Selecting a device searches that list, so it has to be filled before the
// validator is handed out.
QeDbPlotSettingsValidatorPtr qedbNewPlotSettingsValidator() {
  QeDbPlotSettingsValidatorPtr validator = QeRxObjectImpl<QeDbPlotSettingsValidatorImpl, QeDbPlotSettingsValidator>::createObject();
  validator->rebuildLists(nullptr);
  return validator;
}

// ---------------------------------------------------------------------------
// Lists

QeDbPlotSettingsValidatorPE* QeDbPlotSettingsValidatorImpl::extension() const {
  // Null means no extension is registered, and callers then make do with the built-in devices and
  // tables. An answer that is the validator itself counts as none; an object of another class
  // raises.
  QeRxClass* cls = QeDbPlotSettingsValidator::desc();
  QeRxClass* peClass = QeDbPlotSettingsValidatorPE::desc();
  if (!cls || !peClass) return nullptr;
  QeRxObject* found = queryProtocol(peClass);
  if (!found || found == static_cast<const QeRxObject*>(this)) return nullptr;
  auto* pe = dynamic_cast<QeDbPlotSettingsValidatorPE*>(found);
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  return pe;
}

// Fills m_media for the current device, so m_currentDevice has to be set first. The two built-in
// devices take separate ranges of one table: rows 94 to 139 for "None", rows 0 to 93 for "DWF6
// ePlot.pc3". Other names are put to the extension. An empty list counts as failure.
int QeDbPlotSettingsValidatorImpl::fillStandardMedia(QeDbPlotSettings* settings) {
  if (m_currentDevice < 0 || m_currentDevice >= static_cast<int>(m_devices.size())) return kInvalid;
  const QeString& device = m_devices[static_cast<std::size_t>(m_currentDevice)];
  const QeDbMediaRow* rows = qedbMediaTable();
  if (device == u"None") {
    m_media.clear();
    for (int i = 94; i < 140; ++i) m_media.push_back(recordOfRow(rows[i]));
    const QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
    // The user paper has no table row; it is rebuilt from the size the settings hold now. This
    // makes the list depend on the settings as well as on the device, which is why applyMedia
    // clears it when this name comes or goes.
    if (impl && equalNoCase(impl->canonicalMediaName, QeString(u"none_user_media"))) {
      QeDbMediaRecord record;
      record.canonicalName = u"none_user_media";
      record.units = impl->plotPaperUnits;
      record.width = impl->paperWidth;
      record.height = impl->paperHeight;
      record.left = impl->leftMargin;
      record.bottom = impl->bottomMargin;
      record.right = impl->rightMargin;
      record.top = impl->topMargin;
      const char16_t* word = u"Millimeters";
      // The settings store millimetres while a record carries its own units, so inch paper is
      // divided back: 215.9 x 279.4 with units 0 reads "Previous paper size (8.50 x 11.00
      // Inches)".
      if (record.units == 0) {
        for (double* v : {&record.width, &record.height, &record.left, &record.bottom, &record.right, &record.top})
          *v /= 25.4;
        word = u"Inches";
      } else if (record.units == 2) {
        word = u"Pixels";
      }
      record.displayName = format(u"Previous paper size (%.2f x %.2f %ls)", record.width, record.height, word);
      m_media.push_back(record);
    }
  } else if (device == u"DWF6 ePlot.pc3") {
    m_media.clear();
    for (int i = 0; i < 94; ++i) m_media.push_back(recordOfRow(rows[i]));
  } else if (QeDbPlotSettingsValidatorPE* pe = extension()) {
    m_media.clear();
    if (pe->fillMediaList(device, m_media, 0) != 0) return kInvalid;
  }
  return m_media.empty() ? kInvalid : 0;
}

// Keeps the media list when the device is already current, so a caller that needs a fresh list
// clears m_media first. A device that is not listed leaves the current one as it was. Callers pass
// plotConfigName() rather than the stored field because the getter turns "none_device" into
// "None", the name the list holds.
int QeDbPlotSettingsValidatorImpl::selectDevice(QeDbPlotSettings* settings, const QeString& device) {
  const bool same = m_currentDevice >= 0 && m_currentDevice < static_cast<int>(m_devices.size()) &&
                    equalNoCase(m_devices[static_cast<std::size_t>(m_currentDevice)], device);
  if (!same) {
    int found = -1;
    for (std::size_t i = 0; i < m_devices.size(); ++i)
      if (equalNoCase(m_devices[i], device)) {
        found = static_cast<int>(i);
        break;
      }
    if (found < 0) return kInvalid;
    m_currentDevice = found;
    if (fillStandardMedia(settings) != 0) return kInvalid;
  }
  // Reached with an empty list when a caller has cleared it or an earlier fill gave nothing; the
  // fill is then tried again.
  if (m_media.empty() && fillStandardMedia(settings) != 0) return kInvalid;
  return 0;
}

// The current row is tried first, under both names, and then the list twice: a canonical match
// anywhere beats a display match, even one in an earlier row. On failure the current index does
// not move, so callers must test the result before they use the index.
int QeDbPlotSettingsValidatorImpl::selectMedia(const QeString& name) {
  if (m_currentMedia >= 0 && m_currentMedia < static_cast<int>(m_media.size())) {
    const QeDbMediaRecord& current = m_media[static_cast<std::size_t>(m_currentMedia)];
    if (equalNoCase(current.canonicalName, name) || equalNoCase(current.displayName, name)) return 0;
  }
  for (std::size_t i = 0; i < m_media.size(); ++i)
    if (equalNoCase(m_media[i].canonicalName, name)) {
      m_currentMedia = static_cast<int>(i);
      return 0;
    }
  for (std::size_t i = 0; i < m_media.size(); ++i)
    if (equalNoCase(m_media[i].displayName, name)) {
      m_currentMedia = static_cast<int>(i);
      return 0;
    }
  return kInvalid;
}

void QeDbPlotSettingsValidatorImpl::rebuildLists(QeDbPlotSettings* settings) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (settings) settings->checkOpenForRead();
  // The built-in devices come first and the extension's are appended after them. Both indexes go
  // to -1 because they point into lists that are being replaced.
  m_devices = {QeString(u"None"), QeString(u"DWF6 ePlot.pc3")};
  m_media.clear();
  m_currentDevice = -1;
  m_currentMedia = -1;
  if (QeDbPlotSettingsValidatorPE* pe = extension()) {
    pe->appendDeviceNames(m_devices);
    if (settings) {
      // The selection is a convenience: if the device or paper is not listed the rebuild still
      // goes on, and later calls select again for themselves.
      if (selectDevice(settings, settings->plotConfigName()) == 0) selectMedia(settings->canonicalMediaName());
    }
    // Without an extension the style sheet names are left as they were; with one they are replaced
    // as a whole.
    m_styleSheets.clear();
    pe->appendStyleSheetNames(m_styleSheets);
  }
}

void QeDbPlotSettingsValidatorImpl::listDevices(std::vector<QeString>& names) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Appends to the caller's list without clearing it, as the other list calls do.
  names.insert(names.end(), m_devices.begin(), m_devices.end());
}

int QeDbPlotSettingsValidatorImpl::listStyleSheets(std::vector<QeString>& names) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  names.insert(names.end(), m_styleSheets.begin(), m_styleSheets.end());
  return 0;
}

// Lists the paper for the settings' own device, which becomes the current device. The names come
// in the order mediaDisplayNameAt counts in.
int QeDbPlotSettingsValidatorImpl::listMediaNames(QeDbPlotSettings* settings, std::vector<QeString>& names) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForRead();
  if (selectDevice(settings, settings->plotConfigName()) != 0) return kInvalid;
  for (const QeDbMediaRecord& record : m_media) names.push_back(record.canonicalName);
  return 0;
}

QeString QeDbPlotSettingsValidatorImpl::mediaDisplayName(QeDbPlotSettings* settings, const QeString& name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings || name.isEmpty()) return QeString();
  if (selectDevice(settings, settings->plotConfigName()) != 0) return QeString();
  // Matches canonical names and not display names; a name the device does not have gives an empty
  // string.
  for (const QeDbMediaRecord& record : m_media)
    if (equalNoCase(record.canonicalName, name)) return record.displayName;
  return QeString();
}

QeString QeDbPlotSettingsValidatorImpl::mediaDisplayNameAt(QeDbPlotSettings* settings, int index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return QeString();
  // A negative index raises, while one past the end gives an empty string, so a caller can count
  // upwards until the result is empty.
  if (index < 0) throw QeError(eQeInvalidIndex);
  if (selectDevice(settings, settings->plotConfigName()) != 0) return QeString();
  if (index >= static_cast<int>(m_media.size())) return QeString();
  return m_media[static_cast<std::size_t>(index)].displayName;
}

// ---------------------------------------------------------------------------
// Device and paper

int QeDbPlotSettingsValidatorImpl::applyMedia(QeDbPlotSettings* settings, const QeString& media, bool remember) {
  if (!settings || media.isEmpty()) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  if (!impl) return kInvalid;
  // The list holds a row for the user paper if the settings carry that name when it is filled. So
  // the name is set, or emptied, and the list cleared before selectDevice refills it. When old and
  // new are both the user paper, the list is still cleared so that the row takes the present size.
  const bool wantUser = media == u"none_user_media";
  const bool haveUser = impl->canonicalMediaName == u"none_user_media";
  if (wantUser && !haveUser) {
    impl->canonicalMediaName = media;
    m_media.clear();
  } else if (!wantUser && haveUser) {
    impl->canonicalMediaName.makeEmpty();
    m_media.clear();
  } else if (wantUser && haveUser) {
    m_media.clear();
  }
  if (selectDevice(settings, settings->plotConfigName()) != 0) return kInvalid;
  if (selectMedia(media) != 0) return kInvalid;
  // The remembered name lets setPlotDevice return to a paper the caller asked for. Papers that
  // setPlotDevice picks by itself arrive with remember false and do not overwrite it.
  if (remember) impl->rememberedMediaName = media;
  impl->canonicalMediaName = media;
  // A reference, so margins fetched from the extension below stay in the list and are not asked
  // for again while it lasts.
  QeDbMediaRecord& record = m_media[static_cast<std::size_t>(m_currentMedia)];
  // A top margin of minus infinity marks a row whose margins have not been fetched. They are
  // needed before the paper is copied, since the printable area is worked out from them; an error
  // from the extension returns with the stored size untouched.
  if (std::isinf(record.top) && record.top < 0) {
    if (QeDbPlotSettingsValidatorPE* pe = extension()) {
      const int rc = pe->fillMediaMargins(m_devices[static_cast<std::size_t>(m_currentDevice)], record);
      if (rc != 0) return rc;
    }
  }
  QeDbDatabase* db = settings->database();
  // Without a database the units come straight from the row, and recompute then returns
  // kQeNoDatabase although the paper has been stored.
  if (!db) {
    impl->plotPaperUnits = static_cast<std::int16_t>(record.units);
  } else if (impl->plotPaperUnits == 2 && record.units != 2) {
    // Units change here when paper moves between pixels and a real length, with MEASUREMENT
    // deciding between millimetres and inches. Otherwise the settings keep their units, so an
    // inch-sized sheet can be used with millimetre units.
    impl->plotPaperUnits = db->getMEASUREMENT() != 0 ? 1 : 0;
  } else if (impl->plotPaperUnits != 2 && record.units == 2) {
    impl->plotPaperUnits = 2;
  }
  impl->paperWidth = toMillimetres(record.width, record.units);
  impl->paperHeight = toMillimetres(record.height, record.units);
  impl->leftMargin = toMillimetres(record.left, record.units);
  impl->bottomMargin = toMillimetres(record.bottom, record.units);
  impl->rightMargin = toMillimetres(record.right, record.units);
  impl->topMargin = toMillimetres(record.top, record.units);
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setPaperMedia(QeDbPlotSettings* settings, const QeString& media) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return applyMedia(settings, media, true);
}

int QeDbPlotSettingsValidatorImpl::setPlotDevice(QeDbPlotSettings* settings, const QeString& device,
                                                 const QeString& media) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings || device.isEmpty()) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  if (!impl) return kInvalid;
  // Selected before the name is written, so a device that is not listed leaves the settings
  // unchanged.
  if (selectDevice(settings, device) != 0) return kInvalid;
  // "None" is stored as "none_device", which plotConfigName() turns back into "None".
  impl->plotConfigName = equalNoCase(device, QeString(u"None")) ? QeString(u"none_device") : device;
  if (qedbIsPlotConfigFile(impl->plotConfigName))
    impl->plotConfigDependency.setFileName(impl->plotConfigName, settings->database(), true);
  QeString paper = media;
  // With no paper given, the choice goes in this order: the remembered paper if this device has
  // it, the fixed default of a built-in device, the extension's default, and last the first row of
  // the list.
  if (paper.isEmpty()) {
    bool remembered = false;
    if (!impl->rememberedMediaName.isEmpty())
      for (const QeDbMediaRecord& record : m_media)
        if (equalNoCase(record.canonicalName, impl->rememberedMediaName)) {
          remembered = true;
          break;
        }
    const QeString& current = m_devices[static_cast<std::size_t>(m_currentDevice)];
    if (remembered) {
      paper = impl->rememberedMediaName;
    } else if (current == u"None") {
      paper = u"Letter_(8.50_x_11.00_Inches)";
    } else if (current == u"DWF6 ePlot.pc3") {
      paper = u"ANSI_A_(8.50_x_11.00_Inches)";
    } else {
      if (QeDbPlotSettingsValidatorPE* pe = extension()) {
        QeString display;
        pe->defaultMediaName(current, display);
        // The extension answers with a display name, whereas the settings store canonical names,
        // so the matching row is looked up.
        for (const QeDbMediaRecord& record : m_media)
          if (equalNoCase(record.displayName, display)) {
            paper = record.canonicalName;
            break;
          }
      }
      if (paper.isEmpty() && !m_media.empty()) paper = m_media.front().canonicalName;
    }
  }
  // Only a paper the caller named is remembered. If A4 was asked for and the new device lacks it,
  // the default is used, and going back to a device that has A4 picks A4 again.
  return applyMedia(settings, paper, !media.isEmpty());
}

int QeDbPlotSettingsValidatorImpl::selectClosestMedia(QeDbPlotSettings* settings, double width, double height,
                                                      int units, bool printableArea) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings || units < 0 || units > 2) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  if (!impl) return kInvalid;
  if (selectDevice(settings, settings->plotConfigName()) != 0) return kInvalid;
  const double W = toMillimetres(width, units);
  const double H = toMillimetres(height, units);
  double best = std::numeric_limits<double>::infinity();
  bool rotated = false;
  QeString chosen;
  for (const QeDbMediaRecord& record : m_media) {
    // A size asked for in pixels is compared with pixel paper alone, as pixels have no length to
    // convert.
    if (units == 2 && record.units != 2) continue;
    double w = record.width;
    double h = record.height;
    if (printableArea) {
      // Margins are taken off while they are still in the row's units; the conversion to
      // millimetres follows.
      w = w - record.left - record.right;
      h = h - record.top - record.bottom;
    }
    w = toMillimetres(w, record.units);
    h = toMillimetres(h, record.units);
    // The distance is the sum of both differences, measured with the sheet upright and turned. For
    // 297 x 210 wanted and a 210 x 297 sheet, straight is 87 + 87 = 174 and turned is 0, so the
    // sheet wins as rotated.
    const double straight = std::fabs(W - w) + std::fabs(H - h);
    const double turned = std::fabs(W - h) + std::fabs(H - w);
    // Equal straight distances go to the later row, while a turned sheet has to be strictly
    // closer. If both ways fit equally, as with square paper, the sheet is not rotated.
    if (straight <= best || turned < best) {
      best = std::min(straight, turned);
      rotated = turned < straight;
      chosen = record.canonicalName;
    }
  }
  if (chosen.isEmpty()) return kInvalid;
  // A straight match keeps the rotation the settings have.
  if (rotated) impl->plotRotation = 1;
  // Rotation is set before this call because its recompute swaps the printable width and height by
  // it.
  return applyMedia(settings, chosen, true);
}

int QeDbPlotSettingsValidatorImpl::setPaperUnits(QeDbPlotSettings* settings, int units) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  if (!impl) return kInvalid;
  // Paper has to be selected first, since the check below compares the new units with those of the
  // current row.
  if (selectDevice(settings, settings->plotConfigName()) != 0 || selectMedia(impl->canonicalMediaName) != 0) {
    // A new layout without paper still takes its units.
    if (units >= 0 && units <= 2) impl->plotPaperUnits = static_cast<std::int16_t>(units);
    return kInvalid;
  }
  if (units < 0 || units > 2) return kInvalid;
  // Pixel paper takes pixel units and no others; other paper takes inches or millimetres. The
  // stored size does not change, but the fit scale and image origin depend on the units and are
  // recomputed.
  const bool pixelPaper = m_media[static_cast<std::size_t>(m_currentMedia)].units == 2;
  if (pixelPaper != (units == 2)) return kInvalid;
  impl->plotPaperUnits = static_cast<std::int16_t>(units);
  return recompute(settings);
}

// ---------------------------------------------------------------------------
// Area, scale and the plain setters

int QeDbPlotSettingsValidatorImpl::setPlotAreaKind(QeDbPlotSettings* settings, int kind) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings || kind < 0 || kind > 5) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  if (!impl) return kInvalid;
  const bool model = (impl->plotLayoutFlags & QePlotFlags::kModelType) != 0;
  // Kind 5 is refused for model settings and kind 2, the limits, for paper layouts.
  if (model ? kind == 5 : kind == 2) return kInvalid;
  impl->plotType = static_cast<std::int16_t>(kind);
  // recompute returns early for kind 5 and would leave an old fitted scale and centring behind, so
  // both are put right here. The scale becomes 1:1 while standardScaleType stays 0, so fitting
  // resumes if another kind is chosen later.
  if (kind == 5) {
    setFlag(impl, QePlotFlags::kPlotCentered, false);
    if ((impl->plotLayoutFlags & QePlotFlags::kUseStandardScale) && impl->standardScaleType == 0) {
      impl->standardScaleFactor = 1.0;
      impl->customScaleNumerator = 1.0;
      impl->customScaleDenominator = 1.0;
    }
  }
  return recompute(settings);
}

// Index 13 stores 1 to 4 and a factor of 0.25. Index 0 stores 1 to 1 for the moment, and recompute
// puts the fitted scale in its place.
int QeDbPlotSettingsValidatorImpl::setStandardScaleIndex(QeDbPlotSettings* settings, int index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings || index < 0 || index >= kQeStandardScaleCount) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  if (!impl) return kInvalid;
  setFlag(impl, QePlotFlags::kUseStandardScale, true);
  impl->standardScaleType = static_cast<std::int16_t>(index);
  impl->standardScaleFactor = kScales[index].factor();
  impl->customScaleNumerator = kScales[index].paper;
  impl->customScaleDenominator = kScales[index].drawing;
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setStandardScaleValue(QeDbPlotSettings* settings, double value) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  const int row = qedbFindStandardScale(value);
  if (row < 0) return kInvalid;
  // Takes the lock a second time on the same thread, which the recursive mutex permits.
  return setStandardScaleIndex(settings, row);
}

int QeDbPlotSettingsValidatorImpl::setCustomScale(QeDbPlotSettings* settings, double paper, double drawing) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Written as "not greater than zero" so that NaN is refused along with zero and negative values;
  // recompute divides by the second number.
  if (!settings || !(paper > 0.0) || !(drawing > 0.0)) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  impl->customScaleNumerator = paper;
  impl->customScaleDenominator = drawing;
  setFlag(impl, QePlotFlags::kUseStandardScale, false);
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setPlotOffset(QeDbPlotSettings* settings, double x, double y) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  // With the centred flag on, recompute works out the origin itself and may overwrite this offset.
  qedbPlotSettingsImpl(settings)->plotOrigin = QeGePoint2d(x, y);
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setRotation(QeDbPlotSettings* settings, int rotation) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings || rotation < 0 || rotation > 3) return kInvalid;
  settings->checkOpenForWrite(true, true);
  qedbPlotSettingsImpl(settings)->plotRotation = static_cast<std::int16_t>(rotation);
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setCentered(QeDbPlotSettings* settings, bool centered) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  setFlag(qedbPlotSettingsImpl(settings), QePlotFlags::kPlotCentered, centered);
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setStandardScaleUse(QeDbPlotSettings* settings, bool use) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  // The scale type is kept, so switching the flag on with type 0 stored starts fitting to paper.
  setFlag(qedbPlotSettingsImpl(settings), QePlotFlags::kUseStandardScale, use);
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setZoomToPaper(QeDbPlotSettings* settings, bool on) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  // recompute does not read this flag, so nothing has to be derived again.
  setFlag(qedbPlotSettingsImpl(settings), QePlotFlags::kZoomToPaper, on);
  return 0;
}

int QeDbPlotSettingsValidatorImpl::setPlotWindow(QeDbPlotSettings* settings, double x1, double y1, double x2,
                                                 double y2) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  // Corners may come in any order: (10, 2) and (4, 8) are stored as minimum (4, 2) and maximum
  // (10, 8). No derived value is refreshed here; that happens at the next call that recomputes.
  impl->plotWindowMin = QeGePoint2d(std::min(x1, x2), std::min(y1, y2));
  impl->plotWindowMax = QeGePoint2d(std::max(x1, x2), std::max(y1, y2));
  return 0;
}

int QeDbPlotSettingsValidatorImpl::setViewToPlot(QeDbPlotSettings* settings, const QeString& viewName) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  // Raised rather than returned; the view name is looked up in the database's view table, so one
  // is needed.
  if (!settings->database()) throw QeError(kQeNoDatabase);
  settings->setPlotViewName(settings->database(), viewName);
  // With area kind 3 the view must be in the view table, or recompute returns eQeKeyNotFound. The
  // same status comes from choosing kind 3 before a view is set, but the kind is stored and naming
  // a view afterwards completes the pair.
  return recompute(settings);
}

int QeDbPlotSettingsValidatorImpl::setStyleSheet(QeDbPlotSettings* settings, const QeString& name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  if (name.isEmpty()) {
    impl->currentStyleSheet.makeEmpty();
    // The old sheet's entry is let go before the fresh dependency replaces it.
    impl->plotStyleDependency.setFileName(QeString(), settings->database(), true);
    impl->plotStyleDependency = QeFileDependencyRef(QeFileDependencyFeature::kPlotStyle);
    return 0;
  }
  // Accepts listed sheets only and stores the name in the caller's spelling, whatever its case in
  // the list.
  for (const QeString& sheet : m_styleSheets)
    if (equalNoCase(sheet, name)) {
      impl->currentStyleSheet = name;
      impl->plotStyleDependency.setFileName(name, settings->database(), true);
      return 0;
    }
  return kInvalid;
}

// Writes starting values without recomputing, so no view or database is needed. The layout flags
// stay, and with them whether the settings are for model or paper; the remembered paper stays too.
// Type 0 means fit to paper while the standard-scale flag is on.
int QeDbPlotSettingsValidatorImpl::resetToNoDevice(QeDbPlotSettings* settings) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!settings) return kInvalid;
  settings->checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
  impl->paperImageOrigin = QeGePoint2d(0.0, 0.0);
  impl->standardScaleFactor = 1.0;
  impl->standardScaleType = 0;
  impl->currentStyleSheet.makeEmpty();
  impl->customScaleNumerator = 1.0;
  impl->customScaleDenominator = 1.0;
  impl->plotType = 0;
  impl->plotRotation = 0;
  impl->plotPaperUnits = 0;
  impl->plotWindowMin = impl->plotWindowMax = impl->plotOrigin = QeGePoint2d(0.0, 0.0);
  impl->paperWidth = impl->paperHeight = 0.0;
  impl->leftMargin = impl->bottomMargin = impl->rightMargin = impl->topMargin = 0.0;
  impl->canonicalMediaName.makeEmpty();
  impl->plotConfigName = u"none_device";
  impl->plotSettingsName.makeEmpty();
  return 0;
}

// ---------------------------------------------------------------------------
// Derived values

int QeDbPlotSettingsValidatorImpl::recompute(QeDbPlotSettings* settings) {
  try {
    settings->checkOpenForWrite(true, true);
    QeDbDatabase* db = settings->database();
    if (!db) return kQeNoDatabase;
    QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings);
    if (!impl) return kInvalid;
    const bool model = (impl->plotLayoutFlags & QePlotFlags::kModelType) != 0;
    const int kind = impl->plotType;
    const bool fit = (impl->plotLayoutFlags & QePlotFlags::kUseStandardScale) && impl->standardScaleType == 0;
    const bool centered = (impl->plotLayoutFlags & QePlotFlags::kPlotCentered) != 0;
    PlotView view;
    if (const int status = readPlotView(settings, model, kind, view)) return status;
    const QeRxObject* V = view.object.get();
    // T is the stored target and P the abstract view's target with the centre added. Both are kept
    // because a plot window on a paper layout is measured from P and the other areas from T.
    const QeGePoint3d T = storedViewTarget(V, view.pe);
    const QeGePoint3d P = view.pe->target(V);
    const double FW = view.pe->fieldWidth(V);
    const double FH = view.pe->fieldHeight(V);
    const QeGeVector3d D = view.pe->direction(V);
    const QeGeMatrix3d toEye = view.pe->worldToEye(V);
    const bool sideways = impl->plotRotation == 1 || impl->plotRotation == 3;
    // The printable size as the drawing sees it, so a quarter turn swaps the two. A 210 x 297
    // sheet with side margins of 5 and top and bottom margins of 10 gives 200 x 277 upright and
    // 277 x 200 sideways.
    const double PW = sideways ? impl->paperHeight - impl->topMargin - impl->bottomMargin
                               : impl->paperWidth - impl->leftMargin - impl->rightMargin;
    const double PH = sideways ? impl->paperWidth - impl->leftMargin - impl->rightMargin
                               : impl->paperHeight - impl->topMargin - impl->bottomMargin;
    // Paper units per drawing unit: a custom 1 to 4 gives 0.25. When fitting, this is the previous
    // factor and is replaced below.
    double F = (impl->plotLayoutFlags & QePlotFlags::kUseStandardScale)
                   ? impl->standardScaleFactor
                   : impl->customScaleNumerator / impl->customScaleDenominator;
    QeGePoint2d minimum(0.0, 0.0);
    QeGePoint2d maximum(0.0, 0.0);
    QeGePoint3d R(0.0, 0.0, 0.0);
    // Kind 1, and kind 2 off a plan view: the box of what the view shows.
    auto fromExtents = [&]() {
      QeGeExtents3d box;
      if (!view.pe->viewExtents(V, box)) return false;
      minimum = QeGePoint2d(box.minPoint().x, box.minPoint().y);
      maximum = QeGePoint2d(box.maxPoint().x, box.maxPoint().y);
      R = T;
      return true;
    };
    if (kind == 0 || kind == 3) {
      // The view's field lies evenly about the eye origin: 20 wide and 10 high gives (-10, -5) to
      // (10, 5).
      minimum = QeGePoint2d(-FW / 2, -FH / 2);
      maximum = QeGePoint2d(FW / 2, FH / 2);
      R = T;
    } else if (kind == 4) {
      minimum = QeGePoint2d(std::min(impl->plotWindowMin.x, impl->plotWindowMax.x),
                            std::min(impl->plotWindowMin.y, impl->plotWindowMax.y));
      maximum = QeGePoint2d(std::max(impl->plotWindowMin.x, impl->plotWindowMax.x),
                            std::max(impl->plotWindowMin.y, impl->plotWindowMax.y));
      R = model ? T : P;
    } else if (kind == 1) {
      // A view without extents is not an error: the derived values stay as they were and the call
      // succeeds.
      if (!fromExtents()) return 0;
    } else if (kind == 2 && model) {
      // The limits are a rectangle in plan, so they bound the area only when looking straight down
      // Z. From other directions the extents are used.
      if (D.normal().isEqualTo(QeGeVector3d(0.0, 0.0, 1.0))) {
        const QeGePoint2d lo = db->getLIMMIN();
        const QeGePoint2d hi = db->getLIMMAX();
        minimum = QeGePoint2d(lo.x, lo.y);
        maximum = QeGePoint2d(hi.x, hi.y);
        R = T;
      } else if (!fromExtents()) {
        return 0;
      }
    } else if (kind == 5 && !model) {
      // A layout area has no box to fit or centre; setPlotAreaKind has already set the scale and
      // cleared centring.
      return 0;
    }
    // The reference point is moved into the eye frame so that the corner of the plotted box can be
    // subtracted from it.
    R.transformBy(toEye);
    const bool inches = impl->plotPaperUnits == 0;
    if (fit) {
      impl->plotLayoutFlags |= QePlotFlags::kUseStandardScale;
      impl->customScaleNumerator = 1.0;
      impl->standardScaleType = 0;
      // Without usable paper, as in fresh settings with a size of zero, the division is skipped
      // and the scale becomes 1:1.
      if (std::fabs(PW) > 1e-10 && std::fabs(PH) > 1e-10) {
        // The larger ratio wins so that both directions fit. A 400 x 200 area on 200 x 277 mm
        // gives 2 and about 0.72, so one paper millimetre covers 2 drawing units. In inches the
        // denominator is 2 * 25.4 = 50.8.
        const double s = std::max(std::fabs(maximum.x - minimum.x) / PW, std::fabs(maximum.y - minimum.y) / PH);
        impl->customScaleDenominator = std::fabs(s) <= 1e-10 ? 1.0 : (inches ? s * 25.4 : s);
      } else {
        impl->customScaleDenominator = 1.0;
      }
      impl->standardScaleFactor = 1.0 / impl->customScaleDenominator;
      // Centring below has to use the fitted factor, not the one read at the start.
      F = impl->standardScaleFactor;
    }
    const double unit = inches ? 25.4 : 1.0;
    // The distance from the area's lower left corner to the reference point, in millimetres and
    // without the plot scale. With the reference at (0, 0) and the corner at (-10, -5) it is (10,
    // 5), or (254, 127) with inch units.
    impl->paperImageOrigin = QeGePoint2d((R.x - minimum.x) * unit, (R.y - minimum.y) * unit);
    if (centered) {
      const double f = F * unit;
      // This reduces to half the paper left over: an area from -50 to 50 with f = 1 on 200 mm
      // gives -50 - (0 - 200) / 2 = 50. It is zero in the direction that fills a fitted sheet and
      // negative when the plot is larger than the paper.
      const double ox = minimum.x * f - (maximum.x * f + minimum.x * f - PW) / 2;
      const double oy = minimum.y * f - (maximum.y * f + minimum.y * f - PH) / 2;
      // On a turned sheet the drawing's horizontal runs along the paper's height, so the offsets
      // are swapped back to the sheet's own axes.
      impl->plotOrigin = sideways ? QeGePoint2d(oy, ox) : QeGePoint2d(ox, oy);
    }
    return 0;
  } catch (const QeError& error) {
    return error.code();
  } catch (...) {
    return kInvalid;
  }
}
