#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tavik {

// The translated tool tip of a widget, kept current when the language or the overrides change.
// It lives as a child of the widget; setting a new message replaces the old one.
class Tooltip : public QObject {
    Q_OBJECT
public:
    // Sets the Chinese `message` as the tool tip of `target` (an empty message removes it).
    static Tooltip *set(QWidget *target, const QString &message);
    // The tool tip helper of `target`, or nullptr.
    static Tooltip *of(const QWidget *target);

    QString message() const { return m_message; }
    void setMessage(const QString &message);
    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Tooltip(QWidget *target);
    QWidget *target() const;

    QString m_message;
};

} // namespace tavik
