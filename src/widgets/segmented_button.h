#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;

namespace tavik {

class LabelledButton;

// A row of segments of which exactly one is selected; each segment has a value and a label.
class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(QWidget *parent = nullptr);

    // Adds a segment; a raw label is never translated (language names, business data). An icon
    // stands before the label.
    void addSegment(const QString &value, const QString &label, bool rawLabel = false, const QIcon &icon = {});
    QString selected() const { return m_selected; }
    // Selects a segment without emitting selectionChanged; an unknown value selects none.
    void setSelected(const QString &value);
    QStringList values() const;
    LabelledButton *segment(const QString &value) const;

Q_SIGNALS:
    // The user chose another segment.
    void selectionChanged(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Entry {
        QString value;
        LabelledButton *button;
    };
    QList<Entry> m_entries;
    QButtonGroup *m_group;
    QString m_selected;
};

} // namespace tavik
