#pragma once
// The round-trip items of an object taken one at a time, each in one reused
// result buffer: a drawing's visual styles alone hold thousands at every
// load, and a chain of them was made only to be read once and dropped.

#include <functional>
#include <string>
#include <string_view>

class QeDbObject;
class QeDbXrecordIteratorImpl;
class QeResBuf;

// Calls `take` with each item in order until it answers false; answers
// false when the object has no round-trip data. Goes through the installed
// round-trip store, so a store of a test sees the same items. A text item
// comes as its code in `item` and its characters in `text`, a view valid
// until the next item: the keys are only looked at, and a text made of each
// cost more than the rest of the walk. Other items leave `text` empty.
bool qedbForEachRoundTripItem(QeDbObject* object,
                              const std::function<bool(const QeResBuf& item, std::u16string_view text)>& take);

// The iterator's current item written into `rb` (code and value).
void qedbXrecordItemInto(QeDbXrecordIteratorImpl& it, QeResBuf& rb);

// The current item's text (a text item's) as read by getString, in
// `scratch` or a view of it.
std::u16string_view qedbXrecordTextView(QeDbXrecordIteratorImpl& it, std::u16string& scratch);
