// Every dialog and sheet a user reaches from the pages, driven from the keyboard alone, at laptop
// and narrow window sizes in Chinese, English and French: it opens at its top with the focus on
// its first field; Tab goes round every field and button (notes included, typing nothing into
// them); a calendar confirms with Enter; Escape closes the dialog and nothing below it.
#include "features/shell/layout_walk.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QSize kLaptop(1366, 690);
const QSize kNarrow(600, 620);
const QStringList kLanguages{QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr")};

// The control a focused widget belongs to (a calendar for its days, a drop-down for its field).
QWidget *controlOf(QWidget *w, QWidget *root)
{
    while (w && w != root && walk::insideControl(w, root)) w = w->parentWidget();
    return w;
}

QString describe(const QWidget *w)
{
    return w ? walk::keyOf(w) : QStringLiteral("nothing");
}

QString noteText(const QWidget *w)
{
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w)) return plain->toPlainText();
    if (auto *rich = qobject_cast<const QTextEdit *>(w)) return rich->toPlainText();
    return {};
}

// The focused widget once there is one; null when nothing takes the focus (a fault: no key can
// be pressed then).
QWidget *focused()
{
    (void)waitWhileMoving([] { return QApplication::focusWidget() != nullptr; });
    return QApplication::focusWidget();
}

// The first field of a barrier's content in the order Tab takes.
QWidget *firstField(ModalBarrier *barrier)
{
    QWidget *content = barrier->content();
    for (QWidget *w = content; w; w = w->nextInFocusChain()) {
        if (w != content && !content->isAncestorOf(w)) break;
        if (WindowLayer::isField(w)) return w;
    }
    return nullptr;
}

} // namespace

class TestKeyboardSweep : public QObject {
    Q_OBJECT

    std::unique_ptr<LayoutSweepFixture> f;
    std::unique_ptr<LayoutWalk> m_walk;
    QList<WalkRoute> m_all;    // every screen
    QList<WalkRoute> m_routes; // the dialogs
    bool m_discovered = false;
    QSize m_size = kLaptop;

    WalkSurface openStart(const QString &start)
    {
        for (ModalBarrier *barrier : f->window->findChildren<ModalBarrier *>())
            if (barrier->isVisible() && !barrier->isClosing()) barrier->closeBarrier();
        (void)waitWhileMoving([&] { return !WindowLayer::topOf(f->window.get()); });
        return openWalkStart(*f, start, m_size, f->client->locale->languageCode());
    }

