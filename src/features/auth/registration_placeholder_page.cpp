/*
 * Shows a fixed notice, centred across the page under an app bar, that account applications are
 * not open. The constructor does all the work: it sends no request, and it only stores the client
 * and locale pointers.
 */
#include "features/auth/registration_placeholder_page.h"

#include "core/api/api_client.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/text.h"
#include "widgets/ops_app_bar.h"
#include "widgets/theme.h"

#include <QVBoxLayout>

namespace tavik {

RegistrationPlaceholderPage::RegistrationPlaceholderPage(ApiClient *api, LocaleController *locale, QWidget *parent)
    : QWidget(parent), m_api(api), m_locale(locale)
{
    setObjectName(QStringLiteral("registrationPage"));
    // The Window colour set below is painted over the page only while auto-fill is on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(Theme::PageBackground));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("申请注册账号"), {}, {}, this));
    layout->addStretch(1);
    auto *note = new Text(QStringLiteral("账号注册申请暂未开放，请联系管理员开通账号。"), this);
    note->setObjectName(QStringLiteral("registrationNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    Theme::setTextSize(note, 14);
    layout->addWidget(note);
    // One part stretch above and two below place the note a third of the way down the free height.
    layout->addStretch(2);
}

} // namespace tavik
