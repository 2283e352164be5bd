/*
 * Gives equipment tests a ready world: backend, accounts and client come from SignedInClient, and
 * EquipmentFixture adds asset data, equipment writes and a navigator. A test constructs it, signs
 * in with one of the three accounts, puts a page into the navigator and then looks widgets,
 * messages and requests up through the small helpers.
 */
#pragma once

// What the equipment archive tests share: a signed-in client with the asset sample data and
// the equipment writes, and a navigator that holds the page under test.
#include "support/signed_in_client.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_equipment.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QTest>

namespace tavik::testing::equipmenttest {


inline const QStringList kAllEquipmentRights = {
    QStringLiteral("equipment.archive.view"),  QStringLiteral("equipment.archive.edit"),
    QStringLiteral("equipment.alias.add"),     QStringLiteral("equipment.master.manage"),
    QStringLiteral("material.master.view"),    QStringLiteral("material.master.request"),
    QStringLiteral("procurement.request.create"), QStringLiteral("procurement.task.execute")};

struct EquipmentFixture : SignedInClient {
    EquipmentFixture()
    {
        // The setting is static, so it holds for barriers opened later in the same process;
        // dialogs then need no animation time.
        ModalBarrier::animationMs = 0;
        addAccount(501, QStringLiteral("eq-all"), {QStringLiteral("EQUIPMENT")}, kAllEquipmentRights);
        addAccount(502, QStringLiteral("eq-view"), {QStringLiteral("EQUIPMENT")}, {QStringLiteral("equipment.archive.view")});
        // The same rights on the mine, where the mobile machines are.
        TestAccount mine;
        // Filled by hand because this account needs its own site, number 3.
        mine.id = 503;
        mine.siteId = 3;
        mine.siteName = QStringLiteral("北山矿区");
        mine.employeeNo = QStringLiteral("eq-mine");
        mine.password = QStringLiteral("pw");
        mine.displayName = QStringLiteral("测试 eq-mine");
        mine.roleNames = {QStringLiteral("普通员工")};
        mine.modules = {QStringLiteral("EQUIPMENT")};
        mine.permissions = kAllEquipmentRights;
        auth.addAccount(mine);
        navigator.resize(1000, 900);
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return navigator.findChild<T *>(name);
    }
    // Without a bar this gives an empty string, so a test can poll it until the message appears.
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    QList<TestRequest> gets(const QString &path) const { return backend.requests("GET", path); }

    // Members are built in this order, so assets exists when equipmentWrites takes it, and the
    // navigator with its pages is destroyed first.
    TestBackendAssets assets{backend, auth};
    TestBackendEquipment equipmentWrites{backend, auth, assets};
    Navigator navigator;
};

} // namespace tavik::testing::equipmenttest
