// The program's pictures by their resource numbers, and the maker's
// addresses shown in the about box.
#pragma once

inline constexpr int kBitmapPicture = 224;  // the tall picture of the welcome and finish pages
inline constexpr int kBitmapHeader = 225;   // the header band's picture
inline constexpr int kBitmapHelp = 1014;    // the Help button's picture

inline constexpr const char* kMakerWebAddress = "https://www.quobrel.example";
inline constexpr const char* kMakerMailAddress = "support@quobrel.example";

// Draws the pictures and registers them (once; needs the application object).
void RegisterAppBitmaps();
