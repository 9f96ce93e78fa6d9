// Data of multiline text that older file versions cannot hold travels in
// blocks of the "ACAD" extended data and in xrecords of the extension
// dictionary. After a load they are folded back into the entity and removed.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/objects/QeDbAcadItems.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeDbMTextRoundTrip.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"
#include "database/text/fields/QeDbField.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeFormat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Absolute tolerance, shared by the checksum comparisons and the tests of lengths and factors. A
// checksum that is off by more than this counts as belonging to another text.
constexpr double kTol = 1e-10;

// Ties a block kind to the strings that open and close it. Reading and writing both go through
// this table, so the two sides use the same markers.
struct BlockMarkers
{
  QeDbMTextXDataBlock kind;
  const char16_t* begin;
  const char16_t* end;
};

// Searched by kind in markersOf and by begin marker in beginKind. A new kind needs a row here:
// without one, writing it throws, and on load its begin marker passes for foreign data and is
// kept.
constexpr BlockMarkers kBlocks[] = {
  {QeDbMTextXDataBlock::kLineSpacing, u"MTEXTBEGIN", u"MTEXTEND"},
  {QeDbMTextXDataBlock::kBackground, u"ACAD_MTEXT_BBRT", u"ACAD_MTEXT_BERT"},
  {QeDbMTextXDataBlock::kDefinedHeight, u"ACAD_MTEXT_DEFINED_HEIGHT_BEGIN", u"ACAD_MTEXT_DEFINED_HEIGHT_END"},
  {QeDbMTextXDataBlock::kColumnInfo, u"ACAD_MTEXT_COLUMN_INFO_BEGIN", u"ACAD_MTEXT_COLUMN_INFO_END"},
  {QeDbMTextXDataBlock::kColumnEntities, u"ACAD_MTEXT_COLUMNS_BEGIN", u"ACAD_MTEXT_COLUMNS_END"},
};

// The reference points into the static table, so a caller may hold on to it.
const BlockMarkers& markersOf(QeDbMTextXDataBlock kind)
{
  for (const BlockMarkers& m : kBlocks)
    if (m.kind == kind)
      return m;
  throw QeError(eQeInvalidInput);
}

bool isMarker(const QeResBuf* rb, const char16_t* text)
{
  // Exact comparison: the markers are written by the engine itself.
  return rb && rb->restype() == 1000 && rb->getString().view() == std::u16string_view(text);
}

// Hands back the pointer it checked, so the value can be read in the same expression. The
// exception ends the reading of the whole block; readBlock catches it and resets the block's
// values.
const QeResBuf* requireCode(const QeResBuf* rb, int code)
{
  if (!rb || rb->restype() != code)
    throw QeError_InvalidResBuf();
  return rb;
}

// ---- Extension dictionary entries

QeSmartPtr<QeDbDictionary> openExtensionDictionary(QeDbObject* object, int mode)
{
  // A missing dictionary, an erased one and one that fails to open all give a null pointer, so
  // callers need a single test.
  const QeDbObjectId id = object->impl()->extensionDictionary();
  QeDbObjectPtr dict;
  if (id.isErasedOrNull() || id.openObject(dict, mode) != 0)
    return QeSmartPtr<QeDbDictionary>();
  return QeSmartPtr<QeDbDictionary>::cast(dict.get());
}

QeDbObjectId entryId(QeDbObject* object, const QeString& key)
{
  QeSmartPtr<QeDbDictionary> dict = openExtensionDictionary(object, QeDb::kForRead);
  return dict ? dict->getIdAt(key) : QeDbObjectId();
}

// The data of the xrecord under the key; false when there is none.
bool readXrecord(QeDbObject* object, const QeString& key, QeResBufPtr& chain)
{
  // `chain` is assigned on success alone; after a false result it still holds whatever the caller
  // had in it.
  const QeDbObjectId id = entryId(object, key);
  if (id.isErasedOrNull())
    return false;
  QeDbObjectPtr entry;
  if (id.openObject(entry, QeDb::kForRead) != 0)
    return false;
  QeDbXrecordPtr xrecord = QeDbXrecordPtr::cast(entry.get());
  if (!xrecord)
    return false;
  chain = xrecord->rbChain();
  return true;
}

// Takes the name out of the dictionary, then erases the object behind it, then lets the owner drop
// a dictionary that has become empty. Nothing happens to an entry that does not exist.
void eraseEntry(QeDbObject* object, const QeString& key)
{
  QeDbObjectId id;
  if (QeSmartPtr<QeDbDictionary> dict = openExtensionDictionary(object, QeDb::kForWrite))
  {
    // Looked up before the removal, since the name leads to nothing afterwards and the object
    // could not be erased.
    id = dict->getIdAt(key);
    try
    {
      dict->remove(key);
    }
    catch (const QeError&)
    {
      // A dictionary without removal keeps the entry; the erase below stands.
    }
  }
  QeDbObjectPtr entry;
  if (!id.isErasedOrNull() && id.openObject(entry, QeDb::kForWrite) == 0)
    entry->erase(true);
  // The entry is let go before the dictionary may be dropped; the dictionary pointer itself went
  // out of scope with the block above.
  entry.release();
  if (object->isReadEnabled())
    object->releaseEmptyExtensionDictionary();
}

// ---- Extended-data blocks

class BlockReader
{
public:
  // `pos` is held by reference, so the caller still knows how far the reading came when run
  // throws.
  BlockReader(QeDbMTextImpl* impl, QeDbObject* object, const std::vector<QeResBufPtr>& items, size_t& pos)
      : m_impl(impl), m_object(object), m_items(items), m_pos(pos)
  {
  }

  // Runs from the begin marker at m_pos; true when the end marker was met.
  bool run(QeDbMTextXDataBlock kind, bool apply)
  {
    // The data is a row of pairs: a 1070 item with the code, then the value. With `apply` false
    // the items are stepped over unread until the end marker turns up.
    const char16_t* endMarker = markersOf(kind).end;
    for (;;)
    {
      // Moves before it looks, so the item at the starting position is not examined: the begin
      // marker on a first run, the item that failed on a second one.
      ++m_pos;
      if (m_pos >= m_items.size())
        return finish(kind, apply, false);
      const QeResBuf* rb = m_items[m_pos].get();
      if (isMarker(rb, endMarker))
      {
        // Leaves the position on the first item after the block, where the caller goes on.
        ++m_pos;
        return finish(kind, apply, true);
      }
      if (!apply)
        continue;
      if (kind == QeDbMTextXDataBlock::kColumnEntities)
      {
        columnEntityItem(rb);
        continue;
      }
      // Code first, value second. A code without a value behind it is an error. The position stays
      // on the value, and the step at the top of the loop moves past it.
      const int code = requireCode(rb, 1070)->getInt16();
      ++m_pos;
      if (m_pos >= m_items.size())
        throw QeError_InvalidResBuf();
      pair(kind, code, m_items[m_pos].get());
    }
  }

private:
  // The color names are set here and not in pair, because code 64 replaces the whole color. Names
  // that came before it would be lost; this way the order of the pairs does not matter.
  bool finish(QeDbMTextXDataBlock kind, bool apply, bool ended)
  {
    if (apply && kind == QeDbMTextXDataBlock::kBackground)
      m_impl->m_backgroundColor.setNames(m_colorName, m_bookName);
    return ended;
  }

