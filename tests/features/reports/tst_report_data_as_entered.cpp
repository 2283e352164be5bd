#include "reports_fixture.h"

#include "core/async/async.h"

#include <QAbstractButton>
#include <QLabel>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Every text the page shows: visible labels, button texts and window titles.
QStringList visibleTexts(const QWidget *root)
{
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible()) out << label->text();
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible()) out << button->text();
    for (const QWidget *w : root->findChildren<QWidget *>())
        if (w->isVisible() && !w->windowTitle().isEmpty()) out << w->windowTitle();
    return out;
}

// The data texts that no visible text holds intact.
QStringList changed(const QWidget *root, const QStringList &data)
{
    const QString all = visibleTexts(root).join(QLatin1Char('\n'));
    QStringList out;
    for (const QString &d : data)
        if (!all.contains(d)) out << d;
    return out;
}

} // namespace

// Names, reasons and notes that hold words of the catalog ("重新提交", "主管", "日报", "周报",
// "班报") are shown as entered whatever the display language; only the interface words around
// them are translated.
class TestReportDataAsEntered : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detailPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("French") << "fr";
    }
    void detailPage()
    {
        QFETCH(QString, language);
        ReportsFixture f;
        test::awaitTask(f.locale->setLanguage(language));
        const qint64 id = f.reports.addReport(1, QStringLiteral("RETURNED"), 4);
        const QString generator = QStringLiteral("数据中心主管");
        const QString submitter = QStringLiteral("选矿日报员");
        const QString reason = QStringLiteral("品位数据缺失，请补录后重新提交");
        const QString note = QStringLiteral("各车间班报求和");
        f.reports.setEnteredData(id, Json{{"generatedByName", toStd(generator)}, {"submittedByName", toStd(submitter)}},
                                 reason, note);
        f.signIn(QStringLiteral("checker"));
        ReportDetailPage *page = f.openDetail(id);
        QTRY_VERIFY(page->detail().has_value());
        QTRY_VERIFY(f.find(QStringLiteral("reportReturnText")));

        const QStringList data{QStringLiteral("生产周报"), generator, submitter, reason, note};
        QCOMPARE(changed(f.window.get(), data), QStringList());
    }
};

QTEST_MAIN(TestReportDataAsEntered)
#include "tst_report_data_as_entered.moc"
