/*
 * Turns a caught exception into a text for messages, and gives the opener that refuses every
 * drawing.
 */
#include "app/ExtractDrawing.h"

#include <new>
#include <stdexcept>

std::string CDrawingOpener::DescribeError(std::exception_ptr error) const {
  if (!error) return {};
  // std::bad_alloc derives from std::exception, so its handler must come first.
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return kNoMemoryText;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::unique_ptr<CExtractDrawing> CNoEngineOpener::Open(const std::string&) {
  throw std::runtime_error("this build has no drawing engine to read drawings with");
}
