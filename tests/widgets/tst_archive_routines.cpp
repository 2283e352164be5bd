/*
 * Checks the text and lookup functions of the archive without any widget: numbers, times, status
 * and priority labels, type words and glyphs, label payloads and the word search over materials.
 * Most tests are tables that give an input and the exact output. The search tests share one small
 * list of materials, whose fields overlap just enough that each query has a definite set of
 * matches. Local time is set away from UTC before the first test, since the time texts are
 * expected in local time.
 */
#include "widgets/archive_label_payloads.h"
#include "widgets/archive_labels.h"
#include "widgets/archive_text.h"
#include "widgets/archive_token_match.h"

#include <QtTest>

#include <ctime>
#include <limits>

using namespace tavik;

namespace {

// The specification and the aliases are optional because the search text has to cope with their
// absence. The unit is the same for every material and is no part of the expected search text.
MaterialSummary material(qint64 id, const QString &code, const QString &name, const QString &category,
                         const QString &type, std::optional<QString> specification = std::nullopt,
                         QStringList aliases = {})
{
    MaterialSummary m;
    m.id = id;
    m.code = code;
    m.name = name;
    m.category = category;
    m.unit = QStringLiteral("件");
    m.archiveType = type;
    m.specification = std::move(specification);
    m.aliases = std::move(aliases);
    return m;
}

// Built on the first call and shared by reference afterwards, so the tests must not depend on
// changing it. Materials 1 and 5 share the word "滤芯" and materials 1 and 2 share "液压", which lets
// a query of both words single out material 1. The ids run from 1 in list order, so an id is the
// index plus one.
const QList<MaterialSummary> &candidates()
{
    static const QList<MaterialSummary> list{
        material(1, QStringLiteral("SP-HF-01"), QStringLiteral("液压滤芯"), QStringLiteral("滤芯"),
                 QStringLiteral("SPARE_PART"), QStringLiteral("HF-6141")),
        material(2, QStringLiteral("OIL-46"), QStringLiteral("抗磨液压油"), QStringLiteral("油品"),
                 QStringLiteral("MATERIAL"), QStringLiteral("L-HM 46"), {QStringLiteral("46号油")}),
        material(3, QStringLiteral("CN-GLV"), QStringLiteral("劳保手套"), QStringLiteral("劳保"),
                 QStringLiteral("CONSUMABLE")),
        material(4, QStringLiteral("EQ-PUMP-3"), QStringLiteral("渣浆泵"), QStringLiteral("泵类"),
                 QStringLiteral("EQUIPMENT"), std::nullopt, {QStringLiteral("老三号泵")}),
        material(5, QStringLiteral("SP-FLT-02"), QStringLiteral("空气滤芯"), QStringLiteral("滤芯"),
                 QStringLiteral("SPARE_PART"), QStringLiteral("AF-25")),
    };
    return list;
}

} // namespace

