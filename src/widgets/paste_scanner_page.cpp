/*
 * Builds a dark page of three parts, an app bar, a centred message and an input panel, and hands
 * back the text entered in it. The button and the Enter key both lead to confirm, which trims the
 * text, emits it and then pops the page with the same value. The colours are set through style
 * sheets that select by object name, so each name set here has to match the one in its rule.
 */
#include "widgets/paste_scanner_page.h"

#include "l10n/ui/input_decoration.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Stored with an alpha byte, which the masks below remove: 0xFF0E1B2B is written into the style
// sheet as 0e1b2b.
constexpr QRgb PageDark = 0xFF0E1B2B;
constexpr QRgb PanelDark = 0xFF16283D;

} // namespace

PasteScannerPage::PasteScannerPage(const PasteScannerTexts &texts, const QPixmap &icon, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pasteScannerPage"));
    setAttribute(Qt::WA_StyledBackground);
    // The page has the same colour as its body, so the corners cut off by the panel's rounding
    // blend with the area above.
    setStyleSheet(QStringLiteral("#pasteScannerPage { background: #%1; }").arg(PageDark & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(texts.title, texts.subtitle));

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pasteScannerBody"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#pasteScannerBody { background: #%1; }").arg(PageDark & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    pageLayout->setSpacing(12);
    // This stretch and the equal one after the explanation share the spare height, which centres
    // the message vertically.
    pageLayout->addStretch(1);
    // Without an icon no label is made, so no empty row and no extra spacing push the heading
    // down.
    if (!icon.isNull()) {
        auto *iconLabel = new QLabel;
        iconLabel->setObjectName(QStringLiteral("pasteScannerIcon"));
        iconLabel->setPixmap(icon);
        iconLabel->setAlignment(Qt::AlignCenter);
        pageLayout->addWidget(iconLabel);
    }
    auto *heading = new Text(texts.heading);
    heading->setObjectName(QStringLiteral("pasteScannerHeading"));
    heading->setAlignment(Qt::AlignCenter);
    // A heading longer than a narrow window (French) wraps instead of widening the window.
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("color: white;"));
    Theme::setTextSize(heading, 20, 800);
    pageLayout->addWidget(heading);
    auto *explanation = new Text(texts.explanation);
    explanation->setObjectName(QStringLiteral("pasteScannerExplanation"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    explanation->setStyleSheet(QStringLiteral("color: #B8C6D6;"));
    Theme::setTextSize(explanation, 14);
    pageLayout->addWidget(explanation);
    pageLayout->addStretch(1);

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("pasteScannerPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The selector keeps the background and the rounding on the panel itself, away from the field
    // and the button inside it.
    panel->setStyleSheet(QStringLiteral("#pasteScannerPanel { background: #%1; border-top-left-radius: 18px;"
                                        " border-top-right-radius: 18px; }")
                             .arg(PanelDark & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(16, 16, 16, 20);
    panelLayout->setSpacing(10);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("pasteScannerField"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: #0B1624; border: 1px solid #3A5068;"
                                          " border-radius: 10px; padding: 8px 10px; }"));
    InputDecoration::of(m_field)->setHintText(texts.hint);
    Theme::setTextSize(m_field, 14);
    // The field takes the spare width and the button keeps its own.
    panelLayout->addWidget(m_field, 1);
    m_confirm = new QPushButton;
    m_confirm->setObjectName(QStringLiteral("pasteScannerConfirm"));
    TranslatedProperty::bind(m_confirm, "text", texts.confirm);
    Theme::setButtonVariant(m_confirm, ButtonVariant::Filled);
    panelLayout->addWidget(m_confirm);
    // The body is added before the panel and alone has a stretch, so extra height goes to it and
    // the panel stays at the bottom.
    layout->addWidget(page, 1);
    layout->addWidget(panel);

    connect(m_confirm, &QPushButton::clicked, this, &PasteScannerPage::confirm);
    connect(m_field, &QLineEdit::returnPressed, this, &PasteScannerPage::confirm);
}

void PasteScannerPage::confirm()
{
    // Only the ends are trimmed: "  A 1 " becomes "A 1", and a field of nothing but spaces counts
    // as empty.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) return;
    // Emitted while the page still exists. A directly connected slot must not delete the page,
    // because the next line still uses it to look up the navigator.
    Q_EMIT confirmed(text);
    // A page shown without a navigator stays open, and the signal alone carries the result.
    if (Navigator *navigator = Navigator::of(this)) navigator->pop(QVariant(text));
}

} // namespace tavik
