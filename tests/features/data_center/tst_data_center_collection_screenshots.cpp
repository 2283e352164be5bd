// Renders the collection forms of the data center: the pane's form section, the create dialog
// and the entry page of a workshop form, and saves the pictures when TAVIK_SCREENSHOT_DIR names
// a folder. Without it, it only checks that every view renders.
#include "core/data_center/data_center_controller.h"
#include "features/data_center/collection_form_section.h"
#include "features/data_center/data_center_collection_entry_page.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/data_center_screenshots.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Builds one form field as the backend's JSON. The one id serves as both mappingId and
// smartFieldId, and editable also sets primarySource, so a field that is not editable here is
// never a primary source either.
Json field(const char *key, const char *name, const char *type, qint64 smartFieldId, const char *unit, bool required,
           bool editable, const char *help = "", const char *defaultValue = "")
{
    return Json{{"mappingId", smartFieldId}, {"smartFieldId", smartFieldId}, {"key", key}, {"name", name},
                {"type", type}, {"unit", unit}, {"required", required}, {"editable", editable},
                {"primarySource", editable}, {"helpText", help}, {"defaultValue", defaultValue}};
}

} // namespace

// Qt Test runs initTestCase once before collectionForms, so the picture folder is prepared before
// anything is rendered.
class TestDataCenterCollectionScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    // Takes three pictures from one loaded controller. The first block shows the pane and the
    // create dialog in one window, the second shows the entry page in a window of its own.
    void collectionForms()
    {
        DataCenterScreenshotSession fixture;
        // The form mixes NUMBER, SELECT, CHECKBOX and TEXT fields, with and without help text,
        // unit and default value. GRADE is the one field that is not editable, so the entry page
        // is also pictured with such a field.
        const Json shiftReport{
            {"id", 503}, {"name", "破碎班报"}, {"description", "每班填写处理量、运行时间和班组"}, {"frequency", "SHIFT"},
            {"version", 2}, {"expected", 4}, {"submitted", 4}, {"completionPercent", 100}, {"latestStatus", "SUBMITTED"},
            {"fields", Json::array({field("OUTPUT", "处理量", "NUMBER", 1, "吨", true, true, "按皮带秤读数填写"),
                                    field("HOURS", "运行时间", "NUMBER", 2, "h", true, true, "", "12"),
                                    field("TEAM", "班组", "SELECT", 6, "", true, true),
                                    field("CHECKED", "已完成交接班点检", "CHECKBOX", 0, "", false, true, "", "true"),
                                    field("GRADE", "原矿品位", "NUMBER", 4, "%", false, false),
                                    field("NOTE", "备注", "TEXT", 7, "", false, true, "异常情况请写明设备和时间")})}};
        // Both forms go into the backend before sign-in and before the controller loads, because
        // the views below read them from the workspace that initialize() fetches.
        fixture.dataCenter.addCollectionForm(TestBackendDataCenter::crushingScope, shiftReport);
        // The sparse counterpart: no description, no expected count and no latest status, yet two
        // submissions, so the section is also rendered with the optional parts empty.
        fixture.dataCenter.addCollectionForm(TestBackendDataCenter::crushingScope,
                                     Json{{"id", 504}, {"name", "设备点检"}, {"description", ""}, {"frequency", "ON_DEMAND"},
                                          {"version", 1}, {"expected", 0}, {"submitted", 2}, {"completionPercent", 0},
                                          {"latestStatus", ""}, {"fields", Json::array({field("NOTE", "点检记录", "TEXT", 7, "", true, true)})}});
        QVERIFY(fixture.signIn());
        ScreenshotClient &client = fixture.client;

        // The controller gets raw pointers into the fixture's client. Being declared after the
        // fixture, it is destroyed first.
        DataCenterController controller(client.api.get(), client.session.get());
        test::awaitTask(controller.initialize());
        // Both are dereferenced further down, so a failed load must stop the test here.
        QVERIFY(controller.workspace && controller.workspace->masterSheet());
        {
            Navigator window;
            auto *pane = new DesktopDataCenterNavigation(client.api.get(), client.session.get(), &controller);
            window.setFirstPage(pane);
            window.resize(360, 1000);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Scrolled down to the form section.
            auto *section = pane->findChild<QWidget *>(QStringLiteral("collectionFormSection"));
            auto *scroll = pane->findChild<QScrollArea *>();
            QVERIFY(section && scroll);
            // Pending layout events have to run first. Before that, the section's y and the scroll
            // range may not be final, and a scroll bar clamps setValue to its current range.
            QCoreApplication::processEvents();
            // Leaves 40 pixels above the section, so that its top edge is not cut off.
            scroll->verticalScrollBar()->setValue(section->y() - 40);
            m_shots.save(&window, QStringLiteral("data-center-collection-forms.png"));

            clickButton(&window, QStringLiteral("collectionFormCreate"));
            // The dialog may appear only after the event loop has turned, hence the polling check
            // before the pointer is fetched.
            QTRY_VERIFY(window.findChild<detail::CreateCollectionFormDialog *>());
            auto *dialog = window.findChild<detail::CreateCollectionFormDialog *>();
            dialog->findChild<QLineEdit *>(QStringLiteral("createCollectionFormName"))->setText(QStringLiteral("磨机巡检表"));
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("createCollectionFormDescription"))
                ->setPlainText(QStringLiteral("每班巡检一次球磨机"));
            dialog->findChild<QLineEdit *>(QStringLiteral("createCollectionFormFieldLabel"))->setText(QStringLiteral("轴承温度"));
            dialog->findChild<QLineEdit *>(QStringLiteral("createCollectionFormUnit"))->setText(QStringLiteral("℃"));
            // The pane was pictured at a width of 360; the dialog gets a wider window, resized
            // while it is already open and filled in.
            window.resize(760, 900);
            m_shots.save(&window, QStringLiteral("data-center-collection-create-dialog.png"));
            clickButton(dialog, QStringLiteral("createCollectionFormCancel"));
        }
        {
            Navigator window;
            auto *home = new QWidget;
            window.setFirstPage(home);
            window.resize(720, 1000);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Holds a copy of the form, so it stays usable after the loop. It remains empty if the
            // workspace lacks form 503, which the check below catches before the dereference.
            std::optional<DataCenterCollectionForm> form;
            for (const DataCenterCollectionForm &f : controller.workspace->collectionForms())
                if (f.id() == 503) form = f;
            QVERIFY(form);
            auto *page = new DataCenterCollectionEntryPage(client.api.get(), *form,
                                                           controller.workspace->masterSheet()->fields(),
                                                           TestBackendDataCenter::crushingScope, QStringLiteral("DAY"));
            auto closed = window.push(page);
            // The input's object name ends in the field key, here OUTPUT from the shift report
            // above.
            page->findChild<QLineEdit *>(QStringLiteral("dataCenterEntryInput_OUTPUT"))->setText(QStringLiteral("1286.5"));
            m_shots.save(&window, QStringLiteral("data-center-collection-entry.png"));
        }
        LocaleScope::install(nullptr);
    }

private:
    // Shared by the three save calls, and prepared once in initTestCase.
    ScreenshotDir m_shots;
};

// Q_OBJECT is used in a source file here, so the generated moc file has to be included after the
// class.
QTEST_MAIN(TestDataCenterCollectionScreenshots)
#include "tst_data_center_collection_screenshots.moc"
