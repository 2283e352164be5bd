/*
 * Checks the translation catalogs against two key tables held here, one for whole texts and one
 * for fragments. The tables are turned into string lists and compared with the keys the catalog
 * returns for English and French, so a key that is added, dropped, repeated or moved fails until
 * the table agrees again. Further tests read the catalog itself: the two kinds must share no key,
 * and translations must be filled in, free of Chinese, different from their source and spaced for
 * joining.
 */
#include "l10n/translation_catalog.h"

#include <QSet>
#include <QTest>

#include <iterator>

using namespace tavik;

namespace {

// The keys of the whole-text catalogs, in catalog order.
const char16_t *const kExactKeys[] = {
    u"生产车间", u"选厂区域", u"矿山采坑", u"排土场", u"库区", u"库位", u"道路", u"港口", u"采坑", u"矿山", u"选厂", u"车间", u"矿山与选厂运营协同平台", u"快捷出入库", u"事件类型", u"新建工单", u"部门", u"组织",
    u"仓库", u"设备", u"物料", u"耗材", u"备件", u"柴油", u"油品", u"固定设备", u"工程车辆", u"挖机", u"司机", u"系统", u"管理员", u"中方",
    u"属地", u"搜索设备、物料和各类工单", u"我的待办", u"生产数据看板", u"管理员可展开全部看板", u"按当前角色显示", u"维修接单任务", u"查看本人或授权范围内的维修工单",
    u"出库、入库、移库与盘点审批汇总", u"领料、柴油领用和仓库申请进度", u"采购申请与档案审批", u"待接单、采购中、运输中与待入库", u"接单、开始作业、登记趟数与实时收入",
    u"原矿入库、精矿出库、中转、港口与海运节点", u"待审核的请假、离职和人员调动申请", u"上下班打卡、请假调动与实时工资", u"点击查看实时业务数据", u"密码与账号管理", u"当前没有待同步数据",
    u"中文、English、Français 与人工纠错", u"更新与反馈", u"检查新版本、下载安装包、提交 Bug", u"增量更新、图片压缩和缓存空间管理", u"人事", u"司机终端", u"后勤",
    u"安保", u"安环", u"设备与维修", u"首页", u"选厂数据", u"矿山数据", u"一键报警、接警处置与巡检扫码", u"像朋友圈一样查看维修、采购和仓库完结记录",
    u"原矿入库与精矿出库全流程监测", u"授权人员配置与填写生产收集表单", u"晚班订餐、投诉与一周餐食清单", u"派车接单、地点、趟数与实时收入", u"爆破警戒、禁行区域与回执跟踪",
    u"采坑、运输、安全等现场数据收集", u"请假调动、打卡、工资与属地管理", u"正在同步离线数据…", u"从首页中选择内容", u"从设备与维修中选择内容", u"从仓库中选择内容",
    u"从采购中选择内容", u"从数据中心中选择内容", u"从物流中心中选择内容", u"点开的详情、工单和审批内容会显示在这里", u"当前无网络，且本机还没有这部分缓存数据",
    u"当前无网络，审核必须联网后再操作", u"设备 · 维修 · 仓库 · 采购", u"请输入工号和至少 8 位密码", u"验证新设备", u"邮箱验证码", u"确认登录", u"服务器设置",
    u"厂区局域网可填写服务器内网地址；部署阿里云后填写 HTTPS 域名。", u"调试角色快捷登录", u"选择角色会自动填写测试账号。仅测试包显示，正式发布时关闭。", u"申请注册账号",
    u"首次登录需要联网。登录成功后，设备、维修、仓库和采购的已缓存功能可在断网时继续使用。", u"正在读取本机工作数据…", u"退出当前账号？",
    u"未同步的业务数据仍保存在本机，下次用同一账号登录后会继续同步。", u"统一人员主档；考勤、工资和岗位调整审批后生效", u"全软件语言、人工纠错、审核发布与历史记录",
    u"登录选择会保存在本机并同步到账号；离线时继续使用本机最后一次语言。姓名、组织、设备、工单和评论等业务内容保持原文。", u"纠错建议已提交，审核发布后全公司生效",
    u"当前离线，纠错建议已保存在本机，联网后自动提交", u"请原样粘贴软件中需要纠正的文字", u"批准并发布这条翻译？", u"退回这条翻译？", u"请填写原文和建议译文", u"当前没有待审核纠错",
    u"还没有提交过翻译纠错", u"原文已带入，请填写建议译文后提交", u"本机检测到以下界面文字仍未完整翻译。点击“纠正”会自动带入原文，提交后由有权限的人员审核发布。",
    u"TRANSLATION_MUST_CHANGE", u"TRANSLATION_CORRECTION_NOT_FOUND",
    u"TRANSLATION_CORRECTION_ALREADY_DECIDED", u"TRANSLATION_SELF_APPROVAL_NOT_ALLOWED",
    u"UNSUPPORTED_LOCALE", u"网络连接失败，请检查网络后重试", u"超级管理员角色只能由超级管理员修改",
    u"这是你本人持有的角色，只有超级管理员可以修改它的权限", u"请选择角色模板",
    u"请输入数字", u"像朋友圈一样查看已完成的维修、采购和仓库记录", u"数值不能超过 100000000000", u"最多保留 4 位小数", u"下班时间不能早于上班时间",
    u"接单已保存，等待同步", u"开始工作已保存，等待同步", u"完成任务已保存，等待同步", u"操作已保存，等待同步", u"处理结果已保存，等待同步",
    u"下班时间须在上班时间之后 16 小时内", u"所填时间因夏令时调整当天不存在，请核对", u"逗号只能用于千位分隔，小数请用小数点", u"请先改正采购内容中的数量或单价", u"金额必须大于 0", u"金额不能小于 0", u"暂时无法确认你本人持有的角色，请稍后再试",
    u"系统钥匙串无法使用：登录信息只保留到本次退出，下次启动需要重新登录", u"打开此窗口的页面已关闭，操作没有完成",
    u"操作未能同步，可重试或删除失败项后重新处理", u"删除失败项", u"同步失败，请在离线同步中心重试或删除失败项", u"单元格的离线修改未能保存，表格中已标出您的值；可在离线同步中心重试覆盖或删除",
    u"删除全部失败项？", u"同步失败的操作将全部删除，包括其他记录上的操作；可先在离线同步中心逐项查看。",
    u"已离线保存", u"必填", u"选填",
    u"已保存", u"已提交", u"保存中", u"待填写", u"申请人", u"负责人",
};

// The keys of the fragment catalogs, in catalog order.
const char16_t *const kFragmentKeys[] = {
    u"运营协同", u"当前身份：", u"任务大厅有 ", u" 个待接工单", u"待指派 ", u" 个 · 作业中 ", u"待指派：", u"作业中：", u"区域数量：", u"手机号：",
    u"本机待同步数据：", u"记录在此期间已被更改，本次操作未生效：", u"今晚订餐：", u"待处理投诉：", u"填写一周菜单 · ", u"离线模式", u"项等待联网同步", u" 项同步失败，点击处理", u" 项数据等待同步", u" 项待同步操作", u" 项待同步",
    u"删除操作已保存，联网后自动同步", u"撤回已保存，联网后自动留档", u"已审批，等待入库、出库或移库执行", u"审批数量必须在 0 与申请数量之间", u"选择选厂 / 矿山 / 其他区域",
    u"搜索名称、编号、规格、类别或模糊名称", u"查看采购审批和执行进度", u"国外买不到，转国内采购", u"这张离线工单已同步或不存在", u"数据中心暂时无法加载", u"生产数据中心",
    u"储存位置照片", u"添加储存位置照片", u"生成条码或调用打印机", u"加入采购申请单", u"已加入采购申请单", u"非固定设备任务", u"新建档案申请", u"快速添加关联档案",
    u"添加或修改档案类别", u"修改档案类别", u"新增档案类别", u"采购转入库", u"采购申请单", u"采购执行工单", u"采购任务大厅", u"我的采购申请", u"我的仓库申请",
    u"采购信息已填写", u"确认采购完成", u"采购完成", u"待转入库", u"国内采购", u"国外采购", u"历史采购记录", u"仓库工单", u"仓库管理", u"仓库看板", u"机修看板",
    u"采购看板", u"任务大厅", u"审批中心", u"审批进度", u"角色权限矩阵", u"登录设备与地址", u"我的操作记录", u"修改登录密码", u"保存离线修改", u"离线存储",
    u"离线待同步", u"立即同步", u"重新加载", u"正在提交", u"正在保存", u"加载失败", u"加载中", u"部分通过", u"确认部分通过", u"确认通过", u"确认驳回",
    u"审核中", u"待执行", u"待接单", u"已接单", u"接单", u"处理中", u"维修中", u"运输中", u"采购中", u"已到货", u"低库存", u"等待更新", u"未填写",
    u"未记录", u"未知区域", u"未知供应商", u"未知", u"无补充说明", u"无关联设备", u"无规格", u"还没有物料照片", u"退回原因（必填）", u"说明（必填）",
    u"申请原因（必填）", u"单位（可选）", u"所属区域 *", u"厂区 *", u"请选择所属区域", u"点击选择", u"选择图片", u"立即拍照", u"查看储存位置", u"快速关联",
    u"快速添加", u"累计工时", u"规格型号", u"生产厂家", u"设备状态", u"档案类别", u"类别编码", u"类别名称", u"使用位置", u"字段类型", u"平均值", u"最大值",
    u"最小值", u"最新值", u"四舍五入", u"求和", u"数值", u"数字", u"物流终端", u"物流中心", u"原矿入库", u"精矿出库", u"退料入库", u"柴油入库",
    u"柴油领用", u"维修领料", u"公路运输", u"运输方式", u"预计到货日期", u"接收物流任务", u"开始运载", u"完成装车", u"开始工作", u"登记车辆", u"登记外租方",
    u"核对扫码", u"离线扫码", u"核对", u"入库", u"出库", u"盘点", u"采购", u"维修", u"角色", u"用户", u"全公司", u"本厂区", u"本车间", u"本部门",
    u"本班组", u"仅本人", u"自定义范围", u"数据范围", u"临时授权", u"用户授权", u"操作日志", u"紧急程度", u"紧急", u"较急", u"普通", u"敏感", u"低",
    u"完成", u"关闭", u"重试", u"撤回", u"撤销", u"驳回", u"新增", u"修改", u"确定", u"件", u"每周", u"餐食", u"固定工资", u"海运", u"快递",
    u"航次", u"待补翻译", u"本机检测", u"纠正", u"审批通过后生效", u"审批通过后", u"当前账号没有", u"当前账号", u"数据已同步", u"等待同步", u"同步失败",
    u"离线可用", u"离线", u"在线", u"综合可视化看板", u"智能总表", u"智能表格", u"数据中心", u"组织架构", u"账号与安全", u"个人中心", u"工作动态",
    u"现场协同", u"维修工单", u"采购申请", u"采购审批工单", u"仓库审批工单", u"司机调度任务", u"物流监测任务", u"人事审批待办", u"后勤管理待办", u"设备档案",
    u"设备运行与工时", u"关联维修工单", u"关联业务明细", u"收集表", u"可视化模式", u"Excel 模式", u"系统管理员", u"超级管理员", u"普通员工", u"维修工",
    u"仓库人员", u"仓库员", u"采购人员", u"采购员", u"物流员", u"数据员", u"管理人员", u"中方员工", u"属地员工", u"属地主管", u"中方现场负责人",
    u"中方安保经理", u"中方安保", u"属地安保经理", u"属地安保", u"属地警察", u"中方安环经理", u"中方安环", u"属地安环经理", u"安环员", u"班组人员", u"人员调动",
    u"离职申请", u"请假申请", u"现场打卡", u"考勤", u"工资", u"当前工作关系", u"历史岗位与班组记录", u"所属区域", u"组织位置", u"所属组织", u"班组", u"班次",
    u"白班", u"夜班", u"工号", u"账号", u"姓名", u"手机号", u"邮箱", u"密码", u"验证码", u"登录", u"正在登录", u"退出登录", u"保存设置", u"保存",
    u"取消", u"确认", u"提交申请", u"提交", u"通过", u"退回", u"拒绝", u"删除", u"编辑", u"新建", u"添加", u"搜索", u"筛选", u"刷新", u"返回",
    u"查看详情", u"暂无数据", u"暂无记录", u"未设置", u"未分配", u"待配置", u"待处理", u"待审批", u"待审核", u"待确认", u"进行中", u"工作中", u"已完成",
    u"已生效", u"已通过", u"已退回", u"已驳回", u"已撤销", u"已取消", u"已停用", u"草稿", u"状态", u"备注", u"原因", u"时间", u"日期", u"今天",
    u"本月", u"本年", u"班报", u"日报", u"周报", u"月报", u"年报", u"完整率", u"完成率", u"目标", u"实际", u"数量", u" · 收入 GHS ", u"趟数", u"单位", u"全部区域",
    u"全部", u"语言", u"翻译纠错", u"语言与翻译", u"软件语言", u"人工纠错", u"提交纠错", u"提交翻译纠错", u"纠错语言", u"待我审核", u"批准并发布",
    u"批准发布", u"确认退回", u"已发布", u"已被新版替代", u"我的纠错记录", u"审核意见（选填）", u"说明（选填）", u"说明", u"提交人", u"建议译文", u"原文",
    u"审核人", u"审核", u"中文", u"英文", u"法文", u" 项同步失败", u"未保存：", u"未保存的值：", u" · 当前值：",
    u"采购已完成", u"退回原因", u"核对手机号", u"搜索姓名", u"审核说明", u"驳回采购申请", u"驳回现场打卡", u"驳回原因",
    u"驳回仓库工单", u"采购申请已驳回", u"采购数量", u"采购员已接单", u"采购入库", u"返回核对", u"账号邮箱", u"账号已停用",
    u"角色已撤销", u"考勤日期", u"编辑设备档案", u"编辑离线采购申请", u"维修工单修改", u"筛选状态", u"离线编辑", u"确认现场打卡",
    u"确认撤销", u"确认提交审核", u"确认接单", u"确认备注", u"确认删除", u"确认修改", u"确定删除", u"登录状态",
    u"登录密码", u"班组账号", u"正在保存修改", u"未知状态", u"未填写原因", u"未分配班组", u"新建账号", u"新建设备档案",
    u"新建收集表", u"新建临时授权", u"撤回原因", u"提交审核", u"待执行仓库工单", u"已完成趟数", u"完成趟数", u"已完成入库",
    u"审核通过", u"实际采购数量", u"完成时间", u"删除储存位置照片", u"全部采购", u"全部通过", u"全部状态", u"全部仓库工单",
    u"入库数量", u"修改采购申请", u"修改维修工单", u"修改全部", u"保存采购申请修改", u"保存草稿", u"保存修改", u"任务大厅接单",
    u"临时授权已撤销", u"数据格式错误", u"档案审核中", u"档案已驳回", u"申请原因", u"外租方",
    u"船名", u"厂区", u"生产区域", u"作业地点", u"车辆编号", u"档案编号", u"采购内容", u"最近采购",
    u"人员属性", u"按有效趟次", u"离线工单", u"离线记录", u"扫码成功", u"航次和装船日期", u"统计范围",
    u"采购单号", u"供应商名称", u"安全库存", u"删除字段", u"区域编号", u"权限与组织架构后台", u"查看全部", u"查看设备",
    u"停用账号", u"启用账号", u"提交审批", u"零食补助", u"动力车间", u"源仓库", u"补助月份", u"巡检点",
    u"维修购物车", u"模糊名称", u"搜索工单号", u"确认执行库存变更", u"确认执行", u"待入库", u"待分配", u"装船日期",
    u"待现场确认", u"有效期", u"我的看板设置", u"调整原因", u"权限版本", u"固定周和日任务", u"固定周和日", u"月底拆周",
    u"需要目标任务", u"多角色", u"主来源", u"高层",
    u"采购负责人", u"撤回已保存", u"驳回已保存", u"采购草稿已保存", u"采购申请已提交", u"编辑离线工单", u"添加模糊名称", u"未知申请人",
    u"搜索采购单号", u"提交年度目标", u"年度目标待填写", u"年度目标已退回", u"年度目标", u"审核已保存", u"保存年度目标", u"仓库工单已提交",
    u"收集表完成",
};

// The count comes from std::size at the caller, because the array decays to a pointer here and its
// length is lost. fromUtf16 is called without a length and so reads up to the terminating null,
// which the u"" literals of the tables supply.
QStringList toList(const char16_t *const *keys, std::size_t count)
{
    QStringList out;
    for (std::size_t i = 0; i < count; ++i) out.append(QString::fromUtf16(keys[i]));
    return out;
}

// Takes the source side of each pair and keeps both catalog order and repeats. A set would hide a
// moved or doubled key, which is what keysAndOrder looks for.
QStringList keysOf(const QList<TranslationCatalog::Entry> &catalog)
{
    QStringList out;
    for (const auto &entry : catalog) out.append(entry.first);
    return out;
}

// CJK ideographs, CJK symbols and punctuation, and full-width forms.
bool hasChineseCharacter(const QString &text)
{
    // Looks at UTF-16 code units. "、" (U+3001) falls in the first range, "首" (U+9996) in the
    // second and the full-width colon (U+FF1A) in the third. The middle dot "·" (U+00B7) and "é"
    // (U+00E9) lie outside them, so a translation may keep " · " and its accents.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

} // namespace

// A failing check returns from its test function at once, so a run reports the first bad entry of
// a test and not the full list. The messages therefore carry language, source and translation
// wherever one entry is at fault.
class TestCatalogIntegrity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both languages get the same expected list for a kind, so English and French must hold
    // identical keys in identical order. The kind travels as an int column and is cast back to the
    // enum in keysAndOrder.
    void keysAndOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        const QStringList exact = toList(kExactKeys, std::size(kExactKeys));
        const QStringList fragments = toList(kFragmentKeys, std::size(kFragmentKeys));
        QTest::newRow("exact en") << int(TranslationCatalog::Kind::Exact) << "en" << exact;
        QTest::newRow("exact fr") << int(TranslationCatalog::Kind::Exact) << "fr" << exact;
        QTest::newRow("fragment en") << int(TranslationCatalog::Kind::Fragment) << "en" << fragments;
        QTest::newRow("fragment fr") << int(TranslationCatalog::Kind::Fragment) << "fr" << fragments;
    }
    void keysAndOrder()
    {
        QFETCH(int, kind);
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        const auto &catalog = TranslationCatalog::catalog(TranslationCatalog::Kind(kind), language);
        // Pins the size of the tables in this file, not of the catalog. Adding one whole text
        // means a new catalog entry for both languages, a new table row at the same position, and
        // 154 in place of 153.
        QCOMPARE(expected.size(), kind == int(TranslationCatalog::Kind::Exact) ? 153 : 508);
        // List equality compares position by position. Swapping two neighbouring keys fails here,
        // although the same keys are still present.
        QCOMPARE(keysOf(catalog), expected);
        // A set drops repeats: if one of the 508 fragment keys occurred twice, the set would hold
        // 507 and the sizes would differ. The comparison above cannot show this when table and
        // catalog repeat the same key.
        QCOMPARE(QSet<QString>(expected.cbegin(), expected.cend()).size(), expected.size()); // no duplicates
    }

    void noKeyInBothKinds()
    {
        // English alone is enough here, because keysAndOrder holds the French catalogs to the same
        // key lists.
        const QStringList exact = keysOf(TranslationCatalog::catalog(TranslationCatalog::Kind::Exact, "en"));
        const QStringList fragments = keysOf(TranslationCatalog::catalog(TranslationCatalog::Kind::Fragment, "en"));
        // The intersection holds the keys found in both kinds. Its elements become the failure
        // message, so a clash names the texts to move. The order in that message is not fixed,
        // since it comes from a hash set.
        const QSet<QString> shared = QSet<QString>(exact.cbegin(), exact.cend())
                                         .intersect(QSet<QString>(fragments.cbegin(), fragments.cend()));
        QVERIFY2(shared.isEmpty(), qPrintable(shared.values().join(", ")));
    }

    void everyTranslationIsPresentAndFreeOfChinese()
    {
        for (const QString language : {"en", "fr"}) {
            for (auto kind : {TranslationCatalog::Kind::Exact, TranslationCatalog::Kind::Fragment}) {
                for (const auto &[source, translation] : TranslationCatalog::catalog(kind, language)) {
                    // Built before the checks, so that all three report the same context. For an
                    // empty translation the message simply ends after the arrow.
                    const QString where = language + QStringLiteral(": ") + source + QStringLiteral(" -> ") + translation;
                    // Trimming first makes a translation of nothing but blanks count as missing.
                    QVERIFY2(!translation.trimmed().isEmpty(), qPrintable(where));
                    QVERIFY2(!hasChineseCharacter(translation), qPrintable(where));
                    // Catches entries copied over untranslated. The Chinese check cannot do this
                    // for keys written in Latin letters: TRANSLATION_MUST_CHANGE mapped to itself
                    // holds no Chinese and would pass the line above.
                    QVERIFY2(translation != source, qPrintable(where));
                }
            }
        }
    }

    // Fragments are spliced into longer texts: a key's leading space is kept, and a key that ends in a
    // space or a colon is followed by a space.
    void fragmentsKeepTheirSpaces()
    {
        for (const QString language : {"en", "fr"}) {
            for (const auto &[source, translation] : TranslationCatalog::catalog(TranslationCatalog::Kind::Fragment, language)) {
                const QString where = language + QStringLiteral(": \"") + source + QStringLiteral("\" -> \"") + translation + u'"';
                // The comparison runs both ways: a lost leading space fails, and so does one the
                // key does not have. " 个待接工单" follows a number, and without its space the number
                // and the first translated word would run together.
                QVERIFY2(source.startsWith(u' ') == translation.startsWith(u' '), qPrintable(where));
                // This rule runs one way. "当前身份：" has no space after its full-width colon, yet its
                // translation must end in one, because the value is attached directly. A key
                // without such an ending puts no demand on the end of its translation.
                if (source.endsWith(u' ') || source.endsWith(u'：')) QVERIFY2(translation.endsWith(u' '), qPrintable(where));
            }
        }
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogIntegrity)
#include "tst_catalog_integrity.moc"
