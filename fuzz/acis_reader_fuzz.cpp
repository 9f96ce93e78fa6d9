// Solid-model data, SAT or SAB: import, export in both forms, list tokens.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "geometry/QeGeNurbCurve2d.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisSample.h"
#include "modeler/acis/AcisTokenList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::span<const std::uint8_t> bytes(data, size);
  try
  {
    ACIS::listTokens(bytes);
  }
  catch (const ACIS::ABException& e)
  {
    if (e.code() != 2 && e.code() != 3 && e.code() != 6)
      std::abort();
  }
  ACIS::File file;
  if (!file.importSat(bytes))
    return 0;
  // The NURBS and exact forms of the geometry records: degenerate data may
  // be refused by the geometry library, nothing else may go wrong.
  const double extent = ACIS::geometrySize(file);
  for (int i = 0; i < file.recordCount(); ++i)
  {
    double distance = 0.0;
    try
    {
      if (auto* s = dynamic_cast<ACIS::Surface*>(file.recordAt(i)))
      {
        QeGeInterval u, v;
        ACIS::sampleRanges(s->definition(), extent, u, v);
        ACIS::sampleSurface(s->definition(), u, v, 4, distance);
      }
      else if (auto* c = dynamic_cast<ACIS::Curve*>(file.recordAt(i)))
      {
        ACIS::sampleCurve(c->definition(), QeGeInterval(-extent, extent), 4, distance);
      }
    }
    catch (const QeError&)
    {
    }
    catch (const ACIS::ABException&)
    {
    }
  }
  // The boundary: malformed links end the walks with an error, never a hang.
  try
  {
    file.bodyKind();
    QeBrBrep brep(file);
    QeBrBrepFaceTraverser faces;
    if (faces.setBrep(brep) == 0)
      for (; !faces.done(); faces.next())
      {
        QeBrFaceLoopTraverser loops;
        if (loops.setFace(faces.getFace()) != 0)
          continue;
        for (; !loops.done(); loops.next())
        {
          QeBrLoopEdgeTraverser edges;
          if (edges.setLoop(loops.getLoop()) == 0)
            for (; !edges.done(); edges.next())
            {
              edges.createOrientedCurve();
              QeGeNurbCurve2d uv;
              edges.getParamCurve(uv);
            }
        }
      }
    std::unique_ptr<ACIS::File> face;
    file.extractFaceById(ACIS::kSubentFace, 1, face);
  }
  catch (const ACIS::ABException&)
  {
  }
  catch (const QeError&)
  {
  }
  for (std::uint32_t form : {ACIS::kFormatText, ACIS::kFormatBinary | ACIS::kFormatIndexes})
  {
    std::string out;
    if (!file.exportSat(out, form))
      continue;
    // What was written reads back.
    ACIS::File again;
    if (!again.importSat({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()}))
      std::abort();
  }
  return 0;
}
