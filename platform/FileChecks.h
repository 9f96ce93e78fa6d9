// What stands in the way of reading a file, or of writing one in its place,
// found before anything is opened.
#pragma once

#include <string>

namespace platform {

// What stands at `path` when it is no regular file (links followed): "a
// folder", "a FIFO", "a device", "a socket"; empty for a regular file and
// where nothing stands. Opening a FIFO or a device for reading can block
// for ever or never end.
std::string NonRegularFileKind(const std::string& path);

// Why the file at `path` may not be replaced, in words ("it is read-only",
// "it is a FIFO"); empty when it may, or when there is none. A file without
// write permission is refused although a rename beside it would pass (a
// writable folder, or root): read-only outputs are kept for every user.
std::string WhyFileNotReplaceable(const std::string& path);

// The same, and why no file can be made at `path` ("the folder /x does not
// exist"): for a path checked long before it is written.
std::string WhyNotWritable(const std::string& path);

}  // namespace platform
