/*
 * Turns an item chain into a list and back without copying any item: both hold the same nodes, so
 * rebuilding the chain rewires the one the list came from.
 */
#include "database/entities/objects/QeDbAcadItems.h"

QeDbAcadItems qedbAcadItems(const QeResBufPtr& chain) {
  QeDbAcadItems items;
  for (QeResBufPtr rb = chain ? chain->next() : QeResBufPtr(); rb; rb = rb->next()) items.push_back(rb);
  return items;
}

QeResBufPtr qedbAcadChain(const QeDbAcadItems& items) {
  QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBufPtr tail = head;
  for (const QeResBufPtr& item : items) {
    QeResBufPtr copy = item;
    // Cuts the link into the former chain, so that the last item ends the new one.
    copy->setNext(nullptr);
    tail->setNext(copy.get());
    tail = copy;
  }
  return head;
}
