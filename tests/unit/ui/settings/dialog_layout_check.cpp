// The layout check: each control's text against its rectangle from the template, less what the
// style draws around the text (frames, indicators, header and cell margins), with the font the
// control really has; overlaps from the widgets' geometry; nesting from the template.
#include "tests/unit/ui/settings/dialog_layout_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <climits>

#include "ui/controls/gradient_static.h"
#include "ui/controls/image_button.h"
#include "ui/framework/dialog.h"
#include "ui/framework/list_ctrl.h"

namespace {

// Width of the push-button frame the owner-drawn buttons draw (the platform's 3-D edge).
constexpr int kPushFrame = 2;
// Content width used to take the style's own overhead of a control out of its size.
constexpr int kProbe = 1000;

// Builds the name every problem starts with, such as dialog 120 control 1001 "OK". A control whose
// id is IDC_STATIC shows as (static), and the text is left out when it is empty.
std::string Describe(const CDialog& dialog, const ControlTemplate& c, const QString& text) {
  std::string s = "dialog " + std::to_string(dialog.TemplateId()) + " control ";
  s += c.id == IDC_STATIC ? std::string("(static)") : std::to_string(c.id);
  if (!text.isEmpty()) s += " \"" + text.toStdString() + "\"";
  return s;
}

// Records a problem only when the need is larger than the room, so an exact fit passes. For
// example, need 52 and has 50 adds "needs 52 px, has 50".
void Need(std::vector<std::string>& out, const std::string& what, int need, int has) {
  if (need <= has) return;
  out.push_back(what + ": needs " + std::to_string(need) + " px, has " + std::to_string(has));
}

// What a check box or option draws beside its text (indicator, spacing, focus margins).
int ButtonOverhead(QAbstractButton* button, QStyle::ContentsType type) {
  // Asks the style for the size of a button whose content is kProbe wide, then subtracts kProbe,
  // so only what the style adds is left. If the style answers 1020, the overhead is 20.
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.text = button->text();
  QSize probe(kProbe, button->fontMetrics().height());
  return button->style()->sizeFromContents(type, &opt, probe, button).width() - kProbe;
}

// A push button's frame and margins around its label.
int PushButtonOverhead(QPushButton* button) {
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.text = button->text();
  // Marking a default button lets the style add what it draws around one.
  if (button->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
  QSize probe(kProbe, button->fontMetrics().height());
  return button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, probe, button).width() -
         kProbe;
}

void CheckLabel(std::vector<std::string>& out, const std::string& what, QLabel* label,
                const QRect& rect, bool oneLine) {
  QMargins m = label->contentsMargins();
  int indent = label->indent() > 0 ? label->indent() : 0;
  // Room for the text is the rectangle's width less the contents margins, the margin on both sides
  // and a positive indent. A negative indent counts as zero. For example, width 100, margin 2 and
  // no indent leave 96.
  int room = rect.width() - m.left() - m.right() - 2 * label->margin() - indent;
  const QString text = label->text();
  // The caller asks for one line when the template height is at most 10 dialog units.
  if (oneLine) {
    Need(out, what, TextWidth(label->font(), text), room);
    return;
  }
  // A text over several lines: every word fits the width, all lines the height.
  QFontMetrics fm(label->font());
  // Word wrap cannot split a word, so each word must fit the width on its own. Empty parts from
  // repeated spaces are skipped.
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    Need(out, what + " word \"" + word.toStdString() + "\"", TextWidth(label->font(), word), room);
  // A near-unbounded height lets the whole wrapped text be measured. Its height is then compared
  // with the full rectangle height, not the height less margins.
  QRect wrapped = fm.boundingRect(QRect(0, 0, room, INT_MAX / 2), Qt::TextWordWrap, text);
  if (wrapped.height() > rect.height())
    out.push_back(what + ": needs " + std::to_string(wrapped.height()) + " px of height, has " +
                  std::to_string(rect.height()));
}

// The title's place in a group box of rect's size, and the frame below it.
QRect GroupBoxPart(QGroupBox* box, const QRect& rect, QStyle::SubControl part) {
  QStyleOptionGroupBox opt;
  opt.initFrom(box);
  // The style works in a rectangle at the origin with rect's size. The result is moved back to
  // rect's top-left, so callers get it in rect's coordinates.
  opt.rect = QRect(QPoint(0, 0), rect.size());
  opt.text = box->title();
  opt.lineWidth = 1;
  opt.midLineWidth = 0;
  opt.textAlignment = box->alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  opt.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
  return box->style()
      ->subControlRect(QStyle::CC_GroupBox, &opt, part, box)
      .translated(rect.topLeft());
}

void CheckGroupBox(std::vector<std::string>& out, const std::string& what, QGroupBox* box,
                   const QRect& rect) {
  if (box->title().isEmpty()) return;
  QRect label = GroupBoxPart(box, rect, QStyle::SC_GroupBoxLabel);
  // The title keeps the same distance from the right edge as from the left one.
  int indent = label.left() - rect.left();
  // With the title 8 px in from the left edge and 60 px wide, the box needs 8 + 60 + 8 = 76 px.
  Need(out, what, 2 * indent + TextWidth(box->font(), box->title()), rect.width());
}

void CheckImageButton(std::vector<std::string>& out, const std::string& what, CImageButton* button,
                      const QRect& rect) {
  if (button->text().isEmpty()) return;
  // Lays the button out in a rectangle at the origin with the template size. A button without
  // text, or whose layout places none, is not checked.
  ImageButtonLayout layout = button->Layout(QRect(QPoint(0, 0), rect.size()), 0);
  if (!layout.hasText) return;
  int need = layout.text.x() + layout.textSize.width();
  // The text's right end must stay inside the push frame. For a layout rect whose right edge is
  // 79, the room is 80 - 2 = 78.
  Need(out, what, need, layout.rect.right() + 1 - kPushFrame);
  if (layout.hasPicture && layout.text.x() < layout.picture.x())
    out.push_back(what + ": text starts left of its picture");
}

void CheckCaptionBar(std::vector<std::string>& out, const std::string& what, CGradientStatic* bar,
                     const QRect& rect) {
  if (bar->WindowText().isEmpty()) return;
  // Uses the parent's font when no face name is set and a parent exists; otherwise it uses the
  // bar's own text font.
  QFont font = bar->m_faceName.isEmpty() && bar->parentWidget() ? bar->parentWidget()->font()
                                                                : bar->TextFont();
  // A fixed 5 px is added to the text width before comparing it with the rectangle.
  Need(out, what, 5 + TextWidth(font, bar->WindowText()), rect.width());
}

// The delegate's own option filling, which is protected.
class OptionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::initStyleOption;
};

}  // namespace

