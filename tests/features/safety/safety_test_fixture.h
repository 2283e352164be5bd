#pragma once

// What the HSE, security and support services page tests share: a signed-in client with the
// sample accounts, a navigator over a blank home page that opens the page under test, and small
// helpers for request bodies, labels and started tasks.
#include "core/json/json.h"
#include "support/signed_in_client.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_locations.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/snack_bar.h"

#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tavik::testing::safetytest {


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
    // Taps the card named `card` and waits for the sheet named `sheet`; null when either is missing.
    QWidget *tapForSheet(const QString &card, const QString &sheet)
    {
        QWidget *tapped = nullptr;
        if (!QTest::qWaitFor([&] { return (tapped = find(card)); }, Wait)) return nullptr;
        QTest::mouseClick(tapped, Qt::LeftButton);
        QWidget *shown = nullptr;
        (void)QTest::qWaitFor([&] { return (shown = find(sheet)); }, Wait);
        return shown;
    }
    // Starts completing the slide named `name`; null when there is none.
    std::shared_ptr<bool> startSlide(const QString &name)
    {
        auto *control = find<SlideConfirmAction>(name);
        if (!control) return nullptr;
        return startTask(control->finish());
    }
    // Waits for the note dialog, then types `note` and confirms, or cancels it without a note.
    // False when no dialog came.
    bool answerNote(const std::optional<QString> &note)
    {
        QPlainTextEdit *field = nullptr;
        if (!QTest::qWaitFor([&] { return (field = find<QPlainTextEdit>(QStringLiteral("safetyNoteField"))); }, Wait))
            return false;
        if (!note) {
            find<QPushButton>(QStringLiteral("safetyNoteCancel"))->click();
        } else {
            field->setPlainText(*note);
            find<QPushButton>(QStringLiteral("safetyNoteOk"))->click();
        }
        return true;
    }

    Navigator navigator;
    QPointer<Page> page;
};

// A page fixture whose backend also serves the sample location tree.
template <typename Page>
struct LocatedPageFixture : PageFixture<Page> {
    LocatedPageFixture() { TestBackendHse::addSampleLocations(locations); }

    QList<TestRequest> posts(const QString &path) const { return this->backend.requests("POST", path); }

    TestBackendLocations locations{this->backend, this->auth};
};

} // namespace tavik::testing::safetytest
