// The bug report form: checks, pictures, and the report reaching the backend through the sync
// queue with its uploaded pictures, sent at once or stored while offline.
#include "settings_fixture.h"
#include "fake_host.h"

#include "features/settings/bug_report_page.h"
#include "features/settings/update_feedback_page.h"
#include "l10n/ui/text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QString kReports = QStringLiteral("/api/v1/support/bug-reports");

} // namespace

// QTest runs each private slot below as a test, apart from init, cleanup and the _data function;
// the helpers above the slots section are plain methods and are not run. Each test gets a new
// fixture, with its own backend and window, while the fakes and the picture directory belong to
// this object and live through the whole run.
class TestBugReportPage : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> f;
    FakeAppInfoChannel channel;
    FakeImagePicker picker;
    // Shared by all tests here. makeImages names files by prefix and index and derives the colour
    // from the index, so a later test that writes shot-0 again replaces it with the same picture.
    QTemporaryDir images;
    // Borrowed: the page lives in the fixture's window, so this pointer is of no use once the page
    // has closed or f is reset.
    BugReportPage *form = nullptr;

    // Pushes the form straight onto the navigator's first page, so the depth is 2 while it is open
    // and 1 after it closes.
    void openForm()
    {
        // The page receives the addresses of the two fakes. They are members of the test object,
        // so they outlive the page, which goes away with f in cleanup.
        form = f->open(new BugReportPage(f->client.get(), &channel, &picker));
        QCoreApplication::processEvents();
    }
    // Opens the update page and its form through the "提交 Bug" button.
    void openFormFromUpdatePage(UpdateFeedbackPage **page)
    {
        *page = f->open(new UpdateFeedbackPage(f->client.get(), &channel, &picker));
        // A failed QTRY_VERIFY returns from this helper and not from the calling test. form is
        // assigned last and cleared in cleanup, so the caller can tell from a null form that
        // opening failed.
        QTRY_VERIFY(!(*page)->isLoading());
        QTest::mouseClick(f->button(QStringLiteral("feedbackSubmit")), Qt::LeftButton);
        QTRY_VERIFY(f->find<BugReportPage>(QStringLiteral("bugReportPage")));
        form = f->find<BugReportPage>(QStringLiteral("bugReportPage"));
    }
    void fill(const QString &title, const QString &description)
    {
        f->find<QLineEdit>(QStringLiteral("bugTitle"))->setText(title);
        f->find<QPlainTextEdit>(QStringLiteral("bugDescription"))->setPlainText(description);
    }
    void submit() { QTest::mouseClick(f->button(QStringLiteral("bugSubmit")), Qt::LeftButton); }

