/*
 * Supplies admin pages with tolerant readers for JSON replies, ready-styled widgets and coroutines
 * for online requests. In the list flow, readObjects() turns a reply or a failure into a
 * ListReply, applyTo() merges it into the page's two optionals, and loadingList() draws from them.
 * The readers give an empty or fallback value for missing data, while getAllOnline() lets failures
 * through to its caller. The widget builders return objects without a parent, so the caller has to
 * place them in a layout or a parent. The file keeps no changing state of its own.
 */
#include "features/auth/admin/admin_lists.h"
#include "core/api/api_client.h"
#include "core/api/failure_text.h"

#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/wrapping_text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace tavik::admin {

// Keeps only the objects of an array, in order: [{...}, 3, null] gives one element. Anything that
// isn't an array gives an empty list, so callers cannot tell a wrong reply from an empty one.
QList<Json> maps(const Json &value)
{
    QList<Json> out;
    if (!value.is_array()) return out;
    for (const Json &element : value) {
        if (element.is_object()) out.append(element);
    }
    return out;
}

QString text(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value ? jsonTextForm(*value) : QString();
}

// The fallback applies only when the member lookup finds nothing. A value that is found goes
// through jsonTextForm(), even if its text turns out empty.
QString textOr(const Json &object, std::string_view key, const QString &fallback)
{
    const Json *value = jsonread::member(object, key);
    return value ? jsonTextForm(*value) : fallback;
}

// Only a JSON boolean true counts; the number 1, the text "true" and a missing member all give
// false.
bool isTrue(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<qint64> integerValue(const Json &value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Accepts floats that hold a whole number: 3.0 gives 3, 3.5 gives nothing. The limit stays
        // below 2^53, up to which a double represents each whole number exactly, and it keeps the
        // conversion within the range of qint64.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return qint64(d);
    }
    return std::nullopt;
}

// A missing member and one that isn't a whole number give the same empty result.
std::optional<qint64> integer(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value ? integerValue(*value) : std::nullopt;
}

QStringList dataScopeCodes()
{
    return {QStringLiteral("SELF"), QStringLiteral("TEAM"),    QStringLiteral("WORKSHOP"), QStringLiteral("DEPARTMENT"),
            QStringLiteral("SITE"), QStringLiteral("COMPANY"), QStringLiteral("CUSTOM")};
}

QString dataScopeLabel(const QString &code)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("SELF"), QStringLiteral("仅本人")},     {QStringLiteral("TEAM"), QStringLiteral("本班组")},
        {QStringLiteral("WORKSHOP"), QStringLiteral("本车间")}, {QStringLiteral("DEPARTMENT"), QStringLiteral("本部门")},
        {QStringLiteral("SITE"), QStringLiteral("本厂区")},     {QStringLiteral("COMPANY"), QStringLiteral("全公司")},
        {QStringLiteral("CUSTOM"), QStringLiteral("自定义范围")},
    };
    // An unknown code is shown as it is, so a new scope still appears in the interface before it
    // has a label here.
    return labels.value(code, code);
}

// Gives "-" for null and for text that isn't an ISO time. A time with an offset is converted to
// the local zone: 08:30 marked "Z" reads 16:30 at UTC+8.
QString formatTime(const Json &value)
{
    if (value.is_null()) return QStringLiteral("-");
    const QString source = jsonTextForm(value);
    const QDateTime time = QDateTime::fromString(source, Qt::ISODateWithMs);
    if (!time.isValid()) return QStringLiteral("-");
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QLabel *raw(const QString &text, double size, int weight, QRgb colour)
{
    // Wraps, breaking a word longer than a line, so entered names never widen a page.
    auto *l = new WrappingText(text);
    Theme::setTextSize(l, size, weight);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(colour).name()));
    return l;
}

// For texts of the interface itself; entered names and other data go through raw(), and lines that
// combine the two through mixed().
QLabel *label(const QString &source, double size, int weight, QRgb colour)
{
    auto *l = new Text(source);
    l->setWordWrap(true);
    Theme::setTextSize(l, size, weight);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(colour).name()));
    return l;
}

QLabel *mixed(const QList<MixedText::Piece> &pieces, double size, int weight, QRgb colour)
{
    auto *l = new MixedText(pieces);
    l->setWordWrap(true);
    Theme::setTextSize(l, size, weight);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(colour).name()));
    return l;
}

