#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace tavik {

// The platform's file services: choosing one file to read and opening a file in the
// application the system has for its type. Tests give a fake.
class SystemFiles {
public:
    // One group of the file dialog's type filter.
    struct TypeGroup {
        QString label;
        QStringList extensions;       // without the dot
        QStringList mimeTypes;
        QStringList typeIdentifiers;  // for systems that filter by type identifier
    };
    // What the system said to an opening: done, or not with its message (may be empty).
    struct OpenResult {
        bool done = false;
        QString message;
    };

    virtual ~SystemFiles() = default;

    // One existing file, or nothing when the user backed out.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget *context, TypeGroup group) = 0;
    // Opens a local file in the default application for its type.
    virtual QCoro::Task<OpenResult> openFile(QString path, QString contentType) = 0;

    // The services of the running application.
    static SystemFiles &platform();
};

// The desktop: a file dialog filtered to the group's extensions, and the desktop's default
// application.
class DesktopSystemFiles : public SystemFiles {
public:
    QCoro::Task<std::optional<QString>> pickFile(QWidget *context, TypeGroup group) override;
    QCoro::Task<OpenResult> openFile(QString path, QString contentType) override;
};

} // namespace tavik
