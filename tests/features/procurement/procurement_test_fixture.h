#pragma once

// What the procurement page tests share: the request reader and a signed-in client with the
// procurement routes whose pages are pushed on a shown navigator.
#include "core/api/records/procurement_records.h"
#include "support/signed_in_client.h"
#include "support/test_backend_procurement.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QWidget>

namespace tavik::testing::procurementtest {

// A request of the backend as the page receives it; a reply the client cannot read fails the test.
inline ProcurementRequestSummary summaryOf(const Json &json)
{
    try {
        return ProcurementRequestSummary::fromJson(json);
    } catch (const std::exception &e) {
        qFatal("unreadable request: %s", e.what());
    }
}

struct PageEnv {
    // Signs in as buyer01 (an account the test has added) and shows the navigator.
    void signInAndShow(int height)
    {
        c.signIn(QStringLiteral("buyer01"));
        navigator.setFirstPage(new QWidget);
        navigator.resize(900, height);
        navigator.show();
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }

    SignedInClient c;
    TestBackendProcurement p{c.backend, c.auth};
    Navigator navigator;
};

} // namespace tavik::testing::procurementtest
