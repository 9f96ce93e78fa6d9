#pragma once
// The round-trip items of an object taken one at a time, each in one reused
// result buffer: a drawing's visual styles alone hold thousands at every
// load, and a chain of them was made only to be read once and dropped.

#include <functional>

class QeDbObject;
class QeDbXrecordIteratorImpl;
class QeResBuf;

// Calls `take` with each item in order until it answers false; answers
// false when the object has no round-trip data. Goes through the installed
// round-trip store, so a store of a test sees the same items.
bool qedbForEachRoundTripItem(QeDbObject* object, const std::function<bool(const QeResBuf& item)>& take);

// The iterator's current item written into `rb` (code and value).
void qedbXrecordItemInto(QeDbXrecordIteratorImpl& it, QeResBuf& rb);
