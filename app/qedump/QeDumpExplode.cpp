// qedump --ctx: what the drawing context of the database answers, each
// beside the header or host value it comes from.
// qedump --explode: each entity of model space in draw order with the
// entities the explode receiver makes of it.
#include <map>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbDictionary.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/text/QeDbMText.h"
#include "database/core/QeDbHostAppServices.h"
#include "graphics/db/QeGiExplodeReceiver.h"
#include "kernel/QeError.h"

namespace {

// The host's own copy of a variable it keeps; by name when there is no host.
std::string hostVariable(QeDbDatabase* db, const char16_t* name) {
  // Only these three names are answered by the host itself. Any other name, or a database without
  // a host, goes on to the system variable lookup below.
  if (const QeDbHostAppServices* vars = db->appServices()) {
    const QeString key(name);
    if (key == u"LWDEFAULT") return std::to_string(vars->getLWDEFAULT());
    if (key == u"TEXTFILL") return std::to_string(vars->getTEXTFILL());
    if (key == u"XFADECTL") return std::to_string(vars->getXFADECTL());
  }
  try {
    QeResBufPtr value = db->getSysVar(QeString(name));
    if (!value) return "-";
    // The stored type is not known here, so the getters are tried in turn. One that does not fit
    // is expected to throw; the inner catch swallows that and the loop moves on. Small integers
    // come first and the real number last, so a whole value prints without decimals.
    for (int kind = 0; kind < 5; ++kind) {
      try {
        switch (kind) {
          case 0: return std::to_string(value->getInt16());
          case 1: return std::to_string(value->getInt32());
          case 2: return std::to_string(value->getInt8());
          case 3: return value->getBool() ? "1" : "0";
          default: return qedumpReal(value->getDouble());
        }
      } catch (const QeError&) {
      }
    }
  } catch (const QeError& error) {
    // The marks tell the outcomes apart: "-" for no value, "!" with the reason when the lookup
    // itself failed, and "?" when none of the five getters would answer.
    return "! " + error.description().toUtf8();
  }
  return "?";
}

// One answer beside its source, for instance "quickTextMode = 0  (header QTEXTMODE 0)"; a
// difference between the two numbers shows at a glance.
void line(std::ostream& out, const char* what, const std::string& answer, const char* from, const std::string& value) {
  out << "  " << what << " = " << answer << "  (" << from << " " << value << ")\n";
}

}  // namespace

// Each answer is asked of the context, and the value in brackets is fetched separately from the
// header or the host, never through the context; otherwise the comparison would show nothing.
void qedumpContext(QeDbDatabase* db, std::ostream& out) {
  QeGiContextForDbDatabase context;
  context.setDatabase(db, true);
  out << "CONTEXT\n";
  line(out, "defaultLineWeight", std::to_string(context.defaultLineWeight()), "host LWDEFAULT",
       hostVariable(db, u"LWDEFAULT"));
  line(out, "commonLineTypeScale", qedumpReal(context.commonLineTypeScale()), "header LTSCALE",
       qedumpReal(db->getLTSCALE()));
  line(out, "numberOfIsolines", std::to_string(context.numberOfIsolines()), "header ISOLINES",
       std::to_string(db->getISOLINES()));
  line(out, "textQuality", std::to_string(context.textQuality()), "header TEXTQLTY",
       std::to_string(db->getTEXTQLTY()));
  line(out, "quickTextMode", context.quickTextMode() ? "1" : "0", "header QTEXTMODE", db->getQTEXTMODE() ? "1" : "0");
  line(out, "fillTrueTypeText", context.fillTrueTypeText() ? "1" : "0", "host TEXTFILL", hostVariable(db, u"TEXTFILL"));
  line(out, "xrefFadePercent", std::to_string(context.xrefFadePercent()), "host XFADECTL",
       hostVariable(db, u"XFADECTL"));
  line(out, "plotStyleType", std::to_string(context.plotStyleType()), "header PSTYLEMODE",
       db->getPSTYLEMODE() ? "1 (no table loaded)" : "0 (no table loaded)");
  std::string quality;
  // Caught here on its own, so that a failing image quality becomes the text of its line and the
  // raster variables are still looked up and printed.
  try {
    quality = std::to_string(context.imageQuality());
  } catch (const QeError& error) {
    quality = "! " + error.description().toUtf8();
  }
  // The raster variables as stored, without making them.
  std::string stored = "none";
  // "none" stays when the dictionary or the entry is missing or does not open; "another class"
  // tells that the entry exists but holds something else.
  QeDbObjectPtr root;
  if (db->namedObjectsDictionaryId().openObject(root, QeDb::kForRead) == 0) {
    if (auto* dictionary = dynamic_cast<QeDbDictionary*>(root.get())) {
      QeDbObjectPtr entry;
      const QeDbObjectId id = dictionary->getIdAt(QeString(u"ACAD_IMAGE_VARS"));
      if (!id.isNull() && id.openObject(entry, QeDb::kForRead) == 0) {
        if (auto* vars = dynamic_cast<QeDbRasterVariables*>(entry.get()))
          stored = "quality " + std::to_string(vars->imageQuality());
        else
          stored = "another class";
      }
    }
  }
  out << "  imageQuality = " << quality << "  (ACAD_IMAGE_VARS " << stored << ")\n";
}

