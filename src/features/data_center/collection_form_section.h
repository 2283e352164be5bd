#pragma once

#include "core/api/api_client.h"
#include "core/data_center/data_center_controller.h"
#include "core/session/session_controller.h"
#include "widgets/kit_dialog.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace tavik::detail {

// The answer of the create dialog: the texts trimmed, the codes chosen.
struct CreateCollectionFormValue {
    QString name;
    QString description;
    QString frequency = QStringLiteral("SHIFT");
    QString fieldLabel;
    QString fieldType = QStringLiteral("NUMBER");
    QString unit;

    bool operator==(const CreateCollectionFormValue &) const = default;
};

// Asks for a new collection form and its first field. Opens with `initial` (what was typed
// before a refused creation) and, when given, the reason of that refusal.
class CreateCollectionFormDialog : public KitDialog {
    Q_OBJECT
public:
    explicit CreateCollectionFormDialog(const CreateCollectionFormValue &initial = {}, const QString &failure = {},
                                        QWidget *parent = nullptr);

    // (code, label) in order, the default first.
    static QList<QPair<QString, QString>> frequencyChoices();
    static QList<QPair<QString, QString>> fieldTypeChoices();

    // What the fields hold now, trimmed.
    CreateCollectionFormValue current() const;
    // The answer, set when "创建" closed the dialog.
    std::optional<CreateCollectionFormValue> value() const { return m_value; }

private:
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_frequency = nullptr;
    QLineEdit *m_fieldLabel = nullptr;
    QComboBox *m_fieldType = nullptr;
    QLineEdit *m_unit = nullptr;
    std::optional<CreateCollectionFormValue> m_value;
};

// Completes with the dialog's answer, or nothing after "取消", a tap outside or Escape.
QCoro::Task<std::optional<CreateCollectionFormValue>> showCreateCollectionFormDialog(QWidget *context,
                                                                                    CreateCollectionFormValue initial,
                                                                                    QString failure);

// The 6 px completion bar of a form card.
class CompletionBar : public QWidget {
    Q_OBJECT
public:
    CompletionBar(double fraction, const QColor &colour, QWidget *parent = nullptr);
    double fraction() const { return m_fraction; }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
    QColor m_colour;
};

// The pane's section of the selected workshop's collection forms: a header with the form count
// and the create button, then the forms with their completeness, an empty card or the all-areas
// card. A form card opens the entry page; creating goes through the controller.
class CollectionFormSection : public QWidget {
    Q_OBJECT
public:
    CollectionFormSection(ApiClient *api, SessionController *session, DataCenterController *controller,
                          QWidget *parent = nullptr);

    static QString frequencyLabel(const QString &code);
    // The permission that lets a user manage the forms of a data domain.
    static QString formManagePermission(const QString &domain);
    static QColor barColour(qint64 completionPercent);

    bool canManageForms() const;

private:
    void rebuild();
    QWidget *forms();
    QWidget *formCard(const DataCenterCollectionForm &form);
    QCoro::Task<> openCollectionForm(DataCenterCollectionForm form);
    QCoro::Task<> createForm();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QPointer<DataCenterController> m_controller;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    // One creation at a time: its dialog open or its request on the way. A dialog that is
    // closing (its answer still on the way) blocks no new one.
    bool m_creating = false;
    bool m_posting = false;
    int m_creations = 0;

    // What the section shows; a change of anything else in the controller leaves it as it is.
    struct Shown {
        QList<DataCenterCollectionForm> forms;
        QString scopeName;
        bool hasScope = false;
        bool aggregate = false;
        bool manage = false;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    std::optional<Shown> m_shown;
};

} // namespace tavik::detail
