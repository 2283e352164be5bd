#pragma once

#include "l10n/template_text.h"
#include "widgets/kit_test_helpers.h"

#include "features/reports/report_center_page.h"
#include "features/reports/report_detail_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "support/signed_in_client.h"
#include "support/test_backend_reports.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

namespace tavik::testing {

// The signed-in client with the report endpoints, a locale controller in the scope and a window
// holding a navigator on which the pages under test are pushed. Accounts: "viewer" may only
// read; "clerk" may generate, submit and see raw records; "checker" may review, return, approve
// and reopen; "admin" is a super administrator.
struct ReportsFixture : SignedInClient {
    ReportsFixture()
    {
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 60000; // a message stays until the test has read it
        ReportDetailPage::queuedMessageMs = 60000;
        locale = installChineseLocale(storage);
        const QStringList modules{QStringLiteral("HOME")};
        addAccount(31, QStringLiteral("viewer"), modules);
        addAccount(32, QStringLiteral("clerk"), modules,
                   {QStringLiteral("report.center.generate"), QStringLiteral("report.center.submit"),
                    QStringLiteral("report.raw.view")});
        addAccount(33, QStringLiteral("checker"), modules,
                   {QStringLiteral("report.center.review"), QStringLiteral("report.center.return"),
                    QStringLiteral("report.center.approve"), QStringLiteral("report.center.reopen")});
        window = navigatorWindow(navigator);
    }
    ~ReportsFixture()
    {
        window.reset();
        LocaleScope::install(nullptr);
    }

    ReportCenterPage *openCenter()
    {
        auto *page = new ReportCenterPage(client.get(), session.get());
        test::start(navigator->push(page));
        return page;
    }
    ReportDetailPage *openDetail(qint64 id)
    {
        auto *page = new ReportDetailPage(client.get(), session.get(), id);
        test::start(navigator->push(page));
        return page;
    }

    // The widget of that name on the page shown (pages below it are hidden), else any.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        const QList<T *> all = window->findChildren<T *>(name);
        for (T *w : all)
            if (w->isVisible()) return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(name); }
    void click(const QString &name) const
    {
        QWidget *w = find(name);
        if (!w) qFatal("no widget named %s", qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The source text of a translated label, or the text of a plain one; of a line of several
    // labels, their texts joined.
    QString shown(const QString &name) const
    {
        if (auto *label = find<QLabel>(name)) return shownText(label);
        QWidget *line = find(name);
        if (!line) return QStringLiteral("<missing %1>").arg(name);
        QString out;
        for (const QLabel *part : line->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) out += shownText(part);
        return out;
    }
    static QString shownText(const QLabel *label)
    {
        if (auto *text = qobject_cast<const Text *>(label)) return TemplateText::plain(text->source());
        return label->text();
    }
    QString snackText() const
    {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->message() : QString();
    }
    // Requests of a method to a path (query ignored).
    QList<TestRequest> sent(const QByteArray &method, const QString &path) const
    {
        return backend.requests(method, path);
    }
    int count(const QByteArray &method, const QString &path) const { return backend.count(method, path); }

    TestBackendReports reports{backend, auth, QDate::currentDate()};
    std::unique_ptr<LocaleController> locale;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
};

} // namespace tavik::testing
