#pragma once

#include "support/test_backend.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_auth.h"

#include <QHash>

namespace tavik::testing {

class TestBackendQueue;

// Photos and manuals of archive records over the asset sample data: equipment photos and
// manuals (added to and removed from the equipment record), the photo lists of materials, and
// the files behind them (sample photos, a sample PDF and uploaded files), served to signed
// requests only. Registered after TestBackendEquipment: its paths are longer and win.
class TestBackendArchiveMedia {
public:
    // `queue`, when given, is where uploaded files are looked up.
    TestBackendArchiveMedia(TestBackend &backend, const TestBackendAuth &auth, TestBackendAssets &assets,
                            const TestBackendQueue *queue = nullptr);
    TestBackendArchiveMedia(const TestBackendArchiveMedia &) = delete;
    TestBackendArchiveMedia &operator=(const TestBackendArchiveMedia &) = delete;

    // The photo list of a material (empty when it has none).
    Json materialImages(qint64 materialId) const { return m_materialImages.value(materialId, Json::array()); }
    void setMaterialImages(qint64 materialId, const Json &images) { m_materialImages[materialId] = images; }

    // A photo object in the backend's form.
    static Json imageObject(qint64 id, const QString &url, const QString &kind, const QString &addedBy);
    // The bytes of a sample photo (a PNG) and of the sample PDF.
    static QByteArray samplePhoto(const QString &caption);
    static QByteArray samplePdf();

private:
    void addSampleMaterialImages();
    TestResponse equipmentMedia(const TestRequest &request);
    TestResponse materialMedia(const TestRequest &request);
    TestResponse file(const TestRequest &request);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    TestBackendAssets &m_assets;
    const TestBackendQueue *m_queue;
    QHash<qint64, Json> m_materialImages;
    qint64 m_nextImageId = 50'000;
    qint64 m_nextManualId = 60'000;
};

} // namespace tavik::testing
