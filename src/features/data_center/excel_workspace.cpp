/*
 * Shows one data center sheet as a zoomable grid, with period or raw records down the side and
 * fields across the top. Each rebuild turns the controller's workspace into rows, starts a worker
 * that makes their lower-case search texts, filters by the query and hands the result to the
 * model. The delegate and the header view then paint straight from the model's records. A click or
 * key press goes through activate(), which drills into a tree row or opens a dialog and awaits the
 * controller. Row pointers taken from the model last only until its next reset, so work that
 * outlives a call holds copies, and its coroutines test a QPointer to the widget after waiting.
 */
#include "features/data_center/excel_workspace.h"
#include "l10n/ui/translated_property.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/async/pool_task.h"
#include "core/session/session_controller.h"
#include "core/text/user_amount.h"
#include "features/data_center/data_center_messages.h"
#include "features/data_center/field_dialog.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/card_action_keys.h"
#include "widgets/app_icons.h"
#include "widgets/kit_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/page_kit.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/prompt_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>

namespace tavik::detail {

namespace {

const QColor kGridLine(0xD6, 0xDE, 0xDB);
const QColor kHeaderBackground(0xE8, 0xEE, 0xEC);
const QColor kHeaderText(0x42, 0x50, 0x4B);
const QColor kValue(0x13, 0x26, 0x3A);
const QColor kGrey(0x65, 0x79, 0x8D);
const QColor kBlue(0x24, 0x79, 0xF2);
const QColor kRed(0xDE, 0x4B, 0x55);
const QColor kAmber(0xE9, 0x9A, 0x2E);
const QColor kBarTrack(0xDD, 0xE5, 0xE2);
const QColor kDoneBar(0x0B, 0x4C, 0xCB);
const QString kTextButton = QStringLiteral(
    "QPushButton { background: transparent; color: #2479F2; border: none; padding: 4px 8px; font-size: 12px; "
    "font-weight: 700; min-height: 0; } QPushButton:hover { background: #E8F3FF; border-radius: 6px; }");
// Zoom is a percentage. The two buttons move it by one step and are disabled at the ends of this
// range, and rebuild() clamps to the same range before it lays out the grid.
constexpr int kMinZoom = 60;
constexpr int kMaxZoom = 150;
constexpr int kZoomStep = 10;
// Heights in pixels at 100% zoom. At 150% a row is 87 high and the header 90.
constexpr int kRowHeight = 58;
constexpr int kHeaderHeight = 60;

// Colours are given as 0xRRGGBB without alpha, which works because QColor::fromRgb ignores the
// alpha byte and makes an opaque colour.
PeriodLevelStyle style(unsigned row, unsigned header, unsigned accent, unsigned text, unsigned track)
{
    return {QColor::fromRgb(row), QColor::fromRgb(header), QColor::fromRgb(accent), QColor::fromRgb(text),
            QColor::fromRgb(track)};
}

// Rounds to whole pixels and never goes below 1, because setPixelSize refuses zero and less. A
// caption of 8.5 at 60% zoom is 5.1 and becomes 5 pixels.
QFont scaledFont(const QFont &base, double px, int weight)
{
    QFont f = base;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// The value is a fraction of the track. Zero or less leaves the bare track, and anything above 1
// fills it without running past its end: 0.25 on a track 200 wide fills 50, and 1.3 fills 200.
void drawBar(QPainter &p, const QRectF &r, double value, const QColor &track, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (value <= 0) return;
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * std::min(1.0, value), r.height()), r.height() / 2,
                      r.height() / 2);
}

// A small type mark for a field header, drawn in a square.
void drawFieldIcon(QPainter &p, const QRectF &r, const QString &type)
{
    // The number and formula marks change the painter's font. The header sets its label font
    // before it calls this and draws the label afterwards, so without the save and restore the
    // label would come out in the mark's font.
    p.save();
    p.setPen(QPen(kGrey, 1.3));
    p.setBrush(Qt::NoBrush);
    const QRectF box = r.adjusted(1.5, 1.5, -1.5, -1.5);
    if (type == QLatin1String("NUMBER")) {
        p.setFont(scaledFont(p.font(), r.height() * 0.62, 800));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("12"));
    } else if (type == QLatin1String("DATE")) {
        p.drawRoundedRect(box, 1.5, 1.5);
        p.drawLine(QPointF(box.left(), box.top() + box.height() * 0.3), QPointF(box.right(), box.top() + box.height() * 0.3));
    } else if (type == QLatin1String("SELECT")) {
        p.drawEllipse(box);
        p.drawLine(QPointF(box.center().x() - 3, box.center().y() - 1), QPointF(box.center().x(), box.center().y() + 2));
        p.drawLine(QPointF(box.center().x(), box.center().y() + 2), QPointF(box.center().x() + 3, box.center().y() - 1));
    } else if (type == QLatin1String("CHECKBOX")) {
        p.drawRoundedRect(box, 2, 2);
        p.drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.center().x() - 0.5, box.bottom() - 3));
        p.drawLine(QPointF(box.center().x() - 0.5, box.bottom() - 3), QPointF(box.right() - 2.5, box.top() + 3));
    } else if (type == QLatin1String("FORMULA")) {
        p.setFont(scaledFont(p.font(), r.height(), 700));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("Σ"));
    } else {
        // A type not named above, TEXT among them, ends here: a box cut to 60% of its height with
        // a short line in it.
        p.drawRoundedRect(box.adjusted(0, box.height() * 0.2, 0, -box.height() * 0.2), 1.5, 1.5);
        p.drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.center().x(), box.center().y()));
    }
    p.restore();
}

// Points down for an open row and right for a closed one. The size follows the width of the
// rectangle, so the arrow scales with the zoom.
void drawChevron(QPainter &p, const QRectF &r, bool down, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = r.center();
    const double s = r.width() * 0.22;
    if (down)
        p.drawPolyline(QList<QPointF>{{c.x() - s * 1.4, c.y() - s * 0.6}, {c.x(), c.y() + s * 0.8}, {c.x() + s * 1.4, c.y() - s * 0.6}});
    else
        p.drawPolyline(QList<QPointF>{{c.x() - s * 0.6, c.y() - s * 1.4}, {c.x() + s * 0.8, c.y()}, {c.x() - s * 0.6, c.y() + s * 1.4}});
    p.restore();
}

// Paints the tree column and the data cells from the model's records.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DataCenterGridModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}
    // Zoom as a factor, 1.0 for 100%. ExcelWorkspace::applyZoom() sets it from outside and must
    // ask for a repaint itself, since a plain field tells the view nothing.
    double scale = 1.0;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const DataCenterPeriodRow *row = m_model->periodRow(index.row());
        // The model reports one row even when no record is shown. That row has no record behind
        // it, so it becomes a grey band with the model's message in the tree column.
        if (!row) {
            p->fillRect(r, QColor(0xF0, 0xF3, 0xF2));
            if (index.column() == 0) {
                p->setPen(kHeaderText);
                p->setFont(scaledFont(option.font, 11 * scale, 800));
                p->drawText(r, Qt::AlignCenter, index.data().toString());
            }
            p->restore();
            return;
        }
        const PeriodLevelStyle st = periodLevelStyle(*row);
        if (index.column() == 0)
            paintHeader(*p, r, *row, st, option.font);
        else
            paintCell(*p, r, *row, st, index.column(), option.font);
        // The keyboard's current cell, while the grid has the focus.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // Selection is off in this view and the base paint is not called, so this frame is the one
        // sign of where the keyboard is. The inset keeps the two-pixel pen inside the cell, where
        // a neighbour does not paint over it.
        if (view && view->hasFocus() && view->currentIndex() == index) {
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(QColor(Theme::Primary), 2.0));
            p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
        p->restore();
    }

