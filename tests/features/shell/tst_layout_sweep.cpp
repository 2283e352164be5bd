// Every page and dialog a user reaches from the home page, the rail and the account menu, with
// the development backend's sample data made long (names, titles and notes as people enter them),
// at laptop and narrow window sizes in Chinese, English and French: nothing is cut, clipped,
// wider than its pane or out of reach, and a dialog opens at its top.
#include "features/shell/layout_faults.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/fleet/driver_terminal_page.h"
#include "features/shell/layout_walk.h"
#include "features/workforce/human_resources_page.h"

#include "widgets/elide_filter.h"
#include "widgets/slide_confirm_action.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QDir>
#include <QMutex>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The faults once the screen's data has arrived and the layout passes it posted have run.
QStringList lastingFaults(QWidget *root)
{
    if (!awaitData(root)) return {neverArrived()};
    if (!root->isVisible()) return {};
    return layoutFaults(root) + roomFaults(root) + markFaults(root);
}

QString joined(const QStringList &faults)
{
    return faults.mid(0, 24).join(QStringLiteral("\n  "));
}

const QSize kLaptop(1366, 690);
const QSize kNarrow(600, 620);
const QSize kLarge(1400, 900);
const QStringList kLanguages{QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr")};
// The sample equipment with aliases, a model and a manufacturer.
constexpr qint64 kLongEquipmentId = 1000;

// Texts as people enter them: long names and titles, with words of other languages.
void lengthen(Json &value)
{
    static const QSet<QString> names{
        "name",          "displayName",  "userName",      "applicantName", "creatorName",   "authorName",
        "siteName",      "orgUnitName",  "teamName",      "warehouseName", "supplierName",  "unitName",
        "materialName",  "equipmentName", "locationName", "driverName",    "assigneeName",  "requesterName",
        "primaryOrgUnitName", "roleName", "permissionName", "publisherName", "fieldName",    "scopeName",
        "templateName",  "formName",     "title",         "companyName",   "peerName",      "workshop",
        "originName",    "destinationName", "aliasName",  "model",         "manufacturer",  "vehicleModel"};
    static const QSet<QString> sentences{"description", "content", "reason", "note", "remark", "remarks", "comment"};
    // Figures as a busy site reaches them: long numbers in every language.
    static const QSet<QString> figures{"totalQuantity", "totalIncome", "totalHours", "monthHours", "todayHours"};
    if (value.is_array()) {
        for (Json &item : value) lengthen(item);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it->is_number() && figures.contains(QString::fromStdString(it.key()))) {
            // The kind of number stays: an integer is read as one.
            if (it->is_number_float()) *it = it->get<double>() + 8765432.5;
            else *it = it->get<qint64>() + 98765432;
            continue;
        }
        if (!it->is_string()) {
            lengthen(*it);
            continue;
        }
        const QString key = QString::fromStdString(it.key());
        const std::string text = it->get<std::string>();
        if (text.empty()) continue;
        if (names.contains(key)) *it = text + "（北山一号采坑东侧边坡临时排水与加固作业区 North Pit East Slope）";
        else if (sentences.contains(key))
            *it = text + "。现场复核：一号球磨机主电机轴承温度持续偏高并伴随异常振动，已通知 Kwame Mensah 与 "
                         "Pierre-Étienne Dubois 到场确认，需要停机检查润滑系统和联轴器对中情况。";
    }
}

// The Chinese of the business data the backend sent (names, titles, notes as people entered
// them, lengthened): stretches of ideographs, gathered as the replies go out.
struct DataHan {
    QMutex mutex;
    QSet<QString> runs;
    QString all; // every run, one per line
};
DataHan &dataHan()
{
    static DataHan d;
    return d;
}

bool isHan(QChar c)
{
    return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF;
}

QStringList hanRuns(const QString &text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size();) {
        if (!isHan(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && isHan(text.at(j))) ++j;
        out.append(text.mid(i, j - i));
        i = j;
    }
    return out;
}

