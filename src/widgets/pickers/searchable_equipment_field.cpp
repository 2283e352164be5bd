/*
 * Shows the selected equipment, or a hint when there is none, and lets the user choose another
 * through a picker. The list and the selected id are the state; refresh() derives the visible page
 * and texts from them. A click or key starts openPicker(), which waits for the answer and hands it
 * to the callback. The selection changes only when the owner then calls setSelectedId(), so an
 * owner that ignores the callback leaves the field as it was.
 */
#include "widgets/pickers/searchable_equipment_field.h"

#include "core/async/async.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/pickers/equipment_picker.h"
#include "widgets/pickers/picker_icons.h"
#include "widgets/theme.h"
#include "widgets/window_layer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavik {

namespace {

constexpr int CornerRadius = 12;
const QColor Grey(0x76, 0x83, 0x95);

} // namespace

SearchableEquipmentField::SearchableEquipmentField(QList<EquipmentSummary> equipment,
                                                   std::optional<qint64> selectedId, std::optional<qint64> siteId,
                                                   QString label, QString emptyLabel, OnChanged onChanged,
                                                   QWidget *parent)
    : QWidget(parent), m_equipment(std::move(equipment)), m_selectedId(selectedId), m_siteId(siteId),
      m_emptyLabel(std::move(emptyLabel)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("searchableEquipmentField"));
    // Focus by Tab as well as by click: the keys that open the picker and the focus border both
    // depend on it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Named by its label, like a field.
    if (!label.isEmpty()) TranslatedProperty::bind(this, "accessibleName", label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto *leading = new QLabel(this);
    leading->setPixmap(PickerIcons::pixmap(PickerIcons::Shape::Machine, 22, QColor(Theme::Muted)));
    row->addWidget(leading);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_label = new Text(label, this);
    m_label->setObjectName(QStringLiteral("equipmentFieldLabel"));
    column->addWidget(m_label);

    m_content = new QStackedWidget(this);
    m_empty = new Text(m_emptyLabel, this);
    m_empty->setObjectName(QStringLiteral("equipmentFieldEmpty"));
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(Grey.name()));
    Theme::setTextSize(m_empty, 15);
    ElideFilter::install(m_empty);
    auto *chosen = new QWidget(this);
    auto *lines = new QVBoxLayout(chosen);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    m_title = new RawText(chosen);
    m_title->setObjectName(QStringLiteral("equipmentFieldTitle"));
    Theme::setTextSize(m_title, 15);
    ElideFilter::install(m_title);
    m_location = new RawText(chosen);
    m_location->setObjectName(QStringLiteral("equipmentFieldLocation"));
    m_location->setStyleSheet(QStringLiteral("color: %1;").arg(Grey.name()));
    Theme::setTextSize(m_location, 12);
    ElideFilter::install(m_location);
    lines->addWidget(m_title);
    lines->addWidget(m_location);
    // The order fixes the page numbers refresh() uses: 0 is the hint, 1 the title with its
    // location.
    m_content->addWidget(m_empty);
    m_content->addWidget(chosen);
    column->addWidget(m_content);
    row->addLayout(column, 1);

    auto *trailing = new QLabel(this);
    trailing->setPixmap(KitIcons::pixmap(KitIcons::Shape::Search, 22, QColor(Theme::Muted)));
    row->addWidget(trailing);

    // Presses on the labels must reach the field itself, which handles press and release. The
    // search includes nested children, but only those that exist by now, so a child added later
    // needs the attribute too.
    for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
}

// The selected id survives a list that lacks it: the field shows the hint, and shows the equipment
// again once a later list contains it.
void SearchableEquipmentField::setEquipment(const QList<EquipmentSummary> &equipment)
{
    m_equipment = equipment;
    refresh();
}

void SearchableEquipmentField::setSelectedId(std::optional<qint64> selectedId)
{
    m_selectedId = selectedId;
    refresh();
}

// Nothing visible depends on the site. It is read by offeredEquipment() when a picker opens, so no
// refresh is needed.
void SearchableEquipmentField::setSiteId(std::optional<qint64> siteId)
{
    m_siteId = siteId;
}

void SearchableEquipmentField::setLabel(const QString &label)
{
    m_label->setText(label);
}

// The text is also kept as a member because openPicker() passes it to the picker.
void SearchableEquipmentField::setEmptyLabel(const QString &emptyLabel)
{
    m_emptyLabel = emptyLabel;
    m_empty->setText(emptyLabel);
}

