/*
 * Checks the kit's smaller parts one by one: keys on lists and cards, eliding buttons, the wording
 * of order states, the text size floor, the count badge and the status pill. Most checks are
 * tables, where a _data function lists inputs with the expected outcome and the function of the
 * same name runs once per row. Widgets are built inside each test, while the active locale is
 * shared by the process and has to be put back by the test that changes it.
 */
#include "l10n/translation_runtime.h"
#include "widgets/button_elide_filter.h"
#include "widgets/card_action_keys.h"
#include "widgets/desktop_text_scaler.h"
#include "widgets/desktop_typography_scope.h"
#include "widgets/ops_count_badge.h"
#include "widgets/ops_status_pill.h"
#include "widgets/order_status_label.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavik;

namespace {

// Turns the point size of the widget's current font back into the pixels that Theme::setTextSize
// was given. It needs a font sized in points: for one sized in pixels, pointSizeF() is -1.
double pixelSize(const QWidget *w)
{
    return w->font().pointSizeF() / Theme::PointsPerPixel;
}

} // namespace

class TestKitTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A list that acts on taps acts on Enter and Space on its current row as well; the arrows
    // stay the list's own, other keys do nothing.
    void listActsOnItsKeys_data()
    {
        // The list has three rows and starts on row 0; "rows" holds the rows acted on, in order,
        // so an empty list means that no key acted.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("Return") << QList<int>{Qt::Key_Return} << QList<int>{0};
        QTest::newRow("Enter") << QList<int>{Qt::Key_Enter} << QList<int>{0};
        QTest::newRow("Space") << QList<int>{Qt::Key_Space} << QList<int>{0};
        QTest::newRow("Down, Return") << QList<int>{Qt::Key_Down, Qt::Key_Return} << QList<int>{1};
        // End moves to row 2 and Space acts there, then Up moves to row 1 and Return acts there,
        // which gives 2, 1.
        QTest::newRow("End, Space, Up, Return") << QList<int>{Qt::Key_End, Qt::Key_Space, Qt::Key_Up, Qt::Key_Return}
                                                << QList<int>{2, 1};
        QTest::newRow("A") << QList<int>{Qt::Key_A} << QList<int>{};
    }
    void listActsOnItsKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, rows);
        QListWidget list;
        list.addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
        list.setCurrentRow(0);
        QList<int> acted;
        CardActionKeys::activateWithKeys(&list, [&acted](const QModelIndex &index) { acted << index.row(); });
        list.show();
        for (int key : keys) QTest::keyClick(&list, Qt::Key(key));
        // Comparing the whole list also catches a key that acts twice, since its row would then
        // appear two times.
        QCOMPARE(acted, rows);
    }

    // A screen reader is told what is chosen on the current card in the display language: the
    // card itself as an interface text, a button by its spoken name as given.
    void chosenCardIsNamedInTheLanguage_data()
    {
        // An empty key stands for the card itself, any other key for one of its buttons.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh card") << "zh_CN" << "" << QStringLiteral("已选择：打开卡片");
        QTest::newRow("en card") << "en" << "" << QStringLiteral("Chosen: Open the card");
        // French sets a no-break space (U+00A0) before the colon, so a plain space would fail the
        // comparison.
        QTest::newRow("fr card") << "fr" << "" << QStringLiteral("Choisi\u00a0: Ouvrir la fiche");
        // The spoken name stays French under English on purpose: only the words around it are
        // translated.
        QTest::newRow("en button") << "en" << "open" << QStringLiteral("Chosen: Ouvrir PO-17");
        QTest::newRow("fr button") << "fr" << "open" << QStringLiteral("Choisi\u00a0: Ouvrir PO-17");
    }
    void chosenCardIsNamedInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TranslationRuntime::setActiveLocale(QLocale(language));
        QListWidget list;
        list.addItems({QStringLiteral("一"), QStringLiteral("二")});
        // Each row offers one button, "open", covering the row except for its last 10 pixels on
        // the right.
        CardActionKeys keys(&list, [](const QModelIndex &, const QRect &row) {
            return QList<std::pair<QString, QRect>>{{QStringLiteral("open"), row.adjusted(0, 0, -10, 0)}};
        });
        keys.setActionNames([](const QString &k) { return k == u"open" ? QStringLiteral("Ouvrir PO-17") : k; });
        keys.choose(list.model()->index(1, 0), key);
        QCOMPARE(keys.chosenDescription(), expected);
        // The active locale belongs to the whole process, so it goes back to Chinese for the tests
        // that follow.
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }

    // A button that gives way by eliding shows its whole text at its own size hint, whatever
    // fraction of a pixel the text's width has, and elides only when it is narrower.
    void elidingButtonShowsItsTextAtItsHint_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"Mon tableau de bord", "Disposition par défaut", "My Dashboard Settings",
                                 "Administrator Default Layout", "Paramètres de mon tableau de bord", "我的看板设置",
                                 "Voir les mêmes données dans Excel", "Nouvelle mission logistique"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void elidingButtonShowsItsTextAtItsHint()
    {
        QFETCH(QString, text);
        // Weight changes the width of the text, so each text is tried with three different widths.
        for (const int weight : {400, 600, 700}) {
            QPushButton button(text);
            QFont font = button.font();
            font.setPixelSize(15);
            font.setWeight(QFont::Weight(weight));
            button.setFont(font);
            ButtonElideFilter::install(&button);
            // Exactly the hint and no more: a hint rounded down by a fraction of a pixel would
            // already make the text elide.
            button.resize(button.sizeHint());
            QCOMPARE(ButtonElideFilter::shownText(&button), text);
            // Twenty pixels short of the hint, the text can no longer fit and must end in the
            // ellipsis character U+2026.
            button.resize(button.sizeHint().width() - 20, button.height());
            QVERIFY2(ButtonElideFilter::shownText(&button).endsWith(QChar(0x2026)), qPrintable(ButtonElideFilter::shownText(&button)));
        }
    }

    void orderStatusLabelWording_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("OPEN") << "OPEN" << QStringLiteral("待接单");
        QTest::newRow("ASSIGNED") << "ASSIGNED" << QStringLiteral("待接受");
        QTest::newRow("ACCEPTED") << "ACCEPTED" << QStringLiteral("已接单");
        QTest::newRow("IN_PROGRESS") << "IN_PROGRESS" << QStringLiteral("维修中");
        QTest::newRow("WAITING_CONFIRMATION") << "WAITING_CONFIRMATION" << QStringLiteral("待验收");
        QTest::newRow("COMPLETED") << "COMPLETED" << QStringLiteral("已完成");
        QTest::newRow("CANCELLED") << "CANCELLED" << QStringLiteral("已取消");
        // Codes match by exact case, and one that is not known comes back unchanged instead of as
        // an empty text.
        QTest::newRow("lower case is unknown") << "open" << "open";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("unknown") << "ON_HOLD" << "ON_HOLD";
    }

    void orderStatusLabelWording()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(orderStatusLabel(code), label);
    }

    // At factor 1, sizes below 14 are raised in steps and those from 14 on are kept. The order
    // stays intact: 9 gives 12, 10 gives 12.5, 12.5 gives 13 and 13.5 gives 14.
    void desktopSizeFloor_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("drawn");
        QTest::newRow("8") << 8.0 << 1.0 << 12.0;
        QTest::newRow("9") << 9.0 << 1.0 << 12.0;
        QTest::newRow("9.5") << 9.5 << 1.0 << 12.5;
        QTest::newRow("10") << 10.0 << 1.0 << 12.5;
        QTest::newRow("11") << 11.0 << 1.0 << 13.0;
        QTest::newRow("12.5") << 12.5 << 1.0 << 13.0;
        QTest::newRow("12.75") << 12.75 << 1.0 << 13.5;
        QTest::newRow("13") << 13.0 << 1.0 << 13.5;
        QTest::newRow("13.5") << 13.5 << 1.0 << 14.0;
        QTest::newRow("14") << 14.0 << 1.0 << 14.0;
        QTest::newRow("15") << 15.0 << 1.0 << 15.0;
        QTest::newRow("31") << 31.0 << 1.0 << 31.0;
        // The floor comes first and the factor second: 11 becomes 13, and 13 × 1.2 = 15.6.
        // Multiplying first would put 13.2 through the floor and end elsewhere.
        QTest::newRow("11 at 1.2") << 11.0 << 1.2 << 15.6;
        QTest::newRow("18 at 1.2") << 18.0 << 1.2 << 21.6;
    }

    void desktopSizeFloor()
    {
        QFETCH(double, requested);
        QFETCH(double, base);
        QFETCH(double, drawn);
        const DesktopTextScaler scaler(base);
        // Compared with a tolerance because products such as 13 × 1.2 have no exact binary value.
        QVERIFY(qFuzzyCompare(scaler.scale(requested), drawn));
        QCOMPARE(scaler.textScaleFactor(), base);

        // The scope applies the same floor to every size set below it, before and after it is
        // shown, and to subtrees that move in later.
        DesktopTypographyScope scope;
        scope.setBaseFactor(base);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *early = new QLabel(QStringLiteral("early"));
        Theme::setTextSize(early, requested, 800);
        layout->addWidget(early);
        scope.setChild(page);
        scope.show();
        QVERIFY(qFuzzyCompare(pixelSize(early), drawn));
        // Weight 800 was set along with the size; raising the size must not lose it.
        QCOMPARE(early->font().weight(), QFont::ExtraBold);

        // Born inside the scope and sized only after the scope is shown, this label must get the
        // floor at the moment its size is set.
        auto *late = new QLabel(QStringLiteral("late"), page);
        Theme::setTextSize(late, requested);
        QVERIFY(qFuzzyCompare(pixelSize(late), drawn));

        auto *moved = new QWidget;
        auto *movedLabel = new QLabel(QStringLiteral("moved"), moved);
        Theme::setTextSize(movedLabel, requested);
        // Polishes the subtree while it is still outside, so the label has settled on the plain
        // requested size before it moves.
        moved->ensurePolished();
        QVERIFY(qFuzzyCompare(pixelSize(movedLabel), requested));
        // Adding to the layout makes page the parent. The label sits one level deeper than the
        // widget that moves, so the change has to reach descendants too.
        layout->addWidget(moved);
        QVERIFY(qFuzzyCompare(pixelSize(movedLabel), drawn));

        // Outside any scope a size stays as requested.
        QLabel outside;
        Theme::setTextSize(&outside, requested);
        outside.show();
        QVERIFY(qFuzzyCompare(pixelSize(&outside), requested));
    }

    void scopeFollowsAChangeOfTheBaseFactor()
    {
        DesktopTypographyScope scope;
        auto *label = new QLabel;
        Theme::setTextSize(label, 10);
        scope.setChild(label);
        scope.show();
        QVERIFY(qFuzzyCompare(pixelSize(label), 12.5));
        scope.setBaseFactor(2.0);
        // The size is worked out anew from the requested 10: 12.5 × 2 = 25. Starting from the
        // drawn 12.5 would give 13 × 2 = 26.
        QVERIFY(qFuzzyCompare(pixelSize(label), 25.0));
        QVERIFY(DesktopTextScaler(2.0) == scope.scaler());
        // Scalers that compare equal must hash equal, or they could not serve as keys in a QHash.
        QVERIFY(qHash(DesktopTextScaler(2.0)) == qHash(scope.scaler()));
    }

    void countBadgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << -3 << "";
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("250") << 250 << "99+";
    }

    void countBadgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QWidget parent;
        auto *badge = new OpsCountBadge(count, &parent);
        parent.show();
        QCOMPARE(badge->text(), text);
        QCOMPARE(badge->isVisible(), !text.isEmpty());
        if (text.isEmpty()) {
            // An empty badge asks for no room, so a row without a count is not widened by it.
            QCOMPARE(badge->sizeHint(), QSize(0, 0));
        } else {
            QVERIFY(badge->sizeHint().width() >= 19 && badge->sizeHint().height() >= 19);
        }
        // Runs for every row, so a badge that was hidden for 0 or a negative count must come back.
        badge->setCount(5);
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("5"));

        // Made before it is placed (a row built before its card), it never shows as a window of
        // its own, which would take the focus from the application's window.
        auto *loose = new OpsCountBadge(count);
        QVERIFY(!loose->isVisible());
        loose->setParent(&parent);
        // QWidget::setParent() leaves a widget hidden, so the badge has to show itself once it has
        // a parent; this may take a turn of the event loop, hence the polling.
        QTRY_COMPARE(loose->isVisible(), !text.isEmpty());
    }

    void statusPillShowsItsLabelAsPlainText()
    {
        // The label holds markup on purpose: as plain text the tags are shown and not applied.
        OpsStatusPill pill(QStringLiteral("<b>待接单</b>"), QColor(Theme::AlarmRed));
        auto *text = pill.findChild<QLabel *>(QStringLiteral("pillText"));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->palette().color(QPalette::WindowText), QColor(Theme::AlarmRed));
    }
};

QTEST_MAIN(TestKitTables)
#include "tst_kit_tables.moc"
