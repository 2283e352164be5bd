/*
 * Drives the archive label dialog through real clicks and checks its message line, buttons,
 * display mode and what reaches the label channel. OpenDialog shows a host widget, opens the
 * dialog on it and keeps the returned task, so a test can see both the dialog's deletion and the
 * task's completion. Tests of real output use PdfLabelChannel and decode the saved image again;
 * the others use ScriptedChannel, whose answer is a function and whose reply can be held back by a
 * Gate. A held command is the way to observe the busy state, so those tests first wait for the
 * call count, then act, then open the gate.
 */
#include "barcode_reader.h"

#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "widgets/labelled_button.h"
#include "widgets/labels/archive_barcode_dialog.h"
#include "widgets/labels/label_channel.h"
#include "widgets/labels/pdf_label_channel.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractButton>

#include <qcoro/qcorosignal.h>

#include <functional>
#include <stdexcept>

using namespace tavik;
using detail::ArchiveBarcodeDialog;

namespace {

constexpr int kWaitMs = ::tavik::testing::kHangGuardMs;

// Holds a channel call suspended until the test emits opened(). The signal is not remembered:
// emitted before a call is waiting, it releases nothing, so tests wait for the call count first.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// A channel whose calls answer what the test says, optionally after the gate opens.
class ScriptedChannel final : public LabelChannel {
public:
    // Runs after the gate, inside the coroutine, so an exception thrown here reaches the dialog
    // through the awaited task, as a real channel's failure would.
    std::function<std::optional<QString>()> answer = [] { return std::nullopt; };
    // Null means the call answers without suspending. The gate is not owned; tests declare it
    // before the channel and the dialog so that it is destroyed after both.
    Gate *gate = nullptr;
    int calls = 0;
    QByteArray lastBytes;

    QCoro::Task<std::optional<QString>> saveBarcodeImage(QByteArray bytes, QString) override
    {
        co_return co_await respond(bytes);
    }
    QCoro::Task<std::optional<QString>> printBarcodeImage(QByteArray bytes, QString) override
    {
        co_return co_await respond(bytes);
    }

private:
    // Both commands end here, so the count does not tell saving from printing. The bytes are taken
    // by value because a coroutine keeps its own copy of such parameters across the suspension.
    QCoro::Task<std::optional<QString>> respond(QByteArray bytes)
    {
        // Counted before the gate, so that a count of 1 with the gate still closed means a command
        // is under way.
        ++calls;
        lastBytes = bytes;
        if (gate) co_await qCoro(gate, &Gate::opened);
        co_return answer();
    }
};

// Members are destroyed in reverse order: the pointer, then the task, then the host, which deletes
// a dialog that is still open.
struct OpenDialog {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QCoro::Task<> task;
    // Becomes null when the dialog is deleted, which is how tests detect that it has gone.
    QPointer<ArchiveBarcodeDialog> dialog;

    OpenDialog(LabelChannel &channel, const QString &code, const QString &title, const QString &payload)
    {
        host->show();
        task = showArchiveBarcodeDialog(host.get(), channel, code, title, payload);
        // The lookup directly after the call works because a QCoro task starts running at once:
        // the dialog has to exist before the coroutine first suspends. If it does not, the pointer
        // is null.
        dialog = host->findChild<ArchiveBarcodeDialog *>(QStringLiteral("archiveBarcodeDialog"));
    }

    // Returns null when no child has both this object name and this type. The dialog must still be
    // alive, since the pointer is used without a check.
    template <typename T>
    T *find(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }

    // Clicks a button and waits for the message it leads to.
    QString clickAndWait(const char *button) const
    {
        // The spy must be connected before the click. Its wait() counts only signals emitted after
        // it begins, so the message has to arrive through the event loop, not within the click.
        QSignalSpy spy(dialog.data(), &ArchiveBarcodeDialog::messageShown);
        QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton);
        // On a timeout a marker text makes the caller's comparison fail readably, and takeFirst()
        // is not reached with an empty list.
        if (!spy.wait(kWaitMs)) return QStringLiteral("<no message>");
        return spy.takeFirst().at(0).toString();
    }
};

void awaitLanguage(LocaleController &locale, const QString &code)
{
    test::awaitTask(locale.setLanguage(code));
}

} // namespace

class TestArchiveBarcodeDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void safeFileName_data();
    void safeFileName();
    void savesTheLabelAsShown_data();
    void savesTheLabelAsShown();
    void printsOnePage();
    void showsTheChannelsAnswer_data();
    void showsTheChannelsAnswer();
    void busyIgnoresSecondCommand();
    void closingWhileBusyShowsNothing();
    void codeWithoutBarsOffersQrOnly_data();
    void codeWithoutBarsOffersQrOnly();
    void completesWhenClosedOrItsParentGoes();
    void everyTextFollowsTheDisplayLanguage();
};

// The rows fix the rule that a run of unsafe characters, whitespace and hyphens becomes one
// hyphen. In "A-/B" the slash joins the hyphen beside it, giving "A-B" and not "A--B".
void TestArchiveBarcodeDialog::safeFileName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("slash and space") << "A/B 12" << "A-B-12";
    QTest::newRow("next to a hyphen") << "A-/B" << "A-B";
    // The raw string keeps the backslash and the quote literal. Nine different separators stand
    // between ten letters, so nine single hyphens are expected.
    QTest::newRow("every unsafe character") << R"(a\b/c:d*e?f"g<h>i|j)" << "a-b-c-d-e-f-g-h-i-j";
    // "B---C" shrinks to "B-C" although it holds no unsafe character: hyphens already in the code
    // are collapsed too.
    QTest::newRow("runs") << "A  //  B---C" << "A-B-C";
    // Ends are replaced but not trimmed, so the leading space and the trailing slash each leave a
    // hyphen.
    QTest::newRow("ends kept") << " A/" << "-A-";
    QTest::newRow("tab, newline and ideographic space") << "A\tB\nC\u3000D" << "A-B-C-D";
    QTest::newRow("chinese untouched") << "设备.001" << "设备.001";
    QTest::newRow("empty") << "" << "";
}

void TestArchiveBarcodeDialog::safeFileName()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(detail::safeFileName(code), name);
}

void TestArchiveBarcodeDialog::savesTheLabelAsShown_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("qr");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("bars") << "EQ-2024/17 B" << false << "EQ-2024-17-B-条形码.png";
    QTest::newRow("qr") << "EQ-2024/17 B" << true << "EQ-2024-17-B-二维码.png";
    // An empty code adds nothing to the name, which leaves the suffix with its own leading hyphen.
    QTest::newRow("empty code") << "" << true << "-二维码.png";
}

void TestArchiveBarcodeDialog::savesTheLabelAsShown()
{
    QFETCH(QString, code);
    QFETCH(bool, qr);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    PdfLabelChannel channel(dir.path(), dir.filePath(QStringLiteral("p.pdf")));
    // The payload differs from the code, so the decoded content shows which of the two was drawn:
    // the QR code carries the payload, the bars only the code.
    const QString payload = QStringLiteral("TAVIK:EQUIPMENT:17:") + code;
    OpenDialog open(channel, code, QStringLiteral("液压挖掘机"), payload);
    QVERIFY(open.dialog);
    // The bars row needs no click because a code that bars can represent opens in barcode mode.
    // For the empty code the dialog is already in QR mode, and the click leaves it there.
    if (qr) QTest::mouseClick(open.find<QAbstractButton>("qrSegment"), Qt::LeftButton);
    QCOMPARE(open.dialog->mode(), qr ? LabelMode::Qr : LabelMode::Barcode);

    const QString path = dir.filePath(fileName);
    QCOMPARE(open.clickAndWait("saveButton"), QStringLiteral("条码图片已保存：") + path);
    QCOMPARE(channel.lastFileName(), fileName);
    QCOMPARE(open.find<QLabel>("messageLine")->text(), QStringLiteral("条码图片已保存：") + path);

    const QImage image(path);
    // The saved image is three times as wide as the label on screen; a label 300 wide would give
    // 900 pixels.
    QCOMPARE(image.width(), open.dialog->label()->width() * 3);
    const auto decoded = test::readSymbol(image, qr ? test::Symbology::Qr : test::Symbology::Code128);
    QVERIFY(decoded);
    QCOMPARE(*decoded, qr ? payload.toUtf8() : code.toLatin1());
    QVERIFY(!open.dialog->isBusy());
}

void TestArchiveBarcodeDialog::printsOnePage()
{
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("p.pdf"));
    PdfLabelChannel channel(dir.path(), pdfPath);
    OpenDialog open(channel, QStringLiteral("MAT-001"), QStringLiteral("螺纹钢 Φ12"), QStringLiteral("TAVIK:ARCHIVE:1:MAT-001"));
    QCOMPARE(open.clickAndWait("printButton"), QStringLiteral("打印任务已提交给系统（") + pdfPath + QStringLiteral("）"));
    // The job name is the title and the code, both unchanged.
    QCOMPARE(channel.lastJobName(), QStringLiteral("螺纹钢 Φ12-MAT-001"));
    // The PDF itself is checked with the channel.
    QVERIFY(QFileInfo(pdfPath).size() > 10000);
}

