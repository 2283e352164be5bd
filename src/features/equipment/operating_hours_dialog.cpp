/*
 * Lets a user enter session hours, a meter reading and a remark, and keeps the dialog open until
 * the numbers can be read. The constructor builds the fields from the equipment's metrics, with a
 * problem line under each of the two number fields. save() hands both texts to
 * readOperatingHours() and either shows the returned problem or stores the parsed input and
 * accepts. input() therefore holds a value only after a successful save.
 */
#include "features/equipment/operating_hours_dialog.h"

#include "widgets/archive_text.h"
#include "features/equipment/equipment_detail_texts.h"
#include "widgets/equipment_ui_kit.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/number_field.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// The mask drops the alpha byte and the padding keeps leading zeros, so 0xFF00AA10 becomes
// "#00aa10". The weight is fixed at 600.
Text *caption(const QString &source, QRgb colour = Theme::Muted, double size = 12)
{
    auto *label = new Text(source);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #%1;").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    Theme::setTextSize(label, size, 600);
    return label;
}

QLineEdit *field(const QString &name, const QString &hint)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    // An empty hint leaves the placeholder unbound, as for the meter reading field.
    if (!hint.isEmpty()) TranslatedProperty::bind(edit, "placeholderText", hint);
    return edit;
}

} // namespace

OperatingHoursDialog::OperatingHoursDialog(const EquipmentOperatingMetrics &metrics, QWidget *parent) : QDialog(parent)
{
    QVBoxLayout *layout = eqkit::column(this, QStringLiteral("operatingHoursDialog"), 380);
    const OperatingHoursTexts texts = operatingHoursTexts(metrics.isEngineeringHours());
    auto *title = caption(texts.dialogTitle, Theme::Ink, 18);
    title->setObjectName(QStringLiteral("operatingHoursTitle"));
    // caption() has already applied weight 600, so the title needs this second call to reach 700.
    Theme::setTextSize(title, 18, 700);
    layout->addWidget(title);
    layout->addSpacing(8);

    layout->addWidget(caption(texts.hoursLabel));
    m_hours = field(QStringLiteral("operatingHoursValue"), QStringLiteral("例如 8.5"));
    m_hours->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_hours);
    m_hoursProblem = numberfield::problemLine(m_hours, QStringLiteral("operatingHoursValueError"));
    layout->addWidget(m_hoursProblem);
    layout->addSpacing(6);
    layout->addWidget(caption(texts.readingLabel));
    m_reading = field(QStringLiteral("operatingHoursReading"), QString());
    m_reading->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A total of zero leaves the field blank instead of showing "0" as if it had been typed.
    if (metrics.totalHours != 0) m_reading->setText(archiveNumberText(metrics.totalHours));
    layout->addWidget(m_reading);
    m_readingProblem = numberfield::problemLine(m_reading, QStringLiteral("operatingHoursReadingError"));
    layout->addWidget(m_readingProblem);
    auto *readingNote = caption(QStringLiteral("填写设备计时表读数，不能小于上次记录"));
    Theme::setTextSize(readingNote, 11);
    layout->addWidget(readingNote);
    layout->addSpacing(6);
    layout->addWidget(caption(QStringLiteral("备注（可选）")));
    m_remark = field(QStringLiteral("operatingHoursRemark"), QStringLiteral("班次、停机原因或数据来源"));
    m_remark->setMaxLength(500);
    layout->addWidget(m_remark);
    layout->addSpacing(14);

    QPushButton *save = eqkit::addButtonRow(this, layout, QStringLiteral("operatingHoursCancel"), QStringLiteral("保存"),
                                               QStringLiteral("operatingHoursSave"));
    connect(save, &QPushButton::clicked, this, &OperatingHoursDialog::save);
}

void OperatingHoursDialog::save()
{
    const OperatingHoursReading reading = readOperatingHours(m_hours->text(), m_reading->text());
    // Both lines are hidden first; otherwise an earlier message would stay visible after the
    // problem moved to the other field.
    m_hoursProblem->hide();
    m_readingProblem->hide();
    if (!reading.input) {
        // One problem is reported per attempt, and inReading decides which field it belongs to.
        Text *line = reading.inReading ? m_readingProblem : m_hoursProblem;
        line->setText(reading.problem);
        line->show();
        return;
    }
    // Stored before accept(), because handlers of the accepted signal may already call input().
    m_input = reading.input;
    accept();
}

QString OperatingHoursDialog::hoursText() const
{
    // Returned exactly as typed, unlike remark(), which trims.
    return m_hours->text();
}

QString OperatingHoursDialog::readingText() const
{
    return m_reading->text();
}

QString OperatingHoursDialog::remark() const
{
    return m_remark->text().trimmed();
}

} // namespace tavik
