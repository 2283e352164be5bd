#pragma once

// What the HSE, security and support services page tests share: a signed-in client with the
// sample accounts, a navigator over a blank home page that opens the page under test, and small
// helpers for request bodies, labels and started tasks.
#include "core/json/json.h"
#include "support/signed_in_client.h"
#include "support/test_backend_hse.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tavik::testing::safetytest {

constexpr int Wait = 20000;

// The keys of a JSON object, in order.
inline QStringList keysOf(const Json &body)
{
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}

// The text of a label, or of every label inside `w`, joined.
inline QString labelsIn(QWidget *w)
{
    QString out;
    if (!w) return out;
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    for (QLabel *l : w->findChildren<QLabel *>()) out += l->text();
    return out;
}

// Starts `task` without waiting; the flag turns true when it has ended (thrown or not).
inline std::shared_ptr<bool> startTask(QCoro::Task<> &&task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        *flag = true;
    }(std::move(task), done);
    return done;
}

// A signed-in client whose navigator shows a blank home page; open() pushes `Page` over it and
// waits for its first load.
template <typename Page>
struct PageFixture : SignedInClient {
    PageFixture()
    {
        ModalBarrier::animationMs = 0;
        TestBackendHse::addSampleAccounts(auth);
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        navigator.setFirstPage(home);
        navigator.resize(900, 1100);
        navigator.show();
    }

    Page *open(const QString &employeeNo, const QString &password)
    {
        signIn(employeeNo, password);
        page = new Page(client.get(), session.get());
        navigator.push(page);
        if (!QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait)) qFatal("the page did not load");
        return page;
    }
    // Signs in with the sample password of `accountId`.
    Page *open(const QString &employeeNo, qint64 accountId)
    {
        return open(employeeNo, QStringLiteral("dev-password-%1").arg(accountId));
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return navigator.findChild<T *>(name);
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    QColor snackColour() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->backgroundColour() : QColor();
    }

    Navigator navigator;
    QPointer<Page> page;
};

} // namespace tavik::testing::safetytest
