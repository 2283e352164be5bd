#pragma once

// What the warehouse screen tests share: a signed-in client with the asset reads and the
// warehouse order backend, and a navigator that shows the page under test.
#include "core/json/json.h"
#include "support/await_task.h"
#include "support/signed_in_client.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_warehouse_orders.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <string>

namespace tavik::testing::warehousetest {

// A line of a warehouse order; an equipment name ties it to equipment 1009.
inline Json line(qint64 id, const char *code, const char *name, double requested, Json approved = nullptr,
                 Json equipmentName = nullptr)
{
    return Json{{"id", id},           {"materialId", id - 100},  {"materialCode", code}, {"materialName", name},
                {"unit", "件"},       {"equipmentId", equipmentName.is_null() ? Json(nullptr) : Json(1009)},
                {"equipmentName", equipmentName}, {"requestedQuantity", requested}, {"approvedQuantity", approved},
                {"remark", nullptr}};
}

// An order of site 1 from the central warehouse, created on 10 May 2026.
inline Json order(qint64 id, const char *type, const char *status, qint64 requesterId, Json items)
{
    return Json{{"id", id},
                {"orderNo", "WH-T-" + std::to_string(id)},
                {"type", type},
                {"status", status},
                {"siteId", 1},
                {"maintenanceOrderId", nullptr},
                {"maintenanceOrderNo", nullptr},
                {"sourceWarehouseId", 1},
                {"sourceWarehouseName", "中心仓库"},
                {"targetWarehouseId", nullptr},
                {"targetWarehouseName", nullptr},
                {"requesterId", requesterId},
                {"requesterName", "申请人" + std::to_string(requesterId)},
                {"remark", nullptr},
                {"executorId", nullptr},
                {"withdrawalReason", nullptr},
                {"createdAt", "2026-05-10T08:00:00Z"},
                {"items", items}};
}

struct WarehouseFixture : SignedInClient {
    WarehouseFixture()
    {
        ModalBarrier::animationMs = 0;
        navigator.resize(900, 1400);
    }

    void signInAs(const QString &employeeNo)
    {
        static const QHash<QString, QString> passwords = {{QStringLiteral("admin"), QStringLiteral("dev-password-1")},
                                                          {QStringLiteral("maint01"), QStringLiteral("dev-password-2")},
                                                          {QStringLiteral("store01"), QStringLiteral("dev-password-3")}};
        signIn(employeeNo, passwords.value(employeeNo, QStringLiteral("pw")));
    }

    void show(QWidget *page)
    {
        navigator.setFirstPage(page);
        navigator.show();
    }

    // The shown widget of that name (a replaced one may wait for its deletion), else any.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        const QList<T *> all = navigator.window()->findChildren<T *>(name);
        for (T *w : all)
            if (w->isVisible()) return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    // The shown widgets of that name.
    template <typename T = QWidget>
    QList<T *> findAll(const QString &name) const
    {
        QList<T *> out;
        for (T *w : navigator.window()->findChildren<T *>(name))
            if (w->isVisible()) out.append(w);
        return out;
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    QString labelText(const QString &name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<missing>");
    }
    bool click(const QString &name) const
    {
        auto *b = find<QAbstractButton>(name);
        if (!b || !b->isEnabled() || !b->isVisible()) return false;
        b->click();
        return true;
    }
    static void tap(QWidget *w)
    {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    TestBackendAssets assets{backend, auth};
    TestBackendWarehouseOrders orders{backend, auth, assets.data()};
    Navigator navigator;
};

// The text of a label, or of every label inside a line made of several.
inline QString shownText(QWidget *w)
{
    if (!w) return QStringLiteral("<missing>");
    if (auto *label = qobject_cast<QLabel *>(w)) return label->text();
    QString out;
    for (QLabel *label : w->findChildren<QLabel *>()) out += label->text();
    return out;
}

} // namespace tavik::testing::warehousetest
