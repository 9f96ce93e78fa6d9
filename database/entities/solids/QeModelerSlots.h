/*
 * Turns one list of modeler operations into whatever code a row macro supplied by the including
 * source makes of it; on its own the list expands to nothing but macros and one constant. A user
 * defines a macro with seven parameters, expands QE_MODELER_SLOTS with it and undefines it again,
 * as the three class bodies in QeModelerGeometry.h do. The small answer macros fill the last
 * column of the rows, and QE_MODELER_GENERIC_CALL writes the rows that share one signature.
 * QE_MODELER_SLOTS_WITH holds the rows themselves and takes a second macro for those that need
 * separate handling. Types such as QeModelerArgs and QeStreamBuf must be declared where the list
 * is expanded, since nothing is included here. The slot count at the end is a literal, so it has
 * to be changed by hand together with the rows.
 */
#pragma once
// The modeler interface, one row per virtual operation in slot order, after
// the eleven of QeRxObject (137 here, 148 in all). From this one table come
// the pure interface, the fixed answers of the dummy modeler and the
// on-demand object's forwarding, so the three cannot fall out of step.
//
// Row: X(slot, name, also, Ret, (parameters), (arguments), fixed answer)
//   slot    position counted from the first slot of QeRxObject (0)
//   also    how the other half of the design names the slot where it does
//           not use `name` (the fixed-answer list describes the slot instead)
//   answer  the body of the dummy's operation; an object passed by value is
//           released when the parameter goes out of scope
//
// Operations whose purpose is the modeler's alone (modelerCallNN and the
// unnamed slots) take their arguments as a QeModelerArgs pack, which the
// database side passes through unchanged.
//
// The primitive creators answer eQeOk, or why no body was built; a failed
// build keeps the body that was there (the dummy builds none:
// eQeNotImplementedYet).

#define QE_MODELER_ANSWER_3 return eQeNotImplementedYet;
// Used by bool rows, and it writes no outputs: with the dummy, explode leaves its vector as it
// was, and getBrepTransform, realSetting and outputQuery leave the caller's variable unchanged. A
// caller must therefore test the result before it reads the output, or set the variable
// beforehand. For hasSubentTrueColors the false is itself the answer, not a sign that the query
// could not be carried out. The semicolon belongs to the macro, because the last column of a row
// is a complete function body and the rows add none of their own.
#define QE_MODELER_ANSWER_FALSE return false;
// Only the two drawing rows, worldDraw and drawSilhouettes, answer true. The dummy does this
// without touching the draw object, so true from it does not mean that geometry was produced. The
// other bool rows answer false, so a new bool row needs a deliberate choice between the two.
#define QE_MODELER_ANSWER_TRUE return true;
// Answer of the three int rows whose dummy result is a plain number: bodyKind, valueQuery and
// countQuery. The rest of the int rows answer eQeNotImplementedYet, except in and out, which
// return what inKept and outKept give. The return type alone thus does not tell a caller whether
// an int is an error code, and a new int row has to pick its answer by what its callers do with
// the number.
#define QE_MODELER_ANSWER_0 return 0;
// For void rows with no output to fill: transformBy and the three clearSubent operations. The
// dummy's transformBy drops the matrix and leaves the kept bytes as they were, and being void it
// reports nothing about that to the caller. The void row wordPair does not use this macro, because
// its two reference outputs have to be set to 0 before it returns.
#define QE_MODELER_ANSWER_NOTHING return;

// Writes a row for an operation that takes a QeModelerArgs pack and returns int. X is handed in
// rather than fixed, so the same row serves whichever macro the table is being expanded with. The
// parameter list keeps its parentheses: they make it a single macro argument and then serve as the
// function's own, so slot 14 becomes "virtual int brepSlot(QeModelerArgs & args) = 0;" in the pure
// interface. The dummy answers eQeNotImplementedYet without looking into the pack, so outputs
// addressed by it stay unwritten. An operation that needs separate treatment cannot use this form
// unless XO is passed as its X.
#define QE_MODELER_GENERIC_CALL(X, slot, name, also) \
  X(slot, name, also, int, (QeModelerArgs & args), (args), QE_MODELER_ANSWER_3)

