#pragma once

#include "features/settings/app_info_channel.h"
#include "widgets/image_picker.h"

#include <QImage>
#include <QTemporaryDir>

#include <stdexcept>

namespace tavik::testing {

// The app-support channel of a test: a fixed answer, and the addresses it was asked to open.
struct FakeAppInfoChannel : AppInfoChannel {
    std::optional<Json> info = Json{{"versionName", "2.3.0"}, {"versionCode", 230}, {"deviceInfo", "Test PC · x86_64"}};
    bool noHandler = false;
    std::optional<AppInfoChannelError> openError;
    QStringList opened;

    QCoro::Task<std::optional<Json>> getAppInfo() override
    {
        if (noHandler) throw std::runtime_error("no handler for getAppInfo");
        std::optional<Json> out = info;
        co_return out;
    }
    QCoro::Task<bool> openUrl(QString url) override
    {
        opened.append(url);
        if (openError) throw *openError;
        co_return true;
    }
};

// A picker that hands out prepared image files and records the limits it was asked for.
struct FakeImagePicker : ImagePicker {
    QStringList next;
    QStringList lost;
    QList<int> limits;

    QCoro::Task<std::optional<QString>> pickImage(QWidget *) override
    {
        limits.append(1);
        if (next.isEmpty()) co_return std::nullopt;
        co_return next.takeFirst();
    }
    QCoro::Task<QStringList> pickMultiImage(QWidget *, int limit) override
    {
        limits.append(limit);
        QStringList out = next;
        next.clear();
        co_return out; // the desktop dialog applies no count limit either
    }
    QCoro::Task<QStringList> retrieveLostImages() override
    {
        QStringList out = lost;
        co_return out;
    }
};

// Small distinct PNG files.
inline QStringList makeImages(const QTemporaryDir &dir, int count, const QString &prefix = QStringLiteral("shot"))
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 47) % 360, 200, 200));
        const QString path = dir.filePath(QStringLiteral("%1-%2.png").arg(prefix).arg(i));
        image.save(path, "PNG");
        paths.append(path);
    }
    return paths;
}

} // namespace tavik::testing
