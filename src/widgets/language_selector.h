#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;

namespace tavik {

class LocaleController;
class SegmentedButton;

// The choice among the three display languages. The compact form is a drop-down (login page),
// without a frame, the other the kit's segmented control (language settings page), which
// shows the chosen language as its selected segment. The language names are never
// translated. Choosing a language starts LocaleController::setLanguage without waiting for it.
//
// Object names: "languageSelectorCombo"; "languageSegment_zh", "languageSegment_en",
// "languageSegment_fr".
class LanguageSelector : public QWidget {
    Q_OBJECT
public:
    LanguageSelector(LocaleController *controller, bool compact, QWidget *parent = nullptr);

    bool compact() const { return m_compact; }
    // The code shown as chosen: "zh", "en" or "fr".
    QString currentCode() const;

public Q_SLOTS:
    // Shows the controller's current language.
    void sync();

private:
    void choose(const QString &code);

    QPointer<LocaleController> m_controller;
    bool m_compact;
    QComboBox *m_combo = nullptr;
    SegmentedButton *m_segments = nullptr;
};

} // namespace tavik