// Answers are passed as functions rather than values because some rows must throw while the
// channel is being called.
void TestArchiveBarcodeDialog::showsTheChannelsAnswer_data()
{
    using Answer = std::function<std::optional<QString>()>;
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("message");
    const Answer nothing = [] { return std::nullopt; };
    const Answer job = [] { return std::optional<QString>(QStringLiteral("HP-01 #12")); };
    const Answer error = []() -> std::optional<QString> { throw LabelChannelError(QStringLiteral("磁盘已满")); };
    // An error without text must still tell the user something, so a general sentence is expected
    // in place of an empty line.
    const Answer bareError = []() -> std::optional<QString> { throw LabelChannelError(); };
    // Not a LabelChannelError: the dialog has to catch other standard exceptions as well and show
    // their what() text.
    const Answer other = []() -> std::optional<QString> { throw std::runtime_error("no handler"); };
    QTest::newRow("saved, no path") << QByteArray("saveButton") << nothing << "条码图片已保存";
    QTest::newRow("print, no answer") << QByteArray("printButton") << nothing << "已调用系统打印服务";
    QTest::newRow("print, job") << QByteArray("printButton") << job << "打印任务已提交给系统（HP-01 #12）";
    QTest::newRow("channel error") << QByteArray("saveButton") << error << "磁盘已满";
    QTest::newRow("channel error without message") << QByteArray("printButton") << bareError
                                                   << "系统暂时不能处理条码图片";
    QTest::newRow("other failure") << QByteArray("saveButton") << other << "no handler";
}

void TestArchiveBarcodeDialog::showsTheChannelsAnswer()
{
    using Answer = std::function<std::optional<QString>()>;
    QFETCH(QByteArray, button);
    QFETCH(Answer, answer);
    QFETCH(QString, message);
    ScriptedChannel channel;
    channel.answer = answer;
    OpenDialog open(channel, QStringLiteral("A1"), QStringLiteral("T"), QStringLiteral("P"));
    QCOMPARE(open.clickAndWait(button.constData()), message);
    QVERIFY(QImage::fromData(channel.lastBytes, "PNG").width() > 0);
    // No failure closes the dialog; the user may retry.
    QVERIFY(open.dialog && open.dialog->isVisible());
    // The throwing rows reach this check too, so a failure must end the busy state just as an
    // answer does.
    QVERIFY(!open.dialog->isBusy());
    QVERIFY(open.find<QPushButton>("saveButton")->isEnabled());
}

void TestArchiveBarcodeDialog::busyIgnoresSecondCommand()
{
    Gate gate;
    ScriptedChannel channel;
    channel.gate = &gate;
    OpenDialog open(channel, QStringLiteral("A1"), QStringLiteral("T"), QStringLiteral("P"));
    auto *print = open.find<QPushButton>("printButton");
    QCOMPARE(print->property("showsProgress").toBool(), false);

    // Records from before the first click to the end of the test, so the final size of 1 also
    // shows that the ignored commands produced no message.
    QSignalSpy messages(open.dialog.data(), &ArchiveBarcodeDialog::messageShown);
    QTest::mouseClick(open.find<QPushButton>("saveButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(channel.calls, 1, kWaitMs);
    QVERIFY(open.dialog->isBusy());
    // The printer button shows the progress circle whichever command runs.
    QCOMPARE(print->property("showsProgress").toBool(), true);
    // The close button is disabled as well; Escape remains the way out during a command, as
    // closingWhileBusyShowsNothing checks.
    for (const char *name : {"saveButton", "printButton", "closeButton", "barcodeSegment", "qrSegment"}) {
        QVERIFY2(!open.find<QAbstractButton>(name)->isEnabled(), name);
    }
    // Neither a click nor a direct trigger starts a second command.
    QTest::mouseClick(print, Qt::LeftButton);
    // Emitting clicked() directly bypasses the disabled state of the button and reaches the
    // connected handler, so the dialog needs its own busy check besides disabling its buttons.
    Q_EMIT open.find<QPushButton>("saveButton")->clicked();
    Q_EMIT print->clicked();
    QTest::mouseClick(open.find<QAbstractButton>("qrSegment"), Qt::LeftButton);
    // That nothing happens cannot be waited for, so the event loop runs briefly to let a wrongly
    // started command reach the counter.
    QTest::qWait(20);
    QCOMPARE(channel.calls, 1);
    QCOMPARE(open.dialog->mode(), LabelMode::Barcode);

    // Resumes the suspended call. The default answer is empty, hence the saved message without a
    // path.
    Q_EMIT gate.opened();
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWaitMs);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("条码图片已保存"));
    QVERIFY(!open.dialog->isBusy());
    QCOMPARE(print->property("showsProgress").toBool(), false);
    QVERIFY(print->isEnabled());
}

