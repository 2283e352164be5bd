#pragma once

// What the album tests share: a signed-in client over the asset sample data with the photo and
// manual routes, a navigator, a picker that hands out prepared files and small photo files.
#include "core/api/records/equipment_records.h"
#include "core/media/app_media_cache.h"
#include "support/await_task.h"
#include "support/signed_in_client.h"
#include "support/test_backend_archive_media.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_equipment.h"
#include "support/test_backend_work_feed.h"
#include "widgets/image_picker.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

namespace tavik::testing {

// Hands out prepared files and records what it was asked for.
class FakeAlbumPicker : public ImagePicker {
public:
    QStringList files;          // the next multiple pick
    std::optional<QString> one; // the next single pick
    QStringList lost;           // photos of an interrupted pick
    QList<int> multiLimits;
    int singlePicks = 0;

    QCoro::Task<std::optional<QString>> pickImage(QWidget *) override
    {
        ++singlePicks;
        co_return std::optional<QString>(one);
    }
    QCoro::Task<QStringList> pickMultiImage(QWidget *, int limit) override
    {
        multiLimits.append(limit);
        co_return QStringList(files);
    }
    QCoro::Task<QStringList> retrieveLostImages() override { co_return QStringList(lost); }
};

struct AlbumFixture : SignedInClient {
    static constexpr int Wait = ::tavik::testing::kHangGuardMs;

    AlbumFixture()
    {
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 600000;
        // A cache of this test's own, whose authorized origin is the test backend.
        ImageDownloadCacheSettings images = AppMediaCache::defaultSettings();
        images.fileFolder = cacheDir.filePath(QStringLiteral("images"));
        images.indexFile = cacheDir.filePath(QStringLiteral("index.json"));
        images.authorizedOrigin = backend.origin();
        AppMediaCache::configure(images);
        const QStringList view = {QStringLiteral("equipment.archive.view"), QStringLiteral("material.master.view")};
        addAccount(601, QStringLiteral("al-all"), {QStringLiteral("EQUIPMENT"), QStringLiteral("WAREHOUSE")},
                   view + QStringList{QStringLiteral("equipment.image.add"), QStringLiteral("equipment.image.delete"),
                                      QStringLiteral("equipment.manual.add"), QStringLiteral("equipment.manual.delete")});
        addAccount(602, QStringLiteral("al-add"), {QStringLiteral("EQUIPMENT"), QStringLiteral("WAREHOUSE")},
                   view + QStringList{QStringLiteral("equipment.image.add"), QStringLiteral("equipment.manual.add")});
        addAccount(603, QStringLiteral("al-view"), {QStringLiteral("EQUIPMENT"), QStringLiteral("WAREHOUSE")}, view);
        navigator.resize(900, 1000);
    }

    // A small picture file in the support folder.
    QString photo(const QString &name)
    {
        const QString path = supportDir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        f.write(TestBackendWorkFeed::samplePng(64, 48, 0x3366AA));
        return path;
    }

    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return navigator.window()->findChild<T *>(name);
    }
    // Presses a button of the open delete dialog.
    bool answerDialog(bool confirm)
    {
        QPushButton *b = nullptr;
        const QString name = confirm ? QStringLiteral("albumDeleteConfirm") : QStringLiteral("albumDeleteCancel");
        if (!QTest::qWaitFor([&] { return (b = find<QPushButton>(name)) != nullptr && b->isVisible(); }, Wait)) return false;
        b->click();
        return true;
    }

    QTemporaryDir cacheDir;
    TestBackendAssets assets{backend, auth};
    TestBackendEquipment equipmentWrites{backend, auth, assets};
    TestBackendArchiveMedia media{backend, auth, assets, &queue};
    Navigator navigator;
    FakeAlbumPicker picker;
};

} // namespace tavik::testing
