/*
 * Shows the account menu in a bottom sheet and carries out the entry picked there. showAccountMenu
 * builds the content, waits for the sheet's result code and then opens a page, syncs or signs out.
 * Most entries close the sheet with their code at once, while sign-out first asks in a dialog and
 * closes the sheet only on a yes. Every wait can outlast the widgets and controllers involved, so
 * they are held in QPointers and tested again after each co_await.
 */
#include "features/auth/account_menu.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/text/avatar_character.h"
#include "features/auth/account_page.h"
#include "features/settings/language_settings_page.h"
#include "features/settings/offline_storage_page.h"
#include "widgets/session_names.h"
#include "widgets/prompt_dialog.h"
#include "features/settings/update_feedback_page.h"
#include "widgets/desktop_detail_scope.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/repainting_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace tavik {

namespace {

// Codes start at 1 because QVariant::toInt() gives 0 for an empty result; a sheet closed without a
// choice then matches no entry. The numbers run from 1 for the account to 6 for sign-out and are
// used only within this menu.
enum Entry { AccountEntry = 1, SyncEntry, LanguageEntry, UpdateEntry, StorageEntry, SignOutEntry };

constexpr int kMaxWidth = 520;
constexpr QRgb kSignOutRed = 0xFFD32F2F;

// One entry: an icon, the title with an optional second line cut with an ellipsis, an
// optional chevron. Its height follows its texts, so the second line never covers the title.
class MenuEntry : public RepaintingButton {
public:
    MenuEntry(const QString &name, KitIcons::Shape shape, const QString &title, const QString &detail, bool chevron,
              QRgb colour)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The title sits in a child label and the button itself has no text, so assistive tools
        // need the name set on the button. Binding it, instead of setting it once, lets it follow
        // the language.
        TranslatedProperty::bind(this, "accessibleName", title);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(14);
        auto *icon = new QLabel(this);
        icon->setObjectName(name + QStringLiteral("Icon"));
        icon->setPixmap(KitIcons::pixmap(shape, IconSize, QColor(colour)));
        icon->setFixedSize(IconSize, IconSize);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new Text(title, this);
        titleLabel->setObjectName(name + QStringLiteral("Title"));
        titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(colour).name()));
        Theme::setTextSize(titleLabel, 15, 600);
        // Cuts a title that is too long for the row, which is what allows minimumSizeHint to give
        // a width of 0.
        ElideFilter::install(titleLabel);
        texts->addWidget(titleLabel);
        // Without a detail no second label is made, so the row has no empty line and the title is
        // centred; sign-out uses this.
        if (!detail.isEmpty()) {
            auto *detailLabel = new Text(detail, this);
            detailLabel->setObjectName(name + QStringLiteral("Detail"));
            detailLabel->setStyleSheet(QStringLiteral("color: #65798D;"));
            Theme::setTextSize(detailLabel, 12);
            ElideFilter::install(detailLabel);
            texts->addWidget(detailLabel);
        }
        // Stretch 1 gives the texts all spare width and pushes the chevron to the right edge.
        layout->addLayout(texts, 1);
        if (chevron) {
            auto *mark = new QLabel(this);
            mark->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 18, QColor(Theme::Muted)));
            layout->addWidget(mark, 0, Qt::AlignVCenter);
        }
        // Makes presses and hover over a label reach the button as if the label were not there. It
        // must stay after the last label is created, because findChildren sees only those that
        // exist by now.
        for (QLabel *label : findChildren<QLabel *>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(56);
    }

    // Takes the size from the layout, as the content lives in child labels. The height is at least
    // 56: a layout of 48 gives 56, one of 70 gives 70.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 56)); }
    // Width 0 lets the row shrink below the width of its texts, which are then elided, while the
    // height still keeps both lines apart.
    QSize minimumSizeHint() const override { return QSize(0, layout()->minimumSize().height()).expandedTo(QSize(0, 56)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Focus wins over hover and press, so the keyboard position stays visible under the mouse.
        // In the plain state nothing is drawn and the sheet shows through; the child labels paint
        // themselves on top.
        if (hasFocus()) p.setBrush(QColor(Theme::Indicator));
        else if (underMouse() || isDown()) p.setBrush(QColor(Theme::PageBackground));
        else return;
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    static constexpr int IconSize = 22;
};

QAbstractButton *entry(const QString &name, KitIcons::Shape shape, const QString &title, const QString &detail,
                       bool chevron, QRgb colour = Theme::Ink)
{
    // Created without a parent; adding it to the content's layout gives it one, and with it an
    // owner.
    return new MenuEntry(name, shape, title, detail, chevron, colour);
}

// Asks before signing out; on yes the sheet closes with the sign-out entry.
QCoro::Task<> confirmSignOut(QPointer<QWidget> content)
{
    // The dialog is shown over the open sheet, so cancelling brings the user back to the menu.
    auto *dialog = new PromptDialog(QStringLiteral("退出当前账号？"));
    dialog->setObjectName(QStringLiteral("signOutDialog"));
    dialog->addText(QStringLiteral("未同步的业务数据仍保存在本机，下次用同一账号登录后会继续同步。"));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("signOutCancel"), 0);
    dialog->addButton(QStringLiteral("退出"), ButtonVariant::Filled, QStringLiteral("signOutConfirm"), 1);
    const int answer = co_await PromptDialog::present(content, dialog);
    // Only the confirm button yields 1. The content is tested too, since the sheet may have been
    // destroyed while the dialog was waiting.
    if (answer != 1 || !content) co_return;
    // The sheet may have closed behind the dialog, so it is looked up again and must still be
    // open. Finishing it with this code makes showAccountMenu start the actual sign-out.
    if (BottomSheet *sheet = BottomSheet::of(content); sheet && sheet->isOpen()) sheet->finish(int(SignOutEntry));
}