private:
    // Lays out the tree cell from top to bottom, with y moving down past the label, the subtitle
    // if there is one, and then the line that holds the bar and the completeness words. A row
    // without a subtitle has its bar directly under the label.
    void paintHeader(QPainter &p, const QRect &r, const DataCenterPeriodRow &row, const PeriodLevelStyle &st,
                     const QFont &base) const
    {
        p.fillRect(r, st.header);
        p.fillRect(QRect(r.left(), r.top(), int(4 * scale), r.height()), st.accent);
        // The left inset is 16 per tree level, plus 8, plus the 4 of the accent strip. At 100%
        // zoom a row at depth 2 starts its text 44 pixels in.
        const QRectF inner = QRectF(r).adjusted((row.depth() * 16 + 8) * scale + 4 * scale, 7 * scale, -10 * scale, -7 * scale);
        const QFont labelFont = scaledFont(base, 11 * scale, row.isSummary() ? 900 : 800);
        const QFont smallFont = scaledFont(base, 9 * scale, 400);
        // Zero for a row that cannot open, which gives the label the full width.
        const double chevron = row.expandable() ? 17 * scale : 0;
        double y = inner.top();
        const double labelHeight = QFontMetricsF(labelFont).height();
        p.setFont(labelFont);
        p.setPen(st.text);
        const QRectF labelRect(inner.left(), y, inner.width() - chevron, labelHeight);
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(labelFont).elidedText(row.label(), Qt::ElideRight, labelRect.width()));
        if (row.expandable())
            drawChevron(p, QRectF(inner.right() - chevron, y + (labelHeight - chevron) / 2, chevron, chevron),
                        m_model->isExpanded(row.key()), st.accent);
        y += labelHeight;
        p.setFont(smallFont);
        const double smallHeight = QFontMetricsF(smallFont).height();
        p.setPen(faded(st.text, 0.72));
        if (!row.subtitle().isEmpty()) {
            p.drawText(QRectF(inner.left(), y, inner.width(), smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(smallFont).elidedText(row.subtitle(), Qt::ElideRight, inner.width()));
            y += smallHeight;
        }
        y += 4 * scale;
        // The bar takes half the row, less where the completeness words need more in the language.
        const QString completeness = TranslationRuntime::translateActive(
            TemplateText::fill(QStringLiteral("完整率 %1%"), row.completionPercent()));
        const double words = std::min(inner.width(), QFontMetricsF(smallFont).horizontalAdvance(completeness) + 1);
        // With 200 pixels of room and words 80 wide, the bar's share is 100. With words 130 wide
        // it shrinks to 70, and the bar itself is 6 less at 100% zoom. When the words take the
        // whole width the share is 0, and the max below keeps the bar's width from going negative.
        const double half = std::min(inner.width() / 2, inner.width() - words);
        drawBar(p, QRectF(inner.left(), y + (smallHeight - 4 * scale) / 2, std::max(0.0, half - 6 * scale), 4 * scale),
                std::clamp<qint64>(row.completionPercent(), 0, 100) / 100.0, st.track, st.accent);
        p.setPen(faded(st.text, 0.72));
        p.drawText(QRectF(inner.left() + half, y, inner.width() - half, smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(smallFont).elidedText(completeness, Qt::ElideRight, inner.width() - half));
    }

    // Paints one field's value with an optional mark after it, and below that either the refused
    // value or the target bar. The row background goes down first, so an early return still leaves
    // a properly coloured cell.
    void paintCell(QPainter &p, const QRect &r, const DataCenterPeriodRow &row, const PeriodLevelStyle &st, int column,
                   const QFont &base) const
    {
        p.fillRect(r, st.row);
        const DataCenterField *field = m_model->field(column);
        const DataCenterSheet *sheet = m_model->sheet();
        if (!field || !sheet) return;
        const DataCenterPeriodCell *cell = row.cellFor(field->id());
        const bool editable = cellEditable(row, *field, *sheet);
        const QRectF inner = QRectF(r).adjusted(10 * scale, 8 * scale, -10 * scale, -8 * scale);
        // Includes the test for a cell, which is what allows the cell to be dereferenced for its
        // target bar further down.
        const bool withBar = field->progressVisible() && cell;
        const QFont valueFont = scaledFont(base, 11 * scale, 400);
        const QString value = cell && !cell->value().isEmpty() ? cell->value() : QStringLiteral("—");
        const double iconSize = (field->isFormula() ? 14 : 13) * scale;
        const bool icon = field->isFormula() || editable;
        QFontMetricsF fm(valueFont);
        // A value with a bar below it gets one line at the top of the cell. Without a bar it may
        // wrap to two lines and is centred by height.
        const double lines = withBar ? 1 : 2;
        const double textWidth = inner.width() - (icon ? iconSize + 4 * scale : 0);
        const double textHeight = fm.height() * lines;
        double top = withBar ? inner.top() : inner.top() + std::max(0.0, (inner.height() - textHeight) / 2);
        p.setFont(valueFont);
        // The dash stands in for a missing or empty value and is grey. A cell whose stored text
        // happens to be a dash is real data and keeps the normal value colour.
        p.setPen(value == QStringLiteral("—") && !(cell && cell->value() == value) ? kGrey : kValue);
        QString shown = value;
        // Cuts by total length before wrapping, with a little slack for the line break. With 100
        // pixels of text width and no bar, a value longer than 200 is shortened to 196.
        if (fm.horizontalAdvance(value) > textWidth * lines) shown = fm.elidedText(value, Qt::ElideRight, textWidth * lines - 4);
        const QRectF textRect(inner.left(), top, textWidth, textHeight);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown);
        if (icon) {
            // The mark follows the text. A value that wraps measures wider than the text area, and
            // the cap then keeps the mark in the strip that was held back for it.
            const double used = std::min(textWidth, fm.horizontalAdvance(shown));
            const QRectF iconRect(inner.left() + used + 4 * scale, top + (fm.height() - iconSize) / 2, iconSize, iconSize);
            if (field->isFormula()) {
                p.setPen(kBlue);
                p.setFont(scaledFont(base, iconSize, 700));
                p.drawText(iconRect, Qt::AlignCenter, QStringLiteral("Σ"));
            } else {
                p.drawPixmap(iconRect.toRect(), AppIcons::pixmap(AppIcons::Shape::Edit, int(iconSize), kBlue));
            }
        }
        if (const DataCenterController::RefusedCell *refused = m_model->refusedAt(row, *field)) {
            // The refused value beside the stored one, until it is retried or discarded.
            p.setPen(QPen(kRed, 1.5 * scale));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r).adjusted(1, 1, -1.5, -1.5));
            const QFont markFont = scaledFont(base, 9 * scale, 700);
            p.setFont(markFont);
            const QRectF markRect(inner.left(), inner.bottom() - QFontMetricsF(markFont).height(), inner.width(),
                                  QFontMetricsF(markFont).height());
            p.drawText(markRect, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(markFont).elidedText(TranslationRuntime::translateActive(TemplateText::fill(QStringLiteral("未保存：%1"), refused->value)),
                                                          Qt::ElideRight, inner.width()));
            // The refused value takes the place where the bar and its caption would go, so the two
            // are never drawn together.
            return;
        }
        if (!withBar) return;
        const TargetBar bar = targetBar(*cell, *field);
        double y = top + fm.height() + 5 * scale;
        drawBar(p, QRectF(inner.left(), y, inner.width(), 4 * scale), bar.value, kBarTrack, bar.colour);
        y += 4 * scale + 2 * scale;
        const QFont captionFont = scaledFont(base, 8.5 * scale, 400);
        p.setFont(captionFont);
        p.setPen(kGrey);
        p.drawText(QRectF(inner.left(), y, inner.width(), QFontMetricsF(captionFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(captionFont).elidedText(TranslationRuntime::translateActive(bar.caption), Qt::ElideRight, inner.width()));
    }

    DataCenterGridModel *m_model;
};

