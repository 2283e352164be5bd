#pragma once

// A signed-in client on a navigator with the warehouse side-request routes, for the approval
// progress, snack allowance and supplier onboarding tests.
#include "support/signed_in_client.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_warehouse_approval.h"
#include "support/test_waits.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace tavik::testing {

struct WarehouseApproval : SignedInClient {
    WarehouseApproval()
    {
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 60'000; // a message stays until the test has read it
        approval.addSampleData();
        addAccount(77, QStringLiteral("clerk01"), {QStringLiteral("WAREHOUSE")});
        navigator.setFirstPage(new QWidget);
        navigator.resize(900, 1400);
        navigator.show();
    }

    // Opens a page on the navigator and waits until `ready` holds.
    template <typename Page>
    Page *open(Page *page)
    {
        pushed = test::start(navigator.push(page));
        return page;
    }
    // Opens a page and waits until its first load is over; `kept` follows the page.
    template <typename Page>
    Page *openLoaded(Page *page, QPointer<Page> &kept)
    {
        kept = open(page);
        if (!QTest::qWaitFor([&kept] { return kept && !kept->isLoading(); }, Wait)) qFatal("the page did not load");
        return kept;
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        for (T *w : navigator.findChildren<T *>(name))
            if (w->isVisibleTo(&navigator)) return w;
        return nullptr;
    }
    template <typename T = QWidget>
    QList<T *> all(const QString &name) const
    {
        QList<T *> out;
        for (T *w : navigator.findChildren<T *>(name))
            if (w->isVisibleTo(&navigator)) out.append(w);
        return out;
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    void dismissSnack() const
    {
        if (SnackBar *bar = SnackBar::current(&navigator)) bar->dismiss();
    }
    // Presses a visible button by object name; false when there is none.
    bool press(const QString &name) const
    {
        auto *button = find<QAbstractButton>(name);
        if (!button || !button->isEnabled()) return false;
        button->click();
        return true;
    }
    QList<TestRequest> posts(const QString &path) const { return backend.requests("POST", path); }

    bool verificationShown() const { return find(QStringLiteral("carefulVerificationDialog")) != nullptr; }
    // Presses the submit button and confirms the check list.
    bool submitConfirmed(const QString &submitName)
    {
        if (!press(submitName)) return false;
        if (!QTest::qWaitFor([this] { return verificationShown(); }, Wait)) return false;
        return press(QStringLiteral("verificationConfirmButton"));
    }
    // The visible card named `cardName` whose `lineName` label starts with `prefix`.
    template <typename Card>
    Card *cardWith(const QString &cardName, const QString &lineName, const QString &prefix) const
    {
        for (Card *c : all<Card>(cardName)) {
            auto *line = c->template findChild<QLabel *>(lineName);
            if (line && line->text().startsWith(prefix)) return c;
        }
        return nullptr;
    }

    TestBackendAssets assets{backend, auth};
    TestBackendWarehouseApproval approval{backend, auth};
    Navigator navigator;
    std::shared_ptr<test::Outcome<QVariant>> pushed;
};

} // namespace tavik::testing
