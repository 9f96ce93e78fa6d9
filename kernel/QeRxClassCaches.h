#pragma once

// Whoever puts a node in a class's cache lists says so first: the shut-down
// then frees every class's nodes before modules go, and skips that pass
// while nobody has.
void QeRxNoteClassCacheUse();
bool QeRxClassCachesUsed();