  // The same code can mean different things in different blocks, so the kind is tested first: 46
  // is a scale in the background block and a height in the defined height block. A code without a
  // case is ignored along with its value.
  void pair(QeDbMTextXDataBlock kind, int code, const QeResBuf* value)
  {
    switch (kind)
    {
    case QeDbMTextXDataBlock::kLineSpacing:
      // The value of code 74 is read but not stored.
      if (code == 44)
        m_impl->lineSpacingFactor = value->getDouble();
      else if (code == 73)
        m_impl->lineSpacingStyle = value->getInt16();
      else if (code == 74)
        value->getInt16();
      break;
    case QeDbMTextXDataBlock::kBackground:
      switch (code)
      {
      case 46:
        m_impl->m_backgroundScale = value->getDouble();
        break;
      case 64:
      {
        QeCmColor color;
        // The color travels as a signed 32-bit item; the cast gives back the bit pattern that the
        // writer took from color().
        color.setColor(static_cast<std::uint32_t>(value->getInt32()));
        m_impl->m_backgroundColor = color;
        break;
      }
      case 65:
        m_colorName = value->getString();
        break;
      case 66:
        m_bookName = value->getString();
        break;
      case 91:
        // The item has 32 bits, the member 8: the lower byte is what stays.
        m_impl->m_backgroundFlags = static_cast<std::uint8_t>(value->getInt32());
        break;
      case 442:
        m_impl->m_backgroundTransparency = static_cast<std::uint32_t>(value->getInt32());
        break;
      default:
        break;
      }
      break;
    case QeDbMTextXDataBlock::kDefinedHeight:
      if (code == 46)
        m_impl->definedHeight = requireCode(value, 1040)->getDouble();
      break;
    case QeDbMTextXDataBlock::kColumnInfo:
      switch (code)
      {
      case 48:
        m_impl->m_columnWidth = value->getDouble();
        break;
      case 49:
        m_impl->m_columnGutter = value->getDouble();
        break;
      case 50:
      {
        // Code 50 breaks the pair scheme: its value is a count, and that many plain 1040 items
        // follow. A count of 2 takes two more items and leaves the position on the second. Zero or
        // a negative count takes none. Running out of items, or an item of another type, throws.
        const int count = value->getInt16();
        for (int i = 0; i < count; ++i)
        {
          ++m_pos;
          if (m_pos >= m_items.size())
            throw QeError_InvalidResBuf();
          m_impl->m_columnHeights.append(requireCode(m_items[m_pos].get(), 1040)->getDouble());
        }
        break;
      }
      case 75:
        m_impl->m_columnType = value->getInt16();
        break;
      case 76:
        m_impl->m_columnCount = value->getInt16();
        break;
      case 78:
        // Exactly 1 switches the flag on; any other number reads as off.
        m_impl->m_columnFlowReversed = value->getInt16() == 1 ? 1 : 0;
        break;
      case 79:
        m_impl->m_columnAutoHeight = value->getInt16() == 1 ? 1 : 0;
        break;
      default:
        break;
      }
      break;
    case QeDbMTextXDataBlock::kColumnEntities:
      break;
    }
  }

  void columnEntityItem(const QeResBuf* rb)
  {
    // The list opens with the pair for code 47, and the handles follow as plain 1005 items.
    // Stepping over the value here keeps it from being taken for another code.
    if (rb->restype() == 1070)
    {
      ++m_pos; // the value of code 47 is not needed
      return;
    }
    // Any other item means the list is damaged. The exception makes readBlock discard the handles
    // gathered so far.
    if (rb->restype() != 1005)
      throw QeError_InvalidResBuf();
    QeDbDatabase* db = m_impl->database();
    const QeDbHandle handle = rb->getHandle();
    // A null handle, or one the database has no id for, is left out without failing the block, so
    // the other columns can still be merged.
    if (!db || handle.isNull())
      return;
    const QeDbObjectId id = db->objectIdOfHandle(handle);
    if (!id.isNull())
      m_impl->m_columnEntities.append(id);
  }

  QeDbMTextImpl* m_impl;
  QeDbObject* m_object;
  const std::vector<QeResBufPtr>& m_items;
  // The caller's own position, not a copy; readBlock relies on this after an exception.
  size_t& m_pos;
  // Both names wait here until finish applies them together.
  QeString m_colorName;
  QeString m_bookName;
};

// Where a block whose end marker is missing stops: after the pairs that
// follow its begin marker (and, for column entities, the handles), so that
// the application data behind it is kept.
size_t recognisedEnd(QeDbMTextXDataBlock kind, const std::vector<QeResBufPtr>& items, size_t begin)
{
  // Example: a begin marker at 4, pairs at 5-6 and 7-8, and a string at 9. The position goes 5, 7,
  // 9, and the string ends the scan, so 9 is returned and the string survives as application data.
  size_t pos = begin + 1;
  while (pos < items.size())
  {
    const int code = items[pos]->restype();
    if (kind == QeDbMTextXDataBlock::kColumnEntities && code == 1005)
    {
      ++pos;
      continue;
    }
    // A lone 1070 at the end of the list has no value, so it is no pair and counts as data behind
    // the block.
    if (code != 1070 || pos + 1 >= items.size())
      break;
    // The heights after code 50 are 1040 items and would end the scan at once, so they are stepped
    // over here. If the count says 3 and two reals follow, the scan goes past those two and
    // carries on with whatever comes next.
    if (kind == QeDbMTextXDataBlock::kColumnInfo && items[pos]->getInt16() == 50)
    {
      const int count = items[pos + 1]->restype() == 1070 ? items[pos + 1]->getInt16() : 0;
      pos += 2;
      for (int i = 0; i < count && pos < items.size() && items[pos]->restype() == 1040; ++i)
        ++pos;
      continue;
    }
    pos += 2;
  }
  return pos;
}

// `kind` is set only when the answer is true.
bool beginKind(const QeResBuf* rb, QeDbMTextXDataBlock& kind)
{
  if (!rb || rb->restype() != 1000)
    return false;
  for (const BlockMarkers& m : kBlocks)
    if (isMarker(rb, m.begin))
    {
      kind = m.kind;
      return true;
    }
  return false;
}

void resetAfterFailure(QeDbMTextImpl* impl, QeDbMTextXDataBlock kind)
{
  switch (kind)
  {
  case QeDbMTextXDataBlock::kLineSpacing:
    impl->lineSpacingFactor = 1.0;
    impl->lineSpacingStyle = 1;
    break;
  case QeDbMTextXDataBlock::kBackground:
    impl->resetBackground();
    break;
  case QeDbMTextXDataBlock::kColumnInfo:
    impl->resetColumns();
    break;
  case QeDbMTextXDataBlock::kColumnEntities:
    impl->m_columnEntities.clear();
    break;
  case QeDbMTextXDataBlock::kDefinedHeight:
    break;
  }
}

