#pragma once

// The client fixture of the data-center tests: the data-center routes with today's sample data,
// helpers for the account and the interface language the tests use, and JSON_COMPARE.

#include "support/signed_in_client.h"
#include "support/test_backend_data_center.h"
#include "support/widget_fixture_helpers.h"

#include <QDate>
#include <QTest>

#include <memory>

// Json converts to too many types for QCOMPARE to pick one.
#define JSON_COMPARE(actual, expected)                                                                        \
    do {                                                                                                       \
        const Json a_ = (actual);                                                                              \
        const Json e_ = (expected);                                                                            \
        QVERIFY2(a_ == e_, (dumpJson(a_) + " != " + dumpJson(e_)).c_str());                                    \
    } while (false)

namespace tavik::testing {

struct DataCenterFixture : SignedInClient {
    ~DataCenterFixture()
    {
        if (locale) LocaleScope::install(nullptr);
    }

    // Installs the interface texts in Chinese, as the screens show them by default.
    void useChinese()
    {
        locale = installChineseLocale(storage);
    }

    // An account of the HOME and REPORT modules (password "pw") with these grants over `areas`.
    void addDataCenterAccount(qint64 id, const QString &employeeNo, const QString &displayName,
                              const QStringList &permissions, QList<QPair<qint64, QString>> areas,
                              bool superAdmin = false)
    {
        TestAccount a;
        a.id = id;
        a.employeeNo = employeeNo;
        a.password = QStringLiteral("pw");
        a.displayName = displayName;
        a.modules = {QStringLiteral("HOME"), QStringLiteral("REPORT")};
        a.permissions = permissions;
        a.dataAreas = std::move(areas);
        a.superAdmin = superAdmin;
        auth.addAccount(a);
    }

    TestBackendDataCenter dataCenter{backend, auth, QDate::currentDate()};
    std::unique_ptr<LocaleController> locale;
};

} // namespace tavik::testing