// Returns the scroll area and, through columnOut, the layout to fill. The layout belongs to the
// inner widget, so it must not be used after the list has been deleted. A null columnOut is
// allowed.
QWidget *scrollingList(QVBoxLayout **columnOut)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("adminList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the width of the view, so labels wrap to it; the horizontal
    // scroll bar is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, QColor(Theme::PageBackground));
    body->setPalette(palette);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(10);
    scroll->setWidget(body);
    if (columnOut) *columnOut = column;
    return scroll;
}

QWidget *errorCard(const QString &title, const QString &error, const std::function<void()> &retry)
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::pixmap(AppIcons::Shape::CloudOff, 28, QColor(Theme::AlarmRed)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = label(title, 15, 800, Theme::AlarmRed);
    titleLabel->setObjectName(QStringLiteral("adminErrorTitle"));
    texts->addWidget(titleLabel);
    auto *errorLabel = new Text(error);
    errorLabel->setObjectName(QStringLiteral("adminErrorText"));
    errorLabel->setWordWrap(true);
    Theme::setTextSize(errorLabel, 13);
    texts->addWidget(errorLabel);
    row->addLayout(texts, 1);
    auto *refresh = new QPushButton;
    refresh->setObjectName(QStringLiteral("adminRetry"));
    Theme::setButtonVariant(refresh, ButtonVariant::Outlined);
    TranslatedProperty::bind(refresh, "text", QStringLiteral("刷新"));
    // The handler holds its own copy of retry, so the caller's function object may go out of
    // scope. With an empty function the button stays visible and a click does nothing.
    QObject::connect(refresh, &QPushButton::clicked, refresh, [retry] {
        if (retry) retry();
    });
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("adminErrorCard"));
    card->setBackgroundColour(QColor(0xFF, 0xEB, 0xEE));
    card->setBorderColour(Theme::withAlpha(QColor(Theme::AlarmRed), 0.3));
    return card;
}

QWidget *progress()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("adminProgress"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 32, 0, 32);
    layout->addStretch(1);
    layout->addWidget(new CircularProgressIndicator(32));
    layout->addStretch(1);
    return box;
}

QWidget *centredNote(const QString &source, const QString &objectName)
{
    auto *note = label(source, 14, 400, Theme::Muted);
    note->setObjectName(objectName);
    note->setAlignment(Qt::AlignCenter);
    note->setContentsMargins(0, 32, 0, 32);
    return note;
}

QPlainTextEdit *noteField(const QString &objectName)
{
    auto *note = new QPlainTextEdit;
    note->setObjectName(objectName);
    // The limits follow the font at creation: with a line spacing of 20 the field is at least 56
    // and at most 96 high, which is two to four lines plus 16.
    const int line = QFontMetrics(note->font()).lineSpacing();
    note->setMinimumHeight(line * 2 + 16);
    note->setMaximumHeight(line * 4 + 16);
    return note;
}

// Returns a layout without a parent; the buttons get theirs once it is installed in a widget. The
// receiver bounds the callbacks, which stop when it is destroyed. Both must be set, because a
// click calls them without a check, unlike the retry of errorCard().
QHBoxLayout *decisionButtons(QObject *receiver, const QString &returnName, const QString &approveName,
                             const QString &approveSource, const std::function<void()> &onReturn,
                             const std::function<void()> &onApprove)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *reject = new QPushButton;
    reject->setObjectName(returnName);
    TranslatedProperty::bind(reject, "text", QStringLiteral("退回"));
    auto *approve = new QPushButton;
    approve->setObjectName(approveName);
    Theme::setButtonVariant(approve, ButtonVariant::Filled);
    TranslatedProperty::bind(approve, "text", approveSource);
    QObject::connect(reject, &QPushButton::clicked, receiver, onReturn);
    QObject::connect(approve, &QPushButton::clicked, receiver, onApprove);
    buttons->addWidget(reject, 1);
    buttons->addWidget(approve, 1);
    return buttons;
}

QWidget *allClearNote(const QString &source, const QString &objectName)
{
    auto *empty = new QWidget;
    empty->setObjectName(objectName);
    auto *v = new QVBoxLayout(empty);
    v->setContentsMargins(0, 40, 0, 40);
    auto *icon = new QLabel;
    icon->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::Check, 44, QColor(Theme::BrandBlue)));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto *note = label(source, 14, 400, Theme::Muted);
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(note);
    return empty;
}