// No selected id and an id absent from the list give the same empty result, so refresh() shows the
// hint for both.
std::optional<EquipmentSummary> SearchableEquipmentField::selectedEquipment() const
{
    if (!m_selectedId) return std::nullopt;
    for (const EquipmentSummary &item : m_equipment) {
        if (item.id == *m_selectedId) return item;
    }
    return std::nullopt;
}

QList<EquipmentSummary> SearchableEquipmentField::offeredEquipment() const
{
    if (!m_siteId) return m_equipment;
    QList<EquipmentSummary> offered;
    for (const EquipmentSummary &item : m_equipment) {
        // With site 3, items of site 3 and items without a site pass, and an item of site 5 is
        // left out unless it is the selected one. The order of the list is kept.
        if (!item.siteId || *item.siteId == *m_siteId || (m_selectedId && item.id == *m_selectedId))
            offered.append(item);
    }
    return offered;
}

void SearchableEquipmentField::refresh()
{
    const std::optional<EquipmentSummary> selected = selectedEquipment();
    if (!selected) {
        m_content->setCurrentIndex(0);
        // The label sits as for an empty input: larger, in the hint colour.
        m_label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
        Theme::setTextSize(m_label, 12);
        return;
    }
    m_content->setCurrentIndex(1);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Primary).name()));
    Theme::setTextSize(m_label, 12);
    // Names and codes are data; a placeholder for a record not loaded is an interface text.
    const QString title = selected->name + QStringLiteral(" · ") + selected->code;
    m_title->setText(TemplateText::holdsTemplate(title)
                         ? TranslationRuntime::translate(title, LocaleScope::localeAt(this))
                         : title);
    QString location;
    // The first location present wins: the current location's path code, then the usage location,
    // then the workshop. Presence decides, not content, so a usage location that is set but empty
    // still hides the workshop.
    if (selected->currentLocation) {
        location = selected->currentLocation->pathCode;
    } else if (selected->usageLocation) {
        location = *selected->usageLocation;
    } else {
        location = selected->workshop;
    }
    m_location->setText(location);
}

// Runs as a coroutine: everything after the co_await happens later, when the field may be gone or
// another picker may have been opened.
QCoro::Task<> SearchableEquipmentField::openPicker()
{
    // One picker at a time; one that is closing (its answer still on the way) blocks nothing.
    if (m_opening) {
        // A layer above the field's own means the earlier picker is still up, so this request is
        // dropped. If the field's own layer is on top again, the earlier picker is only finishing
        // and a new one may open.
        const WindowLayer *top = WindowLayer::topOf(this);
        if (top && top != WindowLayer::of(this)) co_return;
    }
    m_opening = true;
    // Numbers each opening. If picker 1 is still finishing when picker 2 opens, the first call
    // resumes with 1 against 2 and returns, leaving m_opening to the second.
    const int opened = ++m_opened;
    QPointer<SearchableEquipmentField> self(this);
    const std::optional<detail::SingleEquipmentResult> result =
        co_await detail::showSingleEquipmentPicker(this, offeredEquipment(), m_emptyLabel, m_selectedId);
    // If the field is no longer shown, stop; an answer overtaken by a newer picker is dropped.
    if (!self || opened != m_opened) co_return;
    // Cleared before the callback runs, so a picker opened from there does not find this one still
    // marked as open. No result reports nothing, while a result without equipment is passed on as
    // a cleared link.
    m_opening = false;
    if (result && m_onChanged) m_onChanged(result->equipment);
}

void SearchableEquipmentField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill(Theme::Surface);
    if (m_pressed) fill = QColor(0xEC, 0xF0, 0xF4);
    p.setBrush(fill);
    // The focused border is 2 wide and spreads 1 to each side of its path, so the inset of 1 below
    // keeps it within the widget.
    p.setPen(QPen(hasFocus() ? QColor(Theme::Primary) : QColor(Theme::Line), hasFocus() ? 2 : 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), CornerRadius, CornerRadius);
}

void SearchableEquipmentField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void SearchableEquipmentField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The pressed state is read before it is reset. Releasing outside the field only restores the
    // look, which lets the user back out of a click by sliding away.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && rect().contains(event->position().toPoint())) startDetached(openPicker());
}

void SearchableEquipmentField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Returning without the base class leaves the key event accepted, so Enter here does not
        // go on to a parent such as a dialog with a default button.
        startDetached(openPicker());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// paintEvent() picks the border's colour and width by focus, so gaining or losing it asks for a
// repaint.
void SearchableEquipmentField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void SearchableEquipmentField::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace tavik