private Q_SLOTS:
    // Runs before each test and each data row. Assigning new fakes undoes what the previous test
    // changed, such as a reset info, recorded limits or leftover pictures.
    void init()
    {
        SnackBar::defaultDurationMs = 60000; // a message stays until the test has read it
        f = std::make_unique<SettingsFixture>();
        channel = FakeAppInfoChannel();
        picker = FakeImagePicker();
        f->signIn();
    }
    void cleanup()
    {
        f.reset();
        form = nullptr;
    }

    void requiredFieldsAreChecked_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("titleError");
        QTest::addColumn<QString>("descriptionError");
        QTest::newRow("both empty") << "" << "" << "请填写问题标题" << "请填写问题描述";
        // Whitespace counts as missing. An empty expected error means that the label of the valid
        // field stays blank, so one bad field must not mark the other.
        QTest::newRow("title of spaces") << "   " << "打不开" << "请填写问题标题" << "";
        QTest::newRow("description of spaces") << "扫码失败" << " \n " << "" << "请填写问题描述";
    }
    void requiredFieldsAreChecked()
    {
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, titleError);
        QFETCH(QString, descriptionError);
        openForm();
        fill(title, description);
        submit();
        QCOMPARE(f->find<QLabel>(QStringLiteral("bugTitleError"))->text(), titleError);
        QCOMPARE(f->find<QLabel>(QStringLiteral("bugDescriptionError"))->text(), descriptionError);
        QVERIFY(!form->isSubmitting());
        // A rejected form must leave no trace: a stored report would show in the queue, a sent one
        // in the POST count.
        QVERIFY(test::awaitTask(f->client->queueEntries()).isEmpty());
        QCOMPARE(f->backend.count("POST", kReports), 0);
    }

    void picturesStayWithinFive()
    {
        const QStringList files = makeImages(images, 9);
        openForm();
        auto *take = f->button(QStringLiteral("bugTakePhoto"));
        auto *gallery = f->button(QStringLiteral("bugGallery"));

        picker.next = files.mid(0, 3);
        QTest::mouseClick(gallery, Qt::LeftButton);
        QTRY_COMPARE(form->pictures().size(), 3);
        // Three more offered while three are attached: only the first two are kept.
        picker.next = files.mid(3, 3);
        QTest::mouseClick(gallery, Qt::LeftButton);
        // The fake picker ignores the limit and returns files 3, 4 and 5, so the page itself has
        // to cut the list. Files 0 to 4 remain, in the order picked.
        QTRY_COMPARE(form->pictures(), files.mid(0, 5));
        // The limit is the room left when the dialog opens: 5 - 0 = 5, then 5 - 3 = 2.
        QCOMPARE(picker.limits, (QList<int>{5, 2}));
        QCOMPARE(f->find<QLabel>(QStringLiteral("bugPictureCount"))->text(), QStringLiteral("5/5 · 自动压缩"));
        // Each picture and its remove button are named by the picture's place.
        const auto names = [this](const char *object) {
            QStringList out;
            for (QWidget *w : f->window->findChildren<QWidget *>(QString::fromLatin1(object))) out << w->accessibleName();
            return out;
        };
        // QTRY_COMPARE calls the lambda anew on each attempt, so the widgets are looked up again
        // until the row has caught up with the list.
        QTRY_COMPARE(names("bugPicture"),
                     (QStringList{"照片 1/5", "照片 2/5", "照片 3/5", "照片 4/5", "照片 5/5"}));
        // value(1) gives an empty string when there are too few buttons, so the comparison fails
        // instead of the index going out of range.
        QCOMPARE(names("bugPictureRemove").value(1), QStringLiteral("删除照片 2/5"));
        QVERIFY(!take->isEnabled());
        QVERIFY(!gallery->isEnabled());

        // Removing one makes room for exactly one more.
        QTest::mouseClick(f->window->findChildren<QAbstractButton *>(QStringLiteral("bugPictureRemove")).at(1), Qt::LeftButton);
        QTRY_COMPARE(form->pictures().size(), 4);
        // Removing index 1 takes out file 1 and closes the gap: 0, 2, 3, 4 are left, so file 2 now
        // stands at index 1.
        QCOMPARE(form->pictures().at(1), files.at(2));
        QVERIFY(take->isEnabled() && gallery->isEnabled());
        picker.next = files.mid(6, 1);
        QTest::mouseClick(gallery, Qt::LeftButton);
        QTRY_COMPARE(form->pictures().size(), 5);
        QCOMPARE(picker.limits.last(), 1);
    }

    void reportWithTwoPicturesReachesTheBackend()
    {
        const QStringList files = makeImages(images, 2);
        UpdateFeedbackPage *page = nullptr;
        openFormFromUpdatePage(&page);
        // Stops here if the helper gave up on one of its waits, before form is dereferenced.
        QVERIFY(form);
        picker.next = files;
        QTest::mouseClick(f->button(QStringLiteral("bugGallery")), Qt::LeftButton);
        QTRY_COMPARE(form->pictures().size(), 2);
        fill(QStringLiteral("  扫码后无反应 "), QStringLiteral("扫描设备二维码后页面没有跳转"));
        // Both boxes are set by position. Index 5 must yield CRASH and index 3 BLOCKER in the body
        // below, so reordering the items breaks this test.
        f->find<QComboBox>(QStringLiteral("bugCategory"))->setCurrentIndex(5);
        f->find<QComboBox>(QStringLiteral("bugSeverity"))->setCurrentIndex(3);
        submit();
        QTRY_COMPARE(f->navigator->depth(), 2); // the form closed, the update page is shown
        QCOMPARE(f->snackText(), QStringLiteral("Bug 已提交，可在“我提交的 Bug”查看进度"));

        QCOMPARE(f->settings.bugReports().size(), 1);
        const Json body = f->settings.bugReports().first().body;
        QCOMPARE(f->queue.uploads().size(), 2);
        Json urls = Json::array();
        for (const UploadedFile &upload : f->queue.uploads()) urls.push_back(toStd(upload.url));
        // The URLs must come in upload order, since JSON arrays compare element by element.
        QCOMPARE(body["attachmentUrls"], urls);
        // The uploaded bytes must equal the file on disk, so a picture this small (24 x 16) has to
        // go up unchanged.
        QCOMPARE(f->queue.uploads().at(0).bytes, [&] {
            QFile file(files.at(0));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }());
        QCOMPARE(body["category"], Json("CRASH"));
        QCOMPARE(body["severity"], Json("BLOCKER"));
        QCOMPARE(body["title"], Json("扫码后无反应"));
        // Optional fields left blank are sent as empty strings, whereas app details that are
        // unavailable are sent as null, as the offline test shows.
        QCOMPARE(body["reproduceSteps"], Json(""));
        QCOMPARE(body["pagePath"], Json(""));
        QCOMPARE(body["appVersionName"], Json("2.3.0"));
        QCOMPARE(body["appVersionCode"], Json(230));
        QCOMPARE(body["deviceInfo"], Json("Test PC · x86_64"));
        QCOMPARE(body["networkState"], Json("ONLINE"));
        QCOMPARE(body["allowContact"], Json(true));
        QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>()).startsWith("bug-"));
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
        // Compares the first 15 keys in the order they are iterated, which is not alphabetical, so
        // Json has to keep insertion order. Further keys after these would not fail the check.
        QCOMPARE(keys.mid(0, 15), (QStringList{"category", "severity", "title", "description", "reproduceSteps",
                                               "expectedResult", "actualResult", "pagePath", "appVersionName",
                                               "appVersionCode", "deviceInfo", "networkState", "attachmentUrls",
                                               "allowContact", "clientRequestId"}));
        QVERIFY(test::awaitTask(f->client->queueEntries()).isEmpty());

        // The update page loads its list again and shows the new report.
        QTRY_VERIFY(!page->isLoading());
        QTRY_COMPARE(f->window->findChildren<QWidget *>(QStringLiteral("reportRow")).size(), 1);
    }

    void reportStoredOfflineIsSentLater()
    {
        // With no app info the form must still submit; its three app fields then arrive as null.
        channel.info.reset();
        openForm();
        fill(QStringLiteral("离线提交"), QStringLiteral("断网时提交"));
        f->goOffline();
        submit();
        QTRY_COMPARE(f->navigator->depth(), 1);
        // The opener resumes after the page has left the stack.
        QTRY_VERIFY(f->pushed->done);
        // The page returns true for a stored report as well as a sent one, so the opener can't
        // tell them apart by this result.
        QCOMPARE(f->pushed->value.toBool(), true);
        QCOMPARE(f->snackText(), QStringLiteral("当前无网，Bug 已保存，联网后自动提交"));
        QCOMPARE(f->client->pendingCount(), 1);

        f->goOnline();
        // Awaiting the sync makes the checks below independent of when a sync would start by
        // itself. Exactly one report may arrive.
        test::awaitTask(f->client->syncPending(true));
        QCOMPARE(f->settings.bugReports().size(), 1);
        const Json body = f->settings.bugReports().first().body;
        QCOMPARE(body["appVersionName"], Json());
        QCOMPARE(body["appVersionCode"], Json());
        QCOMPARE(body["deviceInfo"], Json());
        QCOMPARE(body["attachmentUrls"], Json::array());
    }

    void refusedReportKeepsTheForm()
    {
        // Set before submitting, so that the backend answers this report with 422. The snack bar
        // is expected to show the backend's own text.
        f->settings.refuseBugReports(QPair<int, QString>(422, QStringLiteral("标题包含不允许的内容")));
        openForm();
        fill(QStringLiteral("被拒绝的问题"), QStringLiteral("描述"));
        submit();
        QTRY_COMPARE(f->snackText(), QStringLiteral("标题包含不允许的内容"));
        QTRY_VERIFY(!form->isSubmitting());
        QCOMPARE(f->navigator->depth(), 2);
        // The push has not finished: the opener is still waiting, and the user can correct the
        // text and submit again.
        QVERIFY(!f->pushed->done);
        QCOMPARE(f->find<QLineEdit>(QStringLiteral("bugTitle"))->text(), QStringLiteral("被拒绝的问题"));
    }

    void lostPicturesAreRecovered()
    {
        // Set before the form opens, because the page asks for lost pictures without any click.
        // Seven are offered and the first five kept, the same cap as for picked ones.
        picker.lost = makeImages(images, 7, QStringLiteral("lost"));
        openForm();
        QTRY_COMPARE(form->pictures(), picker.lost.mid(0, 5));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestBugReportPage)
#include "tst_bug_report_page.moc"
