/*
 * Defines the fixed names of blocks, layers, styles and dictionaries as shared string constants,
 * and lists their addresses in one array. Code can use a constant directly or walk all() to reach
 * the set. A new name needs both a definition and an entry in that array, because nothing ties the
 * two together.
 */
#include "database/core/QeDbStandardNames.h"

namespace QeDbStandardNames {

// Defined in one unit so that they are built in this order and destroyed
// in the reverse order.
const QeStaticString kStandardAcad(u"ACAD");
// The leading asterisk (0x2A) lies outside kNameCharRanges, so qedbValidateName refuses this name
// at index 0. The same holds for the other names here that start with one.
const QeStaticString kModelSpace(u"*Model_Space");
// R12 drawings spell the space blocks with a dollar sign (0x24), which the name check accepts, so
// the two spellings differ in validation as well as in text.
const QeStaticString kModelSpaceR12(u"$MODEL_SPACE");
const QeStaticString kPaperSpace(u"*Paper_Space");
const QeStaticString kPaperSpaceR12(u"$PAPER_SPACE");
// AutoCAD puts the definition points of dimensions on this layer.
const QeStaticString kDefpoints(u"Defpoints");
// Keep equal to the literal that qedbIsLayerZeroName compares with.
const QeStaticString kLayerZero(u"0");
const QeStaticString kAdskConstraints(u"*ADSK_CONSTRAINTS");
const QeStaticString kAdskSystemLights(u"*ADSK_SYSTEM_LIGHTS");
// ByBlock and ByLayer stand for inheritance: the property comes from the block reference or from
// the layer.
const QeStaticString kByBlock(u"ByBlock");
const QeStaticString kByLayer(u"ByLayer");
const QeStaticString kContinuous(u"Continuous");
// The style lookups pass this text as their own literal, so a change here does not reach them.
const QeStaticString kStandard(u"Standard");
const QeStaticString kImperial24(u"Imperial24");
const QeStaticString kMetric50(u"Metric50");
// Likewise spelled out again in qedbStandardDimStyleId, for metric drawings.
const QeStaticString kIso25(u"ISO-25");
const QeStaticString kActive(u"*Active");
const QeStaticString kNormal(u"Normal");
const QeStaticString kGlobal(u"Global");
const QeStaticString kAcadBackground(u"ACAD_BACKGROUND");
const QeStaticString kAcadGroup(u"ACAD_GROUP");
const QeStaticString kAcadPlotStyleName(u"ACAD_PLOTSTYLENAME");
const QeStaticString kAcadLayout(u"ACAD_LAYOUT");
// The dictionary in which qedbStandardMlineStyleId looks for the "Standard" entry.
const QeStaticString kAcadMlineStyle(u"ACAD_MLINESTYLE");
const QeStaticString kAcadPlotSettings(u"ACAD_PLOTSETTINGS");
const QeStaticString kAcadColor(u"ACAD_COLOR");
const QeStaticString kAcadMaterial(u"ACAD_MATERIAL");
const QeStaticString kAcadTableStyle(u"ACAD_TABLESTYLE");
const QeStaticString kAcadMLeaderStyle(u"ACAD_MLEADERSTYLE");
const QeStaticString kAcadVisualStyle(u"ACAD_VISUALSTYLE");
const QeStaticString kAcadDetailViewStyle(u"ACAD_DETAILVIEWSTYLE");
const QeStaticString kAcadSectionViewStyle(u"ACAD_SECTIONVIEWSTYLE");
const QeStaticString kAcadSectionManager(u"ACAD_SECTION_MANAGER");
const QeStaticString kAcadScaleList(u"ACAD_SCALELIST");
const QeStaticString kAcadRenderSettings(u"ACAD_RENDER_SETTINGS");
const QeStaticString kAcadRenderGlobal(u"ACAD_RENDER_GLOBAL");
const QeStaticString kAcadRenderEnvironment(u"ACAD_RENDER_ENVIRONMENT");
const QeStaticString kAcadRenderActiveSettings(u"ACAD_RENDER_ACTIVE_SETTINGS");
const QeStaticString kAcadRenderEntries(u"ACAD_RENDER_ENTRIES");
const QeStaticString kAcadVba(u"ACAD_VBA");
const QeStaticString kAcadImageDict(u"ACAD_IMAGE_DICT");
const QeStaticString kAcadWipeoutVars(u"ACAD_WIPEOUT_VARS");
const QeStaticString kAcadImageVars(u"ACAD_IMAGE_VARS");
const QeStaticString kAcadMaterialMapper(u"ACAD_MATERIAL_MAPPER");
const QeStaticString kAcadMaterialMapper2(u"ACAD_MATERIAL_MAPPER_2");
// From here on some names start with ACDB_ or AcDb, so a key cannot be built by putting ACAD_
// before a word.
const QeStaticString kAnnotationScales(u"ACDB_ANNOTATIONSCALES");
const QeStaticString kAnnotationScaleViewCollection(u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION");
const QeStaticString kAcadNamedPath(u"ACAD_NAMEDPATH");
const QeStaticString kAcadMotion(u"ACAD_MOTION");
const QeStaticString kRecomposeData(u"ACDB_RECOMPOSE_DATA");
const QeStaticString kBlockRepBTag(u"AcDbBlockRepBTag");
const QeStaticString kAcadPointCloudDict(u"ACAD_POINTCLOUD_DICT");

// The array holds addresses, not copies, so an entry is the same object as the named constant.
// Entries follow the order of the definitions; list[6], for example, is kLayerZero.
const QeStaticString* const* all(int* count) {
  static const QeStaticString* const list[] = {
      &kStandardAcad,
      &kModelSpace,
      &kModelSpaceR12,
      &kPaperSpace,
      &kPaperSpaceR12,
      &kDefpoints,
      &kLayerZero,
      &kAdskConstraints,
      &kAdskSystemLights,
      &kByBlock,
      &kByLayer,
      &kContinuous,
      &kStandard,
      &kImperial24,
      &kMetric50,
      &kIso25,
      &kActive,
      &kNormal,
      &kGlobal,
      &kAcadBackground,
      &kAcadGroup,
      &kAcadPlotStyleName,
      &kAcadLayout,
      &kAcadMlineStyle,
      &kAcadPlotSettings,
      &kAcadColor,
      &kAcadMaterial,
      &kAcadTableStyle,
      &kAcadMLeaderStyle,
      &kAcadVisualStyle,
      &kAcadDetailViewStyle,
      &kAcadSectionViewStyle,
      &kAcadSectionManager,
      &kAcadScaleList,
      &kAcadRenderSettings,
      &kAcadRenderGlobal,
      &kAcadRenderEnvironment,
      &kAcadRenderActiveSettings,
      &kAcadRenderEntries,
      &kAcadVba,
      &kAcadImageDict,
      &kAcadWipeoutVars,
      &kAcadImageVars,
      &kAcadMaterialMapper,
      &kAcadMaterialMapper2,
      &kAnnotationScales,
      &kAnnotationScaleViewCollection,
      &kAcadNamedPath,
      &kAcadMotion,
      &kRecomposeData,
      &kBlockRepBTag,
      &kAcadPointCloudDict,
  };
  // The count comes from the array's size and follows added entries by itself. It is the only end
  // mark, as no null entry closes the list; a caller may pass null when it does not need it.
  if (count) *count = static_cast<int>(sizeof(list) / sizeof(list[0]));
  return list;
}

}  // namespace QeDbStandardNames