// Reads one block from its begin marker; a failure leaves the block's data
// at the values of a new object and skips the rest of the block. Answers
// the position after the block.
size_t readBlock(QeDbMTextImpl* impl, QeDbObject* object, const std::vector<QeResBufPtr>& items, size_t begin,
                 QeDbMTextXDataBlock kind, bool apply)
{
  // Both readers below work on this one variable.
  size_t pos = begin;
  BlockReader reader(impl, object, items, pos);
  bool ended = false;
  try
  {
    ended = reader.run(kind, apply);
  }
  catch (const QeError&)
  {
    resetAfterFailure(impl, kind);
    // A second reader goes on from where the first one failed and merely looks for the end marker.
    // It applies nothing, so the values just reset stay as they are.
    ended = BlockReader(impl, object, items, pos).run(kind, false);
  }
  // Without an end marker `pos` has run to the end of the list. Using it would swallow everything
  // behind the block, so the end is worked out again from the begin marker.
  return ended ? pos : recognisedEnd(kind, items, begin);
}

// ---- Columns kept as separate entities

// The "TEXT" field of a text opened for write; null when it has none.
QeSmartPtr<QeDbField> openTextField(QeDbObject* text)
{
  // A field of another class under that name gives null as well, because of the dynamic cast.
  if (!text->hasFields())
    return QeSmartPtr<QeDbField>();
  QeDbObjectPtr field = text->getField(QeString(u"TEXT"), QeDb::kForWrite);
  return QeSmartPtr<QeDbField>(dynamic_cast<QeDbField*>(field.get()));
}

// A column field's code with each child marker renumbered to the place its
// child took on the main field (`places`, by the column's child index); a
// marker of no child stays as it is.
QeString renumberedFieldCode(const QeString& code, const std::vector<int>& places)
{
  // Example: with places {3, 4}, the code "a%<\_FldIdx 1>%b" becomes "a%<\_FldIdx 4>%b". `from`
  // marks the first character not yet copied to the output.
  const std::u16string_view s = code.view();
  const std::u16string_view open = u"%<\\_FldIdx ";
  std::u16string out;
  size_t from = 0;
  for (size_t at = s.find(open); at != std::u16string_view::npos; at = s.find(open, at + 1))
  {
    size_t i = at + open.size();
    size_t index = 0;
    bool digits = false;
    // The bound on `index` stops the digits once the number is too large to be a child, so a long
    // run of digits cannot overflow. With two places, "999" stops after its first digit and the
    // marker is left alone.
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && index <= places.size())
    {
      index = index * 10 + size_t(s[i++] - u'0');
      digits = true;
    }
    // `from` does not move here, so a marker that is passed over is copied unchanged with the next
    // piece.
    if (!digits || s.substr(i, 2) != u">%" || index >= places.size() || places[index] < 0)
      continue;
    out.append(s.substr(from, at - from));
    // The doubled percent signs are format escapes; the output has single ones.
    out.append(QeFormatWide(u"%%<\\_FldIdx %d>%%", places[index]));
    from = i + 2;
  }
  out.append(s.substr(from));
  return QeString(std::u16string_view(out));
}

// Counterpart of splitColumns: appends the contents of the column entities to this text in list
// order, erases those entities and moves the insertion point back. It needs the column type,
// width, gutter and count, so the column info block has to be read before it runs.
void mergeColumnEntities(QeDbMTextImpl* impl, QeDbObject* object, int loadArg, int version)
{
  if (impl->m_columnType == QeDbMTextColumns::kNone || impl->m_columnEntities.isEmpty())
    return;
  // The fields of the column texts join the text's own: their children move
  // onto it and its code gains each column's code, markers renumbered.
  QeSmartPtr<QeDbField> mainField = openTextField(object);
  QeString mainCode;
  impl->m_columnTexts.clear();
  // The first entry of m_columnTexts stands for the first column, which is this text itself: its
  // field code if it has a field, otherwise its contents.
  if (mainField)
  {
    impl->m_columnTexts.append(mainField->getFieldCode(0));
    mainCode = mainField->fieldImpl()->fieldCode;
  }
  else
    impl->m_columnTexts.append(impl->contents);
  // The loop walks a copy, so nothing called inside it can change the list underfoot.
  const QeArray<QeDbObjectId> ids = impl->m_columnEntities;
  int merged = 0;
  for (std::uint32_t i = 0; i < ids.length(); ++i)
  {
    const QeDbObjectId id = ids[i];
    // A damaged list may name the text itself or another kind of entity:
    // neither is a column of this text, and neither may be erased here.
    if (id.isErasedOrNull() || id == object->objectId())
      continue;
    QeDbObjectPtr other;
    if (id.openObject(other, QeDb::kForWrite) != 0)
      continue;
    QeDbMTextPtr column = QeDbMText::cast(other.get());
    if (!column)
      continue;
    // The column's own restore runs before its contents and field are read, with the same load
    // arguments as this text.
    column->restoreAfterLoad(loadArg, version);
    const QeString text = column->contents();
    if (QeSmartPtr<QeDbField> columnField = openTextField(column.get()))
    {
      QeString code;
      if (columnField->childCount() > 0)
      {
        // A text without a field of its own gets one to hold the children:
        // its code starts with what the text shows so far.
        if (!mainField)
          if (auto* text = dynamic_cast<QeDbMText*>(object))
          {
            // `text` is the main text in this block and hides the column's string of the same
            // name, which is used again further down.
            QeSmartPtr<QeDbField> made = QeDbField::createObject();
            text->setField(QeString(u"TEXT"), made.get());
            mainField = openTextField(object);
            // At this point the contents hold the first column and those merged so far; the
            // current column is added at the end of the loop body.
            mainCode = impl->contents;
          }
        std::vector<int> places;
        const QeString columnCode = columnField->fieldImpl()->fieldCode;
        // Takes child 0 each time, since a removal moves the next child to the front. `places`
        // grows in step, so its index is the child's old index in the column field.
        while (columnField->childCount() > 0)
        {
          const QeDbObjectId childId = columnField->childId(0);
          columnField->removeField(childId);
          QeDbObjectPtr child;
          // A child that cannot be opened, or that has no main field to go to, is noted as -1, and
          // renumberedFieldCode then leaves its marker unchanged.
          if (mainField && childId.openObject(child, QeDb::kForWrite) == 0)
          {
            mainField->setField(QeString(), child.get());
            // New children go to the end. If the main field had two children, the column's
            // children 0 and 1 land at 2 and 3, and its markers are renumbered to match.
            places.push_back(mainField->childCount() - 1);
          }
          else
            places.push_back(-1);
        }
        code = renumberedFieldCode(columnCode, places);
      }
      else
        code = columnField->getFieldCode(FieldCodeFlags::kFcObjectIdMarkers);
      // The column's code joins the main code and is also kept by itself, so m_columnTexts has one
      // entry per column merged.
      mainCode += code;
      impl->m_columnTexts.append(code);
    }
    else
    {
      // The text shows its field's code: a column without a field would
      // vanish from it.
      if (mainField)
        mainCode += text;
      impl->m_columnTexts.append(text);
    }
    // By now the text has been copied and the field children moved, so nothing more is needed from
    // the column.
    column->erase(true);
    impl->contents += text;
    ++merged;
  }
  // The code is set once, after the last child has moved, because its markers number the children
  // in their final places. The flag keeps those children while the code is replaced.
  if (mainField)
    mainField->setFieldCode(mainCode, FieldCodeFlags::kFcKeepChildren | FieldCodeFlags::kFcCompositeText);
  impl->m_columnEntities.clear();
  // If nothing was merged, the insertion point was not shifted by a split either and must stay.
  if (!merged)
    return;
  const int mode = qedbMTextHorizontalMode(impl->attachment);
  if (mode == 0)
    return;
  // Undoes the shift of splitColumns. With width 10, gutter 2 and 3 columns the total is 2 * 2 + 3
  // * 10 = 34. Mode 1 moves by 17 - 5 = 12, the other mode by 34 - 10 = 24, both along the text
  // direction.
  const double width = impl->m_columnWidth;
  const double total = impl->m_columnGutter * (impl->m_columnCount - 1) + width * impl->m_columnCount;
  const double shift = mode == 1 ? total / 2.0 - width / 2.0 : total - width;
  // A copy is normalized, so the stored direction keeps its length.
  QeGeVector3d d = impl->direction;
  d.normalize();
  impl->location += QeGeVector3d(d.x * shift, d.y * shift, d.z * shift);
}
} // namespace

