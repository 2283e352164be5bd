#pragma once

#include "widgets/labels/archive_label.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace tavik {

class LabelChannel;
class SegmentedButton;

// Opens the archive label dialog of a record (its code, its name as title and the payload of
// its QR form) as a modal dialog and completes when the dialog closes. Saving and printing go
// through `channel`, by default the application's own.
QCoro::Task<> showArchiveBarcodeDialog(QWidget *context, QString code, QString title, QString qrPayload);
QCoro::Task<> showArchiveBarcodeDialog(QWidget *context, LabelChannel &channel, QString code, QString title,
                                       QString qrPayload);

namespace detail {

// The file-name stem of a code: every run of \ / : * ? " < > | and white space becomes one
// hyphen, then every run of hyphens one hyphen.
QString safeFileName(const QString &code);

class ArchiveBarcodeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr std::chrono::milliseconds kSpinnerStep{80};

    ArchiveBarcodeDialog(LabelChannel &channel, QString code, QString title, QString qrPayload,
                         QWidget *parent = nullptr);

    LabelMode mode() const { return m_label->mode(); }
    bool isBusy() const { return m_busy; }
    ArchiveLabel *label() const { return m_label; }

    // The name a save proposes: the safe code, the form and ".png".
    QString imageFileName() const;

Q_SIGNALS:
    // A message for the application's snack bar (also shown inside the dialog).
    void messageShown(const QString &text);

private:
    enum class Command { Save, Print };

    QCoro::Task<> run(Command command);
    void setBusy(bool busy);
    void setMode(LabelMode mode);
    void showMessage(const QString &text);
    void fitHeight();
    void advanceSpinner();

    LabelChannel &m_channel;
    QString m_code;
    QString m_title;
    bool m_busy = false;
    int m_spinnerAngle = 0;
    ArchiveLabel *m_label = nullptr;
    SegmentedButton *m_segments = nullptr;
    QAbstractButton *m_barcodeSegment = nullptr;
    QAbstractButton *m_qrSegment = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_messageLine = nullptr;
    QTimer m_spinner;
};

} // namespace detail

} // namespace tavik
