/*
 * Checks the archive label widget from its pixels: a label is built for a title, code and payload,
 * rendered to an image, and the symbol in it is read back and compared with the text that went in.
 * The shared helper brings the label on screen first, since rendering refuses otherwise. The
 * data-driven tests also look for the other kind of symbol, so a label in one mode must not draw
 * both. The remaining tests cover the limits: codes without bars, oversized payloads, hidden
 * labels and long titles.
 */
#include "barcode_reader.h"

#include "widgets/labels/archive_label.h"
#include "widgets/labels/qr_code.h"

#include <QTest>

#include <memory>

using namespace tavik;

namespace {

constexpr int kLabelWidth = 384;

// The mode is set before the height is asked for, because a QR label is taller than a barcode
// label of the same width. The caller owns the widget, which has no parent.
std::unique_ptr<ArchiveLabel> shownLabel(const QString &title, const QString &code, const QString &payload,
                                         LabelMode mode)
{
    auto label = std::make_unique<ArchiveLabel>(title, code, payload);
    label->setMode(mode);
    label->resize(kLabelWidth, label->heightForWidth(kLabelWidth));
    label->show();
    return label;
}

// Gives the text of a thrown std::exception, or an empty string when the call returns normally.
// Other exception types pass through and fail the test.
QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class TestArchiveLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rendersAtThreeTimesItsSize();
    void renderedBarsDecodeToTheCode_data();
    void renderedBarsDecodeToTheCode();
    void renderedQrDecodesToThePayload_data();
    void renderedQrDecodesToThePayload();
    void codeWithoutBarsIsQrOnly_data();
    void codeWithoutBarsIsQrOnly();
    void payloadTooLongForAnyVersion();
    void notOnScreenIsABadState();
    void longTitleKeepsTwoLines();
};

void TestArchiveLabel::rendersAtThreeTimesItsSize()
{
    auto label = shownLabel(QStringLiteral("破碎机"), QStringLiteral("EQ-1"), QStringLiteral("TAVIK:EQUIPMENT:1:EQ-1"),
                            LabelMode::Barcode);
    const QImage image = QImage::fromData(label->renderPng(), "PNG");
    QCOMPARE(image.size(), label->size() * 3);
    // 384 × 3 = 1152, written out so that a change of the test width or of the scale shows up here
    // too.
    QCOMPARE(image.width(), 1152);
    // Three device pixels per logical pixel at 96 dpi: printed at the label's logical size.
    QCOMPARE(qRound(image.dotsPerMeterX() / 39.3701), 288);

    // Taken while the label still has its barcode height. The title stays the same, so the
    // difference of 210 - 112 = 98 comes from the symbol area alone.
    const int barcodeHeight = label->height();
    label->setMode(LabelMode::Qr);
    QCOMPARE(label->heightForWidth(kLabelWidth) - barcodeHeight, 210 - 112);
}

void TestArchiveLabel::renderedBarsDecodeToTheCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::newRow("short") << "A1" << "液压挖掘机";
    QTest::newRow("equipment") << "EQ-2024-000517" << "1号破碎机";
    QTest::newRow("slash and space") << "A/B 12" << "Conveyor belt";
    // In code set B these 22 characters need 11 × 22 + 35 = 277 modules, so at 384 pixels a module
    // gets less than 1.4 logical pixels. It is the tightest row.
    QTest::newRow("long") << "MAT-WH01-2024-000517-B" << "高锰钢衬板（颚式破碎机用）";
}

void TestArchiveLabel::renderedBarsDecodeToTheCode()
{
    QFETCH(QString, code);
    QFETCH(QString, title);
    auto label = shownLabel(title, code, QStringLiteral("TAVIK:ARCHIVE:9:") + code, LabelMode::Barcode);
    QVERIFY(label->barcodeAvailable());
    const QImage image = QImage::fromData(label->renderPng(), "PNG");
    const auto decoded = test::readSymbol(image, test::Symbology::Code128);
    QVERIFY(decoded);
    QCOMPARE(QString::fromLatin1(*decoded), code);
    QVERIFY(!test::readSymbol(image, test::Symbology::Qr));
}

