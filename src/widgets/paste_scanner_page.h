#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tavik {

class OpsAppBar;

// The texts of a paste scanner: the desktop has no camera, so a code's text is pasted.
struct PasteScannerTexts {
    QString title;       // app bar
    QString subtitle;    // app bar
    QString heading;     // centred on the dark page
    QString explanation; // below the heading
    QString hint;        // the text field's hint
    QString confirm;     // the button
};

// A dark page with a centred icon and two lines, and at the bottom a one-line text field with
// a confirm button. Confirming pops the page from its navigator with the trimmed text (a
// QString); an empty field leaves the page open. Going back gives nothing.
class PasteScannerPage : public QWidget {
    Q_OBJECT
public:
    explicit PasteScannerPage(const PasteScannerTexts &texts, const QPixmap &icon = {}, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }

Q_SIGNALS:
    // The trimmed text, just before the page is popped.
    void confirmed(const QString &text);

private:
    void confirm();

    QLineEdit *m_field;
    QPushButton *m_confirm;
};

} // namespace tavik
