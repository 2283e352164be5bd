#pragma once

#include "features/maintenance/maintenance_order_detail_page.h"
#include "support/signed_in_client.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_maintenance.h"
#include "widgets/image_picker.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QSet>
#include <QTest>

namespace tavik::testing {


// A picker that hands out prepared files and records the limits it was asked for.
class FakePicker : public ImagePicker {
public:
    QStringList files;          // what the next multi pick answers
    std::optional<QString> one; // what the next single pick answers
    QList<int> limits;

    QCoro::Task<std::optional<QString>> pickImage(QWidget *) override { co_return std::optional<QString>(one); }
    QCoro::Task<QStringList> pickMultiImage(QWidget *, int limit) override
    {
        limits.append(limit);
        co_return QStringList(files);
    }
    QCoro::Task<QStringList> retrieveLostImages() override
    {
        throw std::runtime_error("no lost images on the desktop");
        co_return {};
    }
};

// A signed-in client over the asset and maintenance modules, with a navigator to push pages on.
struct MaintenanceFixture : SignedInClient {
    explicit MaintenanceFixture(const QString &employeeNo = QStringLiteral("maint01"),
                                const QString &password = QStringLiteral("dev-password-2"))
    {
        locations.addSampleLocations();
        locations.setNodes(TestBackendMaintenance::withEquipmentLocations(locations.nodes(), assets.data()));
        addAccount(90, QStringLiteral("viewer01"), {QStringLiteral("MAINTENANCE")}, {QStringLiteral("maintenance.order.view")});
        if (!ApiTestFixture::signIn(employeeNo, password)) qFatal("signing in failed");
        auto *home = new QWidget;
        navigator.setFirstPage(home);
        navigator.resize(760, 1400);
        navigator.show();
    }

    MaintenanceOrderSummary order(qint64 id) const
    {
        const std::optional<Json> o = maintenance.order(id);
        if (!o) qFatal("no sample order %lld", id);
        return MaintenanceOrderSummary::fromJson(*o);
    }

    // Pushes a page and keeps where its result will land.
    template <typename Page>
    Page *push(Page *page)
    {
        pushed = test::start(navigator.push(page));
        return page;
    }

    // Widget lookups first deliver posted events: pages rebuild their content after the
    // event that changed their state.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        QCoreApplication::sendPostedEvents();
        return navigator.window()->findChild<T *>(name);
    }
    // Visible widgets of that name, in creation order.
    template <typename T = QWidget>
    QList<T *> shown(const QString &name) const
    {
        QCoreApplication::sendPostedEvents();
        QList<T *> out;
        for (T *w : navigator.window()->findChildren<T *>(name))
            if (w->isVisibleTo(navigator.window())) out.append(w);
        return out;
    }
    template <typename T = QWidget>
    T *shownOne(const QString &name) const
    {
        const QList<T *> all = shown<T>(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    void clearSnack() const
    {
        if (SnackBar *bar = SnackBar::current(&navigator)) bar->dismiss();
    }

    TestBackendAssets assets{backend, auth};
    TestBackendLocations locations{backend, auth};
    TestBackendMaintenance maintenance{backend, auth, assets};
    Navigator navigator;
    std::shared_ptr<test::Outcome<QVariant>> pushed;
};

} // namespace tavik::testing
