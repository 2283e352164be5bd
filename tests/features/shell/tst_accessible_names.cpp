// Every page and dialog the layout sweep reaches, as a screen reader hears it. Each screen is opened
// in Chinese with every text of its lists drawn once (a tile scrolled out of view included), then
// the display language is switched in place to English and to French. In each of them:
//   - every control Tab stops on has a name (more than a symbol), and so has the dialog;
//   - no name given to a widget, tooltip or description holds an interface text still in Chinese
//     (a text of the catalog): what is shown on demand follows the switch whether it was drawn
//     again or not.
// Business data (names, codes, titles entered by people) stays as entered in every language.
//
// TAVIK_SWEEP_STARTS (starts separated by commas) walks part of the starts, so that the screens
// can be split over several programs run side by side; every start by default.
#include "features/shell/layout_walk.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/raw_text.h"
#include "widgets/pickers/mixed_text.h"

#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QSize kLaptop(1366, 690);

bool hasHan(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

QString spoken(QWidget *w, QAccessible::Text kind)
{
    // A drop-down's reader says its current entry as its name on Linux and its accessible name
    // on Windows, where the client runs: the latter is checked.
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && kind == QAccessible::Name) return combo->accessibleName().trimmed();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w);
    return reader ? reader->text(kind).trimmed() : QString();
}

// The parts of a text that could each be an interface text: the whole, its pieces between
// separators, its runs of Chinese characters.
QStringList pieces(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s·—:：,，、()（）/|\\-*]+"));
    static const QRegularExpression runs(QStringLiteral("\\p{Han}+"));
    QStringList out{text.trimmed()};
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) out << piece;
    for (auto it = runs.globalMatch(text); it.hasNext();) out << it.next().captured();
    out.removeDuplicates();
    return out;
}

// The business data a screen shows as entered: the texts of its data labels and data pieces (a
// part of one, such as a status word in a record's summary, is data too).
QSet<QString> dataTexts(QWidget *root)
{
    QSet<QString> out;
    // Every label that does not translate its text (a data label, a plain label).
    for (const QLabel *label : root->findChildren<const QLabel *>())
        if (!qobject_cast<const Text *>(label) && !qobject_cast<const MixedText *>(label)) out.insert(label->text().trimmed());
    for (const MixedText *mixed : root->findChildren<const MixedText *>())
        for (const MixedText::Piece &piece : mixed->pieces())
            if (!piece.translated) out.insert(piece.text.trimmed());
    return out;
}

// The interface text in Chinese that `text` still holds in `locale`, or nothing.
QString chineseInterfaceText(const QString &text, const QLocale &locale, const QSet<QString> &data)
{
    if (!hasHan(text)) return {};
    const auto isData = [&](const QString &piece) {
        return std::any_of(data.cbegin(), data.cend(), [&](const QString &d) { return d.contains(piece); });
    };
    // A text that holds data (a name in a sentence) is judged by its other parts.
    static const QRegularExpression runs(QStringLiteral("\\p{Han}+"));
    bool holdsData = false;
    for (auto it = runs.globalMatch(text); it.hasNext();)
        if (isData(it.next().captured())) holdsData = true;
    for (const QString &piece : pieces(text)) {
        if (!hasHan(piece) || isData(piece) || (holdsData && piece == text.trimmed())) continue;
        if (TranslationRuntime::translate(piece, locale) != piece) return piece;
    }
    return {};
}

// Draws every list of the screen whole, as a user scrolling through it would have: each text
// that cuts itself has set its tooltip.
void drawWhole(QWidget *root)
{
    for (QScrollArea *area : root->findChildren<QScrollArea *>())
        if (area->isVisible() && area->widget()) (void)area->widget()->grab();
}

} // namespace

class TestAccessibleNames : public QObject {
    Q_OBJECT

    std::unique_ptr<LayoutSweepFixture> f;
    std::unique_ptr<LayoutWalk> m_walk;
    QList<WalkRoute> m_routes;
    QStringList m_starts;

