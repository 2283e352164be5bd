/*
 * Collects a name and a code for one new entry and closes only when both are acceptable. The
 * constructor stacks two inputs, each followed by a hidden error line, and connects the confirm
 * button to add(). add() reads the inputs through draft(), shows or clears each error, and accepts
 * the dialog once neither is left. Nothing is stored here: draft() computes its result from the
 * input fields on each call.
 */
#include "features/equipment/master_data_dialog.h"

#include "widgets/equipment_ui_kit.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavik {

namespace {

Text *label(const QString &source, const QString &colour, double size, int weight)
{
    auto *l = new Text(source);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    Theme::setTextSize(l, size, weight);
    return l;
}

} // namespace

// Any kind other than Category gets the workshop wording, so a further enumerator would need its
// own branch here.
QString masterDataKindLabel(MasterDataKind kind)
{
    return kind == MasterDataKind::Category ? QStringLiteral("设备类别") : QStringLiteral("车间 / 区域");
}

MasterDataDialog::MasterDataDialog(MasterDataKind kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    QVBoxLayout *layout = eqkit::column(this, QStringLiteral("masterDataDialog"), 360);
    const QString kindLabel = masterDataKindLabel(kind);
    layout->addWidget(label(TemplateText::fill(QStringLiteral("添加%1"), TemplateText::ui(kindLabel)), QStringLiteral("#13263A"), 18, 700));
    layout->addSpacing(8);
    layout->addWidget(label(TemplateText::fill(QStringLiteral("%1名称"), TemplateText::ui(kindLabel)), QStringLiteral("#65798D"), 12, 600));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("masterDataName"));
    layout->addWidget(m_name);
    m_nameError = label(QString(), QStringLiteral("#D32F2F"), 12, 400);
    m_nameError->setObjectName(QStringLiteral("masterDataNameError"));
    m_nameError->hide();
    layout->addWidget(m_nameError);
    layout->addWidget(label(QStringLiteral("编号代码"), QStringLiteral("#65798D"), 12, 600));
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("masterDataCode"));
    TranslatedProperty::bind(m_code, "placeholderText", QStringLiteral("1-12 位大写字母或数字"));
    m_code->setInputMethodHints(Qt::ImhPreferUppercase);
    // The hint above only advises an on-screen keyboard, so the field needs this as well for other
    // input.
    eqkit::capitalsAsTyped(m_code);
    layout->addWidget(m_code);
    m_codeError = label(QString(), QStringLiteral("#D32F2F"), 12, 400);
    m_codeError->setObjectName(QStringLiteral("masterDataCodeError"));
    m_codeError->hide();
    layout->addWidget(m_codeError);
    layout->addSpacing(12);
    QPushButton *add = eqkit::addButtonRow(this, layout, QStringLiteral("masterDataCancel"), QStringLiteral("添加"),
                                              QStringLiteral("masterDataAdd"));
    connect(add, &QPushButton::clicked, this, &MasterDataDialog::add);
    m_name->setFocus();
}

MasterDataDraft MasterDataDialog::draft() const
{
    return {eqkit::asciiCapitals(m_code->text().trimmed()), m_name->text().trimmed()};
}

void MasterDataDialog::add()
{
    // The \A and \z anchors make the whole code match: "AB12" passes, while an empty code or one
    // of 13 characters does not. Being static, the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z0-9]{1,12}\\z"));
    const MasterDataDraft d = draft();
    const bool nameOk = !d.name.isEmpty();
    const bool codeOk = pattern.match(d.code).hasMatch();
    // The cast holds because the constructor fills this QLabel pointer with the Text that label()
    // returns. Both fields are judged before either message is set, so two errors can show
    // together.
    static_cast<Text *>(m_nameError)->setText(nameOk ? QString() : TemplateText::fill(QStringLiteral("请填写%1名称"), TemplateText::ui(masterDataKindLabel(m_kind))));
    m_nameError->setVisible(!nameOk);
    static_cast<Text *>(m_codeError)->setText(codeOk ? QString() : QStringLiteral("只能填写 1-12 位大写字母或数字"));
    m_codeError->setVisible(!codeOk);
    if (nameOk && codeOk) accept();
}

} // namespace tavik