// Row order is the order in which the virtual functions are declared, so moving or inserting a row
// shifts the slots after it; the slot column is only a number to check against and does not place
// anything. Rows run from 11 to 147, which is 137, and with the eleven before them gives 148. A
// top-level comma in the answer column would split it into an extra macro argument, which "first =
// second = 0" avoids. Lines are joined before comments are removed, so a // comment between rows
// would swallow all rows after it. The dummy's in and out do not pass option on.
#define QE_MODELER_SLOTS_WITH(X, XO)                                                                                     \
  XO(11, in, "in", int, (QeStreamBuf * stream, std::uint32_t * version, bool option), (stream, version, option),   \
    return inKept(stream, version);)                                                                               \
  XO(12, out, "out", int, (QeStreamBuf * stream, std::uint32_t version, bool option), (stream, version, option),   \
    return outKept(stream, version);)                                                                              \
  X(13, brep, "brep", bool, (QeModelerArgs & args), (args), QE_MODELER_ANSWER_FALSE)                               \
  QE_MODELER_GENERIC_CALL(X, 14, brepSlot, "the operation after brep")                                             \
  X(15, setDeviation, "a query taking a real number", bool, (double deviation), (deviation),                       \
    QE_MODELER_ANSWER_FALSE)                                                                                       \
  X(16, worldDraw, "worldDraw", bool,                                                                              \
    (QeGiCommonDraw * draw, std::uint32_t flags, const std::uint32_t* isolines), (draw, flags, isolines),          \
    QE_MODELER_ANSWER_TRUE)                                                                                        \
  X(17, drawSilhouettes, "a query taking one value", bool, (QeGiCommonDraw * draw), (draw),                        \
    QE_MODELER_ANSWER_TRUE)                                                                                        \
  X(18, explode, "a query filling one output", bool, (std::vector<QeDbEntityPtr> & pieces), (pieces),             \
    QE_MODELER_ANSWER_FALSE)                                                                                       \
  X(19, getBrepTransform, "a query taking one value", bool, (QeGeMatrix3d & transform), (transform),               \
    QE_MODELER_ANSWER_FALSE)                                                                                       \
  X(20, transformBy, "transformBy", void, (const QeGeMatrix3d& matrix), (matrix), QE_MODELER_ANSWER_NOTHING)       \
  XO(21, createBox, "createBox", int, (double x, double y, double z), (x, y, z), QE_MODELER_ANSWER_3)               \
  XO(22, createFrustum, "createFrustum", int, (double height, double rx, double ry, double topRx),                 \
    (height, rx, ry, topRx), QE_MODELER_ANSWER_3)                                                                  \
  XO(23, createSphere, "createSphere", int, (double radius), (radius), QE_MODELER_ANSWER_3)                        \
  XO(24, createTorus, "createTorus", int, (double major, double minor), (major, minor), QE_MODELER_ANSWER_3)       \
  XO(25, createWedge, "createWedge", int, (double x, double y, double z), (x, y, z), QE_MODELER_ANSWER_3)          \
  QE_MODELER_GENERIC_CALL(X, 26, extrude, "the first operation after createWedge")                                 \
  QE_MODELER_GENERIC_CALL(X, 27, revolve, "the second operation after createWedge")                                \
  X(28, clearSubentColors, "the first operation without arguments or result", void, (), (),                        \
    QE_MODELER_ANSWER_NOTHING)                                                                                     \
  X(29, clearSubentMaterials, "the second operation without arguments or result", void, (), (),                    \
    QE_MODELER_ANSWER_NOTHING)                                                                                     \
  X(30, clearSubentMaterialMappers, "the third operation without arguments or result", void, (), (),               \
    QE_MODELER_ANSWER_NOTHING)                                                                                     \
  X(31, hasSubentTrueColors, "the operation after them, without arguments", bool, (), (), QE_MODELER_ANSWER_FALSE) \
  X(32, getPlane, "the next operation", int, (QeGePoint3d & origin, QeGeVector3d & normal), (origin, normal),      \
    QE_MODELER_ANSWER_3)                                                                                           \
  X(33, setRealSetting, "sets the modeler data's real-valued setting", bool, (double value), (value),              \
    QE_MODELER_ANSWER_FALSE)                                                                                       \
  X(34, realSetting, "gets the modeler data's real-valued setting", bool, (double& value), (value),                \
    QE_MODELER_ANSWER_FALSE)                                                                                       \
  X(35, bodyKind, "bodyKind", int, (), (), QE_MODELER_ANSWER_0)                                                    \
  X(36, booleanOperWithModeler, "the first operation after bodyKind", int,                                         \
    (int operation, QeModelerGeometryPtr other, QeModelerArgs& args), (operation, other, args),                    \
    QE_MODELER_ANSWER_3)                                                                                           \
  X(37, booleanOper, "the second operation after bodyKind", int, (int operation, QeModelerGeometryPtr other),      \
    (operation, other), QE_MODELER_ANSWER_3)                                                                       \
  XO(38, clear, "clear", int, (), (), QE_MODELER_ANSWER_3)                                                          \
  X(39, wordPair, "the operation that answers a pair of words", void, (std::uint32_t & first, std::uint32_t & second), \
    (first, second), first = second = 0; return;)                                                                  \
  X(40, valueQuery, "the operation after it, taking one value", int, (int value), (value), QE_MODELER_ANSWER_0)     \
  X(41, outputQuery, "the operation after that, filling one output", bool, (int& value), (value),                  \
    QE_MODELER_ANSWER_FALSE)                                                                                       \
  QE_MODELER_GENERIC_CALL(X, 42, queryBetween, "the first operation after that")                                   \
  X(43, countQuery, "the second operation after that, without arguments", int, (), (), QE_MODELER_ANSWER_0)        \
  QE_MODELER_GENERIC_CALL(X, 44, modelerCall01, "modelerCall01")                                                   \
  X(45, getPerimeter, "getPerimeter", int, (double& perimeter), (perimeter), QE_MODELER_ANSWER_3)                  \
  QE_MODELER_GENERIC_CALL(X, 46, modelerCall02, "modelerCall02")                                                   \
  QE_MODELER_GENERIC_CALL(X, 47, extrudeAlongPath, "extrudeAlongPath")                                             \
  QE_MODELER_GENERIC_CALL(X, 48, modelerCall03, "modelerCall03")                                                   \
  QE_MODELER_GENERIC_CALL(X, 49, modelerCall04, "modelerCall04")                                                   \
  QE_MODELER_GENERIC_CALL(X, 50, modelerCall05, "modelerCall05")                                                   \
  QE_MODELER_GENERIC_CALL(X, 51, modelerCall06, "modelerCall06")                                                   \
  QE_MODELER_GENERIC_CALL(X, 52, modelerCall07, "modelerCall07")                                                   \
  QE_MODELER_GENERIC_CALL(X, 53, modelerCall08, "modelerCall08")                                                   \
  QE_MODELER_GENERIC_CALL(X, 54, modelerCall09, "modelerCall09")                                                   \
  QE_MODELER_GENERIC_CALL(X, 55, modelerCall10, "modelerCall10")                                                   \
  QE_MODELER_GENERIC_CALL(X, 56, modelerCall11, "modelerCall11")                                                   \
  QE_MODELER_GENERIC_CALL(X, 57, modelerCall12, "modelerCall12")                                                   \
  QE_MODELER_GENERIC_CALL(X, 58, modelerCall13, "modelerCall13")                                                   \
  QE_MODELER_GENERIC_CALL(X, 59, modelerCall14, "modelerCall14")                                                   \
  QE_MODELER_GENERIC_CALL(X, 60, modelerCall15, "modelerCall15")                                                   \
  QE_MODELER_GENERIC_CALL(X, 61, modelerCall16, "modelerCall16")                                                   \
  QE_MODELER_GENERIC_CALL(X, 62, modelerCall17, "modelerCall17")                                                   \
  QE_MODELER_GENERIC_CALL(X, 63, modelerCall18, "modelerCall18")                                                   \
  QE_MODELER_GENERIC_CALL(X, 64, modelerCall19, "modelerCall19")                                                   \
  QE_MODELER_GENERIC_CALL(X, 65, modelerCall20, "modelerCall20")                                                   \
  QE_MODELER_GENERIC_CALL(X, 66, modelerCall21, "modelerCall21")                                                   \
  QE_MODELER_GENERIC_CALL(X, 67, subentityAt, "subentityAt")                                                       \
  QE_MODELER_GENERIC_CALL(X, 68, modelerCall22, "modelerCall22")                                                   \
  QE_MODELER_GENERIC_CALL(X, 69, modelerCall23, "modelerCall23")                                                   \
  QE_MODELER_GENERIC_CALL(X, 70, modelerCall24, "modelerCall24")                                                   \
  QE_MODELER_GENERIC_CALL(X, 71, modelerCall25, "modelerCall25")                                                   \
  QE_MODELER_GENERIC_CALL(X, 72, modelerCall26, "modelerCall26")                                                   \
  QE_MODELER_GENERIC_CALL(X, 73, getSubentPathsAtGsMarker, "getSubentPathsAtGsMarker")                             \
  X(74, getGsMarkersAtSubentPath, "getGsMarkersAtSubentPath", int,                                                 \
    (int type, int index, std::vector<std::int32_t>& markers), (type, index, markers), QE_MODELER_ANSWER_3)        \
  QE_MODELER_GENERIC_CALL(X, 75, modelerCall27, "modelerCall27")                                                   \
  QE_MODELER_GENERIC_CALL(X, 76, modelerCall28, "modelerCall28")                                                   \
  QE_MODELER_GENERIC_CALL(X, 77, collectEdgeCurves, "collectEdgeCurves")                                           \
  X(78, setSubentColor, "setSubentColor", int, (int type, int index, const QeEntityColor& color),                  \
    (type, index, color), QE_MODELER_ANSWER_3)                                                                     \
  QE_MODELER_GENERIC_CALL(X, 79, getSubentColor, "getSubentColor")                                                 \
  QE_MODELER_GENERIC_CALL(X, 80, setSubentMaterial, "setSubentMaterial")                                           \
  QE_MODELER_GENERIC_CALL(X, 81, getSubentMaterial, "getSubentMaterial")                                           \
  QE_MODELER_GENERIC_CALL(X, 82, setSubentMaterialMapper, "setSubentMaterialMapper")                               \
  QE_MODELER_GENERIC_CALL(X, 83, getSubentMaterialMapper, "getSubentMaterialMapper")                               \
  QE_MODELER_GENERIC_CALL(X, 84, modelerCall29, "modelerCall29")                                                   \
  QE_MODELER_GENERIC_CALL(X, 85, modelerCall30, "modelerCall30")                                                   \
  QE_MODELER_GENERIC_CALL(X, 86, modelerCall31, "modelerCall31")                                                   \
  X(87, modelerCall32, "modelerCall32", int, (int value, QeRxObjectPtr object, QeModelerArgs& args),              \
    (value, object, args), QE_MODELER_ANSWER_3)                                                                    \
  QE_MODELER_GENERIC_CALL(X, 88, modelerCall33, "modelerCall33")                                                   \
  QE_MODELER_GENERIC_CALL(X, 89, modelerCall34, "modelerCall34")                                                   \
  QE_MODELER_GENERIC_CALL(X, 90, modelerCall35, "modelerCall35")                                                   \
  QE_MODELER_GENERIC_CALL(X, 91, modelerCall36, "modelerCall36")                                                   \
  QE_MODELER_GENERIC_CALL(X, 92, modelerCall37, "modelerCall37")                                                   \
  QE_MODELER_GENERIC_CALL(X, 93, modelerCall38, "modelerCall38")                                                   \
  QE_MODELER_GENERIC_CALL(X, 94, modelerCall39, "modelerCall39")                                                   \
  QE_MODELER_GENERIC_CALL(X, 95, modelerCall40, "modelerCall40")                                                   \
  QE_MODELER_GENERIC_CALL(X, 96, modelerCall41, "modelerCall41")                                                   \
  QE_MODELER_GENERIC_CALL(X, 97, modelerCall42, "modelerCall42")                                                   \
  QE_MODELER_GENERIC_CALL(X, 98, modelerCall43, "modelerCall43")                                                   \
  QE_MODELER_GENERIC_CALL(X, 99, modelerCall44, "modelerCall44")                                                   \
  QE_MODELER_GENERIC_CALL(X, 100, modelerCall45, "modelerCall45")                                                  \
  QE_MODELER_GENERIC_CALL(X, 101, modelerCall46, "modelerCall46")                                                  \
  QE_MODELER_GENERIC_CALL(X, 102, modelerCall47, "modelerCall47")                                                  \
  QE_MODELER_GENERIC_CALL(X, 103, modelerCall48, "modelerCall48")                                                  \
  QE_MODELER_GENERIC_CALL(X, 104, modelerCall49, "modelerCall49")                                                  \
  QE_MODELER_GENERIC_CALL(X, 105, modelerCall50, "modelerCall50")                                                  \
  QE_MODELER_GENERIC_CALL(X, 106, modelerCall51, "modelerCall51")                                                  \
  QE_MODELER_GENERIC_CALL(X, 107, modelerCall52, "modelerCall52")                                                  \
  QE_MODELER_GENERIC_CALL(X, 108, modelerCall53, "modelerCall53")                                                  \
  QE_MODELER_GENERIC_CALL(X, 109, modelerCall54, "modelerCall54")                                                  \
  QE_MODELER_GENERIC_CALL(X, 110, modelerCall55, "modelerCall55")                                                  \
  QE_MODELER_GENERIC_CALL(X, 111, modelerCall56, "modelerCall56")                                                  \
  QE_MODELER_GENERIC_CALL(X, 112, modelerCall57, "modelerCall57")                                                  \
  QE_MODELER_GENERIC_CALL(X, 113, modelerCall58, "modelerCall58")                                                  \
  QE_MODELER_GENERIC_CALL(X, 114, modelerCall59, "modelerCall59")                                                  \
  QE_MODELER_GENERIC_CALL(X, 115, modelerCall60, "modelerCall60")                                                  \
  QE_MODELER_GENERIC_CALL(X, 116, modelerCall61, "modelerCall61")                                                  \
  QE_MODELER_GENERIC_CALL(X, 117, modelerCall62, "modelerCall62")                                                  \
  QE_MODELER_GENERIC_CALL(X, 118, modelerCall63, "modelerCall63")                                                  \
  QE_MODELER_GENERIC_CALL(X, 119, modelerCall64, "modelerCall64")                                                  \
  QE_MODELER_GENERIC_CALL(X, 120, modelerCall65, "modelerCall65")                                                  \
  QE_MODELER_GENERIC_CALL(X, 121, modelerCall66, "modelerCall66")                                                  \
  QE_MODELER_GENERIC_CALL(X, 122, modelerCall67, "modelerCall67")                                                  \
  QE_MODELER_GENERIC_CALL(X, 123, modelerCall68, "modelerCall68")                                                  \
  QE_MODELER_GENERIC_CALL(X, 124, modelerCall69, "modelerCall69")                                                  \
  QE_MODELER_GENERIC_CALL(X, 125, modelerCall70, "modelerCall70")                                                  \
  QE_MODELER_GENERIC_CALL(X, 126, modelerCall71, "modelerCall71")                                                  \
  QE_MODELER_GENERIC_CALL(X, 127, modelerCall72, "modelerCall72")                                                  \
  QE_MODELER_GENERIC_CALL(X, 128, modelerCall73, "modelerCall73")                                                  \
  QE_MODELER_GENERIC_CALL(X, 129, modelerCall74, "modelerCall74")                                                  \
  QE_MODELER_GENERIC_CALL(X, 130, modelerCall75, "modelerCall75")                                                  \
  QE_MODELER_GENERIC_CALL(X, 131, modelerCall76, "modelerCall76")                                                  \
  QE_MODELER_GENERIC_CALL(X, 132, modelerCall77, "modelerCall77")                                                  \
  X(133, setBodyColor, "setBodyColor", int, (const QeEntityColor& color), (color), QE_MODELER_ANSWER_3)            \
  X(134, setBodyMaterial, "setBodyMaterial", int, (const QeDbObjectId& material), (material), QE_MODELER_ANSWER_3) \
  QE_MODELER_GENERIC_CALL(X, 135, setBodyMaterialMapper, "setBodyMaterialMapper")                                  \
  QE_MODELER_GENERIC_CALL(X, 136, modelerCall78, "modelerCall78")                                                  \
  QE_MODELER_GENERIC_CALL(X, 137, modelerCall79, "modelerCall79")                                                  \
  QE_MODELER_GENERIC_CALL(X, 138, modelerCall80, "modelerCall80")                                                  \
  QE_MODELER_GENERIC_CALL(X, 139, modelerCall81, "modelerCall81")                                                  \
  QE_MODELER_GENERIC_CALL(X, 140, modelerCall82, "modelerCall82")                                                  \
  QE_MODELER_GENERIC_CALL(X, 141, modelerCall83, "modelerCall83")                                                  \
  QE_MODELER_GENERIC_CALL(X, 142, modelerCall84, "modelerCall84")                                                  \
  QE_MODELER_GENERIC_CALL(X, 143, modelerCall85, "modelerCall85")                                                  \
  QE_MODELER_GENERIC_CALL(X, 144, generateSectionGeometry, "generateSectionGeometry")                              \
  X(145, attachWithObjectSecond, "an operation of three arguments, the object second", int,                       \
    (int first, QeRxObjectPtr object, int third), (first, object, third), QE_MODELER_ANSWER_3)                     \
  X(146, attachWithObjectFirst, "an operation of four arguments, the object first", int,                          \
    (QeRxObjectPtr object, int second, int third, int fourth), (object, second, third, fourth),                    \
    QE_MODELER_ANSWER_3)                                                                                           \
  QE_MODELER_GENERIC_CALL(X, 147, lastSlot, "the last operation of the interface")

// Every row alike; the on-demand object treats in, out, clear and the
// primitives (XO) apart.
#define QE_MODELER_SLOTS(X) QE_MODELER_SLOTS_WITH(X, X)

// Number of slots, those of QeRxObject included.
inline constexpr int kQeModelerSlotCount = 148;
