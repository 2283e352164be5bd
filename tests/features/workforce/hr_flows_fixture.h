/*
 * Brings a signed-in client to a loaded HR page and lets a test act on it through visible widgets
 * and check what the backend received. Constructing Flows registers the accounts, signs in, pushes
 * the page and waits for its first load, so a test can press buttons at once. The lookups skip
 * hidden widgets, and the card helpers narrow a search to one record. For an action that reloads
 * the page, count the overview requests first and pass that number to waitReload afterwards.
 */
#pragma once

// A signed-in HR page on a navigator against the workforce, HR request and settings parts of
// the test backend, with helpers to find cards and press buttons.
#include "core/time/iso_time.h"
#include "features/workforce/human_resources_page.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_settings.h"
#include "support/test_waits.h"
#include "support/test_backend_workforce.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QTest>

namespace tavik::testing {

inline const QString Hr = QStringLiteral("/api/v1/field-operations/hr");
inline const QString Overview = QStringLiteral("/api/v1/field-operations/overview");
inline const QString OfflineText = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");

struct Flows : SignedInClient {
    explicit Flows(const QString &employeeNo = QStringLiteral("lead01"),
                   const QString &password = QStringLiteral("dev-password-12"), const QDateTime &now = {})
    {
        // Both settings are static, so they outlive this fixture and hold for later tests in the
        // same program.
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 60'000;
        TestBackendFieldOperations::addSampleAccounts(auth);
        TestBackendWorkforce::addSampleAccounts(auth);
        addAccount(97, QStringLiteral("pay01"), {QStringLiteral("FIELD_OPERATIONS")}, {QStringLiteral("hr.payroll.adjust")});
        addAccount(96, QStringLiteral("plan01"), {QStringLiteral("FIELD_OPERATIONS")},
                   {QStringLiteral("hr.salary.plan.manage")});
        // Reads the team's attendance and pay, sets none of it (a member reads only its own pay).
        addAccount(95, QStringLiteral("view01"), {QStringLiteral("FIELD_OPERATIONS")}, {QStringLiteral("hr.team.view")});
        // Set before signing in and building the page, so both see the chosen time; an invalid
        // default leaves the clock alone.
        if (now.isValid()) clock->setMicros(now.toMSecsSinceEpoch() * 1000);
        signIn(employeeNo, password);
        navigator.setFirstPage(new QWidget);
        navigator.resize(900, 1400);
        navigator.show();
        page = new HumanResourcesPage(client.get(), session.get());
        pushed = test::start(navigator.push(page));
        // The wait also fails if the page is deleted meanwhile, since the QPointer is then null.
        if (!QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait)) qFatal("the page did not load");
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        for (T *w : navigator.findChildren<T *>(name))
            if (w->isVisibleTo(&navigator)) return w;
        return nullptr;
    }
    // Returns false for a missing, hidden or disabled button, so a test can also assert that an
    // action is not available.
    bool press(const QString &name) const
    {
        auto *b = find<QAbstractButton>(name);
        if (!b || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    void tab(const QString &value) const { find<SegmentedButton>(QStringLiteral("hrTabs"))->segment(value)->click(); }
    // Cards share an object name, so the id property tells them apart. A card without the property
    // reads as 0, so look up non-zero ids only.
    OpsCard *cardOf(const QString &name, const char *property, qint64 id) const
    {
        for (OpsCard *c : navigator.findChildren<OpsCard *>(name))
            if (c->isVisibleTo(&navigator) && c->property(property).toLongLong() == id) return c;
        return nullptr;
    }
    OpsCard *request(qint64 id) const { return cardOf(QStringLiteral("hrRequestCard"), "requestId", id); }
    template <typename T = QWidget>
    static T *in(QWidget *card, const QString &name)
    {
        // Accepting null lets a card lookup be passed straight in.
        if (!card) return nullptr;
        for (T *w : card->findChildren<T *>(name))
            if (w->isVisibleTo(card)) return w;
        return nullptr;
    }
    static QString lineOf(QWidget *card, const QString &name)
    {
        QWidget *w = in(card, name);
        // The marker separates a missing widget from one whose accessible name is empty.
        return w ? w->accessibleName() : QStringLiteral("<none>");
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    QList<TestRequest> posts(const QString &path) const { return backend.requests("POST", path); }
    void waitReload(int before) const
    {
        // The request is counted before the page has taken in the answer, so the end of loading is
        // awaited too.
        QVERIFY(QTest::qWaitFor([&] { return backend.count("GET", Overview) > before && !page->isLoading(); }, Wait));
    }

    // Declared first because the workforce and HR request parts are constructed with it.
    TestBackendFieldOperations fieldOps{backend, auth};
    TestBackendWorkforce workforce{backend, auth, fieldOps};
    TestBackendHrRequests hrRequests{backend, auth, fieldOps};
    TestBackendSettings settings{backend, auth};
    Navigator navigator;
    QPointer<HumanResourcesPage> page;
    std::shared_ptr<test::Outcome<QVariant>> pushed;
};

inline QDateTime fixedNow()
{
    // Only the time of day is fixed; the date is today's.
    return QDateTime(QDate::currentDate(), QTime(10, 30, 15), Qt::LocalTime);
}


} // namespace tavik::testing