// The header row: the tree column's title and one field header per field.
class FieldHeaderView : public QHeaderView {
public:
    FieldHeaderView(DataCenterGridModel *model, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_model(model)
    {
        // A QHeaderView made by hand is not clickable by default. Without this call sectionClicked
        // would not fire, and a click on a header could not open the field's dialog.
        setSectionsClickable(true);
        setHighlightSections(false);
    }
    double scale = 1.0;

protected:
    void paintSection(QPainter *p, const QRect &r, int section) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, kHeaderBackground);
        p->setPen(kGridLine);
        // Draws just the right and bottom edges, because the neighbouring sections supply the
        // other two and the lines stay one pixel thick.
        p->drawLine(r.topRight(), r.bottomRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        const QFont font = scaledFont(this->font(), 11 * scale, 800);
        p->setFont(font);
        const QRectF inner = QRectF(r).adjusted(10 * scale, 6 * scale, -8 * scale, -6 * scale);
        if (section == 0) {
            p->setPen(kHeaderText);
            // Longer in English and French: wrapped in the header's height, never cut.
            p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                        TranslationRuntime::translateActive(QStringLiteral("统计范围（点击逐级展开）")));
            p->restore();
            return;
        }
        const DataCenterField *field = m_model->field(section);
        const DataCenterSheet *sheet = m_model->sheet();
        if (!field || !sheet) {
            p->restore();
            return;
        }
        const double icon = 15 * scale;
        drawFieldIcon(*p, QRectF(inner.left(), inner.center().y() - icon / 2, icon, icon), field->type());
        const bool manageable = sheet->structureManageable();
        const double arrow = manageable ? 14 * scale : 0;
        const QFontMetricsF fm(font);
        const QString star = field->required() ? QStringLiteral(" *") : QString();
        const double starWidth = fm.horizontalAdvance(star);
        // The room for the arrow and the star is taken off before the label is laid out, so that a
        // long label wraps instead of running under them.
        const QRectF text(inner.left() + icon + 6 * scale, inner.top(), inner.width() - icon - 6 * scale - arrow - starWidth,
                          inner.height());
        QString label = field->label();
        if (fm.horizontalAdvance(label) > text.width() * 2) label = fm.elidedText(label, Qt::ElideRight, text.width() * 2 - 4);
        p->setPen(kHeaderText);
        QRectF used;
        // The text's real box comes back in `used`. The star is placed by its right edge and last
        // line, so it follows the label when that wraps. The space at the front of the star's text
        // makes the gap.
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, label, &used);
        if (!star.isEmpty()) {
            p->setPen(kRed);
            p->drawText(QRectF(used.right(), used.bottom() - fm.height(), starWidth, fm.height()), Qt::AlignLeft, star);
        }
        if (manageable) drawChevron(*p, QRectF(inner.right() - arrow, inner.center().y() - arrow / 2, arrow, arrow), true, kGrey);
        p->restore();
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
        s.setHeight(int(kHeaderHeight * scale));
        return s;
    }

private:
    DataCenterGridModel *m_model;
};

Text *grey(const QString &text, int px)
{
    auto *l = new Text(text);
    l->setStyleSheet(QStringLiteral("font-size: %1px; color: #65798D;").arg(px));
    return l;
}

// Asks for one cell's new text. A TEXT field gets a box of several lines and other types a single
// line, and m_text hides the difference from text(). The dialog saves nothing itself:
// askCellValue() reads the text on acceptance and editCell() passes it to the controller.
class EditCellDialog : public KitDialog {
public:
    EditCellDialog(const DataCenterField &field, const QString &value)
        : KitDialog(KitIcons::Shape::FactCheck, 32, kBlue, TemplateText::fill(QStringLiteral("编辑 %1"), field.label()))
    {
        // The title contains the field's label, which is data. As plain text, any markup in it is
        // shown as typed and not rendered.
        titleLabel()->setTextFormat(Qt::PlainText);
        if (field.type() == QLatin1String("TEXT")) {
            auto *edit = new QPlainTextEdit(value);
            edit->setObjectName(QStringLiteral("dataCenterCellEditor"));
            edit->setFixedWidth(420);
            edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 16);
            m_text = [edit] { return edit->toPlainText(); };
            contentLayout()->addWidget(edit);
            focus = edit;
        } else {
            auto *edit = new QLineEdit(value);
            edit->setObjectName(QStringLiteral("dataCenterCellEditor"));
            edit->setFixedWidth(420);
            // accept() is virtual, so Enter here and the save button both run the override below,
            // with its number check.
            connect(edit, &QLineEdit::returnPressed, this, &QDialog::accept);
            m_text = [edit] { return edit->text(); };
            contentLayout()->addWidget(edit);
            focus = edit;
            if (field.type() == QLatin1String("NUMBER")) {
                edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                m_numberError = pagekit::text({}, 12, 400, Theme::Error, QStringLiteral("dataCenterCellError"));
                m_numberError->hide();
                // The error goes away at the next keystroke and comes back only if the text is
                // refused again. textEdited fires for the user's typing, not for text set by code.
                connect(edit, &QLineEdit::textEdited, m_numberError, &QWidget::hide);
                contentLayout()->addWidget(m_numberError);
            }
        }
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("dataCenterCellCancel")),
                &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *save = addButton(QStringLiteral("保存"), ButtonVariant::Filled, QStringLiteral("dataCenterCellSave"));
        // Enter already accepts through returnPressed. An auto-default button could be pressed by
        // the same key and accept a second time.
        save->setAutoDefault(false);
        connect(save, &QPushButton::clicked, this, &QDialog::accept);
        // Focus is asked for on a later turn of the event loop, once the constructor has returned.
        // The editor is also the timer's context, so the call is dropped if the editor has gone by
        // then.
        QTimer::singleShot(0, focus, [w = QPointer<QWidget>(focus)] {
            if (w) w->setFocus(Qt::OtherFocusReason);
        });
    }
    QString text() const { return m_text().trimmed(); }

    // A number field takes an empty text (which clears the cell) or a number under the shared
    // rule, so that the sheet never reads what was typed as another number.
    void accept() override
    {
        if (m_numberError && !text().isEmpty()) {
            // The parsed number serves only as a check. What the dialog returns is still the
            // trimmed text as typed.
            const UserAmount amount = readUserAmount(text(), AmountForm::Grouped);
            if (!amount.value) {
                m_numberError->setText(amountRefusalText(amount.refusal));
                m_numberError->show();
                return;
            }
        }
        KitDialog::accept();
    }

private:
    // Holds a plain pointer to the editor, so text() may be called only while the dialog and its
    // editor exist.
    std::function<QString()> m_text;
    QWidget *focus = nullptr;
    // Created for NUMBER fields alone. accept() takes a null here to mean that there is no number
    // rule to apply.
    Text *m_numberError = nullptr;
};

// Only asks the question. The archiving is done by editField() after confirmArchive() returns
// true.
class ArchiveFieldDialog : public KitDialog {
public:
    explicit ArchiveFieldDialog(const DataCenterField &field)
        : KitDialog(KitIcons::Shape::Shield, 32, kRed, QStringLiteral("删除字段？"))
    {
        auto *text = new Text(TemplateText::fill(
            QStringLiteral("字段“%1”会从智能总表和所有关联收集表中停用，历史操作日志仍会保留。"),
            field.name()));
        text->setObjectName(QStringLiteral("archiveFieldText"));
        text->setWordWrap(true);
        text->setMaximumWidth(440);
        contentLayout()->addWidget(text);
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("archiveFieldCancel")),
                &QPushButton::clicked, this, &QDialog::reject);
        connect(addButton(QStringLiteral("确认删除"), ButtonVariant::Danger, QStringLiteral("archiveFieldConfirm")),
                &QPushButton::clicked, this, &QDialog::accept);
    }
};

// The field is taken by value, so the coroutine's frame holds its own copy for as long as the
// dialog is open. A result that is not valid counts as no.
QCoro::Task<bool> confirmArchive(QWidget *context, DataCenterField field)
{
    auto *dialog = new ArchiveFieldDialog(field);
    const QVariant result = co_await ModalBarrier::showDialog(context, dialog, [](int code) {
        return QVariant(code == QDialog::Accepted);
    });
    co_return result.isValid() && result.toBool();
}

