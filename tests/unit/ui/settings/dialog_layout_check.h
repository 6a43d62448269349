// The layout check of a built dialog: every static text, button, check box, option, group box
// title and list header fits its control's rectangle less the style's margins, measured with
// the font's metrics, and no two shown controls overlap unless the template nests one in the
// other. Also the cells of a report list against their columns.
#pragma once

#include <QString>
#include <string>
#include <vector>

class CDialog;
class CListCtrl;
class QFont;

// Pixels a text needs in font, and what the style leaves for it in a control.
int TextWidth(const QFont& font, const QString& text);

// One line per problem ("dialog 201 control 1256 "Maximum ...": needs 187 px, has 180"); empty
// when the dialog's layout holds. Hidden controls are left out (a page variant hides its other
// variant's controls). Texts are measured as shown now.
std::vector<std::string> DialogLayoutProblems(CDialog& dialog);

// Header texts and every cell of list that would be cut at the column's present width.
std::vector<std::string> ListTextProblems(CListCtrl& list);

// The problems as one readable text for a failure message.
std::string JoinProblems(const std::vector<std::string>& problems);
