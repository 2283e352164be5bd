/*
 * Supplies the building blocks of the fleet pages: the form frame, labelled fields, drop-downs of
 * ids, number entry, and the coroutines that read the overview and post forms. A form page takes
 * its column from formFrame(), fills it with field blocks and gives its finished body to
 * submitForm(). That locks the save button, posts through postForm(), and then either closes the
 * page or unlocks the button. A failed request does not reach the caller as an exception but as a
 * message or a failure text.
 */
#include "features/fleet/fleet_widgets.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/text/user_amount.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/focus_carry.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tavik::fleet {

void replaceContent(QScrollArea *area, QWidget *content)
{
    const int scroll = area->verticalScrollBar() ? area->verticalScrollBar()->value() : 0;
    const FocusCarry focus(area->widget());
    // takeWidget() gives up ownership first, because setWidget() would delete the old content on
    // the spot. The focus has to be noted before this, while that content is still in the area.
    if (QWidget *old = area->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    area->setWidget(content);
    focus.restore(content);
    // Set last, because the bar limits the value to the range of the content it has now; shorter
    // content ends up at its bottom.
    if (area->verticalScrollBar()) area->verticalScrollBar()->setValue(scroll);
}

QWidget *fieldBlock(const QString &label, QWidget *control, const QString &name)
{
    auto *block = new QWidget;
    if (!name.isEmpty()) block->setObjectName(name);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(text(label, 13, 600, Theme::Muted));
    layout->addWidget(control);
    return block;
}

NumberField::NumberField(const QString &label, const QString &initial, bool whole, const QString &name) : m_whole(whole)
{
    m_edit = new QLineEdit(initial);
    m_edit->setObjectName(name);
    m_edit->setInputMethodHints(whole ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    m_block = fieldBlock(label, m_edit);
    m_error = text({}, 12, 400, Theme::Error, name + QStringLiteral("Error"));
    m_error->hide();
    m_block->layout()->addWidget(m_error);
    // textEdited comes from the user's typing and not from setText(), so filling the field in code
    // leaves a shown message alone. With the label as context, the connection ends when the label
    // is deleted.
    QObject::connect(m_edit, &QLineEdit::textEdited, m_error, [error = m_error] { error->hide(); });
}

std::optional<double> NumberField::read()
{
    const UserAmount amount = readUserAmount(m_edit->text());
    const std::optional<double> value = amount.value;
    // Zero is accepted. A whole-number field compares the value with its truncated self: 3.0
    // passes, 2.5 becomes 2 and is refused.
    if (value && *value >= 0 && (!m_whole || *value == std::trunc(*value))) {
        m_error->hide();
        return value;
    }
    // A refusal by the parser shows its own text, with two exceptions that get the general
    // message: input that is no number, and too many decimals in a whole-number field. A value
    // that parsed but is negative or a fraction gets the general message too.
    if (!value && amount.refusal != AmountRefusal::NotNumber && !(m_whole && amount.refusal == AmountRefusal::TooManyDecimals))
        m_error->setText(amountRefusalText(amount.refusal));
    else m_error->setText(m_whole ? QStringLiteral("请输入不小于 0 的整数") : QStringLiteral("请输入不小于 0 的数字"));
    m_error->show();
    return std::nullopt;
}

QComboBox *combo(const QString &name)
{
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->setMinimumHeight(40);
    return c;
}

// With nothing selected, currentData() is invalid, so an empty selection reads the same as the
// entry that carries no id.
std::optional<qint64> comboId(const QComboBox *c)
{
    const QVariant v = c->currentData();
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

void selectId(QComboBox *c, std::optional<qint64> id)
{
    for (int i = 0; i < c->count(); ++i) {
        const QVariant v = c->itemData(i);
        const bool none = !v.isValid() || v.isNull();
        if ((!id && none) || (id && !none && v.toLongLong() == *id)) {
            c->setCurrentIndex(i);
            return;
        }
    }
    // Without a match the box shows no selection instead of keeping an entry that does not belong
    // to the id.
    c->setCurrentIndex(-1);
}

// The page frame of both forms: app bar, a scrolling column and the save button at the bottom.
QVBoxLayout *formFrame(QWidget *page, const QString &title, const QString &subtitle, QPushButton *save)
{
    // The page must have its object name by now, since the background and the name of the scroll
    // area are derived from it.
    pagekit::pageBackground(page, page->objectName());
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(title, subtitle));
    QScrollArea *area = scrollArea(page->objectName() + QStringLiteral("Scroll"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 20);
    column->setSpacing(14);
    area->setWidget(content);
    layout->addWidget(area, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    save->setMinimumHeight(50);
    bottom->addWidget(save);
    layout->addLayout(bottom);
    return column;
}

void closeAccepted(QWidget *page)
{
    if (Navigator *navigator = Navigator::of(page)) navigator->pop(QVariant(true));
}


void showError(QWidget *anchor, const QString &message)
{
    if (!anchor) return;
    SnackBar::showMessage(anchor, message)->setBackgroundColour(QColor(0xFFB3261E));
}

QCoro::Task<bool> postForm(QPointer<QWidget> anchor, QPointer<ApiClient> api, QString path, Json body)
{
    try {
        // A client that is gone is thrown as an error, so it takes the same path to the snack bar
        // as a refused request.
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        co_await api->postJson(path, body);
        co_return true;
    } catch (const OfflineQueuedException &) {
        if (anchor) SnackBar::showMessage(anchor, OfflineQueuedException::text());
        // A queued write counts as done: the form may close, and the sync queue holds the body.
        co_return true;
    } catch (...) {
        showError(anchor, failureText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<OverviewRead> readOverview(QPointer<ApiClient> api)
{
    OverviewRead read;
    try {
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json reply = co_await api->getJson(QStringLiteral("/api/v1/field-operations/overview"));
        read.overview = FieldOperationsOverview::fromJson(reply);
    } catch (...) {
        read.failure = failureText(std::current_exception());
    }
    co_return read;
}

QCoro::Task<> submitForm(QPointer<QWidget> page, bool &saving, QPushButton *save, QString busy, QString idle,
                         QPointer<ApiClient> api, QString path, Json body)
{
    saving = true;
    save->setEnabled(false);
    TranslatedProperty::bind(save, "text", busy);
    const bool done = co_await postForm(page, api, std::move(path), std::move(body));
    // `saving` and `save` belong to the page, so once it is gone neither may be touched.
    if (!page) co_return;
    if (done) {
        // `saving` stays set on this path, which keeps a second click from posting again while the
        // page closes.
        closeAccepted(page);
        co_return;
    }
    saving = false;
    save->setEnabled(true);
    TranslatedProperty::bind(save, "text", idle);
}

std::optional<qint64> wholeNumber(const Json &value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The cast to qint64 is only defined for finite values in its range, hence both tests. The
        // fraction is dropped towards zero: 12.9 gives 12 and -2.7 gives -2.
        if (std::isfinite(d) && std::abs(d) < 9.0e15) return qint64(std::trunc(d));
    }
    return std::nullopt;
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace tavik::fleet
