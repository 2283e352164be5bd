/*
 * Checks the Code 128 encoder at three levels: symbol values, the bar and space widths looked up
 * for them, and the painted bars. Values and widths are compared with worked numbers and with the
 * rules of the symbol table; painted bars are decoded again or probed pixel by pixel. Encoding
 * silently drops what it can't hold, so a separate predicate that tells whether a code survives
 * unchanged is tested beside it.
 */
#include "barcode_reader.h"

#include "widgets/labels/code128.h"
#include "widgets/labels/code128_painter.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

using namespace tavik;

namespace {

// Each digit of a pattern is the width of one bar or space, so "211214" adds 2 + 1 + 1 + 2 + 1 + 4
// = 11 modules.
int moduleSum(const QStringList &patterns)
{
    int sum = 0;
    for (const QString &pattern : patterns) {
        for (QChar digit : pattern) sum += digit.digitValue();
    }
    return sum;
}

// The bare bars of `code`, `moduleWidth` pixels per module, on white.
QImage bars(const QString &code, qreal moduleWidth, int height = 80)
{
    const Code128Painter painter(code);
    // The width is rounded up to whole pixels while the paint rectangle below keeps the exact
    // width, so modules aren't stretched. "WH-01-07" has 143 modules: at 2.7 pixels that is 386.1,
    // in an image 387 wide.
    QImage image(qCeil(painter.totalModules() * moduleWidth), height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, and the painter is not relied on to draw the background.
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QRectF(0, 0, painter.totalModules() * moduleWidth, height));
    return image;
}

} // namespace

class TestCode128 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesOfAKnownCode();
    void keepsOnlyPrintableAscii_data();
    void keepsOnlyPrintableAscii();
    void symbolTableIsWellFormed();
    void encodability_data();
    void encodability();
    void barsDecodeToTheCode_data();
    void barsDecodeToTheCode();
    void everyCheckValueDecodes();
    void painterLeavesQuietZones();
    void repaintsOnlyForAnotherCode();
};

void TestCode128::valuesOfAKnownCode()
{
    // (104 + 33 × 1 + 17 × 2) mod 103 = 68
    QCOMPARE(code128Values(QStringLiteral("A1")), (QList<int>{104, 33, 17, 68, 106}));
    const QStringList patterns = code128Patterns(QStringLiteral("A1"));
    QCOMPARE(patterns, (QStringList{"211214", "111323", "123221", "141221", "2331112"}));
    // Five patterns give 4 × 11 + 13 = 57 modules; the 20 added are the quiet zones, 10 on each
    // side, which the patterns leave out but totalModules counts.
    QCOMPARE(moduleSum(patterns) + 20, 77);
    QCOMPARE(Code128Painter(QStringLiteral("A1")).totalModules(), 77);
}

void TestCode128::keepsOnlyPrintableAscii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plain") << "EQ-0001" << "EQ-0001";
    QTest::newRow("chinese dropped") << "设备A-1" << "A-1";
    QTest::newRow("tab and newline dropped") << "A\tB\nC" << "ABC";
    QTest::newRow("full-width dropped") << "ＡＢ12" << "12";
    QTest::newRow("delete dropped") << "A\x7f" << "A";
    QTest::newRow("space and tilde kept") << " ~" << " ~";
    // When no printable character is left, the encoder falls back to this word instead of
    // producing an empty symbol. Callers that must not show bars of another value have to ask
    // isCode128Encodable first.
    QTest::newRow("only chinese") << "挖掘机" << "Orvanta";
    QTest::newRow("empty") << "" << "Orvanta";
}

void TestCode128::keepsOnlyPrintableAscii()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(code128Values(text), code128Values(encoded));
    // Start, check and stop symbols come on top of the characters: "ABC" gives 3 + 3 = 6 patterns.
    QCOMPARE(code128Patterns(text).size(), encoded.size() + 3);
    // All symbols are 11 modules wide except the stop with 13, so n characters take 11 × (n + 2) +
    // 13 = 11n + 35; for "ABC" that is 68.
    QCOMPARE(moduleSum(code128Patterns(text)), 11 * int(encoded.size()) + 35);
}

void TestCode128::symbolTableIsWellFormed()
{
    QSet<QString> seen;
    for (int value = 0; value <= 105; ++value) {
        const QString pattern = code128Pattern(value);
        QVERIFY2(pattern.size() == 6, qPrintable(QString::number(value)));
        int modules = 0;
        int barModules = 0;
        for (int i = 0; i < pattern.size(); ++i) {
            const int width = pattern.at(i).digitValue();
            QVERIFY(width >= 1 && width <= 4);
            modules += width;
            // A pattern starts with a bar, so even positions are bars and odd ones spaces.
            // "211214" has bars 2 + 1 + 1 = 4.
            if (i % 2 == 0) barModules += width;
        }
        QCOMPARE(modules, 11);
        QVERIFY2(barModules % 2 == 0, qPrintable(QString::number(value))); // even bar parity
        seen.insert(pattern);
    }
    // 106 different patterns for the values 0 to 105: no two symbols can be confused. The stop,
    // 106, is checked apart because it has seven widths.
    QCOMPARE(seen.size(), 106);
    QCOMPARE(code128Pattern(106), QStringLiteral("2331112"));
    QVERIFY(code128Pattern(107).isEmpty());
    QVERIFY(code128Pattern(-1).isEmpty());
}