// Returns nothing when the dialog is not accepted, but an empty string when an emptied editor is
// accepted. Callers must keep the two apart, since the second clears the cell. The text is read
// inside the callback, which turns the dialog's code into the result.
QCoro::Task<std::optional<QString>> askCellValue(QWidget *context, DataCenterField field, QString value)
{
    auto *dialog = new EditCellDialog(field, value);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(context, dialog, [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(dialog->text()) : QVariant();
    });
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

} // namespace

// The grid's table: per-pixel scrolling, and the wheel rule for sideways scrolling.
class ExcelGridView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void wheelEvent(QWheelEvent *e) override
    {
        const QPoint pixels = e->pixelDelta();
        // A touchpad reports pixels, which are used as they are. A wheel reports angles of 120 per
        // notch, and each notch counts as 48 pixels.
        const QPointF delta = pixels.isNull() ? QPointF(e->angleDelta()) / 120.0 * 48.0 : QPointF(pixels);
        const bool shift = e->modifiers().testFlag(Qt::ShiftModifier);
        QScrollBar *v = verticalScrollBar();
        const std::optional<double> sideways =
            sidewaysWheelDelta(delta.x(), delta.y(), shift, true, v->maximum() - v->minimum());
        if (!sideways) {
            QTableView::wheelEvent(e);
            return;
        }
        QScrollBar *h = horizontalScrollBar();
        // A positive delta means a turn up or to the left, so it is subtracted. One notch up with
        // Shift held moves the grid 48 pixels to the left, stopping at the end of the range.
        h->setValue(std::clamp(int(std::lround(h->value() - *sideways)), h->minimum(), h->maximum()));
        e->accept();
    }
};

// Picks the colours for a row by its level in the tree. The arguments run row, header, accent,
// text, track. Rows of a type not listed, such as the RAW rows made by sheetPeriodRows(), get the
// neutral set at the end.
PeriodLevelStyle periodLevelStyle(const DataCenterPeriodRow &row)
{
    const QString &t = row.rowType();
    if (t == QLatin1String("YEAR")) return style(0xF2F6FA, 0xDDE8F2, 0x4B6F91, 0x2D4B66, 0xC8D8E6);
    if (t == QLatin1String("MONTH")) return style(0xF1F8F5, 0xDCEFE8, 0x2F806C, 0x245E50, 0xC7E1D8);
    if (t == QLatin1String("WEEK")) return style(0xFFF8EE, 0xFBE9CF, 0xC17A32, 0x76501F, 0xF0D8B8);
    if (t == QLatin1String("DAY")) return style(0xF2F8FA, 0xDDEFF3, 0x4C8596, 0x315E6C, 0xCBE1E8);
    if (t == QLatin1String("SHIFT")) {
        // The shift's case does not matter. A shift other than NIGHT, an empty one included, takes
        // the yellow set below.
        if (row.targetShift().toUpper() == QLatin1String("NIGHT"))
            return style(0xF8F5FC, 0xE8E0F3, 0x7561A6, 0x56467B, 0xD8CDE8);
        return style(0xFFFBF0, 0xFFF0C8, 0xB88920, 0x715918, 0xF0DDA8);
    }
    if (t == QLatin1String("TEAM")) return style(0xF8F4FA, 0xECE1F1, 0x80618F, 0x5E476A, 0xDDCEE5);
    return style(0xFAFCFB, 0xECEFED, 0x6F817A, 0x3D4C47, 0xD9E0DD);
}

int treeColumnWidth(int zoomPercent)
{
    return int(std::lround(230.0 * zoomPercent / 100.0));
}

// The stored width is clamped before the zoom is applied, so the limits hold at 100% and scale
// with it. A field of width 80 counts as 110 and is 165 wide at 150%.
int fieldColumnWidth(const DataCenterField &field, int zoomPercent)
{
    return int(std::lround(double(std::clamp<qint64>(field.width(), 110, 420)) * zoomPercent / 100.0));
}

// Gives one row type for both kinds of workspace. With a period table the controller's visible
// rows are used as they are. Otherwise each raw record of the master sheet is dressed as a flat,
// complete row, so that the model, delegate and search need no second path. No workspace or no
// sheet gives an empty list.
QList<DataCenterPeriodRow> sheetPeriodRows(const DataCenterController &controller)
{
    if (!controller.workspace) return {};
    if (controller.workspace->periodTable()) return controller.visiblePeriodRows();
    QList<DataCenterPeriodRow> rows;
    if (!controller.workspace->masterSheet()) return rows;
    for (const DataCenterRow &raw : controller.workspace->masterSheet()->rows()) {
        // The label falls back from the unit's name to the source form's name and then to the
        // business date, taking the first that is not empty.
        QString label = raw.orgUnitName();
        if (label.isEmpty()) label = raw.sourceFormName();
        if (label.isEmpty()) label = raw.businessDate();
        Json j = Json::object();
        // rawRowFor() reads the id back from the part after the last colon. Changing this form
        // without changing that function would make these rows read-only.
        j["key"] = (QStringLiteral("RAW:") + QString::number(raw.id())).toStdString();
        j["label"] = label.toStdString();
        j["subtitle"] = (raw.businessDate() + QStringLiteral(" · ") + raw.shift()).toStdString();
        j["rowType"] = "RAW";
        j["targetPeriod"] = "";
        j["targetDate"] = "";
        j["targetShift"] = "";
        if (raw.orgUnitId())
            j["targetOrgUnitId"] = *raw.orgUnitId();
        else
            j["targetOrgUnitId"] = nullptr;
        j["expected"] = 1;
        j["submitted"] = 1;
        j["completionPercent"] = 100;
        j["missingFields"] = Json::array();
        Json cells = Json::array();
        for (const DataCenterCell &c : raw.cells()) {
            Json cell = Json::object();
            cell["fieldId"] = c.fieldId();
            cell["value"] = c.value().toStdString();
            cell["targetValue"] = "";
            cell["targetCompletionPercent"] = nullptr;
            cell["targetStatus"] = "";
            cells.push_back(std::move(cell));
        }
        j["cells"] = std::move(cells);
        // Raw records have no tree: with depth 0 and nothing to expand, a click on the first
        // column does nothing.
        j["parentKey"] = "";
        j["depth"] = 0;
        j["expandable"] = false;
        rows.append(DataCenterPeriodRow::fromJson(j));
    }
    return rows;
}

// Looks through the same parts as searchText(), but builds no joined copy and stops at the first
// hit.
bool matchesSearch(const DataCenterPeriodRow &row, const QString &query)
{
    if (query.isEmpty()) return true;
    // The query is lower-case already: a text that is its own lower case needs no folding.
    const auto has = [&query](const QString &text) {
        return text.contains(query) || (!text.isLower() && text.toLower().contains(query));
    };
    if (has(row.key()) || has(row.label()) || has(row.subtitle())) return true;
    for (const QString &name : row.missingFields())
        if (has(name)) return true;
    for (const DataCenterPeriodCell &cell : row.cells())
        if (has(cell.value())) return true;
    return false;
}

QString searchText(const DataCenterPeriodRow &row)
{
    // Counts the parts and their separators beforehand, so that joining a row with many cells does
    // not keep growing the string.
    qsizetype size = row.key().size() + row.label().size() + row.subtitle().size() + 2;
    for (const QString &name : row.missingFields()) size += name.size() + 1;
    for (const DataCenterPeriodCell &cell : row.cells()) size += cell.value().size() + 1;
    QString text;
    text.reserve(size);
    const auto add = [&text](const QString &part) {
        // The line break keeps neighbouring parts apart. Cells holding 12 and 34 must not answer
        // to a search for 23.
        if (!text.isEmpty()) text.append(QLatin1Char('\n'));
        text.append(part);
    };
    text.append(row.key());
    text.append(QLatin1Char('\n'));
    text.append(row.label());
    add(row.subtitle());
    for (const QString &name : row.missingFields()) add(name);
    for (const DataCenterPeriodCell &cell : row.cells()) add(cell.value());
    // Moving the string lets toLower work on this buffer where it can, in place of making another
    // copy.
    return std::move(text).toLower();
}

