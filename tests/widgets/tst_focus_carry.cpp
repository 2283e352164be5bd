// A rebuild keeps the keyboard focus on the same control of the new content.
#include "widgets/focus_carry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace tavik;

namespace {

// Content with three segments of one name and one button of its own.
QWidget *content()
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    for (const char *text : {"A", "B", "C"}) {
        auto *segment = new QPushButton(QString::fromLatin1(text));
        segment->setObjectName(QStringLiteral("segment"));
        layout->addWidget(segment);
    }
    auto *other = new QPushButton(QStringLiteral("other"));
    other->setObjectName(QStringLiteral("other"));
    layout->addWidget(other);
    return w;
}

// Replaces the area's content as the pages do, carrying the focus.
QWidget *rebuild(QScrollArea &area)
{
    const FocusCarry focus(area.widget());
    QWidget *next = content();
    if (QWidget *old = area.takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    area.setWidget(next);
    focus.restore(next);
    return next;
}

} // namespace

class TestFocusCarry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void carriesToTheNamesake_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ordinal");
        QTest::newRow("second of three") << QStringLiteral("segment") << 1;
        QTest::newRow("last of three") << QStringLiteral("segment") << 2;
        QTest::newRow("one of its own") << QStringLiteral("other") << 0;
    }
    void carriesToTheNamesake()
    {
        QFETCH(QString, name);
        QFETCH(int, ordinal);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *outside = new QPushButton(QStringLiteral("outside"));
        layout->addWidget(outside);
        auto *area = new QScrollArea;
        layout->addWidget(area);
        area->setWidget(content());
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        area->widget()->findChildren<QPushButton *>(name).at(ordinal)->setFocus();
        QWidget *next = rebuild(*area);
        QCOMPARE(QApplication::focusWidget(), next->findChildren<QPushButton *>(name).at(ordinal));
    }

    // Focus outside the replaced content stays where it is.
    void leavesOtherFocusAlone()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *outside = new QPushButton(QStringLiteral("outside"));
        layout->addWidget(outside);
        auto *area = new QScrollArea;
        layout->addWidget(area);
        area->setWidget(content());
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        outside->setFocus();
        rebuild(*area);
        QCOMPARE(QApplication::focusWidget(), outside);
    }
};

QTEST_MAIN(TestFocusCarry)
#include "tst_focus_carry.moc"