// ---------------------------------------------------------------------------
// Block writers

namespace
{
QeResBufPtr startChain(QeDbMTextImpl* impl, QeDbObject* object, QeResBufPtr& chain)
{
  // The first block starts from the "ACAD" data the object already has, so that data is extended
  // and not replaced. Later blocks find the chain in place and go on at its end.
  if (!chain)
  {
    chain = impl->xdataFor(object, QeString(u"ACAD"));
    if (!chain)
      chain = QeResBuf::newString(1001, QeString(u"ACAD"));
  }
  return QeResBuf::last(chain.get());
}

// `tail` is moved to the new item through the reference, so calls in a row build the list in
// order.
void append(QeResBufPtr& tail, const QeResBufPtr& item)
{
  tail->setNext(item.get());
  tail = item;
}

// Writes what BlockReader reads as one pair: the code as a 1070 item, then its value.
void appendPair(QeResBufPtr& tail, std::int16_t code, const QeResBufPtr& value)
{
  append(tail, QeResBuf::newInt16(1070, code));
  append(tail, value);
}
} // namespace

// Only builds the chain: nothing reaches the object until the caller passes it to setExtendedData.
// Passing the same `chain` for several blocks collects them in one list.
void qedbMTextWriteXDataBlock(QeDbMTextImpl* impl, QeDbObject* object, QeResBufPtr& chain, QeDbMTextXDataBlock kind)
{
  QeResBufPtr tail = startChain(impl, object, chain);
  const BlockMarkers& markers = markersOf(kind);
  append(tail, QeResBuf::newString(1000, QeString(markers.begin)));
  switch (kind)
  {
  // The default style 1 and factor 1.0 are left out. The reader leaves a member without a pair as
  // it was.
  case QeDbMTextXDataBlock::kLineSpacing:
    if (impl->lineSpacingStyle != 1)
      appendPair(tail, 73, QeResBuf::newInt16(1070, impl->lineSpacingStyle));
    if (impl->lineSpacingFactor != 1.0)
      appendPair(tail, 44, QeResBuf::newDouble(1040, impl->lineSpacingFactor));
    break;
  case QeDbMTextXDataBlock::kBackground:
    appendPair(tail, 91, QeResBuf::newInt32(1071, impl->m_backgroundFlags));
    appendPair(tail, 46, QeResBuf::newDouble(1040, impl->m_backgroundScale));
    appendPair(tail, 64, QeResBuf::newInt32(1071, static_cast<std::int32_t>(impl->m_backgroundColor.color())));
    appendPair(tail, 65, QeResBuf::newString(1000, impl->m_backgroundColor.colorName()));
    appendPair(tail, 66, QeResBuf::newString(1000, impl->m_backgroundColor.bookName()));
    appendPair(tail, 442, QeResBuf::newInt32(1071, static_cast<std::int32_t>(impl->m_backgroundTransparency)));
    break;
  case QeDbMTextXDataBlock::kDefinedHeight:
    appendPair(tail, 46, QeResBuf::newDouble(1040, impl->definedHeight));
    break;
  case QeDbMTextXDataBlock::kColumnInfo:
  {
    appendPair(tail, 75, QeResBuf::newInt16(1070, static_cast<std::int16_t>(impl->m_columnType)));
    appendPair(tail, 79, QeResBuf::newInt16(1070, impl->m_columnAutoHeight ? 1 : 0));
    appendPair(tail, 76, QeResBuf::newInt16(1070, static_cast<std::int16_t>(impl->m_columnCount)));
    appendPair(tail, 78, QeResBuf::newInt16(1070, impl->m_columnFlowReversed ? 1 : 0));
    appendPair(tail, 48, QeResBuf::newDouble(1040, impl->m_columnWidth));
    appendPair(tail, 49, QeResBuf::newDouble(1040, impl->m_columnGutter));
    // Heights are written only for columns whose height is not automatic. Heights 5 and 7 give the
    // pair 50 and 2, then two plain reals, the layout the reader expects for code 50.
    const std::int16_t count = static_cast<std::int16_t>(impl->m_columnHeights.length());
    if (impl->m_columnType != QeDbMTextColumns::kNone && !impl->m_columnAutoHeight && count != 0)
    {
      appendPair(tail, 50, QeResBuf::newInt16(1070, count));
      for (std::int16_t i = 0; i < count; ++i)
        append(tail, QeResBuf::newDouble(1040, impl->m_columnHeights[static_cast<std::uint32_t>(i)]));
    }
    break;
  }
  case QeDbMTextXDataBlock::kColumnEntities:
    // The value is the number of further entities plus one: two added columns give 3. The reader
    // steps over it and goes by the end marker instead.
    appendPair(tail, 47, QeResBuf::newInt16(1070, static_cast<std::int16_t>(impl->m_columnEntities.length() + 1)));
    for (std::uint32_t i = 0; i < impl->m_columnEntities.length(); ++i)
    {
      // Entities are named by handle, which the reader turns back into an id through the database.
      QeResBufPtr handle = QeResBuf::newWithRestype(1005);
      handle->setHandle(impl->m_columnEntities[i].handle());
      append(tail, handle);
    }
    break;
  }
  // Lets the reader tell where the block stops, so that application data behind it is kept.
  append(tail, QeResBuf::newString(1000, QeString(markers.end)));
}

// ---------------------------------------------------------------------------
// Contents record

namespace
{
// The text field that goes with the full contents becomes the text's "TEXT"
// field again, and gives the contents their text.
void putTextFieldBack(QeDbMTextImpl* impl, const QeDbObjectId& fieldId)
{
  if (fieldId.isErasedOrNull())
    return;
  // A null or erased id was passed over above. A failed open, or an object that is no field,
  // throws, and nothing in this function or its caller catches it.
  QeDbObjectPtr object = fieldId.openObjectOrThrow(QeDb::kForWrite);
  auto* field = dynamic_cast<QeDbField*>(object.get());
  if (!field)
    throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbField::desc());
  // The text is opened through its own id below, so one that is not in a database yet is left
  // alone.
  if (!field->isTextField() || impl->objectId().isNull())
    return;
  QeDbObjectPtr self = impl->objectId().openObjectOrThrow(QeDb::kForWrite);
  auto* text = dynamic_cast<QeDbMText*>(self.get());
  if (!text)
    return;
  const QeDbObjectId current = text->hasFields() ? text->getFieldId(QeString(u"TEXT")) : QeDbObjectId();
  // The field is already in place, so only the contents are refreshed from its value.
  if (current == fieldId)
  {
    impl->contents = field->getFieldCode(FieldCodeFlags::kFcValueText);
    return;
  }
  // The field now under the name is taken off before the other one is put there.
  if (!current.isNull())
    text->removeFieldByName(QeString(u"TEXT"));
  text->setField(QeString(u"TEXT"), field);
}
} // namespace

