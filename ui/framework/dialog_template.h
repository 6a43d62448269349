// Dialog templates as data: one record per dialog resource with its controls (id, kind, text,
// rectangle in dialog units, style flags), and the registry that finds a template by its id.
#pragma once

// Control id of controls that are never addressed (group boxes and labels without an id).
constexpr int IDC_STATIC = -1;

enum class ControlKind {
  GroupBox,         // frame with a title
  Label,            // static text
  Picture,          // static picture (bitmap resource)
  Icon,             // static picture (icon resource, drawn at 32 x 32)
  Frame,            // static frame, usually hidden, only its rectangle is used
  Edit,             // one-line edit
  PushButton,       // standard push button
  DefPushButton,    // the dialog's default push button
  OwnerDrawButton,  // CImageButton
  CheckBox,
  RadioButton,   // option; kGroupStart begins a new group
  DropDownList,  // combo box without an edit; the height is the dropped height
  ListView,      // report-style list (CListCtrl)
  TreeView,
  IpAddress,   // CIPAddressCtrl
  Spin,        // spin button bound to the control before it (CSpinButtonCtrl)
  CaptionBar,  // CGradientStatic
};

// Style flags of a control.
enum ControlStyle : unsigned {
  kGroupStart = 1u << 0,  // starts a group (options, tab groups)
  kHidden = 1u << 1,      // created not visible
  kDisabled = 1u << 2,    // created disabled
  kDigitsOnly = 1u << 3,  // edit accepts only digits
  kNotify = 1u << 4,      // static reports clicks
  kBorder = 1u << 5,
  kTabStop = 1u << 6,
  kWantReturn = 1u << 7,  // edit keeps the Enter key
  kSingleSel = 1u << 8,   // list view: one selected row at most
  kTreeLines = 1u << 9,   // tree view: buttons, lines, lines at root
  kShowSelAlways = 1u << 10,
  kNoDragDrop = 1u << 11,
  kCenterImage = 1u << 12,  // picture centred in its rectangle
  kAlignRight = 1u << 13,   // spin button: inside its buddy's right edge, the buddy narrower
};

// Style flags of a dialog.
enum DialogStyle : unsigned {
  kCaption = 1u << 0,
  kSysMenu = 1u << 1,
  kMinimizeBox = 1u << 2,
  kModalFrame = 1u << 3,
  kChildPage = 1u << 4,  // a child dialog without caption (settings pages)
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;  // the program's own text; translated through DialogText()
  int x, y, cx, cy;  // dialog units
  unsigned style;    // ControlStyle flags
  int resource;      // picture: bitmap id; 0 otherwise
};

struct DialogTemplate {
  int id;
  const char* caption;  // nullptr: no caption
  int cx, cy;           // dialog units
  unsigned style;       // DialogStyle flags
  const ControlTemplate* controls;
  int controlCount;
};

template <int N>
constexpr DialogTemplate MakeDialogTemplate(int id, const char* caption, int cx, int cy,
                                            unsigned style, const ControlTemplate (&controls)[N]) {
  return DialogTemplate{id, caption, cx, cy, style, controls, N};
}

// Registers a template under its id (a later registration with the same id replaces it).
void RegisterDialogTemplate(const DialogTemplate* dialog);
// The registered template with that id, or nullptr.
const DialogTemplate* FindDialogTemplate(int id);
// The control record with that id in dialog, or nullptr.
const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int id);
