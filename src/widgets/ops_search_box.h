#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tavik {

// The search field of lists and search entries. Editable, it emits the text after every edit
// (the caller debounces); read-only, it is an entry that reports taps.
class OpsSearchBox : public QWidget {
    Q_OBJECT
public:
    explicit OpsSearchBox(const QString &hint, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    // A widget shown at the end of the field (the box takes it over; null removes it).
    void setSuffix(QWidget *suffix);
    QWidget *suffix() const { return m_suffix; }

Q_SIGNALS:
    // The text after every edit by the user.
    void changed(const QString &text);
    // The keyboard's search action (Enter).
    void submitted(const QString &text);
    // Every tap on the field.
    void tapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
    QLabel *m_icon;
    QPointer<QWidget> m_suffix;
};

} // namespace tavik