// The two results differ. The return value says that a record was there and may be erased;
// `restored` says that its text replaced the contents. A checksum that does not match means the
// text was changed since the record was written, so the present contents win and the record is
// still given up.
bool qedbMTextReadContentsRecord(const QeResBuf* chain, QeDbMTextImpl* impl, int version, bool& restored)
{
  restored = false;
  if (!chain)
    return false;
  QeDbDatabase* db = impl->database();
  const int codePage = qedbMTextCodePage(db);
  double stored = 0.0;
  std::u16string wide;
  // The bytes of the pieces are joined before they are decoded, so a character of several bytes
  // cut between two pieces comes out whole.
  std::string bytes;
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr())
  {
    switch (rb->restype())
    {
    case 40:
      stored = rb->getDouble();
      break;
    case 1:
    {
      const QeString piece = rb->getString();
      wide.append(piece.view());
      const QeAnsiString ansi = qedbTextAsRead(piece, codePage);
      bytes.append(ansi.view());
      break;
    }
    case 360:
      // Done while the chain is walked, so before the checksums are compared and whether or not
      // they match.
      putTextFieldBack(impl, rb->getObjectId(db));
      break;
    default:
      // 340 (an entity held open for a moment) has no effect here.
      break;
    }
  }
  if (wide.empty() && bytes.empty())
    return true;
  // From this version on, the checksum and the pieces are used as wide characters, without a code
  // page.
  if (version >= QeDbVersion::kAC1021)
  {
    if (std::fabs(stored - WeightedCharSum(impl->contents)) <= kTol)
    {
      impl->contents = QeString(std::u16string_view(wide));
      restored = true;
    }
    return true;
  }
  // restoreRoundTripData takes this sum from the bytes as they were read. Zero stands for not
  // taken, and the sum is then made from the contents converted back to the code page.
  double m = impl->contentsChecksum;
  if (std::fabs(m) <= kTol)
    m = WeightedCharSum(QeAnsiString(impl->contents, codePage));
  // Two sums are accepted because the writers differ: the 2013 record stores the sum of the wide
  // text, the other two that of its 8-bit form.
  if (std::fabs(stored - m) <= kTol || std::fabs(stored - WeightedCharSum(impl->contents)) <= kTol)
  {
    const QeAnsiString full(bytes.data(), static_cast<int>(bytes.size()), codePage);
    // The short text is kept before it is overwritten: saveRoundTripData shows it again when it
    // saves for an older version.
    impl->m_alternativeContents = impl->contents;
    impl->contents = QeString(full);
    impl->refreshFields();
    restored = true;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Restore

void QeDbMTextImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version)
{
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  const int codePage = qedbMTextCodePage(database());
  if (version < QeDbVersion::kAC1021 && loadArg == 0)
  {
    // Taken before anything below changes the contents, since the records hold the sum of the text
    // as stored in the file.
    contentsChecksum = WeightedCharSum(qedbTextAsRead(contents, codePage));
    refreshFields();
  }
  else if (version <= QeDbVersion::kAC1018 && loadArg == 1 && qedbTextAsReadMayHave8Bit(contents))
  {
    // Our own DXF writer gave the contents in the style's big font's page,
    // read in the drawing's: decoded again from the bytes, as for DWG. The
    // contents stay the text shown, never a field's codes.
    const QeString bigFont = qedbMTextBigFontFile(textStyleId(), database());
    // When the result is zero, the contents stay as read and no sum is taken here.
    if (qedbBigFontCodePage(bigFont, codePage) != 0)
    {
      const QeAnsiString bytes = qedbTextAsRead(contents, codePage);
      contentsChecksum = WeightedCharSum(bytes);
      contents = mtextFromAnsiString(bytes, bigFont, codePage);
    }
  }

  // Contents records of the extension dictionary.
  if (!extensionDictionary().isErasedOrNull())
  {
    // This record is tried first, and the two older ones are looked at only when it is absent.
    const QeStaticString key2013(u"ACAD_MTEXT_2013_RT");
    QeResBufPtr chain;
    if (readXrecord(object, key2013, chain))
    {
      bool restored = false;
      if (qedbMTextReadContentsRecord(chain.get(), this, version, restored))
        eraseEntry(object, key2013);
      const QeStaticString strike(u"ACAD_MTEXT_STRIKE_RT");
      QeResBufPtr strikeChain;
      if (readXrecord(object, strike, strikeChain))
      {
        // The record lists entities under group 340. They are erased along with the record, now
        // that the text has its full contents to show.
        for (const QeResBuf* rb = strikeChain.get(); rb; rb = rb->nextPtr())
        {
          if (rb->restype() != 340)
            continue;
          const QeDbObjectId id = rb->getObjectId(database());
          QeDbObjectPtr line;
          // A damaged id could name the text itself or an object that is no entity; neither is
          // erased.
          if (id != objectId() && !id.isErasedOrNull() && id.openObject(line, QeDb::kForWrite) == 0 &&
              line->asEntity())
            line->erase(true);
        }
        eraseEntry(object, strike);
      }
    }
    else
    {
      bool restored = false;
      const QeStaticString key2008(u"ACAD_MTEXT_2008_RT");
      if (readXrecord(object, key2008, chain))
        if (qedbMTextReadContentsRecord(chain.get(), this, version, restored))
          eraseEntry(object, key2008);
      const QeStaticString key(u"ACAD_MTEXT_RT");
      chain = QeResBufPtr();
      if (readXrecord(object, key, chain))
      {
        bool again = false;
        // Once the 2008 record has given the full text, this one is erased unread, thanks to the
        // short circuit. Reading it would compare against contents that have already been
        // replaced.
        if (restored || qedbMTextReadContentsRecord(chain.get(), this, version, again))
          eraseEntry(object, key);
      }
    }
  }

  // The sum of the bytes has served its purpose with the records. It is taken again below, from
  // the merged contents, when there is extended data.
  contentsChecksum = 0.0;
  // The "ACAD" list as the runs' restore left it: nothing since changes it.
  QeResBufPtr xdata;
  if (!qedbTakeRestoredAcad(object, xdata))
    xdata = xdataFor(object, QeStaticString(u"ACAD"));
  bool chainChanged = false;
  std::vector<QeResBufPtr> kept;
  if (xdata)
  {
    std::vector<QeResBufPtr> items;
    // Starts behind the head item, which carries the application name and is made anew if the list
    // is rebuilt.
    for (QeResBufPtr rb = xdata->next(); rb; rb = rb->next())
      items.push_back(rb);
    // These two flags let only the first block of their kind take effect; a repeated one is
    // stepped over and dropped.
    bool lineSpacing = true;
    bool background = version <= QeDbVersion::kAC1015;
    const bool definedHeightApply = version <= QeDbVersion::kAC1018;
    // There is no step in the loop head because each branch moves `i` itself. readBlock returns a
    // position past the begin marker, so the loop always gets on.
    for (size_t i = 0; i < items.size();)
    {
      QeDbMTextXDataBlock kind;
      if (!beginKind(items[i].get(), kind))
      {
        kept.push_back(items[i]);
        ++i;
        continue;
      }
      // Set even when the block is not applied: a known block leaves the list in either case.
      chainChanged = true;
      switch (kind)
      {
      case QeDbMTextXDataBlock::kLineSpacing:
      {
        const double factor = lineSpacingFactor;
        const std::int16_t style = lineSpacingStyle;
        i = readBlock(this, object, items, i, kind, lineSpacing);
        lineSpacing = false;
        // For these files the values the text already had win over the block. It is read all the
        // same, to find its end, and the values are put back afterwards.
        if (version > QeDbVersion::kAC1014 || loadArg == 1)
        {
          lineSpacingFactor = factor;
          lineSpacingStyle = style;
        }
        break;
      }
      case QeDbMTextXDataBlock::kBackground:
        i = readBlock(this, object, items, i, kind, background);
        background = false;
        break;
      case QeDbMTextXDataBlock::kDefinedHeight:
        i = readBlock(this, object, items, i, kind, definedHeightApply);
        break;
      case QeDbMTextXDataBlock::kColumnInfo:
      case QeDbMTextXDataBlock::kColumnEntities:
        i = readBlock(this, object, items, i, kind, true);
        break;
      }
    }

    // Dynamic columns of files before version 24 without entities of their
    // own: a first column lower than half a line means no columns.
    if (m_columnType != QeDbMTextColumns::kNone && m_columnEntities.isEmpty() && version <= QeDbVersion::kAC1015 &&
        m_columnType == QeDbMTextColumns::kDynamic && !m_columnAutoHeight)
    {
      // With a text height of 3 and a first column of 1, half a line is 1.5, which is more than 1,
      // so the columns are switched off. An empty height list does the same.
      if (m_columnHeights.isEmpty() || textHeight / 2.0 > m_columnHeights[0])
        m_columnType = QeDbMTextColumns::kNone;
    }
    // Runs after the whole list has been read, since the column info and the entity list are
    // separate blocks and may come in either order.
    mergeColumnEntities(this, object, loadArg, version);
    contentsChecksum = WeightedCharSum(contents);
    if (chainChanged)
    {
      QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD"));
      QeResBufPtr tail = head;
      for (const QeResBufPtr& rb : kept)
      {
        // The kept items are still linked into the old list. Linking them anew would alter that
        // list, so copies form the new one.
        QeResBufPtr copy = QeResBuf::newWithRestype(rb->restype());
        copy->assignFrom(rb.get());
        tail->setNext(copy.get());
        tail = copy;
      }
      setExtendedData(object, head.get(), 16384, false);
    }
  }

  if (m_columnType == QeDbMTextColumns::kDynamic)
  {
    // Narrows the text box to one column and moves the insertion point back. With a reference
    // width of 34 and a column width of 10, `d` is 24: mode 1 moves by 12, the other mode by 24.
    // Mode 0 changes nothing, not even the width.
    double d = referenceWidth - m_columnWidth;
    const int mode = qedbMTextHorizontalMode(attachment);
    if (std::fabs(d) > kTol && mode != 0)
    {
      if (mode == 1)
        d /= 2.0;
      if (std::fabs(d) > kTol)
      {
        referenceWidth = m_columnWidth;
        location -= QeGeVector3d(direction.x * d, direction.y * d, direction.z * d);
      }
    }
  }
  // Comes last because it changes the contents, and the checksum tests above need them as they
  // were stored.
  qedbMTextDecodeUnicodeEscapes(contents);
  // Folding the data back is part of loading, so the text must not look edited afterwards.
  clearFlags(QeDbObjectFlags::kGraphicsModified);
}

