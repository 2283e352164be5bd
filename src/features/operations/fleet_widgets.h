#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "widgets/theme.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavik {

class RawText;
class Text;

namespace fleet {

QString hex(QRgb colour);
// An interface text (translated) and a business value (never translated).
Text *text(const QString &source, double size, int weight = 400, QRgb colour = Theme::Ink, const QString &name = {});
RawText *raw(const QString &value, double size, int weight = 400, QRgb colour = Theme::Ink, const QString &name = {});
// One line of interface texts (false) and business data (true), in order.
QWidget *mixedLine(const QList<std::pair<QString, bool>> &parts, double size, int weight, QRgb colour,
                   const QString &name = {});
QPushButton *button(const QString &source, ButtonVariant variant, const QString &name);
QScrollArea *scrollArea(const QString &name);
// Replaces the content of a scroll area; the old one is deleted later (it may be in a signal).
void replaceContent(QScrollArea *area, QWidget *content);
// A field label above a control; `name` names the block.
QWidget *fieldBlock(const QString &label, QWidget *control, const QString &name = {});

// A text field of a number with a message line below it for refused values.
class NumberField {
public:
    NumberField(const QString &label, const QString &initial, bool whole, const QString &name);
    QWidget *block() const { return m_block; }
    QLineEdit *edit() const { return m_edit; }
    // The typed value, or none with the message shown under the field: not a number, not
    // finite, negative, or (for a whole number) a fraction.
    std::optional<double> read();

private:
    QWidget *m_block;
    QLineEdit *m_edit;
    Text *m_error;
    bool m_whole;
};

// Posts a form's body. True when it was sent or queued (a queued write shows its snack bar);
// any other failure shows its text in a red snack bar over `anchor` and gives false.
QCoro::Task<bool> postForm(QPointer<QWidget> anchor, QPointer<ApiClient> api, QString path, Json body);
void showError(QWidget *anchor, const QString &message);

// The frame of a form page: app bar, a scrolling column (returned) and the save button at the
// bottom.
QVBoxLayout *formFrame(QWidget *page, const QString &title, const QString &subtitle, QPushButton *save);
// Pops a form page with true.
void closeAccepted(QWidget *page);
// A drop-down whose entries carry ids (none: no id).
QComboBox *combo(const QString &name);
std::optional<qint64> comboId(const QComboBox *combo);
void selectId(QComboBox *combo, std::optional<qint64> id);

// A number of the backend or a contact list taken as a whole number; none when absent or not
// a number.
std::optional<qint64> wholeNumber(const Json &value);
QString oneDecimal(double value);

} // namespace fleet
} // namespace tavik
