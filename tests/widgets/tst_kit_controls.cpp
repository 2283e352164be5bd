/*
 * Drives the kit's widgets, theme fonts and icon pixmaps through simulated input, drawn pixels and
 * font measurements, and compares the outcome with fixed expectations or with a reference built on
 * the spot. The input tests attach signal spies before acting, so the counts include only what the
 * simulated user or the program did afterwards. The drawing and eliding tests are run once per
 * data row, with sizes, texts or looks chosen on both sides of a boundary. Widgets are created
 * afresh in each test, but the theme's family list is shared by the process, which makes the order
 * of the font tests matter.
 */
#include "widgets/app_icons.h"
#include "widgets/chip.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/segmented_button.h"
#include "widgets/elide_filter.h"
#include "widgets/theme.h"
#include "widgets/wrapping_text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavik;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// row and reads its columns by name through QFETCH.
class TestKitControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchBoxEmitsEveryEditAndTheSearchAction()
    {
        OpsSearchBox box(QStringLiteral("搜索设备"));
        box.show();
        QSignalSpy changed(&box, &OpsSearchBox::changed);
        QSignalSpy submitted(&box, &OpsSearchBox::submitted);
        // One key event is sent per character, so the two letters must give two signals, the
        // second carrying the whole text "ab" and not just the last letter.
        QTest::keyClicks(box.lineEdit(), QStringLiteral("ab"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("ab"));
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("a"));
        // A text set by the program is not an edit.
        box.setText(QStringLiteral("preset"));
        // Still 3, from two letters and one Backspace: setText added nothing. Return must then
        // submit the programmatic text, so the search action reads the current text and not the
        // last one announced.
        QCOMPARE(changed.count(), 3);
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.first().first().toString(), QStringLiteral("preset"));
    }

    void readOnlySearchBoxIsAnEntryThatReportsTaps()
    {
        OpsSearchBox box(QStringLiteral("搜索"));
        box.setReadOnly(true);
        box.show();
        QSignalSpy tapped(&box, &OpsSearchBox::tapped);
        QSignalSpy changed(&box, &OpsSearchBox::changed);
        QTest::mouseClick(box.lineEdit(), Qt::LeftButton);
        // QTest sends the event straight to the widget it is given, so this exercises the box's
        // own handling, while the click before it went through the inner line edit. Both have to
        // end in the same signal.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(box.lineEdit(), QStringLiteral("x"));
        QTest::keyClick(&box, Qt::Key_Return);
        // The three taps are the click on the line edit, the click on the box and Return on the
        // box. The typed "x" counts neither as a tap nor as an edit, and leaves the text empty.
        QCOMPARE(tapped.count(), 3);
        QCOMPARE(changed.count(), 0);
        QVERIFY(box.text().isEmpty());
    }

    void cardReactsToTapsOnlyWhenTappable()
    {
        OpsCard card(new QLabel(QStringLiteral("卡片")));
        card.resize(200, 80);
        card.show();
        QSignalSpy tapped(&card, &OpsCard::tapped);
        QTest::mouseClick(&card, Qt::LeftButton);
        // Zero here proves the default: a card is inert until setTappable(true). The next two
        // inputs, one click and one Return, then account for the count of 2.
        QCOMPARE(tapped.count(), 0);
        card.setTappable(true);
        QTest::mouseClick(&card, Qt::LeftButton);
        QTest::keyClick(&card, Qt::Key_Return);
        QCOMPARE(tapped.count(), 2);
        // A press that leaves the card before the release is no tap.
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(10, 10));
        // The card is 200 by 80, so (10, 10) lies inside it and (500, 500) well outside. The count
        // has to stay at 2.
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(500, 500));
        QCOMPARE(tapped.count(), 2);
    }

    // The frame is painted from pieces of a small one; it must look as the shape drawn whole:
    // no seam, no piece out of place, the shadow only below.
    void cardFrameLooksAsTheShapeDrawnWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("background");
        QTest::newRow("wide") << QSize(320, 120) << QColor(Theme::Surface);
        QTest::newRow("tall") << QSize(90, 400) << QColor(Theme::Surface);
        // This row and the next sit on either side of the size where painting from pieces gives
        // way, so both ways of painting are compared with the same reference.
        QTest::newRow("smallest in pieces") << QSize(38, 41) << QColor(0xE9, 0xEC, 0xEF);
        QTest::newRow("too small for pieces") << QSize(36, 36) << QColor(Theme::Surface);
        // At alpha 160 the shadow layers under the ground show through, and a strip covered twice
        // by overlapping pieces would come out more opaque than its surroundings. An opaque ground
        // would hide both.
        QTest::newRow("translucent ground") << QSize(200, 100) << QColor(255, 255, 255, 160);
    }

    void cardFrameLooksAsTheShapeDrawnWhole()
    {
        QFETCH(QSize, size);
        QFETCH(QColor, background);
        OpsCard card;
        card.setBackgroundColour(background);
        card.resize(size);
        QImage shown(size, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        // Passing DrawChildren alone drops DrawWindowBackground from render's default flags. The
        // widget's window background is then not filled in, and the pixels outside the rounded
        // frame stay transparent as they do in the reference image.
        card.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);

        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal r = Theme::CardRadius;
            // The half pixel inset centres the 1 px outline on whole pixels, so its straight edges
            // stay crisp. The bottom gives up ShadowDepth more pixels, which is the room the
            // shifted shadow copies need inside the image.
            const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5 - OpsCard::ShadowDepth);
            p.setPen(Qt::NoPen);
            // Shadow copies go from the furthest down to the nearest, with alpha rising by 4 a
            // step: 6 at i = ShadowDepth, then 10, and so on. They overlap, so the shadow is
            // densest next to the card. The frame must be painted after them, as it covers their
            // upper parts.
            for (int i = OpsCard::ShadowDepth; i >= 1; --i) {
                p.setBrush(QColor(19, 38, 58, 6 + 4 * (OpsCard::ShadowDepth - i)));
                p.drawRoundedRect(box.translated(0, i), r, r);
            }
            p.setPen(QPen(QColor(Theme::Line), 1.0));
            p.setBrush(background);
            p.drawRoundedRect(box, r, r);
        }
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = whole.pixel(x, y);
                // The largest difference over the four channels decides. Up to 2 is accepted as
                // rounding in blending; the first pixel beyond that ends the test, since QFAIL
                // returns from the function.
                const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                if (off > 2)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, drawn whole %4")
                                         .arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16)));
            }
    }

    // Measured heights are kept for the text, font and width they were measured at.
    void wrappedTextHeightFollowsTextFontAndWidth()
    {
        WrappingText label(QStringLiteral("短"));
        const int oneLine = label.heightForWidth(200);
        // Sixty copies of one Han character, far more than fit in 200 px, force several lines
        // without depending on where words break.
        label.setText(QString(60, QChar(0x6D4B)));
        const int lines = label.heightForWidth(200);
        QVERIFY(lines > oneLine);
        QVERIFY(label.heightForWidth(2000) < lines);
        // Going back to 200 after measuring at 2000 must give the first height again; a kept
        // height that ignored the width would return the smaller one.
        QCOMPARE(label.heightForWidth(200), lines);
        QFont larger = label.font();
        // QFontInfo gives the pixel size actually in use. QFont::pixelSize() is -1 for a font set
        // in points, and doubling that would be meaningless.
        larger.setPixelSize(QFontInfo(larger).pixelSize() * 2);
        label.setFont(larger);
        QVERIFY(label.heightForWidth(200) > lines);
        label.setText(QStringLiteral("短"));
        // Short text in the doubled font must land between the two earlier heights. A height kept
        // from the old font would equal oneLine and fail here; one kept from the long text would
        // fail the check below.
        QVERIFY(label.heightForWidth(200) > oneLine);
        QVERIFY(label.heightForWidth(200) < lines);
        // The hint has to agree with itself: a layout that grants the hinted width then needs
        // exactly the hinted height.
        QCOMPARE(label.sizeHint().height(), label.heightForWidth(label.sizeHint().width()));
    }

    void segmentedButtonKeepsExactlyOneSelected()
    {
        SegmentedButton segments;
        segments.addSegment(QStringLiteral("zh"), QStringLiteral("简体中文"), true);
        segments.addSegment(QStringLiteral("en"), QStringLiteral("English"), true);
        segments.addSegment(QStringLiteral("fr"), QStringLiteral("Français"), true);
        segments.setSelected(QStringLiteral("zh"));
        segments.show();
        QSignalSpy chosen(&segments, &SegmentedButton::selectionChanged);

        QTest::mouseClick(segments.segment(QStringLiteral("fr")), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("fr"));
        // Clicking the selected segment again neither unselects it nor announces anything.
        QTest::mouseClick(segments.segment(QStringLiteral("fr")), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(segments.selected(), QStringLiteral("fr"));
        int checked = 0;
        // Each isChecked() adds 0 or 1, so the sum is the number of checked segments. Asking
        // selected() alone would not reveal a second segment left checked.
        for (const QString &value : segments.values()) checked += segments.segment(value)->isChecked();
        QCOMPARE(checked, 1);

        segments.setSelected(QStringLiteral("en"));
        // A selection made by the program moves the checked state but is not announced, so the
        // count stays at the single user click.
        QCOMPARE(chosen.count(), 1);
        QVERIFY(segments.segment(QStringLiteral("en"))->isChecked());
        QVERIFY(!segments.segment(QStringLiteral("fr"))->isChecked());
    }

    // Latin punctuation is drawn by a Latin face, not at the full width of the CJK one
    // ("l’entrepôt" must not read "l’ entrepôt").
    void latinPunctuationIsNotFullWidth()
    {
        const QFontMetricsF metrics(Theme::font(14));
        const qreal han = metrics.horizontalAdvance(QStringLiteral("中"));
        // The Han advance serves as the yardstick for full width. Were it 14, each mark would have
        // to stay below 7.
        for (const QString &mark : {QStringLiteral("’"), QStringLiteral("“"), QStringLiteral("'")})
            QVERIFY2(metrics.horizontalAdvance(mark) < han * 0.5, qPrintable(mark));
        // Chinese text still finds its glyphs.
        QVERIFY(QFontMetrics(Theme::font(14)).inFont(QChar(0x4E2D)));
    }

    // Once prepared, the theme's
    // families leave out the ones this machine lacks, keep their order, and draw text exactly as
    // the whole list does.
    void themeFamiliesAreTheInstalledOnesInOrder()
    {
        const QStringList declared{QString::fromLatin1(Theme::PrimaryFontFamily),
                                   QString::fromLatin1(Theme::LatinFallbackFontFamily),
                                   QString::fromLatin1(Theme::FallbackFontFamily)};
        // Holds only while prepareFamilies() has not yet run in this process, so no earlier test
        // may call it. Nothing here undoes the call either: the tests declared after this one run
        // with the reduced list.
        QCOMPARE(Theme::families(), declared);
        Theme::prepareFamilies();
        const QStringList used = Theme::families();
        QVERIFY(!used.isEmpty());
        qsizetype at = 0;
        for (const QString &family : used) {
            QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family));
            // The search resumes at the previous match, so a family that belongs earlier is not
            // found and gives -1. With A, B, C declared, A then C yields 0 and 2, while C then A
            // yields 2 and -1.
            at = declared.indexOf(family, at);
            QVERIFY2(at >= 0, qPrintable(family + QStringLiteral(" out of order")));
        }
        // Checks both directions at once: an installed family may not be dropped, and a missing
        // one may not be kept.
        for (const QString &family : declared)
            QCOMPARE(used.contains(family), QFontDatabase::hasFamily(family));

        QFont whole = Theme::font(14, 600);
        // The reference differs from the theme font only in its family list. Comparing the advance
        // of a text mixing Latin, Han, a curly apostrophe and digits also covers the fallback
        // faces, which the resolved first family would not show.
        whole.setFamilies(declared);
        const QString text = QStringLiteral("Orvanta 设备巡检 l’entrepôt 2026");
        QCOMPARE(QFontInfo(Theme::font(14, 600)).family(), QFontInfo(whole).family());
        QCOMPARE(QFontMetricsF(Theme::font(14, 600)).horizontalAdvance(text), QFontMetricsF(whole).horizontalAdvance(text));
    }

    // An icon is drawn once per look; another shape, size, colour or pixel ratio is drawn anew.
    void appIconsAreDrawnOncePerLook_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<qreal>("ratio");
        // Each row departs from the base look (Account, 24, the grey blue, 2.0) in exactly one
        // property, so a failing row names the property the cache overlooked. The shape travels as
        // an int and is cast back in the test.
        QTest::newRow("another shape") << int(AppIcons::Shape::CloudOff) << 24 << QColor(0xFF536A80) << 2.0;
        QTest::newRow("another size") << int(AppIcons::Shape::Account) << 25 << QColor(0xFF536A80) << 2.0;
        QTest::newRow("another colour") << int(AppIcons::Shape::Account) << 24 << QColor(Qt::white) << 2.0;
        QTest::newRow("another ratio") << int(AppIcons::Shape::Account) << 24 << QColor(0xFF536A80) << 1.0;
    }

    void appIconsAreDrawnOncePerLook()
    {
        QFETCH(int, shape);
        QFETCH(int, size);
        QFETCH(QColor, colour);
        QFETCH(qreal, ratio);
        const QPixmap first = AppIcons::pixmap(AppIcons::Shape::Account, 24, QColor(0xFF536A80), 2.0);
        // Copies of a QPixmap share their cacheKey until one is modified, so equal keys mean the
        // second call returned the same pixmap and not an identical looking new one.
        QCOMPARE(AppIcons::pixmap(AppIcons::Shape::Account, 24, QColor(0xFF536A80), 2.0).cacheKey(), first.cacheKey());
        const QPixmap other = AppIcons::pixmap(AppIcons::Shape(shape), size, colour, ratio);
        QVERIFY(other.cacheKey() != first.cacheKey());
        QCOMPARE(other.devicePixelRatio(), ratio);
        // QPixmap::size() counts device pixels: 24 at ratio 2.0 gives 48, 25 gives 50, and 24 at
        // ratio 1.0 gives 24.
        QCOMPARE(other.size(), QSize(qRound(size * ratio), qRound(size * ratio)));
        // Drawn in its own colour and shape: the most opaque pixel has the colour asked for.
        const QImage image = other.toImage().convertToFormat(QImage::Format_ARGB32);
        // Starts fully transparent, so an empty icon leaves alpha 0 and fails the check for 200.
        // Edge pixels are blended by antialiasing, which is why the most opaque pixel is the one
        // judged, with up to 12 of leeway per channel.
        QRgb drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > qAlpha(drawn)) drawn = image.pixel(x, y);
        QVERIFY(qAlpha(drawn) >= 200);
        for (int channel : {qRed(drawn) - colour.red(), qGreen(drawn) - colour.green(), qBlue(drawn) - colour.blue()})
            QVERIFY2(qAbs(channel) <= 12, qPrintable(QColor(drawn).name()));
        // Only the shape and colour rows match the base icon's 48 by 48 pixels, and there the
        // content itself must differ. In the other rows the dimensions already tell the images
        // apart.
        if (size == 24 && ratio == 2.0) QVERIFY(image != first.toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // A long text is cut with an ellipsis at its last allowed line; a short one is left whole.
    void elideFilterCutsAtTheLastLine_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        const QString longText = QStringLiteral("Le serveur a refusé l’opération : le bon de sortie de l’entrepôt central "
                                                "a déjà été validé par un autre utilisateur, veuillez actualiser.");
        QTest::newRow("one line, long") << 1 << longText << 1 << true;
        QTest::newRow("two lines, long") << 2 << longText << 2 << true;
        // Two lines are allowed but one is enough: the limit is a maximum, and unused lines must
        // not be reported.
        QTest::newRow("two lines, short") << 2 << QStringLiteral("同步失败") << 1 << false;
    }
    void elideFilterCutsAtTheLastLine()
    {
        QFETCH(int, maxLines);
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(text);
        ElideFilter::install(label, maxLines);
        layout->addWidget(label);
        // The stretch takes the spare height of the 200 px window. Without it the label could be
        // given that height, and the height check at the end would say nothing about the line
        // limit.
        layout->addStretch(1);
        window.resize(220, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList shown = ElideFilter::shownLines(label);
        // QCOMPARE returns from the test on a mismatch, so with the expected count of at least 1
        // the first() and last() calls below never meet an empty list.
        QCOMPARE(shown.size(), lines);
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
        // remove() edits in place, hence the copy of the const list's entry. Without its ellipsis
        // the first line must be a plain prefix of the text, so eliding may cut the end but not
        // alter the start.
        QVERIFY(text.startsWith(QString(shown.first()).remove(QChar(0x2026))));
        for (const QString &line : shown)
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
        QVERIFY(label->height() <= label->fontMetrics().lineSpacing() * maxLines + 2);
    }

    // A tag or chip in a row beside a stretch takes its whole text's width when the row has the
    // room, and otherwise ends in an ellipsis with the whole text in its tooltip: it never
    // widens the row.
    void tagsElideWhenTheRowIsShort_data()
    {
        QTest::addColumn<bool>("chip");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        for (const bool chip : {false, true}) {
            const QString kind = chip ? QStringLiteral("chip") : QStringLiteral("tag");
            // The name is built in a temporary string that lives until the end of the statement;
            // newRow copies it, so the row keeps a valid tag.
            QTest::newRow(qPrintable(kind + QStringLiteral(", wide row"))) << chip << 1200 << false;
            QTest::newRow(qPrintable(kind + QStringLiteral(", narrow row"))) << chip << 240 << true;
        }
    }
    void tagsElideWhenTheRowIsShort()
    {
        QFETCH(bool, chip);
        QFETCH(int, width);
        QFETCH(bool, cut);
        const QString value = QStringLiteral("老颚破（北山一号采坑东侧边坡临时排水与加固作业区 North Pit East Slope）");
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        QLabel *label = nullptr;
        QWidget *item = nullptr;
        if (chip) {
            auto *c = new Chip(value, nullptr, true);
            c->elideWhenShort();
            // Two pointers are kept because they differ for a chip: item is what the row places,
            // so its geometry is in window coordinates, while label carries the text and the
            // tooltip. For a tag both are the same widget.
            label = c->label();
            item = c;
        } else {
            label = new QLabel(value);
            label->setStyleSheet(QStringLiteral("background: #E8F3FF; border-radius: 9px; padding: 3px 9px;"));
            ElideFilter::installOnTag(label);
            item = label;
        }
        row->addWidget(item);
        row->addWidget(new QLabel(QStringLiteral("BM-01")));
        row->addStretch(1);
        window.resize(width, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A top-level layout enforces its minimum size on the window. If the long text counted
        // towards that minimum, the resize to 240 would be pushed wider and the narrow rows would
        // test nothing.
        QVERIFY(window.minimumSizeHint().width() < 240);
        // The window system may apply the size later, so this polls with the event loop running
        // instead of comparing once.
        QTRY_COMPARE(window.width(), width);
        // The items are placed by the layout that the resize posts.
        QTRY_VERIFY(item->geometry().right() < width);
        // repaint() paints at once, whereas update() would only queue it, so the lines read next
        // belong to the settled width. value(0) turns an empty list into an empty string, which
        // then fails the comparison with the text.
        label->repaint();
        const QString shown = ElideFilter::shownLines(label).value(0);
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        // Catches what the ellipsis check alone would miss: text shortened without an ellipsis in
        // a wide row.
        QCOMPARE(shown == value, !cut);
        QCOMPARE(label->toolTip(), cut ? value : QString());
    }

    void chipTogglesItsSelection()
    {
        Chip chip(QStringLiteral("待审批"));
        chip.show();
        QSignalSpy toggled(&chip, &Chip::toggled);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QVERIFY(chip.isChecked());
        QTest::keyClick(&chip, Qt::Key_Space);
        QVERIFY(!chip.isChecked());
        // The click turns the chip on and Space turns it off again. Both directions must be
        // announced, through the mouse as well as the keyboard.
        QCOMPARE(toggled.count(), 2);
    }
};

// Supplies main(), which creates the application object before the test class runs; widgets and
// fonts cannot be used without it. The .moc include below is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
