/*
 * Shows a record's label as a barcode or a QR code and lets the user save it as an image or print
 * it. Both buttons start the same coroutine, run, which locks the controls, lets the layout
 * settle, renders the label to PNG and waits for the channel, then shows one message and unlocks
 * the controls. m_busy keeps a second command or a change of form out while that goes on. The
 * dialog can be deleted while run is suspended, so run looks at a guarded pointer before it
 * touches the dialog again. The dialog's height is fixed, and has to be worked out anew whenever
 * its content changes.
 */
#include "widgets/labels/archive_barcode_dialog.h"

#include "core/async/async.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/kit_icons.h"
#include "widgets/labelled_button.h"
#include "widgets/segmented_button.h"
#include "widgets/theme.h"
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
#include <QVBoxLayout>

#include <functional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace tavik {

namespace detail {

namespace {

constexpr int kIconSide = 18;
constexpr int kSpinnerSide = 17;
constexpr qreal kSpinnerStroke = 2;
constexpr int kSpinnerDegreesPerStep = 30;
// Dynamic property of the print button that follows the busy state, so that it can be read from
// outside by name.
const char *const kProgressProperty = "showsProgress";

// One frame of the small progress circle that replaces the printer icon while busy.
QIcon spinnerIcon(int angle, const QColor &colour)
{
    constexpr qreal kScale = 2;
    // 17 logical pixels at scale 2 give a pixmap of 34 by 34. The ratio is set before the painter
    // starts, so the drawing below keeps to logical coordinates.
    QPixmap pixmap(int(kSpinnerSide * kScale), int(kSpinnerSide * kScale));
    pixmap.setDevicePixelRatio(kScale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, kSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
    // The pen is centred on the circle's line, so half its width would be cut off at the edge; an
    // inset of 1 leaves a circle 15 wide.
    const qreal inset = kSpinnerStroke / 2;
    const QRectF circle(inset, inset, kSpinnerSide - 2 * inset, kSpinnerSide - 2 * inset);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The minus sign
    // makes a growing angle turn the arc clockwise, and the span of 270 degrees leaves a quarter
    // open.
    p.drawArc(circle, -angle * 16, 270 * 16);
    return QIcon(pixmap);
}

QLabel *interfaceLabel(const QString &source, QWidget *parent)
{
    auto *label = new Text(source, parent);
    label->setWordWrap(true);
    return label;
}

// A channel's message: the client's own texts are translated, a system's detail stays as it is.
QString channelMessage(const QString &text, const QWidget *at)
{
    // Only a text equal to one of these as a whole is translated here; a longer text that merely
    // contains one falls through.
    for (const QString &known : {labeltext::saveCancelled(), labeltext::noDefaultPrinter(), labeltext::unreadableImage(),
                                 labeltext::cannotPrint()}) {
        if (text == known) return labeltext::interfaceText(text, at);
    }
    // The fixed prefix is translated, and whatever follows it is appended as received. The cut
    // uses the length of the source prefix, not of its translation.
    if (text.startsWith(labeltext::cannotWritePrefix()))
        return labeltext::interfaceText(labeltext::cannotWritePrefix(), at) + text.mid(labeltext::cannotWritePrefix().size());
    return text;
}

// Lets the pending layout and paint run before the label is rendered. (Not through qCoro on
// QTimer::timeout: its private-signal argument arrives as a null reference.)
QCoro::Task<> nextTurn()
{
    // Even a sleep of zero resumes through the event loop and not inline, which is what gives
    // pending events their turn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

QString safeFileName(const QString &code)
{
    // The Unicode option lets \s match white space beyond ASCII, such as the ideographic space.
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\s]+)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression hyphens(QStringLiteral("-+"));
    QString name = code;
    name.replace(unsafe, QStringLiteral("-"));
    // Has to come second, because replaced runs can lie next to hyphens of the code itself:
    // "A-/-B" first becomes "A---B" and then "A-B".
    name.replace(hyphens, QStringLiteral("-"));
    return name;
}

ArchiveBarcodeDialog::ArchiveBarcodeDialog(LabelChannel &channel, QString code, QString title, QString qrPayload,
                                           QWidget *parent)
    : QDialog(parent), m_channel(channel), m_code(code), m_title(title)
{
    setObjectName(QStringLiteral("archiveBarcodeDialog"));
    TranslatedProperty::bind(this, "windowTitle", labeltext::dialogTitle());
    // The kit's controls sit on a white dialog.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, QColor(Theme::Surface));
    setPalette(white);
    setFixedWidth(kMaxWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(12);
    // The layout must not impose a size of its own, since fitHeight sets the height for the fixed
    // width.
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

    // m_code and m_title hold copies, so the parameters can be moved from here. Anything further
    // down must read the members, as the parameters no longer hold their texts.
    m_label = new ArchiveLabel(std::move(title), std::move(code), std::move(qrPayload), this);

    if (!m_label->barcodeAvailable()) {
        // The reason is picked by emptiness alone: any refused code that is not empty gets the
        // second text.
        auto *why = interfaceLabel(m_code.isEmpty() ? labeltext::barcodeUnavailableEmpty()
                                                    : labeltext::barcodeUnavailableNonAscii(),
                                   this);
        why->setObjectName(QStringLiteral("barcodeUnavailableNote"));
        why->setStyleSheet(QStringLiteral("color: #8a5300;"));
        layout->addWidget(why);
    }

    m_segments = new SegmentedButton(this);
    m_segments->setObjectName(QStringLiteral("labelModeSwitch"));
    m_segments->addSegment(QStringLiteral("BARCODE"), labeltext::barcodeSegment(), false,
                           KitIcons::icon(KitIcons::Shape::Barcode, kIconSide, QColor(Theme::Ink)));
    m_segments->addSegment(QStringLiteral("QR"), labeltext::qrSegment(), false,
                           KitIcons::icon(KitIcons::Shape::QrCode, kIconSide, QColor(Theme::Ink)));
    m_barcodeSegment = m_segments->segment(QStringLiteral("BARCODE"));
    m_barcodeSegment->setObjectName(QStringLiteral("barcodeSegment"));
    m_qrSegment = m_segments->segment(QStringLiteral("QR"));
    m_qrSegment->setObjectName(QStringLiteral("qrSegment"));
    // The label has already picked its starting form. Selecting it before the connection below
    // keeps this first selection from running setMode.
    m_segments->setSelected(m_label->mode() == LabelMode::Barcode ? QStringLiteral("BARCODE") : QStringLiteral("QR"));
    m_barcodeSegment->setEnabled(m_label->barcodeAvailable());
    connect(m_segments, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        setMode(value == QStringLiteral("BARCODE") ? LabelMode::Barcode : LabelMode::Qr);
    });
    layout->addWidget(m_segments);

    layout->addWidget(m_label);

    m_saveButton = new QPushButton(KitIcons::icon(KitIcons::Shape::Image, kIconSide, QColor(Theme::Primary)), QString(),
                                   this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus.
    // Switched off here and for the close button, Enter goes to the print button instead.
    m_saveButton->setAutoDefault(false);
    TranslatedProperty::bind(m_saveButton, "text", labeltext::saveButton());
    Theme::setButtonVariant(m_saveButton, ButtonVariant::Outlined);
    m_printButton = new QPushButton(KitIcons::icon(KitIcons::Shape::Printer, kIconSide, Qt::white), QString(), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setDefault(true);
    m_printButton->setProperty(kProgressProperty, false);
    TranslatedProperty::bind(m_printButton, "text", labeltext::printButton());
    Theme::setButtonVariant(m_printButton, ButtonVariant::Filled);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_saveButton, 1);
    actions->addWidget(m_printButton, 1);
    layout->addLayout(actions);
    // A click handler cannot wait for a coroutine, so the task is let go; run itself turns
    // failures of rendering and of the channel into messages.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(run(Command::Save)); });
    connect(m_printButton, &QPushButton::clicked, this, [this] { startDetached(run(Command::Print)); });

    // Stands in for the application's snack bar until the dialog is shown above one.
    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("messageLine"));
    // Paths and system details end up here, and plain text keeps any markup characters in them
    // literal.
    m_messageLine->setTextFormat(Qt::PlainText);
    m_messageLine->setWordWrap(true);
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLine->hide();
    layout->addWidget(m_messageLine);

    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    TranslatedProperty::bind(m_closeButton, "text", labeltext::closeButton());
    Theme::setButtonVariant(m_closeButton, ButtonVariant::Text);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(m_closeButton, 0, Qt::AlignRight);

    // Comes after the last widget is added, as the height is measured from the whole layout.
    fitHeight();
    m_spinner.setInterval(kSpinnerStep);
    connect(&m_spinner, &QTimer::timeout, this, &ArchiveBarcodeDialog::advanceSpinner);
}

QString ArchiveBarcodeDialog::imageFileName() const
{
    // The form's name is used without interfaceText, so a file name does not depend on the display
    // language.
    const QString form = m_label->mode() == LabelMode::Barcode ? labeltext::barcodeSegment() : labeltext::qrSegment();
    return safeFileName(m_code) + QLatin1Char('-') + form + QStringLiteral(".png");
}

void ArchiveBarcodeDialog::setMode(LabelMode mode)
{
    // Dropped while busy, so the form cannot change between the click and the rendering or the
    // proposed file name. The label itself also refuses a barcode it cannot encode; in both cases
    // the switch is set back below.
    if (!m_busy) m_label->setMode(mode);
    // The switch always shows the mode in force.
    m_segments->setSelected(m_label->mode() == LabelMode::Barcode ? QStringLiteral("BARCODE") : QStringLiteral("QR"));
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
    // Leaving the busy state must not open the barcode form for a code that has none, hence the
    // second condition.
    m_barcodeSegment->setEnabled(!busy && m_label->barcodeAvailable());
    m_qrSegment->setEnabled(!busy);
    m_saveButton->setEnabled(!busy);
    m_printButton->setEnabled(!busy);
    m_closeButton->setEnabled(!busy);
    m_printButton->setProperty(kProgressProperty, busy);
    if (busy) {
        m_spinnerAngle = 0;
        // Draws the first frame at once; the timer's own first step comes only after a full
        // interval.
        advanceSpinner();
        m_spinner.start();
    } else {
        // Stopped before the printer icon returns, as a further step would draw the circle over
        // it.
        m_spinner.stop();
        m_printButton->setIconSize(QSize(kIconSide, kIconSide));
        m_printButton->setIcon(KitIcons::icon(KitIcons::Shape::Printer, kIconSide, Qt::white));
    }
}

void ArchiveBarcodeDialog::advanceSpinner()
{
    m_printButton->setIconSize(QSize(kSpinnerSide, kSpinnerSide));
    m_printButton->setIcon(spinnerIcon(m_spinnerAngle, Qt::white));
    // Twelve steps of 30 degrees make a turn: 330 + 30 wraps to 0. At 80 ms a step, a turn takes
    // 960 ms.
    m_spinnerAngle = (m_spinnerAngle + kSpinnerDegreesPerStep) % 360;
}

void ArchiveBarcodeDialog::showMessage(const QString &text)
{
    m_messageLine->setText(text);
    // Shown before the height is measured: a hidden widget takes no room in a layout, so the
    // dialog would not grow for the message.
    m_messageLine->show();
    fitHeight();
    Q_EMIT messageShown(text);
}

QCoro::Task<> ArchiveBarcodeDialog::run(Command command)
{
    // A QCoro task runs at once up to its first suspension, so m_busy is already set when the
    // click handler returns and a second command ends here.
    if (m_busy) co_return;
    setBusy(true);
    QPointer<ArchiveBarcodeDialog> self(this);
    // Nothing of the dialog is touched after a suspension unless `self` is still there.
    LabelChannel &channel = m_channel;
    // The message as source texts and data, put together in the display language once the
    // dialog is known to be still there.
    using labeltext::interfaceText;
    // Each function stored here holds copies of its data and gets the widget as an argument, so
    // none of them keeps a pointer to a dialog that may be gone.
    std::function<QString(const QWidget *)> message;
    try {
        co_await nextTurn();
        if (!self) co_return;
        // Throws if the label is not visible or has no size, or if encoding fails; the handlers
        // below turn that into a message.
        const QByteArray png = m_label->renderPng();
        if (command == Command::Save) {
            // The file name is built before the wait begins, while the dialog is known to exist.
            // After the wait just locals are used until `self` is checked again. Without a path in
            // the result, the message says no more than that the image was saved.
            const auto path = co_await channel.saveBarcodeImage(png, imageFileName());
            message = [path](const QWidget *at) {
                return path ? interfaceText(labeltext::savedAtPrefix(), at) + *path
                            : interfaceText(labeltext::saved(), at);
            };
        } else {
            // As with saving, the job's title is read from the members before the wait. The
            // returned value, if there is one, goes between prefix and suffix.
            const auto job = co_await channel.printBarcodeImage(png, m_title + QLatin1Char('-') + m_code);
            message = [job](const QWidget *at) {
                return job ? interfaceText(labeltext::printSubmittedPrefix(), at) + *job +
                                 interfaceText(labeltext::printSubmittedSuffix(), at)
                           : interfaceText(labeltext::printServiceCalled(), at);
            };
        }
    } catch (const LabelChannelError &error) {
        // A missing text and an empty one are treated alike: both give the general failure
        // message.
        const std::optional<QString> text = error.message();
        message = [text](const QWidget *at) {
            return text && !text->isEmpty() ? channelMessage(*text, at) : interfaceText(labeltext::channelFailed(), at);
        };
    } catch (const std::exception &error) {
        // The label's own failures arrive here too, thrown by badState with their text in UTF-8,
        // and are shown as thrown.
        const QString text = QString::fromUtf8(error.what());
        message = [text](const QWidget *) { return text; };
    } catch (...) {
        message = [](const QWidget *at) { return interfaceText(labeltext::channelFailed(), at); };
    }
    // Success and failure meet here, so neither path can leave the dialog locked while it still
    // exists.
    if (!self) co_return;
    // Listeners of messageShown run before the dialog is unlocked, so isBusy() still returns true
    // for them.
    showMessage(message(this));
    setBusy(false);
}

} // namespace detail

QCoro::Task<> showArchiveBarcodeDialog(QWidget *context, QString code, QString title, QString qrPayload)
{
    co_await showArchiveBarcodeDialog(context, LabelChannel::platform(), std::move(code), std::move(title),
                                      std::move(qrPayload));
}

// The dialog keeps a reference to `channel`, which therefore has to outlive it and any command
// still waiting. The strings are taken by value so that they live in the coroutine and not with
// the caller.
QCoro::Task<> showArchiveBarcodeDialog(QWidget *context, LabelChannel &channel, QString code, QString title,
                                       QString qrPayload)
{
    auto *dialog = new detail::ArchiveBarcodeDialog(channel, std::move(code), std::move(title), std::move(qrPayload),
                                                    context);
    // The dialog deletes itself on closing, so `dialog` must not be used after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike exec(), open() returns at once and starts no nested event loop; the wait is left to
    // the next line.
    dialog->open();
    co_await dialogResult(dialog);
}

} // namespace tavik
