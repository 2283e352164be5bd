/*
 * Lifts small sizes in steps, so 12 becomes 13, and leaves sizes above 14 unchanged.
 */
#include "widgets/desktop_text_scaler.h"

namespace tavik {

double DesktopTextScaler::raise(double size)
{
    if (size <= 9) return 12;
    if (size <= 10) return 12.5;
    if (size <= 12.5) return 13;
    if (size <= 13) return 13.5;
    if (size <= 14) return 14;
    return size;
}

} // namespace tavik
