/*
 * Lists the backend's modules as cards that unfold to their permissions, and switches a whole
 * module on or off. load() fills m_modules or m_error and rebuild() draws the body from them. A
 * click on a switch runs toggle(), which posts the opposite of the state last loaded and then
 * calls load() again. The page never edits its own copy of a module: what a switch shows comes
 * from the last list read.
 */
#include "features/auth/admin/module_admin_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "l10n/ui/tooltip.h"
#include "widgets/ops_card.h"
#include "widgets/status_pill.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

ModuleAdminPage::ModuleAdminPage(ApiClient *api, bool canManage, QWidget *parent)
    : AdminPageFrame(QStringLiteral("模块管理"), QStringLiteral("模块停用将使相关操作权限同步失效"), parent),
      m_api(api), m_canManage(canManage)
{
    // The first rebuild() runs before any data is there, so the body exists while the first load
    // is under way.
    setObjectName(QStringLiteral("moduleAdminPage"));
    rebuild();
    startDetached(load());
}

void ModuleAdminPage::refresh()
{
    startDetached(load());
}

QCoro::Task<> ModuleAdminPage::load()
{
    PageGuard<ModuleAdminPage> guard(this);
    const admin::ListReply reply = co_await admin::readObjects(m_api, admin::basePath() + QStringLiteral("/modules"));
    // The page may have been closed during the wait, so guard is tested before any member is
    // touched.
    if (!guard) co_return;
    reply.applyTo(m_modules, m_error);
    rebuild();
}

// Takes the module by value: the coroutine outlives the click, and a reload may replace m_modules
// while the post is waiting. The new state is derived from this copy, so active true posts
// {"active": false}.
QCoro::Task<> ModuleAdminPage::toggle(Json module)
{
    PageGuard<ModuleAdminPage> guard(this);
    const bool wasActive = admin::isTrue(module, "active");
    try {
        // A vanished client is thrown into the same catch as a failed post, so both end in a
        // message to the user.
        if (!m_api) throw std::runtime_error("no backend client");
        Json body = Json::object();
        body["active"] = !wasActive;
        co_await m_api->postOnlineJson(admin::basePath() + QStringLiteral("/modules/") +
                                           apipath::segment(admin::text(module, "code")) + QStringLiteral("/active"),
                                       std::move(body));
        if (!guard) co_return;
        admin::showAdminMessage(this, wasActive ? QStringLiteral("模块已停用") : QStringLiteral("模块已启用"));
    } catch (...) {
        if (!guard) co_return;
        // After a failure nothing is reloaded. The switch is already right, because its click
        // handler put it back before the post began.
        admin::showAdminMessage(this, failureText(std::current_exception()));
        co_return;
    }
    // Runs only after a successful post and outside the try block, where co_await is allowed; C++
    // forbids it inside a catch handler.
    co_await load();
}

QWidget *ModuleAdminPage::moduleCard(const Json &module)
{
    const QString code = admin::text(module, "code");
    const bool active = admin::isTrue(module, "active");
    // The key is tested first because operator[] on a const Json must not be used with a missing
    // key. A module without permissions passes a null Json to maps().
    const QList<Json> permissions = admin::maps(module.contains("permissions") ? module["permissions"] : Json());

    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *expand = new QToolButton;
    // The code is appended to the object names of this card's parts, which keeps them distinct
    // from those of other modules.
    expand->setObjectName(QStringLiteral("moduleExpand_") + code);
    expand->setAutoRaise(true);
    expand->setCheckable(true);
    expand->setIcon(QIcon(AdminSymbols::pixmap(AdminSymbols::Shape::Module, 24,
                                              QColor(active ? Theme::BrandBlue : Theme::Muted))));
    expand->setIconSize(QSize(24, 24));
    Tooltip::set(expand, QStringLiteral("展开或收起"));
    head->addWidget(expand);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(admin::raw(admin::text(module, "name"), 15, 800));
    auto *count = admin::label(TemplateText::fill(QStringLiteral("%1 项操作权限"), permissions.size()), 12, 400, Theme::Muted);
    count->setObjectName(QStringLiteral("moduleCount_") + code);
    texts->addWidget(count);
    head->addLayout(texts, 1);
    auto *toggleBox = new SwitchButton;
    toggleBox->setFixedSize(toggleBox->sizeHint()); // the whole box is the switch
    toggleBox->setObjectName(QStringLiteral("moduleSwitch_") + code);
    toggleBox->setChecked(active);
    // Two conditions must hold: the user may manage modules, and the module is not SYSTEM, whose
    // switch stays disabled for everyone.
    toggleBox->setEnabled(m_canManage && code != QLatin1String("SYSTEM"));
    // A click has already flipped the button when this runs, so it is set back first. The captured
    // copy of the module keeps the handler independent of the list it was drawn from.
    connect(toggleBox, &SwitchButton::clicked, this, [this, toggleBox, module] {
        // The switch shows the backend's state: it moves with the reload after a success.
        toggleBox->setChecked(admin::isTrue(module, "active"));
        startDetached(toggle(module));
    });
    head->addWidget(toggleBox);
    column->addLayout(head);

    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("modulePermissions_") + code);
    auto *lines = new QVBoxLayout(details);
    lines->setContentsMargins(36, 0, 0, 0);
    lines->setSpacing(4);
    for (const Json &permission : permissions) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *icon = new QLabel;
        const bool offline = admin::isTrue(permission, "offlineAllowed");
        icon->setPixmap(AdminSymbols::pixmap(offline ? AdminSymbols::Shape::Offline : AdminSymbols::Shape::Cloud, 18,
                                             QColor(offline ? 0xFF2E7D32 : Theme::Muted)));
        line->addWidget(icon);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(admin::raw(admin::text(permission, "name"), 13, 600));
        names->addWidget(admin::raw(admin::text(permission, "code"), 11, 400, Theme::Muted));
        line->addLayout(names, 1);
        // Only permissions marked sensitive get the pill; its object name uses the permission's
        // code, not the module's.
        if (admin::isTrue(permission, "sensitive")) {
            auto *pill = new StatusPill(QStringLiteral("敏感"), QColor(Theme::AlarmRed));
            pill->setObjectName(QStringLiteral("sensitive_") + admin::text(permission, "code"));
            line->addWidget(pill);
        }
        lines->addLayout(line);
    }
    // Hidden to match the expand button, which starts unchecked; toggled then passes its state
    // straight to setVisible. Cards made by a later rebuild() start folded again.
    details->setVisible(false);
    connect(expand, &QToolButton::toggled, details, &QWidget::setVisible);
    column->addWidget(details);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("module_") + code);
    return card;
}

void ModuleAdminPage::rebuild()
{
    setBody(admin::loadingList([this](const Json &module) { return moduleCard(module); }, m_error, m_modules,
                               [this] { refresh(); }));
}

} // namespace tavik
