#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace tavik {

// The kinds of master data a form may add.
enum class MasterDataKind { Category, Workshop };
QString masterDataKindLabel(MasterDataKind kind); // "设备类别", "车间 / 区域"

struct MasterDataDraft {
    QString code;
    QString name;
};

// Adds one master-data entry: a name and a code of 1 to 12 capitals or digits.
class MasterDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit MasterDataDialog(MasterDataKind kind, QWidget *parent = nullptr);

    // The trimmed, upper-cased code and the trimmed name.
    MasterDataDraft draft() const;

private:
    void add();

    MasterDataKind m_kind;
    QLineEdit *m_name;
    QLineEdit *m_code;
    QLabel *m_nameError;
    QLabel *m_codeError;
};

} // namespace tavik
