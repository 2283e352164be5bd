#pragma once

#include <QtGlobal>

namespace tavik {

// Raises small font sizes to the desktop floor, then applies the base scaling factor
// (the user's own text scaling).
class DesktopTextScaler {
public:
    explicit DesktopTextScaler(double baseFactor = 1.0) : m_baseFactor(baseFactor) {}

    double baseFactor() const { return m_baseFactor; }

    // The size passed to the base scaler for a requested size.
    static double raise(double size);
    double scale(double size) const { return raise(size) * m_baseFactor; }
    // The base scaling of 1.0; the raising of small sizes does not enter it.
    double textScaleFactor() const { return m_baseFactor; }

    bool operator==(const DesktopTextScaler &other) const { return m_baseFactor == other.m_baseFactor; }
    bool operator!=(const DesktopTextScaler &other) const { return !(*this == other); }

private:
    double m_baseFactor;
};

inline size_t qHash(const DesktopTextScaler &scaler, size_t seed = 0)
{
    return ::qHash(scaler.baseFactor(), seed);
}

} // namespace tavik
