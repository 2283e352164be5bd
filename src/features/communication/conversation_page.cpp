/*
 * Builds a chat view with one contact: a bar with name and number, the message bubbles, and an
 * input row. load() reads the history and then the messages waiting in the sync queue, merges them
 * and replaces m_messages; send() appends a local copy to the same list before it posts. Both then
 * call rebuild(), which redraws the page from m_messages and m_error. Both suspend at network
 * calls, so they check that the page still exists before they touch it again. Once m_messages
 * holds a list it never goes back to being unset, so a failed reload leaves the old bubbles in
 * place.
 */
#include "features/communication/conversation_page.h"

#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/time/iso_time.h"
#include "features/communication/communication_rules.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/ops_app_bar.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavik {

namespace {

const QString kMessagesPath = QStringLiteral("/api/v1/communication/messages");

} // namespace

// m_peerId is read from the member m_contact, because the argument has already been moved from by
// then. This relies on m_contact being declared before m_peerId in the class.
ConversationPage::ConversationPage(ApiClient *api, SessionController *session, Json contact, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_contact(std::move(contact)),
      m_peerId(communication::contactId(m_contact))
{
    pagekit::pageBackground(this, QStringLiteral("conversationPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("conversationRefresh"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(reload()); });
    addRefreshShortcut(this, [this] { startDetached(reload()); });
    const std::optional<QString> name = communication::contactName(m_contact);
    const std::optional<QString> phone = communication::contactText(m_contact, "phoneNumber");
    // The bar gets a translated fallback only where the contact has no name or number. Otherwise
    // the label starts empty and asData() below puts the real value in its place.
    auto *bar = new OpsAppBar(name ? QString() : communication::unnamedContact(), phone ? QString() : QStringLiteral("手机号不可见"),
                              {refresh});
    bar->setObjectName(QStringLiteral("conversationBar"));
    // Name and number are the contact's data: shown as they are, never translated.
    auto asData = [](Text *label, const QString &value, const QString &objectName) {
        // The raw label takes over the style, font and text size of the translated one, so the bar
        // looks the same whichever is used. The old label's font size counts only when the theme
        // has no requested size for it.
        auto *data = new RawText(value, label->parentWidget());
        data->setObjectName(objectName);
        data->setStyleSheet(label->styleSheet());
        data->setFont(label->font());
        Theme::setTextSize(data, Theme::requestedTextSize(label) > 0 ? Theme::requestedTextSize(label) : label->font().pixelSize(),
                           label->font().weight());
        // replaceWidget() hands back the layout item of the old label, which now belongs to the
        // caller and is deleted here. The old label itself stays a child of the bar, so it has to
        // be hidden.
        if (QLayout *l = label->parentWidget()->layout()) delete l->replaceWidget(label, data);
        label->hide();
    };
    if (name) asData(bar->titleLabel(), *name, QStringLiteral("conversationTitle"));
    if (phone) asData(bar->subtitleLabel(), *phone, QStringLiteral("conversationPhone"));
    layout->addWidget(bar);

    // The status text, the spinner and the message list share the same stretch in the layout, and
    // rebuild() shows one of the three at a time.
    m_status = pagekit::raw(QString(), 14, 400, Theme::Muted, QStringLiteral("conversationStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status, 1);
    m_progress = new CircularProgressIndicator(36);
    layout->addWidget(m_progress, 1, Qt::AlignCenter);

    m_scroll = pagekit::scrollArea(QStringLiteral("messageList"));
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(14, 12, 14, 12);
    m_columnLayout->setSpacing(8);
    m_scroll->setWidget(m_column);
    layout->addWidget(m_scroll, 1);

    // Input row.
    auto *inputRow = new QWidget;
    inputRow->setObjectName(QStringLiteral("messageInputRow"));
    inputRow->setAttribute(Qt::WA_StyledBackground);
    inputRow->setStyleSheet(QStringLiteral("#messageInputRow { background: white; border-top: 1px solid #D9E5EE; }"));
    auto *il = new QHBoxLayout(inputRow);
    il->setContentsMargins(12, 8, 12, 8);
    il->setSpacing(8);
    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("messageField"));
    TranslatedProperty::bind(m_field, "placeholderText", QStringLiteral("输入消息"));
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(line + 16);
    m_field->setMaximumHeight(line * 4 + 16);
    m_field->setFixedHeight(line * 2 + 16);
    // The filter sees a key press before the editor does; without it Enter would insert a line
    // break instead of sending.
    m_field->installEventFilter(this);
    il->addWidget(m_field, 1);
    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("messageSend"));
    m_send->setIcon(KitIcons::icon(KitIcons::Shape::Send, 20, Qt::white));
    m_send->setIconSize(QSize(20, 20));
    TranslatedProperty::bind(m_send, "toolTip", QStringLiteral("发送"));
    Theme::setButtonVariant(m_send, ButtonVariant::Filled);
    m_send->setMinimumHeight(Theme::ButtonMinHeight);
    connect(m_send, &QPushButton::clicked, this, [this] { startDetached(send()); });
    il->addWidget(m_send, 0, Qt::AlignBottom);
    layout->addWidget(inputRow);

    // Puts the page into its waiting state, with the spinner shown, before the first load starts.
    // Both calls come last because they use the widgets created above.
    rebuild();
    startDetached(load());
}

ConversationPage::~ConversationPage() = default;

bool ConversationPage::eventFilter(QObject *watched, QEvent *event)
{
    // Enter sends (the field's submit action); Shift+Enter starts a new line.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            startDetached(send());
            // Returning true swallows the key, so the editor does not add a line break to the
            // field that send() has just cleared.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ConversationPage::reload()
{
    return load();
}

// Fetches into local variables and changes the page only at the end, in one go. The ticket turns
// false once a newer load has begun, so a slow older reply cannot overwrite a newer one.
QCoro::Task<> ConversationPage::load()
{
    PageGuard<ConversationPage> guard(this);
    const LatestLoadGuard::Ticket ticket = m_latestLoad.begin();
    QPointer<ApiClient> api = m_api;
    std::optional<QList<Json>> merged;
    std::optional<QString> error;
    try {
        // A missing client or peer is thrown as an exception so that it ends in the same error
        // text as a failed request.
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        if (!m_peerId) throw ApiException(0, QStringLiteral("联系人不存在"));
        const qint64 peer = *m_peerId;
        const QString path = QStringLiteral("/api/v1/communication/conversations/") + apipath::segment(peer);
        const Json reply = co_await api->getJson(path);
        // The page or its client may have gone while the history was read.
        if (!guard || !ticket) co_return;
        // The client can be destroyed while the page lives on, so it is checked again before its
        // second use.
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        QList<Json> read;
        // A reply that is not an array counts as an empty history, not as an error, and entries
        // that are not objects are skipped.
        if (reply.is_array())
            for (const Json &m : reply)
                if (m.is_object()) read.append(m);
        // The queue is asked only after the history has been read.
        const QList<Json> waiting = co_await api->pendingChatMessages(peer);
        merged = communication::mergeMessages(read, waiting);
    } catch (...) {
        error = failureText(std::current_exception());
    }
    // Checked again because the queue read above is a second suspension, and because a request
    // that threw arrives here without having passed the check inside the try block.
    if (!guard || !ticket) co_return;
    if (merged) {
        m_messages = std::move(merged);
        m_error.reset();
    } else {
        m_error = error; // what was shown stays
    }
    // Counts finished loads, failed ones included; a load overtaken by a newer one returns before
    // this line.
    ++m_loads;
    rebuild();
    if (merged) scrollToEndAfterFrame();
}

// Chooses between three states: the list once m_messages is set, else the error text, else the
// spinner. With a list on screen an error is not drawn here and can only be read through error().
void ConversationPage::rebuild()
{
    const bool shown = m_messages.has_value();
    m_status->setVisible(!shown && m_error);
    m_progress->setVisible(!shown && !m_error);
    m_scroll->setVisible(shown);
    if (!shown) {
        m_status->setText(m_error.value_or(QString()));
        Q_EMIT stateChanged();
        return;
    }
    // Empties the column from the front until takeAt() returns null. The stretch at the end has no
    // widget, and deleting its null pointer does nothing.
    while (QLayoutItem *item = m_columnLayout->takeAt(0)) {
        delete item->widget(); // bubbles hold no buttons: nothing of theirs is running
        delete item;
    }
    for (int i = 0; i < m_messages->size(); ++i) m_columnLayout->addWidget(bubble(m_messages->at(i), i));
    // The stretch takes up the spare height, so a short conversation stays at the top instead of
    // spreading over the page.
    m_columnLayout->addStretch(1);
    Q_EMIT stateChanged();
}

QWidget *ConversationPage::bubble(const Json &message, int index) const
{
    const qint64 self = m_session ? m_session->userId() : 0;
    // A message without a numeric senderId is drawn as the other person's. The type is tested
    // first because get<qint64>() throws on a value such as a string.
    const bool mine = message.is_object() && message.contains("senderId") && message["senderId"].is_number() &&
                      message["senderId"].get<qint64>() == self;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("message_%1").arg(index));
    row->setProperty("mine", mine);
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("messageBubble"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#messageBubble { background: %1; border-radius: 12px; %2 }")
                           .arg(mine ? QStringLiteral("#DDF3EA") : QStringLiteral("white"),
                                mine ? QString() : QStringLiteral("border: 1px solid #D9E5EE;")));
    box->setMaximumWidth(BubbleMaxWidth);
    auto *bl = new QVBoxLayout(box);
    bl->setContentsMargins(12, 8, 12, 8);
    bl->setSpacing(3);
    const QString content = message.is_object() && message.contains("content") ? jsonTextForm(message["content"]) : QString();
    RawText *text = pagekit::raw(content, 14, 400, Theme::Ink, QStringLiteral("messageContent"));
    // A wrapped label would otherwise settle on a narrow width: fill the bubble up to its maximum.
    const int widest = BubbleMaxWidth - 24;
    int natural = 0;
    for (const QString &line : content.split(QLatin1Char('\n'))) natural = std::max(natural, text->fontMetrics().horizontalAdvance(line));
    text->setMinimumWidth(std::min(widest, natural + 2));
    bl->addWidget(text);
    // The failed mark is tested first, so it wins if both flags are set. A message with neither
    // flag gets no mark.
    if (communication::isFlagSet(message, "_failed"))
        bl->addWidget(pagekit::text(QStringLiteral("发送失败"), 11.5, 600, 0xFFDE4B55, QStringLiteral("messageMark")));
    else if (communication::isFlagSet(message, "_pending"))
        bl->addWidget(pagekit::text(QStringLiteral("待同步"), 11.5, 400, Theme::Muted, QStringLiteral("messageMark")));
    // The stretch goes on the empty side: own messages are pushed to the right, the others stay on
    // the left.
    if (mine) rl->addStretch(1);
    rl->addWidget(box);
    if (!mine) rl->addStretch(1);
    return row;
}

void ConversationPage::scrollToEndAfterFrame()
{
    QPointer<ConversationPage> self(this);
    // The scroll bar's maximum is still the old one right after rebuild(), since the new bubbles
    // have not been laid out. The zero timer waits for the event loop to come round before the
    // maximum is read.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_scroll->isVisible()) return;
        QScrollBar *bar = self->m_scroll->verticalScrollBar();
        // No start value is set, so the animation begins at the current scroll position. The
        // scroll bar owns it, and it deletes itself when it stops.
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(ScrollAnimationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Shows the message first and posts it afterwards. A blank text, or a missing client, session or
// peer, ends the call with the field left as it is.
QCoro::Task<> ConversationPage::send()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || !m_api || !m_session || !m_peerId) co_return;
    // One clock reading feeds the local id, the client message id and the time. With user 7 and
    // micros 5000000 the id is -5000000, the client id is "7-5000000", and sentAt is made from
    // 5000 milliseconds.
    const qint64 micros = m_api->options().clock->nowMicros();
    const qint64 userId = m_session->userId();
    const qint64 peer = *m_peerId;
    const QString clientId = QStringLiteral("%1-%2").arg(userId).arg(micros);
    const QString sentAt = formatIsoUtc(QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC));
    Json local = Json::object();
    local["id"] = -micros;
    local["senderId"] = userId;
    local["receiverId"] = peer;
    local["content"] = toStd(text);
    local["clientMessageId"] = toStd(clientId);
    local["sentAt"] = toStd(sentAt);
    local["_pending"] = true;
    // The history may not have arrived yet, or may have failed. The list then starts with this
    // message alone, and the page changes from spinner or error text to bubbles.
    if (!m_messages) m_messages = QList<Json>();
    m_messages->append(local);
    m_field->clear();
    rebuild();
    scrollToEndAfterFrame();

    Json body = Json::object();
    // The request carries the same clientMessageId as the local copy, and a refused message is
    // found again by it further down.
    body["receiverId"] = peer;
    body["content"] = toStd(text);
    body["clientMessageId"] = toStd(clientId);
    body["clientSentAt"] = toStd(sentAt);
    PageGuard<ConversationPage> self(this);
    QPointer<ApiClient> api = m_api;
    bool sent = false;
    bool queued = false;
    QString failure;
    try {
        const Json reply = co_await api->postJson(kMessagesPath, std::move(body));
        static_cast<void>(reply); // the reply is not read: the next load brings the backend's copy
        // The outcome is only noted inside the try block and acted on after it, because C++ does
        // not allow co_await in a catch handler.
        sent = true;
    } catch (const OfflineQueuedException &) {
        queued = true;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (sent) {
        // The load replaces the whole list, local copy included. If it fails, the local copy stays
        // with its pending mark.
        co_await load();
        co_return;
    }
    if (queued) {
        // The local copy keeps its _pending flag here, so its bubble goes on showing the waiting
        // mark.
        SnackBar::showMessage(this, QStringLiteral("消息已离线保存，联网后自动发送"), QueuedMessageMs);
        co_return;
    }
    // Refused: the message is marked, and its text goes back into an empty field so that it is
    // not lost with the next load.
    if (m_messages) {
        for (Json &m : *m_messages)
            if (m.is_object() && m.value("clientMessageId", Json()) == toStd(clientId)) {
                m["_pending"] = false;
                m["_failed"] = true;
            }
    }
    if (m_field->toPlainText().isEmpty()) m_field->setPlainText(text);
    rebuild();
    SnackBar::showMessage(this, failure);
}

} // namespace tavik
