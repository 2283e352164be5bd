#pragma once

#include <QString>
#include <QStringList>

namespace tavik {

// The limits every pick of photos from the device asks for, and the desktop file filter. The
// desktop picker (widgets/image_picker.h) brings the chosen files to the size and quality; the
// dialog does not stop at a count, so screens that pick several images check the count themselves.
class ImagePickingLimits {
public:
    static constexpr int maxWidth = 1440;
    static constexpr int maxHeight = 1440;
    static constexpr int imageQuality = 68; // of 100
    static constexpr bool requestFullMetadata = true;
    static constexpr bool preferRearCamera = true;

    static QString filterName(); // "Images"
    // "jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng"
    static QStringList extensions();
    // "Images (*.jpg *.jpeg ...)" for a file dialog.
    static QString fileDialogFilter();

    // A pick of several images: the count limit must be at least 1 (std::invalid_argument
    // otherwise); a limit of exactly 1 is a pick of one image.
    static bool isSingleImagePick(int limit);

    ImagePickingLimits() = delete;
};

} // namespace tavik