void TestArchiveLabel::renderedQrDecodesToThePayload_data()
{
    QTest::addColumn<QString>("payload");
    QTest::newRow("equipment") << "TAVIK:EQUIPMENT:42:EQ-2024-000517";
    QTest::newRow("archive") << "TAVIK:ARCHIVE:7:MAT-001";
    QTest::newRow("chinese") << "TAVIK:ARCHIVE:7:钢材-螺纹钢";
    QTest::newRow("long") << QString(QStringLiteral("TAVIK:ARCHIVE:1:")).append(QString(300, QLatin1Char('x')));
}

void TestArchiveLabel::renderedQrDecodesToThePayload()
{
    QFETCH(QString, payload);
    auto label = shownLabel(QStringLiteral("螺纹钢"), QStringLiteral("MAT-001"), payload, LabelMode::Qr);
    QCOMPARE(label->mode(), LabelMode::Qr);
    const QImage image = QImage::fromData(label->renderPng(), "PNG");
    const auto decoded = test::readSymbol(image, test::Symbology::Qr);
    QVERIFY(decoded);
    // The reader returns raw bytes, so the payload is compared as UTF-8; the Chinese row depends
    // on this.
    QCOMPARE(*decoded, payload.toUtf8());
    QVERIFY(!test::readSymbol(image, test::Symbology::Code128));
}

void TestArchiveLabel::codeWithoutBarsIsQrOnly_data()
{
    QTest::addColumn<QString>("code");
    // The encoder drops characters outside printable ASCII, so bars for this code would read
    // "-001", which is another code. The label has to switch to QR although Barcode is asked for.
    QTest::newRow("chinese") << "设备-001";
    QTest::newRow("only chinese") << "挖掘机";
    QTest::newRow("empty") << "";
}

void TestArchiveLabel::codeWithoutBarsIsQrOnly()
{
    QFETCH(QString, code);
    const QString payload = QStringLiteral("TAVIK:EQUIPMENT:3:") + code;
    auto label = shownLabel(QStringLiteral("挖掘机"), code, payload, LabelMode::Barcode);
    QVERIFY(!label->barcodeAvailable());
    QCOMPARE(label->mode(), LabelMode::Qr);
    const QImage image = label->renderImage();
    // No bars of another value ("Orvanta" or the ASCII left-overs) are ever drawn.
    QVERIFY(!test::readSymbol(image, test::Symbology::Code128));
    const auto decoded = test::readSymbol(image, test::Symbology::Qr);
    QVERIFY(decoded);
    QCOMPARE(*decoded, payload.toUtf8());
}

void TestArchiveLabel::payloadTooLongForAnyVersion()
{
    // A QR code holds at most 2953 bytes in byte mode, which the lower-case x requires. 8000 can't
    // fit, while 2900 fits only the largest version at the lowest error correction level.
    const QByteArray tooLong(8000, 'x');
    QVERIFY(!QrCode::encode(tooLong));
    QVERIFY(QrCode::encode(QByteArray(2900, 'x')));

    auto label = shownLabel(QStringLiteral("T"), QStringLiteral("C-1"), QString::fromLatin1(tooLong), LabelMode::Qr);
    QVERIFY(!label->qrAvailable());
    QVERIFY(!test::readSymbol(label->renderImage(), test::Symbology::Qr));
}

void TestArchiveLabel::notOnScreenIsABadState()
{
    ArchiveLabel label(QStringLiteral("T"), QStringLiteral("C-1"), QStringLiteral("P"));
    // The label gets a size, so that not being shown is what remains to cause the refusal.
    label.resize(kLabelWidth, 300);
    QCOMPARE(errorText([&] { label.renderPng(); }), QStringLiteral("Bad state: 条码图片尚未准备好"));
}

void TestArchiveLabel::longTitleKeepsTwoLines()
{
    // 5 characters × 20 = 100, far more than two lines hold at this width, so the second line must
    // end in an ellipsis (U+2026).
    const QString title = QStringLiteral("高锰钢衬板").repeated(20);
    auto label = shownLabel(title, QStringLiteral("C-1"), QStringLiteral("P"), LabelMode::Barcode);
    const QStringList lines = label->titleLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(1).endsWith(QChar(0x2026)));

    auto shortLabel = shownLabel(QStringLiteral("高锰钢衬板"), QStringLiteral("C-1"), QStringLiteral("P"),
                                 LabelMode::Barcode);
    QCOMPARE(shortLabel->titleLines(), QStringList{QStringLiteral("高锰钢衬板")});
    QVERIFY(shortLabel->height() < label->height());
}

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestArchiveLabel)
#include "tst_archive_label.moc"