QWidget *menuContent(const SessionController &session, const ApiClient &api)
{
    // Needs a signed-in user; showAccountMenu checks this before it calls.
    const SessionUser &user = *session.user();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountMenu"));
    content->setMaximumWidth(kMaxWidth);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 0, 8, 16);
    layout->setSpacing(2);

    // Who is signed in.
    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 12);
    headerLayout->setSpacing(14);
    // The name is personal data and not a client text, so it goes into RawText, as does the full
    // name below. "?" is the fallback handed over for the avatar.
    auto *avatar = new RawText(avatarCharacter(user.displayName, QStringLiteral("?")));
    avatar->setObjectName(QStringLiteral("accountMenuAvatar"));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(44, 44);
    avatar->setStyleSheet(QStringLiteral("background: #E8F3FF; color: #2479F2; border-radius: 22px;"));
    Theme::setTextSize(avatar, 18, 800);
    headerLayout->addWidget(avatar);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    auto *name = new RawText(user.displayName);
    name->setObjectName(QStringLiteral("accountMenuName"));
    Theme::setTextSize(name, 16, 800);
    who->addWidget(name);
    // The role the backend names and the numbers are shown as sent; the client's words translated.
    auto *role = new MixedText({sessionnames::role(session), MixedText::raw(QStringLiteral(" · ") + user.employeeNo)});
    role->setObjectName(QStringLiteral("accountMenuRoleLine"));
    role->setStyleSheet(QStringLiteral("color: #65798D;"));
    who->addWidget(role);
    // A missing number and an empty one are treated alike, so the line never ends in a bare label.
    // The placeholder is a client text and gets translated, the number is not.
    const bool hasPhone = user.phoneNumber && !user.phoneNumber->isEmpty();
    auto *phoneLine = new MixedText({MixedText::ui(QStringLiteral("手机号：")),
                                     hasPhone ? MixedText::raw(*user.phoneNumber) : MixedText::ui(QStringLiteral("待补充"))});
    phoneLine->setObjectName(QStringLiteral("accountMenuPhoneLine"));
    phoneLine->setStyleSheet(QStringLiteral("color: #65798D;"));
    who->addWidget(phoneLine);
    headerLayout->addLayout(who, 1);
    layout->addWidget(header);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    layout->addWidget(divider);

    // The sheet is looked up on the click, not now, because the content is put into a sheet only
    // after this function returns. Using the content as the connection's context drops the handler
    // when it is destroyed.
    const auto finishWith = [content](QAbstractButton *button, int code) {
        QObject::connect(button, &QAbstractButton::clicked, content, [content, code] {
            if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(code);
        });
    };
    // Counted once while the menu is built; the text does not change while the sheet is open. With
    // 3 waiting items the detail ends in 3, with 0 it says that nothing is waiting.
    const qint64 pending = api.pendingCount();
    QAbstractButton *account = entry(QStringLiteral("accountMenuAccount"), KitIcons::Shape::Shield, QStringLiteral("账号与安全"),
                                 user.role == AppRole::admin ? QStringLiteral("密码与账号管理") : QStringLiteral("修改登录密码"),
                                 true);
    finishWith(account, AccountEntry);
    layout->addWidget(account);
    QAbstractButton *sync = entry(QStringLiteral("accountMenuSync"), KitIcons::Shape::Sync, QStringLiteral("立即同步"),
                              pending != 0 ? TemplateText::fill(QStringLiteral("本机待同步数据：%1"), pending)
                                           : QStringLiteral("当前没有待同步数据"),
                              false);
    finishWith(sync, SyncEntry);
    layout->addWidget(sync);
    QAbstractButton *language = entry(QStringLiteral("accountMenuLanguage"), KitIcons::Shape::Translate, QStringLiteral("语言与翻译"),
                                  QStringLiteral("中文、English、Français 与人工纠错"), true);
    finishWith(language, LanguageEntry);
    layout->addWidget(language);
    QAbstractButton *update = entry(QStringLiteral("accountMenuUpdate"), KitIcons::Shape::SystemUpdate, QStringLiteral("更新与反馈"),
                                QStringLiteral("检查新版本、下载安装包、提交 Bug"), true);
    finishWith(update, UpdateEntry);
    layout->addWidget(update);
    QAbstractButton *storage = entry(QStringLiteral("accountMenuStorage"), KitIcons::Shape::Storage, QStringLiteral("离线存储"),
                                 QStringLiteral("增量更新、图片压缩和缓存空间管理"), true);
    finishWith(storage, StorageEntry);
    layout->addWidget(storage);
    QAbstractButton *signOut = entry(QStringLiteral("accountMenuSignOut"), KitIcons::Shape::Logout, QStringLiteral("退出登录"), QString(),
                                 false, kSignOutRed);
    // Unlike the other entries this one does not finish the sheet itself; confirmSignOut does so
    // after a yes. The coroutine gets a QPointer because it may outlive the content.
    QObject::connect(signOut, &QAbstractButton::clicked, content,
                     [content] { startDetached(confirmSignOut(QPointer<QWidget>(content))); });
    layout->addWidget(signOut);
    return content;
}

