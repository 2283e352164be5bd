/*
 * Asks the user to go through a list of points before an action and tells the caller whether they
 * confirmed. The dialog builds a lead text, an optional scrolling list of checks and two buttons
 * that end it as rejected or accepted. Both free functions are coroutines: the one for plain
 * strings wraps each in a one-part check and hands over to the other, which shows the dialog and
 * turns its result code into a bool.
 */
#include "widgets/careful_verification_dialog.h"

#include "l10n/ui/text.h"
#include "widgets/modal_barrier.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik {

namespace {

constexpr int MaxListHeight = 320;

} // namespace

CarefulVerificationDialog::CarefulVerificationDialog(const QString &confirmLabel, const QList<Check> &checks,
                                                     const QString &subject, QWidget *parent)
    : KitDialog(KitIcons::Shape::FactCheck, 42, QColor(Theme::CautionAmber),
                subject.isEmpty() ? QStringLiteral("请认真核对")
                                  : TemplateText::fill(QStringLiteral("请认真核对%1"), TemplateText::ui(subject)),
                parent)
{
    setObjectName(QStringLiteral("carefulVerificationDialog"));

    auto *lead = new Text(QStringLiteral("发布或修改后会影响接单、审批、采购和库存，请逐项确认："), this);
    lead->setObjectName(QStringLiteral("verificationLead"));
    lead->setWordWrap(true);
    Theme::setTextSize(lead, 14);
    contentLayout()->addWidget(lead);

    if (!checks.isEmpty()) {
        contentLayout()->addSpacing(10);
        // Made without a parent because setWidget() below hands it to the scroll area; the icons
        // and texts are its children and go with it.
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("verificationChecks"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        const QPixmap mark = KitIcons::pixmap(KitIcons::Shape::CheckCircle, 18, QColor(Theme::BrandBlue));
        for (const Check &check : checks) {
            auto *row = new QHBoxLayout;
            row->setSpacing(7);
            auto *icon = new QLabel(list);
            icon->setPixmap(mark);
            icon->setAlignment(Qt::AlignTop);
            row->addWidget(icon, 0, Qt::AlignTop);
            // The size is tested first, so first() is not called on an empty check. The cast gives
            // both branches the common type QLabel.
            QLabel *text = check.size() == 1 && check.first().translated ? static_cast<QLabel *>(new Text(check.first().text, list))
                                                                          : new MixedText(check, list);
            text->setObjectName(QStringLiteral("verificationCheck"));
            text->setWordWrap(true);
            Theme::setTextSize(text, 14);
            row->addWidget(text, 1);
            rows->addLayout(row);
        }
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("verificationScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setWidget(list);
        scroll->setMaximumHeight(MaxListHeight);
        // Read after the rows are in, or the hint would miss them. A list 200 high gets a minimum
        // of 200 and needs no scrolling; one of 500 gets 320 as both minimum and maximum, and
        // scrolls.
        scroll->setMinimumHeight(std::min(list->sizeHint().height(), MaxListHeight));
        contentLayout()->addWidget(scroll);
    }

    QPushButton *back = addButton(QStringLiteral("返回检查"), ButtonVariant::Text, QStringLiteral("verificationBackButton"));
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *confirm = addButton(confirmLabel, ButtonVariant::Filled, QStringLiteral("verificationConfirmButton"));
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> showCarefulVerificationDialog(QWidget *context, const QString &confirmLabel,
                                                const QStringList &checks, const QString &subject)
{
    QList<CarefulVerificationDialog::Check> lines;
    for (const QString &check : checks) lines.append({MixedText::ui(check)});
    // Awaited here because `lines` is passed by reference and lives in this coroutine's frame,
    // which stays until the inner task is done.
    co_return co_await showCarefulVerificationDialogWithNames(context, confirmLabel, lines, subject);
}

QCoro::Task<bool> showCarefulVerificationDialogWithNames(QWidget *context, const QString &confirmLabel,
                                                         const QList<CarefulVerificationDialog::Check> &checks,
                                                         const QString &subject)
{
    // The labels and checks are read here, before the dialog is awaited; afterwards only the
    // result is used.
    auto *dialog = new CarefulVerificationDialog(confirmLabel, checks, subject);
    const QVariant result = co_await ModalBarrier::showDialog(
        context, dialog, [](int code) { return QVariant(code == QDialog::Accepted); });
    // An empty result also converts to false, so nothing but an accepted dialog counts as
    // confirmed.
    co_return result.toBool();
}

} // namespace tavik
