// The desktop image picker brings picked files to the pick settings.
#include "support/await_task.h"
#include "widgets/image_picker.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tavik;
using tavik::test::awaitTask;

namespace {

// The desktop picker with the file dialog replaced by a fixed choice.
class ChoosingPicker : public DesktopImagePicker {
public:
    ChoosingPicker(QStringList files, QString folder)
        : DesktopImagePicker(imagePickSettings(), std::move(folder)), m_files(std::move(files))
    {
    }
    QList<bool> asked; // the "several" flag of every dialog opened

protected:
    QCoro::Task<QStringList> chooseFiles(QWidget *, bool several) override
    {
        asked.append(several);
        co_return m_files.mid(0, several ? -1 : 1);
    }

private:
    QStringList m_files;
};

QString writeImage(const QString &path, QSize size, const char *format,
                   QImageIOHandler::Transformations transform = {}, bool transparent = false)
{
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? QColor(10, 120, 90, 128) : QColor(10, 120, 90));
    // A marker in the top-left corner shows where the picture's top left ends up.
    for (int y = 0; y < size.height() / 10; ++y)
        for (int x = 0; x < size.width() / 10; ++x)
            image.setPixelColor(x, y, Qt::red);
    QImageWriter writer(path, format);
    writer.setTransformation(transform);
    if (!writer.write(image)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

QSize sizeOf(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.size();
}

} // namespace

class TestImagePicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pickSettings()
    {
        const ImagePickSettings settings = imagePickSettings();
        QCOMPARE(settings.maxWidth, 1440);
        QCOMPARE(settings.maxHeight, 1440);
        QCOMPARE(settings.imageQuality, 68);
        QVERIFY(settings.requestFullMetadata);
    }

    void largePhotoComesBackWithinTheLimit()
    {
        QTemporaryDir dir;
        const QString big = writeImage(dir.filePath(QStringLiteral("big.jpg")), QSize(4000, 3000), "jpeg");
        ChoosingPicker picker({big}, dir.filePath(QStringLiteral("picked")));
        const std::optional<QString> picked = awaitTask(picker.pickImage(nullptr));
        QVERIFY(picked);
        QVERIFY(*picked != big);
        QVERIFY(picked->startsWith(picker.outputFolder()));
        QCOMPARE(sizeOf(*picked), QSize(1440, 1080));
        QCOMPARE(QImageReader(*picked).format(), QByteArray("jpeg"));
        QCOMPARE(sizeOf(big), QSize(4000, 3000)); // the original is left alone
    }

    void orientationIsApplied()
    {
        QTemporaryDir dir;
        // Stored 3000 wide, shown 3000 high: the camera's orientation tag turns it.
        const QString turned = writeImage(dir.filePath(QStringLiteral("turned.jpg")), QSize(3000, 2000),
                                          "jpeg", QImageIOHandler::TransformationRotate90);
        const QString picked =
            DesktopImagePicker::applySettingsNow(turned, imagePickSettings(), dir.filePath("out"));
        QCOMPARE(sizeOf(picked), QSize(960, 1440));
        // The red corner moved with the turn: top right after a quarter turn clockwise.
        QImageReader reader(picked);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        QVERIFY(image.pixelColor(image.width() - 5, 5).red() > 200);
        QVERIFY(image.pixelColor(5, 5).red() < 100);
    }

    void smallAndSpecialFiles()
    {
        QTemporaryDir dir;
        // Small pictures keep their size; transparency keeps PNG; a file that is no picture is
        // handed back as it is.
        const QString small = writeImage(dir.filePath(QStringLiteral("small.png")), QSize(640, 480), "png");
        const QString clear =
            writeImage(dir.filePath(QStringLiteral("clear.png")), QSize(2000, 1000), "png", {}, true);
        const QString text = dir.filePath(QStringLiteral("notes.jpg"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture");
        file.close();

        ChoosingPicker picker({small, clear, text}, dir.filePath(QStringLiteral("picked")));
        const QStringList picked = awaitTask(picker.pickMultiImage(nullptr, 5));
        QCOMPARE(picker.asked, QList<bool>{true});
        QCOMPARE(picked.size(), 3);
        QCOMPARE(sizeOf(picked[0]), QSize(640, 480));
        QVERIFY(picked[0].endsWith(QStringLiteral(".jpg")));
        QCOMPARE(sizeOf(picked[1]), QSize(1440, 720));
        QVERIFY(picked[1].endsWith(QStringLiteral(".png")));
        QCOMPARE(picked[2], text);
    }

    void limits()
    {
        QTemporaryDir dir;
        const QString one = writeImage(dir.filePath(QStringLiteral("one.jpg")), QSize(100, 80), "jpeg");
        ChoosingPicker picker({one, one}, dir.filePath(QStringLiteral("picked")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, awaitTask(picker.pickMultiImage(nullptr, 0)));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, awaitTask(picker.pickMultiImage(nullptr, -3)));
        QVERIFY(picker.asked.isEmpty()); // refused before any dialog

        // A limit of one is a single pick.
        const QStringList single = awaitTask(picker.pickMultiImage(nullptr, 1));
        QCOMPARE(single.size(), 1);
        QCOMPARE(picker.asked, QList<bool>{false});
        QVERIFY(awaitTask(picker.retrieveLostImages()).isEmpty());
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_image_picker.moc"