void gatherData(const Json &value)
{
    if (value.is_array() || value.is_object()) {
        for (const Json &item : value) gatherData(item);
        return;
    }
    if (!value.is_string()) return;
    const QStringList runs = hanRuns(QString::fromStdString(value.get<std::string>()));
    if (runs.isEmpty()) return;
    DataHan &d = dataHan();
    const QMutexLocker lock(&d.mutex);
    for (const QString &run : runs)
        if (!d.runs.contains(run)) {
            d.runs.insert(run);
            d.all += run + u'\n';
        }
}

// A stretch of ideographs that is not part of the business data the backend sent.
bool interfaceHan(const QString &run)
{
    // The language selector names each language in its own words.
    static const QStringList ownNames{QStringLiteral("简体中文"), QStringLiteral("中文")};
    if (ownNames.contains(run)) return false;
    DataHan &d = dataHan();
    const QMutexLocker lock(&d.mutex);
    return !d.runs.contains(run) && !d.all.contains(run);
}

// The texts an item view paints or tells for what is in view: the display text and tool tip of
// every cell that lies in its viewport (the rows of expanded tree branches included), and a
// header's section titles in view.
QStringList viewTexts(const QAbstractItemView *view)
{
    QStringList out;
    const QAbstractItemModel *model = view->model();
    if (!model) return out;
    const QRect room = view->viewport()->rect();
    if (auto *header = qobject_cast<const QHeaderView *>(view)) {
        const int extent = header->orientation() == Qt::Horizontal ? room.width() : room.height();
        for (int s = 0; s < header->count(); ++s) {
            const int at = header->sectionViewportPosition(s);
            if (header->isSectionHidden(s) || at + header->sectionSize(s) <= 0 || at >= extent) continue;
            out << model->headerData(s, header->orientation(), Qt::DisplayRole).toString()
                << model->headerData(s, header->orientation(), Qt::ToolTipRole).toString();
        }
        return out;
    }
    const auto *tree = qobject_cast<const QTreeView *>(view);
    QList<QModelIndex> parents{view->rootIndex()};
    int budget = 20000; // cells looked at, for the very long lists
    while (!parents.isEmpty() && budget > 0) {
        const QModelIndex parent = parents.takeFirst();
        const int rows = model->rowCount(parent);
        const int columns = model->columnCount(parent);
        for (int r = 0; r < rows && budget > 0; ++r) {
            for (int c = 0; c < columns && budget > 0; ++c, --budget) {
                const QModelIndex index = model->index(r, c, parent);
                if (!view->visualRect(index).intersects(room)) continue;
                out << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString();
            }
            const QModelIndex first = model->index(r, 0, parent);
            if (tree && tree->isExpanded(first) && model->hasChildren(first)) parents << first;
        }
    }
    return out;
}

// What a screen in English or French shows that is not in its language, and what it shows cut:
// an interface text still in Chinese (any shown text, item views' cells in view included, whose
// ideographs are not business data),
// the slide control's key hint cut when it has the keyboard focus, a tile title that ends with
// an ellipsis instead of taking a second line.
QStringList languageFaults(QWidget *root, const QString &language)
{
    QStringList faults;
    const bool spaced = language != QLatin1String("zh");
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root)) continue;
        QStringList shown;
        if (auto *label = qobject_cast<QLabel *>(w)) shown << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w)) shown << button->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w)) shown << combo->currentText();
        else if (auto *view = qobject_cast<QAbstractItemView *>(w); view && spaced) shown << viewTexts(view);
        shown << w->toolTip() << w->accessibleName() << w->windowTitle();
        if (spaced)
            for (const QString &text : std::as_const(shown))
                for (const QString &run : hanRuns(text))
                    if (interfaceHan(run)) {
                        faults << QStringLiteral("Chinese interface text \"%1\": ").arg(run) + describe(w);
                        break;
                    }
        if (auto *label = qobject_cast<QLabel *>(w); label && label->findChild<ElideFilter *>(QString(), Qt::FindDirectChildrenOnly)) {
            static const QStringList tileTitles{QStringLiteral("warehouseModuleTitle"), QStringLiteral("homeOperationTitle"),
                                                QStringLiteral("warehouseMetricTitle")};
            const QStringList lines = ElideFilter::shownLines(label);
            if (tileTitles.contains(label->objectName()) && !lines.isEmpty() && lines.constLast().endsWith(QChar(0x2026)))
                faults << QStringLiteral("tile title elided: ") + describe(label);
        }
    }
    // The slide control as the keyboard reaches it: its key hint is shown whole.
    for (SlideConfirmAction *slide : root->findChildren<SlideConfirmAction *>()) {
        if (!slide->isVisibleTo(root)) continue;
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(slide, &in);
        Text *hint = slide->textLabel();
        const int needed = hint->fontMetrics().horizontalAdvance(hint->text());
        if (needed > hint->contentsRect().width() + 1)
            faults << QStringLiteral("key hint clipped (%1 of %2 px): ").arg(needed).arg(hint->contentsRect().width()) + describe(hint);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(slide, &out);
    }
    return faults;
}

} // namespace