    // The faults of an open dialog or sheet driven from the keyboard; `below` is what lies under it.
    QStringList keyboardFaults(const WalkSurface &dialog, const WalkSurface &below)
    {
        QStringList faults;
        const QPointer<ModalBarrier> barrier = dialog.barrier;
        if (!barrier) return {QStringLiteral("closed as it opened")};
        QWidget *window = f->window.get();
        // A step that ends its own screen (an area chosen, a date confirmed) leads to the next
        // dialog with nothing of it left below; otherwise what lies below stays open throughout.
        const bool belowOpen = below.root && below.root->isVisible() && (!below.barrier || !below.barrier->isClosing());
        const auto scrolled = [barrier] {
            QStringList out;
            if (!barrier) return out;
            for (QScrollArea *area : barrier->findChildren<QScrollArea *>())
                if (area->isVisible() && area->verticalScrollBar()->value() > 0) out << describe(area);
            return out;
        };
        QWidget *first = firstField(barrier.data());
        const auto onFirst = [&] {
            QWidget *focus = QApplication::focusWidget();
            if (!barrier || !focus || !barrier->isAncestorOf(focus)) return false;
            // A sheet without fields holds the focus itself.
            if (!first) return true;
            // With no field before them, the buttons start at the default one.
            if (qobject_cast<QPushButton *>(first)) return qobject_cast<QPushButton *>(focus) != nullptr;
            return controlOf(focus, barrier) == controlOf(first, barrier);
        };
        (void)waitWhileMoving([&] { return scrolled().isEmpty() && onFirst(); });
        if (!scrolled().isEmpty()) faults << QStringLiteral("opens scrolled: ") + scrolled().join(QStringLiteral(", "));
        if (!onFirst())
            faults << QStringLiteral("first focus on %1, not on %2").arg(describe(QApplication::focusWidget()), describe(first));

        // Tab goes round: every button and note is reached, and comes back to where it began.
        QList<QWidget *> notes;
        QList<QString> texts;
        QSet<QWidget *> buttons;
        for (QWidget *w : barrier->findChildren<QWidget *>()) {
            if (!WindowLayer::isField(w) || walk::insideControl(w, barrier)) continue;
            if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) {
                notes << w;
                texts << noteText(w);
            } else if (qobject_cast<QPushButton *>(w)) {
                buttons << w;
            }
        }
        QWidget *start = QApplication::focusWidget();
        QSet<QWidget *> reached;
        const int fields = int(barrier->findChildren<QWidget *>().size());
        bool round = false;
        for (int i = 0; i < fields + 4 && start; ++i) {
            QWidget *at = focused();
            if (!at) break;
            QTest::keyClick(at, Qt::Key_Tab);
            QWidget *now = focused();
            if (!now || !barrier || !barrier->isAncestorOf(now)) {
                faults << QStringLiteral("Tab left the dialog for %1").arg(describe(now));
                break;
            }
            reached << controlOf(now, barrier);
            if (now == start) {
                round = true;
                break;
            }
        }
        if (start && !round) faults << QStringLiteral("Tab does not come round to %1").arg(describe(start));
        for (QWidget *button : buttons)
            if (!reached.contains(button)) faults << QStringLiteral("Tab never reaches ") + describe(button);
        for (qsizetype i = 0; i < notes.size(); ++i) {
            if (!reached.contains(notes[i])) faults << QStringLiteral("Tab never reaches ") + describe(notes[i]);
            if (noteText(notes[i]) != texts[i]) faults << QStringLiteral("Tab typed into ") + describe(notes[i]);
        }