void TestCode128::encodability_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("encodable");
    QTest::newRow("ascii") << "EQ-0001/B" << true;
    QTest::newRow("space") << "A 1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("chinese inside") << "EQ-设备-1" << false;
    QTest::newRow("only chinese") << "挖掘机" << false;
    QTest::newRow("tab") << "A\t1" << false;
    // Unicode counts this character as a digit, so the predicate has to go by the ASCII range and
    // not by character class.
    QTest::newRow("full-width digit") << "A１" << false;
    QTest::newRow("emoji") << "A😀" << false;
}

void TestCode128::encodability()
{
    QFETCH(QString, code);
    QFETCH(bool, encodable);
    QCOMPARE(isCode128Encodable(code), encodable);
}

void TestCode128::barsDecodeToTheCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<qreal>("moduleWidth");
    QTest::newRow("A1") << "A1" << 3.0;
    QTest::newRow("equipment code") << "EQ-2024-000517" << 2.0;
    QTest::newRow("symbols") << R"(A/B 12*?"<>|\:)" << 2.5;
    QTest::newRow("lower case and tilde") << "mat_x~{}`^" << 2.0;
    QTest::newRow("fractional module") << "WH-01-07" << 2.7;
    QString all;
    // 95 characters make 11 × 95 + 55 = 1100 modules with quiet zones, an image 2200 pixels wide.
    for (int c = 32; c <= 126; ++c) all.append(QChar(c));
    QTest::newRow("all printable ascii") << all << 2.0;
}

void TestCode128::barsDecodeToTheCode()
{
    QFETCH(QString, code);
    QFETCH(qreal, moduleWidth);
    const auto decoded = test::readSymbol(bars(code, moduleWidth), test::Symbology::Code128);
    QVERIFY(decoded);
    QCOMPARE(QString::fromLatin1(*decoded), code);
}

void TestCode128::everyCheckValueDecodes()
{
    // Two-character codes whose check values run through 0 to 102 exercise every symbol a
    // code set B label can hold.
    QSet<int> checks;
    // With a space first, the check value (104 + 2 × s) mod 103 takes 95 different values for s
    // from 0 to 94. An exclamation mark first supplies the other 8, and the outer loop then ends.
    for (int first = 32; first <= 126 && checks.size() < 103; ++first) {
        for (int second = 32; second <= 126; ++second) {
            const QString code = QString(QChar(first)) + QChar(second);
            // The values are start, first, second, check, stop, so index 3 is the check value for
            // a code of exactly two characters.
            const int check = code128Values(code).at(3);
            if (checks.contains(check)) continue;
            checks.insert(check);
            const auto decoded = test::readSymbol(bars(code, 2.0, 40), test::Symbology::Code128);
            QVERIFY2(decoded && QString::fromLatin1(*decoded) == code, qPrintable(code));
        }
    }
    QCOMPARE(checks.size(), 103);
}

void TestCode128::painterLeavesQuietZones()
{
    const QImage image = bars(QStringLiteral("A1"), 4.0, 10);
    QCOMPARE(image.width(), 77 * 4);
    // Samples the middle row of the 10 pixel high image. At 4 pixels per module the left quiet
    // zone covers x 0 to 39, and the right one starts at (77 - 10) × 4 = 268.
    auto dark = [&](int x) { return qGray(image.pixel(x, 5)) < 128; };
    for (int x = 0; x < 40; ++x) QVERIFY(!dark(x));
    // Start B begins with a bar two modules wide.
    QVERIFY(dark(40) && dark(47) && !dark(48));
    // The stop pattern ends with a bar two modules wide, then the quiet zone.
    QVERIFY(dark(67 * 4 - 1) && !dark(67 * 4));
    for (int x = 67 * 4; x < image.width(); ++x) QVERIFY(!dark(x));
}

void TestCode128::repaintsOnlyForAnotherCode()
{
    // The newer painter is asked about the older one; equal codes in separate objects must count
    // as unchanged.
    const Code128Painter a(QStringLiteral("A1")), same(QStringLiteral("A1")), other(QStringLiteral("A2"));
    QVERIFY(!same.shouldRepaint(a));
    QVERIFY(other.shouldRepaint(a));
}

QTEST_MAIN(TestCode128)
#include "tst_code128.moc"
