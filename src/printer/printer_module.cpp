/*
 * Opens the system's default printer, hands it to the caller's paint callback and turns the
 * outcome into a result code.
 */
#include "printer/printer_module.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

// C linkage keeps the exported name equal to TAVIK_PRINTER_ENTRY.
extern "C" Q_DECL_EXPORT int tavikPrintOnDefaultPrinter(const QString *docName, QString *printerName,
                                                         TavikPrinterPaint paint, void *context)
{
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull()) return TavikNoDefaultPrinter;
    QPrinter printer(target, QPrinter::HighResolution);
    printer.setDocName(*docName);
    *printerName = target.printerName();
    return paint(&printer, context) ? TavikPrinted : TavikPaintFailed;
}