// Returns 1 only when model space does not open, with the heading already printed. Entities or
// pieces that fail are noted in the listing and leave the result at 0.
int qedumpExplode(QeDbDatabase* db, std::ostream& out, bool groups) {
  out << "EXPLODE\n";
  QeDbObjectPtr space;
  if (db->modelSpaceId().openObject(space, QeDb::kForRead) != 0 || !space) return 1;
  const bool installed = qeGiExplodeReceiverFactoryInstalled();
  out << "  receiver " << (installed ? "full" : "simple") << "\n";
  for (const QeDbObjectId& id : qedbDrawOrderOfBlock(space.get(), nullptr)) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0) continue;
    auto* entity = dynamic_cast<QeDbEntity*>(object.get());
    if (!entity) continue;
    // The line is left open on purpose: the result and the number of pieces, or the failure,
    // complete it below.
    out << "  " << entity->classDescriptor()->className().toUtf8();
    std::vector<QeDbEntityPtr> pieces;
    int rc = 0;
    // The collector the entity's own explodeGeometry takes.
    const auto* mtext = dynamic_cast<const QeDbMText*>(entity);
    const bool polyline = dynamic_cast<const QeDbPolyline*>(entity) || dynamic_cast<const QeDb2dPolyline*>(entity) ||
                          dynamic_cast<const QeDb3dPolyline*>(entity);
    // The kind is settled by class, since the factory makes a different receiver for each. The
    // three polyline classes share one kind, and whatever is neither polyline nor multiline text
    // takes the general one.
    const QeGiExplodeKind kind = polyline ? QeGiExplodeKind::kPolylineGeometry
                                 : mtext  ? QeGiExplodeKind::kMTextGeometry
                                          : QeGiExplodeKind::kGeometry;
    // A receiver is made for each entity, so warnings and the text style set below cannot carry
    // over to the next one.
    std::unique_ptr<QeGiDrawObjectForExplode> receiver = qeGiExplodeReceiverFactory().newReceiver(kind);
    // The style has to be in place before explode() runs, because the pieces are made during that
    // call.
    if (mtext) receiver->setTextStyleId(mtext->textStyle());
    try {
      // Bodies come apart into the modeler's pieces, not into what they draw.
      if (dynamic_cast<const QeDbModelerEntity*>(entity))
        rc = entity->explode(pieces);
      else
        rc = receiver->explode(entity, pieces);
    } catch (const QeError& error) {
      out << " ! " << error.description().toUtf8() << "\n";
      // Pieces gathered before the exception are not listed; the next entity starts on a fresh
      // line.
      continue;
    }
    // The return code is shown as it came, and a code other than 0 does not end the entity: a line
    // ending in "-> 0 (4)" is followed by four pieces, and any pieces delivered beside an error
    // code are listed too.
    out << " -> " << rc << " (" << pieces.size() << ")\n";
    // What the receiver had to leave out, and why.
    if (const auto* full = dynamic_cast<const QeGiExplodeReceiver*>(receiver.get()))
      for (const std::string& warning : full->warnings()) out << "    ! " << warning << "\n";
    // Each piece has its own try block, so one that cannot be printed leaves the others in the
    // listing.
    for (const QeDbEntityPtr& piece : pieces) {
      try {
        qedumpEntity(db, out, piece.get(), groups, "    ");
      } catch (const QeError& error) {
        out << "    ! " << error.description().toUtf8() << "\n";
      }
    }
  }
  return 0;
}
