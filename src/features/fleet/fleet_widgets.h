#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/field_operations/operations_overview.h"
#include "widgets/page_kit.h"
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

using pagekit::button;
using pagekit::hex;
using pagekit::mixedLine;
using pagekit::pieceLine;
using pagekit::raw;
using pagekit::scrollArea;
using pagekit::text;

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
// One read of the field operations overview: the overview, or the failure's text.
struct OverviewRead {
    std::optional<FieldOperationsOverview> overview;
    std::optional<QString> failure;
};
QCoro::Task<OverviewRead> readOverview(QPointer<ApiClient> api);
// Saves a form page: `saving` is set and the save button shows `busy` while the body is posted.
// Sent or queued pops the page with true; otherwise the button comes back with `idle`.
QCoro::Task<> submitForm(QPointer<QWidget> page, bool &saving, QPushButton *save, QString busy, QString idle,
                         QPointer<ApiClient> api, QString path, Json body);

// The frame of a form page: app bar, a scrolling column (returned) and the save button at the
// bottom.
QVBoxLayout *formFrame(QWidget *page, const QString &title, const QString &subtitle, QPushButton *save);
// Pops a form page with true.
void closeAccepted(QWidget *page);
// A drop-down whose entries carry ids (none: no id).
QComboBox *combo(const QString &name);
std::optional<qint64> comboId(const QComboBox *combo);
void selectId(QComboBox *combo, std::optional<qint64> id);

// The record with the id, or none when no id is chosen or none matches.
template <typename Record>
std::optional<Record> findById(const QList<Record> &records, std::optional<qint64> id)
{
    if (!id) return std::nullopt;
    for (const Record &r : records)
        if (r.id() == *id) return r;
    return std::nullopt;
}

// The records of one site, or all of them when no site is chosen.
template <typename Record>
QList<Record> onSite(const QList<Record> &records, std::optional<qint64> site)
{
    QList<Record> out;
    for (const Record &r : records)
        if (!site || r.siteId() == site) out.append(r);
    return out;
}

// A number of the backend or a contact list taken as a whole number; none when absent or not
// a number.
std::optional<qint64> wholeNumber(const Json &value);
QString oneDecimal(double value);

} // namespace fleet
} // namespace tavik
