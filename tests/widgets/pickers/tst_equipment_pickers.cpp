/*
 * Drives the equipment picker sheets and the form field that opens them, as a user would, with
 * real key and mouse events. A picker call is started as a task, the sheet is then looked up under
 * the test window, and after some input the task's outcome is read from the handle that start
 * returned. Each test gets a fresh window, and anything that depends on the event loop, such as
 * focus or the end of a task, is polled. Outcomes separate dismissal, which has no value, from a
 * deliberate choice of nothing.
 */
#include "l10n/template_text.h"
#include "../kit_test_helpers.h"
#include "equipment_fixture.h"

#include "core/storage/secure_storage.h"
#include "l10n/ui/raw_text.h"
#include "support/painted_texts.h"
#include "support/widget_fixture_helpers.h"
#include "l10n/ui/text.h"
#include "widgets/bottom_sheet.h"
#include "widgets/modal_barrier.h"
#include "widgets/pickers/equipment_list_model.h"
#include "widgets/pickers/equipment_picker.h"
#include "widgets/pickers/searchable_equipment_field.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavik;
using tavik::test::start;

using IdList = QList<qint64>;
using SingleOutcome = std::optional<detail::SingleEquipmentResult>;
using MultiOutcome = std::optional<IdList>;

class TestEquipmentPickers : public QObject {
    Q_OBJECT

    QWidget *m_window = nullptr;

    // Searches the window's children at the time of the call and gives null when no sheet is
    // there. A test that opens a second sheet first waits for this to turn null, or it could get
    // hold of the old one.
    detail::EquipmentSearchSheet *openSheet() const
    {
        auto *sheet = m_window->findChild<detail::EquipmentSearchSheet *>();
        return sheet;
    }

    // Reads the source text instead of the translated one and strips template marks, so expected
    // strings can be written in plain Chinese. The sheet must have a Text of that name, since the
    // pointer is used at once.
    static QString sourceOf(const QWidget *sheet, const char *name)
    {
        return TemplateText::plain(sheet->findChild<Text *>(QString::fromLatin1(name))->source());
    }

    // Types key by key, so the filter runs through the same signals as for a user. The text is
    // added to what the box already holds.
    static void typeQuery(detail::EquipmentSearchSheet *sheet, const QString &text)
    {
        QTest::keyClicks(sheet->findChild<QLineEdit *>(QStringLiteral("opsSearchBoxEdit")), text);
    }

