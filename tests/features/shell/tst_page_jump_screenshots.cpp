// Pictures of pages that once jumped or lost their place: a page opened in the compact layout
// and the window widened, the warehouse order form after added lines and a failed check, the
// date picker in the display language, and the site-services menu dialog across the width
// switch with the typing still in its field.
#include "features/safety/support_services_page.h"
#include "features/shell/layout_sweep_fixture.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "widgets/prompt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

class TestPageJumpScreenshots : public QObject {
    Q_OBJECT

    ScreenshotDir m_shots;
    std::unique_ptr<LayoutSweepFixture> f;

    // A new outbound order with three lines added, its first quantity typed; the form, or null.
    WarehouseOrderFormPage *openForm()
    {
        auto *form = new WarehouseOrderFormPage(f->client->api.get(), QStringLiteral("OUTBOUND"));
        if (!f->openDetail(form) || !QTest::qWaitFor([form] { return !form->isLoading(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        for (int i = 0; i < 3; ++i) {
            auto *add = form->findChild<QAbstractButton *>(QStringLiteral("warehouseFormAddLine"));
            for (auto *b : form->findChildren<QAbstractButton *>(QStringLiteral("warehouseFormAddLine")))
                if (b->isVisible()) add = b;
            if (!add) return nullptr;
            add->click();
            QTest::qWait(50);
        }
        if (auto *quantity = form->findChild<QLineEdit *>(QStringLiteral("warehouseLineQuantity"))) quantity->setText(QStringLiteral("12"));
        return form;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
        f = std::make_unique<LayoutSweepFixture>();
    }

    void cleanupTestCase() { f.reset(); }

    void formWidened_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("fr") << QStringLiteral("fr");
    }
    void formWidened()
    {
        QFETCH(QString, language);
        f->showShell(QSize(600, 620), language, QStringLiteral("WAREHOUSE"));
        WarehouseOrderFormPage *form = openForm();
        QVERIFY(form);
        m_shots.save(f->window.get(), QStringLiteral("jump-form-lines-%1-600x620.png").arg(language));
        clickButton(form, QStringLiteral("warehouseFormSubmit"));
        m_shots.save(f->window.get(), QStringLiteral("jump-form-check-%1-600x620.png").arg(language));
        f->window->resize(1366, 690);
        QTRY_VERIFY(f->shell->isDesktopLayout() && form->isVisible());
        m_shots.save(f->window.get(), QStringLiteral("jump-form-widened-%1-1366x690.png").arg(language));
    }

    void datePicker_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("fr") << QStringLiteral("fr");
    }
    void datePicker()
    {
        QFETCH(QString, language);
        f->showShell(QSize(1366, 690), language, QStringLiteral("HOME"));
        // The date dialog as the pages build it, opened on today.
        auto *dialog = new PromptDialog(QStringLiteral("选择日期"));
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("jumpCalendar"));
        calendar->setSelectedDate(QDate::currentDate());
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        dialog->contentLayout()->addWidget(calendar);
        dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("jumpDateCancel"), 0);
        dialog->addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("jumpDateOk"), 1);
        test::start(PromptDialog::present(f->modulePage(), dialog));
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        m_shots.save(f->window.get(), QStringLiteral("jump-date-picker-%1-1366x690.png").arg(language));
        clickButton(f->window.get(), QStringLiteral("jumpDateCancel"));
        QTRY_VERIFY(!f->window->findChild<QWidget *>(QStringLiteral("jumpCalendar")));
    }

    // 后勤 → 填写菜单 with a menu typed, then the window narrowed below 900 px and widened again:
    // the dialog stays with the keyboard focus in its field, where the typing goes on.
    void menuDialogAfterTheSwitch()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("zh"), QStringLiteral("HOME"));
        f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        auto *page = new SupportServicesPage(f->client->api.get(), f->client->session.get());
        QVERIFY(f->openDetail(page));
        QAbstractButton *menuButton = nullptr;
        QTRY_VERIFY((menuButton = page->findChild<QAbstractButton *>(QStringLiteral("supportMenuButton"))) && menuButton->isVisible());
        menuButton->click();
        // With several sites the first is chosen.
        QPlainTextEdit *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            if (auto *site = f->window->findChild<QAbstractButton *>(QStringLiteral("siteChoice_1")); site && site->isVisible()) site->click();
            menu = f->window->findChild<QPlainTextEdit *>(QStringLiteral("mealPlanMenuField"));
            return menu && menu->isVisible();
        }(), ::tavik::testing::kHangGuardMs);
        // Typed as keys, into whatever has the keyboard focus.
        const auto type = [](const QString &text) {
            QWidget *target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, text, Qt::NoModifier);
        };
        menu->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(menu));
        type(QStringLiteral("米饭、炖牛肉"));
        f->window->resize(600, 620);
        QTRY_VERIFY(!f->shell->isDesktopLayout());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(menu));
        type(QStringLiteral("、炒时蔬"));
        m_shots.save(f->window.get(), QStringLiteral("jump-menu-dialog-zh-600x620.png"));
        f->window->resize(1366, 690);
        QTRY_VERIFY(f->shell->isDesktopLayout());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(menu));
        type(QStringLiteral("、汤"));
        QCOMPARE(menu->toPlainText(), QStringLiteral("米饭、炖牛肉、炒时蔬、汤"));
        m_shots.save(f->window.get(), QStringLiteral("jump-menu-dialog-zh-1366x690.png"));
        clickButton(f->window.get(), QStringLiteral("mealPlanCancelButton"));
        QTRY_VERIFY(!f->window->findChild<QWidget *>(QStringLiteral("mealPlanDialog")));
    }
};

QTEST_MAIN(TestPageJumpScreenshots)
#include "tst_page_jump_screenshots.moc"
