/*
 * Builds either a drop-down or a segmented control from one table of languages and keeps it in
 * step with the controller. A pick goes through choose() to the controller, whose changed signal
 * comes back into sync(), which moves the control to the language in force. The constructor sets
 * just one of m_combo and m_segments, and currentCode() and sync() test m_combo to tell which one
 * to use.
 */
#include "widgets/language_selector.h"

#include "core/async/async.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/combo_items.h"
#include "widgets/labelled_button.h"
#include "widgets/segmented_button.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace tavik {

namespace {

struct LanguageChoice {
    const char *code;
    QString name;
};

const QList<LanguageChoice> &choices()
{
    // Built once, on first use. The order matters: sync() uses a position in this list as the
    // combo row, and the first entry is its fallback.
    static const QList<LanguageChoice> list = {
        {"zh", QStringLiteral("简体中文")},
        {"en", QStringLiteral("English")},
        {"fr", QStringLiteral("Français")},
    };
    return list;
}

} // namespace

LanguageSelector::LanguageSelector(LocaleController *controller, bool compact, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_compact(compact)
{
    setObjectName(QStringLiteral("languageSelector"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (compact) {
        m_combo = new QComboBox(this);
        m_combo->setObjectName(QStringLiteral("languageSelectorCombo"));
        m_combo->setFrame(false);
        // Text and arrow only: no frame or button face around the drop-down.
        m_combo->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding: 2px 4px; }"
                                              "QComboBox::drop-down { border: none; }"));
        for (const LanguageChoice &c : choices()) ComboItems::addRaw(m_combo, c.name, QString::fromLatin1(c.code));
        layout->addWidget(m_combo);
        // The activated signal comes from user picks only, so setCurrentIndex() in sync() does not
        // lead back into choose().
        connect(m_combo, &QComboBox::activated, this, [this](int index) {
            const QString code = m_combo->itemData(index).toString();
            if (!code.isEmpty()) choose(code);
        });
    } else {
        m_segments = new SegmentedButton(this);
        m_segments->setObjectName(QStringLiteral("languageSegments"));
        for (const LanguageChoice &c : choices()) {
            const QString code = QString::fromLatin1(c.code);
            m_segments->addSegment(code, c.name, true);
            m_segments->segment(code)->setObjectName(QStringLiteral("languageSegment_") + code);
        }
        layout->addWidget(m_segments);
        connect(m_segments, &SegmentedButton::selectionChanged, this, [this](const QString &code) { choose(code); });
    }
    if (controller) connect(controller, &LocaleController::changed, this, &LanguageSelector::sync);
    // Has to follow the construction of the control, which it updates without a further null
    // check.
    sync();
}

// Reads the control rather than the controller, so a fresh combo pick can show here before the
// controller reports it.
QString LanguageSelector::currentCode() const
{
    if (m_combo) return m_combo->currentData().toString();
    return m_segments->selected();
}

void LanguageSelector::sync()
{
    const QString code = m_controller ? m_controller->languageCode() : QStringLiteral("zh");
    // A code missing from the list keeps index 0: "fr" gives 2, while "de" would show the "zh"
    // entry.
    qsizetype index = 0;
    for (qsizetype i = 0; i < choices().size(); ++i) {
        if (code == QLatin1String(choices().at(i).code)) index = i;
    }
    if (m_combo) {
        m_combo->setCurrentIndex(int(index));
    } else {
        m_segments->setSelected(QString::fromLatin1(choices().at(index).code));
    }
}

void LanguageSelector::choose(const QString &code)
{
    // The QPointer is also null once the controller has been destroyed; a pick then changes
    // nothing beyond the control.
    if (!m_controller) return;
    // Not awaited: the controller notifies once the choice is stored; a failed write leaves the
    // language in force for this run, which is all the selector can offer.
    startDetached(m_controller->setLanguage(code));
}

} // namespace tavik
