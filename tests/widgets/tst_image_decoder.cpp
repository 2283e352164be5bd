#include "support/await_task.h"
#include "widgets/image_decoder.h"

#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

using namespace tavik;
using tavik::test::awaitTask;

namespace {

// A plain image of `size` saved as `name` in `dir`; its path, or an empty one if it was not saved.
QString savedImage(const QTemporaryDir &dir, const QString &name, QSize size)
{
    const QString path = dir.filePath(name);
    QImage source(size, QImage::Format_RGB32);
    source.fill(Qt::red);
    return source.save(path) ? path : QString();
}

} // namespace

class TestImageDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesOffTheUiThreadAndScalesDown()
    {
        QTemporaryDir dir;
        const QString path = savedImage(dir, QStringLiteral("photo.png"), QSize(200, 100));
        QVERIFY(!path.isEmpty());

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

    void nothingIsHandedToAContextThatIsGone()
    {
        QTemporaryDir dir;
        const QString path = savedImage(dir, QStringLiteral("large.png"), QSize(2000, 1500));
        QVERIFY(!path.isEmpty());

        // The context goes while the decode runs, and again after it has finished on the worker
        // but before its result is handed over.
        for (const bool waitForWorker : {false, true}) {
            int handed = 0;
            auto *context = new QObject;
            ImageDecoder::decode(path, 0, context, [&handed](QImage) { ++handed; });
            if (waitForWorker) QThreadPool::globalInstance()->waitForDone();
            delete context;
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(handed, 0);
        }
        // A context that stays gets the image.
        QImage delivered;
        ImageDecoder::decode(path, 100, this, [&delivered](QImage image) { delivered = std::move(image); });
        QTRY_COMPARE(delivered.size(), QSize(100, 75));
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
