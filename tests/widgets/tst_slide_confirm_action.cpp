/*
 * Drives a slide-to-confirm control with synthetic mouse and key events and checks when its action
 * runs, what the control shows meanwhile and how it returns to idle. The action is a coroutine
 * that counts its start and then waits for a signal, so a test holds the control busy until it
 * emits open. A fresh gate and slider are built before each test row and removed after it, so run
 * counts start at zero. Waiting checks spin the event loop, while checks right after an input rely
 * on the action having started within that input.
 */
#include "kit_test_helpers.h"

#include "widgets/kit_icons.h"
#include "widgets/slide_confirm_action.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace tavik;
using tavik::test::sendMouse;

namespace {

// An action that waits until the test lets it go, counting its runs.
struct Gate : QObject {
    Q_OBJECT
public:
    int runs = 0;
    bool fail = false;
Q_SIGNALS:
    void open();
};

QCoro::Task<> gatedAction(Gate *gate)
{
    // Counted before the first suspension. A QCoro task starts running when it is called, so a
    // test sees the new count without spinning the event loop.
    ++gate->runs;
    co_await qCoro(gate, &Gate::open);
    // Read after the wait, so a test may set fail at any time before it emits open.
    if (gate->fail) throw std::runtime_error("refused");
}

} // namespace

class TestSlideConfirmAction : public QObject {
    Q_OBJECT

    Gate *m_gate = nullptr;
    SlideConfirmAction *m_slider = nullptr;

    // Looks the label up by object name on each call; the slider must have such a child, as the
    // result is dereferenced at once.
    QString text() const { return m_slider->findChild<QLabel *>(QStringLiteral("slideConfirmText"))->text(); }

    // Presses at the start of the track, drags to the value and lets go there.
    void drag(double to)
    {
        const int y = m_slider->height() / 2;
        // thumbX turns a value into a pixel position, so the value reached is bound to whole
        // pixels and may differ slightly from the one asked for.
        const int x = m_slider->thumbX(to);
        sendMouse(m_slider, QEvent::MouseButtonPress, {m_slider->thumbX(0.0), y});
        sendMouse(m_slider, QEvent::MouseMove, {(m_slider->thumbX(0.0) + x) / 2, y});
        sendMouse(m_slider, QEvent::MouseMove, {x, y});
        // Qt leaves the button just let go out of the buttons still held, hence NoButton.
        sendMouse(m_slider, QEvent::MouseButtonRelease, {x, y}, Qt::NoButton);
    }

private Q_SLOTS:
    void init()
    {
        m_gate = new Gate;
        // A local copy lets the lambda capture the gate without capturing the test object. The
        // pointer then travels as a parameter of gatedAction, which lives in the coroutine frame,
        // so a waiting action needs nothing from the lambda.
        Gate *gate = m_gate;
        m_slider = new SlideConfirmAction(
            QStringLiteral("发起报警"), [gate]() { return gatedAction(gate); }, QColor(0xD32F2F),
            KitIcons::icon(KitIcons::Shape::CheckCircle, 21, QColor(0xD32F2F)));
        m_slider->resize(400, 46);
        m_slider->show();
    }

    void cleanup()
    {
        // The slider goes first, so an action still waiting resumes with its control already gone.
        // The gate has to outlive the emission that ends the wait. Deleting a null slider is
        // harmless, which the test that removes it early relies on.
        delete m_slider;
        if (m_gate) Q_EMIT m_gate->open(); // let a pending action end
        delete m_gate;
    }

