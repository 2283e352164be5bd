#pragma once

// The interface of the printer module (loaded at run time; see widgets/labels/default_printer.h).

class QPagedPaintDevice;
class QString;

// Draws one job on an opened printer; false when drawing failed.
using TavikPrinterPaint = bool (*)(QPagedPaintDevice *printer, void *context);

enum TavikPrinterResult : int { TavikPrinted = 0, TavikNoDefaultPrinter = 1, TavikPaintFailed = 2 };

// The module's one entry: prints on the system's default printer, at high resolution, and
// writes its name into `printerName`.
using TavikPrintOnDefaultPrinter = int (*)(const QString *docName, QString *printerName, TavikPrinterPaint paint,
                                           void *context);
#define TAVIK_PRINTER_ENTRY "tavikPrintOnDefaultPrinter"