int TextWidth(const QFont& font, const QString& text) {
  return QFontMetrics(font).horizontalAdvance(text);
}

std::vector<std::string> DialogLayoutProblems(CDialog& dialog) {
  std::vector<std::string> out;
  const DialogTemplate* t = dialog.Template();
  // A dialog without a template yields this single problem and nothing else.
  if (!t) return {"no template"};
  const std::vector<QWidget*>& widgets = dialog.Controls();
  // Template entries and widgets are paired by index. A count mismatch would pair the wrong ones,
  // so the check stops here.
  if (static_cast<int>(widgets.size()) != t->controlCount)
    return {"dialog " + std::to_string(t->id) + ": not every control was built"};

  std::vector<QRect> rects(widgets.size());
  for (int i = 0; i < t->controlCount; ++i) {
    const ControlTemplate& c = t->controls[i];
    QWidget* w = widgets[i];
    // The rectangle is stored before the visibility skip, so every index has one for the nesting
    // pass below.
    rects[i] = dialog.MapDialogRect(c.x, c.y, c.cx, c.cy);
    if (!w->isVisibleTo(&dialog)) continue;
    const QRect& r = rects[i];
    switch (c.kind) {
      case ControlKind::Label:
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
          CheckLabel(out, Describe(dialog, c, label->text()), label, r, c.cy <= 10);
        break;
      case ControlKind::PushButton:
      case ControlKind::DefPushButton:
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
          Need(out, Describe(dialog, c, b->text()),
               TextWidth(b->font(), b->text()) + PushButtonOverhead(b), r.width());
        break;
      case ControlKind::CheckBox:
      case ControlKind::RadioButton:
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
          auto type =
              c.kind == ControlKind::CheckBox ? QStyle::CT_CheckBox : QStyle::CT_RadioButton;
          Need(out, Describe(dialog, c, b->text()),
               TextWidth(b->font(), b->text()) + ButtonOverhead(b, type), r.width());
        }
        break;
      case ControlKind::GroupBox:
        if (auto* box = qobject_cast<QGroupBox*>(w))
          CheckGroupBox(out, Describe(dialog, c, box->title()), box, r);
        break;
      case ControlKind::OwnerDrawButton:
        if (auto* b = qobject_cast<CImageButton*>(w))
          CheckImageButton(out, Describe(dialog, c, b->text()), b, r);
        break;
      case ControlKind::CaptionBar:
        if (auto* bar = qobject_cast<CGradientStatic*>(w))
          CheckCaptionBar(out, Describe(dialog, c, bar->WindowText()), bar, r);
        break;
      case ControlKind::ListView:
        if (auto* list = qobject_cast<CListCtrl*>(w))
          for (const std::string& p : ListTextProblems(*list))
            out.push_back(Describe(dialog, c, QString()) + " " + p);
        break;
      default:
        break;
    }
  }

  // Overlaps of the shown controls, as the widgets lie; a template rectangle that holds the
  // other one whole nests it (a group box and what it frames) - then the nested one must keep
  // inside the frame and clear of the title.
  for (int i = 0; i < t->controlCount; ++i) {
    QWidget* a = widgets[i];
    if (!a->isVisibleTo(&dialog)) continue;
    for (int j = i + 1; j < t->controlCount; ++j) {
      QWidget* b = widgets[j];
      if (!b->isVisibleTo(&dialog)) continue;
      // Picks the containing control as outer. Identical rectangles make i the outer one, because
      // the first test already succeeds. A value of -1 means neither holds the other.
      int outer = rects[i].contains(rects[j]) ? i : rects[j].contains(rects[i]) ? j : -1;
      if (outer >= 0) {
        int inner = outer == i ? j : i;
        auto* box = qobject_cast<QGroupBox*>(widgets[outer]);
        // A nesting whose outer control is not a group box is neither reported nor tested for
        // overlap.
        if (!box) continue;
        // The frame and title come from the widget's real geometry, not from the template
        // rectangle.
        QRect frame = GroupBoxPart(box, widgets[outer]->geometry(), QStyle::SC_GroupBoxFrame);
        QRect title = GroupBoxPart(box, widgets[outer]->geometry(), QStyle::SC_GroupBoxLabel);
        QRect g = widgets[inner]->geometry();
        std::string what = Describe(dialog, t->controls[inner], QString());
        // The frame shrunk by 1 px on each side must hold the inner widget. Touching the frame
        // line counts as running into it.
        if (!frame.adjusted(1, 1, -1, -1).contains(g))
          out.push_back(what + " runs into the frame of group box \"" + box->title().toStdString() +
                        "\"");
        if (!box->title().isEmpty() && title.intersects(g))
          out.push_back(what + " covers the title \"" + box->title().toStdString() + "\"");
        continue;
      }
      // Pairs that do not nest are compared by the widgets' actual geometry.
      if (a->geometry().intersects(b->geometry()))
        out.push_back(Describe(dialog, t->controls[i], QString()) + " and " +
                      Describe(dialog, t->controls[j], QString()) + " overlap");
    }
  }
  return out;
}

