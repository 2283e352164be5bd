#pragma once

// A client signed in as the administrator against the development backend's routes and sample
// data, in a window that holds the application shell: for the layout sweep and its pictures.
#include "core/api/pending_work.h"
#include "core/api/records/maintenance_records.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/maintenance/task_hall_page.h"
#include "features/safety/security_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "l10n/locale_controller.h"
#include "support/development_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_system.h"
#include "support/screenshot_session.h"
#include "support/test_backend_maintenance.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/desktop_detail_scope.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <functional>

namespace tavik::testing {

// Nothing under `root` is still loading.
inline bool settled(QWidget *root)
{
    for (auto *bar : root->findChildren<QProgressBar *>())
        if (bar->isVisible() && bar->maximum() == 0) return false;
    for (auto *spinner : root->findChildren<CircularProgressIndicator *>())
        if (spinner->isVisible()) return false;
    return true;
}

// Waits for the client, not for the clock: what it started is answered, however slowly. A wait
// gives up only once the client's work has not moved (no operation started or ended) for
// kNeverArrivesMs: a screen whose data never comes fails its row, saying what was still under
// way, while long work that moves (refreshing every offline read on a loaded machine) is waited
// for however long it takes. A program that hangs outright is stopped by QtTest's watchdog and
// CTest's limit (tests/CMakeLists.txt).
constexpr int kNeverArrivesMs = 90'000;
// Passes of the event loop in a row with nothing under way: what an answer posts (a layout, a
// deferred rebuild, a page pushed on the next pass) has run.
constexpr int kQuietPasses = 3;
// The sweeps wait for the client to be quiet: its work is counted from the program's start.
inline const bool kPendingWorkWatched = (PendingWork::watch(), true);

// Why the last wait for data ended without it, or empty.
inline QString &neverArrived()
{
    static QString why;
    return why;
}

// Every wait that gave up since the process began, with why: kept through forgetLastWait(),
// which forgets only the last one, so that a walk can tell what gave up during it.
inline QStringList &givenUp()
{
    static QStringList all;
    return all;
}

// Forgets an earlier failure: a test function (or row) starts with none.
inline void forgetLastWait()
{
    neverArrived().clear();
}

// Waits until `done` holds, as long as the client's work keeps moving: false once it has stood
// still for kNeverArrivesMs without `done` holding.
inline bool waitWhileMoving(const std::function<bool()> &done)
{
    QElapsedTimer still; // since the client's work last moved
    still.start();
    quint64 progress = PendingWork::progress();
    while (!done()) {
        if (const quint64 now = PendingWork::progress(); now != progress) {
            progress = now;
            still.restart();
        } else if (still.elapsed() > kNeverArrivesMs) {
            return done();
        }
        QTest::qWait(1);
    }
    return true;
}

inline QString widgetName(const QObject *w)
{
    return QString::fromLatin1(w->metaObject()->className())
           + (w->objectName().isEmpty() ? QString() : QLatin1Char('#') + w->objectName());
}

// Waits until `done` holds with none of the client's work under way for kQuietPasses passes
// of the event loop in a row; false when it never does, and neverArrived() then says what was
// still under way and, from `pending` (called with the last pass's `done` false), what the
// screen was still doing.
inline bool awaitQuiet(const std::function<bool()> &done, const QString &what,
                       const std::function<QString()> &pending = {})
{
    QElapsedTimer took;
    took.start();
    QElapsedTimer still; // since the client's work last moved
    still.start();
    quint64 progress = PendingWork::progress();
    int quiet = 0;
    bool reached = false;
    while (quiet < kQuietPasses) {
        QTest::qWait(1);
        const bool busy = PendingWork::count() > 0;
        reached = done();
        quiet = !busy && reached ? quiet + 1 : 0;
        if (const quint64 now = PendingWork::progress(); now != progress) {
            progress = now;
            still.restart();
        }
        if (quiet == 0 && still.elapsed() > kNeverArrivesMs) {
            QStringList state;
            const QStringList underWay = PendingWork::underWay();
            if (!underWay.isEmpty()) state << QStringLiteral("under way: ") + underWay.join(QStringLiteral("; "));
            if (!reached && pending) state << pending();
            neverArrived() = QStringLiteral("%1 never arrived in %2 ms (%3)")
                                 .arg(what)
                                 .arg(took.elapsed())
                                 .arg(state.isEmpty() ? QStringLiteral("nothing under way") : state.join(QStringLiteral("; ")));
            givenUp() << neverArrived();
            return false;
        }
    }
    return true;
}

// The place and size of every shown widget under `root`: the same on two passes in a row
// once the layouts that an answer posted have all run.
inline QList<std::pair<const QWidget *, QRect>> shownGeometry(QWidget *root)
{
    QList<std::pair<const QWidget *, QRect>> out{{root, root->geometry()}};
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->isVisible()) out.append({w, QRect(w->mapTo(root, QPoint(0, 0)), w->size())});
    return out;
}