// The tests share nothing but the time zone and the constant list of materials, so a table can be
// extended without touching the others.
class TestArchiveRoutines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Local time away from UTC, so that a text written in UTC is caught.
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library take over the new TZ value. Shanghai is 8 hours ahead of UTC.
        tzset();
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 8.0 << "8";
        QTest::newRow("half") << 8.5 << "8.50";
        QTest::newRow("rounded down") << 2.718 << "2.72";
        QTest::newRow("negative whole") << -4.0 << "-4";
        QTest::newRow("rounded up") << 0.666 << "0.67";
        // The sign stays on a fraction that has no whole part: -0.5 gives "-0.50".
        QTest::newRow("negative fraction") << -0.5 << "-0.50";
        QTest::newRow("zero") << 0.0 << "0";
        // Equal to zero but with the sign bit set; the text must not become "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("large whole") << 1200000.0 << "1200000";
        // The choice between the two formats is made on the value itself, not on its rounded text.
        // 2.999 is not whole, so it keeps two decimals and reads "3.00", not "3".
        QTest::newRow("near whole") << 2.999 << "3.00";
    }

    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(archiveNumberText(value), text);
    }

    void timeTexts_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("post");
        // The short post form drops the year and the leading zero of the month but keeps two
        // digits for day, hour and minute: "3-05 07:09".
        QTest::newRow("leading zeros") << QDateTime(QDate(2024, 3, 5), QTime(7, 9)) << "2024-03-05 07:09"
                                       << "3-05 07:09";
        QTest::newRow("post of 09:07") << QDateTime(QDate(2024, 3, 5), QTime(9, 7)) << "2024-03-05 09:07"
                                       << "3-05 09:07";
        // Seconds are cut off, not rounded. Rounding 23:59:59 would move the text to the next day.
        QTest::newRow("two-digit month")
            << QDateTime(QDate(2025, 11, 23), QTime(23, 59, 59)) << "2025-11-23 23:59"
            << "11-23 23:59";
        // In Shanghai this midnight is 16:00 UTC on 31 December 2025, so a text written in UTC
        // would differ even in the year.
        QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << "2026-01-01 00:00"
                                  << "1-01 00:00";
    }

    void timeTexts()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, dateTime);
        QFETCH(QString, post);
        QCOMPARE(archiveDateTimeText(time), dateTime);
        QCOMPARE(postDateTimeText(time), post);
        // The same moment given in UTC is written in local time.
        QCOMPARE(archiveDateTimeText(time.toUTC()), dateTime);
        QCOMPARE(postDateTimeText(time.toUTC()), post);
        // An invalid time gives an empty text instead of a placeholder or a made-up date.
        QCOMPARE(archiveDateTimeText(QDateTime()), QString());
    }

    void labels_data()
    {
        // One table serves two functions; the kind column decides which of them gets the code.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("running") << "status"
                                 << "RUNNING" << QStringLiteral("运行中") << "#07865f";
        QTest::newRow("stopped") << "status"
                                 << "STOPPED" << QStringLiteral("已停机") << "#e53935";
        QTest::newRow("maintenance") << "status"
                                     << "MAINTENANCE" << QStringLiteral("维修中") << "#f57c00";
        QTest::newRow("retired") << "status"
                                 << "RETIRED" << QStringLiteral("已报废") << "#607d8b";
        // Codes are compared exactly. Anything unknown keeps its own text and gets the grey
        // #607d8b, which RETIRED also has, so the text is what tells a known grey label from the
        // fallback.
        QTest::newRow("status lower case") << "status"
                                           << "running"
                                           << "running"
                                           << "#607d8b";
        // The code is not trimmed either: the leading blank makes it unknown, and the blank stays
        // in the label.
        QTest::newRow("status leading blank") << "status"
                                              << " RUNNING"
                                              << " RUNNING"
                                              << "#607d8b";
        QTest::newRow("urgent") << "priority"
                                << "URGENT" << QStringLiteral("紧急") << "#d32f2f";
        QTest::newRow("high") << "priority"
                              << "HIGH" << QStringLiteral("较急") << "#f57c00";
        QTest::newRow("normal") << "priority"
                                << "NORMAL" << QStringLiteral("普通") << "#07865f";
        QTest::newRow("low") << "priority"
                             << "LOW" << QStringLiteral("低") << "#607d8b";
        QTest::newRow("priority unknown") << "priority"
                                          << "CRITICAL"
                                          << "CRITICAL"
                                          << "#607d8b";
        QTest::newRow("priority lower case") << "priority"
                                             << "urgent"
                                             << "urgent"
                                             << "#607d8b";
    }

    void labels()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        // Any kind other than "status" is sent to the priority function, so a new kind of label
        // needs its own branch here.
        const ColouredLabel label =
            kind == QLatin1String("status") ? equipmentStatusLabel(code) : maintenancePriorityLabel(code);
        QCOMPARE(label.text, text);
        // QColor::name returns "#rrggbb" in lower case, so the colours in the table have to be
        // written that way too.
        QCOMPARE(label.colour.name(), colour);
    }

    void archiveTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("word");
        // The glyphs are stored as int, which Qt Test can hold in a column and print when a
        // comparison fails.
        QTest::addColumn<int>("listGlyph");
        QTest::addColumn<int>("relatedGlyph");
        QTest::newRow("equipment") << "EQUIPMENT" << QStringLiteral("设备") << int(ArchiveGlyph::Machine)
                                   << int(ArchiveGlyph::Machine);
        QTest::newRow("spare part") << "SPARE_PART" << QStringLiteral("备件") << int(ArchiveGlyph::Gear)
                                    << int(ArchiveGlyph::Gear);
        // This is the row where the two glyph functions differ: a flame in the list, a box among
        // related archives. It keeps them from being merged into one.
        QTest::newRow("consumable") << "CONSUMABLE" << QStringLiteral("耗材") << int(ArchiveGlyph::Flame)
                                    << int(ArchiveGlyph::Box);
        QTest::newRow("material") << "MATERIAL" << QStringLiteral("物料") << int(ArchiveGlyph::Box)
                                  << int(ArchiveGlyph::Box);
        // A type that is not matched exactly, lower case or empty, is treated as material in word
        // and glyph, unlike an unknown status, which shows its own code.
        QTest::newRow("lower case") << "equipment" << QStringLiteral("物料") << int(ArchiveGlyph::Box)
                                    << int(ArchiveGlyph::Box);
        QTest::newRow("empty") << "" << QStringLiteral("物料") << int(ArchiveGlyph::Box)
                               << int(ArchiveGlyph::Box);
    }

    void archiveTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, word);
        QFETCH(int, listGlyph);
        QFETCH(int, relatedGlyph);
        QCOMPARE(archiveTypeWord(type), word);
        QCOMPARE(int(archiveListGlyph(type)), listGlyph);
        QCOMPARE(int(relatedArchiveGlyph(type)), relatedGlyph);
    }

    void labelPayloads()
    {
        // The payload is the prefix, the kind, the id and the code, joined by colons. The code
        // comes last, so everything after the third colon belongs to it, even if it contains
        // colons itself.
        QCOMPARE(equipmentLabelPayload(12, QStringLiteral("ZXB-001")),
                 QStringLiteral("TAVIK:EQUIPMENT:12:ZXB-001"));
        QCOMPARE(materialLabelPayload(7, QStringLiteral("M-7")), QStringLiteral("TAVIK:MATERIAL:7:M-7"));
        QCOMPARE(archiveLabelPayload(7, QStringLiteral("M-7")), QStringLiteral("TAVIK:ARCHIVE:7:M-7"));
        // No escaping: a code with a colon or Chinese text stays as it is.
        QCOMPARE(archiveLabelPayload(9, QStringLiteral("A:B 滤芯")),
                 QStringLiteral("TAVIK:ARCHIVE:9:A:B 滤芯"));
        // The largest 64-bit id must be written in full, without a sign change or an exponent. An
        // empty code still leaves the colon before it, so the number of fields stays the same.
        QCOMPARE(equipmentLabelPayload(std::numeric_limits<qint64>::max(), QString()),
                 QStringLiteral("TAVIK:EQUIPMENT:9223372036854775807:"));
    }

    void tokenMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("empty query keeps all") << "" << QList<int>{1, 2, 3, 4, 5};
        // Blank, tab and the ideographic blank U+3000 all separate words. A query made of nothing
        // else has no pieces and so excludes nothing, just like the empty one.
        QTest::newRow("blanks only keep all") << QStringLiteral(" \t\u3000 ") << QList<int>{1, 2, 3, 4, 5};
        // Every piece has to occur. Material 2 has "液压" but not "滤芯" and material 5 the reverse,
        // so material 1 remains.
        QTest::newRow("two words, both needed") << QStringLiteral("液压 滤芯") << QList<int>{1};
        QTest::newRow("order of words is free") << QStringLiteral("滤芯  液压") << QList<int>{1};
        QTest::newRow("ideographic blank splits") << QStringLiteral("液压\u3000滤芯") << QList<int>{1};
        QTest::newRow("one word") << QStringLiteral("滤芯") << QList<int>{1, 5};
        // Pieces match inside a field and without regard to case: "sp-" is found in SP-HF-01 and
        // SP-FLT-02.
        QTest::newRow("code in any case") << QStringLiteral("sp-") << QList<int>{1, 5};
        QTest::newRow("specification") << QStringLiteral("l-hm") << QList<int>{2};
        QTest::newRow("alias") << QStringLiteral("老三号") << QList<int>{4};
        // No field of material 3 holds this word. It comes from its type CONSUMABLE, so the search
        // covers the translated type word and not the raw code.
        QTest::newRow("type word") << QStringLiteral("耗材") << QList<int>{3};
        QTest::newRow("category") << QStringLiteral("泵类") << QList<int>{4};
        // In material 3 the code CN-GLV is directly followed by the category "劳保" in the search
        // text. The blank between them is what keeps "glv劳保" from matching across the two.
        QTest::newRow("pieces do not join fields") << QStringLiteral("glv劳保") << QList<int>{};
        // "液压" fits materials 1 and 2 and "手套" only material 3. No material has both, so a partial
        // match must not count.
        QTest::newRow("one piece missing") << QStringLiteral("液压 手套") << QList<int>{};
    }

    void tokenMatch()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, ids);
        const ArchiveCandidateFilter filter(candidates());
        QList<int> found;
        // matching returns positions in the filter's own list, not ids, so each one is looked up
        // there. The comparison also fixes the order: matches stay in list order and are not
        // ranked.
        for (int index : filter.matching(query))
            found.append(int(filter.candidates().at(index).id));
        QCOMPARE(found, ids);
    }

    void searchTextLeavesOutAbsentParts()
    {
        const MaterialSummary m = material(4, QStringLiteral("EQ-PUMP-3"), QStringLiteral("渣浆泵"),
                                           QStringLiteral("泵类"), QStringLiteral("EQUIPMENT"), std::nullopt,
                                           {QStringLiteral("老三号泵"), QStringLiteral("3# Pump")});
        // The parts come as name, code, category, type word and aliases, separated by single
        // blanks. The missing specification leaves no double blank behind. Latin letters are in
        // lower case, "3# Pump" becoming "3# pump".
        QCOMPARE(archiveSearchText(m), QStringLiteral("渣浆泵 eq-pump-3 泵类 设备 老三号泵 3# pump"));
        // The query is put in lower case in the same way as the search text, which makes the match
        // independent of case. Blanks at the ends and the tab inside produce no empty pieces.
        QCOMPARE(archiveQueryPieces(QStringLiteral("  Pump\t3#  ")), (QStringList{"pump", "3#"}));
    }
};

// No widget or window is created here, so a QCoreApplication is enough and the tests can run
// without a display.
QTEST_GUILESS_MAIN(TestArchiveRoutines)
#include "tst_archive_routines.moc"
