#pragma once

// Pieces the widget-test fixtures share. Header-only: the support library does not link Qt
// Widgets, the tests do.

#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace tavik::testing {

// A ready locale controller for Chinese over `storage`, installed in the scope. The fixture
// installs nullptr again before it drops the controller.
inline std::unique_ptr<LocaleController> installChineseLocale(std::shared_ptr<SecureStorage> storage)
{
    TranslationRuntime::reset();
    auto locale = std::make_unique<LocaleController>(std::move(storage), QStringLiteral("zh-CN"));
    test::awaitTask(locale->ready());
    LocaleScope::install(locale.get());
    return locale;
}

// A shown, active window of 900 by 1000 filled by a navigator (set into `navigator`) whose first
// page is a blank widget named "home".
inline std::unique_ptr<QWidget> navigatorWindow(Navigator *&navigator)
{
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(window.get());
    layout->addWidget(navigator);
    auto *home = new QWidget;
    home->setObjectName(QStringLiteral("home"));
    navigator->setFirstPage(home);
    window->resize(900, 1000);
    window->show();
    QApplication::setActiveWindow(window.get());
    return window;
}

} // namespace tavik::testing
