#pragma once

#include "core/api/queue_test_fixture.h"
#include "support/test_waits.h"
#include "widgets/kit_test_helpers.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/test_backend_settings.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <memory>

namespace tavik::testing {

// The queue fixture with the settings endpoints, a locale controller in the scope and a window
// holding a navigator on which the page under test is pushed.
struct SettingsFixture : QueueTestFixture {
    // Pages start what they need; no preload of the client's own runs beside them.
    explicit SettingsFixture(Adjust adjust = {})
        : QueueTestFixture(std::move(adjust))
    {
        ModalBarrier::animationMs = 0;
        locale = installChineseLocale(storage);
        window = navigatorWindow(navigator);
    }
    ~SettingsFixture()
    {
        window.reset();
        LocaleScope::install(nullptr);
    }

    // Pushes a page on the navigator and lets it start.
    template <typename Page>
    Page *open(Page *page)
    {
        pushed = std::make_shared<test::Outcome<QVariant>>();
        capture(navigator->push(page), pushed);
        return page;
    }
    static QCoro::Task<> capture(QCoro::Task<QVariant> task, std::shared_ptr<test::Outcome<QVariant>> out)
    {
        out->value = co_await std::move(task);
        out->done = true;
    }

    template <typename T>
    T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(name); }
    QString snackText() const
    {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->message() : QString();
    }
    // Chooses the item of a drop-down by its shown text, as the user would.
    static bool choose(QComboBox *combo, const QString &text)
    {
        const int index = combo->findText(text);
        if (index < 0) return false;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        return true;
    }
    static QStringList items(QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out.append(combo->itemText(i));
        return out;
    }

    // Brings the network down or back.
    void goOffline() { backend.stop(); }
    void goOnline() { requireResumed(backend.resume()); }

    TestBackendSettings settings{backend, auth};
    std::unique_ptr<LocaleController> locale;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    std::shared_ptr<test::Outcome<QVariant>> pushed;

private:
    static void requireResumed(bool ok) { if (!ok) qFatal("the test backend did not listen again"); }
};

} // namespace tavik::testing
