#include "features/auth/account_menu.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "features/auth/account_page.h"
#include "features/shell/desktop_detail_scope.h"
#include "l10n/ui/raw_text.h"
#include "widgets/bottom_sheet.h"
#include "l10n/ui/translated_property.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

enum Entry { AccountEntry = 1, SyncEntry, SignOutEntry };

QWidget *menuContent(const SessionController &session)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountMenu"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(8);
    if (session.user()) {
        auto *name = new RawText(session.user()->displayName, content);
        Theme::setTextSize(name, 16, 800);
        layout->addWidget(name);
    }
    auto add = [content, layout](const QString &label, const QString &name, int entry, bool danger) {
        auto *button = new QPushButton(content);
        button->setObjectName(name);
        TranslatedProperty::bind(button, "text", label);
        Theme::setButtonVariant(button, danger ? ButtonVariant::Danger : ButtonVariant::Text);
        QObject::connect(button, &QPushButton::clicked, content, [content, entry] {
            if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(entry);
        });
        layout->addWidget(button);
    };
    add(QStringLiteral("账号与安全"), QStringLiteral("accountMenuAccount"), AccountEntry, false);
    add(QStringLiteral("立即同步"), QStringLiteral("accountMenuSync"), SyncEntry, false);
    add(QStringLiteral("退出登录"), QStringLiteral("accountMenuSignOut"), SignOutEntry, true);
    return content;
}

} // namespace

QCoro::Task<> showAccountMenu(QWidget *context, ApiClient *api, SessionController *session)
{
    if (!context || !api || !session) co_return;
    QPointer<QWidget> place(context);
    QPointer<ApiClient> client(api);
    QPointer<SessionController> owner(session);
    BottomSheet::Options options;
    const QVariant chosen = co_await BottomSheet::open(context, menuContent(*session), options);
    if (!place || !client || !owner) co_return;
    switch (chosen.toInt()) {
    case AccountEntry:
        co_await DesktopDetailScope::push(place, new AccountPage(owner, client));
        break;
    case SyncEntry:
        co_await client->syncPending(false);
        if (place && client) {
            SnackBar::showMessage(place, client->pendingCount() != 0
                                      ? QStringLiteral("网络不可用，数据已保存在本机，联网后会继续同步")
                                      : QStringLiteral("同步完成"));
        }
        break;
    case SignOutEntry:
        co_await client->logout();
        break;
    default:
        break;
    }
}

} // namespace tavik
