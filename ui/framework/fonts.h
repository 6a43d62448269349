// The faces the window draws with: the dialog font, chosen from the faces the set-up installs
// so that dialog units and pixel widths hold the texts they were laid out for, and the
// installed stand-in for a face a control asks for by name (Verdana, Arial, ...).
#pragma once

#include <QFont>
#include <QString>

// One candidate of the dialog font: a face and its size in pixels.
struct DialogFontChoice {
  const char* face;
  int pixelSize;
};

// The candidates in order of preference. The first is Liberation Sans Narrow at 12 pixels: the
// metrics of Arial Narrow, whose base units (6 x 14 pixels) and text widths come closest to
// the 8-point dialog font the templates and column widths were made for (6 x 13). The second,
// Liberation Sans (the metrics of Arial) at 10 pixels, is there for a machine without the
// narrow face; its base units are 6 x 11.
constexpr DialogFontChoice kDialogFontChoices[] = {{"Liberation Sans Narrow", 12},
                                                   {"Liberation Sans", 10}};

// The font of choice made as a QFont (face, pixel size, normal weight, no fallback to a
// fixed-pitch face).
QFont MakeDialogFont(const DialogFontChoice& choice);
// The font all dialogs are laid out with: the first candidate whose face is installed (the
// last one when none is), unless a test set another.
QFont DialogFont();
// Tests: lays the dialogs out with font instead (nullptr: back to the choice above).
void SetDialogFontForTesting(const QFont* font);

// The face to draw with when a control asks for face: face itself when it is installed,
// else its installed stand-in of matching metrics (Verdana: DejaVu Sans, which follows the
// design and widths of Bitstream Vera; Arial, Helvetica and the old sans serif dialog faces:
// Liberation Sans; Arial Narrow: Liberation Sans Narrow; Times New Roman: Liberation Serif;
// Courier New: Liberation Mono), else face unchanged for the font matcher.
QString InstalledFace(const QString& face);