// What under `root` is still loading, or empty.
inline QString loadingUnder(QWidget *root)
{
    for (auto *bar : root->findChildren<QProgressBar *>())
        if (bar->isVisible() && bar->maximum() == 0) return widgetName(bar);
    for (auto *spinner : root->findChildren<CircularProgressIndicator *>())
        if (spinner->isVisible()) return widgetName(spinner);
    return {};
}

// Waits until the screen's data has arrived: every request it started answered and shown,
// nothing under it loading, and its layout at rest. A screen that has been closed meanwhile
// counts as done.
inline bool awaitData(QWidget *root)
{
    const QPointer<QWidget> guard(root);
    const QString what = QStringLiteral("the data of %1").arg(root ? widgetName(root) : QStringLiteral("the screen"));
    QList<std::pair<const QWidget *, QRect>> before;
    QString moved;
    return awaitQuiet(
        [guard, &before, &moved] {
            if (!guard) return true;
            if (!guard->isVisible() || !settled(guard)) return false;
            QList<std::pair<const QWidget *, QRect>> now = shownGeometry(guard);
            const bool still = now == before;
            moved.clear();
            for (qsizetype i = 0; !still && moved.isEmpty() && i < std::min(now.size(), before.size()); ++i)
                if (now[i] != before[i])
                    moved = QStringLiteral("%1 moves (%2,%3 %4x%5)")
                                .arg(widgetName(now[i].first))
                                .arg(now[i].second.x()).arg(now[i].second.y())
                                .arg(now[i].second.width()).arg(now[i].second.height());
            before = std::move(now);
            return still;
        },
        what,
        [guard, &moved]() -> QString {
            if (!guard) return {};
            if (!guard->isVisible()) return QStringLiteral("hidden");
            if (const QString loading = loadingUnder(guard); !loading.isEmpty()) return QStringLiteral("loading: ") + loading;
            return moved.isEmpty() ? QStringLiteral("its widgets come and go") : moved;
        });
}

// Resizes the window and waits until it takes the size; empty once it has,
// else what holds it (a screen whose least width is wider than the window may be made). A window
// that a passing state widened (a page on its way in or out) is resized again until it takes it.
inline QString resizeWindow(QWidget *window, const QSize &size)
{
    const auto taken = [&] {
        if (window->size() != size) window->resize(size);
        return window->size() == size;
    };
    if (waitWhileMoving(taken)) return {};
    // The innermost shown widget that asks for more width than the size gives.
    QString widest;
    const auto tooWide = [&size](const QWidget *w) {
        return w->isVisible() && !w->isWindow() && w->minimumSizeHint().width() > size.width();
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!tooWide(w)) continue;
        const auto inner = w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        if (std::none_of(inner.begin(), inner.end(), tooWide)) {
            widest = widgetName(w);
            break;
        }
    }
    return QStringLiteral("the window stays %1x%2, not %3x%4 (its least size %5x%6%7)")
        .arg(window->width()).arg(window->height()).arg(size.width()).arg(size.height())
        .arg(window->minimumSizeHint().width()).arg(window->minimumSizeHint().height())
        .arg(widest.isEmpty() ? QString() : QStringLiteral("; wider than the window: ") + widest);
}

