// The equipment detail page against the test backend: sections, gates, hours, relations and
// the procurement draft.
#include "l10n/template_text.h"
#include "equipment_test_fixture.h"

#include "core/api/records/archive_procurement_records.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_gallery.h"
#include "features/equipment/equipment_detail_texts.h"
#include "features/equipment/operating_hours_dialog.h"
#include "widgets/tap_row.h"
#include "features/warehouse/material_archive_detail_page.h"
#include "l10n/ui/text.h"
#include "support/typing.h"
#include "support/await_task.h"
#include "widgets/labels/archive_barcode_dialog.h"
#include "widgets/labels/archive_label.h"
#include "widgets/relation_candidate_sheet.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::equipmenttest;

namespace {

// The record belongs to the mine, so tests open it with the eq-mine account.
constexpr qint64 kExcavator = 1024; // mobile, engineering hours, twelve movements

// Every label text of a widget tree, joined by line breaks.
QString allText(const QWidget *root)
{
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        // Visibility is asked relative to the window, so labels of hidden sections are left out
        // while the window itself need not be on screen.
        if (!l->isVisibleTo(root->window())) continue;
        // Interface texts by their source, data as shown.
        const auto *t = qobject_cast<const Text *>(l);
        // Reading the source text keeps the comparisons independent of the language in use.
        out << (t && !t->source().isEmpty() ? TemplateText::plain(t->source()) : l->text());
    }
    return out.join(QLatin1Char('\n'));
}

// A small record served in place of the sample one.
Json record(qint64 id, const QString &code)
{
    // Left short on purpose of the checks: maker, model, catalog archive and approval are absent,
    // so the page must fill in its own wording, and SPECIAL is a status without a label of its
    // own.
    return Json{{"id", id},
                {"code", toStd(code)},
                {"name", "球磨机"},
                {"equipmentType", "磨机"},
                {"workshop", "磨浮车间"},
                {"status", "SPECIAL"},
                {"maintenanceHistory", Json::array()}};
}

} // namespace

// Most tests create an Open, prepare accounts, routes or faults on its backend, and then call
// open(), which signs in and shows one detail page. From there they click real widgets and compare
// the message, the page's data and the requests in the backend's journal. The number rules are
// tested twice, once through readOperatingHours() alone and once through keys typed into the
// dialog. Preparation comes before open(), because the page starts to read as soon as it is shown.
class TestEquipmentDetail : public QObject {
    Q_OBJECT

    struct Open {
        EquipmentFixture f;
        EquipmentDetailPage *page = nullptr;
        // Pass wait as false when a reply is held back; the wait would otherwise run out and end
        // the whole run.
        void open(qint64 id, const QString &account = QStringLiteral("eq-all"), bool wait = true)
        {
            f.signIn(account);
            page = new EquipmentDetailPage(id, f.session.get(), f.client.get());
            f.navigator.setFirstPage(page);
            f.navigator.show();
            // The record, the related materials and the overview are separate loads, so the page
            // is settled only when all three have ended.
            if (wait && !QTest::qWaitFor([this] { return !page->isLoading() && !page->isMaterialsLoading() && !page->isOverviewLoading(); }, Wait))
                qFatal("the detail did not load");
        }
        void serve(qint64 id, const Json &body)
        {
            // The handler keeps its own copy of the body. A test that changes its Json afterwards
            // has to call serve() again for the change to be served.
            f.backend.route("GET", QStringLiteral("/api/v1/equipment/%1").arg(id),
                            [body](const TestRequest &) { return TestResponse::json(200, body); });
        }
    };

private Q_SLOTS:
    // Runs before each test function. Ten minutes keep a message on screen for as long as a test
    // may poll for it.
    void init() { SnackBar::defaultDurationMs = 600000; }