// ---------------------------------------------------------------------------
// Conversion for older versions

namespace
{
// The xrecord under the key, made when missing, takes the chain.
void writeXrecord(QeDbObject* object, const QeString& key, const QeResBuf* chain)
{
  if (object->impl()->extensionDictionary().isErasedOrNull())
    object->createExtensionDictionary();
  QeSmartPtr<QeDbDictionary> dict = openExtensionDictionary(object, QeDb::kForWrite);
  if (!dict)
    return;
  QeDbXrecordPtr xrecord;
  const QeDbObjectId id = dict->getIdAt(key);
  QeDbObjectPtr existing;
  // A record already under the key is reused and its data replaced. Anything else under the key is
  // no xrecord after the cast, and a new record then takes the name.
  if (!id.isErasedOrNull() && id.openObject(existing, QeDb::kForWrite) == 0)
    xrecord = QeDbXrecordPtr::cast(existing.get());
  if (!xrecord)
  {
    xrecord = QeDbXrecord::createObject();
    if (!xrecord)
      return;
    dict->putByName(key, xrecord.get());
  }
  xrecord->setFromRbChain(chain);
}

// Group 40 the checksum, then the text in group 1 pieces of 250 units.
QeResBufPtr contentsChain(double checksum, const QeString& text)
{
  QeResBufPtr head = QeResBuf::newDouble(40, checksum);
  QeResBufPtr tail = head;
  const std::u16string_view view = text.view();
  size_t start = 0;
  // The loop runs at least once, so an empty text still gives one empty piece. A text of 600 units
  // gives pieces of 250, 250 and 100, which the reader joins again.
  do
  {
    const size_t n = std::min<size_t>(250, view.size() - start);
    QeResBufPtr piece = QeResBuf::newString(1, QeString(view.substr(start, n)));
    tail->setNext(piece.get());
    tail = piece;
    start += n;
  } while (start < view.size());
  return head;
}

// The id of the object's "TEXT" field when it is a text field; else null.
QeDbObjectId textFieldOf(QeDbObject* object)
{
  if (!object->hasFields())
    return QeDbObjectId();
  // Only a field that opens and is a text field counts; any other case gives a null id, which
  // withTextField takes as nothing to add.
  const QeDbObjectId id = object->getFieldId(QeString(u"TEXT"));
  QeDbObjectPtr field;
  if (id.isErasedOrNull() || id.openObject(field, QeDb::kForRead) != 0)
    return QeDbObjectId();
  auto* textField = dynamic_cast<QeDbField*>(field.get());
  return textField && textField->isTextField() ? id : QeDbObjectId();
}

// The contents chain with the text field's id (360) at its end.
QeResBufPtr withTextField(const QeResBufPtr& chain, const QeDbObjectId& field)
{
  if (field.isNull())
    return chain;
  // The item is linked to the end of the given chain itself, so the chain returned is the same
  // list. The reader hands this id to putTextFieldBack.
  QeResBuf* tail = chain.get();
  while (tail->nextPtr())
    tail = tail->nextPtr();
  QeResBufPtr item = QeResBuf::newWithRestype(360);
  item->setObjectId(field);
  tail->setNext(item.get());
  return chain;
}

// "\K" and "\k" removed; an escaped backslash followed by K stays.
QeString withoutStrikeCodes(const QeString& contents)
{
  // Example: "a\Kb\kc" becomes "abc".
  const std::u16string_view in = contents.view();
  std::u16string out;
  for (size_t i = 0; i < in.size(); ++i)
  {
    if (in[i] == u'\\' && i + 1 < in.size())
    {
      if (in[i + 1] == u'K' || in[i + 1] == u'k')
      {
        ++i;
        continue;
      }
      // The backslash and the character after it are copied together. In "\\K" the second
      // backslash is thus used up and cannot start a code with the K.
      out += in[i];
      out += in[i + 1];
      ++i;
      continue;
    }
    out += in[i];
  }
  return QeString(std::u16string_view(out));
}
} // namespace