std::vector<std::string> ListTextProblems(CListCtrl& list) {
  std::vector<std::string> out;
  QHeaderView* header = list.header();
  QStyle* style = list.style();
  // The header margin is counted on both sides of each section's title.
  int headerMargin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int c = 0; c < list.GetColumnCount(); ++c) {
    QString text = list.headerItem()->text(c);
    Need(out, "header \"" + text.toStdString() + "\"",
         TextWidth(header->font(), text) + 2 * headerMargin, header->sectionSize(c));
  }
  // Cells: the style's text rectangle beside the image, less the margins it keeps inside.
  OptionDelegate delegate;
  // The cell text keeps the focus frame's horizontal margin plus 1 px on each side. That is
  // subtracted twice from the style's text rectangle.
  int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
  for (int r = 0; r < list.GetItemCount(); ++r) {
    for (int c = 0; c < list.GetColumnCount(); ++c) {
      QModelIndex index = list.model()->index(r, c);
      QStyleOptionViewItem opt;
      opt.initFrom(&list);
      opt.font = list.font();
      opt.fontMetrics = QFontMetrics(opt.font);
      opt.decorationSize = list.iconSize();
      opt.decorationPosition = QStyleOptionViewItem::Left;
      opt.decorationAlignment = Qt::AlignCenter;
      opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
      opt.textElideMode = list.textElideMode();
      opt.widget = &list;
      opt.rect = list.visualRect(index);
      // The delegate fills the text, icon and font from the model for this index. Cells that end
      // up with no text are skipped.
      delegate.initStyleOption(&opt, index);
      if (opt.text.isEmpty()) continue;
      QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, &list);
      Need(out, "row " + std::to_string(r) + " \"" + opt.text.toStdString() + "\"",
           TextWidth(opt.font, opt.text), textRect.width() - 2 * textMargin);
    }
  }
  return out;
}

std::string JoinProblems(const std::vector<std::string>& problems) {
  std::string s;
  // Each problem goes on its own line, indented by two spaces after a newline. An empty list gives
  // an empty string.
  for (const std::string& p : problems) s += "\n  " + p;
  return s;
}