class TestLayoutSweep : public QObject {
    Q_OBJECT

    std::unique_ptr<LayoutSweepFixture> f;
    std::unique_ptr<LayoutWalk> m_walk;
    QList<WalkRoute> m_routes;
    QSize m_size{1366, 690};
    QString m_language = QStringLiteral("zh");

    // Shows a start of the walk at the size and language: a module's pane, the detail pane of a
    // module that fills it, or the account menu.
    WalkSurface openStart(const QString &start)
    {
        const auto shown = [this] {
            QList<ModalBarrier *> out;
            for (ModalBarrier *barrier : f->window->findChildren<ModalBarrier *>())
                if (barrier->isVisible() && !barrier->isClosing()) out << barrier;
            return out;
        };
        for (ModalBarrier *barrier : shown()) barrier->closeBarrier();
        (void)waitWhileMoving([&] { return shown().isEmpty(); });
        return openWalkStart(*f, start, m_size, m_language);
    }

    // The screens open along the last route, its start first: a route that goes on from one of
    // them goes on from there instead of from its start.
    struct Opened {
        WalkRoute route;
        WalkSurface surface;
    };
    QList<Opened> m_opened;

    static bool sameSteps(const QList<WalkStep> &a, const QList<WalkStep> &b)
    {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].kind != b[i].kind || a[i].key != b[i].key || a[i].ordinal != b[i].ordinal || a[i].index != b[i].index)
                return false;
        return true;
    }

    static bool isView(const Opened &o)
    {
        return !o.route.steps.isEmpty() && (o.route.steps.last().kind == WalkStep::Kind::Toggle
                                            || o.route.steps.last().kind == WalkStep::Kind::Tab);
    }

    // Opens a route, from the deepest screen already open on its way.
    WalkSurface reach(const WalkRoute &r, QString *why)
    {
        qsizetype keep = -1;
        for (qsizetype i = 0; i < m_opened.size(); ++i) {
            const WalkRoute &o = m_opened[i].route;
            if (o.start != r.start || o.steps.size() > r.steps.size()
                || !sameSteps(r.steps.mid(0, o.steps.size()), o.steps))
                break;
            // A dialog answers the place it was opened from, which a change of the language may
            // have rebuilt: it opens anew.
            if (m_opened[i].surface.barrier) break;
            keep = i;
        }
        // A view (a toggled screen) cannot be closed: the screen it was shown on goes with it.
        for (qsizetype j = keep + 1; j < m_opened.size(); ++j)
            if (isView(m_opened[j])) keep = std::min(keep, j - 2);
        for (qsizetype j = m_opened.size() - 1; j > keep; --j)
            if (!isView(m_opened[j])) walk::close(m_opened[j].surface);
        m_opened.resize(std::max<qsizetype>(keep + 1, 0));
        if (m_opened.isEmpty() || !walk::onTop(f->window.get(), m_opened.last().surface)
            || !LayoutWalk::settle(m_opened.last().surface.root)) {
            m_opened.clear();
            WalkRoute start{r.start, {}, r.start, false};
            const WalkSurface first = openStart(r.start);
            if (!first.root) return {};
            m_opened.append({start, first});
        }
        for (qsizetype i = m_opened.last().route.steps.size(); i < r.steps.size(); ++i) {
            const WalkSurface next = m_walk->advance(m_opened.last().surface, r.steps[i], why);
            if (!next.root) {
                m_opened.clear();
                return {};
            }
            WalkRoute part = r;
            part.steps = r.steps.mid(0, i + 1);
            m_opened.append({part, next});
        }
        LayoutWalk::settle(m_opened.last().surface.root);
        return m_opened.last().surface;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScreenshotDir().prepare(true);
        f = std::make_unique<LayoutSweepFixture>();
        f->dev->backend.setJsonReplyFilter([](Json &value) {
            lengthen(value);
            gatherData(value);
        });
        refuseWritesDuringWalk(*f);
        m_walk = std::make_unique<LayoutWalk>(*f, [this](const QString &start) { return openStart(start); });
    }

    // A screen whose data never comes fails its own row, saying what was still under way.
    void init() { forgetLastWait(); }

    // The check reads an item view as it is painted: cells in view, the rows of an expanded
    // branch, tool tips and header titles; not a collapsed branch nor rows scrolled away.
    void itemViewTextsInView()
    {
        QStandardItemModel model;
        model.setHorizontalHeaderLabels({QStringLiteral("表头")});
        auto *open = new QStandardItem(QStringLiteral("展开行"));
        open->appendRow(new QStandardItem(QStringLiteral("子行")));
        auto *shut = new QStandardItem(QStringLiteral("收起行"));
        shut->appendRow(new QStandardItem(QStringLiteral("藏起")));
        auto *tipped = new QStandardItem(QStringLiteral("提示行"));
        tipped->setToolTip(QStringLiteral("提示"));
        model.appendRow(open);
        model.appendRow(shut);
        model.appendRow(tipped);
        for (int i = 0; i < 200; ++i) model.appendRow(new QStandardItem(i == 199 ? QStringLiteral("最后") : QStringLiteral("x")));
        QTreeView view;
        view.setModel(&model);
        view.expand(model.index(0, 0));
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QStringList cells = viewTexts(&view);
        const QStringList header = viewTexts(view.header());
        for (const QString &shown : {QStringLiteral("展开行"), QStringLiteral("子行"), QStringLiteral("收起行"), QStringLiteral("提示")})
            QVERIFY2(cells.contains(shown), qPrintable(shown));
        for (const QString &hidden : {QStringLiteral("藏起"), QStringLiteral("最后")}) QVERIFY2(!cells.contains(hidden), qPrintable(hidden));
        QVERIFY(header.contains(QStringLiteral("表头")));
    }

    void cleanupTestCase()
    {
        m_walk.reset();
        f.reset();
    }

    // Each page and dialog at each size, in every language; the routes come from one walk at
    // the laptop size in Chinese. In the desktop layout a screen opens at the laptop size and is
    // widened to the larger size; in the narrow window it opens anew; the language changes
    // under it each time. The rows of one layout come together: the window switches layout twice.
    void reachable_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<bool>("narrow");
        if (m_routes.isEmpty()) {
            // The walk waits for every screen it finds.
            forgetLastWait();
            m_size = kLaptop;
            m_language = QStringLiteral("zh");
            m_routes = m_walk->discover({QStringLiteral("module:HOME"), QStringLiteral("module:EQUIPMENT"),
                                         QStringLiteral("module:WAREHOUSE"), QStringLiteral("module:PROCUREMENT"),
                                         QStringLiteral("module:REPORT"), QStringLiteral("module:LOGISTICS"),
                                         QStringLiteral("detail:REPORT"), QStringLiteral("detail:LOGISTICS"),
                                         QStringLiteral("accountMenu")},
                                        8);
        }
        // The walk itself: a wait that gave up may have left screens out.
        QTest::newRow("route discovery") << -1 << false;
        for (const bool narrow : {false, true})
            for (int i = 0; i < m_routes.size(); ++i)
                QTest::newRow(qPrintable(m_routes[i].name + (narrow ? QStringLiteral(" · 600x620")
                                                                    : QStringLiteral(" · desktop"))))
                    << i << narrow;
    }
    void reachable()
    {
        QFETCH(int, route);
        QFETCH(bool, narrow);
        if (route < 0) {
            QVERIFY2(m_walk->discoveryFaults().isEmpty(),
                     qPrintable(m_walk->discoveryFaults().join(QStringLiteral("\n  "))));
            return;
        }
        const WalkRoute &r = m_routes.at(route);
        QStringList faults;
        // The faults of the screen in each language, starting with `first`.
        const auto check = [&](const WalkSurface &surface, const QSize &size, int first) {
            const QString at = QStringLiteral(" %1x%2: ").arg(size.width()).arg(size.height());
            for (int i = 0; i < kLanguages.size(); ++i) {
                const QString language = kLanguages.at((first + i) % kLanguages.size());
                if (i > 0) test::awaitTask(f->client->locale->setLanguage(language));
                if (!surface.root) {
                    faults << language + at + QStringLiteral("closed when the language changed");
                    return;
                }
                for (const QString &fault : lastingFaults(surface.root)) faults << language + at + fault;
                if (surface.root && surface.root->isVisible())
                    for (const QString &fault : languageFaults(surface.root, language)) faults << language + at + fault;
                // A screen whose data never came is not measured again.
                if (!neverArrived().isEmpty()) return;
                // A screen that asks for more room than the window has (a long name, the longer
                // words of a language) widens the window, which then no longer takes the size.
                if (const QString held = resizeWindow(f->window.get(), size); !held.isEmpty()) {
                    faults << language + at + held;
                    return;
                }
            }
        };
        // The window in the row's first size and the language it shows; the screens on the way
        // stay open from the row before when they are the same.
        m_size = narrow ? kNarrow : kLaptop;
        if (f->window->size() != m_size) {
            if ((f->window->width() < AppShell::DesktopMinWidth) != narrow) m_opened.clear();
            const QString held = resizeWindow(f->window.get(), m_size);
            QVERIFY2(held.isEmpty(), qPrintable(held));
        }
        m_language = f->client->locale->languageCode();
        const int first = std::max<int>(0, int(kLanguages.indexOf(m_language)));
        QString why;
        const WalkSurface surface = reach(r, &why);
        QVERIFY2(neverArrived().isEmpty(), qPrintable(neverArrived() + QStringLiteral(" (") + r.start
                                                      + QStringLiteral(" > ") + r.path() + QLatin1Char(')')));
        // The rail's modules that the narrow layout does not have.
        if (!surface.root && narrow && why.isEmpty()) QSKIP("not in the narrow layout");
        QVERIFY2(surface.root, qPrintable(QStringLiteral("did not open: ") + why + QStringLiteral(" (") + r.start
                                          + QStringLiteral(" > ") + r.path() + QLatin1Char(')')));
        // A dialog opens at its top (its own scroll areas and the one its barrier holds it in).
        if (surface.barrier)
            for (QScrollArea *area : surface.barrier->findChildren<QScrollArea *>())
                if (area->isVisible() && area->verticalScrollBar()->value() > 0)
                    faults << QStringLiteral("opens scrolled: ") + describe(area);
        if (narrow) {
            check(surface, kNarrow, first);
        } else {
            check(surface, kLaptop, first);
            const QString held = resizeWindow(f->window.get(), kLarge);
            QVERIFY2(held.isEmpty(), qPrintable(held));
            check(surface, kLarge, (first + 2) % kLanguages.size());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    // The pages whose data has tags, chips, quick figures and identity lines, opened directly
    // with the long sample data (a long model, manufacturer, location and alias; large
    // figures): each fits at each size in each language. TAVIK_SCREENSHOT_DIR keeps a picture.
    void longData_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        for (const QString &page : {QStringLiteral("equipmentDetail"), QStringLiteral("driverTerminal"),
                                   QStringLiteral("humanResources")})
            for (const QSize size : {kLaptop, kNarrow})
                for (const QString &language : kLanguages)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3 %4").arg(page).arg(size.width()).arg(size.height()).arg(language)))
                        << page << size << language;
    }
    void longData()
    {
        QFETCH(QString, page);
        QFETCH(QSize, size);
        QFETCH(QString, language);
        m_opened.clear();
        QVERIFY2(f->showShell(size, language, QStringLiteral("HOME")), "the window does not take the size");
        QWidget *shown = nullptr;
        if (page == QLatin1String("equipmentDetail"))
            shown = new EquipmentDetailPage(kLongEquipmentId, f->client->session.get(), f->client->api.get());
        else if (page == QLatin1String("driverTerminal"))
            shown = new DriverTerminalPage(f->client->api.get(), f->client->session.get());
        else
            shown = new HumanResourcesPage(f->client->api.get(), f->client->session.get());
        const QPointer<QWidget> guard(shown);
        QVERIFY2(f->openDetail(shown), qPrintable(neverArrived()));
        QStringList faults = lastingFaults(shown);
        if (guard) faults += languageFaults(shown, language);
        if (const ScreenshotDir pictures; guard)
            pictures.save(f->window.get(), QStringLiteral("%1_%2x%3_%4.png").arg(page).arg(size.width()).arg(size.height()).arg(language));
        if (guard) walk::close({guard, {}, {}});
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    // The data center's grid (its Excel mode, which the walk does not switch to) beside its
    // navigation, at the laptop size in each language: its header, painted rows and cells read
    // in the language but for the backend's data, and fit.
    void dataCenterGrid_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : kLanguages) QTest::newRow(qPrintable(language)) << language;
    }
    void dataCenterGrid()
    {
        QFETCH(QString, language);
        m_opened.clear();
        QVERIFY2(f->showShell(kLaptop, language, QStringLiteral("HOME")), "the window does not take the size");
        DesktopAppShell *desktop = f->shell->desktopShell();
        QVERIFY(desktop);
        f->shell->selectModule(QStringLiteral("REPORT"), desktop->moduleCodes());
        desktop->dataCenterController()->setMode(DataCenterDisplayMode::excel);
        QWidget *grid = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            grid = f->window->findChild<QWidget *>(QStringLiteral("dataCenterSummaryLabel"));
            return grid && grid->isVisible();
        }, ::tavik::testing::kHangGuardMs));
        QWidget *pane = desktop->detailNavigator()->currentPage();
        QVERIFY2(pane && awaitData(pane), qPrintable(neverArrived()));
        const QStringList faults = lastingFaults(pane) + languageFaults(pane, language);
        desktop->dataCenterController()->setMode(DataCenterDisplayMode::visualization);
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    // Narrowing a wide window with a detail page open: the window takes the narrow size at once
    // and the page, now over the compact layout, fits it.
    void narrowingWithADetailPage_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : kLanguages) QTest::newRow(qPrintable(language)) << language;
    }
    void narrowingWithADetailPage()
    {
        QFETCH(QString, language);
        QVERIFY2(f->showShell(QSize(1400, 900), language, QStringLiteral("HOME")), "the window does not take the size");
        auto *hall = new TaskHallPage(f->client->session.get(), f->client->api.get());
        QVERIFY(f->openDetail(hall));
        const QString held = resizeWindow(f->window.get(), kNarrow);
        QVERIFY2(held.isEmpty(), qPrintable(held));
        QVERIFY(waitWhileMoving([&] { return hall->isVisible() && hall->width() <= kNarrow.width(); }));
        const QStringList faults = lastingFaults(hall);
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    // The alarm dialog's slide can always be reached.
    void alarmSlide_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize size : {kLaptop, kNarrow, kLarge})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }
    void alarmSlide()
    {
        QFETCH(QSize, size);
        QVERIFY2(f->showShell(size, QStringLiteral("fr"), QStringLiteral("HOME")), "the window does not take the size");
        QWidget *dialog = f->openAlarmDialog();
        QVERIFY(dialog);
        QWidget *window = dialog->window();
        auto *slide = dialog->findChild<QWidget *>(QStringLiteral("raiseSlide"));
        QVERIFY(slide);
        for (QWidget *p = slide->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) area->ensureWidgetVisible(slide, 0, 0);
        QVERIFY(waitWhileMoving([&] {
            return slide->isVisible() && window->rect().contains(QRect(slide->mapTo(window, QPoint(0, 0)), slide->size()));
        }));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitWhileMoving([&] { return !window->findChild<QWidget *>(QStringLiteral("raiseAlarmDialog")) || !dialog->isVisible(); }));
    }
};

QTEST_MAIN(TestLayoutSweep)
#include "tst_layout_sweep.moc"
