#pragma once

#include "core/api/records/option_records.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace tavik {

// Adds or renames an archive category: name and code, checked when "保存" is pressed. Accepted,
// it holds the trimmed name and the trimmed code in capitals.
class CategoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit CategoryDialog(std::optional<EquipmentMasterOption> category, QWidget *parent = nullptr);

    QString name() const;
    QString code() const;

private:
    void save();

    QLineEdit *m_name;
    QLineEdit *m_code;
    QLabel *m_nameError;
    QLabel *m_codeError;
};

} // namespace tavik
