#include "widgets/labels/archive_barcode_dialog.h"

#include "core/async/async.h"
#include "widgets/labels/dialog_result.h"
#include "widgets/labels/label_channel.h"
#include "widgets/labels/label_texts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace tavik {

namespace detail {

namespace {

constexpr int kIconSide = 18;
constexpr int kSpinnerSide = 17;
constexpr qreal kSpinnerStroke = 2;
constexpr int kSpinnerDegreesPerStep = 30;
const char *const kProgressProperty = "showsProgress";

enum class Glyph { Barcode, Qr, Image, Printer };

// Small line icons drawn in code, in the button text colour.
QIcon glyphIcon(Glyph glyph, const QColor &colour)
{
    constexpr qreal kScale = 2;
    QPixmap pixmap(int(kIconSide * kScale), int(kIconSide * kScale));
    pixmap.setDevicePixelRatio(kScale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6));
    switch (glyph) {
    case Glyph::Barcode:
        for (const auto &[x, w] : {std::pair{2.0, 1.5}, {5.0, 1.0}, {7.5, 2.0}, {11.0, 1.0}, {13.5, 2.5}}) {
            p.fillRect(QRectF(x, 3, w, 12), colour);
        }
        break;
    case Glyph::Qr:
        for (const QPointF corner : {QPointF(2, 2), QPointF(10, 2), QPointF(2, 10)}) {
            p.drawRect(QRectF(corner, QSizeF(6, 6)));
        }
        p.fillRect(QRectF(11, 11, 2.5, 2.5), colour);
        p.fillRect(QRectF(14, 14, 2.5, 2.5), colour);
        break;
    case Glyph::Image: {
        p.drawRoundedRect(QRectF(2, 3, 14, 12), 2, 2);
        QPainterPath hills;
        hills.moveTo(3, 14);
        hills.lineTo(7.5, 8.5);
        hills.lineTo(10.5, 11.5);
        hills.lineTo(12.5, 9.5);
        hills.lineTo(15, 13);
        p.drawPath(hills);
        p.drawEllipse(QPointF(12, 6.5), 1.2, 1.2);
        break;
    }
    case Glyph::Printer:
        p.drawRect(QRectF(5, 2, 8, 4));
        p.drawRoundedRect(QRectF(2, 6, 14, 7), 1.5, 1.5);
        p.fillRect(QRectF(5, 11, 8, 5), Qt::white);
        p.drawRect(QRectF(5, 11, 8, 5));
        break;
    }
    return QIcon(pixmap);
}

// One frame of the small progress circle that replaces the printer icon while busy.
QIcon spinnerIcon(int angle, const QColor &colour)
{
    constexpr qreal kScale = 2;
    QPixmap pixmap(int(kSpinnerSide * kScale), int(kSpinnerSide * kScale));
    pixmap.setDevicePixelRatio(kScale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, kSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = kSpinnerStroke / 2;
    const QRectF circle(inset, inset, kSpinnerSide - 2 * inset, kSpinnerSide - 2 * inset);
    p.drawArc(circle, -angle * 16, 270 * 16);
    return QIcon(pixmap);
}

QLabel *interfaceLabel(const QString &source, QWidget *parent)
{
    auto *label = new QLabel(labeltext::interfaceText(source), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Lets the pending layout and paint run before the label is rendered.
QCoro::Task<> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await qCoro(&timer, &QTimer::timeout);
}

} // namespace

QString safeFileName(const QString &code)
{
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\s]+)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression hyphens(QStringLiteral("-+"));
    QString name = code;
    name.replace(unsafe, QStringLiteral("-"));
    name.replace(hyphens, QStringLiteral("-"));
    return name;
}