// Only builds the card and makes it tappable; the caller connects the tapped signal to give it an
// effect.
OpsCard *linkCard(AdminSymbols::Shape symbol, int symbolSize, const QString &title, int titleWeight,
                  const QString &subtitle, const QString &objectName)
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(AdminSymbols::pixmap(symbol, symbolSize, QColor(Theme::BrandBlue)));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, 15, titleWeight));
    auto *subtitleText = label(subtitle, 12, 400, Theme::Muted);
    subtitleText->setWordWrap(true);
    texts->addWidget(subtitleText);
    row->addLayout(texts, 1);
    auto *arrow = new QLabel;
    arrow->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::Forward, 18, QColor(Theme::Muted)));
    row->addWidget(arrow);
    auto *card = new OpsCard(inner);
    card->setObjectName(objectName);
    card->setTappable(true);
    return card;
}

// Picks one of four views, in this order: the error, progress while items is unset, a note for an
// empty list, or one widget per item. An error therefore hides items from an earlier load. The
// builder is called only during this function, and its result goes straight into the layout.
QWidget *loadingList(const ItemBuilder &itemBuilder, const std::optional<QString> &error,
                     const std::optional<QList<Json>> &items, const std::function<void()> &retry)
{
    QVBoxLayout *column = nullptr;
    QWidget *list = scrollingList(&column);
    if (error) {
        column->addWidget(errorCard(QStringLiteral("加载失败"), *error, retry));
    } else if (!items) {
        column->addWidget(progress());
    } else if (items->isEmpty()) {
        column->addWidget(centredNote(QStringLiteral("暂无数据"), QStringLiteral("adminEmpty")));
    } else {
        for (const Json &item : *items) column->addWidget(itemBuilder(item));
    }
    column->addStretch(1);
    return list;
}

void showAdminMessage(QWidget *context, const QString &text)
{
    if (!context) return;
    // Dismisses the message on display first, so that the new one takes its place.
    if (SnackBar *shown = SnackBar::current(context)) shown->dismiss();
    SnackBar::showMessage(context, text);
}

// A failure sets only the error and leaves the earlier items in place. A success replaces the
// items and clears the error, without which loadingList() would go on showing the error card.
void ListReply::applyTo(std::optional<QList<Json>> &shown, std::optional<QString> &shownError) const
{
    if (error) {
        shownError = error;
        return;
    }
    shown = items;
    shownError.reset();
}

// Turns a failed request, or a missing client, into the error text of the result, so callers need
// no try block. The path is taken by value to stay valid while the coroutine is suspended.
QCoro::Task<ListReply> readObjects(ApiClient *api, QString path)
{
    ListReply out;
    try {
        if (!api) throw std::runtime_error("no backend client");
        const Json reply = co_await api->getOnlineJson(std::move(path));
        out.items = maps(reply);
    } catch (...) {
        out.error = failureText(std::current_exception());
    }
    co_return out;
}

// Unlike readObjects(), this throws on failure, and it does so for a missing client even when
// there are no paths.
QCoro::Task<QList<Json>> getAllOnline(ApiClient *api, QStringList paths)
{
    if (!api) throw std::runtime_error("no backend client");
    std::vector<QCoro::Task<Json>> pending;
    pending.reserve(paths.size());
    // A QCoro task starts running when it is called, so the requests are under way together and
    // not one after another.
    for (const QString &path : paths) pending.push_back(api->getOnlineJson(path));
    QList<Json> replies;
    // Awaited in the order of the paths, so replies[i] belongs to paths[i] whichever reply arrives
    // first.
    for (QCoro::Task<Json> &reply : pending) replies.append(co_await std::move(reply));
    co_return replies;
}

// Returns true only if the write and afterWrite succeeded and the page still exists. False doesn't
// prove that nothing was written: the post may have gone through before afterWrite failed or the
// page was closed.
QCoro::Task<bool> postAndReport(QWidget *page, ApiClient *api, QString path, Json body, QString success,
                                std::function<QCoro::Task<>(ApiClient *)> afterWrite)
{
    QPointer<QWidget> guard(page);
    QPointer<ApiClient> client(api);
    try {
        if (!client) throw std::runtime_error("no backend client");
        co_await client->postOnlineJson(std::move(path), std::move(body));
        // The client is checked again because it may have been destroyed while the post was
        // awaited; the follow-up step is then skipped.
        if (afterWrite && client) co_await afterWrite(client.data());
        if (!guard) co_return false;
        showAdminMessage(guard.data(), success);
    } catch (...) {
        // With the page gone there is nowhere to show the failure, so it is only reflected in the
        // false result.
        if (!guard) co_return false;
        showAdminMessage(guard.data(), failureText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

} // namespace tavik::admin