namespace {

// The child index each field marker of a text field's code names, in the
// order the markers stand.
std::vector<int> fieldMarkerOrder(const QeString& code)
{
  // Example: "%<\_FldIdx 1>%-%<\_FldIdx 0>%" gives {1, 0}. A marker without digits or without its
  // closing ">%" is left out.
  std::vector<int> order;
  const std::u16string_view s = code.view();
  const std::u16string_view open = u"%<\\_FldIdx ";
  for (size_t at = s.find(open); at != std::u16string_view::npos; at = s.find(open, at + 1))
  {
    size_t i = at + open.size();
    int index = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
    {
      index = index * 10 + (s[i++] - u'0');
      digits = true;
    }
    if (digits && s.substr(i, 2) == u">%")
      order.push_back(index);
  }
  return order;
}

// A column's share of a text field: the column text shows each field's
// value wrapped in "%<" and ">%"; those become markers numbered from 0 in
// this column. `next`
// counts the fields met over all columns; `children` gets the kept field's
// child index of each marker made.
struct QeMTextColumnField
{
  QeString code;
  // Position k holds the kept field's child index for the marker numbered k in this column.
  std::vector<int> children;
};

QeMTextColumnField columnFieldOf(const QeString& columnText, const std::vector<int>& order, size_t& next)
{
  // Example: "A%<12>%B%<7>%" with order {2, 0} and `next` at 0 gives the code "A%<\_FldIdx
  // 0>%B%<\_FldIdx 1>%" and the children {2, 0}, and leaves `next` at 2.
  QeMTextColumnField out;
  std::u16string code;
  const std::u16string_view s = columnText.view();
  size_t i = 0;
  while (i < s.size())
  {
    const size_t close = s.find(u">%", i + 2);
    // Values are matched to markers purely by their order, so the columns have to be passed in
    // from first to last. An opening without a close, or one beyond the last marker, is copied as
    // plain text.
    if (s.substr(i, 2) == u"%<" && close != std::u16string_view::npos && next < order.size())
    {
      const int local = static_cast<int>(out.children.size());
      out.children.push_back(order[next++]);
      code += QeFormatWide(u"%%<\\_FldIdx %d>%%", local);
      i = close + 2;
      continue;
    }
    code += s[i];
    ++i;
  }
  out.code = QeString(std::u16string_view(code));
  return out;
}

// Gives the text a new "TEXT" field holding copies of the kept field's
// children the column shows, with the column's renumbered code; the text
// shows the field's value.
void attachColumnField(QeDbMText* text, const QeMTextColumnField& column, const std::vector<QeSmartPtr<QeDbField>>& children)
{
  QeSmartPtr<QeDbField> field = QeDbField::createObject();
  text->setField(QeString(u"TEXT"), field.get());
  // The entries of `children` serve as patterns and are copied once more here, so an index named
  // in two columns gives two separate children.
  for (int index : column.children)
    if (index >= 0 && size_t(index) < children.size() && children[size_t(index)])
      field->setField(QeString(), qemtextFieldCopy(children[size_t(index)].get()).get());
  // Set after the children, since the code's markers refer to them by number.
  field->setFieldCode(column.code, FieldCodeFlags::kFcKeepChildren | FieldCodeFlags::kFcCompositeText);
  text->mtextImpl()->contents = field->getFieldCode(FieldCodeFlags::kFcValueText);
}

} // namespace

QeSmartPtr<QeDbField> qemtextFieldCopy(const QeDbObject* source)
{
  QeRxObjectPtr made = source->duplicate();
  QeSmartPtr<QeDbField> copy = QeDbField::cast(made.get());
  if (!copy)
    QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbField::desc());
  // The duplicate still lists the children of its source. The list is emptied so that the copy
  // does not refer to fields that belong to another one.
  copy->childFieldIds().setLogicalLength(0);
  return copy;
}

// Versions without columns hold one multiline text per column: this text
// keeps the first, and a new text beside it takes each further column, one
// column width and gutter apart. A text field is shared out the same way:
// each text gets a field of its own with the children its column shows.
void QeDbMTextImpl::splitColumns(QeDbObject* object)
{
  // Nothing is changed unless the text is in a database and its owner is a block table record that
  // opens for write. The caller makes sure that there are at least two column texts.
  auto* text = dynamic_cast<QeDbMText*>(object);
  QeDbDatabase* db = database();
  if (!text || !db || text->objectId().isNull())
    return;
  QeDbObjectPtr owner;
  if (text->ownerId().openObject(owner, QeDb::kForWrite) != 0)
    return;
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(owner.get());
  if (!record)
    return;
  const std::vector<QeString> texts(m_columnTexts.begin(), m_columnTexts.end());
  // The text field is set aside before any copy is made, so that no column
  // shares it; its children are copied first.
  std::vector<int> order;
  std::vector<QeSmartPtr<QeDbField>> children;
  bool fielded = false;
  if (const QeDbObjectId keptId = textFieldOf(object); !keptId.isNull())
  {
    QeDbObjectPtr opened;
    if (keptId.openObject(opened, QeDb::kForRead) == 0)
      if (auto* kept = dynamic_cast<QeDbField*>(opened.get()))
      {
        order = fieldMarkerOrder(kept->fieldImpl()->fieldCode);
        for (int i = 0; i < kept->childCount(); ++i)
        {
          QeDbObjectPtr child = kept->getChild(i, QeDb::kForRead);
          // A child that does not open leaves an empty place, so the positions still match the
          // indexes in `order`.
          children.push_back(child ? qemtextFieldCopy(child.get()) : QeSmartPtr<QeDbField>());
        }
        fielded = true;
      }
    if (fielded)
      text->removeFieldByName(QeString(u"TEXT"));
  }
  size_t nextField = 0;
  // The first column is worked out before the loop although it is attached after it, because
  // `nextField` has to pass over the columns in order.
  const QeMTextColumnField first =
      fielded && !texts.empty() ? columnFieldOf(texts.front(), order, nextField) : QeMTextColumnField();
  // At least one column, so that a count of zero cannot make the total width negative.
  const int n = std::max(1, m_columnCount);
  const double w = m_columnWidth, g = m_columnGutter;
  const double total = g * double(n - 1) + w * double(n);
  QeGeVector3d d = direction;
  if (!d.isZeroLength())
    d.normalize();
  // With width 10, gutter 2 and 3 columns the total is 34. Mode 1 moves the first column by 5 - 17
  // = -12, mode 2 by 10 - 34 = -24, and mode 0 leaves it. mergeColumnEntities adds the same
  // amounts back.
  const int mode = qedbMTextHorizontalMode(attachment);
  if (mode == 1)
    location += d * (w / 2.0 - total / 2.0);
  else if (mode == 2)
    location += d * (w - total);
  QeGePoint3d at = location;
  for (size_t i = 1; i < texts.size(); ++i)
  {
    // Moves on before the copy is made, so a copy that fails leaves a gap and the later columns
    // keep their places.
    at += d * (g + w);
    QeDbMTextPtr column = QeDbMText::cast(text->duplicate().get());
    if (!column)
      continue;
    QeDbMTextImpl* c = column->mtextImpl();
    // The copy is a plain text: without a column type its own save does not split it again.
    c->m_columnType = QeDbMTextColumns::kNone;
    c->m_columnEntities.clear();
    c->m_columnTexts.clear();
    c->m_columnHeights.clear();
    c->location = at;
    c->contents = texts[i];
    // The cache came with the duplicate and does not fit the new contents and place.
    c->m_fragmentCache.clear();
    const QeDbObjectId id = qedbblock::appendEntity(record, column.get());
    // The ids gathered here go into the column entities block, by which a later load finds the
    // columns again.
    if (!id.isNull())
      m_columnEntities.append(id);
    if (fielded && !id.isNull())
    {
      attachColumnField(column.get(), columnFieldOf(texts[i], order, nextField), children);
      // Attaching the field has set the contents again, so the cache is emptied a second time.
      c->m_fragmentCache.clear();
    }
  }
  // This text gets its field last, so none of the copies made in the loop could take it along.
  if (fielded)
    attachColumnField(text, first, children);
  else
    contents = texts.front();
  m_fragmentCache.clear();
}

void QeDbMTextImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version)
{
  // Versions without fields keep the text field beside the full contents;
  // taken first, since the base conversion lets it leave its dictionary.
  QeDbObjectId textField = version <= QeDbVersion::kAC1015 ? textFieldOf(object) : QeDbObjectId();
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  if (!database())
    return;
  // Release 12 knows no multiline text: a block of its drawn pieces stands
  // in its place.
  if (version <= QeDbVersion::kAC1009)
  {
    if (auto* text = dynamic_cast<QeDbMText*>(object))
      QeDbEntity::decomposeToAnonymousBlock(text, version, true);
    return;
  }
  QeDbDatabase* db = database();
  const int codePage = qedbMTextCodePage(db);
  // Collects the blocks of all the steps below and is set on the object once, at the end.
  QeResBufPtr chain;
  bool written = false;

  if (m_columnType != QeDbMTextColumns::kNone)
  {
    if (auto* text = dynamic_cast<QeDbMText*>(object))
      text->fragments();
    qedbMTextWriteXDataBlock(this, object, chain, QeDbMTextXDataBlock::kColumnInfo);
    written = true;
    if (m_columnTexts.length() >= 2)
    {
      splitColumns(object);
      // A field text's first column has a field of its own now.
      if (!textField.isNull())
        textField = textFieldOf(object);
      // The entity list can be written only after the split has filled it. It is cleared again
      // because it serves just this one save.
      if (!m_columnEntities.isEmpty())
      {
        qedbMTextWriteXDataBlock(this, object, chain, QeDbMTextXDataBlock::kColumnEntities);
        m_columnEntities.clear();
      }
    }
  }
  if (version <= QeDbVersion::kAC1024 && (contents.view().find(u"\\K") != std::u16string_view::npos ||
                        contents.view().find(u"\\k") != std::u16string_view::npos))
  {
    const QeString stripped = withoutStrikeCodes(contents);
    // The search above also hits an escaped backslash followed by K. Stripping leaves such a text
    // as it was, and then no record is needed.
    if (stripped != contents)
    {
      // The sum is that of the stripped text, which the file will show, while the pieces hold the
      // full one. On load, equal sums prove the shown text unchanged, and the full text comes
      // back.
      writeXrecord(object, QeString(u"ACAD_MTEXT_2013_RT"), contentsChain(WeightedCharSum(stripped), contents).get());
      contents = stripped;
    }
  }
  // Within the tolerance of the defaults nothing is written.
  if (version <= QeDbVersion::kAC1014 && (std::fabs(lineSpacingFactor - 1.0) > kTol || lineSpacingStyle != 1))
  {
    qedbMTextWriteXDataBlock(this, object, chain, QeDbMTextXDataBlock::kLineSpacing);
    written = true;
  }
  if (version <= QeDbVersion::kAC1015)
  {
    // Bit 0 decides whether the background is written at all; the other flags travel inside the
    // block.
    if (m_backgroundFlags & 1)
    {
      qedbMTextWriteXDataBlock(this, object, chain, QeDbMTextXDataBlock::kBackground);
      written = true;
    }
    QeMTextIterator scan(contents.c_str(), static_cast<int>(contents.length()), true, codePage);
    const bool formatted = !hasNoTabOrParagraphCode(scan);
    if (formatted)
    {
      const QeString source = m_alternativeContents.isEmpty() ? contents : m_alternativeContents;
      // A copy of the renderer's part of this object, so its contents can be replaced for the
      // layout without touching the text itself.
      QeMTextRendererData block = *this;
      block.contents = source;
      QeGiTextStyle g;
      const QeDbObjectId styleId = textStyleId();
      // The old text as the older file holds it: 8-bit, characters of other
      // code pages as escapes the restore decodes again.
      const QeString old(m_alternativeContents.isEmpty()
                           ? mtextToAnsiString(contents, qedbMTextBigFontFile(styleId, database()), codePage)
                           : QeAnsiString(m_alternativeContents, codePage));
      if (!styleId.isNull())
        qedbTextStyleFromId(styleId, g);
      // The text's own height takes the place of the style's; a height of practically zero leaves
      // the style's.
      if (std::fabs(textHeight) > kTol)
        g.textSize = textHeight;
      QeMTextStyleState style;
      qeMTextStyleFromGi(g, style);
      style.setFlag(QeMTextStyleState::kVertical, false);
      QeMTextMeasure measure(db);
      const QeString flat = flattenParagraphs(measure, block, style, codePage);
      // `source` and `old` were taken from the contents above, so the flat text can replace them
      // now. The record's sum is that of the flat text in its 8-bit form, which is what the reader
      // computes for these versions.
      contents = flat;
      writeXrecord(object, QeString(u"ACAD_MTEXT_RT"),
                   withTextField(contentsChain(WeightedCharSum(QeAnsiString(flat, codePage)), old), textField).get());
    }
    else if (!textField.isNull())
    {
      // The contents stay as they are here; the record is written because it carries the id of the
      // field.
      writeXrecord(object, QeString(u"ACAD_MTEXT_RT"),
                   withTextField(contentsChain(WeightedCharSum(QeAnsiString(contents, codePage)), contents), textField)
                     .get());
    }
  }
  if (version <= QeDbVersion::kAC1018 && !m_alternativeContents.isEmpty())
  {
    // Reverses the exchange made on load: the short text is shown again, and the contents travel
    // in the record under its checksum.
    writeXrecord(object, QeString(u"ACAD_MTEXT_2008_RT"),
                 contentsChain(WeightedCharSum(QeAnsiString(m_alternativeContents, codePage)), contents).get());
    contents = m_alternativeContents;
  }
  if (std::fabs(definedHeight) > kTol)
  {
    qedbMTextWriteXDataBlock(this, object, chain, QeDbMTextXDataBlock::kDefinedHeight);
    written = true;
  }
  // The chain already includes the object's earlier "ACAD" data, so setting it keeps that data
  // next to the new blocks.
  if (written && chain)
    setExtendedData(object, chain.get(), 16384, false);
  // The contents or the place may have changed above, so the stored fragments no longer hold.
  m_fragmentCache.clear();
}