// One background job and its result. The worker's lambda and the workspace each hold a share, so
// either may let go first. The mutex guards `done` and `texts`, and once `done` is set the texts
// no longer change.
struct ExcelWorkspace::SearchTexts {
    // Starts making the texts of `rows` on the worker thread.
    // A job that a newer one of the same workspace has replaced before it began skips its work.
    static std::shared_ptr<SearchTexts> start(QList<DataCenterPeriodRow> rows,
                                              const std::shared_ptr<std::atomic<quint64>> &latest)
    {
        auto job = std::make_shared<SearchTexts>();
        // Raises the workspace's counter and remembers the new number. If three changes take it
        // from 4 to 7, the jobs numbered 5 and 6 that are still queued see 7 and do nothing. The
        // test is made once, at the start, so a job already under way runs to its end.
        const quint64 generation = ++*latest;
        searchPool().start([job, latest, generation, rows = std::move(rows)] {
            QStringList texts;
            if (latest->load() == generation) {
                texts.reserve(rows.size());
                for (const DataCenterPeriodRow &row : rows) texts << searchText(row);
            }
            const std::lock_guard lock(job->mutex);
            job->texts = std::move(texts);
            // Set for a skipped job too, with an empty list, so that a caller waiting on it cannot
            // hang.
            job->done = true;
            job->ready.notify_all();
        });
        return job;
    }

    // Blocks the calling thread until the worker has finished. The condition is tested before
    // sleeping, so a job that ended earlier returns at once. The reference stays good only while
    // the caller holds the job.
    const QStringList &wait()
    {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return done; });
        return texts;
    }

    // One thread of its own: the global pool may be busy with long jobs of the controller.
    static QThreadPool &searchPool()
    {
        static QThreadPool pool;
        // The initialiser of a local static runs once, even with several callers, so the limit is
        // in place before the first job is queued. With one thread, jobs also run one at a time.
        static const bool single = [] {
            pool.setMaxThreadCount(1);
            return true;
        }();
        Q_UNUSED(single);
        return pool;
    }

    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    QStringList texts;
};

// Finds the stored record behind a displayed row: "RAW:42" gives id 42. Rows of another type, keys
// without a number at the end and ids not in the sheet give null. The pointer leads into the
// sheet's records and must not outlive them.
const DataCenterRow *rawRowFor(const DataCenterPeriodRow &row, const DataCenterSheet &sheet)
{
    if (row.rowType() != QLatin1String("RAW")) return nullptr;
    const QString &key = row.key();
    bool ok = false;
    const qint64 id = key.mid(key.lastIndexOf(QLatin1Char(':')) + 1).toLongLong(&ok);
    if (!ok) return nullptr;
    for (const DataCenterRow &raw : sheet.rows())
        if (raw.id() == id) return &raw;
    return nullptr;
}

// A cell can be edited only if it maps to one stored record, so summaries and period levels are
// out, as are formulas. The search for the record comes last because it walks the sheet's rows,
// and the delegate asks this for the cells it paints.
bool cellEditable(const DataCenterPeriodRow &row, const DataCenterField &field, const DataCenterSheet &sheet)
{
    return sheet.editable() && !field.isFormula() && !row.isSummary() && rawRowFor(row, sheet);
}

// Works out the length, colour and caption of the bar under a value. The length is clamped but the
// caption is not: a LIMIT field at 130% shows a full red bar with 130% in words. At exactly 100%
// it is still blue. A missing percentage counts as 0.
TargetBar targetBar(const DataCenterPeriodCell &cell, const DataCenterField &field)
{
    TargetBar bar;
    const qint64 percent = cell.targetCompletionPercent().value_or(0);
    bar.value = std::clamp<qint64>(percent, 0, 100) / 100.0;
    // Until the target is approved, the bar keeps its length but turns amber, and the caption asks
    // for the target in place of quoting one.
    if (cell.targetStatus() != QLatin1String("APPROVED")) {
        bar.colour = kAmber;
        bar.caption = QStringLiteral("年度/周期目标待填写或审批");
        return bar;
    }
    const QString &mode = field.targetMode();
    bar.colour = mode == QLatin1String("LIMIT") && percent > 100 ? kRed : kBlue;
    const QString p = QString::number(percent);
    if (mode == QLatin1String("LIMIT"))
        bar.caption = TemplateText::fill(QStringLiteral("已用 %1% · 上限 %2"), p, cell.targetValue());
    else if (mode == QLatin1String("RANGE"))
        bar.caption = TemplateText::fill(QStringLiteral("接近度 %1% · 标准 %2"), p, cell.targetValue());
    else
        bar.caption = TemplateText::fill(QStringLiteral("完成 %1% · 目标 %2"), p, cell.targetValue());
    return bar;
}

// Decides whether a wheel turn scrolls sideways, and returns nothing when it should scroll up and
// down. Real sideways movement wins. Otherwise the vertical movement is turned sideways if Shift
// is held or there is nothing to scroll vertically. With dx 0 and dy 48, Shift gives 48, while no
// Shift and a vertical range of 300 gives nothing.
std::optional<double> sidewaysWheelDelta(double dx, double dy, bool shift, bool verticalLaidOut, int verticalExtent)
{
    if (std::abs(dx) >= 0.5) return dx;
    if (shift || !verticalLaidOut || verticalExtent == 0) return dy;
    return std::nullopt;
}

DataCenterGridModel::DataCenterGridModel(QObject *parent) : QAbstractTableModel(parent) {}

// Freeing a large sheet can take long enough to be felt, so the model's shares are handed to the
// pool here as they are in reset().
DataCenterGridModel::~DataCenterGridModel()
{
    releaseOnPool(std::make_pair(std::move(m_sheet), std::move(m_rows)));
}

void DataCenterGridModel::reset(std::optional<DataCenterSheet> sheet, QList<DataCenterPeriodRow> rows,
                                QStringList expandedKeys)
{
    // The sheet and the rows change together inside one reset, so the view never sees columns of
    // one sheet with rows of another. Pointers obtained earlier from periodRow(), field() or
    // sheet() are not valid after this call.
    beginResetModel();
    // The last holder of a replaced sheet frees it: not on the UI thread.
    releaseOnPool(std::make_pair(std::exchange(m_sheet, std::move(sheet)), std::exchange(m_rows, std::move(rows))));
    m_expanded = QSet<QString>(expandedKeys.cbegin(), expandedKeys.cend());
    endResetModel();
}

int DataCenterGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_sheet) return 0;
    // At least one row as long as there is a sheet, to carry the message that nothing matches.
    // Code that walks the rows must therefore expect periodRow() to return null.
    return std::max<int>(1, int(m_rows.size()));
}

int DataCenterGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_sheet) return 0;
    return 1 + int(m_sheet->fields().size());
}

const DataCenterPeriodRow *DataCenterGridModel::periodRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

const DataCenterField *DataCenterGridModel::field(int column) const
{
    // Column 0 is the tree, so column 1 is the sheet's first field. Callers rely on the null for
    // column 0 to tell the tree column from a field.
    if (!m_sheet || column < 1 || column > m_sheet->fields().size()) return nullptr;
    return &m_sheet->fields().at(column - 1);
}

const DataCenterController::RefusedCell *DataCenterGridModel::refusedAt(const DataCenterPeriodRow &row,
                                                                      const DataCenterField &field) const
{
    // Leaves early in the usual case, because the delegate asks this for each field cell it paints
    // and the lookup below walks the sheet's records.
    if (m_refused.isEmpty() || !m_sheet) return nullptr;
    const DataCenterRow *raw = rawRowFor(row, *m_sheet);
    if (!raw) return nullptr;
    for (const DataCenterController::RefusedCell &refused : m_refused) {
        if (refused.fieldId != field.id()) continue;
        // A refused edit that carries a row key is matched by that key alone. The record's id is
        // compared only when the key is empty.
        if (!refused.rowKey.isEmpty() ? refused.rowKey == raw->key() : refused.rowId == raw->id()) return &refused;
    }
    return nullptr;
}

