/*
 * Builds a signed-in page with a title bar, a card showing the user's name, employee number and
 * role, and a sign-out button. The constructor creates the labels, subscribes to the session's
 * change signal and fills the card once; later changes run the same refresh. Session and API
 * client are held as QPointers, so both methods check them before use.
 */
#include "features/shell/placeholder_shell.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/ops_app_bar.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

PlaceholderShell::PlaceholderShell(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("placeholderShell"));
    // A plain child widget does not paint its palette's window colour by itself; without this flag
    // the colour set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(Theme::PageBackground));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("首页"), {}, {}, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(8);
    layout->addLayout(body);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("shellUserCard"));
    // The id selector limits the border and background to the card; a bare rule would also reach
    // the labels inside it.
    card->setStyleSheet(QStringLiteral("#shellUserCard { background: white; border: 1px solid %1; border-radius: %2px; }")
                            .arg(QColor(Theme::Divider).name())
                            .arg(Theme::CardRadius));
    card->setMaximumWidth(520);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 18, 20, 18);
    cardLayout->setSpacing(6);
    m_name = new RawText(card);
    m_name->setObjectName(QStringLiteral("shellUserName"));
    Theme::setTextSize(m_name, Theme::textStyle(TextStyle::TitleLarge).size, 800);
    cardLayout->addWidget(m_name);
    m_employeeNo = new RawText(card);
    m_employeeNo->setObjectName(QStringLiteral("shellEmployeeNo"));
    Theme::setTextSize(m_employeeNo, 13);
    cardLayout->addWidget(m_employeeNo);
    m_role = new Text(card);
    m_role->setObjectName(QStringLiteral("shellRole"));
    Theme::setTextSize(m_role, 13);
    m_role->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
    cardLayout->addWidget(m_role);
    body->addWidget(card, 0, Qt::AlignHCenter);
    body->addSpacing(16);

    m_signOut = new QPushButton(this);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    m_signOut->setCursor(Qt::PointingHandCursor);
    m_signOut->setMinimumWidth(200);
    TranslatedProperty::bind(m_signOut, "text", QStringLiteral("退出登录"));
    connect(m_signOut, &QPushButton::clicked, this, &PlaceholderShell::signOut);
    body->addWidget(m_signOut, 0, Qt::AlignHCenter);
    body->addStretch(1);

    // With this widget as the receiver, Qt drops the connection when the shell is destroyed.
    if (session) connect(session, &SessionController::changed, this, &PlaceholderShell::refresh);
    // The signal only reports later changes, so the first fill is done here, after all three
    // labels exist.
    refresh();
}

void PlaceholderShell::refresh()
{
    // With no session or no user, the labels keep their last text instead of going blank, and the
    // dereference below is never reached.
    if (!m_session || !m_session->user()) return;
    const SessionUser &user = *m_session->user();
    m_name->setText(user.displayName);
    m_employeeNo->setText(user.employeeNo);
    m_role->setText(m_session->effectiveRoleLabel());
}

void PlaceholderShell::signOut()
{
    // One shell starts at most one logout: the flag is set before the call and not reset here, so
    // a repeated click or direct slot call returns at once.
    if (m_signingOut || !m_api) return;
    m_signingOut = true;
    m_signOut->setEnabled(false);
    // logout() never fails because of the backend; the root replaces this shell when the
    // session is cleared.
    startDetached(m_api->logout());
}

} // namespace tavik
