// The program's icons and bitmaps by resource id. Icons and bitmaps are two namespaces: icon
// 138 (a server tower) and bitmap 138 (the green light) are different pictures.
#pragma once

#include <QIcon>
#include <QImage>

// Resource ids of the icons.
constexpr int IDI_MAINFRAME = 128;
constexpr int IDI_ROW_FAILED = 130;      // red disc with a white cross
constexpr int IDI_ROW_OK = 131;          // green tick
constexpr int IDI_ROW_OPEN = 132;        // dark blue question mark
constexpr int IDI_ROW_STANDBY = 133;     // green question mark
constexpr int IDI_SERVER_GOOD = 134;     // green server
constexpr int IDI_SERVER_FAILED = 135;   // red server
constexpr int IDI_TREE_GROUP = 137;      // two grey server towers
constexpr int IDI_TREE_REMOTE = 138;     // one grey server tower
constexpr int IDI_TREE_LOCAL = 139;      // one blue server tower
constexpr int IDI_SERVER_UNKNOWN = 140;  // grey server
constexpr int IDI_SERVER_LOCAL = 141;    // blue server
constexpr int IDI_SETTINGS = 142;        // window with yellow cogwheels
constexpr int IDI_EXIT = 143;            // door with an arrow
constexpr int IDI_CANCEL = 145;          // red cross
constexpr int IDI_OK = 146;              // green check mark
// Resource ids of the bitmaps.
constexpr int IDB_GREEN_LIGHT = 138;  // 10 x 12
constexpr int IDB_RED_LIGHT = 139;    // 10 x 12
constexpr int IDB_GREY_LIGHT = 140;   // 10 x 12
constexpr int IDB_LOGO = 141;         // 85 x 41

// The icon with every size it was drawn at (null icon when the id is unknown).
QIcon LoadIconResource(int id);
// The bitmap (null image when the id is unknown).
QImage LoadBitmapResource(int id);
