/*
 * Loads the contact list, filters it by site and shows it as cards, with a sheet for a single
 * contact. A load stores either a new list or an error, and rebuild() then turns that state into a
 * stack page and a list of row indexes. The list view asks makeCard() for a card by row, which
 * goes back through those indexes to the contact. Tapping a card opens the sheet, whose result
 * decides whether a conversation page is pushed. Loads and sheets are coroutines, so each checks
 * after its wait that it may still touch the page.
 */
#include "features/communication/contacts_page.h"

#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/text/avatar_character.h"
#include "features/communication/communication_rules.h"
#include "features/communication/conversation_page.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/area_chip_row.h"
#include "widgets/bottom_sheet.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/index_list_model.h"
#include "widgets/kit_icons.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/line_icon.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/refresh_shortcut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

const QString ContactsPage::ContactsPath = QStringLiteral("/api/v1/communication/contacts");

namespace detail {

// The label is returned without a parent, so the caller must place it in a layout. A corner radius
// of half the size makes the square a circle: 42 gives 21 px.
QWidget *contactAvatar(const Json &contact, int size)
{
    const QColor colour(Theme::BrandBlue);
    const std::optional<QString> name = communication::contactName(contact);
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("contactAvatar"));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: rgba(36,121,242,0.13); border-radius: %2px;")
                             .arg(colour.name())
                             .arg(size / 2));
    if (name) {
        label->setTextFormat(Qt::PlainText);
        label->setText(avatarCharacter(*name));
        Theme::setTextSize(label, size * 0.42, 700);
    } else {
        // No name to take a letter from: a person.
        const int glyph = size * 11 / 20;
        // The glyph takes 55 % of the avatar in whole pixels: 42 gives 23 and 72 gives 39. The
        // pixel ratio is passed along so the pixmap can suit the screen's density.
        label->setPixmap(renderLineIcon(
            [colour](QPainter &p) {
                setLinePen(p, colour, 1.8);
                p.drawEllipse(QPointF(12, 8), 4, 4);
                QPainterPath body;
                body.moveTo(4.5, 20);
                body.cubicTo(5, 15, 8.5, 13.5, 12, 13.5);
                body.cubicTo(15.5, 13.5, 19, 15, 19.5, 20);
                p.drawPath(body);
            },
            glyph, label->devicePixelRatioF()));
        label->setProperty("personIcon", true);
    }
    return label;
}

QLabel *contactNameLabel(const Json &contact, double textSize, int weight, const QString &objectName)
{
    const std::optional<QString> name = communication::contactName(contact);
    // A real name is data and goes through raw(), while the substitute is an interface text and
    // goes through text(). The two return different label types, so both branches are cast to
    // QLabel for the conditional to compile.
    QLabel *label = name ? static_cast<QLabel *>(pagekit::raw(*name, textSize, weight, Theme::Ink, objectName))
                         : static_cast<QLabel *>(pagekit::text(communication::unnamedContact(), textSize, weight, Theme::Ink, objectName));
    return label;
}

} // namespace detail

namespace {

// These values are indexes into m_stack and must match the order in which the constructor adds its
// pages.
enum StackPage { LoadingPage = 0, ErrorPage = 1, ListPage = 2 };

// "{siteName} · {role} · {phone}" with the interface texts translated and the data as it came.
QWidget *contactLine(const Json &contact)
{
    // The flag of each part is true for data shown as it came and false for an interface text to
    // translate. A site "A", a known role and no phone number give "A · " (true), the role label
    // (false), " · " (true) and the hidden-number text (false).
    QList<std::pair<QString, bool>> parts;
    // The separator belongs to the site part, so a contact without a site name does not start with
    // a stray dot.
    if (const std::optional<QString> site = communication::contactText(contact, "siteName"))
        parts.append({*site + QStringLiteral(" · "), true});
    const QString role = communication::contactText(contact, "role").value_or(QString());
    parts.append({communication::roleLabel(role), !communication::isKnownRole(role)});
    parts.append({QStringLiteral(" · "), true});
    if (const std::optional<QString> phone = communication::contactText(contact, "phoneNumber"))
        parts.append({*phone, true});
    else
        parts.append({QStringLiteral("手机号不可见"), false});
    return pagekit::mixedLine(parts, 12.5, 400, Theme::Muted, QStringLiteral("contactLine"));
}

} // namespace