        // A calendar confirms its dialog with Enter.
        const auto calendars = barrier->findChildren<QCalendarWidget *>();
        if (!calendars.isEmpty()) {
            QWidget *days = calendars.first()->findChild<QAbstractItemView *>();
            days->setFocus(Qt::TabFocusReason);
            QTest::keyClick(days, Qt::Key_Return);
            if (!waitWhileMoving([barrier] { return !barrier || barrier->isClosing(); }))
                faults << QStringLiteral("Enter in the calendar does not confirm");
            // A picker that leads to the next one (a time after a date): Escape closes that. Its
            // opener resumes before the closed dialog is deleted.
            (void)waitWhileMoving([barrier] { return !barrier; });
            if (WindowLayer *next = WindowLayer::topOf(window); next && next != static_cast<WindowLayer *>(below.barrier.data())) {
                if (QWidget *at = focused()) QTest::keyClick(at, Qt::Key_Escape);
                else faults << QStringLiteral("the next picker takes no focus");
            }
        } else if (QWidget *at = focused()) {
            // Escape closes the dialog, and only the dialog.
            QTest::keyClick(at, Qt::Key_Escape);
            if (!waitWhileMoving([barrier] { return !barrier || barrier->isClosing(); }))
                faults << QStringLiteral("Escape does not close it");
        } else {
            faults << QStringLiteral("no focus: Escape cannot reach it");
            if (barrier) barrier->closeBarrier();
        }
        if (belowOpen) {
            (void)waitWhileMoving([&] { return WindowLayer::topOf(window) == static_cast<WindowLayer *>(below.barrier.data()); });
            if (!below.root || !below.root->isVisible()) faults << QStringLiteral("Escape closed what lay below as well");
        } else {
            (void)waitWhileMoving([barrier] { return !barrier; });
        }
        return faults;
    }

    // The routes, found once at the laptop size in Chinese.
    void discover()
    {
        if (m_discovered) return;
        m_discovered = true;
        m_size = kLaptop;
        test::awaitTask(f->client->locale->setLanguage(QStringLiteral("zh")));
        m_all = m_walk->discover({QStringLiteral("module:HOME"), QStringLiteral("module:EQUIPMENT"),
                                  QStringLiteral("module:WAREHOUSE"), QStringLiteral("module:PROCUREMENT"),
                                  QStringLiteral("module:REPORT"), QStringLiteral("module:LOGISTICS"),
                                  QStringLiteral("accountMenu")},
                                 8);
        for (const WalkRoute &r : m_all) {
            if (!r.dialog || r.steps.isEmpty() || r.steps.last().kind == WalkStep::Kind::Toggle ||
                r.steps.last().kind == WalkStep::Kind::Tab)
                continue;
            m_routes << r;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScreenshotDir().prepare(true);
        f = std::make_unique<LayoutSweepFixture>();
        refuseWritesDuringWalk(*f);
        m_walk = std::make_unique<LayoutWalk>(*f, [this](const QString &start) { return openStart(start); });
    }

    // A screen whose data never comes fails its own row, saying what was still under way.
    void init() { forgetLastWait(); }

    void cleanupTestCase()
    {
        m_walk.reset();
        f.reset();
    }

    // Each dialog and sheet at both sizes; in each language it is opened anew from the screen
    // below it, which stays open. The routes come from the walk above.
    void dialogs_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QSize>("size");
        discover();
        // The first row is the walk itself: a wait that gave up may have left screens out.
        QTest::newRow("route discovery") << -1 << kLaptop;
        for (const QSize size : {kLaptop, kNarrow})
            for (int i = 0; i < m_routes.size(); ++i)
                QTest::newRow(qPrintable(m_routes[i].name + QStringLiteral(" · %1x%2").arg(size.width()).arg(size.height())))
                    << i << size;
    }
    void dialogs()
    {
        QFETCH(int, route);
        QFETCH(QSize, size);
        if (route < 0) {
            QVERIFY2(m_walk->discoveryFaults().isEmpty(), qPrintable(m_walk->discoveryFaults().join(QStringLiteral("\n  "))));
            return;
        }
        const WalkRoute &r = m_routes.at(route);
        m_size = size;
        const QString held = resizeWindow(f->window.get(), size);
        QVERIFY2(held.isEmpty(), qPrintable(held));
        // The keys go to the focus of the active window.
        QApplication::setActiveWindow(f->window.get());
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        WalkRoute parent = r;
        parent.steps.removeLast();
        QStringList faults;
        WalkSurface below;
        for (const QString &language : kLanguages) {
            test::awaitTask(f->client->locale->setLanguage(language));
            QString why;
            // The screen below stays open from the language before unless the change rebuilt it.
            if (!walk::onTop(f->window.get(), below) || !LayoutWalk::settle(below.root)) below = m_walk->open(parent, &why);
            if (!below.root && size == kNarrow && why.isEmpty()) QSKIP("not in the narrow layout");
            QVERIFY2(below.root, qPrintable(QStringLiteral("did not open: ") + why + QStringLiteral(" (") + r.path() + QLatin1Char(')')));
            const WalkSurface dialog = m_walk->advance(below, r.steps.last(), &why);
            QVERIFY2(dialog.barrier, qPrintable(QStringLiteral("no dialog: ") + why + QStringLiteral(" (") + r.path() + QLatin1Char(')')));
            for (const QString &fault : keyboardFaults(dialog, below))
                faults << QStringLiteral("%1 %2x%3: %4").arg(language).arg(size.width()).arg(size.height()).arg(fault);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 24).join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(TestKeyboardSweep)
#include "tst_keyboard_sweep.moc"
