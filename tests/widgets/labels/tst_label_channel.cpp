/*
 * Exercises the two channels that take a label's PNG bytes and print or save them: one writes PDF
 * and image files to given paths, the other goes through the desktop's file dialog and default
 * printer. Both answer with coroutine tasks that yield an optional path or throw a
 * LabelChannelError. The helpers turn either result into a plain string, which the tests wait for
 * and compare. Where a dialog is involved, the task is started first, the dialog is found and
 * operated from outside, and only then is the task awaited.
 */
#include "barcode_reader.h"

#include "widgets/labels/archive_label.h"
#include "widgets/labels/desktop_label_channel.h"
#include "widgets/labels/pdf_label_channel.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tavik;

namespace {

// The label has to be shown before it is rendered, or renderPng throws. It is gone again on
// return; only the bytes remain.
QByteArray labelPng(const QString &code)
{
    ArchiveLabel label(QStringLiteral("颚式破碎机"), code, QStringLiteral("TAVIK:EQUIPMENT:5:") + code);
    label.resize(384, label.heightForWidth(384));
    label.show();
    return label.renderPng();
}

int pageCount(const QByteArray &pdf)
{
    // The lookahead keeps /Type /Pages, the node of the page tree, from being counted as a page.
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page(?![a-zA-Z]))"));
    int count = 0;
    // Latin-1 maps each byte to one character, so binary streams inside the PDF can't upset the
    // search.
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next()) ++count;
    return count;
}

// The message of the channel's refusal, or empty when it succeeds.
QCoro::Task<QString> failureOf(QCoro::Task<std::optional<QString>> task)
{
    try {
        co_await std::move(task);
    } catch (const LabelChannelError &error) {
        co_return error.message().value_or(QStringLiteral("<none>"));
    }
    co_return QString();
}

QString errorText(QCoro::Task<std::optional<QString>> task)
{
    return test::awaitTask(failureOf(std::move(task)));
}

// The path a print or save answers, or its error's message.
QCoro::Task<QString> answerOf(QCoro::Task<std::optional<QString>> task)
{
    // Returning the error's message in place of the path makes a failed comparison show why the
    // print failed.
    try {
        const std::optional<QString> answer = co_await std::move(task);
        co_return answer.value_or(QStringLiteral("<none>"));
    } catch (const LabelChannelError &error) {
        co_return error.message().value_or(QStringLiteral("<none>"));
    }
}

QFileDialog *openFileDialog()
{
    // Hidden dialogs are passed over, so one left from an earlier test isn't taken for the current
    // one. The dialog stays owned by whoever opened it.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

} // namespace

class TestLabelChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsOnePagePdfEachTime();
    void savesIntoTheFolderOnly();
    void refusesBytesThatAreNoImage();
    void reportsAnUnwritableFile();
    void desktopSaveAsksWhereToSave();
    void desktopSaveBackedOutIsNoSuccess();
    void desktopPrintWithoutAPrinter();
};

// Every print of one channel writes its page into the same file: the channel keeps its path.
void TestLabelChannel::printsOnePagePdfEachTime()
{
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("label.pdf"));
    // The first path is the folder for saved images, the second the file that prints go to.
    PdfLabelChannel channel(dir.path(), pdfPath);
    for (const QString &code : {QStringLiteral("EQ-7"), QStringLiteral("EQ-8")}) {
        const QString job = QStringLiteral("颚式破碎机-") + code;
        QCOMPARE(test::awaitTask(answerOf(channel.printBarcodeImage(labelPng(code), job))), pdfPath);
        QCOMPARE(channel.lastJobName(), job);

        QFile file(pdfPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QCOMPARE(pageCount(pdf), 1);
        // The label image itself is embedded, not an empty page.
        QVERIFY(pdf.contains("/Subtype /Image"));
        // A second guard against a page with no real image data.
        QVERIFY(pdf.size() > 10000);
        // Removing the file makes the next round prove that the channel wrote it anew, not that
        // the old one was still there.
        QVERIFY(QFile::remove(pdfPath));
    }
}

