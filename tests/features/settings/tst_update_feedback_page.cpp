// The update and feedback page against the test backend: the release check in its forms, the
// download through the app-support channel, and the list of the user's reports.
#include "settings_fixture.h"
#include "l10n/template_text.h"
#include "fake_host.h"

#include "features/settings/update_feedback_page.h"
#include "l10n/ui/text.h"

#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Shared by the request check and the injected fault, so both refer to the same address.
const QString kRelease = QStringLiteral("/api/v1/support/app-releases/latest");

} // namespace

// Each test prepares the backend's release reply or reports and the state of the fake channel, and
// only then opens the page, which runs the release check and reads the reports on opening. The two
// sections are checked apart, since a failure in one must not disturb the other. The channel
// stands in for the native side: it supplies the installed version and records the addresses it is
// asked to open.
class TestUpdateFeedbackPage : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> f;
    // Both fakes are members because the page receives their addresses; they have to outlive the
    // page, which cleanup() lets go with the fixture.
    FakeAppInfoChannel channel;
    FakeImagePicker picker;
    UpdateFeedbackPage *page = nullptr;

    void openPage()
    {
        page = f->open(new UpdateFeedbackPage(f->client.get(), &channel, &picker));
        QTRY_VERIFY(!page->isLoading());
    }
    QString source(const char *name)
    {
        auto *text = f->find<Text>(QString::fromLatin1(name));
        return text ? TemplateText::plain(text->source()) : QStringLiteral("<none>");
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SettingsFixture>();
        // Assigning new fakes undoes what an earlier row or test has set, such as removed app
        // information, a missing handler or an error on opening, while their addresses stay the
        // same.
        channel = FakeAppInfoChannel();
        picker = FakeImagePicker();
        f->signIn();
    }
    void cleanup()
    {
        f.reset();
        page = nullptr;
    }

    // The rows vary the release reply and the presence of app information separately, because the
    // card combines both.
    void updateCard_data()
    {
        QTest::addColumn<QByteArray>("release");
        QTest::addColumn<bool>("appInfo");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("versions");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("notes");
        // Without app information the installed version counts as 0 with an unknown name. The
        // reply names no release either, so the latest version repeats the current one.
        QTest::newRow("no app information")
            << QByteArray("{\"updateAvailable\":false}") << false << "currentVersionCode=0" << "当前已经是最新版本"
            << "当前 未知（0） · 最新 未知（0）" << false << false << "暂无更新说明";
        QTest::newRow("newer release")
            << QByteArray("{\"updateAvailable\":true,\"latestVersionName\":\"2.4.0\",\"latestVersionCode\":240,"
                          "\"downloadUrl\":\"https://downloads.dev.invalid/tavik-2.4.0.exe\",\"releaseNotes\":\"修复同步问题\"}")
            << true << "currentVersionCode=230" << "发现新版本 2.4.0" << "当前 2.3.0（230） · 最新 2.4.0（240）"
            << false << true << "修复同步问题";
        // An update without an address is still announced, but there is nothing to download, so
        // the button for checking again takes that place.
        QTest::newRow("newer release without address")
            << QByteArray("{\"updateAvailable\":true,\"latestVersionName\":\"2.4.0\",\"latestVersionCode\":240}") << true
            << "currentVersionCode=230" << "发现新版本 2.4.0" << "当前 2.3.0（230） · 最新 2.4.0（240）" << false << false
            << "暂无更新说明";
        // The flag must be a JSON boolean; the text "true" does not count, and the address alone
        // does not bring up the download button either.
        QTest::newRow("true as text is no update")
            << QByteArray("{\"updateAvailable\":\"true\",\"downloadUrl\":\"https://downloads.dev.invalid/x.exe\"}") << true
            << "currentVersionCode=230" << "当前已经是最新版本" << "当前 2.3.0（230） · 最新 2.3.0（230）" << false << false
            << "暂无更新说明";
        // The mandatory mark follows its own flag and appears even when no update is announced.
        QTest::newRow("mandatory without update")
            << QByteArray("{\"updateAvailable\":false,\"mandatory\":true}") << true << "currentVersionCode=230"
            << "当前已经是最新版本" << "当前 2.3.0（230） · 最新 2.3.0（230）" << true << false << "暂无更新说明";
    }
    void updateCard()
    {
        QFETCH(QByteArray, release);
        QFETCH(bool, appInfo);
        QFETCH(QString, query);
        QFETCH(QString, title);
        QFETCH(QString, versions);
        QFETCH(bool, mandatory);
        QFETCH(bool, download);
        QFETCH(QString, notes);
        // Set before the page is opened, since opening it already runs the check.
        f->settings.setReleaseReply(parseJson(release));
        if (!appInfo) channel.info.reset();
        openPage();
        const QList<TestRequest> releases = f->backend.requests("GET", kRelease);
        QVERIFY(!releases.isEmpty());
        const TestRequest request = releases.last();
        // The whole query is compared, so a further parameter or another order would fail as well.
        QCOMPARE(request.query, QStringLiteral("platform=ANDROID&") + query);
        // The user is signed in at this point, so the missing header shows that the check
        // deliberately goes out without the session's credentials.
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(source("updateTitle"), title);
        QCOMPARE(source("updateVersions"), versions);
        QCOMPARE(f->find<QWidget>(QStringLiteral("updateMandatory")) != nullptr, mandatory);
        QCOMPARE(f->find<QPushButton>(QStringLiteral("updateDownload")) != nullptr, download);
        // Exactly one of the two buttons is present: checking again is offered only while there is
        // nothing to download.
        QCOMPARE(f->find<QPushButton>(QStringLiteral("updateRecheck")) != nullptr, !download);
        QCOMPARE(f->find<QLabel>(QStringLiteral("updateNotes"))->text(), notes);
    }

    // Both sections start out failing offline and must recover on the same page with a single
    // click, without being opened anew.
    void checkFailsOfflineAndRecoversOnReload()
    {
        f->goOffline();
        openPage();
        QVERIFY(f->client->isOffline());
        QCOMPARE(source("updateError"), QStringLiteral("当前没有网络，联网后点击重新检查。"));
        // The report list falls back to the cache, which holds nothing yet.
        QCOMPARE(source("reportsMessage"), QStringLiteral("离线状态下暂时没有可显示的历史反馈。"));

        f->goOnline();
        QTest::mouseClick(f->button(QStringLiteral("updateRefresh")), Qt::LeftButton);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(source("updateTitle"), QStringLiteral("当前已经是最新版本"));
        // The wording differs from the offline message: an empty list from the backend means that
        // there are no reports, an empty cache only that none can be shown.
        QCOMPARE(source("reportsMessage"), QStringLiteral("还没有提交过 Bug。"));
    }

    // Four places where the check can fail: a refusal by the backend, a reply of the wrong shape,
    // unusable app information and no native side at all. The row with an empty text leaves the
    // wording open and asks only for an error to be shown.
    void checkFailureShowsItsText_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("backend refusal") << 0 << "发布服务维护中";
        QTest::newRow("reply not an object") << 1 << "服务器返回的数据无法识别";
        QTest::newRow("version code as text") << 2 << "";
        QTest::newRow("no native handler") << 3 << "no handler for getAppInfo";
    }
    void checkFailureShowsItsText()
    {
        QFETCH(int, fault);
        QFETCH(QString, shown);
        // The backend's own message has to reach the user unchanged, not a general text for the
        // status code.
        if (fault == 0) f->backend.injectFault(kRelease, TestFault::status(409, Json{{"message", "发布服务维护中"}}));
        if (fault == 1) f->settings.setReleaseReply(Json::array());
        // The version code is given as text where a number is expected, so the fault lies in the
        // app information and not in the release reply.
        if (fault == 2) channel.info = Json{{"versionCode", "230"}};
        if (fault == 3) channel.noHandler = true;
        openPage();
        QVERIFY(f->find<Text>(QStringLiteral("updateError")));
        if (!shown.isEmpty()) QCOMPARE(source("updateError"), shown);
        // With an error shown, the card must not claim anything about the version.
        QVERIFY(!f->find<QWidget>(QStringLiteral("updateTitle")));
        // A failed check leaves the report section alone.
        QCOMPARE(source("reportsMessage"), QStringLiteral("还没有提交过 Bug。"));
    }

    // The column handedOver separates two kinds of refusal. A failing channel has still been given
    // the address; an address that is not https must be stopped by the page before the channel
    // sees it.
    void download_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("refusal"); // 0 none, 1 with message, 2 without
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QString>("snack");
        QTest::newRow("opened") << "https://downloads.dev.invalid/tavik.exe" << 0 << true << "";
        QTest::newRow("refused with message") << "https://downloads.dev.invalid/tavik.exe" << 1 << true << "没有可用的浏览器";
        QTest::newRow("refused without message") << "https://downloads.dev.invalid/tavik.exe" << 2 << true
                                                 << "无法打开下载地址";
        QTest::newRow("plain http is never opened") << "http://downloads.dev.invalid/tavik.exe" << 0 << false
                                                    << "下载地址不是安全的 https 地址，已拒绝打开";
        QTest::newRow("file address is never opened") << "file:///C:/Windows/system32/cmd.exe" << 0 << false
                                                      << "下载地址不是安全的 https 地址，已拒绝打开";
    }
    void download()
    {
        QFETCH(QString, url);
        QFETCH(int, refusal);
        QFETCH(bool, handedOver);
        QFETCH(QString, snack);
        f->settings.setReleaseReply(Json{{"updateAvailable", true}, {"latestVersionName", "2.4.0"}, {"downloadUrl", toStd(url)}});
        if (refusal == 1) channel.openError = AppInfoChannelError(QStringLiteral("没有可用的浏览器"));
        // An error without a message makes the page fall back on its own text, "无法打开下载地址".
        if (refusal == 2) channel.openError = AppInfoChannelError();
        openPage();
        QTest::mouseClick(f->button(QStringLiteral("updateDownload")), Qt::LeftButton);
        // A successful hand-over shows no message, so the channel's record is the only thing to
        // wait for. In the other rows the message marks the end.
        if (snack.isEmpty()) QTRY_COMPARE(channel.opened.size(), 1);
        else QTRY_COMPARE(f->snackText(), snack);
        // Comparing the whole list proves that the address was passed on unchanged and just once,
        // or not at all.
        QCOMPARE(channel.opened, handedOver ? QStringList{url} : QStringList{});
        QCOMPARE(f->snackText(), snack);
    }

    void reportList()
    {
        const qint64 me = f->userId();
        f->settings.addBugReport(me, Json{{"title", "扫码后无反应"}, {"status", "IN_PROGRESS"}, {"createdAt", "2026-03-07T09:05:00+08:00"}});
        // Neither title nor readable date: the row needs a placeholder title and must leave the
        // date out.
        f->settings.addBugReport(me, Json{{"status", "RESOLVED"}, {"createdAt", "not a date"}});
        f->settings.addBugReport(me, Json{{"title", "列表显示错位"}, {"status", "ESCALATED"}});
        // Belongs to another user, so four reports are stored but only three rows may appear.
        f->settings.addBugReport(me + 100, Json{{"title", "别人的问题"}});
        openPage();
        const QList<QWidget *> rows = f->window->findChildren<QWidget *>(QStringLiteral("reportRow"));
        QCOMPARE(rows.size(), 3);
        struct Row {
            QString title, detail, id;
            bool done;
        };
        QList<Row> seen;
        for (QWidget *row : rows) {
            auto *title = row->findChild<QLabel *>(QStringLiteral("reportTitle"));
            // The placeholder for a missing title can be a Text, which is read by its source; a
            // title typed by the user may be a plain label. Reading both kinds keeps the
            // expectations free of the display language.
            auto *titleText = qobject_cast<Text *>(title);
            seen.append({titleText ? titleText->source() : title->text(),
                         row->findChild<Text *>(QStringLiteral("reportDetail"))->source(),
                         row->findChild<QLabel *>(QStringLiteral("reportId"))->text(),
                         row->findChild<QLabel *>(QStringLiteral("reportIcon"))->property("done").toBool()});
        }
        // Newest first, as the backend lists them; unknown status is "待确认".
        QCOMPARE(seen[0].title, QStringLiteral("列表显示错位"));
        // This report has no creation time, so the detail is the status alone, without the " · "
        // that would precede a date.
        QCOMPARE(seen[0].detail, QStringLiteral("待确认"));
        QVERIFY(!seen[0].done);
        QCOMPARE(seen[1].title, QStringLiteral("未命名问题"));
        // "not a date" cannot be parsed and is dropped silently; neither the raw text nor a
        // separator remains.
        QCOMPARE(seen[1].detail, QStringLiteral("已解决"));
        QVERIFY(seen[1].done);
        // 09:05 at +08:00 is the same instant as 01:05 UTC. Formatting it with the page's own
        // function keeps the expectation valid in whatever time zone the test runs.
        const QString local = UpdateFeedbackPage::dateTimeText(QDateTime::fromString("2026-03-07T01:05:00Z", Qt::ISODate));
        QCOMPARE(seen[2].detail, QStringLiteral("处理中 · ") + local);
        // Only the leading "#" is fixed; the number after it is not pinned here.
        QVERIFY(seen[2].id.startsWith(QLatin1Char('#')));
    }
};

QTEST_MAIN(TestUpdateFeedbackPage)
#include "tst_update_feedback_page.moc"
