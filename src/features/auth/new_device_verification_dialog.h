#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QPushButton;

namespace tavik {

// Asks for the e-mail code that confirms a new device: "验证新设备", the line that names where
// the code went, and the code field. "确认登录" accepts, "取消" or a click beside it rejects.
//
// Object names: "deviceDialogTitle", "deviceDialogMessage", "emailCodeField",
// "deviceDialogCancelButton", "deviceDialogConfirmButton".
class NewDeviceVerificationDialog : public QDialog {
    Q_OBJECT
public:
    NewDeviceVerificationDialog(const QString &destinationLine, const QString &prefilledCode,
                                QWidget *parent = nullptr);

    // The code field's text, trimmed.
    QString code() const;
    QLineEdit *codeField() const { return m_code; }

    // Shows the dialog over the window of `anchor`: the trimmed code on "确认登录", nothing
    // when it is cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> ask(QWidget *anchor, QString destinationLine, QString prefilledCode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_code;
};

} // namespace tavik
