#pragma once

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QString>

class QWidget;

// Every interface text of the archive label, in one place. They are Chinese source texts shown
// through the translating components, or through interfaceText() where a text is drawn or
// put together; codes, names, paths and job descriptions are business data and never are.
namespace tavik::labeltext {

inline QString dialogTitle() { return QStringLiteral("生成档案条码"); }
inline QString dialogNote() { return QStringLiteral("可保存为图片后交给任意打印店，也可直接调用手机系统打印机。"); }
inline QString barcodeSegment() { return QStringLiteral("条形码"); }
inline QString qrSegment() { return QStringLiteral("二维码"); }
inline QString saveButton() { return QStringLiteral("保存图片"); }
inline QString printButton() { return QStringLiteral("调用打印机"); }
inline QString closeButton() { return QStringLiteral("关闭"); }
inline QString caption() { return QStringLiteral("Orvanta 设备档案"); }

// Why a code gets no bars (the bars would encode another value).
inline QString barcodeUnavailableNonAscii()
{
    return QStringLiteral("档案编码含有条形码无法表示的字符（只支持英文字母、数字和常用符号），请使用二维码。");
}
inline QString barcodeUnavailableEmpty() { return QStringLiteral("档案编码为空，无法生成条形码，请使用二维码。"); }
inline QString qrTooLong() { return QStringLiteral("二维码内容过长，无法生成"); }

// Messages after a command.
inline QString saved() { return QStringLiteral("条码图片已保存"); }
inline QString savedAtPrefix() { return QStringLiteral("条码图片已保存："); }
inline QString printServiceCalled() { return QStringLiteral("已调用系统打印服务"); }
inline QString printSubmittedPrefix() { return QStringLiteral("打印任务已提交给系统（"); }
inline QString printSubmittedSuffix() { return QStringLiteral("）"); }
inline QString channelFailed() { return QStringLiteral("系统暂时不能处理条码图片"); }

// Render failures, shown as "Bad state: " followed by the text.
inline QString badStatePrefix() { return QStringLiteral("Bad state: "); }
inline QString notReady() { return QStringLiteral("条码图片尚未准备好"); }
inline QString encodingFailed() { return QStringLiteral("条码图片生成失败"); }

// Answers of the desktop channel when the user backs out or the system refuses.
inline QString saveCancelled() { return QStringLiteral("已取消保存条码图片"); }
inline QString noDefaultPrinter() { return QStringLiteral("未找到默认打印机，请先在系统中设置打印机"); }
inline QString unreadableImage() { return QStringLiteral("条码图片无法读取"); }
inline QString cannotWritePrefix() { return QStringLiteral("无法保存文件："); }
inline QString cannotPrint() { return QStringLiteral("打印机无法开始打印"); }

// An interface text in the display language of the place where it is shown.
inline QString interfaceText(const QString &source, const QWidget *place)
{
    return TranslationRuntime::translate(source, LocaleScope::localeAt(place));
}

} // namespace tavik::labeltext