// The development backend as ./scripts/run serves it, in the test process.
struct DevBackend {
    DevBackend() : auth(backend)
    {
        auth.addSampleAccounts();
        system = std::make_unique<TestBackendSystem>(backend, auth);
        development = std::make_unique<DevelopmentBackend>(backend, auth);
    }
    TestBackendMaintenance &maintenance() { return development->maintenance(); }

    TestBackend backend;
    TestBackendAuth auth;
    std::unique_ptr<TestBackendSystem> system;
    std::unique_ptr<DevelopmentBackend> development;
};

struct LayoutSweepFixture {
    LayoutSweepFixture()
    {
        dev = std::make_unique<DevBackend>();
        client = std::make_unique<ScreenshotClient>();
        if (!client->useBackend(dev->backend)) qFatal("the development backend did not start");
        client->signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        window = std::make_unique<Navigator>();
        shell = new AppShell(client->session.get(), client->api.get());
        window->setFirstPage(shell);
        window->resize(1366, 690);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the window was not shown");
    }
    ~LayoutSweepFixture()
    {
        window.reset();
        LocaleScope::install(nullptr);
        client.reset();
        dev.reset();
    }

    // Shows the shell at the size in the language, on the module, with no detail page open;
    // false when the window cannot take the size.
    bool showShell(const QSize &size, const QString &language, const QString &module)
    {
        test::awaitTask(client->locale->setLanguage(language));
        window->popToFirst();
        if (DesktopAppShell *desktop = shell->desktopShell()) desktop->detailNavigator()->popToFirst();
        window->resize(size);
        QCoreApplication::processEvents();
        // Crossing the width moves the open pages between the window and the detail pane.
        window->popToFirst();
        if (DesktopAppShell *desktop = shell->desktopShell()) desktop->detailNavigator()->popToFirst();
        shell->selectModule(module, shell->moduleCodes());
        return window->size() == size;
    }

    // The selected module's page at this size.
    QWidget *modulePage() const
    {
        if (DesktopAppShell *desktop = shell->desktopShell()) return desktop->modulePage();
        return shell->currentCompactPage();
    }

    // Opens a detail page where the shell opens it; true once it has loaded.
    [[nodiscard]] bool openDetail(QWidget *page)
    {
        test::start(DesktopDetailScope::push(modulePage(), page));
        return awaitData(page) && page->isVisible();
    }

    // A comment of 150 ordinary characters and a long title on the first order with a
    // commented post; its id, or 0.
    qint64 lengthenFirstOrder()
    {
        for (qint64 id = 3000; id < 3100; ++id) {
            std::optional<Json> order = dev->maintenance().order(id);
            if (!order || (*order)["updates"].empty() || (*order)["updates"][0]["comments"].empty()) continue;
            (*order)["title"] = "一号球磨机主电机轴承温度持续偏高并伴随异常振动需要停机检查润滑系统和联轴器对中情况";
            std::string comment;
            while (QString::fromStdString(comment).size() < 150) comment += "已检查润滑油位和油质，发现油中有金属屑，";
            (*order)["updates"][0]["comments"][0]["content"] = comment;
            dev->maintenance().putOrder(*order);
            return id;
        }
        return 0;
    }

    // Opens the security page and its alarm dialog; the dialog, or null.
    QWidget *openAlarmDialog()
    {
        auto *security = new SecurityPage(client->api.get(), client->session.get());
        if (!openDetail(security)) return nullptr;
        QAbstractButton *raise = nullptr;
        if (!waitWhileMoving([&] {
                raise = security->findChild<QAbstractButton *>(QStringLiteral("securityRaiseButton"));
                return raise && raise->isVisible();
            }))
            return nullptr;
        raise->click();
        QWidget *dialog = nullptr;
        const bool shown = waitWhileMoving([&] {
            dialog = window->findChild<QWidget *>(QStringLiteral("raiseAlarmDialog"));
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    }

    std::unique_ptr<DevBackend> dev;
    std::unique_ptr<ScreenshotClient> client;
    std::unique_ptr<Navigator> window;
    AppShell *shell = nullptr;
};

} // namespace tavik::testing
