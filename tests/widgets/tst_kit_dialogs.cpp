/*
 * Drives the kit's modal dialogs with mouse and key events and checks the answer that comes back.
 * A test opens a dialog over the shared window, finds its controls by object name, acts on them,
 * waits until the started task is done and only then reads its value. The window is made anew
 * before every test and data row and deleted after it, so nothing left open in one reaches the
 * next. The test of the text limit works on a bare field of its own instead.
 */
#include "kit_test_helpers.h"

#include "widgets/careful_verification_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/prompt_dialog.h"
#include "widgets/text_limit.h"
#include "widgets/withdraw_order_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace tavik;
using tavik::test::start;

class TestKitDialogs : public QObject {
    Q_OBJECT

    QWidget *m_window = nullptr;

    // The search goes through the whole tree below the window, so a dialog's controls are found
    // without knowing how they are nested. A missing name gives null, and the warning tells which
    // one it was.
    template <typename T>
    T *find(const char *name)
    {
        T *w = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!w) qWarning("not found: %s", name);
        return w;
    }

    // The point is in the barrier's own coordinates, near its top left corner, so this relies on
    // the panel leaving that corner free.
    void clickOutside()
    {
        auto *barrier = m_window->findChild<ModalBarrier *>();
        QVERIFY(barrier);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    }

