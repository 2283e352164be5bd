/*
 * Builds the shared frame of a procurement dialog, with title, body and a right-aligned button
 * row; showing it is left to the caller.
 */
#include "features/procurement/procurement_dialog.h"

#include "widgets/page_kit.h"
#include "l10n/ui/text.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

QDialog *procurementDialog(const QString &title, QWidget *body, const QString &confirmLabel, const ProcurementDialogNames &names,
                           QPushButton **confirmOut)
{
    // Created without a parent, so it belongs to the caller from here on; the layout makes `body`
    // and the buttons its children.
    auto *dialog = new QDialog;
    dialog->setObjectName(names.dialog);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);
    layout->addWidget(pagekit::text(title, 17, 700, Theme::Ink, names.title));
    layout->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = pagekit::button(QStringLiteral("取消"), ButtonVariant::Text, names.cancel);
    QPushButton *ok = pagekit::button(confirmLabel, ButtonVariant::Filled, names.confirm);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Cancel is wired here, confirm is not: a caller can check the input first and keep the dialog
    // open.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    *confirmOut = ok;
    return dialog;
}

} // namespace tavik
