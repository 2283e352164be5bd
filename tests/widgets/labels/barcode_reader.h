#pragma once

// Decodes images with zxing-cpp, an independent reader of Code 128 and QR codes.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace tavik::test {

enum class Symbology { Code128, Qr };

// The content of the one symbol of that kind found in the image, as raw bytes.
inline std::optional<QByteArray> readSymbol(const QImage &image, Symbology symbology)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(symbology == Symbology::Code128 ? ZXing::BarcodeFormat::Code128 : ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    const auto &bytes = result.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace tavik::test
