#include "support/await_task.h"
#include "widgets/image_decoder.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tavik;
using tavik::test::awaitTask;

class TestImageDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesOffTheUiThreadAndScalesDown()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QImage source(200, 100, QImage::Format_RGB32);
        source.fill(Qt::red);
        QVERIFY(source.save(path));

        const QImage scaled = awaitTask(ImageDecoder::decodeFile(path, 50));
        QCOMPARE(scaled.size(), QSize(50, 25));
        QCOMPARE(awaitTask(ImageDecoder::decodeFile(path, 400)).size(), QSize(200, 100)); // never up

        QThread *deliveredOn = nullptr;
        QImage delivered;
        ImageDecoder::decode(path, 0, this, [&](QImage image) {
            deliveredOn = QThread::currentThread();
            delivered = image;
        });
        QTRY_VERIFY(deliveredOn != nullptr);
        QCOMPARE(deliveredOn, QThread::currentThread());
        QCOMPARE(delivered.size(), QSize(200, 100));
    }

    void unreadableFileGivesNullImage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        QVERIFY(awaitTask(ImageDecoder::decodeFile(path)).isNull());
    }
};

QTEST_MAIN(TestImageDecoder)
#include "tst_image_decoder.moc"