QString DataCenterGridModel::refusedWords(const DataCenterController::RefusedCell &refused)
{
    return TranslationRuntime::translateActive(
        TemplateText::fill(QStringLiteral("未保存的值：%1 · 当前值：%2"), refused.value, refused.storedValue));
}

QVariant DataCenterGridModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ToolTipRole && checkIndex(index, CheckIndexOption::IndexIsValid)) {
        const DataCenterPeriodRow *row = periodRow(index.row());
        const DataCenterField *f = field(index.column());
        const DataCenterController::RefusedCell *refused = row && f ? refusedAt(*row, *f) : nullptr;
        return refused ? QVariant(refusedWords(*refused)) : QVariant();
    }
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) return {};
    const DataCenterPeriodRow *row = periodRow(index.row());
    // The message is translated when it is read, not stored, so a repaint after a language change
    // picks up the new words.
    if (!row) return index.column() == 0 ? QVariant(TranslationRuntime::translateActive(QStringLiteral("当前筛选范围没有记录"))) : QVariant();
    if (index.column() == 0) return row->label();
    const DataCenterField *f = field(index.column());
    const DataCenterPeriodCell *cell = f ? row->cellFor(f->id()) : nullptr;
    return cell ? cell->value() : QString();
}

QVariant DataCenterGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section == 0) return TranslationRuntime::translateActive(QStringLiteral("统计范围（点击逐级展开）"));
    const DataCenterField *f = field(section);
    return f ? QVariant(f->label()) : QVariant();
}

Qt::ItemFlags DataCenterGridModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    // Enabled is enough for clicks and for the arrow keys to set a current cell. The selectable
    // and editable flags are left out because a cell is changed through a dialog, not in place.
    return Qt::ItemIsEnabled;
}

ExcelWorkspace::~ExcelWorkspace()
{
    // A job that is still running holds its own share, so letting go here does not pull the texts
    // from under it.
    releaseOnPool(std::make_pair(std::move(m_rows), std::move(m_searchTexts)));
}

