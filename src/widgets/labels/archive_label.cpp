/*
 * Lays out and paints a record's label, made up of title, symbol, code and caption, and renders
 * the same drawing to a PNG. Height queries and painting both take their positions from
 * geometryFor, so a widget as high as heightForWidth asks has room for all that is drawn. The
 * screen and the image share paintLabel, so a saved or printed label matches the one shown.
 * Rendering needs a visible label with a real size and throws otherwise.
 */
#include "widgets/labels/archive_label.h"

#include "widgets/labels/code128.h"
#include "widgets/labels/label_texts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <stdexcept>

namespace tavik {

namespace {

constexpr qreal kPadLeft = 18;
constexpr qreal kPadTop = 18;
constexpr qreal kPadRight = 18;
constexpr qreal kPadBottom = 16;
constexpr qreal kGapAfterTitle = 14;
constexpr qreal kGapAfterCode = 10;
constexpr qreal kGapAfterCodeText = 5;
constexpr int kTitleMaxLines = 2;
constexpr qreal kCaptionOpacity = 0.54;
constexpr qreal kInchesPerMeter = 39.3701;
constexpr qreal kLogicalDpi = 96;

// Breaks `text` into lines of at most `width`, breaking inside words when one does not fit.
// With maxLines > 0 the rest of the text is elided into the last line.
QStringList wrapLines(const QString &text, const QFont &font, qreal width, int maxLines = 0)
{
    // Still one line, so an empty title or code keeps its row and the parts below it do not move
    // up.
    if (text.isEmpty() || width <= 0) return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just its own part. With
        // maxLines 2, the second line starts where the first broke off and ends in an ellipsis if
        // the rest is too wide. simplified() turns line breaks into spaces, as the row is drawn as
        // a single line.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // A space left at the break would count towards the width and push the centred line aside.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void drawCentredLines(QPainter &painter, const QStringList &lines, const QFont &font, qreal left, qreal top,
                      qreal width)
{
    painter.setFont(font);
    // The same row height as geometryFor reckons with; changing one alone would make the rows
    // overlap or drift apart.
    const qreal lineHeight = QFontMetricsF(font).height();
    for (int i = 0; i < lines.size(); ++i) {
        painter.drawText(QRectF(left, top + i * lineHeight, width, lineHeight), Qt::AlignCenter | Qt::TextSingleLine,
                         lines.at(i));
    }
}

[[noreturn]] void badState(const QString &message)
{
    throw std::runtime_error((labeltext::badStatePrefix() + message).toStdString());
}

} // namespace

// Positions in logical pixels from the label's top left corner, worked out for one width and form
// and not kept between calls.
struct ArchiveLabel::Geometry {
    qreal innerWidth = 0;
    QStringList titleLines;
    qreal titleTop = 0;
    QRectF symbol;
    QStringList codeLines;
    qreal codeTop = 0;
    qreal captionTop = 0;
    qreal height = 0;
};

// The symbols are built from m_code and m_qrPayload, as the parameters have been moved from.
// Members are initialised in the order of their declaration, so the strings have to stay declared
// ahead of those that read them.
ArchiveLabel::ArchiveLabel(QString title, QString code, QString qrPayload, QWidget *parent)
    : QWidget(parent),
      m_title(std::move(title)),
      m_code(std::move(code)),
      m_qrPayload(std::move(qrPayload)),
      m_barcodeAvailable(isCode128Encodable(m_code)),
      m_bars(m_code),
      m_qr(QrCode::encode(m_qrPayload.toUtf8()))
{
    setObjectName(QStringLiteral("archiveLabel"));
    m_mode = m_barcodeAvailable ? LabelMode::Barcode : LabelMode::Qr;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ArchiveLabel::setMode(LabelMode mode)
{
    if (mode == LabelMode::Barcode && !m_barcodeAvailable) return;
    if (mode == m_mode) return;
    m_mode = mode;
    // The two symbols can differ in height, so the layout has to ask for the height again.
    updateGeometry();
    update();
}

QFont ArchiveLabel::titleFont() const
{
    // Sizes in pixels keep the text in proportion to the paddings and symbols, which are in pixels
    // too.
    QFont f = font();
    f.setPixelSize(17);
    f.setWeight(QFont::Black);
    return f;
}

QFont ArchiveLabel::codeFont() const
{
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QFont ArchiveLabel::captionFont() const
{
    QFont f = font();
    f.setPixelSize(11);
    return f;
}

ArchiveLabel::Geometry ArchiveLabel::geometryFor(qreal width) const
{
    Geometry g;
    // A width of 384 leaves 384 - 18 - 18 = 348. Below 36 the result is held at 0, and wrapLines
    // then returns its text unbroken.
    g.innerWidth = std::max<qreal>(0, width - kPadLeft - kPadRight);
    g.titleLines = wrapLines(m_title, titleFont(), g.innerWidth, kTitleMaxLines);
    g.titleTop = kPadTop;
    qreal y = g.titleTop + g.titleLines.size() * QFontMetricsF(titleFont()).height() + kGapAfterTitle;
    if (m_mode == LabelMode::Barcode) {
        g.symbol = QRectF(kPadLeft, y, g.innerWidth, kBarsHeight);
    } else {
        // Centred between the paddings. With less room than kQrSide the offset turns negative and
        // the symbol runs into them, which minimumSizeHint guards against.
        g.symbol = QRectF(kPadLeft + (g.innerWidth - kQrSide) / 2, y, kQrSide, kQrSide);
    }
    y = g.symbol.bottom() + kGapAfterCode;
    g.codeLines = wrapLines(m_code, codeFont(), g.innerWidth);
    g.codeTop = y;
    y += g.codeLines.size() * QFontMetricsF(codeFont()).height() + kGapAfterCodeText;
    g.captionTop = y;
    y += QFontMetricsF(captionFont()).height() + kPadBottom;
    g.height = y;
    return g;
}

QStringList ArchiveLabel::titleLines() const
{
    return geometryFor(width()).titleLines;
}

int ArchiveLabel::heightForWidth(int width) const
{
    // Rounded up, so that a fraction of a pixel is not cut off at the bottom.
    return qCeil(geometryFor(width).height);
}

QSize ArchiveLabel::sizeHint() const
{
    // The room inside the archive dialog: its width of 420 less two margins of 18.
    constexpr int kPreferredWidth = 384;
    return {kPreferredWidth, heightForWidth(kPreferredWidth)};
}

QSize ArchiveLabel::minimumSizeHint() const
{
    const int minWidth = qCeil(kQrSide + kPadLeft + kPadRight);
    return {minWidth, heightForWidth(minWidth)};
}

void ArchiveLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLabel(painter);
}

void ArchiveLabel::paintLabel(QPainter &painter) const
{
    const Geometry g = geometryFor(width());
    painter.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    painter.setPen(Qt::black);
    drawCentredLines(painter, g.titleLines, titleFont(), kPadLeft, g.titleTop, g.innerWidth);

    painter.save();
    // Smoothing would turn edges that fall between pixels grey; bars and modules need hard black
    // and white borders to be read by a scanner.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_mode == LabelMode::Barcode) {
        m_bars.paint(painter, g.symbol);
    } else if (m_qr) {
        m_qr->paint(painter, g.symbol, kQrMargin);
    } else {
        // There is no QR symbol for this payload, so a note fills the same square and the rest of
        // the layout stays put.
        painter.setFont(captionFont());
        painter.drawText(g.symbol, Qt::AlignCenter | Qt::TextWordWrap,
                         labeltext::interfaceText(labeltext::qrTooLong(), this));
    }
    painter.restore();

    drawCentredLines(painter, g.codeLines, codeFont(), kPadLeft, g.codeTop, g.innerWidth);
    painter.save();
    painter.setOpacity(kCaptionOpacity);
    // geometryFor reserves one row for the caption, so a translation that is too long is shortened
    // and not wrapped.
    const QString caption = QFontMetricsF(captionFont()).elidedText(labeltext::interfaceText(labeltext::caption(), this),
                                                                     Qt::ElideRight, g.innerWidth);
    drawCentredLines(painter, {caption}, captionFont(), kPadLeft, g.captionTop, g.innerWidth);
    painter.restore();
}

QImage ArchiveLabel::renderImage() const
{
    // A label not yet shown may not have its final size, so the caller has to let the layout run
    // first.
    if (!isVisible() || width() <= 0 || height() <= 0) badState(labeltext::notReady());
    QImage image(size() * kRenderScale, QImage::Format_RGB32);
    if (image.isNull()) badState(labeltext::encodingFailed());
    // With the ratio set, paintLabel can go on using logical coordinates and still fill the
    // enlarged image.
    image.setDevicePixelRatio(kRenderScale);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is changed further and returned.
        QPainter painter(&image);
        paintLabel(painter);
    }
    // Printed at its logical size: kRenderScale device pixels per logical pixel at 96 dpi.
    const int dotsPerMeter = qRound(kLogicalDpi * kRenderScale * kInchesPerMeter);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // From here on the image counts in real pixels, and its physical size rests on the dots per
    // metre alone.
    image.setDevicePixelRatio(1);
    return image;
}

QByteArray ArchiveLabel::renderPng() const
{
    QByteArray bytes;
    {
        QImage image = renderImage();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A failed save may leave some bytes behind; clearing them lets the one check below catch
        // every failure.
        if (!image.save(&buffer, "PNG")) bytes.clear();
    } // the image is released here
    if (bytes.isEmpty()) badState(labeltext::encodingFailed());
    return bytes;
}

} // namespace tavik
