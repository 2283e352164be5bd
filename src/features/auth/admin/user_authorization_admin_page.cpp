/*
 * Lists the users whose authorisation can be edited, filters them by a search text and opens a
 * detail page for the one tapped. load() reads the users into m_users or records an error, and
 * rebuild() draws the body from those two members and m_search. Typing only redraws from the
 * stored list and sends no request. open() waits on the pushed detail page and then loads again,
 * so changes made there reach the cards.
 */
#include "features/auth/admin/user_authorization_admin_page.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "features/auth/admin/user_authorization_detail_page.h"
#include "l10n/translation_runtime.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Takes the first character as a reader sees it, not the first UTF-16 unit: "e" followed by a
// combining accent has its boundary at 2, so both units are kept. Empty text gives "?".
QString firstCharacter(const QString &text)
{
    if (text.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text.left(1);
}

} // namespace

// The search box goes into the header, apart from the body that rebuild() replaces, so the field
// survives the redraw its own typing causes. The first rebuild() shows progress until load() has
// finished.
UserAuthorizationAdminPage::UserAuthorizationAdminPage(ApiClient *api, SessionController *session, QWidget *parent)
    : AdminPageFrame(QStringLiteral("用户授权"), QStringLiteral("多角色 + 个人额外授权 - 个人限制权限"), parent),
      m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("userAuthorizationAdminPage"));
    m_searchBox = new OpsSearchBox(QStringLiteral("搜索姓名、账号、工号或手机号"));
    m_searchBox->setObjectName(QStringLiteral("userSearch"));
    m_searchBox->setContentsMargins(16, 10, 16, 0);
    connect(m_searchBox, &OpsSearchBox::changed, this, [this](const QString &text) {
        m_search = text;
        rebuild();
    });
    setHeaderWidget(m_searchBox);
    rebuild();
    startDetached(load());
}

// Case-insensitive substring search over name, employee number, email address and phone number
// joined by spaces. An empty search matches everyone. A term may span neighbouring fields: name
// "Li" with number "1002" gives "li 1002", which "i 10" matches. The search text is not trimmed.
bool UserAuthorizationAdminPage::matches(const Json &user, const QString &search)
{
    const QString haystack = (admin::text(user, "displayName") + QLatin1Char(' ') + admin::text(user, "employeeNo") +
                              QLatin1Char(' ') + admin::text(user, "emailAddress") + QLatin1Char(' ') +
                              admin::text(user, "phoneNumber"))
                                 .toLower();
    return haystack.contains(search.toLower());
}

void UserAuthorizationAdminPage::refresh()
{
    startDetached(load());
}

QCoro::Task<> UserAuthorizationAdminPage::load()
{
    PageGuard<UserAuthorizationAdminPage> guard(this);
    const admin::ListReply reply = co_await admin::readObjects(m_api, admin::basePath() + QStringLiteral("/users"));
    // The page may have been destroyed during the request, so the guard comes before any member is
    // touched.
    if (!guard) co_return;
    reply.applyTo(m_users, m_error);
    rebuild();
}

// Does nothing when the page has no navigator. Otherwise it resumes when the push completes and
// reloads, provided this page still exists.
QCoro::Task<> UserAuthorizationAdminPage::open(qint64 userId)
{
    PageGuard<UserAuthorizationAdminPage> guard(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(new detail::UserAuthorizationDetailPage(m_api, userId, m_session));
    if (!guard) co_return;
    co_await load();
}

// Builds one tappable card. An inactive user is listed like the others and differs only in the
// grey behind the initial.
QWidget *UserAuthorizationAdminPage::userCard(const Json &user)
{
    const QString id = admin::text(user, "id");
    const bool active = admin::isTrue(user, "active");
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *avatar = admin::raw(firstCharacter(admin::text(user, "displayName")), 16, 800, 0xFF1B5E20);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(40, 40);
    // The radius is half of the fixed 40-pixel size, which makes the square label a circle; change
    // the two together.
    avatar->setStyleSheet(QStringLiteral("color: #1B5E20; background: %1; border-radius: 20px;")
                              .arg(active ? QStringLiteral("#E8F5E9") : QStringLiteral("#ECEFF1")));
    avatar->setObjectName(QStringLiteral("userAvatar_") + id);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(admin::raw(admin::text(user, "displayName"), 15, 800));
    if (admin::isTrue(user, "superAdmin")) titleRow->addWidget(new StatusPill(QStringLiteral("超级管理员"), QColor(Theme::AlarmRed)));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // A missing value reads as an interface word, a present one as data.
    const auto valueOr = [&user](std::string_view key, const QString &missing) {
        const QString value = admin::text(user, key);
        return value.isEmpty() ? MixedText::ui(missing) : MixedText::raw(value);
    };
    texts->addWidget(admin::mixed({MixedText::raw(admin::text(user, "employeeNo") + QStringLiteral(" · ")),
                                   valueOr("primaryOrgUnitName", QStringLiteral("未归属组织"))},
                                  12, 400, Theme::Muted));
    texts->addWidget(admin::mixed({valueOr("phoneNumber", QStringLiteral("未填手机号")), MixedText::raw(QStringLiteral(" · ")),
                                   MixedText::ui(QStringLiteral("权限版本")), MixedText::raw(QLatin1Char(' ') + admin::text(user, "permissionVersion"))},
                                  12, 400, Theme::Muted));
    row->addLayout(texts, 1);
    auto *arrow = new QLabel;
    arrow->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::Forward, 18, QColor(Theme::Muted)));
    row->addWidget(arrow);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("user_") + id);
    card->setTappable(true);
    // The handler keeps the id and not the user, because load() can replace the list that the user
    // belongs to while the card is still on screen.
    const qint64 userId = admin::integer(user, "id").value_or(0);
    connect(card, &OpsCard::tapped, this, [this, userId] { startDetached(open(userId)); });
    return card;
}

// Runs on each search change and after each load. An error takes precedence over a stored list,
// and progress shows only while there is neither.
void UserAuthorizationAdminPage::rebuild()
{
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_error) {
        column->addWidget(admin::errorCard(QStringLiteral("加载失败"), *m_error, [this] { refresh(); }));
    } else if (!m_users) {
        column->addWidget(admin::progress());
    } else {
        int shown = 0;
        for (const Json &user : *m_users) {
            if (!matches(user, m_search)) continue;
            column->addWidget(userCard(user));
            ++shown;
        }
        // Counts cards actually added, so the note appears both when the search excludes everyone
        // and when the server returned no users.
        if (shown == 0) column->addWidget(admin::centredNote(QStringLiteral("没有匹配的用户"), QStringLiteral("usersNoMatch")));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