    void releaseShortOfTheEndReturnsToStart_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("runs");
        QTest::newRow("0.5") << 0.5 << 0;
        // This row and the next bracket the limit: 0.95 must spring back without a run, 0.96 must
        // start one.
        QTest::newRow("0.95") << 0.95 << 0;
        QTest::newRow("0.96") << 0.96 << 1;
        QTest::newRow("end") << 1.0 << 1;
    }

    void releaseShortOfTheEndReturnsToStart()
    {
        QFETCH(double, to);
        QFETCH(int, runs);
        drag(to);
        QCOMPARE(m_gate->runs, runs);
        // In rows that do run, the gate is still closed here, so the slider stays busy until
        // cleanup.
        if (runs == 0) {
            QCOMPARE(m_slider->value(), 0.0);
            QVERIFY(!m_slider->isBusy());
        }
    }

    void confirmRunsOnceShowsBusyAndIgnoresInput()
    {
        QCOMPARE(text(), QStringLiteral("向右滑动 · 发起报警"));
        drag(1.0);
        QCOMPARE(m_gate->runs, 1);
        QVERIFY(m_slider->isBusy());
        QCOMPARE(text(), QStringLiteral("正在提交…"));
        // Taken from the control instead of assumed to be 1.0; what matters is that it passed the
        // threshold and then does not move.
        const double frozen = m_slider->value();
        QVERIFY(frozen >= SlideConfirmAction::ConfirmThreshold);

        // Input while busy: no second run, the thumb stays where the finger left it.
        drag(0.3);
        drag(1.0);
        QTest::keyClick(m_slider, Qt::Key_End);
        QCOMPARE(m_gate->runs, 1);
        QCOMPARE(m_slider->value(), frozen);

        Q_EMIT m_gate->open();
        // The action's end may reach the slider through the event loop, so this waits instead of
        // checking once.
        QTRY_VERIFY(!m_slider->isBusy());
        QCOMPARE(m_slider->value(), 0.0);
        QCOMPARE(text(), QStringLiteral("向右滑动 · 发起报警"));

        // Idle again: the next slide runs the action again.
        QTest::keyClick(m_slider, Qt::Key_End);
        QCOMPARE(m_gate->runs, 2);
    }

    // Enter, Space and End send as a slide to the end does; other keys move nothing.
    void keysConfirm_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("runs");
        QTest::newRow("End") << int(Qt::Key_End) << 1;
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
        QTest::newRow("A") << int(Qt::Key_A) << 0;
    }
    void keysConfirm()
    {
        QFETCH(int, key);
        QFETCH(int, runs);
        m_slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_slider, Qt::Key(key));
        QCOMPARE(m_gate->runs, runs);
        // The gate is closed, so a run that started cannot have ended: End gives one run and busy,
        // Right gives none and idle.
        QCOMPARE(m_slider->isBusy(), runs > 0);
        if (runs == 0) QCOMPARE(m_slider->value(), 0.0);
    }

    // With the focus the text says which keys send; the screen reader is told the same.
    void focusShowsTheKeys()
    {
        QWidget window;
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        // The window owns the slider from here. Reparenting hides it, and window.show() brings it
        // back along with the button.
        m_slider->setParent(&window);
        m_slider->move(0, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        // A widget has keyboard focus only in the active window, so the Tab step below depends on
        // this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QCOMPARE(text(), QStringLiteral("向右滑动 · 发起报警"));
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(m_slider->hasFocus());
        QCOMPARE(text(), QStringLiteral("按 Enter 或空格键确认 · 发起报警"));
        QCOMPARE(m_slider->accessibleDescription(), QStringLiteral("按 Enter 或空格键确认"));
        QTest::keyClick(m_slider, Qt::Key_Space);
        QCOMPARE(m_gate->runs, 1);
        QCOMPARE(text(), QStringLiteral("正在提交…"));
        Q_EMIT m_gate->open();
        QTRY_VERIFY(!m_slider->isBusy());
        // The slider still has the focus, so idle brings back the key hint and not the slide hint.
        QCOMPARE(text(), QStringLiteral("按 Enter 或空格键确认 · 发起报警"));
        before->setFocus();
        QTRY_COMPARE(text(), QStringLiteral("向右滑动 · 发起报警"));
        // A widget deletes its children, and cleanup deletes the slider itself, so it must leave
        // the window before the window is destroyed.
        m_slider->setParent(nullptr);
    }

    void failingActionStillReturnsToIdleAndPassesTheFailureOn()
    {
        m_gate->fail = true;
        auto thrown = std::make_shared<bool>(false);
        // This closure is a temporary that dies at the end of the statement, while its coroutine
        // waits on until open. Task and flag are therefore parameters, kept in the frame, and not
        // captures.
        [](QCoro::Task<> task, std::shared_ptr<bool> out) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const std::runtime_error &) {
                *out = true;
            }
        }(m_slider->finish(), thrown);
        QVERIFY(m_slider->isBusy());
        Q_EMIT m_gate->open();
        QTRY_VERIFY(*thrown);
        QVERIFY(!m_slider->isBusy());
        QCOMPARE(m_slider->value(), 0.0);
        QCOMPARE(text(), QStringLiteral("向右滑动 · 发起报警"));

        // Released from a drag, the failure is dropped and the control is idle again.
        drag(1.0);
        Q_EMIT m_gate->open();
        QTRY_VERIFY(!m_slider->isBusy());
        // One run came from finish() and one from the drag; fail was still set for both.
        QCOMPARE(m_gate->runs, 2);
    }

    void controlRemovedWhileBusyIsLeftAlone()
    {
        drag(1.0);
        QVERIFY(m_slider->isBusy());
        delete m_slider;
        m_slider = nullptr;
        Q_EMIT m_gate->open();
        // Gives a late continuation time to run, so that one touching the deleted slider would
        // show up here.
        QTest::qWait(10);
        QCOMPARE(m_gate->runs, 1);
    }
};

QTEST_MAIN(TestSlideConfirmAction)
#include "tst_slide_confirm_action.moc"
