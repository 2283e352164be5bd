#include "kit_test_helpers.h"

#include "widgets/bottom_sheet.h"
#include "widgets/modal_barrier.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavik;
using tavik::test::start;

namespace {

// Sheet content with two answers.
QWidget *makeChoices()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
        auto *button = new QPushButton(name);
        button->setObjectName(name);
        QObject::connect(button, &QPushButton::clicked, button,
                         [button, name] { BottomSheet::of(button)->finish(name); });
        layout->addWidget(button);
    }
    return content;
}

} // namespace

class TestOverlays : public QObject {
    Q_OBJECT

    QWidget *m_window = nullptr;

private Q_SLOTS:
    void initTestCase() { ModalBarrier::animationMs = 0; }

    void init()
    {
        m_window = new QWidget;
        auto *layout = new QVBoxLayout(m_window);
        auto *below = new QPushButton(QStringLiteral("below"));
        below->setObjectName(QStringLiteral("below"));
        layout->addWidget(below);
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("belowEdit"));
        layout->addWidget(edit);
        m_window->resize(800, 600);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void snackBarShowsAndReplacesMessages()
    {
        SnackBar *first = SnackBar::showMessage(m_window, QStringLiteral("保存成功"));
        QCOMPARE(SnackBar::current(m_window), first);
        auto *text = first->findChild<QLabel *>(QStringLiteral("snackBarText"));
        QCOMPARE(text->text(), QStringLiteral("保存成功"));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(first->geometry().bottom() < m_window->height());
        QVERIFY(first->geometry().top() > m_window->height() / 2);

        QPointer<SnackBar> old(first);
        SnackBar *second = SnackBar::showMessage(m_window->findChild<QWidget *>(QStringLiteral("below")),
                                          QStringLiteral("当前无网络"), 600'000);
        QCOMPARE(SnackBar::current(m_window), second);
        QCOMPARE(second->message(), QStringLiteral("当前无网络"));
        QTRY_VERIFY(!old);
        QCOMPARE(m_window->findChildren<SnackBar *>().size(), 1);

        // A message goes by itself after its time.
        QPointer<SnackBar> brief(SnackBar::showMessage(m_window, QStringLiteral("已复制"), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!brief, 60'000);
        QVERIFY(!SnackBar::current(m_window));
    }

    void bottomSheetReturnsItsResult()
    {
        auto result = start(BottomSheet::open(m_window, makeChoices()));
        auto *sheet = m_window->findChild<BottomSheet *>();
        QVERIFY(sheet && sheet->isOpen());
        // The sheet lies at the bottom of the window.
        const QRect panel(sheet->mapTo(m_window, QPoint()), sheet->size());
        QCOMPARE(panel.bottom(), m_window->height() - 1);
        QVERIFY(panel.height() <= int(m_window->height() * 9.0 / 16.0));

        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("second")), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.toString(), QStringLiteral("second"));
        QTRY_VERIFY(!m_window->findChild<BottomSheet *>());
    }

    void bottomSheetDismissedGivesNothingAndBlocksThePageBelow()
    {
        int belowClicks = 0;
        auto *below = m_window->findChild<QPushButton *>(QStringLiteral("below"));
        connect(below, &QPushButton::clicked, this, [&belowClicks] { ++belowClicks; });
        auto result = start(BottomSheet::open(m_window, makeChoices(), {0.72, true, true}));

        // Tab stays inside the sheet.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(m_window->findChild<BottomSheet *>()->isAncestorOf(QApplication::focusWidget()));
        }

        // A click on the page below lands on the scrim and dismisses the sheet.
        QTest::mouseClick(m_window->findChild<ModalBarrier *>(), Qt::LeftButton, {},
                          below->mapTo(m_window, below->rect().center()));
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value.isValid());
        QCOMPARE(belowClicks, 0);
    }

    void finishingTwiceKeepsTheFirstResult()
    {
        auto *content = new QLabel(QStringLiteral("x"));
        auto result = start(BottomSheet::open(m_window, content));
        BottomSheet *sheet = BottomSheet::of(content);
        sheet->finish(1);
        sheet->finish(2);
        QVERIFY(!sheet->isOpen());
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.toInt(), 1);
    }

    void windowEndingUnderAnOpenSheetGivesNothing()
    {
        auto result = start(BottomSheet::open(m_window, makeChoices()));
        delete m_window;
        m_window = nullptr;
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value.isValid());
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