ExcelWorkspace::ExcelWorkspace(DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_model(new DataCenterGridModel(this))
{
    setObjectName(QStringLiteral("dataCenterExcelBody"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("dataCenterExcelToolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setStyleSheet(QStringLiteral("#dataCenterExcelToolbar { background: white; }"));
    auto *lines = new QVBoxLayout(toolbar);
    lines->setContentsMargins(18, 10, 18, 10);
    lines->setSpacing(8);

    m_treeLine = new QWidget;
    auto *first = new QHBoxLayout(m_treeLine);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(8);
    m_summary = new MixedText;
    m_summary->setObjectName(QStringLiteral("dataCenterSummaryLabel"));
    m_summary->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 900; color: #13263A;"));
    first->addWidget(m_summary);
    auto *expand = new QPushButton;
    TranslatedProperty::bind(expand, "text", QStringLiteral("展开当前日期"));
    expand->setObjectName(QStringLiteral("dataCenterExpandDate"));
    expand->setStyleSheet(kTextButton);
    connect(expand, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->expandSelectedDatePath();
    });
    auto *collapse = new QPushButton;
    TranslatedProperty::bind(collapse, "text", QStringLiteral("收起全部"));
    collapse->setObjectName(QStringLiteral("dataCenterCollapseAll"));
    collapse->setStyleSheet(kTextButton);
    connect(collapse, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->collapseAllRows();
    });
    first->addWidget(expand);
    first->addWidget(collapse);
    first->addStretch(1);
    m_zoomOut = new QToolButton;
    m_zoomOut->setObjectName(QStringLiteral("dataCenterZoomOut"));
    m_zoomOut->setText(QStringLiteral("−"));
    Tooltip::set(m_zoomOut, QStringLiteral("缩小 Excel"));
    m_zoomText = new QLabel;
    m_zoomText->setObjectName(QStringLiteral("dataCenterZoomText"));
    m_zoomIn = new QToolButton;
    m_zoomIn->setObjectName(QStringLiteral("dataCenterZoomIn"));
    m_zoomIn->setText(QStringLiteral("+"));
    Tooltip::set(m_zoomIn, QStringLiteral("放大 Excel"));
    for (QToolButton *b : {m_zoomOut, m_zoomIn}) {
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("QToolButton { font-size: 15px; font-weight: 700; color: #13263A; padding: 0 6px; }"
                                        "QToolButton:disabled { color: #B8C4CE; }"));
    }
    connect(m_zoomOut, &QToolButton::clicked, this, [this] {
        // A failed zoom save leaves the zoom as it is and shows nothing.
        if (m_controller && m_controller->workspace)
            startDetached(m_controller->saveExcelZoom(int(m_controller->workspace->excelZoomPercent()) - kZoomStep));
    });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] {
        if (m_controller && m_controller->workspace)
            startDetached(m_controller->saveExcelZoom(int(m_controller->workspace->excelZoomPercent()) + kZoomStep));
    });
    first->addWidget(m_zoomOut);
    first->addWidget(m_zoomText);
    first->addWidget(m_zoomIn);
    lines->addWidget(m_treeLine);

    auto *second = new QHBoxLayout;
    second->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("dataCenterSearch"));
    m_search->setFixedWidth(290);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { padding: 3px 6px; font-size: 12px; min-height: 0; }"));
    TranslatedProperty::bind(m_search, "placeholderText", QStringLiteral("搜索当前智能总表"));
    m_search->addAction(KitIcons::icon(KitIcons::Shape::Search, 16, kGrey), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Folded to lower case to match the prepared texts. Passing false below keeps the rows and
        // texts already held, so typing only filters them again.
        m_query = text.trimmed().toLower();
        rebuild(false);
    });
    second->addWidget(m_search);
    m_addRow = new QPushButton;
    TranslatedProperty::bind(m_addRow, "text", QStringLiteral("添加记录"));
    m_addRow->setObjectName(QStringLiteral("dataCenterAddRow"));
    m_addRow->setStyleSheet(QStringLiteral("QPushButton { background: #2479F2; color: white; border: none; border-radius: 8px; padding: 5px 14px; font-size: 12px; font-weight: 700; min-height: 0; }"));
    m_addRow->setIcon(AppIcons::icon(AppIcons::Shape::Edit, 14, Qt::white));
    connect(m_addRow, &QPushButton::clicked, this, &ExcelWorkspace::addRow);
    second->addWidget(m_addRow);
    m_addField = new QPushButton;
    TranslatedProperty::bind(m_addField, "text", QStringLiteral("添加字段"));
    m_addField->setObjectName(QStringLiteral("dataCenterAddField"));
    m_addField->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #2479F2; border: 1px solid #2479F2; border-radius: 8px; padding: 4px 14px; font-size: 12px; font-weight: 700; min-height: 0; }"));
    // No field means a new one. A click on a column header passes the existing field to the same
    // method.
    connect(m_addField, &QPushButton::clicked, this, [this] { editField(std::nullopt); });
    second->addWidget(m_addField);
    second->addStretch(1);
    m_count = new Text;
    m_count->setObjectName(QStringLiteral("dataCenterRowCount"));
    m_count->setStyleSheet(QStringLiteral("font-size: 11px; color: #65798D;"));
    second->addWidget(m_count);
    auto *swap = grey(QStringLiteral("⇆"), 14);
    Tooltip::set(swap, QStringLiteral("支持鼠标滚轮、Shift+滚轮和底部滚动条横向查看全部字段"));
    second->addWidget(swap);
    lines->addLayout(second);
    layout->addWidget(toolbar);

    auto *gridArea = new QWidget;
    auto *gridMargins = new QVBoxLayout(gridArea);
    gridMargins->setContentsMargins(18, 12, 18, 16);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("dataCenterGridBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#dataCenterGridBox { background: white; border: 1px solid #BCC7C3; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->setSpacing(0);
    // A second horizontal bar above the grid, so that sideways scrolling is within reach at the
    // top. It mirrors the view's own bar, which is hidden below but still holds the real range and
    // position.
    m_topBar = new QScrollBar(Qt::Horizontal);
    m_topBar->setObjectName(QStringLiteral("data-center-horizontal-scrollbar"));
    m_topBar->setFixedHeight(15);
    boxLayout->addWidget(m_topBar);
    m_view = new ExcelGridView;
    m_view->setObjectName(QStringLiteral("data-center-grid-content"));
    m_view->setModel(m_model);
    auto *header = new FieldHeaderView(m_model, m_view);
    m_view->setHorizontalHeader(header);
    // The view does not take ownership of a delegate, so it is given the view as its parent.
    // applyZoom() casts the delegate and the header back to these two classes, so neither may be
    // replaced by another type.
    m_view->setItemDelegate(new GridDelegate(m_model, m_view));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->verticalScrollBar()->setObjectName(QStringLiteral("data-center-vertical-scrollbar"));
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the grid; the arrows choose a cell.
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setGridStyle(Qt::SolidLine);
    m_view->setStyleSheet(QStringLiteral("QTableView { gridline-color: #D6DEDB; background: white; }"));
    boxLayout->addWidget(m_view, 1);
    gridMargins->addWidget(box);
    layout->addWidget(gridArea, 1);

    QScrollBar *inner = m_view->horizontalScrollBar();
    // The two bars drive each other. This does not loop, because a scroll bar emits valueChanged
    // only when its value really changes.
    connect(inner, &QScrollBar::rangeChanged, m_topBar, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, m_topBar, &QScrollBar::setValue);
    connect(m_topBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(m_view, &QTableView::clicked, this, &ExcelWorkspace::activate);
    // From the keyboard: the arrows choose a cell, Enter or Space acts as a tap on it.
    CardActionKeys::activateWithKeys(m_view, [this](const QModelIndex &index) { activate(index); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        const DataCenterField *field = m_model->field(section);
        const DataCenterSheet *sheet = m_model->sheet();
        // The tree column has no field, so a click on its title does nothing. The field is passed
        // as a copy, since the sheet it comes from may be replaced while the dialog is open.
        if (field && sheet && sheet->structureManageable()) editField(*field);
    });

    if (controller) connect(controller, &DataCenterController::changed, this, [this] { rebuild(); });
    // Fills the grid at once from what the controller holds now. There are no rows or texts yet,
    // so this first run always makes them if the workspace has a sheet.
    rebuild();
}

QTableView *ExcelWorkspace::grid() const
{
    return m_view;
}

// Sets row and header heights and the painting scale, but not the column widths, which need the
// sheet's fields and are set by rebuild() right after.
void ExcelWorkspace::applyZoom(int percent)
{
    m_zoom = percent;
    const double scale = percent / 100.0;
    static_cast<GridDelegate *>(m_view->itemDelegate())->scale = scale;
    static_cast<FieldHeaderView *>(m_view->horizontalHeader())->scale = scale;
    m_view->verticalHeader()->setDefaultSectionSize(int(std::lround(kRowHeight * scale)));
    m_view->horizontalHeader()->setFixedHeight(int(std::lround(kHeaderHeight * scale)));
    // The scale is a plain field on the delegate and the header, so both areas are told to
    // repaint.
    m_view->viewport()->update();
    m_view->horizontalHeader()->viewport()->update();
}

// Brings the toolbar and the grid in line with the controller. The row data is made again only
// when needed, while the filter, the model reset and the column widths run each time. The model is
// emptied and refilled, so the scroll position and the current cell are noted before and put back
// after.
void ExcelWorkspace::rebuild(bool rowsChanged)
{
    if (!m_controller) return;
    const DataCenterController &c = *m_controller;
    if (!c.workspace || !c.workspace->masterSheet()) return; // the frame replaces this body then
    const DataCenterWorkspace &ws = *c.workspace;
    const DataCenterSheet &sheet = *ws.masterSheet();
    // A stored zoom outside the range is laid out at the nearest end. Clamping before the
    // conversion also keeps a very large value from overflowing the int.
    const int zoom = int(std::clamp<qint64>(ws.excelZoomPercent(), kMinZoom, kMaxZoom));

    // This line holds the summary, the expand and collapse buttons and the zoom controls, so they
    // appear and disappear together.
    m_treeLine->setVisible(ws.periodTable().has_value());
    if (ws.periodTable()) {
        // The backend's label is data; the client's own stand-in for a missing one is read in
        // the display language.
        const QString label = ws.periodTable()->summaryLabel();
        static const QString standIn = QStringLiteral("当前范围汇总");
        m_summary->setPieces({label == standIn ? MixedText::ui(standIn) : MixedText::raw(label)});
    }
    m_zoomText->setText(QString::number(ws.excelZoomPercent()) + QStringLiteral("%"));
    m_zoomOut->setEnabled(ws.excelZoomPercent() > kMinZoom);
    m_zoomIn->setEnabled(ws.excelZoomPercent() < kMaxZoom);
    const std::optional<DataCenterScope> scope = c.selectedScope();
    // A new record is not offered while the scope covers everything. With no scope selected, the
    // sheet's own editable flag decides.
    m_addRow->setVisible(sheet.editable() && (!scope || !scope->allScope()));
    m_addField->setVisible(sheet.structureManageable());

    if (rowsChanged || m_rows.isEmpty() || !m_searchTexts) {
        // The replaced rows and texts may be the last shares of a whole table: freed on the pool.
        releaseOnPool(std::make_pair(std::exchange(m_rows, sheetPeriodRows(c)), std::move(m_searchTexts)));
        // The list is implicitly shared, so passing it to the worker does not copy the records. If
        // the rows change later, the worker still reads the list it was given.
        m_searchTexts = SearchTexts::start(m_rows, m_searchGeneration);
    }
    const QList<DataCenterPeriodRow> &all = m_rows;
    m_count->setText(TemplateText::fill(QStringLiteral("%1 行 × %2 个字段"), all.size(), sheet.fields().size()));
    QList<DataCenterPeriodRow> shown;
    if (m_query.isEmpty()) {
        // Without a query the texts are not needed, so the grid is shown without waiting for the
        // worker.
        shown = all;
    } else {
        const QStringList &texts = m_searchTexts->wait();
        // Text i belongs to row i, so both lists must come from the same set of rows. The second
        // bound keeps the loop inside the shorter list.
        for (qsizetype i = 0; i < all.size() && i < texts.size(); ++i)
            if (texts.at(i).contains(m_query)) shown.append(all.at(i));
    }

    // Keep the scroll positions and the current cell (its row by key, its field) across the reset.
    const int h = m_view->horizontalScrollBar()->value();
    const int v = m_view->verticalScrollBar()->value();
    const QModelIndex was = m_view->currentIndex();
    // The key and the field's id are copied out here because the pointers do not survive the
    // reset. Row and column numbers would not do, as filtering, expanding or a moved field can
    // shift them.
    const DataCenterPeriodRow *wasRow = was.isValid() ? m_model->periodRow(was.row()) : nullptr;
    const QString currentKey = wasRow ? wasRow->key() : QString();
    const DataCenterField *wasField = was.isValid() ? m_model->field(was.column()) : nullptr;
    const std::optional<qint64> currentField = wasField ? std::optional<qint64>(wasField->id()) : std::nullopt;
    const int currentColumn = was.isValid() ? was.column() : -1;
    m_model->setRefused(c.refusedCells);
    m_model->reset(sheet, std::move(shown), c.expandedKeys);
    applyZoom(zoom);
    m_view->setColumnWidth(0, treeColumnWidth(zoom));
    for (int i = 0; i < sheet.fields().size(); ++i)
        m_view->setColumnWidth(i + 1, fieldColumnWidth(sheet.fields().at(i), zoom));
    // Done after the heights and widths are set, since a scroll bar cuts a value down to the range
    // it has at that moment. If the sheet has become smaller, the grid ends up at the nearest
    // position left.
    m_view->horizontalScrollBar()->setValue(h);
    m_view->verticalScrollBar()->setValue(v);
    if (!currentKey.isEmpty()) {
        // The tree column stays 0, and a field is looked up by id: if it moved from column 3 to
        // column 5, the current cell moves with it. If the field is gone, the column stays -1 and
        // the loop over the rows does not run.
        int column = currentColumn == 0 ? 0 : -1;
        for (int i = 1; currentField && i < m_model->columnCount(); ++i)
            if (const DataCenterField *field = m_model->field(i); field && field->id() == *currentField) column = i;
        for (int r = 0; column >= 0 && r < m_model->rowCount(); ++r) {
            const DataCenterPeriodRow *row = m_model->periodRow(r);
            if (!row || row->key() != currentKey) continue;
            const QModelIndex index = m_model->index(r, column);
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            // The row the user works on stays in view (an expanded row grows below it).
            if (m_view->hasFocus()) m_view->scrollTo(index);
            break;
        }
    }
}

// The one way in for clicks and for Enter or Space. The tree column opens or closes a level, and a
// field cell leads to the conflict dialog if an edit of it was refused, or else to the editor. The
// message row and cells that cannot be edited are ignored.
void ExcelWorkspace::activate(const QModelIndex &index)
{
    if (!m_controller || !index.isValid()) return;
    const DataCenterPeriodRow *row = m_model->periodRow(index.row());
    if (!row) return;
    if (index.column() == 0) {
        // The controller keeps its own failures in its state.
        if (row->expandable()) startDetached(m_controller->drillTo(*row));
        return;
    }
    const DataCenterField *field = m_model->field(index.column());
    const DataCenterSheet *sheet = m_model->sheet();
    if (!field || !sheet || !cellEditable(*row, *field, *sheet)) return;
    const DataCenterRow *raw = rawRowFor(*row, *sheet);
    if (!raw) return;
    if (const DataCenterController::RefusedCell *refused = m_model->refusedAt(*row, *field)) {
        // A refused value has to be settled first. Opening the plain editor here would show the
        // stored value and hide the one the user typed.
        resolveRefused(*refused);
        return;
    }
    const DataCenterPeriodCell *cell = row->cellFor(field->id());
    // The record and the field are passed on as copies, because the model may be reset while the
    // dialog is open.
    editCell(*raw, *field, cell ? cell->value() : QString());
}

void ExcelWorkspace::resolveRefused(DataCenterController::RefusedCell refused)
{
    // A refused edit is overwritten only when the user says so here; a retry never does.
    startDetached([](QPointer<ExcelWorkspace> self, DataCenterController::RefusedCell refused) -> QCoro::Task<> {
        auto *dialog = new PromptDialog(QStringLiteral("单元格未保存"));
        dialog->setObjectName(QStringLiteral("dataCenterRefusedCellDialog"));
        dialog->addText(QStringLiteral("其他人已先修改此单元格。覆盖会用您的值替换当前值。"));
        dialog->addText({MixedText::ui(QStringLiteral("未保存的值：")), MixedText::raw(refused.value),
                         MixedText::ui(QStringLiteral(" · 当前值：")), MixedText::raw(refused.storedValue)});
        dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("dataCenterRefusedCancel"), 0);
        dialog->addButton(QStringLiteral("放弃我的值"), ButtonVariant::Text, QStringLiteral("dataCenterRefusedDiscard"), 1);
        dialog->addButton(QStringLiteral("用我的值覆盖"), ButtonVariant::Filled, QStringLiteral("dataCenterRefusedOverwrite"), 2);
        QCoro::Task<int> asked = PromptDialog::present(self, dialog);
        const int answer = co_await std::move(asked);
        // The workspace or its controller may have gone while the dialog was open, so both are
        // tested before use. The numbers match the buttons above: 0 leaves the refused value as it
        // is, 1 drops it, 2 writes it over the stored one.
        if (!self || !self->m_controller || answer == 0) co_return;
        if (answer == 1) {
            // Dropping the value saves nothing, so no saved or failed message follows.
            co_await self->m_controller->discardRefusedCell(refused);
            co_return;
        }
        const bool ok = co_await self->m_controller->overwriteRefusedCell(refused);
        if (self) self->showOperation(ok);
    }(QPointer<ExcelWorkspace>(this), std::move(refused)));
}