void TestArchiveBarcodeDialog::closingWhileBusyShowsNothing()
{
    Gate gate;
    ScriptedChannel channel;
    channel.gate = &gate;
    // Set when the channel's answer runs, after the gate; it says nothing about a message having
    // been displayed.
    bool shown = false;
    channel.answer = [&] {
        shown = true;
        return std::optional<QString>(QStringLiteral("path"));
    };
    OpenDialog open(channel, QStringLiteral("A1"), QStringLiteral("T"), QStringLiteral("P"));
    // QFAIL returns only from this lambda, but it still marks the running test as failed.
    QObject::connect(open.dialog.data(), &ArchiveBarcodeDialog::messageShown, [] { QFAIL("message after close"); });
    QTest::mouseClick(open.find<QPushButton>("printButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(channel.calls, 1, kWaitMs);

    // Escape closes the dialog also while busy.
    QTest::keyClick(open.dialog.data(), Qt::Key_Escape);
    // The gate is still closed here: the dialog must be deleted and its task completed without
    // waiting for the channel.
    QTRY_VERIFY_WITH_TIMEOUT(open.dialog.isNull(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(open.task.isReady(), kWaitMs);

    // Now the answer arrives for a dialog that no longer exists. Waiting for the flag proves that
    // the call resumed, and the short wait after it gives a late message time to appear.
    Q_EMIT gate.opened();
    QTRY_VERIFY_WITH_TIMEOUT(shown, kWaitMs);
    QTest::qWait(20);
}

void TestArchiveBarcodeDialog::codeWithoutBarsOffersQrOnly_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("note");
    QTest::newRow("chinese") << "设备-001"
                             << "档案编码含有条形码无法表示的字符（只支持英文字母、数字和常用符号），请使用二维码。";
    // An empty code gets a note of its own, since the reason is not an unsupported character.
    QTest::newRow("empty") << "" << "档案编码为空，无法生成条形码，请使用二维码。";
}

void TestArchiveBarcodeDialog::codeWithoutBarsOffersQrOnly()
{
    QFETCH(QString, code);
    QFETCH(QString, note);
    ScriptedChannel channel;
    OpenDialog open(channel, code, QStringLiteral("挖掘机"), QStringLiteral("TAVIK:EQUIPMENT:3:") + code);
    QCOMPARE(open.dialog->mode(), LabelMode::Qr);
    QVERIFY(open.find<QAbstractButton>("qrSegment")->isChecked());
    QVERIFY(!open.find<QAbstractButton>("barcodeSegment")->isEnabled());
    QCOMPARE(open.find<QLabel>("barcodeUnavailableNote")->text(), note);

    // A click on the disabled segment must leave the mode alone; the file name then still has the
    // QR suffix, such as "设备-001-二维码.png".
    QTest::mouseClick(open.find<QAbstractButton>("barcodeSegment"), Qt::LeftButton);
    QCOMPARE(open.dialog->mode(), LabelMode::Qr);
    QCOMPARE(open.dialog->imageFileName(), detail::safeFileName(code) + QStringLiteral("-二维码.png"));
    // After a command the switch is still QR only.
    QCOMPARE(open.clickAndWait("saveButton"), QStringLiteral("条码图片已保存"));
    QVERIFY(!open.find<QAbstractButton>("barcodeSegment")->isEnabled());
    // Reads the bytes the channel received, to make sure that no bars were drawn for a code they
    // cannot represent.
    QVERIFY(!test::readSymbol(QImage::fromData(channel.lastBytes, "PNG"), test::Symbology::Code128));
}

void TestArchiveBarcodeDialog::completesWhenClosedOrItsParentGoes()
{
    ScriptedChannel channel;
    {
        OpenDialog open(channel, QStringLiteral("A1"), QStringLiteral("T"), QStringLiteral("P"));
        // The note is created only when bars are unavailable, so for a plain code the lookup finds
        // no label at all.
        QVERIFY(!open.find<QLabel>("barcodeUnavailableNote"));
        QVERIFY(!open.task.isReady());
        QTest::mouseClick(open.find<QPushButton>("closeButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(open.task.isReady(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(open.dialog.isNull(), kWaitMs);
    }
    {
        OpenDialog open(channel, QStringLiteral("A1"), QStringLiteral("T"), QStringLiteral("P"));
        QVERIFY(!open.task.isReady());
        // Deleting the host deletes its child dialog at once, so the pointer is checked without
        // waiting. The task may need the event loop to complete and is given time.
        open.host.reset();
        QVERIFY(open.dialog.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(open.task.isReady(), kWaitMs);
    }
}

// Every text of the dialog goes through the translation runtime: approved corrections of the
// display language show, and a switch of the language follows at once.
void TestArchiveBarcodeDialog::everyTextFollowsTheDisplayLanguage()
{
    // The close button's text has no entry here, so the "Close" expected below must come from the
    // ordinary English translation and not from an override.
    const QList<std::pair<QString, QString>> english = {
        {QStringLiteral("生成档案条码"), QStringLiteral("Archive label")},
        {QStringLiteral("可保存为图片后交给任意打印店，也可直接调用手机系统打印机。"), QStringLiteral("Save or print it.")},
        {QStringLiteral("条形码"), QStringLiteral("Barcode")},
        {QStringLiteral("二维码"), QStringLiteral("QR code")},
        {QStringLiteral("保存图片"), QStringLiteral("Save image")},
        {QStringLiteral("调用打印机"), QStringLiteral("Print")},
        {QStringLiteral("档案编码含有条形码无法表示的字符（只支持英文字母、数字和常用符号），请使用二维码。"),
         QStringLiteral("Use the QR code.")},
        {QStringLiteral("已调用系统打印服务"), QStringLiteral("Sent to the printer")},
    };
    TranslationOverrides overrides;
    for (const auto &[source, text] : english) overrides.insert(source, text);
    // Overrides and the installed locale are shared by the whole process, so both are reset at the
    // end of the test.
    TranslationRuntime::replaceOverrides(QStringLiteral("en"), overrides);
    LocaleController locale(std::make_shared<InMemorySecureStorage>(), QStringLiteral("en"));
    test::awaitTask(locale.ready());
    // The scope is given a pointer to a local object, which must be uninstalled before that object
    // is destroyed.
    LocaleScope::install(&locale);
    {
        ScriptedChannel channel;
        // A code with Chinese characters is used so that the note about unavailable bars exists
        // and its text can be checked too.
        OpenDialog open(channel, QStringLiteral("设备-01"), QStringLiteral("T"), QStringLiteral("P"));
        QVERIFY(open.dialog);
        // Reads the widgets afresh on each call, so the same open dialog can be compared before
        // and after the switch of language.
        const auto shown = [&] {
            QStringList out{open.dialog->windowTitle(), open.find<QLabel>("dialogTitle")->text(),
                            open.find<QLabel>("dialogNote")->text(), open.find<QLabel>("barcodeUnavailableNote")->text(),
                            open.find<LabelledButton>("barcodeSegment")->label()->text(),
                            open.find<LabelledButton>("qrSegment")->label()->text(),
                            open.find<QPushButton>("saveButton")->text(), open.find<QPushButton>("printButton")->text(),
                            open.find<QPushButton>("closeButton")->text()};
            return out;
        };
        QCOMPARE(shown(), (QStringList{"Archive label", "Archive label", "Save or print it.", "Use the QR code.", "Barcode",
                                       "QR code", "Save image", "Print", "Close"}));
        QCOMPARE(open.clickAndWait("printButton"), QStringLiteral("Sent to the printer"));

        // The dialog stays open during the switch: its existing widgets must change their texts,
        // not just those of a dialog opened later.
        awaitLanguage(locale, QStringLiteral("zh"));
        QCOMPARE(shown(), (QStringList{"生成档案条码", "生成档案条码", "可保存为图片后交给任意打印店，也可直接调用手机系统打印机。",
                                       "档案编码含有条形码无法表示的字符（只支持英文字母、数字和常用符号），请使用二维码。", "条形码",
                                       "二维码", "保存图片", "调用打印机", "关闭"}));
    }
    // The inner block has already destroyed the dialog, so no widget of it is left to follow the
    // locale when it is removed.
    LocaleScope::install(nullptr);
    TranslationRuntime::replaceOverrides(QStringLiteral("en"), {});
}

// The classes with Q_OBJECT are defined in this source file, so the generated moc code has to be
// included after them; without it their signals and slots would not link.
QTEST_MAIN(TestArchiveBarcodeDialog)
#include "tst_archive_barcode_dialog.moc"
