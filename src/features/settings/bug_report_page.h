#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QComboBox;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tavik {

class ApiClient;
class AppInfoChannel;
class ImagePicker;

// The bug report form: category, severity, six texts, up to five pictures and the contact
// switch. The report goes through the sync queue with its pictures; the form closes with true
// once the report was sent or stored for later. Object names: "bugCategory", "bugSeverity",
// "bugTitle", "bugDescription", "bugSteps", "bugExpected", "bugActual", "bugPagePath",
// "bugTakePhoto", "bugGallery", "bugPictureCount", "bugPictureRemove", "bugAllowContact",
// "bugSubmit"; each field's error label is its name followed by "Error".
class BugReportPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxPictures = 5;

    explicit BugReportPage(ApiClient *client, AppInfoChannel *channel = nullptr, ImagePicker *picker = nullptr,
                           QWidget *parent = nullptr);

    QStringList pictures() const { return m_pictures; }
    bool isSubmitting() const { return m_submitting; }

private:
    struct Field {
        QString label;
        const char *key;
        bool required;
        int maxLength;
        QWidget *edit;
        QLabel *error;
    };

    QCoro::Task<> recoverLostImages();
    QCoro::Task<> takePhoto();
    QCoro::Task<> pickGallery();
    QCoro::Task<> submit();
    bool validate();
    QString fieldText(const Field &field) const;
    void setPictures(QStringList pictures);
    void renderPictures();
    void setSubmitting(bool submitting);

    QPointer<ApiClient> m_client;
    AppInfoChannel *m_channel;
    ImagePicker *m_picker;

    QList<Field> m_fields;
    QComboBox *m_category;
    QComboBox *m_severity;
    QAbstractButton *m_allowContact;
    QPushButton *m_takePhoto;
    QPushButton *m_gallery;
    QPushButton *m_submit;
    QLabel *m_pictureCount;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;

    QStringList m_pictures;
    bool m_submitting = false;
};

} // namespace tavik
