/*
 * Builds a small form for one archive category and accepts it from the save button once both
 * fields pass their checks. The constructor fills the fields from the category handed in, or
 * leaves them empty when there is none, and wires the button to save(), which judges both fields
 * and shows or hides the red line under each. After acceptance the caller reads name() and code(),
 * which work on the live text of the fields, so they must be read while the dialog still exists.
 */
#include "features/equipment/category_dialog.h"

#include "features/equipment/archive_list_rows.h"
#include "widgets/equipment_ui_kit.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Starts hidden, so an error line takes no room in the column until save() shows it.
QLabel *errorLabel(const QString &name)
{
    auto *label = new Text;
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    Theme::setTextSize(label, 12);
    label->hide();
    return label;
}

QLabel *caption(const QString &source)
{
    auto *label = new Text(source);
    label->setStyleSheet(QStringLiteral("color: #65798D;"));
    Theme::setTextSize(label, 12, 600);
    return label;
}

} // namespace

CategoryDialog::CategoryDialog(std::optional<EquipmentMasterOption> category, QWidget *parent) : QDialog(parent)
{
    QVBoxLayout *layout = eqkit::column(this, QStringLiteral("categoryDialog"), 360);
    auto *title = new Text(category ? QStringLiteral("修改档案类别") : QStringLiteral("新增档案类别"));
    title->setObjectName(QStringLiteral("categoryDialogTitle"));
    Theme::setTextSize(title, 18, 700);
    layout->addWidget(title);
    layout->addSpacing(10);

    layout->addWidget(caption(QStringLiteral("类别名称")));
    m_name = new QLineEdit(category ? category->name : QString());
    m_name->setObjectName(QStringLiteral("categoryName"));
    layout->addWidget(m_name);
    m_nameError = errorLabel(QStringLiteral("categoryNameError"));
    layout->addWidget(m_nameError);
    layout->addSpacing(6);

    layout->addWidget(caption(QStringLiteral("类别编码")));
    m_code = new QLineEdit(category ? category->code : QString());
    m_code->setObjectName(QStringLiteral("categoryCode"));
    m_code->setInputMethodHints(Qt::ImhPreferUppercase);
    eqkit::capitalsAsTyped(m_code);
    layout->addWidget(m_code);
    m_codeError = errorLabel(QStringLiteral("categoryCodeError"));
    layout->addWidget(m_codeError);
    layout->addSpacing(14);

    QPushButton *save = eqkit::addButtonRow(this, layout, QStringLiteral("categoryCancel"), QStringLiteral("保存"),
                                               QStringLiteral("categorySave"));
    connect(save, &QPushButton::clicked, this, &CategoryDialog::save);
}

QString CategoryDialog::name() const
{
    return m_name->text().trimmed();
}

QString CategoryDialog::code() const
{
    return eqkit::asciiCapitals(m_code->text().trimmed());
}

void CategoryDialog::save()
{
    // Both fields are judged on each press, so two mistakes show together and a corrected field
    // loses its old message.
    const bool nameOk = !name().isEmpty();
    const bool codeOk = isValidCategoryCode(m_code->text().trimmed());
    // The members are declared as QLabel; the cast holds because errorLabel() makes both of them
    // as Text.
    static_cast<Text *>(m_nameError)->setText(nameOk ? QString() : QStringLiteral("请填写类别名称"));
    m_nameError->setVisible(!nameOk);
    static_cast<Text *>(m_codeError)->setText(codeOk ? QString() : QStringLiteral("请填写 1-12 位字母或数字"));
    m_codeError->setVisible(!codeOk);
    if (nameOk && codeOk) accept();
}

} // namespace tavik