ArchiveBarcodeDialog::ArchiveBarcodeDialog(LabelChannel &channel, QString code, QString title, QString qrPayload,
                                           QWidget *parent)
    : QDialog(parent), m_channel(channel), m_code(code), m_title(title)
{
    setObjectName(QStringLiteral("archiveBarcodeDialog"));
    setWindowTitle(labeltext::interfaceText(labeltext::dialogTitle()));
    setFixedWidth(kMaxWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(12);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    auto *heading = interfaceLabel(labeltext::dialogTitle(), this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(22);
    headingFont.setWeight(QFont::Black);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *note = interfaceLabel(labeltext::dialogNote(), this);
    note->setObjectName(QStringLiteral("dialogNote"));
    note->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(note);

    m_label = new ArchiveLabel(std::move(title), std::move(code), std::move(qrPayload), this);

    if (!m_label->barcodeAvailable()) {
        auto *why = interfaceLabel(m_code.isEmpty() ? labeltext::barcodeUnavailableEmpty()
                                                    : labeltext::barcodeUnavailableNonAscii(),
                                   this);
        why->setObjectName(QStringLiteral("barcodeUnavailableNote"));
        why->setStyleSheet(QStringLiteral("color: #8a5300;"));
        layout->addWidget(why);
    }

    const QColor iconColour = palette().color(QPalette::ButtonText);
    auto makeSegment = [&](const QString &text, Glyph glyph, const char *name) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(labeltext::interfaceText(text));
        button->setIcon(glyphIcon(glyph, iconColour));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return button;
    };
    m_barcodeSegment = makeSegment(labeltext::barcodeSegment(), Glyph::Barcode, "barcodeSegment");
    m_qrSegment = makeSegment(labeltext::qrSegment(), Glyph::Qr, "qrSegment");
    auto *segments = new QButtonGroup(this);
    segments->setExclusive(true);
    segments->addButton(m_barcodeSegment);
    segments->addButton(m_qrSegment);
    (m_label->mode() == LabelMode::Barcode ? m_barcodeSegment : m_qrSegment)->setChecked(true);
    m_barcodeSegment->setEnabled(m_label->barcodeAvailable());
    connect(m_barcodeSegment, &QToolButton::clicked, this, [this] { setMode(LabelMode::Barcode); });
    connect(m_qrSegment, &QToolButton::clicked, this, [this] { setMode(LabelMode::Qr); });
    auto *segmentRow = new QHBoxLayout;
    segmentRow->setSpacing(0);
    segmentRow->addWidget(m_barcodeSegment);
    segmentRow->addWidget(m_qrSegment);
    layout->addLayout(segmentRow);

    layout->addWidget(m_label);

    m_saveButton = new QPushButton(glyphIcon(Glyph::Image, iconColour), labeltext::interfaceText(labeltext::saveButton()),
                                   this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setAutoDefault(false);
    m_printButton = new QPushButton(glyphIcon(Glyph::Printer, iconColour),
                                    labeltext::interfaceText(labeltext::printButton()), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setDefault(true);
    m_printButton->setProperty(kProgressProperty, false);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_saveButton, 1);
    actions->addWidget(m_printButton, 1);
    layout->addLayout(actions);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(run(Command::Save)); });
    connect(m_printButton, &QPushButton::clicked, this, [this] { startDetached(run(Command::Print)); });

    // Stands in for the application's snack bar until the dialog is shown above one.
    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("messageLine"));
    m_messageLine->setTextFormat(Qt::PlainText);
    m_messageLine->setWordWrap(true);
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLine->hide();
    layout->addWidget(m_messageLine);

    m_closeButton = new QPushButton(labeltext::interfaceText(labeltext::closeButton()), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFlat(true);
    m_closeButton->setAutoDefault(false);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(m_closeButton, 0, Qt::AlignRight);

    fitHeight();
    m_spinner.setInterval(kSpinnerStep);
    connect(&m_spinner, &QTimer::timeout, this, &ArchiveBarcodeDialog::advanceSpinner);
}

