#pragma once
// Single-line text measured with the fonts of its style, for the alignment
// steps that need a measure. Installed at the database module's start.

// Installs (or removes) the measurer.
void qedbInstallTextMeasurer(bool install);
