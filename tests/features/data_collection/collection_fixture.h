/*
 * Gives each data collection test a complete, separate world: a test backend with field-operation,
 * data-center and collection endpoints, a Chinese locale, and a window whose navigator the test
 * pushes pages onto. A test adds an account, signs in, pushes a page, then works it through its
 * object names and reads back labels, messages or request bodies. Two settings made here, the
 * barrier's animation time and the message duration, are static and therefore outlive the fixture.
 * The window has to go before the locale, since its widgets show translated texts.
 */
#pragma once

// What the data collection tests share: a signed-in client with the collection and data-center
// endpoints, a window holding a navigator over a blank home page, and finders by object name.
#include "l10n/template_text.h"
#include "widgets/kit_test_helpers.h"

#include "core/data_collection/collection_records.h"
#include "features/data_collection/collection_fill_page.h"
#include "features/data_collection/collection_form_builder_page.h"
#include "features/data_collection/data_collection_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "support/signed_in_client.h"
#include "support/test_backend_collection.h"
#include "support/test_backend_data_center.h"
#include "support/test_backend_field_operations.h"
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

struct CollectionFixture : SignedInClient {
    static constexpr int Wait = ::tavik::testing::kHangGuardMs;

    // The collection endpoints are handed the field-operation and data-center ones, so those two
    // members must stay declared above it: members are built in declaration order.
    explicit CollectionFixture(int sampleSubmissions = 120)
        : collection(backend, auth, fieldOps, &dataCenter, sampleSubmissions)
    {
        // With no animation a dialog does not pass through half-open states that a click could
        // miss.
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 60000; // a message stays until the test has read it
        locale = installChineseLocale(storage);
        window = navigatorWindow(navigator);
    }
    ~CollectionFixture()
    {
        // The locale is taken out of use here, before the member that owns it is destroyed.
        window.reset();
        LocaleScope::install(nullptr);
    }

    // An account with these permissions and data areas (none: its own site only).
    void addCollectionAccount(qint64 id, const QString &employeeNo, const QStringList &permissions,
                              const QList<QPair<qint64, QString>> &areas = {}, bool superAdmin = false)
    {
        TestAccount a;
        a.id = id;
        a.employeeNo = employeeNo;
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("测试 ") + employeeNo;
        a.roleNames = {QStringLiteral("数据员")};
        a.modules = {QStringLiteral("HOME")};
        a.permissions = permissions;
        a.dataAreas = areas;
        a.superAdmin = superAdmin;
        auth.addAccount(a);
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // Several pages in the navigator can hold widgets of the same name, so a visible one is
        // preferred. A hidden one is still returned when nothing else matches, which lets tests
        // check that it is hidden. Null therefore means that no such widget exists at all.
        const QList<T *> all = window->findChildren<T *>(name);
        for (T *w : all)
            if (w->isVisible()) return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    void click(const QString &name) const
    {
        QWidget *w = find(name);
        // Aborts the whole run, because this helper returns nothing by which a test could notice
        // the missing widget.
        if (!w) qFatal("no widget named %s", qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    static QString shownText(const QLabel *label)
    {
        if (!label) return QStringLiteral("<missing>");
        // A Text label is compared by its source, so the result does not depend on how the text is
        // laid out or shortened for display.
        if (auto *text = qobject_cast<const Text *>(label)) return TemplateText::plain(text->source());
        return label->text();
    }
    // Every label text inside a widget, joined (interface texts as their source).
    static QString textsIn(const QWidget *w)
    {
        QString out;
        if (!w) return out;
        if (auto *l = qobject_cast<const QLabel *>(w)) return shownText(l);
        // Nested labels are included and nothing is put between them: "A" and "B" give "AB".
        for (const QLabel *l : w->findChildren<QLabel *>()) out += shownText(l);
        return out;
    }
    QString snackText() const
    {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->message() : QString();
    }
    static QString submissionPath(qint64 formId)
    {
        // Form 7 gives /api/v1/field-operations/forms/7/submissions.
        return QStringLiteral("/api/v1/field-operations/forms/%1/submissions").arg(formId);
    }
    static CollectionFormView formView(const Json &json) { return CollectionFormView::fromJson(json); }
    static QStringList keysOf(const Json &body)
    {
        QStringList keys;
        // Keeps the order in which the object iterates, so comparing two lists checks the order of
        // the keys as well.
        for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
        return keys;
    }

    TestBackendFieldOperations fieldOps{backend, auth};
    TestBackendDataCenter dataCenter{backend, auth};
    TestBackendCollection collection;
    std::unique_ptr<LocaleController> locale;
    std::unique_ptr<QWidget> window;
    // Set by navigatorWindow() in the constructor. The window owns it, so the pointer is dead once
    // the window is reset.
    Navigator *navigator = nullptr;
};

} // namespace tavik::testing