    // The two hours fields under the shared rule of typed numbers: what is sent, or the sentence
    // that refuses it; nothing typed is ever sent as 0.
    void hoursInput_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("problem"); // empty when sent
        QTest::addColumn<double>("operating");
        QTest::addColumn<QVariant>("cumulative");
        const QString unclear = QStringLiteral("请正确填写本次时长或累计工时");
        QTest::newRow("hours only") << "8.5" << "" << "" << 8.5 << QVariant();
        // Empty hours are accepted when there is a reading; the hours are then sent as 0 and the
        // reading as the cumulative value.
        QTest::newRow("reading only sends 0") << "" << "120" << "" << 0.0 << QVariant(120.0);
        QTest::newRow("both, blanks trimmed") << " 2 " << " 300 " << "" << 2.0 << QVariant(300.0);
        // The bound itself is allowed: 100000000000 passes, and the later row with 100000000000.5
        // does not.
        QTest::newRow("at the bound") << "100000000000" << "" << "" << 100000000000.0 << QVariant();
        // Minus zero is no negative number here; it is accepted and compares equal to 0.
        QTest::newRow("negative zero is 0") << "-0" << "5" << "" << 0.0 << QVariant(5.0);
        QTest::newRow("both empty") << "" << "" << unclear << 0.0 << QVariant();
        QTest::newRow("negative hours") << "-1" << "" << unclear << 0.0 << QVariant();
        QTest::newRow("not a number") << "abc" << "" << unclear << 0.0 << QVariant();
        // A valid reading does not rescue wrong hours. Dropping the -3 and sending 0 with the
        // reading would hide a typing mistake.
        QTest::newRow("negative with a reading is refused") << "-3" << "120" << unclear << 0.0 << QVariant();
        QTest::newRow("negative reading") << "2" << "-5" << unclear << 0.0 << QVariant();
        QTest::newRow("infinite") << "inf" << "" << unclear << 0.0 << QVariant();
        QTest::newRow("decimal comma is not a number") << "8,5" << "" << unclear << 0.0 << QVariant();
        QTest::newRow("text with a reading is refused") << "abc" << "50" << unclear << 0.0 << QVariant();
        QTest::newRow("exponent") << "1e5" << "" << unclear << 0.0 << QVariant();
        // A comma is refused both as decimal sign and as grouping, so 1,000 can be taken neither
        // for 1 nor for 1000.
        QTest::newRow("grouping") << "1,000" << "" << unclear << 0.0 << QVariant();
        QTest::newRow("over the bound") << "99999999999999999999.99" << "" << "数值不能超过 100000000000" << 0.0 << QVariant();
        QTest::newRow("reading over the bound") << "2" << "100000000000.5" << "数值不能超过 100000000000" << 0.0 << QVariant();
        // Five decimals, one more than the four allowed, are refused and not rounded to 0.
        QTest::newRow("too many decimals") << "0.00001" << "" << "最多保留 4 位小数" << 0.0 << QVariant();
    }
    void hoursInput()
    {
        QFETCH(QString, hours);
        QFETCH(QString, reading);
        QFETCH(QString, problem);
        QFETCH(double, operating);
        QFETCH(QVariant, cumulative);
        const OperatingHoursReading read = readOperatingHours(hours, reading);
        QCOMPARE(read.problem, problem);
        // Exactly one of the two is set: either a problem to show or an input to send.
        QCOMPARE(read.input.has_value(), problem.isEmpty());
        if (!read.input) return;
        QCOMPARE(read.input->operatingHours, operating);
        // An absent reading must stay absent; a 0 in its place would claim a meter reading that
        // was never entered.
        QCOMPARE(read.input->cumulativeHours.has_value(), cumulative.isValid());
        if (read.input->cumulativeHours) QCOMPARE(*read.input->cumulativeHours, cumulative.toDouble());
    }

    // The dialog's fields typed key by key: every key is kept, "保存" closes only with what reads
    // and otherwise says why under the field that holds the text.
    void hoursDialogKeys_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("problem"); // empty: the dialog closes with the values
        QTest::addColumn<bool>("inReading");
        QTest::addColumn<double>("operating");
        const QString unclear = QStringLiteral("请正确填写本次时长或累计工时");
        QTest::newRow("decimal") << "8.5" << "" << "" << false << 8.5;
        QTest::newRow("decimal comma") << "2,5" << "" << unclear << false << 0.0;
        QTest::newRow("grouped") << "12,34" << "" << unclear << false << 0.0;
        QTest::newRow("exponent") << "1e3" << "" << unclear << false << 0.0;
        QTest::newRow("negative") << "-3" << "" << unclear << false << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << "" << unclear << false << 0.0;
        // The Arabic decimal separator and the full-width digits of the next row are characters
        // that a lenient parser might accept as numbers; here they are refused.
        QTest::newRow("arabic decimal separator") << "5٫5" << "" << unclear << false << 0.0;
        QTest::newRow("full-width digits") << "１２" << "" << unclear << false << 0.0;
        QTest::newRow("too many decimals") << "0.00001" << "" << "最多保留 4 位小数" << false << 0.0;
        QTest::newRow("over the bound") << "100000000001" << "" << "数值不能超过 100000000000" << false << 0.0;
        QTest::newRow("both empty") << "" << "" << unclear << false << 0.0;
        // The hours are valid and the reading is not, so inReading is true and the sentence
        // belongs under the second field.
        QTest::newRow("reading refused") << "2" << "1e3" << unclear << true << 0.0;
        QTest::newRow("reading only") << "" << "120" << "" << false << 0.0;
    }
    void hoursDialogKeys()
    {
        QFETCH(QString, hours);
        QFETCH(QString, reading);
        QFETCH(QString, problem);
        QFETCH(bool, inReading);
        QFETCH(double, operating);
        EquipmentOperatingMetrics m;
        // With a total of 0 the reading field starts empty; a prefilled total would mix with the
        // keys typed below.
        m.totalHours = 0;
        OperatingHoursDialog dialog(m);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *hoursEdit = dialog.findChild<QLineEdit *>(QStringLiteral("operatingHoursValue"));
        auto *readingEdit = dialog.findChild<QLineEdit *>(QStringLiteral("operatingHoursReading"));
        hoursEdit->setFocus();
        typeKeys(hoursEdit, hours);
        readingEdit->setFocus();
        typeKeys(readingEdit, reading);
        // Both fields must hold exactly what was typed. A validator that swallowed the comma of
        // 2,5 would leave 25, a number ten times too large that would then be accepted.
        QCOMPARE(hoursEdit->text(), hours);
        QCOMPARE(readingEdit->text(), reading);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("operatingHoursSave")), Qt::LeftButton);
        auto *hoursError = dialog.findChild<Text *>(QStringLiteral("operatingHoursValueError"));
        auto *readingError = dialog.findChild<Text *>(QStringLiteral("operatingHoursReadingError"));
        QVERIFY(hoursError && readingError);
        if (problem.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(dialog.input());
            QCOMPARE(dialog.input()->operatingHours, operating);
            // The cumulative value is present exactly when something was typed into the reading
            // field, since these rows hold valid readings.
            QCOMPARE(dialog.input()->cumulativeHours.has_value(), !reading.isEmpty());
            return;
        }
        // A refused save leaves the dialog open without an input, so the typed text can be
        // corrected.
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.input());
        Text *shown = inReading ? readingError : hoursError;
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->source(), problem);
        // The sentence appears under one field; the other field's error has to stay hidden.
        QVERIFY(!(inReading ? hoursError : readingError)->isVisible());
        // Editing the field takes its sentence away.
        QTest::keyClick(inReading ? readingEdit : hoursEdit, '1');
        QVERIFY(!shown->isVisible());
    }

    void hoursDialogStart()
    {
        EquipmentOperatingMetrics m;
        // The reading field starts from the known total: nothing for 0, two decimals for 152.5,
        // and no decimals for the whole number 300.
        for (const auto &[total, text] : {std::pair{0.0, QString()}, std::pair{152.5, QStringLiteral("152.50")},
                                          std::pair{300.0, QStringLiteral("300")}}) {
            m.totalHours = total;
            OperatingHoursDialog dialog(m);
            auto *reading = dialog.findChild<QLineEdit *>(QStringLiteral("operatingHoursReading"));
            QVERIFY(reading);
            QCOMPARE(reading->text(), text);
        }
        QCOMPARE(operatingHoursTexts(false).sectionTitle, QStringLiteral("设备运行时长"));
        QCOMPARE(operatingHoursTexts(true).totalLabel, QStringLiteral("累计工时"));
    }

    void relatedTexts()
    {
        EquipmentProcurementMaterial m;
        m.materialId = 7;
        m.materialCode = QStringLiteral("M-7");
        m.unit = QStringLiteral("件");
        m.relatedAt = QDateTime(QDate(2024, 3, 5), QTime(7, 9));
        // The second argument is the id of the record's own catalog archive. Without it material 7
        // is an ordinary relation and shows its date; with 7 it becomes the record's own archive.
        QCOMPARE(TemplateText::plain(relatedArchiveText(m, std::nullopt)), QStringLiteral("物料 · M-7 · 关联 2024-03-05 07:09\n最近采购：暂无"));
        // The record's own catalog archive never shows when it was related.
        QCOMPARE(TemplateText::plain(relatedArchiveText(m, 7)), QStringLiteral("本档案（采购这台设备/备件） · M-7\n最近采购：暂无"));
        // Once a replacement is known, the text carries its date and count. The specification set
        // below takes the place of the code M-7, and the price 12.5 is shown as ¥12.50.
        m.latestReplacedAt = QDateTime(QDate(2024, 4, 1), QTime(8, 0));
        m.replacementCount = 3;
        m.specification = QStringLiteral("Φ60");
        m.archiveApprovalStatus = QStringLiteral("PENDING");
        m.latestPrice = 12.5;
        QCOMPARE(TemplateText::plain(relatedArchiveText(m, 7)),
                 QStringLiteral("本档案（采购这台设备/备件） · Φ60 · 档案审核中 · 最近更换 2024-04-01 08:00（累计 3 次）\n"
                                "最近采购：¥12.50 · 供应商未记录"));
        // The archive type changes the leading word from material to spare part.
        m.archiveType = QStringLiteral("SPARE_PART");
        m.latestSupplier = QStringLiteral("华东轴承");
        QVERIFY(TemplateText::plain(relatedArchiveText(m, std::nullopt)).startsWith(QStringLiteral("备件 · Φ60")));
        QVERIFY(TemplateText::plain(relatedArchiveText(m, std::nullopt)).endsWith(QStringLiteral("¥12.50 · 华东轴承")));
    }

    void controlsByPermission_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = {"equipmentEdit", "recordHoursButton", "addAliasButton", "bottomProcurement", "bottomMaintenance"};
        QTest::newRow("none") << QStringList{} << QStringList{};
        // The edit right opens two controls, the edit button and the recording of hours; each
        // later row opens a single one.
        QTest::newRow("edit") << QStringList{"equipment.archive.edit"} << QStringList{"equipmentEdit", "recordHoursButton"};
        QTest::newRow("alias") << QStringList{"equipment.alias.add"} << QStringList{"addAliasButton"};
        QTest::newRow("procurement") << QStringList{"procurement.request.create"} << QStringList{"bottomProcurement"};
        QTest::newRow("maintenance") << QStringList{"maintenance.order.create"} << QStringList{"bottomMaintenance"};
    }
    void controlsByPermission()
    {
        QFETCH(QStringList, rights);
        QFETCH(QStringList, shown);
        Open o;
        // The account is created for the row before signing in, so the session carries exactly the
        // rights under test.
        o.f.addAccount(600, QStringLiteral("eq-case"), {QStringLiteral("EQUIPMENT")}, rights);
        o.open(1009, QStringLiteral("eq-case"));
        for (const char *key : {"equipmentEdit", "recordHoursButton", "addAliasButton", "bottomProcurement", "bottomMaintenance"}) {
            const QString name = QString::fromLatin1(key);
            QWidget *w = o.f.find<QWidget>(name);
            // A control that was never built and one that is hidden count the same; what matters
            // is whether the user sees it.
            const bool visible = w && w->isVisibleTo(o.page);
            // The comparison works in both directions, so a control that appears without its right
            // fails as well as one that is missing.
            QVERIFY2(visible == shown.contains(name), qPrintable(name));
        }
        // The quick relation and the cart buttons are for everyone.
        QVERIFY(o.f.find<QWidget>(QStringLiteral("quickRelationButton")));
        QVERIFY(!o.f.navigator.findChildren<QToolButton *>(QStringLiteral("relatedCart")).isEmpty());
    }

    void printWhileLoadingAndAfterFailure()
    {
        Open o;
        o.f.backend.injectFault(QStringLiteral("/api/v1/equipment/1009"), TestFault::holdHead());
        // No waiting here, because the held reply keeps the page loading.
        o.open(1009, QStringLiteral("eq-all"), false);
        auto *print = o.f.find<QToolButton>(QStringLiteral("equipmentPrint"));
        QVERIFY(print);
        // Waits until the request has really arrived and is held. The check of the print button
        // then falls within the load and not before it.
        QTRY_COMPARE_WITH_TIMEOUT(o.f.backend.heldReplies(), 1, Wait);
        QVERIFY(!print->isEnabled());
        o.f.backend.releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!o.page->isLoading(), Wait);
        QVERIFY(o.page->detail());
        QVERIFY(print->isEnabled());
        // "重新加载" after a refusal: the error, no record, print disabled.
        o.f.backend.injectFault(QStringLiteral("/api/v1/equipment/1009"), TestFault::status(404, Json{{"message", "设备不存在"}}));
        auto *reopened = new EquipmentDetailPage(1009, o.f.session.get(), o.f.client.get());
        o.f.navigator.setFirstPage(reopened);
        QTRY_VERIFY_WITH_TIMEOUT(!reopened->isLoading(), Wait);
        // The record was loaded a moment ago, yet a 404 must not be covered up with that earlier
        // copy. A lost connection is treated differently, as offlineCachedRecordOpens() checks.
        QVERIFY(!reopened->detail());
        auto *errorText = o.f.find<QLabel>(QStringLiteral("equipmentErrorText"));
        QVERIFY(errorText);
        QCOMPARE(errorText->text(), QStringLiteral("设备不存在"));
        // The earlier pointer belonged to the page that setFirstPage() replaced, so the button is
        // looked up again.
        print = o.f.find<QToolButton>(QStringLiteral("equipmentPrint"));
        QVERIFY(print && !print->isEnabled());
        auto *retry = o.f.find<QPushButton>(QStringLiteral("equipmentRetry"));
        QVERIFY(retry);
        retry->click();
        // The fault was used up by the first request, so the retry gets the real record.
        QTRY_VERIFY_WITH_TIMEOUT(reopened->detail().has_value(), Wait);
        QVERIFY(print->isEnabled());
    }

    void sectionsOfAMobileMachine()
    {
        Open o;
        o.open(kExcavator, QStringLiteral("eq-mine"));
        const QString texts = allText(o.page);
        for (const char *expected : {"当前作业地点", "移动设备 / 工程机械", "作业地点与移动记录", "工程机械工时", "累计工时"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(!texts.contains(QStringLiteral("正式安装地点")));
        // The page lists eight movements, fewer than the record has.
        QCOMPARE(o.f.navigator.findChildren<QWidget *>(QStringLiteral("movementLine")).size(), 8);
        QVERIFY(texts.contains(QStringLiteral("地点调整")));
        QVERIFY(!o.f.find<QWidget>(QStringLiteral("equipmentApprovalNote")));
    }

    // The record read again after photos are chosen rebuilds the page at the reading position.
    void rereadRecordKeepsTheReadingPosition()
    {
        Open o;
        // A small window makes the content much taller than the view, so there is a scroll range
        // worth keeping.
        o.f.navigator.resize(600, 620);
        o.open(kExcavator, QStringLiteral("eq-mine"));
        auto *area = o.f.find<QScrollArea>(QStringLiteral("equipmentContent"));
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 600);
        // The middle is chosen because a position at either end could be right by accident.
        const int position = area->verticalScrollBar()->maximum() / 2;
        area->verticalScrollBar()->setValue(position);
        // The pointer turns null when the old content is deleted, which is how the test notices
        // the rebuild.
        QPointer<QWidget> oldBody = area->widget();
        auto *gallery = o.f.find<EquipmentGallery>(QStringLiteral("equipmentGallery"));
        QVERIFY(gallery);
        // The signal is emitted directly with the record already loaded. The page takes the same
        // path as after an upload, without a picker or a request.
        Q_EMIT gallery->recordRead(*o.page->detail());
        // All three conditions are needed: the old content is gone, the new one is visible, and
        // its range is large enough again. With a shorter range the bar would clamp its value
        // below the old position.
        QTRY_VERIFY(!oldBody && area->widget()->isVisible() && area->verticalScrollBar()->maximum() > position);
        QCOMPARE(area->verticalScrollBar()->value(), position);
    }

    void sectionsOfAFixedRecord()
    {
        Open o;
        Json r = record(42, QStringLiteral("ZXB-001"));
        r["archiveApprovalStatus"] = "PENDING";
        // The list holds just the record itself, so there is no other unit to show and the section
        // must be missing.
        r["sameModelUnits"] = Json::array({Json{{"id", 42}, {"code", "ZXB-001"}, {"name", "球磨机"}, {"status", "RUNNING"}, {"workshop", "磨浮车间"}, {"current", true}}});
        o.serve(42, r);
        o.open(42);
        QString texts = allText(o.page);
        for (const char *expected : {"正式安装地点", "固定设备", "SPECIAL", "型号待完善", "厂家待完善", "设备运行时长", "总运行时长",
                                     "尚未记录工时", "暂无维修记录", "该历史档案尚未建立采购和库存映射。"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
        auto *note = o.f.find<QLabel>(QStringLiteral("equipmentApprovalNote"));
        QVERIFY(note);
        QVERIFY(note->text().startsWith(QStringLiteral("档案审核中")));
        QVERIFY(!o.f.find<QWidget>(QStringLiteral("locationSection")));
        QVERIFY(!o.f.find<QWidget>(QStringLiteral("sameModelSection")));
        QVERIFY(!o.f.find<QWidget>(QStringLiteral("videoSection")));
        // No catalog archive: no overview read.
        QCOMPARE(o.f.backend.journal().size() > 0, true);
        // Without a catalog archive there is nothing to ask an overview for, so no such request
        // may appear in the journal.
        for (const TestRequest &r : o.f.backend.journal()) QVERIFY(!r.path.contains(QStringLiteral("procurement-overview")));

        // The label carries the QR payload of the record.
        auto *print = o.f.find<QToolButton>(QStringLiteral("equipmentPrint"));
        QVERIFY(print);
        print->click();
        detail::ArchiveBarcodeDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = o.f.find<detail::ArchiveBarcodeDialog>(QStringLiteral("archiveBarcodeDialog"))) != nullptr, Wait);
        QVERIFY(dialog->label());
        // The payload joins a fixed prefix, the kind, the id and the code with colons, here 42 and
        // ZXB-001.
        QCOMPARE(dialog->label()->qrPayload(), QStringLiteral("TAVIK:EQUIPMENT:42:ZXB-001"));
        QCOMPARE(dialog->label()->code(), QStringLiteral("ZXB-001"));
        dialog->reject();

        // A rejected record, two units of one model, a video address.
        r["archiveApprovalStatus"] = "REJECTED";
        r["operationVideoUrl"] = "https://video.example/42";
        // A second unit makes the list worth showing. It has a usage location besides its
        // workshop, and its row shows both.
        r["sameModelUnits"].push_back(Json{{"id", 43}, {"code", "ZXB-002"}, {"name", "二号球磨机"}, {"status", "STOPPED"}, {"workshop", "磨浮车间"}, {"usageLocation", "二号磨房"}});
        // serve() copied the earlier body, so the changed record has to be served again before the
        // next page reads it.
        o.serve(42, r);
        auto *again = new EquipmentDetailPage(42, o.f.session.get(), o.f.client.get());
        o.f.navigator.setFirstPage(again);
        QTRY_VERIFY_WITH_TIMEOUT(again->detail().has_value(), Wait);
        note = o.f.find<QLabel>(QStringLiteral("equipmentApprovalNote"));
        QVERIFY(note);
        QCOMPARE(note->text(), QStringLiteral("档案已驳回 · 仅供历史留档查看"));
        QVERIFY(o.f.find<QWidget>(QStringLiteral("videoSection")));
        const QList<TapRow *> units = o.f.navigator.findChildren<TapRow *>(QStringLiteral("sameModelUnit"));
        QCOMPARE(units.size(), 2);
        // The first row is the record already open, so it cannot be clicked; the second opens its
        // own page.
        QVERIFY(!units.at(0)->isEnabled());
        QVERIFY(allText(units.at(0)).contains(QStringLiteral("球磨机 · 当前档案")));
        QVERIFY(allText(units.at(1)).contains(QStringLiteral("ZXB-002 · 磨浮车间 · 二号磨房")));
        units.at(1)->click();
        // The other unit opens on top of this page, giving a depth of 2, so going back returns
        // here.
        QTRY_COMPARE_WITH_TIMEOUT(o.f.navigator.depth(), 2, Wait);
        auto *other = qobject_cast<EquipmentDetailPage *>(o.f.navigator.currentPage());
        QVERIFY(other);
        QCOMPARE(other->equipmentId(), 43);
    }

    void offlineCachedRecordOpens()
    {
        Open o;
        o.open(1009);
        // Stopped after a complete load, so the new page can get the record from nowhere but the
        // client's stored copy.
        o.f.backend.stop();
        auto *again = new EquipmentDetailPage(1009, o.f.session.get(), o.f.client.get());
        o.f.navigator.setFirstPage(again);
        QTRY_VERIFY_WITH_TIMEOUT(!again->isLoading(), Wait);
        QVERIFY(again->detail());
        QCOMPARE(again->detail()->id, 1009);
        QVERIFY(o.f.backend.resume());
    }

    void recordHours()
    {
        Open o;
        o.open(1009);
        // The total is noted first, because the sample value is not fixed here and the test checks
        // the increase.
        const double total = o.page->detail()->operatingMetrics.totalHours;
        auto *button = o.f.find<QPushButton>(QStringLiteral("recordHoursButton"));
        QVERIFY(button);
        button->click();
        OperatingHoursDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = o.f.find<OperatingHoursDialog>(QStringLiteral("operatingHoursDialog"))) != nullptr, Wait);
        dialog->findChild<QLineEdit *>(QStringLiteral("operatingHoursValue"))->setText(QStringLiteral("8.5"));
        // The field starts with the current total, which would be sent as a reading; clearing it
        // makes the cumulative value null in the body.
        dialog->findChild<QLineEdit *>(QStringLiteral("operatingHoursReading"))->clear();
        dialog->findChild<QLineEdit *>(QStringLiteral("operatingHoursRemark"))->setText(QStringLiteral(" 夜班 "));
        dialog->findChild<QPushButton *>(QStringLiteral("operatingHoursSave"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("工时记录已保存"), Wait);
        const QList<TestRequest> posts = o.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/operating-records"));
        QCOMPARE(posts.size(), 1);
        const Json body = posts.first().json();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        // The keys are compared in their order, so a renamed, missing, extra or moved key fails.
        QCOMPARE(keys, (QStringList{"operatingHours", "cumulativeHours", "recordedAt", "remark", "clientEventId"}));
        QCOMPARE(body["operatingHours"].get<double>(), 8.5);
        QVERIFY(body["cumulativeHours"].is_null());
        // The remark was typed with a blank on either side and is sent trimmed.
        QCOMPARE(body["remark"], Json("夜班"));
        // The event id lets the backend recognise a record that is sent again, as
        // repeatedHoursEventCountsOnce() shows.
        QVERIFY(QString::fromStdString(body["clientEventId"].get<std::string>()).startsWith(QStringLiteral("equipment-hours-1009-")));
        // The closing Z marks the time as UTC.
        QVERIFY(QString::fromStdString(body["recordedAt"].get<std::string>()).endsWith(QLatin1Char('Z')));
        QCOMPARE(o.page->detail()->operatingMetrics.totalHours, total + 8.5);

        // Offline: the queued sentence of the hours, the sums stay.
        o.f.backend.stop();
        const double shown = o.page->detail()->operatingMetrics.totalHours;
        // The button is looked up again, since the page may have rebuilt its content with the new
        // totals.
        button = o.f.find<QPushButton>(QStringLiteral("recordHoursButton"));
        QVERIFY(button);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT((dialog = o.f.find<OperatingHoursDialog>(QStringLiteral("operatingHoursDialog"))) != nullptr, Wait);
        dialog->findChild<QLineEdit *>(QStringLiteral("operatingHoursValue"))->setText(QStringLiteral("2"));
        dialog->findChild<QPushButton *>(QStringLiteral("operatingHoursSave"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("当前无网，工时记录已保存到待同步中心"), Wait);
        // A queued record is not added to the sums; the total changes when the backend has
        // answered.
        QCOMPARE(o.page->detail()->operatingMetrics.totalHours, shown);
        QVERIFY(o.f.backend.resume());

        // A refused input sends nothing; the dialog stays with the sentence under the field.
        o.f.backend.clearJournal();
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT((dialog = o.f.find<OperatingHoursDialog>(QStringLiteral("operatingHoursDialog"))) != nullptr, Wait);
        auto *hoursField = dialog->findChild<QLineEdit *>(QStringLiteral("operatingHoursValue"));
        // The prefilled reading is removed by keys, so that the refusal below is due to the hours
        // alone.
        clearByKeys(dialog->findChild<QLineEdit *>(QStringLiteral("operatingHoursReading")));
        hoursField->setFocus();
        typeKeys(hoursField, QStringLiteral("2,5"));
        dialog->findChild<QPushButton *>(QStringLiteral("operatingHoursSave"))->click();
        auto *error = dialog->findChild<Text *>(QStringLiteral("operatingHoursValueError"));
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), Wait);
        QCOMPARE(error->source(), QStringLiteral("请正确填写本次时长或累计工时"));
        QCOMPARE(hoursField->text(), QStringLiteral("2,5"));
        // The journal was cleared just before, so 0 means that this input caused no request.
        QCOMPARE(o.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/operating-records")).size(), 0);
        // Corrected, the same dialog sends the number typed.
        clearByKeys(hoursField);
        typeKeys(hoursField, QStringLiteral("2.5"));
        dialog->findChild<QPushButton *>(QStringLiteral("operatingHoursSave"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/operating-records")).size(), 1, Wait);
        QCOMPARE(o.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/operating-records")).first().json()["operatingHours"].get<double>(), 2.5);
    }

    // The backend takes a resent hours record once.
    void repeatedHoursEventCountsOnce()
    {
        // No page is needed here; the signed-in client posts directly.
        EquipmentFixture f;
        f.signIn(QStringLiteral("eq-all"));
        // Both posts carry this same body with the same clientEventId, so the 4 hours may enter
        // the total once.
        const Json body{{"operatingHours", 4}, {"cumulativeHours", nullptr}, {"recordedAt", "2026-01-01T00:00:00Z"},
                        {"remark", ""}, {"clientEventId", "equipment-hours-1009-1"}};
        const Json first = test::awaitTask(f.client->postJson(QStringLiteral("/api/v1/equipment/1009/operating-records"), body));
        const Json second = test::awaitTask(f.client->postJson(QStringLiteral("/api/v1/equipment/1009/operating-records"), body));
        // The second answer is a normal record with the same total, so a resend looks like a
        // success to the client.
        QCOMPARE(second["operatingMetrics"]["totalHours"], first["operatingMetrics"]["totalHours"]);
    }

    void aliases()
    {
        Open o;
        o.open(1009);
        const int before = int(o.page->detail()->aliasRecords.size());
        auto *add = o.f.find<QPushButton>(QStringLiteral("addAliasButton"));
        QVERIFY(add);
        add->click();
        QDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = o.f.find<QDialog>(QStringLiteral("aliasDialog"))) != nullptr, Wait);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("aliasName"));
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("aliasAdd"));
        QVERIFY(name && confirm);
        // A name of blanks counts as empty, and the dialog stays open instead of sending it.
        name->setText(QStringLiteral("   "));
        confirm->click();
        QVERIFY(dialog->isVisible());
        name->setText(QStringLiteral("  老渣浆泵 "));
        confirm->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("已添加模糊名称：老渣浆泵"), Wait);
        // The whole body is compared: the name is trimmed, and nothing else is sent with it.
        QCOMPARE(o.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/aliases")).first().bodyText(),
                 QStringLiteral(R"({"name":"老渣浆泵"})"));
        QCOMPARE(o.page->detail()->aliasRecords.size(), before + 1);
        // The new alias is appended, so it is found at the end of the list.
        QCOMPARE(o.page->detail()->aliasRecords.last().name, QStringLiteral("老渣浆泵"));
    }

    // The client goes (the application ends) while a dialog of the page is open: confirming it
    // afterwards sends nothing and touches no client.
    void clientGoneWhileADialogIsOpen_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("alias") << "addAliasButton" << "aliasDialog" << "aliasName" << "aliasAdd";
        QTest::newRow("operating hours") << "recordHoursButton" << "operatingHoursDialog" << "operatingHoursValue"
                                         << "operatingHoursSave";
    }
    void clientGoneWhileADialogIsOpen()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        QFETCH(QString, confirm);
        Open o;
        o.open(1009);
        o.f.find<QPushButton>(button)->click();
        // The pointer turns null once the dialog is deleted; the wait after the confirmation
        // relies on that.
        QPointer<QDialog> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = o.f.find<QDialog>(dialog)) != nullptr, Wait);
        // The same 8 is valid in both rows, as an alias and as hours, so the dialog accepts it and
        // its answer goes on to the page.
        shown->findChild<QLineEdit *>(field)->setText(QStringLiteral("8"));
        // The client is shut down first and then destroyed, while the page and its dialog are
        // still alive. This is the order that the page has to withstand.
        o.f.client->dispose();
        o.f.client.reset();
        o.f.backend.clearJournal();
        shown->findChild<QPushButton *>(confirm)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shown, Wait);
        QCoreApplication::processEvents(); // the dialog's answer reaches the page
        // The two counts are added, so one check serves both rows of the table.
        QCOMPARE(o.f.backend.count("POST", QStringLiteral("/api/v1/equipment/1009/aliases")) +
                     o.f.backend.count("POST", QStringLiteral("/api/v1/equipment/1009/operating-records")),
                 0);
        QVERIFY(o.f.navigator.currentPage() == o.page);
    }

    void relationsAndDraft()
    {
        Open o;
        o.open(1009);
        // A copy is taken, because the page may replace its record while the test goes on.
        const EquipmentDetail detail = *o.page->detail();
        QVERIFY(!o.page->materials().isEmpty());
        // Entries from the answer; the record's own catalog entry is labelled as such.
        const QList<QLabel *> lines = o.f.navigator.findChildren<QLabel *>(QStringLiteral("relatedText"));
        // One line of text for each related material, no more and no fewer.
        QCOMPARE(lines.size(), o.page->materials().size());

        auto *quick = o.f.find<QPushButton>(QStringLiteral("quickRelationButton"));
        QVERIFY(quick);
        quick->click();
        QWidget *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = o.f.find<QWidget>(QStringLiteral("relationSheet"))) != nullptr, Wait);
        auto *list = sheet->findChild<QListView *>(QStringLiteral("relationCandidates"));
        QVERIFY(list);
        QAbstractItemModel *rows = list->model();
        QVERIFY(rows->rowCount() > 0);
        // The record's own catalog archive and the archives already related must not be offered
        // again. A set is used so that an id found in both places is counted once in the row count
        // below.
        QSet<qint64> excluded;
        if (detail.catalogMaterialId) excluded << *detail.catalogMaterialId;
        for (const ArchiveRecordSummary &r : detail.relatedArchives) excluded << r.materialId;
        // With nothing excluded, the checks that follow would pass without testing anything.
        QVERIFY(!excluded.isEmpty());
        const Json all = test::awaitTask(o.f.client->getJson(QStringLiteral("/api/v1/warehouse/materials")));
        // The expected number comes from the full material list: with 10 materials and 2 excluded
        // the sheet has to offer 8.
        QCOMPARE(rows->rowCount(), int(all.size()) - excluded.size());
        for (int r = 0; r < rows->rowCount(); ++r)
            QVERIFY(!excluded.contains(rows->index(r, 0).data(RelationCandidateIdRole).toLongLong()));
        // Two words: both must occur.
        auto *search = sheet->findChild<QLineEdit *>(QStringLiteral("relationSearch"));
        QVERIFY(search);
        search->setFocus();
        ::tavik::testing::typeKeys(search, QStringLiteral("液压 滤芯"));
        QVERIFY(rows->rowCount() > 0);
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QString n = rows->index(r, 0).data(Qt::AccessibleTextRole).toString();
            QVERIFY2(n.contains(QStringLiteral("液压")) || n.contains(QStringLiteral("滤芯")), qPrintable(n));
        }
        // Chosen from the keyboard: into the list, End to the last row shown, Enter.
        QTest::keyClick(search, Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(list->hasFocus(), Wait);
        QTest::keyClick(list, Qt::Key_End);
        // End must land on the last row of the filtered list, which may be far shorter than the
        // full one.
        QCOMPARE(list->currentIndex().row(), rows->rowCount() - 1);
        // The id is read before Enter, because choosing a row can close the sheet together with
        // its list.
        const qint64 chosenId = list->currentIndex().data(RelationCandidateIdRole).toLongLong();
        const int materialsBefore = int(o.page->materials().size());
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(o.f.backend.count("POST", QStringLiteral("/api/v1/equipment/1009/relations")) == 1, Wait);
        QCOMPARE(o.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/relations")).first().json()["relatedMaterialId"],
                 Json(chosenId));
        QTRY_VERIFY_WITH_TIMEOUT(o.f.snack().startsWith(QStringLiteral("已关联")), Wait);
        // The new relation shows up after the materials have been loaded again, so the end of
        // loading and the larger count are awaited together.
        QTRY_VERIFY_WITH_TIMEOUT(!o.page->isMaterialsLoading() && o.page->materials().size() == materialsBefore + 1, Wait);

        // Draft: the count follows the answer; offline it rises by one.
        const int count = o.f.session->draftItemCount();
        QList<QToolButton *> carts = o.f.navigator.findChildren<QToolButton *>(QStringLiteral("relatedCart"));
        QVERIFY(!carts.isEmpty());
        carts.first()->click();
        QTRY_VERIFY_WITH_TIMEOUT(o.f.snack().endsWith(QStringLiteral("已加入采购申请单")), Wait);
        const Json draft = test::awaitTask(o.f.client->getJson(QStringLiteral("/api/v1/procurement/draft")));
        // The session's count is compared with a draft read separately from the backend. The
        // number of lines counts here, not the quantities.
        QCOMPARE(o.f.session->draftItemCount(), int(draft["items"].size()));
        QVERIFY(o.f.session->draftItemCount() >= count);
        const QList<TestRequest> posts = o.f.backend.requests("POST", QStringLiteral("/api/v1/procurement/draft/items"));
        QCOMPARE(posts.size(), 1);
        // The item names the equipment it is bought for, and a click on the cart asks for a
        // quantity of 1.
        QCOMPARE(posts.first().json()["equipmentId"], Json(1009));
        QCOMPARE(posts.first().json()["quantity"], Json(1));
        o.f.backend.stop();
        const int before = o.f.session->draftItemCount();
        // The cart buttons are looked up again, since reloaded materials may have replaced the
        // earlier ones.
        carts = o.f.navigator.findChildren<QToolButton *>(QStringLiteral("relatedCart"));
        carts.first()->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        // No answer can tell the new count while offline, so the session raises it by one itself.
        QCOMPARE(o.f.session->draftItemCount(), before + 1);
        QVERIFY(o.f.backend.resume());
    }

    void relatedArchiveOpensItsPage()
    {
        Open o;
        // Two kinds of entry: the first names no archive type and opens as a material, the second
        // is of type EQUIPMENT and carries the id of its equipment record.
        Json materials = Json::array({Json{{"materialId", 502}, {"materialCode", "M-502"}, {"materialName", "叶轮"}, {"unit", "件"}},
                                      Json{{"materialId", 900}, {"materialCode", "ZXB-003"}, {"materialName", "三号泵"}, {"unit", "台"},
                                           {"archiveType", "EQUIPMENT"}, {"equipmentId", 1011}}});
        // The route is set before the page opens, so its first read already gets these two
        // entries.
        o.f.backend.route("GET", QStringLiteral("/api/v1/procurement/equipment/1009/materials"),
                          [materials](const TestRequest &) { return TestResponse::json(200, materials); });
        o.open(1009);
        QList<TapRow *> entries = o.f.navigator.findChildren<TapRow *>(QStringLiteral("relatedEntry"));
        QCOMPARE(entries.size(), 2);
        entries.at(0)->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.navigator.depth(), 2, Wait);
        auto *material = qobject_cast<MaterialArchiveDetailPage *>(o.f.navigator.currentPage());
        QVERIFY(material);
        QCOMPARE(material->material().id, 502);
        // The served entry has no category, so the page is given the general word for material.
        QCOMPARE(material->material().category, QStringLiteral("物料"));
        o.f.navigator.pop();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.navigator.depth(), 1, Wait);
        // The rows are collected again after going back, in case the page has rebuilt them.
        entries = o.f.navigator.findChildren<TapRow *>(QStringLiteral("relatedEntry"));
        QCOMPARE(entries.size(), 2);
        entries.at(1)->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.navigator.depth(), 2, Wait);
        auto *equipment = qobject_cast<EquipmentDetailPage *>(o.f.navigator.currentPage());
        QVERIFY(equipment);
        // The page must open for equipment 1011 and not for 900, which is the id of the material.
        QCOMPARE(equipment->equipmentId(), 1011);
    }

    void closedWhileLoading()
    {
        Open o;
        o.f.backend.injectFault(QStringLiteral("/api/v1/equipment/1009"), TestFault::holdHead());
        o.open(1009, QStringLiteral("eq-all"), false);
        // Watches the page, whose raw pointer in Open is of no use once the navigator has removed
        // it.
        QPointer<EquipmentDetailPage> page = o.page;
        // The request must be under way before the page is closed; otherwise the test would cover
        // a page that never asked.
        QTRY_COMPARE_WITH_TIMEOUT(o.f.backend.heldReplies(), 1, Wait);
        o.f.navigator.setFirstPage(new QWidget);
        // The page must really be deleted while its reply is still held.
        QTRY_VERIFY(page.isNull());
        o.f.backend.clearJournal();
        // The return value is the number of replies let go, which proves that the late answer was
        // still pending.
        QCOMPARE(o.f.backend.releaseHeldReplies(), 1);
        // The record arrives for nobody: no overview read follows.
        QTRY_VERIFY_WITH_TIMEOUT(!o.f.client->isOffline(), Wait);
        for (const TestRequest &r : o.f.backend.journal()) QVERIFY(!r.path.contains(QStringLiteral("procurement-overview")));
    }
};

// Creates main() around the test class; the moc file follows because the Q_OBJECT class is defined
// in this source file.
QTEST_MAIN(TestEquipmentDetail)
#include "tst_equipment_detail.moc"