    WalkSurface openStart(const QString &start)
    {
        const auto shown = [this] {
            QList<ModalBarrier *> out;
            for (ModalBarrier *barrier : f->window->findChildren<ModalBarrier *>())
                if (barrier->isVisible() && !barrier->isClosing()) out << barrier;
            return out;
        };
        for (ModalBarrier *barrier : shown()) barrier->closeBarrier();
        for (WindowOverlay *overlay : f->window->findChildren<WindowOverlay *>())
            if (overlay->isVisible()) overlay->dismiss();
        (void)waitWhileMoving([&] { return shown().isEmpty(); });
        return openWalkStart(*f, start, kLaptop, QStringLiteral("zh"));
    }

    // The faults of a screen in the language shown now.
    QStringList faults(const WalkSurface &screen, const QString &language)
    {
        QStringList out;
        QWidget *root = screen.root;
        const QLocale locale(language);
        const QSet<QString> data = dataTexts(root);
        const auto note = [&](const QString &fault) {
            const QString line = language + QStringLiteral(": ") + fault;
            if (!out.contains(line)) out << line;
        };
        if (screen.barrier && spoken(root, QAccessible::Name).isEmpty())
            note(QStringLiteral("the dialog has no name: ") + walk::keyOf(root));
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : widgets) {
            if (!w->isVisible()) continue;
            // A page opened beside the screen (the detail pane beside a module) is a screen of its own.
            if (Navigator::of(w) != Navigator::of(root) && !screen.barrier) continue;
            const bool stop = w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !walk::insideControl(w, root);
            const QString name = spoken(w, QAccessible::Name);
            if (stop && name.isEmpty()) note(QStringLiteral("no name: ") + walk::keyOf(w));
            // "+" or "⋮" tells nothing of what the control does.
            if (stop && !name.isEmpty() && std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
                note(QStringLiteral("named only by a symbol: ") + walk::keyOf(w));
            // The names given to widgets (a name made of the texts a control shows is as translated as
            // those texts, which the translation sweeps check).
            const QList<std::pair<QString, QString>> shown{{QStringLiteral("name"), w->accessibleName()},
                                                           {QStringLiteral("tooltip"), w->toolTip()},
                                                           {QStringLiteral("description"), w->accessibleDescription()}};
            for (const auto &[kind, text] : shown)
                if (const QString chinese = chineseInterfaceText(text, locale, data); !chinese.isEmpty())
                    note(QStringLiteral("%1 in Chinese (%2): %3").arg(kind, chinese, walk::keyOf(w)));
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScreenshotDir().prepare(true);
        QString unknown;
        m_starts = splitWalkStarts(&unknown);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown));
        f = std::make_unique<LayoutSweepFixture>();
        refuseWritesDuringWalk(*f);
        m_walk = std::make_unique<LayoutWalk>(*f, [this](const QString &start) { return openStart(start); });
    }

    void init() { forgetLastWait(); }

    void cleanupTestCase()
    {
        m_walk.reset();
        f.reset();
    }

    // Each screen the layout sweep finds from these starts; the first row is the walk itself: a
    // wait that gave up may have left screens out.
    void names_data()
    {
        addSplitWalkRows(*m_walk, m_starts, m_routes);
    }
    void names()
    {
        QFETCH(int, route);
        if (route < 0) {
            QVERIFY2(m_walk->discoveryFaults().isEmpty(), qPrintable(m_walk->discoveryFaults().join(QStringLiteral("\n  "))));
            return;
        }
        const WalkRoute &r = m_routes.at(route);
        QString fault;
        WalkSurface screen = openSplitWalkRow(*m_walk, r, &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        drawWhole(screen.root);
        QStringList found;
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr")}) {
            test::awaitTask(f->client->locale->setLanguage(language));
            // Texts that follow the language on the next turn of the event loop have done so.
            QCoreApplication::processEvents();
            QVERIFY2(screen.isOpen(), qPrintable(language + QStringLiteral(": the screen closed on the switch")));
            found << faults(screen, language);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.mid(0, 30).join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