ContactsPage::ContactsPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("contactsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("contactsRefresh"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    // Refreshing does not wait for a running load; the ticket in load() settles which result is
    // used.
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(reload()); });
    addRefreshShortcut(this, [this] { startDetached(reload()); });
    layout->addWidget(new OpsAppBar(QStringLiteral("工作通讯录"), QStringLiteral("弱网时可查看已缓存联系人和手机号"), {refresh}));

    // The areas are read once, here. With fewer than two, no chips are made and m_site stays
    // empty, which lets every contact through.
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    if (areas.size() > 1) {
        m_areas = new AreaChipRow(areas);
        m_areas->setObjectName(QStringLiteral("contactAreas"));
        // Choosing a site filters the list already held and sends no request.
        connect(m_areas, &AreaChipRow::selectionChanged, this, [this](std::optional<qint64> site) {
            m_site = site;
            rebuild();
        });
        auto *stripHost = new QWidget;
        auto *sl = new QVBoxLayout(stripHost);
        sl->setContentsMargins(16, 10, 16, 2);
        sl->addWidget(pagekit::chipStrip(m_areas));
        layout->addWidget(stripHost);
    }

    m_stack = new QStackedWidget;
    auto *loading = new QWidget;
    auto *ll = new QVBoxLayout(loading);
    ll->addStretch(1);
    ll->addWidget(new CircularProgressIndicator(36), 0, Qt::AlignHCenter);
    ll->addStretch(2);
    m_stack->addWidget(loading);
    m_errorLabel = pagekit::raw(QString(), 14, 400, Theme::Muted, QStringLiteral("contactsError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_errorLabel);
    m_model = new IndexListModel(this);
    // Cards are made on request from a row number, so the factory must look the contact up at that
    // moment.
    m_list = new LazyCardListView([this](int row, int) { return makeCard(row); });
    m_list->setObjectName(QStringLiteral("contactList"));
    m_list->setModel(m_model);
    auto *host = new QWidget;
    auto *hl = new QVBoxLayout(host);
    hl->setContentsMargins(16, 8, 16, 0);
    hl->addWidget(m_list);
    m_stack->addWidget(host);
    layout->addWidget(m_stack, 1);

    // With neither list nor error yet, this selects the loading page. It must follow the creation
    // of the label, model and stack, which rebuild() uses unchecked. The load comes last because
    // without a client it can fail and call rebuild() before the constructor returns.
    rebuild();
    startDetached(load());
}

ContactsPage::~ContactsPage() = default;

QList<Json> ContactsPage::visibleContacts() const
{
    QList<Json> out;
    // Before the first successful load the result is empty, just as for a site without contacts;
    // contacts() tells the two apart.
    if (!m_contacts) return out;
    for (int i : communication::visibleContacts(*m_contacts, m_site)) out.append(m_contacts->at(i));
    return out;
}

QCoro::Task<> ContactsPage::reload()
{
    return load();
}

QCoro::Task<> ContactsPage::load()
{
    // Taken before the request, so that the check after the wait can tell whether this load still
    // counts.
    const LatestLoadGuard::Ticket ticket = m_latestLoad.begin();
    QPointer<ApiClient> api = m_api;
    // The outcome is gathered in locals, leaving the page's members alone until the ticket has
    // been checked.
    std::optional<QList<Json>> contacts;
    std::optional<QString> error;
    try {
        // Thrown inside the try block so that a missing client takes the same path as a failed
        // request and ends as an error text.
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        const Json reply = co_await api->getJson(ContactsPath);
        // A reply that is not an array counts as an empty list, not as an error, and entries that
        // are not objects are dropped.
        QList<Json> read;
        if (reply.is_array())
            for (const Json &c : reply)
                if (c.is_object()) read.append(c);
        contacts = std::move(read);
    } catch (...) {
        error = failureText(std::current_exception());
    }
    // This must stay ahead of any member access: a load that no longer counts leaves list, error
    // and counter as they are.
    if (!ticket) co_return;
    if (contacts) {
        m_contacts = std::move(contacts);
        // Built cards hold a copy of their contact, and after a reload the same index can stand
        // for another one. Dropping them makes the view ask for new cards even where the row
        // numbers have not changed.
        m_list->discardCards();
        m_error.reset();
    } else {
        m_error = error; // an earlier list stays
    }
    // Counts failed loads too, but not those ended by the ticket. It rises before rebuild() so
    // that listeners to stateChanged() read the new value.
    ++m_loads;
    rebuild();
}

void ContactsPage::rebuild()
{
    // The error page appears only while no list has ever been loaded. After a later failure the
    // list stays on screen and the text is available through error().
    if (!m_contacts) {
        m_errorLabel->setText(m_error.value_or(QString()));
        m_stack->setCurrentIndex(m_error ? ErrorPage : LoadingPage);
        m_model->setRows({});
    } else {
        // Rows hold positions in m_contacts. For contacts at sites 1, 2, 1 with site 1 chosen the
        // rows are {0, 2}, so row 1 shows contact 2.
        m_model->setRows(communication::visibleContacts(*m_contacts, m_site));
        m_stack->setCurrentIndex(ListPage);
    }
    Q_EMIT stateChanged();
}

QWidget *ContactsPage::makeCard(int row)
{
    // A row outside the model gives -1, and the bounds check turns that or an outdated index into
    // no card.
    const int index = m_model->rows().value(row, -1);
    if (!m_contacts || index < 0 || index >= m_contacts->size()) return nullptr;
    // A copy, because the tap handler keeps it and a reload may replace m_contacts while the card
    // exists.
    const Json contact = m_contacts->at(index);
    auto *content = new QWidget;
    auto *cl = new QHBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(12);
    cl->addWidget(detail::contactAvatar(contact, 42));
    QWidget *words = pagekit::vbox(3);
    words->layout()->addWidget(detail::contactNameLabel(contact, 15, 700, QStringLiteral("contactName")));
    words->layout()->addWidget(contactLine(contact));
    cl->addWidget(words, 1);
    auto *card = new OpsCard(content);
    // A contact without an id is named by its position as a negative number: index 0 gives -1 and
    // index 3 gives -4, so two such cards never share a name.
    card->setObjectName(QStringLiteral("contactCard_%1").arg(communication::contactId(contact).value_or(-1 - index)));
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, [this, contact] { startDetached(openContact(contact)); });
    return card;
}

