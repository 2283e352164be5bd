#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;
class QPushButton;
class QWidget;

namespace tavik {

// The text styles of the application theme.
enum class TextStyle {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};

// The forms of push buttons in the style sheet.
enum class ButtonVariant {
    Outlined, // the default
    Filled,
    Text,
    Danger, // filled in alarm red
};

struct TextStyleSpec {
    double size;   // logical pixels
    double height; // line-height factor
};

// The look of the application in one place: colours, sizes, radii and text styles, applied
// through the palette and one generated style sheet. Text sizes are logical pixels.
class Theme {
public:
    // Colour scheme.
    static constexpr QRgb Primary = 0xFF2479F2;
    static constexpr QRgb Secondary = 0xFF66CCFF;
    static constexpr QRgb Error = 0xFFDE4B55;
    static constexpr QRgb Surface = 0xFFFFFFFF;
    static constexpr QRgb PageBackground = 0xFFF2F7FB;
    static constexpr QRgb Divider = 0xFFD9E5EE;
    static constexpr QRgb Hint = 0xFF65798D;
    static constexpr QRgb SnackBarBackground = 0xFF082B72;
    static constexpr QRgb Indicator = 0xFFE8F3FF;

    // The screen kit's shared colours.
    static constexpr QRgb Ink = 0xFF13263A;
    static constexpr QRgb Muted = 0xFF65798D;
    static constexpr QRgb Line = 0xFFD9E5EE;
    static constexpr QRgb BrandBlue = 0xFF2479F2;
    static constexpr QRgb AlarmRed = 0xFFD32F2F;
    static constexpr QRgb BadgeRed = 0xFFEE2E2E;
    static constexpr QRgb CautionAmber = 0xFFE99A2E;

    // Sizes and radii.
    static constexpr int ButtonMinHeight = 46;
    static constexpr int ButtonTextSize = 14;
    static constexpr int InputHintSize = 13;
    static constexpr int SnackBarRadius = 12;
    static constexpr int DialogRadius = 24;
    static constexpr int CardRadius = 16;
    static constexpr int AppBarTitleSize = 18;
    static constexpr int NavigationBarHeight = 70;
    static constexpr int NavigationLabelSize = 11;
    static constexpr int NavigationIconSize = 22;

    static constexpr const char *PrimaryFontFamily = "Microsoft YaHei UI";
    static constexpr const char *LatinFallbackFontFamily = "Noto Sans";
    static constexpr const char *FallbackFontFamily = "Noto Sans CJK SC";
    // The families in the order a text looks for its glyphs: after prepareFamilies(), only
    // those the font database has (text is drawn alike, and the matcher no longer looks up a
    // missing family for every font).
    static QStringList families();
    // Fills the font database and narrows families() to the installed ones (start-up calls it
    // once the application object exists). Safe from any thread.
    static void prepareFamilies();

    // Qt sizes fonts in points; a logical pixel is 3/4 of a point at the logical 96 dpi.
    static constexpr double PointsPerPixel = 0.75;

    static TextStyleSpec textStyle(TextStyle style);

    // A colour with an alpha fraction applied.
    static QColor withAlpha(QColor colour, double alpha);

    // The theme's font family list at a size in logical pixels and a weight (100..900).
    static QFont font(double size, int weight = 400);
    static QFont font(TextStyle style, int weight = 400);

    // Sets a widget's text size and weight. The size is recorded on the widget, so an enclosing
    // DesktopTypographyScope can raise it to the desktop floor; set text sizes this way.
    static void setTextSize(QWidget *widget, double size, int weight = 400);
    // The size recorded by setTextSize, or 0 when none.
    static double requestedTextSize(const QWidget *widget);
    static constexpr const char *TextSizeProperty = "tavikTextSize";

    // Gives a push button one of the theme's forms (also after it was shown).
    static void setButtonVariant(QPushButton *button, ButtonVariant variant);

    static QString styleSheet();
    static QPalette palette();
    // Palette, application font and style sheet for the whole application.
    static void apply(QApplication &app);
};

} // namespace tavik