QString ArchiveBarcodeDialog::imageFileName() const
{
    const QString form = m_label->mode() == LabelMode::Barcode ? labeltext::barcodeSegment() : labeltext::qrSegment();
    return safeFileName(m_code) + QLatin1Char('-') + form + QStringLiteral(".png");
}

void ArchiveBarcodeDialog::setMode(LabelMode mode)
{
    if (!m_busy) m_label->setMode(mode);
    // The switch always shows the mode in force.
    (m_label->mode() == LabelMode::Barcode ? m_barcodeSegment : m_qrSegment)->setChecked(true);
    fitHeight();
}

void ArchiveBarcodeDialog::fitHeight()
{
    // The label and the wrapped notes take their height from the fixed width.
    layout()->invalidate();
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

void ArchiveBarcodeDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_barcodeSegment->setEnabled(!busy && m_label->barcodeAvailable());
    m_qrSegment->setEnabled(!busy);
    m_saveButton->setEnabled(!busy);
    m_printButton->setEnabled(!busy);
    m_closeButton->setEnabled(!busy);
    m_printButton->setProperty(kProgressProperty, busy);
    if (busy) {
        m_spinnerAngle = 0;
        advanceSpinner();
        m_spinner.start();
    } else {
        m_spinner.stop();
        m_printButton->setIcon(glyphIcon(Glyph::Printer, palette().color(QPalette::ButtonText)));
    }
}

void ArchiveBarcodeDialog::advanceSpinner()
{
    m_printButton->setIconSize(QSize(kSpinnerSide, kSpinnerSide));
    m_printButton->setIcon(spinnerIcon(m_spinnerAngle, palette().color(QPalette::ButtonText)));
    m_spinnerAngle = (m_spinnerAngle + kSpinnerDegreesPerStep) % 360;
}

void ArchiveBarcodeDialog::showMessage(const QString &text)
{
    m_messageLine->setText(text);
    m_messageLine->show();
    fitHeight();
    Q_EMIT messageShown(text);
}

QCoro::Task<> ArchiveBarcodeDialog::run(Command command)
{
    if (m_busy) co_return;
    setBusy(true);
    QPointer<ArchiveBarcodeDialog> self(this);
    // Nothing of the dialog is touched after a suspension unless `self` is still there.
    LabelChannel &channel = m_channel;
    QString message;
    try {
        co_await nextTurn();
        if (!self) co_return;
        const QByteArray png = m_label->renderPng();
        if (command == Command::Save) {
            const auto path = co_await channel.saveBarcodeImage(png, imageFileName());
            message = path ? labeltext::interfaceText(labeltext::savedAtPrefix()) + *path
                           : labeltext::interfaceText(labeltext::saved());
        } else {
            const auto job = co_await channel.printBarcodeImage(png, m_title + QLatin1Char('-') + m_code);
            message = job ? labeltext::interfaceText(labeltext::printSubmittedPrefix()) + *job +
                                labeltext::interfaceText(labeltext::printSubmittedSuffix())
                          : labeltext::interfaceText(labeltext::printServiceCalled());
        }
    } catch (const LabelChannelError &error) {
        const auto &text = error.message();
        message = text && !text->isEmpty() ? *text : labeltext::interfaceText(labeltext::channelFailed());
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = labeltext::interfaceText(labeltext::channelFailed());
    }
    if (!self) co_return;
    showMessage(message);
    setBusy(false);
}

} // namespace detail

QCoro::Task<> showArchiveBarcodeDialog(QWidget *context, QString code, QString title, QString qrPayload)
{
    co_await showArchiveBarcodeDialog(context, LabelChannel::platform(), std::move(code), std::move(title),
                                      std::move(qrPayload));
}

QCoro::Task<> showArchiveBarcodeDialog(QWidget *context, LabelChannel &channel, QString code, QString title,
                                       QString qrPayload)
{
    auto *dialog = new detail::ArchiveBarcodeDialog(channel, std::move(code), std::move(title), std::move(qrPayload),
                                                    context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogResult(dialog);
}

} // namespace tavik
