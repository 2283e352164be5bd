/*
 * Draws a rounded row of buttons and reports a click on a new one by its value. SegmentedButton
 * paints the common outline and the dividers, while each Segment fills its own part, clipped to
 * that outline. The button group's buttonClicked leads to selectionChanged; setSelected and
 * addSegment only set the checked state, which sends no click, so they stay silent. A value may be
 * selected before its segment exists, and addSegment then checks the segment when it comes.
 */
#include "widgets/segmented_button.h"

#include "widgets/labelled_button.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tavik {

namespace {

constexpr int Height = 40;

class Segment : public LabelledButton {
public:
    Segment(const QString &label, bool raw, QWidget *parent) : LabelledButton(label, raw, parent)
    {
        setObjectName(QStringLiteral("segment"));
        setMinimumHeight(Height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Theme::setTextSize(this->label(), 14, 600);
        // Called here because a virtual call from the base constructor would not reach this
        // class's version.
        updateLook();
    }

protected:
    void updateLook() override
    {
        setLabelColour(QColor(isChecked() ? Theme::Primary : Theme::Ink));
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Clip to the row's rounded outline so the end segments keep its corners.
        const QRectF outline = QRectF(parentWidget()->rect()).adjusted(1, 1, -1, -1).translated(-pos());
        // In a control 203 by 42 px with two segments 100 px wide, the second sits at x = 102, so
        // the outline in its coordinates is (-101, 0, 201, 40): its right end is rounded with
        // radius 20, its left edge stays straight.
        QPainterPath clip;
        clip.addRoundedRect(outline, outline.height() / 2, outline.height() / 2);
        p.setClipPath(clip);
        QColor fill = isChecked() ? QColor(Theme::Indicator) : QColor(Qt::transparent);
        if (!isChecked() && (isHovered() || isDown())) fill = QColor(Theme::PageBackground);
        p.fillRect(rect(), fill);
        if (hasFocus()) {
            p.setPen(QPen(QColor(Theme::Primary), 1.0, Qt::DotLine));
            p.drawRect(rect().adjusted(2, 2, -3, -3));
        }
    }
};

} // namespace

SegmentedButton::SegmentedButton(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("segmentedButton"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_group->setExclusive(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);
    connect(m_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *button) {
        for (const Entry &entry : std::as_const(m_entries)) {
            // A click on the segment already selected sends nothing. The new value is stored
            // before the signal, so a receiver that calls selected() reads it.
            if (entry.button == button && entry.value != m_selected) {
                m_selected = entry.value;
                Q_EMIT selectionChanged(entry.value);
            }
        }
    });
}

void SegmentedButton::addSegment(const QString &value, const QString &label, bool rawLabel, const QIcon &icon)
{
    auto *button = new Segment(label, rawLabel, this);
    if (!icon.isNull()) {
        // Icon and label centred together.
        auto *row = static_cast<QHBoxLayout *>(button->layout());
        auto *mark = new QLabel(button);
        mark->setObjectName(QStringLiteral("segmentIcon"));
        const QSize size = icon.availableSizes().value(0, QSize(18, 18));
        mark->setPixmap(icon.pixmap(size));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setSpacing(6);
        // Gives the order stretch, icon, the items the layout already held, stretch; the equal
        // stretches centre the group.
        row->insertStretch(0, 1);
        row->insertWidget(1, mark);
        row->addStretch(1);
    }
    button->setProperty("segmentValue", value);
    m_group->addButton(button);
    m_entries.append({value, button});
    layout()->addWidget(button);
    if (value == m_selected) button->setChecked(true);
}

void SegmentedButton::setSelected(const QString &value)
{
    m_selected = value;
    // An exclusive group refuses to uncheck its checked button, so an unknown value would leave
    // the old segment lit. The value is kept in m_selected even when no segment has it.
    m_group->setExclusive(false);
    for (const Entry &entry : std::as_const(m_entries)) entry.button->setChecked(entry.value == value);
    m_group->setExclusive(true);
}

QStringList SegmentedButton::values() const
{
    QStringList out;
    for (const Entry &entry : m_entries) out << entry.value;
    return out;
}

LabelledButton *SegmentedButton::segment(const QString &value) const
{
    for (const Entry &entry : m_entries) {
        if (entry.value == value) return entry.button;
    }
    return nullptr;
}

void SegmentedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(Theme::Line), 1.0));
    p.setBrush(QColor(Theme::Surface));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Dividers between segments.
    for (int i = 1; i < m_entries.size(); ++i) {
        // Segments lie 1 px apart, and the divider fills that gap: with the second segment at x =
        // 102 it is drawn at 101.5, the middle of pixel column 101. This relies on m_entries
        // having the layout's order.
        const int x = m_entries[i].button->geometry().left() - 1;
        p.drawLine(QPointF(x + 0.5, 1), QPointF(x + 0.5, height() - 1));
    }
}

} // namespace tavik
