/*
 * Supplies the application's fonts, palette and style sheet from the constants of Theme, and
 * applies them to the whole application in one call. Fonts are built from a family list that
 * starts as the declared one and is replaced, once, by the installed subset; an atomic pointer
 * shares that subset between threads. Text sizes travel in logical pixels and become points only
 * when a QFont is filled. Per-widget choices, the requested text size and the button form, are
 * kept as dynamic properties on the widget, where other code and the style sheet can read them.
 */
#include "widgets/theme.h"

#include "widgets/accessible_names.h"
#include "widgets/desktop_typography_scope.h"
#include "widgets/input_rules.h"
#include "widgets/tap_accessible.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <atomic>

namespace tavik {

namespace {

// Gives the #RRGGBB form for the style sheet. The alpha byte of the constant is dropped, so only
// opaque colours survive this unchanged.
QString hex(QRgb rgb)
{
    return QColor(rgb).name(QColor::HexRgb);
}

} // namespace

TextStyleSpec Theme::textStyle(TextStyle style)
{
    // There is no default case, so a compiler that checks enum switches can point out a style
    // added without a size.
    switch (style) {
    case TextStyle::DisplayLarge: return {31, 1.25};
    case TextStyle::DisplayMedium: return {27, 1.25};
    case TextStyle::DisplaySmall: return {24, 1.3};
    case TextStyle::HeadlineLarge: return {24, 1.3};
    case TextStyle::HeadlineMedium: return {22, 1.3};
    case TextStyle::HeadlineSmall: return {20, 1.35};
    case TextStyle::TitleLarge: return {18, 1.35};
    case TextStyle::TitleMedium: return {16, 1.4};
    case TextStyle::TitleSmall: return {14, 1.4};
    case TextStyle::BodyLarge: return {15, 1.45};
    case TextStyle::BodyMedium: return {14, 1.45};
    case TextStyle::BodySmall: return {12.5, 1.4};
    case TextStyle::LabelLarge: return {14, 1.35};
    case TextStyle::LabelMedium: return {13, 1.35};
    case TextStyle::LabelSmall: return {12, 1.3};
    }
    // Reached only by a value outside the enumerators, which gets the BodyMedium figures.
    return {14, 1.45};
}

QColor Theme::withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QFont Theme::font(double size, int weight)
{
    QFont f;
    f.setFamilies(families());
    // For example, 16 logical pixels become 12 points.
    f.setPointSizeF(size * PointsPerPixel);
    f.setWeight(QFont::Weight(weight));
    return f;
}

namespace {

QStringList declaredFamilies()
{
    // Latin text takes the Latin face of the fallback family before its CJK face, which draws
    // Latin punctuation (apostrophes, quotes) at full width.
    return {QString::fromLatin1(Theme::PrimaryFontFamily), QString::fromLatin1(Theme::LatinFallbackFontFamily),
            QString::fromLatin1(Theme::FallbackFontFamily)};
}

// Null until prepareFamilies() has published the installed list. The list it points to is not
// changed after that, so readers need no lock; the acquire load pairs with the release store, so
// whoever sees the pointer also sees the finished list.
std::atomic<const QStringList *> installedFamilies{nullptr};

} // namespace

// Callers before prepareFamilies() get the declared list, which may name families that are not
// installed. A font made then keeps that list, as the result is a copy.
QStringList Theme::families()
{
    const QStringList *installed = installedFamilies.load(std::memory_order_acquire);
    return installed ? *installed : declaredFamilies();
}

void Theme::prepareFamilies()
{
    // A shortcut for later calls only. Threads that pass it together are held by the
    // initialisation of the static list, which runs once, and then store the same pointer.
    if (installedFamilies.load(std::memory_order_acquire)) return;
    static const QStringList installed = [] {
        // One list of the database's families: asking for each family by name also has the font
        // configuration resolve it as an alias.
        const QStringList known = QFontDatabase::families();
        // Starting from the declared list and removing from it keeps the order of preference,
        // which the database's own order would not.
        QStringList found = declaredFamilies();
        found.removeIf([&known](const QString &family) { return !known.contains(family, Qt::CaseInsensitive); });
        // With none of the families installed the declared list is kept, so a font is not left
        // with an empty family list.
        return found.isEmpty() ? declaredFamilies() : found;
    }();
    installedFamilies.store(&installed, std::memory_order_release);
}

// Only the size of the style reaches the font. QFont holds no line height, so code that needs the
// factor has to read it from textStyle().
QFont Theme::font(TextStyle style, int weight)
{
    return font(textStyle(style).size, weight);
}

void Theme::setTextSize(QWidget *widget, double size, int weight)
{
    // The size is recorded as requested, before any scaling, so that a later scaling does not
    // start from a value already raised.
    widget->setProperty(TextSizeProperty, size);
    // A widget already inside a typography scope gets its raised size at once; the others get
    // it from the scope when they are polished there.
    const DesktopTypographyScope *scope = DesktopTypographyScope::of(widget);
    // Starting from the widget's present font keeps its family and other attributes; only size and
    // weight are replaced.
    QFont f = widget->font();
    f.setPointSizeF((scope ? scope->scaler().scale(size) : size) * PointsPerPixel);
    f.setWeight(QFont::Weight(weight));
    widget->setFont(f);
}

double Theme::requestedTextSize(const QWidget *widget)
{
    const QVariant v = widget->property(TextSizeProperty);
    // An unset property reads as an invalid QVariant, which is how a widget that never went
    // through setTextSize() yields 0.
    return v.isValid() ? v.toDouble() : 0.0;
}

void Theme::setButtonVariant(QPushButton *button, ButtonVariant variant)
{
    const char *name = "outlined";
    switch (variant) {
    case ButtonVariant::Outlined: name = "outlined"; break;
    case ButtonVariant::Filled: name = "filled"; break;
    case ButtonVariant::Text: name = "text"; break;
    case ButtonVariant::Danger: name = "danger"; break;
    }
    // No selector in the style sheet asks for "outlined", so that value leaves just the plain
    // QPushButton rules. Setting it also brings a button back from another form.
    button->setProperty("variant", QString::fromLatin1(name));
    // The style sheet matches the property when the button is polished.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

QPalette Theme::palette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(PageBackground));
    p.setColor(QPalette::WindowText, QColor(Ink));
    p.setColor(QPalette::Base, QColor(Surface));
    p.setColor(QPalette::AlternateBase, QColor(PageBackground));
    p.setColor(QPalette::Text, QColor(Ink));
    p.setColor(QPalette::Button, QColor(Surface));
    p.setColor(QPalette::ButtonText, QColor(Primary));
    p.setColor(QPalette::Highlight, QColor(Primary));
    p.setColor(QPalette::HighlightedText, QColor(Surface));
    p.setColor(QPalette::PlaceholderText, QColor(Hint));
    p.setColor(QPalette::ToolTipBase, QColor(Ink));
    p.setColor(QPalette::ToolTipText, QColor(Surface));
    p.setColor(QPalette::Link, QColor(Primary));
    p.setColor(QPalette::Mid, QColor(Divider));
    // Setting a role without a group writes it for all groups, so these disabled colours must come
    // after the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(Hint));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(Hint));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(Hint));
    return p;
}