// The place the menu was opened from is still in the shown window: a place that a width switch
// hid (the rail in the compact layout) still counts, the user having acted after the switch.
bool onScreen(const QPointer<QWidget> &place)
{
    // The pointer is tested first, as the widget may be gone. Asking the window and not the widget
    // itself is what lets a hidden rail count.
    return place && place->window()->isVisible();
}

QCoro::Task<> syncNow(QPointer<QWidget> place, QPointer<ApiClient> api)
{
    // The outcome is read afterwards from the pending count, so partly sent data still reports
    // that items remain on the device.
    co_await api->syncPending(false);
    // The place and the client may both have been destroyed during the sync; the message needs a
    // shown window to appear in.
    if (!onScreen(place) || !api) co_return;
    SnackBar::showMessage(place, api->pendingCount() != 0 ? QStringLiteral("网络不可用，数据已保存在本机，联网后会继续同步")
                                                          : QStringLiteral("同步完成"));
}

QCoro::Task<> signOut(QPointer<QWidget> place, QPointer<ApiClient> api)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(accountmenu::signOutDelayMs));
    // Tested after the delay, not before it: if the window was closed or hidden meanwhile, the
    // coroutine ends without calling logout.
    if (!onScreen(place) || !api) co_return;
    // The queue and the offline data stay on the device.
    co_await api->logout();
}

} // namespace

QCoro::Task<> showAccountMenu(QWidget *context, ApiClient *api, SessionController *session)
{
    // The user is tested here because menuContent dereferences it without a check of its own.
    if (!context || !api || !session || !session->user()) co_return;
    // The raw arguments are guaranteed only up to the first suspension, so later code uses these
    // QPointers, which turn null when their object is destroyed.
    QPointer<QWidget> place(context);
    QPointer<ApiClient> client(api);
    QPointer<SessionController> owner(session);
    // Taken now: the language page gets the controller of the place the menu was opened from.
    QPointer<LocaleController> locale(LocaleScope::find());
    BottomSheet::Options options;
    options.maxHeightFactor = 1.0;
    // The content is built before the wait begins, while the session and client are known to
    // exist. Its click handlers capture only the content and a code, not these two references.
    const QVariant chosen = co_await BottomSheet::open(context, menuContent(*session, *api), options);
    // The menu may have stayed open for long; if any of the three is gone, the choice is ignored.
    // The locale is not tested and goes to the language page as it is, possibly null.
    if (!place || !client || !owner) co_return;
    switch (chosen.toInt()) {
    case AccountEntry:
        // Started without being awaited, as are the other actions, so this coroutine ends while
        // the page is still open.
        startDetached(DesktopDetailScope::push(place, new AccountPage(owner, client)));
        break;
    case SyncEntry:
        startDetached(syncNow(place, client));
        break;
    case LanguageEntry:
        startDetached(DesktopDetailScope::push(place, new LanguageSettingsPage(client, owner, locale)));
        break;
    case UpdateEntry:
        startDetached(DesktopDetailScope::push(place, new UpdateFeedbackPage(client)));
        break;
    case StorageEntry:
        startDetached(DesktopDetailScope::push(place, new OfflineStoragePage(client)));
        break;
    case SignOutEntry:
        // Reached only after the confirmation, since a click on the entry alone does not finish
        // the sheet with this code.
        startDetached(signOut(place, client));
        break;
    // Covers a sheet closed without a choice, whose empty result converts to 0.
    default:
        break;
    }
}

} // namespace tavik
