#include "database/core/QeDbFieldListObjectFiling.h"

#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"

namespace {

// DWG: the count, the flag, then the ids (a file's null ids dropped); DXF:
// the count as 90, then a 330 handle each, resolved once the file is read.
const QeDbFieldHook kCountHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      qedbFieldListIds(o).clear();
      const std::int32_t count = f->rdInt32();
      qedbFieldListCheckCount(count, f->bytesRemaining());
      walk.count = count;
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      f->wrInt32(static_cast<std::int32_t>(qedbFieldListIds(o).length()));
    },
    nullptr,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrInt32(90, static_cast<std::int32_t>(qedbFieldListIds(o).length()));
    }};

const QeDbFieldHook kIdsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      QeDbObjectIdArray& ids = qedbFieldListIds(o);
      const bool fileFiler = f->filerType() == QeDbFilerType::kFile;
      for (std::int32_t i = 0; i < walk.count; ++i) {
        const QeDbObjectId id = f->rdSoftPointerId();
        if (fileFiler && id.isNull()) continue;
        ids.append(id);
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      for (const QeDbObjectId& id : qedbFieldListIds(o)) f->wrSoftPointerId(id);
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { qedbFieldListDxfHandle(o, f); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      for (const QeDbObjectId& id : qedbFieldListIds(o)) f->wrObjectId(330, id);
    }};

const QeDbFieldHook kDxfStartHook{nullptr, nullptr,
                                  [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { qedbFieldListDxfStart(o, f); }};
const QeDbFieldHook kDxfFinishHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { qedbFieldListDxfFinish(o, f); }};

const QeDbDescribedFields& fieldListFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbIdSet"),
      qefw::only(kQeDbFieldDxf, qefw::start("clear", kDxfStartHook)),
      qefw::hook("count", kCountHook, 90),
      qefw::value("flag", QeDbFieldType::kBool, QeDwgKind::kB, -1,
                  qefw::ref([](const QeDbObject* o, int) { return qedbFieldListFlag(o); })),
      qefw::hook("ids", kIdsHook, 330),
      qefw::only(kQeDbFieldDxf, qefw::finish("resolve", kDxfFinishHook)),
      qefw::subclass(u"AcDbFieldList"),
  };
  static const QeDbDescribedFields fields({"AcDbFieldList", "AcDbFieldList", entries});
  return fields;
}

}  // namespace

void qedbFieldListReadDwg(QeDbObject* list, QeDbDwgFiler* filer) { qedbFieldsReadDwg(fieldListFields().dwg(), list, filer); }
void qedbFieldListWriteDwg(const QeDbObject* list, QeDbDwgFiler* filer) {
  qedbFieldsWriteDwg(fieldListFields().dwg(), list, filer);
}
void qedbFieldListReadDxf(QeDbObject* list, QeDbDxfFiler* filer) { qedbFieldsReadDxf(fieldListFields().dxf(), list, filer); }
void qedbFieldListWriteDxf(const QeDbObject* list, QeDbDxfFiler* filer) {
  qedbFieldsWriteDxf(fieldListFields().dxf(), list, filer);
}