// The placeholders follow the arg() calls at the end: %1 is the button height, %2 the radius, then
// %3 primary, %4 line, %5 indicator, %6 hint, %7 alarm; a new colour goes last, or the numbers
// shift. A focused field trades padding for border, 1 + 2 against 2 + 1 pixels vertically and 1 +
// 8 against 2 + 7 horizontally, so its text does not move. Ink appears in the sheet as the literal
// #13263A, so a new Ink value has to be entered there too.
QString Theme::styleSheet()
{
    const QString primary = hex(Primary);
    const QString line = hex(Divider);
    const QString hint = hex(Hint);
    const QString indicator = hex(Indicator);
    const QString alarm = hex(AlarmRed);
    // Half the minimum height rounds the ends fully: 46 gives a radius of 23.
    const int pill = ButtonMinHeight / 2;
    // Buttons: outlined by default; the "variant" property picks filled, text and danger forms.
    return QStringLiteral(
               "QPushButton { min-height: %1px; padding: 0 18px; border-radius: %2px;"
               " background: white; color: %3; border: 1px solid %4; font-weight: 600; }"
               "QPushButton:hover { background: %5; }"
               "QPushButton:disabled { color: %6; border-color: %4; background: white; }"
               "QPushButton[variant=\"filled\"] { background: %3; color: white; border: none;"
               " font-weight: 700; }"
               "QPushButton[variant=\"filled\"]:hover { background: #1E6AD8; }"
               "QPushButton[variant=\"filled\"]:disabled { background: %4; color: white; }"
               "QPushButton[variant=\"danger\"] { background: %7; color: white; border: none;"
               " font-weight: 700; }"
               "QPushButton[variant=\"danger\"]:hover { background: #B92828; }"
               "QPushButton[variant=\"text\"] { background: transparent; border: none; color: %3;"
               " min-height: 40px; padding: 0 12px; }"
               "QPushButton[variant=\"text\"]:hover { background: %5; }"
               "QLineEdit, QPlainTextEdit, QTextEdit { background: white; border: 1px solid %4;"
               " border-radius: 12px; padding: 2px 8px; selection-background-color: %3; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %3;"
               " padding: 1px 7px; }"
               "QProgressBar { background: %5; border: none; border-radius: 2px; }"
               "QProgressBar::chunk { background: %3; border-radius: 2px; }"
               "QToolTip { background: #13263A; color: white; border: none; padding: 4px 8px; }"
               // Thin scroll bars without arrow buttons.
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: #C3D1DD; border-radius: 3px; min-height: 32px; margin: 2px; }"
               "QScrollBar::handle:horizontal { background: #C3D1DD; border-radius: 3px; min-width: 32px; margin: 2px; }"
               "QScrollBar::handle:hover { background: %6; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               // Menus: the current and the checked item stay readable.
               "QMenu { background: white; border: 1px solid %4; border-radius: 10px; padding: 4px; }"
               "QMenu::item { padding: 7px 22px 7px 14px; border-radius: 6px; color: #13263A; background: transparent; }"
               "QMenu::item:selected { background: %5; color: %3; }"
               "QMenu::item:checked { color: %3; font-weight: 700; }"
               "QMenu::item:disabled { color: %6; }"
               // Drop-down lists: the current entry in the theme's light blue, readable.
               "QComboBox QAbstractItemView { background: white; color: #13263A; border: 1px solid %4;"
               " selection-background-color: %5; selection-color: %3; outline: none; }"
               // The calendar of the date pickers in the theme's colours.
               "QCalendarWidget QWidget#qt_calendar_navigationbar { background: white; border-bottom: 1px solid %4; }"
               "QCalendarWidget QToolButton { color: #13263A; background: transparent; border: none;"
               " font-weight: 700; padding: 4px 8px; border-radius: 8px; }"
               "QCalendarWidget QToolButton:hover { background: %5; }"
               "QCalendarWidget QAbstractItemView { selection-background-color: %3; selection-color: white;"
               " outline: none; }")
        .arg(ButtonMinHeight)
        .arg(pill)
        .arg(primary, line, indicator, hint, alarm);
}

// The application font copies families() as it stands now, so prepareFamilies() has to run earlier
// for that font to carry the narrowed list.
void Theme::apply(QApplication &app)
{
    app.setPalette(palette());
    app.setFont(font(TextStyle::BodyMedium));
    app.setStyleSheet(styleSheet());
    InputRules::install();
    // Buttons without a text of their own are named to screen readers by what they show.
    TapAccessible::install();
    // Fields and dialogs are named by their labels and titles, in the display language.
    AccessibleNames::install();
}

} // namespace tavik
