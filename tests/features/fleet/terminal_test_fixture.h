#pragma once

// What the driver and logistics terminal tests share: a signed-in client with the field
// operations and fleet backends, and a navigator that opens the terminal under test.
#include "l10n/translation_runtime.h"
#include "core/json/json.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace tavik::testing::terminaltest {

inline const QString Prefix = QStringLiteral("/api/v1/field-operations");

// The texts of a line of labels, joined.
inline QString lineText(const QWidget *line)
{
    if (!line) return QStringLiteral("<missing>");
    if (auto *label = qobject_cast<const QLabel *>(line)) return label->text();
    QString out;
    for (const QLabel *l : line->findChildren<QLabel *>()) out += l->text();
    return out;
}

// Picks an entry of a drop-down by its text as the user reads it (translated where it is shown so).
inline void chooseCombo(QComboBox *combo, const QString &text)
{
    QVERIFY(combo);
    int index = combo->findText(text);
    if (index < 0) index = combo->findText(TranslationRuntime::translateActive(text));
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

inline QString dump(const Json &body)
{
    return QString::fromStdString(body.dump());
}

template <typename Page>
struct TerminalFixture : SignedInClient {
    explicit TerminalFixture(int height)
    {
        ModalBarrier::animationMs = 0;
        TestBackendFieldOperations::addSampleAccounts(auth);
        TestBackendFleet::addSampleAccounts(auth);
        navigator.resize(900, height);
    }

    Page *open(const QString &employeeNo, const QString &password)
    {
        signIn(employeeNo, password);
        page = new Page(client.get(), session.get());
        navigator.setFirstPage(page);
        navigator.show();
        if (!QTest::qWaitFor([this] { return page && page->loadCount() > 0; }, Wait)) qFatal("the terminal did not load");
        return page;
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
    QList<TestRequest> posts(const QString &suffix) const { return backend.requests("POST", Prefix + suffix); }

    TestBackendFieldOperations fieldOps{backend, auth};
    TestBackendFleet fleet{backend, auth, fieldOps};
    Navigator navigator;
    QPointer<Page> page;
};

} // namespace tavik::testing::terminaltest
