#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QAbstractItemModel;
class QComboBox;
class QStandardItem;

namespace tavik {

// Shows the entries and the placeholder of every drop-down in the display locale of its place,
// as Text does for a label. Each entry keeps its Chinese source beside it (SourceRole) and is
// translated again whenever the language or the overrides change; in Chinese it shows the
// source. Entries of business data (names, codes, free text from the backend) are added with
// addRaw(), or the whole drop-down is marked with setRaw(): they are never translated. Item data
// is never touched, and the text typed into an editable drop-down stays as typed.
//
// install() makes the application attach a translator to each drop-down when it is polished;
// a drop-down whose entries were added later is followed through its model.
class ComboItems : public QObject {
    Q_OBJECT
public:
    static constexpr int SourceRole = Qt::UserRole + 0x7101;
    static constexpr int RawRole = Qt::UserRole + 0x7102;
    static constexpr int CountRole = Qt::UserRole + 0x7103;
    // The text last shown by the translator: an entry showing another text was set anew.
    static constexpr int ShownRole = Qt::UserRole + 0x7104;

    // Installs the application-wide hook once (needs the application object).
    static void install();
    // The translator of `combo`, attached on first use.
    static ComboItems *of(QComboBox *combo);

    // Adds an entry of business data, shown exactly as given.
    static void addRaw(QComboBox *combo, const QString &text, const QVariant &data = {});
    // Adds an entry that reads as a number with its counter word (CountText) in the display locale.
    static void addCount(QComboBox *combo, qint64 count, const QString &unit, const QVariant &data = {});
    // Marks every entry of `combo`, present and future, as business data (not its placeholder).
    static void setRaw(QComboBox *combo, bool raw = true);
    // The entry's source text: the Chinese interface text (a count with its Chinese counter
    // word), or the data as given.
    static QString sourceText(const QComboBox *combo, int index);

public Q_SLOTS:
    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ComboItems(QComboBox *combo);
    QComboBox *combo() const;
    void followModel();
    bool rawCombo() const;
    void applyRow(int row, const QLocale &locale);
    void applyRows(int first, int last);
    void applyPlaceholder(const QLocale &locale);
    QString shownFor(const QStandardItem *item, const QLocale &locale) const;

    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    bool m_updating = false;
    QString m_placeholderSource;
    QString m_placeholderShown;
};

} // namespace tavik