// Asks for the new text, saves it and reports the outcome. The lambda captures nothing and takes
// its data as parameters: a coroutine keeps its parameters in its own frame, while captures would
// die with the temporary lambda at the first wait.
void ExcelWorkspace::editCell(DataCenterRow row, DataCenterField field, QString value)
{
    // Each action reports its own outcome; failures end in the controller's message.
    startDetached([](QPointer<ExcelWorkspace> self, DataCenterRow row, DataCenterField field,
                     QString value) -> QCoro::Task<> {
        const std::optional<QString> text = co_await askCellValue(self, field, value);
        // Only a cancelled dialog stops here. An empty text is a real answer and goes on to be
        // saved.
        if (!self || !text || !self->m_controller) co_return;
        const bool ok = co_await self->m_controller->saveCell(row, field, *text);
        if (self) self->showOperation(ok);
    }(QPointer<ExcelWorkspace>(this), std::move(row), std::move(field), std::move(value)));
}

void ExcelWorkspace::addRow()
{
    if (!m_controller) return;
    startDetached([](QPointer<ExcelWorkspace> self) -> QCoro::Task<> {
        const bool ok = co_await self->m_controller->createRow();
        // The page may be closed while the request runs, so the pointer is tested again before a
        // message is shown on it.
        if (self) self->showOperation(ok);
    }(QPointer<ExcelWorkspace>(this)));
}

// Opens the field dialog for a new or an existing field, then archives or saves according to what
// comes back. The dialog gets a copy of the workspace, so a change in the controller meanwhile
// does not alter what it works on.
void ExcelWorkspace::editField(std::optional<DataCenterField> field)
{
    if (!m_controller || !m_controller->workspace) return;
    // Each action reports its own outcome; failures end in the controller's message.
    startDetached([](QPointer<ExcelWorkspace> self, DataCenterWorkspace workspace,
                     std::optional<DataCenterField> field) -> QCoro::Task<> {
        const std::optional<FieldDialogValue> value = co_await showFieldDialog(self, std::move(workspace), field);
        if (!self || !value || !self->m_controller) co_return;
        bool ok = false;
        // Archiving needs an existing field and a second confirmation. Saying no there ends the
        // action without saving anything else from the dialog.
        if (value->archive && field) {
            const bool confirmed = co_await confirmArchive(self, *field);
            if (!self || !confirmed || !self->m_controller) co_return;
            ok = co_await self->m_controller->archiveField(*field);
        } else {
            DataCenterFieldDraft draft = value->draft;
            // Identity comes from the field that was opened, not from the dialog: an existing
            // field keeps its id and key, and a new one goes out with no id and an empty key.
            draft.id = field ? std::optional<qint64>(field->id()) : std::nullopt;
            draft.key = field ? field->key() : QString();
            ok = co_await self->m_controller->saveField(draft);
        }
        if (self) self->showOperation(ok);
    }(QPointer<ExcelWorkspace>(this), *m_controller->workspace, std::move(field)));
}

// Prefers the controller's own message and uses a general one when there is none. The colour
// follows `ok` alone, so a message that comes with a failure is shown in red. It should be called
// right after the awaited action, before another one can change the message.
void ExcelWorkspace::showOperation(bool ok)
{
    QString text = m_controller && m_controller->message ? *m_controller->message : QString();
    if (text.isEmpty()) text = ok ? QStringLiteral("已保存") : QStringLiteral("保存失败");
    SnackBar *bar = SnackBar::showMessage(this, text);
    if (bar) bar->setBackgroundColour(ok ? kDoneBar : kRed);
}

} // namespace tavik::detail
