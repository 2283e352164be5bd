#include "app/startup_warm_up.h"

#include "l10n/translation_catalog.h"
#include "widgets/logo_tile.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QThread>

namespace tavik {

StartupWarmUp::StartupWarmUp()
{
    m_thread.reset(QThread::create([] {
        // Fills the font database and its fallback lists for Latin and Chinese text; the font
        // engines themselves are per thread and are loaded again by the main thread.
        Theme::prepareFamilies();
        QFontMetricsF(Theme::font(TextStyle::BodyMedium)).horizontalAdvance(QStringLiteral("Orvanta 设备巡检"));
        TranslationCatalog::prepare(QLocale::system());
        logoTileImage();
    }));
    m_thread->setObjectName(QStringLiteral("startup warm-up"));
    m_thread->start();
}

StartupWarmUp::~StartupWarmUp()
{
    m_thread->wait();
}

} // namespace tavik