void TestLabelChannel::savesIntoTheFolderOnly()
{
    QTemporaryDir dir;
    PdfLabelChannel channel(dir.filePath(QStringLiteral("saved")), dir.filePath(QStringLiteral("p.pdf")));
    // The folder is made after the channel: it has to exist at the time of saving, not at
    // construction.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("saved")));
    const QByteArray png = labelPng(QStringLiteral("EQ-7"));
    // The "../" must be dropped from the name. Followed literally, it would put the file beside
    // the "saved" folder, which the last check rules out.
    const auto path = test::awaitTask(channel.saveBarcodeImage(png, QStringLiteral("../EQ-7-条形码.png")));
    QCOMPARE(path, std::optional<QString>(dir.filePath(QStringLiteral("saved/EQ-7-条形码.png"))));
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), png);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("EQ-7-条形码.png"))));
}

void TestLabelChannel::refusesBytesThatAreNoImage()
{
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("label.pdf"));
    PdfLabelChannel channel(dir.path(), pdfPath);
    QCOMPARE(errorText(channel.printBarcodeImage(QByteArray("not a png"), QStringLiteral("job"))),
             QStringLiteral("条码图片无法读取"));
    // The bytes are refused before any output file is left behind.
    QVERIFY(!QFile::exists(pdfPath));
}

void TestLabelChannel::reportsAnUnwritableFile()
{
    QTemporaryDir dir;
    PdfLabelChannel channel(dir.filePath(QStringLiteral("missing-folder")), dir.filePath(QStringLiteral("p.pdf")));
    // The channel doesn't create a missing folder. Only the start of the message is compared, so
    // the reason after it may vary.
    QVERIFY(errorText(channel.saveBarcodeImage(QByteArray("x"), QStringLiteral("a.png"))).startsWith("无法保存文件："));
}

void TestLabelChannel::desktopSaveAsksWhereToSave()
{
    QTemporaryDir dir;
    DesktopLabelChannel channel;
    const QByteArray png = labelPng(QStringLiteral("EQ-7"));
    // A QCoro task runs at once up to its first suspension, so the save is under way without being
    // awaited. Awaiting here would block, since nobody would answer the dialog.
    auto task = channel.saveBarcodeImage(png, QStringLiteral("EQ-7-条形码.png"));
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openFileDialog()) != nullptr, ::tavik::testing::kHangGuardMs);
    QVERIFY(!dialog->selectedFiles().isEmpty());
    QVERIFY(dialog->selectedFiles().constFirst().endsWith(QStringLiteral("/EQ-7-条形码.png")));

    const QString chosen = dir.filePath(QStringLiteral("chosen.png"));
    dialog->selectFile(chosen);
    // The call is virtual, so going through the base class still runs the file dialog's own
    // accept.
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    QCOMPARE(test::awaitTask(std::move(task)), std::optional<QString>(QDir::toNativeSeparators(chosen)));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), png);
}

void TestLabelChannel::desktopSaveBackedOutIsNoSuccess()
{
    DesktopLabelChannel channel;
    // Wrapped before the dialog is answered, so the error thrown on backing out is already caught
    // inside the task. A cancelled save is an error and not an empty answer.
    auto task = failureOf(channel.saveBarcodeImage(QByteArray("png"), QStringLiteral("a.png")));
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openFileDialog()) != nullptr, ::tavik::testing::kHangGuardMs);
    dialog->reject();
    QCOMPARE(test::awaitTask(std::move(task)), QStringLiteral("已取消保存条码图片"));
}

void TestLabelChannel::desktopPrintWithoutAPrinter()
{
    // With a default printer there is no refusal to test, and the label could end up on paper.
    if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("this machine has a default printer");
    DesktopLabelChannel channel;
    QCOMPARE(errorText(channel.printBarcodeImage(labelPng(QStringLiteral("EQ-7")), QStringLiteral("job"))),
             QStringLiteral("未找到默认打印机，请先在系统中设置打印机"));
}

QTEST_MAIN(TestLabelChannel)
#include "tst_label_channel.moc"