    // The row counts within the filtered list, so the same number can mean other equipment after a
    // query. visualRect gives viewport coordinates, which is why the click goes to the viewport
    // and not to the list itself.
    static void clickRow(detail::EquipmentSearchSheet *sheet, int row)
    {
        QListView *list = sheet->listView();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QVERIFY(rect.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    static IdList listedIds(const detail::EquipmentSearchSheet *sheet)
    {
        IdList ids;
        for (int row = 0; row < sheet->model()->rowCount(); ++row) ids << sheet->model()->equipmentAt(row).id;
        return ids;
    }

private Q_SLOTS:
    // The duration is static, so setting it once covers the barriers of all tests here.
    void initTestCase() { ModalBarrier::animationMs = 0; }

    void init()
    {
        m_window = new QWidget;
        new QVBoxLayout(m_window);
        // The size matters to the tests: the sheet's height is checked as a share of these 900
        // pixels, and one test clicks the barrier near its top left corner.
        m_window->resize(800, 900);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        // QApplication::focusWidget() only reports a widget while a window of the application is
        // active, and many checks below rely on it.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        // Deleting the window also deletes its children, including any sheet or field a test left
        // in it.
        delete m_window;
        m_window = nullptr;
    }

    void singleSheetFiltersAsTheUserTypesAndReturnsTheTappedEquipment()
    {
        // The last argument is the id already linked, here the mill in row 1.
        auto result = start(detail::showSingleEquipmentPicker(m_window, test::equipmentFixture(),
                                                              QStringLiteral("不关联设备"), 2));
        auto *sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sourceOf(sheet, "equipmentSearchTitle"), QStringLiteral("搜索并选择设备"));
        // The product is cut to whole pixels by the int cast, so this compares exact heights.
        QCOMPARE(BottomSheet::of(sheet)->height(), int(m_window->height() * detail::EquipmentSearchSheet::HeightFactor));
        QCOMPARE(sourceOf(sheet, "equipmentSearchCounter"), QStringLiteral("找到 3 台 / 共 3 台"));
        QCOMPARE(sourceOf(sheet, "equipmentSearchClearCaption"), QStringLiteral("不关联设备"));
        // In single mode a tap on a row is the choice, so there is nothing to confirm.
        QVERIFY(!sheet->findChild<QPushButton *>(QStringLiteral("equipmentSearchConfirm")));
        // The linked equipment is marked; the one under review carries its flag.
        QVERIFY(sheet->model()->index(1).data(EquipmentListModel::SelectedRole).toBool());
        QVERIFY(!sheet->model()->index(0).data(EquipmentListModel::SelectedRole).toBool());
        QVERIFY(sheet->model()->index(1).data(EquipmentListModel::PendingRole).toBool());
        QTRY_COMPARE(QApplication::focusWidget(), sheet->findChild<QLineEdit *>(QStringLiteral("opsSearchBoxEdit")));

        auto *clearQuery = sheet->findChild<QToolButton *>(QStringLiteral("equipmentSearchClearQuery"));
        // isHidden looks at the button's own flag, while isVisible would also depend on its
        // parents being shown.
        QVERIFY(clearQuery->isHidden());
        // The two tokens come from different fields and in another order than the row shows them:
        // "7" from SP-7 and "pump" from the name.
        typeQuery(sheet, QStringLiteral("7 pump"));
        QVERIFY(!clearQuery->isHidden());
        QCOMPARE(sourceOf(sheet, "equipmentSearchCounter"), QStringLiteral("找到 1 台 / 共 3 台"));
        QCOMPARE(listedIds(sheet), IdList{3});

        // Row 0 is now the pump with id 3; before the query it was the crusher with id 1.
        clickRow(sheet, 0);
        QTRY_VERIFY(result->done);
        // The outer optional says that something was chosen, the inner one which equipment. Both
        // are checked before the id is read.
        QVERIFY(result->value.has_value());
        QVERIFY(result->value->equipment.has_value());
        QCOMPARE(result->value->equipment->id, 3);
        QTRY_VERIFY(!openSheet());
    }

    // A placeholder for equipment not loaded (a filled template) and a list of aliases read in the
    // display language in the sheet's model and in what its rows paint, never with template marks.
    void placeholderRowReadsInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("zh") << "zh" << "已关联设备 #9" << "离线记录 · 别名：一号泵、主泵";
        // The separator between aliases follows the language, "、" in Chinese and a comma with a
        // space in English, while the aliases themselves are data and stay as entered.
        QTest::newRow("en") << "en" << "Linked equipment #9" << "Offline Records · Also known as: 一号泵, 主泵";
        // The space before the French colon is a no-break space, so an ordinary one would fail the
        // comparison.
        QTest::newRow("fr") << "fr" << "Équipement lié n° 9" << "Enregistrements hors ligne · Autres noms\u00A0: 一号泵, 主泵";
    }
    void placeholderRowReadsInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, subtitle);
        // The active locale is shared by the whole process, so it is kept here and put back at the
        // end for the tests that follow.
        const QLocale before = TranslationRuntime::activeLocale();
        auto locale = testing::installChineseLocale(std::make_shared<InMemorySecureStorage>());
        test::awaitTask(locale->setLanguage(language));
        EquipmentSummary placeholder;
        placeholder.id = 9;
        // The filled template has to be turned into the display language by the model; for
        // English, "已关联设备 #%1" with 9 must read "Linked equipment #9".
        placeholder.name = TemplateText::fill(QStringLiteral("已关联设备 #%1"), 9);
        placeholder.code = TemplateText::fill(QStringLiteral("离线记录"));
        placeholder.aliases = {QStringLiteral("一号泵"), QStringLiteral("主泵")};
        auto result = start(detail::showSingleEquipmentPicker(m_window, {placeholder}, QStringLiteral("不关联设备"), 9));
        auto *sheet = openSheet();
        QVERIFY(sheet);
        const QModelIndex row = sheet->model()->index(0);
        QCOMPARE(row.data(Qt::DisplayRole).toString(), name);
        QCOMPARE(row.data(EquipmentListModel::SubtitleRole).toString(), subtitle);
        // Collects the texts the list really draws. They are joined without a separator, so the
        // checks below search one string, whatever the number of pieces drawn.
        const QString painted = testing::PaintedTexts::of(sheet->listView()).join(QString());
        QVERIFY2(painted.contains(name), qPrintable(painted));
        // These private-use code points are the template marks. They have no place in drawn text,
        // where a font would show them as boxes or blanks.
        static const QRegularExpression marks(QStringLiteral("[\\x{E000}-\\x{E004}]"));
        QVERIFY2(!painted.contains(marks), qPrintable(painted));
        // The sheet is closed and its task ended while the test's locale is still installed.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(result->done);
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(before);
    }

    void singleSheetShowsTheEmptyTextAndTheQueryCanBeCleared()
    {
        auto result = start(detail::showSingleEquipmentPicker(m_window, test::equipmentFixture(),
                                                              QStringLiteral("不关联设备"), std::nullopt));
        auto *sheet = openSheet();
        // The stack switches between the result list and the page with the empty text.
        auto *results = sheet->findChild<QStackedWidget *>();
        typeQuery(sheet, QStringLiteral("zzz"));
        // Only the first number follows the query; the second stays at the size of the offered
        // list.
        QCOMPARE(sourceOf(sheet, "equipmentSearchCounter"), QStringLiteral("找到 0 台 / 共 3 台"));
        QCOMPARE(results->currentWidget()->objectName(), QStringLiteral("equipmentSearchEmpty"));

        // Clearing has to undo all three effects of the query: the text in the box, the count and
        // the page shown.
        QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("equipmentSearchClearQuery")), Qt::LeftButton);
        QCOMPARE(sheet->findChild<QLineEdit *>(QStringLiteral("opsSearchBoxEdit"))->text(), QString());
        QCOMPARE(sourceOf(sheet, "equipmentSearchCounter"), QStringLiteral("找到 3 台 / 共 3 台"));
        QCOMPARE(results->currentWidget(), sheet->listView());

        // Enter in the query box moves into the results; Enter there chooses the current row.
        typeQuery(sheet, QStringLiteral("ball"));
        // "ball" leaves only Ball Mill, so the second Return can only choose id 2.
        QTest::keyClick(sheet->findChild<QLineEdit *>(QStringLiteral("opsSearchBoxEdit")), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), sheet->listView());
        QTest::keyClick(sheet->listView(), Qt::Key_Return);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value->equipment->id, 2);
    }

    // The first Down, from the query box or after Tab into the list, takes the first row;
    // the next one the second.
    void firstDownTakesTheFirstRow_data()
    {
        QTest::addColumn<bool>("fromQuery");
        QTest::newRow("from the query box") << true;
        QTest::newRow("after Tab into the list") << false;
    }
    void firstDownTakesTheFirstRow()
    {
        QFETCH(bool, fromQuery);
        auto result = start(detail::showSingleEquipmentPicker(m_window, test::equipmentFixture(),
                                                              QStringLiteral("不关联设备"), std::nullopt));
        auto *sheet = openSheet();
        QVERIFY(sheet);
        auto *query = sheet->findChild<QLineEdit *>(QStringLiteral("opsSearchBoxEdit"));
        // Focus reaches the query box some time after opening. Without this wait it could arrive
        // late and take the focus back from the list in the second case.
        QTRY_COMPARE(QApplication::focusWidget(), query);
        QListView *list = sheet->listView();
        if (fromQuery) {
            QTest::keyClick(query, Qt::Key_Down);
        } else {
            // The focus reason matters. A Qt item view that gains focus by Tab makes its first row
            // current by itself when it has none, and a plain Down would then go on to row 1.
            list->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(list->hasFocus());
            QTest::keyClick(list, Qt::Key_Down);
        }
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        // Read before Return, because choosing a row closes the sheet and its model goes with it.
        const qint64 second = sheet->model()->equipmentAt(1).id;
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(result->done);
        QVERIFY(result->value && result->value->equipment);
        QCOMPARE(result->value->equipment->id, second);
    }

    void singleSheetClearRowAndDismissal()
    {
        auto cleared = start(detail::showSingleEquipmentPicker(m_window, test::equipmentFixture(),
                                                               QStringLiteral("不关联设备"), 1));
        QTest::mouseClick(openSheet()->findChild<QPushButton *>(QStringLiteral("equipmentSearchClearRow")),
                          Qt::LeftButton);
        QTRY_VERIFY(cleared->done);
        // Tapping the clear row is an answer: the outer value is present and the equipment inside
        // it is empty.
        QVERIFY(cleared->value.has_value());
        QVERIFY(!cleared->value->equipment.has_value());
        // The first sheet must be gone before the next picker opens.
        QTRY_VERIFY(!openSheet());

        auto dismissed = start(detail::showSingleEquipmentPicker(m_window, test::equipmentFixture(),
                                                                 QStringLiteral("不关联设备"), 1));
        // Escape goes to whatever has the focus, so this also needs the focus to be inside the new
        // sheet.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(dismissed->done);
        // No outer value at all means that the caller keeps its present link, unlike the clear row
        // above.
        QVERIFY(!dismissed->value.has_value());
    }

    void multiSheetOffersOneSiteAndReturnsEveryChosenId()
    {
        // Id 2 is of site 2: not listed, but selected before, so it is counted and returned.
        auto result = start(showSearchableEquipmentMultiPicker(m_window, test::equipmentFixture(), {2, 3}, 1));
        auto *sheet = openSheet();
        QVERIFY(sheet && sheet->isMultiple());
        QCOMPARE(sourceOf(sheet, "equipmentSearchTitle"), QStringLiteral("选择巡检 / 保养路线设备"));
        // The site limits the rows and the found and total counts, but not the selection.
        QCOMPARE(listedIds(sheet), (IdList{1, 3}));
        QCOMPARE(sourceOf(sheet, "equipmentSearchCounter"), QStringLiteral("找到 2 台 / 共 2 台"));
        QCOMPARE(sourceOf(sheet, "equipmentSearchSelectedCount"), QStringLiteral("已选 2 台"));
        auto *confirm = sheet->findChild<QPushButton *>(QStringLiteral("equipmentSearchConfirm"));
        // The button counts the selected ids, including id 2 that has no row.
        QCOMPARE(confirm->text(), QStringLiteral("确定（2）"));
        QVERIFY(!sheet->findChild<QPushButton *>(QStringLiteral("equipmentSearchClearRow")));
        // Row 1 is the pump here, as the mill between the two is not listed.
        QCOMPARE(sheet->model()->index(1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

        // Untick the pump, filter, tick the crusher.
        clickRow(sheet, 1);
        QCOMPARE(sourceOf(sheet, "equipmentSearchSelectedCount"), QStringLiteral("已选 1 台"));
        typeQuery(sheet, QStringLiteral("cr100"));
        // The filter leaves only the crusher, so the next click on row 0 means id 1.
        QCOMPARE(listedIds(sheet), IdList{1});
        clickRow(sheet, 0);
        QCOMPARE(confirm->text(), QStringLiteral("确定（2）"));
        // A click does not close the sheet in this mode.
        QVERIFY(!result->done);

        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(result->done);
        // The result keeps the order of selection, not that of the list: {2, 3} loses 3 by the
        // first click and gains 1 at the end by the second.
        QCOMPARE(result->value, (MultiOutcome{IdList{2, 1}}));
    }

    void multiSheetClearAndDismissal()
    {
        // Without a site argument all the equipment is offered, as the listing further down shows.
        auto cleared = start(showSearchableEquipmentMultiPicker(m_window, test::equipmentFixture(), {1}));
        auto *clear = openSheet()->findChild<QPushButton *>(QStringLiteral("equipmentSearchClearChoice"));
        QCOMPARE(clear->text(), QStringLiteral("改为非固定任务"));
        QTest::mouseClick(clear, Qt::LeftButton);
        QTRY_VERIFY(cleared->done);
        // An empty list is a real answer and differs from the missing value that a dismissal
        // gives.
        QCOMPARE(cleared->value, (MultiOutcome{IdList{}}));
        QTRY_VERIFY(!openSheet());

        auto dismissed = start(showSearchableEquipmentMultiPicker(m_window, test::equipmentFixture(), {1}));
        QVERIFY(openSheet());
        QCOMPARE(listedIds(openSheet()), (IdList{1, 2, 3}));
        // The point is in the barrier's own coordinates and lies outside the sheet, so the click
        // dismisses it.
        QTest::mouseClick(m_window->findChild<ModalBarrier *>(), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(dismissed->done);
        QVERIFY(!dismissed->value.has_value());
    }

    void fieldShowsTheLinkedEquipment_data()
    {
        QTest::addColumn<qint64>("selectedId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("secondLine");
        // The rows show where the second line comes from: a usage location, the path of a current
        // location or, for the pump, its workshop.
        QTest::newRow("usage location") << qint64(1) << "颚式破碎机 · CR-100" << "粗碎站";
        QTest::newRow("current location path") << qint64(2) << "Ball Mill · BM200" << "SITE1/GRIND/02";
        QTest::newRow("workshop") << qint64(3) << "Slurry Pump · SP-7" << "Flotation";
        QTest::newRow("empty path of a current location") << qint64(4) << "空压机 · AC-1" << "";
    }

    void fieldShowsTheLinkedEquipment()
    {
        QFETCH(qint64, selectedId);
        QFETCH(QString, title);
        QFETCH(QString, secondLine);
        QList<EquipmentSummary> list = test::equipmentFixture();
        EquipmentSummary compressor = test::equipment(4, QStringLiteral("空压机"), QStringLiteral("AC-1"));
        compressor.usageLocation = QStringLiteral("不显示");
        // The current location exists but its path is empty. The line must then stay empty and not
        // fall back to the usage location set above or to the location's name.
        compressor.currentLocation = BusinessLocationSummary{5, QStringLiteral("某处"), QString()};
        list << compressor;
        SearchableEquipmentField field(list, selectedId, std::nullopt, QStringLiteral("关联设备"),
                                       QStringLiteral("不关联设备"), {});
        auto *stack = field.findChild<QStackedWidget *>();
        // Finding the title label is not enough, since a page that is not current still has its
        // labels; the title has to be on the current page.
        QVERIFY(stack->currentWidget()->isAncestorOf(field.findChild<RawText *>(QStringLiteral("equipmentFieldTitle"))));
        QCOMPARE(field.findChild<RawText *>(QStringLiteral("equipmentFieldTitle"))->text(), title);
        QCOMPARE(field.findChild<RawText *>(QStringLiteral("equipmentFieldLocation"))->text(), secondLine);
    }

    void fieldWithoutAListedSelectionShowsTheEmptyLabel()
    {
        // Id 99 is not in the list, so the field cannot resolve it and must look as if nothing
        // were linked.
        SearchableEquipmentField field(test::equipmentFixture(), 99, std::nullopt, QStringLiteral("关联设备"),
                                       QStringLiteral("不关联设备"), {});
        auto *stack = field.findChild<QStackedWidget *>();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("equipmentFieldEmpty"));
        QCOMPARE(field.findChild<Text *>(QStringLiteral("equipmentFieldEmpty"))->source(), QStringLiteral("不关联设备"));
        QVERIFY(!field.selectedEquipment());
    }

    void fieldTapOffersItsSiteAndReportsTheChoice()
    {
        // Gets one entry for each call of the handler. An empty entry is a report of "no
        // equipment", which the size alone would not tell apart from a choice.
        QList<std::optional<EquipmentSummary>> reported;
        QList<EquipmentSummary> list = test::equipmentFixture();
        list << test::equipment(5, QStringLiteral("无站点设备"), QStringLiteral("NS-1")); // no site: offered
        // Site 1, linked to the mill of site 2: it stays offered.
        auto *field = new SearchableEquipmentField(list, 2, 1, QStringLiteral("关联设备"), QStringLiteral("不关联设备"),
                                                   [&reported](const std::optional<EquipmentSummary> &e) { reported << e; },
                                                   m_window);
        m_window->layout()->addWidget(field);
        field->show();

        QTest::mouseClick(field, Qt::LeftButton);
        auto *sheet = openSheet();
        QVERIFY(sheet);
        // Site 1 gives ids 1 and 3, the present link adds 2 and the missing site adds 5; the order
        // remains that of the list passed in.
        QCOMPARE(listedIds(sheet), (IdList{1, 2, 3, 5}));
        typeQuery(sheet, QStringLiteral("NS"));
        clickRow(sheet, 0);
        QTRY_COMPARE(reported.size(), 1);
        // The entry holds an optional, so the arrow reads the equipment inside it.
        QCOMPARE(reported.at(0)->id, 5);
        QTRY_VERIFY(!openSheet());

        // The field shows what the form says, not what was picked.
        QCOMPARE(field->findChild<RawText *>(QStringLiteral("equipmentFieldTitle"))->text(), QStringLiteral("Ball Mill · BM200"));

        // Dismissal reports nothing; the clear row reports none.
        QTest::keyClick(field, Qt::Key_Space);
        QVERIFY(openSheet());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!openSheet());
        // That nothing arrives cannot be polled for, so the event loop runs for a moment to let a
        // late report show up.
        QTest::qWait(20);
        QCOMPARE(reported.size(), 1);

        QTest::mouseClick(field, Qt::LeftButton);
        QTest::mouseClick(openSheet()->findChild<QPushButton *>(QStringLiteral("equipmentSearchClearRow")),
                          Qt::LeftButton);
        QTRY_COMPARE(reported.size(), 2);
        // The second entry exists but is empty: the handler was called with no equipment.
        QVERIFY(!reported.at(1).has_value());
    }
};

QTEST_MAIN(TestEquipmentPickers)
#include "tst_equipment_pickers.moc"