// The contact is taken by value so that it lives in the coroutine frame; a reference could dangle
// while the sheet is open.
QCoro::Task<> ContactsPage::openContact(Json contact)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contactSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 6, 24, 22);
    layout->setSpacing(10);
    layout->addWidget(detail::contactAvatar(contact, 72), 0, Qt::AlignHCenter);
    QLabel *name = detail::contactNameLabel(contact, 19, 700, QStringLiteral("contactSheetName"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    const QString role = communication::contactText(contact, "role").value_or(QString());
    // An unknown role code is shown raw, since it is data and has no interface text to translate.
    QLabel *roleLabel = communication::isKnownRole(role)
                            ? static_cast<QLabel *>(pagekit::text(communication::roleLabel(role), 13.5, 400, Theme::Muted, QStringLiteral("contactSheetRole")))
                            : static_cast<QLabel *>(pagekit::raw(role, 13.5, 400, Theme::Muted, QStringLiteral("contactSheetRole")));
    roleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(roleLabel);

    auto *phoneRow = new QWidget;
    phoneRow->setObjectName(QStringLiteral("contactPhoneRow"));
    phoneRow->setAttribute(Qt::WA_StyledBackground);
    phoneRow->setStyleSheet(QStringLiteral("#contactPhoneRow { background: #F4F7FA; border-radius: 12px; }"));
    auto *pl = new QHBoxLayout(phoneRow);
    pl->setContentsMargins(14, 12, 14, 12);
    Text *caption = pagekit::text(QStringLiteral("手机号"), 13.5, 600, Theme::Ink);
    caption->setWordWrap(false);
    pl->addWidget(caption);
    pl->addStretch(1);
    if (const std::optional<QString> phone = communication::contactText(contact, "phoneNumber")) {
        RawText *value = pagekit::raw(*phone, 14, 600, Theme::Ink, QStringLiteral("contactPhone"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setWordWrap(false);
        pl->addWidget(value);
    } else {
        Text *value = pagekit::text(QStringLiteral("无查看权限"), 14, 400, Theme::Muted, QStringLiteral("contactPhone"));
        value->setWordWrap(false);
        pl->addWidget(value);
    }
    layout->addWidget(phoneRow);

    QPushButton *chat = pagekit::button(QStringLiteral("发消息"), ButtonVariant::Filled, QStringLiteral("sendMessageButton"));
    chat->setIcon(KitIcons::icon(KitIcons::Shape::Comment, 18, Qt::white));
    // The permission is read once, when the sheet is built; without a session the button stays
    // disabled.
    chat->setEnabled(m_session && m_session->hasPermission(QStringLiteral("communication.chat.use")));
    QPointer<QWidget> sheetContent(content);
    // The sheet is looked up on the click because the content is not inside one yet; that happens
    // in open() below. The text passed to finish() is what the wait there returns.
    connect(chat, &QPushButton::clicked, content, [sheetContent] {
        if (sheetContent)
            if (BottomSheet *sheet = BottomSheet::of(sheetContent)) sheet->finish(QStringLiteral("chat"));
    });
    layout->addWidget(chat);

    // Made before the wait and tested first after it, since the page can be destroyed while the
    // sheet is open and members must not be read then.
    PageGuard self(this, {m_api, m_session});
    const QVariant result = co_await BottomSheet::open(this, content);
    // Closing the sheet without a result gives an empty text, which also ends here.
    if (!self || result.toString() != QLatin1String("chat")) co_return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    // Started detached, so this coroutine ends without waiting for the conversation page to close.
    startDetached(navigator->push(new ConversationPage(m_api, m_session, contact)));
}

} // namespace tavik