private Q_SLOTS:
    // This is one value for the whole class of barriers, so it is set once, before any dialog
    // exists. The tests click and measure right after opening a dialog.
    void initTestCase() { ModalBarrier::animationMs = 0; }

    void init()
    {
        m_window = new QWidget;
        m_window->resize(800, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Null is stored back because a test may delete the window itself; deleting null here then
    // does nothing.
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    // "escape" has no branch of its own in the test: it is what the last else does, so a misspelt
    // action in a new row would also run as Escape.
    void verificationAnswersTrueOnlyOnConfirm_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("back") << "back" << false;
        QTest::newRow("tap outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
    }

    void verificationAnswersTrueOnlyOnConfirm()
    {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        const QStringList checks{QStringLiteral("设备：破碎机 01"), QStringLiteral("故障位置：主轴"),
                                 QStringLiteral("派单方式：任务大厅接单")};
        auto answer = start(showCarefulVerificationDialog(m_window, QStringLiteral("确认无误并发布"), checks,
                                                          QStringLiteral("维修工单")));
        // Nothing has been pressed yet, so an answer here would mean that the dialog does not wait
        // for one.
        QVERIFY(!answer->done);
        QCOMPARE(find<QLabel>("dialogTitle")->text(), QStringLiteral("请认真核对维修工单"));
        // One label per entry: three checks went in, so three labels of that name must exist.
        QCOMPARE(m_window->findChildren<QLabel *>(QStringLiteral("verificationCheck")).size(), 3);
        QCOMPARE(find<QPushButton>("verificationConfirmButton")->text(), QStringLiteral("确认无误并发布"));

        if (action == QLatin1String("confirm"))
            QTest::mouseClick(find<QPushButton>("verificationConfirmButton"), Qt::LeftButton);
        else if (action == QLatin1String("back"))
            QTest::mouseClick(find<QPushButton>("verificationBackButton"), Qt::LeftButton);
        else if (action == QLatin1String("outside"))
            clickOutside();
        else
            QTest::keyClick(find<QPushButton>("verificationConfirmButton"), Qt::Key_Escape);

        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value, expected);
        // Polled apart from the answer, since the barrier may still exist for a moment once the
        // answer is known.
        QTRY_VERIFY(!m_window->findChild<ModalBarrier *>());
    }

    void verificationWithoutChecksShowsTheLeadAndButtonsOnly()
    {
        auto answer = start(showCarefulVerificationDialog(m_window, QStringLiteral("确认"), {}, QString()));
        QVERIFY(find<QLabel>("verificationLead"));
        // With an empty list the container is not made at all. It is looked up directly because
        // find() would warn about the absence expected here.
        QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("verificationChecks")));
        clickOutside();
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value, false);
    }

    void clicksInsideTheDialogDoNotDismissIt()
    {
        auto answer = start(showCarefulVerificationDialog(m_window, QStringLiteral("确认"), {}, QString()));
        QTest::mouseClick(find<QLabel>("verificationLead"), Qt::LeftButton);
        // Gives the event loop time to deliver a wrong dismissal; checked at once, the test could
        // pass before it arrives.
        QTest::qWait(10);
        QVERIFY(!answer->done);
        QTest::mouseClick(find<QPushButton>("verificationConfirmButton"), Qt::LeftButton);
        QTRY_VERIFY(answer->done);
        QVERIFY(answer->value);
    }

    void withdrawRequiresAReasonAndTrimsIt()
    {
        auto reason = start(showWithdrawOrderDialog(m_window, QStringLiteral("出库申请单")));
        QCOMPARE(find<QLabel>("dialogTitle")->text(), QStringLiteral("撤回出库申请单？"));
        auto *field = find<QPlainTextEdit>("withdrawReasonField");
        auto *confirm = find<QPushButton>("withdrawConfirmButton");

        // Empty, then blank: the dialog stays open.
        QTest::mouseClick(confirm, Qt::LeftButton);
        // A space, a line break, an ideographic space (U+3000) and a space again: all of these
        // have to count as blank.
        field->setPlainText(QStringLiteral(" \n\u3000 "));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::qWait(10);
        QVERIFY(!reason->done);
        QVERIFY(find<QPlainTextEdit>("withdrawReasonField")->isVisible());

        field->clear();
        field->setPlainText(QStringLiteral("  设备选错  "));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(reason->done);
        // An optional is compared, so a given reason stays distinct from a cancelled dialog, which
        // answers with no value at all.
        QCOMPARE(reason->value, std::optional<QString>(QStringLiteral("设备选错")));
    }

    void withdrawCancelledOrDismissedGivesNothing_data()
    {
        QTest::addColumn<bool>("viaCancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("tap outside") << false;
    }

    void withdrawCancelledOrDismissedGivesNothing()
    {
        QFETCH(bool, viaCancel);
        auto reason = start(showWithdrawOrderDialog(m_window, QStringLiteral("离线工单")));
        // A valid reason is filled in first, so the missing value can only come from the way the
        // dialog was left.
        find<QPlainTextEdit>("withdrawReasonField")->setPlainText(QStringLiteral("重复发布"));
        if (viaCancel)
            QTest::mouseClick(find<QPushButton>("withdrawCancelButton"), Qt::LeftButton);
        else
            clickOutside();
        QTRY_VERIFY(reason->done);
        QVERIFY(!reason->value.has_value());
    }

    void withdrawReasonIsCappedAt1000Characters()
    {
        auto reason = start(showWithdrawOrderDialog(m_window, QStringLiteral("工单")));
        auto *field = find<QPlainTextEdit>("withdrawReasonField");
        field->setPlainText(QString(1200, QLatin1Char('x')));
        QCOMPARE(field->toPlainText().size(), WithdrawOrderDialog::MaxReasonLength);
        QCOMPARE(find<QLabel>("withdrawReasonCounter")->text(), QStringLiteral("1000/1000"));
        // A character outside the basic plane is never cut in half.
        field->setPlainText(QString(999, QLatin1Char('x')) + QStringLiteral("\U0001F600"));
        // The emoji takes two UTF-16 units, so the text is 999 + 2 = 1001 units long. Cutting at
        // 1000 would leave half a surrogate pair; the whole character goes and 999 units remain.
        QCOMPARE(field->toPlainText(), QString(999, QLatin1Char('x')));
        QTest::mouseClick(find<QPushButton>("withdrawCancelButton"), Qt::LeftButton);
        QTRY_VERIFY(reason->done);
    }

    // Typing at the cap drops the new characters, wherever the cursor is, and keeps the rest.
    void typingAtTheCapKeepsTheTextAndTheCursor()
    {
        QPlainTextEdit field;
        limitPlainText(&field, 1000);
        field.show();
        QTest::keyClicks(&field, QString(1005, QLatin1Char('c')));
        // A different letter, because with "c" alone one could not tell a dropped new character
        // from one that pushed out an old one.
        QTest::keyClick(&field, Qt::Key_Z);
        QCOMPARE(field.toPlainText(), QString(1000, QLatin1Char('c')));
        QCOMPARE(field.textCursor().position(), 1000);

        // Cutting the tail would not be enough here: it would leave "ZZ" after the tenth character
        // and the cursor at 12.
        QTextCursor middle = field.textCursor();
        middle.setPosition(10);
        field.setTextCursor(middle);
        QTest::keyClicks(&field, QStringLiteral("ZZ"));
        QCOMPARE(field.toPlainText(), QString(1000, QLatin1Char('c')));
        QCOMPARE(field.textCursor().position(), 10);

        // Below the cap a paste that goes over it keeps what fits, in place.
        field.setPlainText(QString(995, QLatin1Char('c')));
        middle.setPosition(5);
        field.setTextCursor(middle);
        // 995 + 10 is five over the cap, so only "01234" fits: 5 + 5 + 990 = 1000, with the text
        // behind the cursor untouched.
        field.insertPlainText(QStringLiteral("0123456789"));
        QCOMPARE(field.toPlainText(), QString(5, QLatin1Char('c')) + QStringLiteral("01234") + QString(990, QLatin1Char('c')));
    }

    // A dialog taller than its window keeps its parts apart and scrolls inside the panel, so
    // its buttons can be reached; Enter answers with the filled action.
    void tallDialogScrollsAndEnterConfirms()
    {
        m_window->resize(600, 420);
        auto *dialog = new PromptDialog(QStringLiteral("一键报警"));
        for (int i = 0; i < 30; ++i) dialog->addText(QStringLiteral("第 %1 行说明").arg(i));
        dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("tallCancel"), 0);
        // The last argument is the value the dialog answers with: 1 for this button and 0 for the
        // cancel button.
        dialog->addButton(QStringLiteral("发送"), ButtonVariant::Filled, QStringLiteral("tallSend"), 1);
        auto answer = start(PromptDialog::present(m_window, dialog));
        auto *barrier = m_window->findChild<ModalBarrier *>();
        QVERIFY(barrier->panelRect().height() <= m_window->height());
        auto *scroll = barrier->findChild<QScrollArea *>(QStringLiteral("modalScroll"));
        // A maximum above zero proves that the content is higher than the view; otherwise the
        // checks on scrolling below would say nothing.
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        // Nothing squeezed over anything: the dialog has at least its own least height.
        QVERIFY(dialog->height() >= dialog->minimumSizeHint().height());
        auto *send = find<QPushButton>("tallSend");
        QCOMPARE(QApplication::focusWidget(), send); // the default action, not the first button
        // It opens at its top, with the title in view; the buttons are a scroll (or Enter) away.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);

        // The second click of a double click outside does not close it.
        QTest::mouseDClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
        // Pending events run first, so that a dismissal still in the queue would show in the next
        // check.
        QCoreApplication::processEvents();
        QVERIFY(!answer->done);
        QTest::keyClick(send, Qt::Key_Return);
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value, 1);
    }

    // A tall dialog opens at its top, its title in view, with the focus on its first field.
    void tallDialogOpensAtItsTop()
    {
        m_window->resize(600, 420);
        auto *dialog = new PromptDialog(QStringLiteral("一键报警"));
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("tallField"));
        // Added before the thirty lines, the field lies at the top and can hold the focus without
        // any scrolling.
        dialog->contentLayout()->addWidget(field);
        for (int i = 0; i < 30; ++i) dialog->addText(QStringLiteral("第 %1 行说明").arg(i));
        dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("tallCancel"), 0);
        auto answer = start(PromptDialog::present(m_window, dialog));
        auto *scroll = m_window->findChild<ModalBarrier *>()->findChild<QScrollArea *>(QStringLiteral("modalScroll"));
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Lets a scroll that follows the change of focus happen before the position is read.
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(answer->done);
    }

    // Two dialogs wait on the same window when it goes. Both tasks must still finish, or code
    // awaiting them would hang, and their answers equal those of a dismissal: false and no value.
    void windowClosedUnderAnOpenDialogGivesNothing()
    {
        auto answer = start(showCarefulVerificationDialog(m_window, QStringLiteral("确认"), {}, QString()));
        auto reason = start(showWithdrawOrderDialog(m_window, QStringLiteral("工单")));
        delete m_window;
        m_window = nullptr;
        QTRY_VERIFY(answer->done && reason->done);
        QCOMPARE(answer->value, false);
        QVERIFY(!reason->value.has_value());
    }
};

QTEST_MAIN(TestKitDialogs)
#include "tst_kit_dialogs.moc"
