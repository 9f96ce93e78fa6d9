#pragma once

// Small operations shared by the multiline text code: the paragraph-code
// writer, number trimming, attachment modes, the frame's corner box and the
// "\U+" escape.

#include "geometry/QeGeArrays.h"
#include "kernel/QeString.h"

#include <cstdint>

struct ParagraphProps;

// "\p" (basic) or "\px" followed by the set properties, ";" at the end;
// empty when nothing is set.
QeString formatParagraphCode(const ParagraphProps& props, bool basic);
// "2.000000" -> "2,", "0.250000" -> "0.25,"; text without "." unchanged.
QeString trimNumberText(const QeString& number);

QeString paragraphCodeString();  // "\p"
QeString paragraphBreakString(); // "\P"

// Attachment (1-9, rows top, middle, bottom) with its column set from the
// horizontal mode 0 left, 1 centre, 2 right; other modes raise eQeNotApplicable.
int attachmentWithHorizontalMode(int attachment, int mode);
// Attachment with its row set from the vertical mode 1 bottom, 2 middle,
// 3 top; other modes raise eQeNotApplicable.
int attachmentWithVerticalMode(int attachment, int mode);

// The text frame's corners around the location for the attachment, in the
// order top-left, top-right, bottom-left, bottom-right; raises eQeInvalidIndex when the
// array holds fewer than four points.
void cornerBox(double width, double height, const QeGePoint3d& location, int attachment, QeGePoint3dArray& points);

// "\U+" or "\u+" and four hexadecimal digits. The bounded forms read at most
// `available` units; the others stop at the terminating NUL.
bool isUnicodeEscape(const char16_t* text);
bool isUnicodeEscape(const char16_t* text, int available);
bool parseUnicodeEscape(const char16_t* text, uint16_t& value);
bool parseUnicodeEscape(const char16_t* text, int available, uint16_t& value);

struct QeMTextRendererData;
class QeGeVector3d;

// The attachment of a layout block moved to the mode's column or row; modes
// out of range raise eQeNotApplicable and leave it unchanged.
void setHorizontalMode(QeMTextRendererData& data, int mode);
void setVerticalMode(QeMTextRendererData& data, int mode);

// The text's axes: those of the view object when the block has one, else
// its direction and normal; the y axis is normal x x axis, unit length.
void textAxes(const QeMTextRendererData& data, QeGeVector3d& xAxis, QeGeVector3d& yAxis, QeGeVector3d& normal);

// The corner box around the block's location for its attachment.
void cornerBox(double width, double height, const QeMTextRendererData& data, QeGePoint3dArray& points);
