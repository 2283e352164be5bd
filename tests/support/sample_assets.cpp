/*
 * Builds a fixed set of mine and concentrator records as JSON (places, materials, stock,
 * equipment, maintenance, warehouse and procurement orders) and answers queries over them. The
 * constructor runs the build steps in an order where later ones look up what earlier ones stored,
 * and records point at each other by numeric ids that mostly follow from row positions. Reads
 * filter by site through visible() and return copies; maintenance history, overviews and price
 * lists are worked out at each read. Procurement drafts are made per user on first request.
 * Nothing is random and times count back from a fixed moment, so each new object starts with the
 * same data.
 */
#include "support/sample_assets.h"

#include <QMap>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavik::testing {

namespace {

// The JSON records hold std::string, so Qt text passes through here on its way in.
std::string s(const QString &text)
{
    return toStd(text);
}

// A time of the sample data: days before 2026-06-01 08:00 UTC, plus hours.
std::string daysAgo(double days, double hours = 0)
{
    // The base is a constant and not the clock, so times are the same in each run. Days may be
    // fractional: daysAgo(19.5, 2) lies -468 + 2 = -466 hours from the base, and daysAgo(0, -2)
    // two hours before it.
    const QDateTime base(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
    return s(base.addSecs(qint64((-days * 24 + hours) * 3600)).toString(Qt::ISODate));
}

// One material as buildMaterials() reads it. The position of a row matters as well as its content:
// the first becomes id 500, each next one is one higher, and other steps name materials by those
// numbers.
struct MaterialRow {
    const char *code;
    const char *name;
    const char *specification; // empty: none
    const char *category;
    const char *unit;
    const char *type;
    double minimumStock;
    double price;
    const char *supplier;
    QStringList aliases;
};

// Spare parts, consumables, oils, diesel, reagents and equipment catalogue entries.
const QList<MaterialRow> &materialRows()
{
    // Inserting or reordering a row shifts the ids after it. SP-0001 to SP-0029 are 500 to 528,
    // CN-0001 is 529, OIL-0001 is 543, DSL-0001 is 549, RG-0001 is 551 and EQ-CAT-01 is 556.
    // Relations, equipment links, order lines and drafts below use such numbers directly. A row
    // added at the end keeps them valid, but it then becomes the one that waits for archive
    // review.
    static const QList<MaterialRow> rows{
        {"SP-0001",
         "动颚板",
         "PE-600 高锰钢",
         "破碎备件",
         "块",
         "SPARE_PART",
         4,
         5200,
         "上海建设路桥",
         {"颚板"}},
        {"SP-0002", "圆锥破衬板", "HP300 定锥", "破碎备件", "套", "SPARE_PART", 2, 18600, "美卓矿机", {}},
        {"SP-0003",
         "渣浆泵叶轮",
         "200ZJ 高铬合金",
         "泵备件",
         "个",
         "SPARE_PART",
         3,
         3650,
         "石家庄泵业",
         {"叶轮"}},
        {"SP-0004", "渣浆泵护板", "200ZJ 前护板", "泵备件", "块", "SPARE_PART", 3, 1280, "石家庄泵业", {}},
        {"SP-0005", "液压滤芯", "HF-6141", "滤芯", "个", "SPARE_PART", 10, 186.5, "弗列加", {"液压油滤"}},
        {"SP-0006", "空气滤芯", "AF-25", "滤芯", "个", "SPARE_PART", 10, 245, "弗列加", {}},
        {"SP-0007", "机油滤芯", "LF-9009", "滤芯", "个", "SPARE_PART", 12, 98, "弗列加", {"机滤"}},
        {"SP-0008", "球磨机衬板", "MQY3260 筒体", "磨机备件", "块", "SPARE_PART", 20, 960, "中信重工", {}},
        {"SP-0009", "输送带托辊", "Φ133×380", "输送备件", "个", "SPARE_PART", 30, 85, "河北托辊厂", {"托辊"}},
        {"SP-0010", "输送带", "EP200 1000mm", "输送备件", "米", "SPARE_PART", 100, 420, "无锡宝通", {"皮带"}},
        {"SP-0011", "深沟球轴承", "6316-2RS", "轴承", "套", "SPARE_PART", 6, 310, "洛阳轴承", {}},
        {"SP-0012", "调心滚子轴承", "22222 CA/W33", "轴承", "套", "SPARE_PART", 4, 1150, "瓦房店轴承", {}},
        {"SP-0013", "浮选机叶轮", "KYF-16", "浮选备件", "个", "SPARE_PART", 2, 6800, "北矿机电", {}},
        {"SP-0014", "压滤机滤布", "750AB", "脱水备件", "张", "SPARE_PART", 40, 120, "景津装备", {"滤布"}},
        {"SP-0015",
         "挖机斗齿",
         "EX1200 标准齿",
         "工程机械备件",
         "个",
         "SPARE_PART",
         16,
         780,
         "日立建机",
         {"斗齿"}},
        {"SP-0016",
         "动臂油缸密封包",
         "EX1200 动臂",
         "工程机械备件",
         "套",
         "SPARE_PART",
         2,
         3400,
         "日立建机",
         {}},
        {"SP-0017", "矿用轮胎", "27.00R49", "轮胎", "条", "SPARE_PART", 4, 68000, "贵州轮胎", {}},
        {"SP-0018", "V带", "SPC-4500", "传动件", "根", "SPARE_PART", 12, 165, "盖茨", {"三角带"}},
        {"SP-0019", "电机碳刷", "RC-53", "电气备件", "个", "SPARE_PART", 20, 36, "摩根碳", {}},
        {"SP-0020", "旋流器沉砂嘴", "FX-350", "分级备件", "个", "SPARE_PART", 6, 540, "威海海王", {}},
        {"SP-0021", "减速机油封", "130×160×15", "密封件", "个", "SPARE_PART", 10, 42, "NOK", {}},
        {"SP-0022", "联轴器弹性块", "ML-8", "传动件", "个", "SPARE_PART", 8, 58, "泰兴联轴器", {}},
        {"SP-0023", "聚氨酯筛网", "2YK2460 8mm", "筛分备件", "张", "SPARE_PART", 6, 1350, "鞍山筛网", {}},
        {"SP-0024", "振动筛弹簧", "2YK2460", "筛分备件", "个", "SPARE_PART", 8, 260, "鞍山筛网", {}},
        {"SP-0025", "刮板", "浓密机 NZS-30", "脱水备件", "块", "SPARE_PART", 4, 880, "景津装备", {}},
        {"SP-0026", "液压泵", "K3V280", "工程机械备件", "台", "SPARE_PART", 1, 42000, "川崎精机", {}},
        {"SP-0027", "启动马达", "24V 7.5kW", "电气备件", "台", "SPARE_PART", 2, 2600, "博世", {}},
        {"SP-0028", "机械密封", "IS150 泵用", "密封件", "套", "SPARE_PART", 4, 720, "约翰克兰", {}},
        {"SP-0029", "交流接触器", "CJX2-9511", "电气备件", "个", "SPARE_PART", 6, 310, "正泰电器", {}},
        {"CN-0001", "劳保手套", "", "劳保用品", "双", "CONSUMABLE", 200, 4.5, "安康劳保", {"手套"}},
        {"CN-0002", "安全帽", "ABS 白色", "劳保用品", "顶", "CONSUMABLE", 30, 38, "安康劳保", {}},
        {"CN-0003", "防尘口罩", "KN95", "劳保用品", "只", "CONSUMABLE", 300, 3.2, "安康劳保", {"口罩"}},
        {"CN-0004", "电焊条", "J422 Φ3.2", "焊材", "公斤", "CONSUMABLE", 50, 9.8, "大西洋焊材", {"焊条"}},
        {"CN-0005", "切割片", "Φ400", "五金工具", "片", "CONSUMABLE", 40, 18, "博世", {}},
        {"CN-0006", "擦机棉纱", "", "清洁用品", "公斤", "CONSUMABLE", 30, 12, "本地供应", {"棉纱"}},
        {"CN-0007", "钢丝绳", "Φ20 6×37", "起重用品", "米", "CONSUMABLE", 100, 26, "江苏法尔胜", {}},
        {"CN-0008", "黄油枪", "500cc", "五金工具", "把", "CONSUMABLE", 5, 65, "本地供应", {}},
        {"CN-0009", "反光背心", "", "劳保用品", "件", "CONSUMABLE", 40, 15, "安康劳保", {}},
        {"CN-0010", "扎带", "5×300", "五金工具", "包", "CONSUMABLE", 20, 8, "本地供应", {}},
        {"CN-0011", "绝缘胶布", "", "电工用品", "卷", "CONSUMABLE", 50, 3.5, "本地供应", {}},
        {"CN-0012", "氧气", "40L 瓶装", "气体", "瓶", "CONSUMABLE", 10, 45, "本地气站", {}},
        {"CN-0013", "乙炔", "40L 瓶装", "气体", "瓶", "CONSUMABLE", 6, 120, "本地气站", {}},
        {"CN-0014", "耳塞", "", "劳保用品", "副", "CONSUMABLE", 200, 1.2, "安康劳保", {}},
        {"OIL-0001",
         "抗磨液压油",
         "L-HM 46",
         "油品",
         "升",
         "MATERIAL",
         800,
         16.5,
         "长城润滑油",
         {"46号液压油", "液压油"}},
        {"OIL-0002", "柴油机油", "CI-4 15W-40", "油品", "升", "MATERIAL", 400, 24, "昆仑润滑", {"机油"}},
        {"OIL-0003",
         "重负荷齿轮油",
         "L-CKD 320",
         "油品",
         "升",
         "MATERIAL",
         300,
         21,
         "长城润滑油",
         {"齿轮油"}},
        {"OIL-0004", "锂基润滑脂", "3# 极压", "油品", "公斤", "MATERIAL", 150, 28, "长城润滑油", {"黄油"}},
        {"OIL-0005", "变压器油", "25#", "油品", "升", "MATERIAL", 200, 15, "昆仑润滑", {}},
        {"OIL-0006", "防冻液", "-35℃", "油品", "升", "MATERIAL", 100, 12, "昆仑润滑", {}},
        {"DSL-0001", "0号柴油", "国六", "燃料", "升", "MATERIAL", 20000, 7.35, "中石化", {"柴油"}},
        {"DSL-0002", "-10号柴油", "国六", "燃料", "升", "MATERIAL", 10000, 7.6, "中石化", {}},
        {"RG-0001", "丁基黄药", "90%", "选矿药剂", "公斤", "MATERIAL", 2000, 13.5, "铁岭选矿药剂", {"黄药"}},
        {"RG-0002", "松醇油", "2#油", "选矿药剂", "公斤", "MATERIAL", 800, 11, "铁岭选矿药剂", {"2#油"}},
        {"RG-0003", "生石灰", "CaO≥85%", "选矿药剂", "吨", "MATERIAL", 50, 520, "本地石灰厂", {"石灰"}},
        {"RG-0004",
         "聚丙烯酰胺",
         "阴离子 1200万",
         "选矿药剂",
         "公斤",
         "MATERIAL",
         500,
         16,
         "爱森",
         {"PAM", "絮凝剂"}},
        {"RG-0005", "磨矿钢球", "Φ80 高铬", "磨矿介质", "吨", "MATERIAL", 30, 6800, "宁国耐磨", {"钢球"}},
        {"EQ-CAT-01",
         "颚式破碎机",
         "PE-600×900",
         "破碎设备",
         "台",
         "EQUIPMENT",
         0,
         268000,
         "上海建设路桥",
         {}},
        {"EQ-CAT-02", "渣浆泵", "200ZJ-I-A70", "泵类", "台", "EQUIPMENT", 0, 86000, "石家庄泵业", {}},
        {"EQ-CAT-03", "液压挖掘机", "EX1200-7", "工程机械", "台", "EQUIPMENT", 0, 9800000, "日立建机", {}},
        {"EQ-CAT-04", "隔膜压滤机", "XMZ500", "脱水设备", "台", "EQUIPMENT", 0, 1250000, "景津装备", {}},
    };
    return rows;
}

// One machine as buildEquipment() reads it. workshopId and locationId refer to workshopRows() and
// locationRows(); category must equal a category name from buildSites() to get its id, and
// catalogCode must equal a material code. The site is not given here: it is found from the
// location.
struct EquipmentRow {
    const char *code;
    const char *name;
    const char *category;
    qint64 workshopId;
    qint64 locationId;
    const char *status;
    const char *model;
    const char *manufacturer;
    bool mobile;
    QStringList aliases;
    const char *catalogCode; // empty: none
};

// The row position gives the machine id, from 1000 up: ZXB-001 is 1000, ZXB-010 is 1009, KS-001 is
// 1024 and KS-016 is 1039. buildEquipment() also picks out elements 23 and 24 by index, and
// buildMaintenance() names its machines by index, so a row put in the middle moves them all.
const QList<EquipmentRow> &equipmentRows()
{
    static const QList<EquipmentRow> rows{
        {"ZXB-001",
         "颚式破碎机",
         "破碎设备",
         11,
         111,
         "RUNNING",
         "PE-600×900",
         "上海建设路桥",
         false,
         {"一号颚破", "老颚破"},
         "EQ-CAT-01"},
        {"ZXB-002", "圆锥破碎机", "破碎设备", 11, 112, "RUNNING", "HP300", "美卓矿机", false, {}, ""},
        {"ZXB-003",
         "圆振动筛",
         "筛分设备",
         11,
         112,
         "MAINTENANCE",
         "2YK2460",
         "鞍山重型",
         false,
         {"大筛"},
         ""},
        {"ZXB-004", "1#带式输送机", "输送设备", 11, 111, "RUNNING", "B1000", "无锡宝通", false, {}, ""},
        {"ZXB-005", "2#带式输送机", "输送设备", 11, 112, "STOPPED", "B1000", "无锡宝通", false, {}, ""},
        {"ZXB-006", "电磁除铁器", "电气设备", 11, 111, "RUNNING", "RCDB-10", "潍坊华特", false, {}, ""},
        {"ZXB-007",
         "1#球磨机",
         "磨矿设备",
         12,
         121,
         "RUNNING",
         "MQY3260",
         "中信重工",
         false,
         {"一号球磨"},
         ""},
        {"ZXB-008",
         "2#球磨机",
         "磨矿设备",
         12,
         121,
         "MAINTENANCE",
         "MQY3260",
         "中信重工",
         false,
         {"二号球磨"},
         ""},
        {"ZXB-009", "水力旋流器组", "分级设备", 12, 121, "RUNNING", "FX-350×8", "威海海王", false, {}, ""},
        {"ZXB-010",
         "1#渣浆泵",
         "泵类",
         12,
         121,
         "RUNNING",
         "200ZJ-I-A70",
         "石家庄泵业",
         false,
         {"旋流器给矿泵"},
         "EQ-CAT-02"},
        {"ZXB-011",
         "2#渣浆泵",
         "泵类",
         12,
         122,
         "STOPPED",
         "200ZJ-I-A70",
         "石家庄泵业",
         false,
         {},
         "EQ-CAT-02"},
        {"ZXB-012",
         "3#渣浆泵",
         "泵类",
         13,
         131,
         "RUNNING",
         "200ZJ-I-A70",
         "石家庄泵业",
         false,
         {"浓密机底流泵"},
         "EQ-CAT-02"},
        {"ZXB-013", "充气式浮选机", "浮选设备", 12, 122, "RUNNING", "KYF-16", "北矿机电", false, {}, ""},
        {"ZXB-014", "浮选柱", "浮选设备", 12, 122, "RUNNING", "FCSMC-3000", "北矿机电", false, {}, ""},
        {"ZXB-015", "药剂搅拌槽", "浮选设备", 12, 122, "RETIRED", "XB-3000", "北矿机电", false, {}, ""},
        {"ZXB-016", "高效浓密机", "脱水设备", 13, 131, "RUNNING", "NZS-30", "景津装备", false, {}, ""},
        {"ZXB-017",
         "隔膜压滤机",
         "脱水设备",
         13,
         132,
         "RUNNING",
         "XMZ500",
         "景津装备",
         false,
         {"压滤机"},
         "EQ-CAT-04"},
        {"ZXB-018", "陶瓷过滤机", "脱水设备", 13, 132, "STOPPED", "TT-45", "江苏省陶", false, {}, ""},
        {"ZXB-019", "尾矿输送泵", "泵类", 14, 141, "RUNNING", "150ZJ-I-A65", "石家庄泵业", false, {}, ""},
        {"ZXB-020", "回水泵", "泵类", 14, 141, "RUNNING", "IS150-125-400", "上海连成", false, {}, ""},
        {"ZXB-021", "螺杆空压机", "动力设备", 13, 131, "RUNNING", "GA90", "阿特拉斯", false, {"空压机"}, ""},
        {"ZXB-022", "10kV变压器", "电气设备", 11, 111, "RUNNING", "S11-2000", "特变电工", false, {}, ""},
        {"ZXB-023", "桥式起重机", "起重设备", 12, 121, "RUNNING", "QD-20/5", "河南卫华", false, {"天车"}, ""},
        {"ZXB-024", "永磁筒式磁选机", "磁选设备", 12, 122, "RUNNING", "CTB-1230", "潍坊华特", false, {}, ""},
        {"KS-001",
         "1号液压挖掘机",
         "工程机械",
         21,
         211,
         "RUNNING",
         "EX1200-7",
         "日立建机",
         true,
         {"1号挖机", "大挖"},
         "EQ-CAT-03"},
        {"KS-002",
         "2号液压挖掘机",
         "工程机械",
         21,
         212,
         "MAINTENANCE",
         "EX1200-7",
         "日立建机",
         true,
         {"2号挖机"},
         "EQ-CAT-03"},
        {"KS-003", "轮式装载机", "工程机械", 21, 211, "RUNNING", "LW800", "徐工", true, {"铲车"}, ""},
        {"KS-004", "矿用自卸车 01", "运输车辆", 22, 221, "RUNNING", "TR100", "北方股份", true, {}, ""},
        {"KS-005", "矿用自卸车 02", "运输车辆", 22, 221, "RUNNING", "TR100", "北方股份", true, {}, ""},
        {"KS-006", "矿用自卸车 03", "运输车辆", 22, 221, "STOPPED", "TR100", "北方股份", true, {}, ""},
        {"KS-007", "履带推土机", "工程机械", 21, 212, "RUNNING", "SD32", "山推", true, {}, ""},
        {"KS-008", "平地机", "工程机械", 22, 221, "RETIRED", "PY180", "徐工", true, {}, ""},
        {"KS-009", "洒水车", "运输车辆", 22, 221, "RUNNING", "CLW5250", "程力", true, {}, ""},
        {"KS-010", "潜孔钻机", "钻孔设备", 21, 211, "RUNNING", "KQG-150", "宣化英格索兰", true, {"钻机"}, ""},
        {"KS-011", "移动破碎站", "破碎设备", 21, 212, "MAINTENANCE", "LT120", "美卓矿机", true, {}, ""},
        {"KS-012", "柴油发电机组", "动力设备", 23, 231, "RUNNING", "500GF", "潍柴", false, {"发电机"}, ""},
        {"KS-013", "加油车", "运输车辆", 22, 221, "RUNNING", "DFH5250", "东风", true, {}, ""},
        {"KS-014", "普通车床", "机修设备", 23, 231, "RUNNING", "CA6140", "沈阳机床", false, {}, ""},
        {"KS-015", "逆变电焊机", "机修设备", 23, 231, "STOPPED", "ZX7-400", "上海沪工", false, {}, ""},
        {"KS-016", "采场排水泵", "泵类", 21, 211, "RUNNING", "MD280-43", "长沙水泵", false, {}, ""},
    };
    return rows;
}

// One shape for both tables, with siteId as the id of the parent. A location therefore reaches its
// site in two steps: 111 points at workshop 11, whose siteId is 1.
struct Place {
    qint64 id;
    const char *code;
    const char *name;
    qint64 siteId; // for workshops; locations take their workshop's
};

const QList<Place> &workshopRows()
{
    // Ids are written out here, unlike those of materials and machines, so the order of the rows
    // does not decide them.
    static const QList<Place> rows{{11, "WS-CR", "破碎车间", 1}, {12, "WS-GF", "磨浮车间", 1},
                                   {13, "WS-DW", "脱水车间", 1}, {14, "WS-TL", "尾矿车间", 1},
                                   {21, "WS-EX", "采掘工区", 3}, {22, "WS-HL", "运输工区", 3},
                                   {23, "WS-MR", "机修车间", 3}};
    return rows;
}

const QList<Place> &locationRows()
{
    // The site field holds the workshop id here.
    static const QList<Place> rows{{111, "L-CR1", "一号破碎线", 11}, {112, "L-CR2", "二号破碎筛分线", 11},
                                   {121, "L-GR1", "磨矿一系列", 12}, {122, "L-FL", "浮选厂房", 12},
                                   {131, "L-TH", "浓密机区", 13},    {132, "L-FP", "压滤机房", 13},
                                   {141, "L-TP", "尾矿泵站", 14},    {211, "L-EP", "东采场", 21},
                                   {212, "L-WP", "西采场", 21},      {221, "L-HR", "运输主干道", 22},
                                   {231, "L-MR", "机修厂房", 23},    {232, "L-FS", "加油站", 22}};
    return rows;
}

// Null for an unknown id. The pointer refers to a row of the static table, so it stays valid while
// the program runs.
const Place *workshop(qint64 id)
{
    for (const Place &p : workshopRows())
        if (p.id == id) return &p;
    return nullptr;
}

// The same lookup over the locations. buildEquipment() uses the result for the excavator's stops
// without a test, so those ids must be in locationRows().
const Place *location(qint64 id)
{
    for (const Place &p : locationRows())
        if (p.id == id) return &p;
    return nullptr;
}

// Resolves location, workshop and site in turn and gives JSON null when the location or its
// workshop is not found. pathCode joins the three names as /site/workshop/location;
// buildMaintenance() copies it into an order as the place of the fault.
Json locationSummary(qint64 locationId)
{
    const Place *loc = location(locationId);
    const Place *ws = loc ? workshop(loc->siteId) : nullptr;
    if (!loc || !ws) return nullptr;
    const QString site = SampleAssets::siteName(ws->siteId);
    return Json{{"id", loc->id},
                {"siteId", ws->siteId},
                {"siteName", s(site)},
                {"code", loc->code},
                {"type", "AREA"},
                {"name", loc->name},
                {"pathCode", s(QStringLiteral("/%1/%2/%3")
                                   .arg(site, QString::fromUtf8(ws->name), QString::fromUtf8(loc->name)))}};
}

// 0 stands for no site found, as no row of the tables uses it as an id. Location 211 leads to
// workshop 21 and so to site 3.
qint64 siteOfLocation(qint64 locationId)
{
    const Place *loc = location(locationId);
    const Place *ws = loc ? workshop(loc->siteId) : nullptr;
    return ws ? ws->siteId : 0;
}

// Builds the text that the keyword search looks in: the string fields named in keys and the
// entries of array fields, joined by spaces and put in lower case. Missing, null and numeric
// fields add nothing. A keyword with a space in it can match across the end of one field and the
// start of the next.
QString lowerJoined(const Json &record, std::initializer_list<const char *> keys)
{
    QStringList parts;
    for (const char *key : keys) {
        const auto it = record.find(key);
        if (it == record.end() || it->is_null()) continue;
        if (it->is_string()) parts.append(toQString(it->get<std::string>()));
        if (it->is_array())
            for (const Json &alias : *it) {
                // Aliases come in two shapes: plain strings in materials, objects with a name in
                // equipment records. Both are searched.
                if (alias.is_string())
                    parts.append(toQString(alias.get<std::string>()));
                else if (alias.is_object() && alias.contains("name"))
                    parts.append(toQString(alias["name"].get<std::string>()));
            }
    }
    return parts.join(QLatin1Char(' ')).toLower();
}

// Lists at namespace scope are filled during program start, while the row tables above are built
// on their first call. A static object in another source file could run before these are filled,
// so a SampleAssets must be created after main() has begun. buildWarehouseOrders() takes both
// lists in turn by index.
const QStringList kOrderTypes = {QStringLiteral("MANUAL_INBOUND"),  QStringLiteral("PURCHASE_INBOUND"),
                                 QStringLiteral("OUTBOUND"),        QStringLiteral("MAINTENANCE_ISSUE"),
                                 QStringLiteral("SUPPLIER_RETURN"), QStringLiteral("TRANSFER"),
                                 QStringLiteral("STOCKTAKE"),       QStringLiteral("RETURN_INBOUND"),
                                 QStringLiteral("DIESEL_INBOUND"),  QStringLiteral("DIESEL_ISSUE")};
// The position decides which order gets which status. coverOpenOrders() treats the first three as
// still open.
const QStringList kOrderStatuses = {QStringLiteral("PENDING_APPROVAL"),   QStringLiteral("APPROVED"),
                                    QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("REJECTED"),
                                    QStringLiteral("COMPLETED"),          QStringLiteral("CANCELLED")};

} // namespace

SampleAssets::SampleAssets()
{
    // The order of the steps is needed. Equipment looks up categories and material codes;
    // maintenance orders need machines and workers, and the workers are made in buildWarehouses().
    // Warehouse orders need warehouses and materials, coverOpenOrders() needs those orders and the
    // stock, and procurement lines need the material prices.
    buildSites();
    buildMaterials();
    buildWarehouses();
    buildEquipment();
    buildMaintenance();
    buildWarehouseOrders();
    coverOpenOrders();
    buildProcurement();
}

// Tells only two sites apart: an id other than mineSiteId, even an unknown one or 0, gives the
// concentrator's name.
QString SampleAssets::siteName(qint64 siteId)
{
    return siteId == mineSiteId ? QStringLiteral("北山矿区") : QStringLiteral("一号选矿厂");
}

// Hands out a pointer into the stored list, so a change made through it shows in later reads; null
// when the id is unknown. Adding an element to the list can move the records, so the pointer must
// not be kept across that.
Json *SampleAssets::equipmentRecord(qint64 id)
{
    for (Json &e : m_equipment)
        if (e["id"].get<qint64>() == id) return &e;
    return nullptr;
}

// Gives the stored record itself, with the internal _price and _supplier that materialSummary()
// takes out. Null and pointer lifetime are as for equipmentRecord().
Json *SampleAssets::materialRecord(qint64 id)
{
    for (Json &m : m_materials)
        if (m["id"].get<qint64>() == id) return &m;
    return nullptr;
}

// Links a material to a machine in both places that hold such links: m_equipmentLinks, which
// equipmentMaterials() and archiveRelations() read, and the machine's own relatedArchives, which
// its detail returns. False when either id is unknown; true, without a second entry, when the pair
// is already linked.
bool SampleAssets::relate(qint64 equipmentId, qint64 materialId)
{
    Json *e = equipmentRecord(equipmentId);
    Json record = archiveRecordOf(materialId);
    if (!e || record.is_null()) return false;
    // operator[] makes an empty list for a machine that has no links yet. It comes after the test
    // above, so an unknown id gets no entry in the map.
    QList<qint64> &links = m_equipmentLinks[equipmentId];
    if (links.contains(materialId)) return true;
    links.append(materialId);
    (*e)["relatedArchives"].push_back(record);
    return true;
}

// Without a site the filter lets everything through. With one, a record whose siteId is missing or
// null counts as shared and passes too: a spare part is listed for either site, a reagent only for
// the concentrator.
bool SampleAssets::visible(const Json &record, std::optional<qint64> siteId)
{
    if (!siteId) return true;
    const auto it = record.find("siteId");
    return it == record.end() || it->is_null() || it->get<qint64>() == *siteId;
}

void SampleAssets::buildSites()
{
    for (const Place &ws : workshopRows())
        m_workshops.push_back(
            Json{{"id", ws.id}, {"code", ws.code}, {"name", ws.name}, {"siteId", ws.siteId}});
    // The parent id that the table holds in siteId is stored under its real meaning, workshopId;
    // archiveOptions() filters on it.
    for (const Place &loc : locationRows())
        m_locations.push_back(
            Json{{"id", loc.id}, {"code", loc.code}, {"name", loc.name}, {"workshopId", loc.siteId}});
    // The sixteen built-in categories take 31 to 46 and the user-defined one takes 47.
    qint64 id = 31;
    // A braced list is evaluated left to right: the first pair reads id as 31, then id++ in the
    // second gives CAT-31 and moves on to 32. With the two pairs swapped, each id would be one
    // ahead of its code. Equipment rows find their category by these names, so the spelling must
    // agree.
    for (const char *name :
         {"破碎设备", "筛分设备", "输送设备", "磨矿设备", "分级设备", "泵类", "浮选设备", "脱水设备",
          "动力设备", "电气设备", "起重设备", "磁选设备", "工程机械", "运输车辆", "钻孔设备", "机修设备"})
        m_categories.push_back(Json{
            {"id", id}, {"code", "CAT-" + std::to_string(id++)}, {"name", name}, {"userDefined", false}});
    m_categories.push_back(
        Json{{"id", id}, {"code", "CAT-USER-1"}, {"name", "试验设备"}, {"userDefined", true}});
}

void SampleAssets::buildMaterials()
{
    // The material numbers used further down, such as 504 or 543, rest on this start and on the
    // row order.
    qint64 id = 500;
    for (const MaterialRow &row : materialRows()) {
        Json aliases = Json::array();
        for (const QString &alias : row.aliases)
            aliases.push_back(s(alias));
        // Diesel and reagents are bought per site; the rest is shared.
        const QString code = QString::fromUtf8(row.code);
        // Null means shared: visible() lets such a material through whatever the site filter is.
        Json siteId = nullptr;
        if (code.startsWith(QLatin1String("RG-"))) siteId = concentratorSiteId;
        if (code.startsWith(QLatin1String("DSL-"))) siteId = mineSiteId;
        // _price and _supplier are kept for price lists, drafts and procurement lines;
        // materialSummary() removes them from what materials() returns. An empty specification, as
        // in CN-0001, becomes null.
        Json m{{"id", id++},
               {"siteId", siteId},
               {"siteName", siteId.is_null() ? Json(nullptr) : Json(s(siteName(siteId.get<qint64>())))},
               {"code", row.code},
               {"name", row.name},
               {"specification", *row.specification ? Json(row.specification) : Json(nullptr)},
               {"category", row.category},
               {"unit", row.unit},
               {"archiveType", row.type},
               {"archiveApprovalStatus", "APPROVED"},
               {"aliases", aliases},
               {"minimumStock", row.minimumStock},
               {"_price", row.price},
               {"_supplier", row.supplier}};
        m_materials.push_back(m);
    }
    // One record waits for its archive review.
    m_materials.back()["archiveApprovalStatus"] = "PENDING";

    // Relations between archives, both ways.
    const auto relate = [this](qint64 a, qint64 b) {
        // Stored under both ids, so archiveRelations() finds the pair from either side: 504 ends
        // up listing 505 and 543, while 543 lists 504. A pair given twice would be listed twice.
        m_relations[a].append(b);
        m_relations[b].append(a);
    };
    // For a spare part, the id minus 499 is the number in its code: 500 is SP-0001 and 517 is
    // SP-0018.
    relate(500, 517); // jaw plate - V-belt of the same crusher
    relate(504, 505); // hydraulic and air filters
    relate(504, 543); // hydraulic filter - hydraulic oil
    relate(514, 515); // bucket teeth - seal kit
    relate(502, 503); // impeller - wear plate
}

void SampleAssets::buildWarehouses()
{
    // The ids 1, 2 and 3 follow the order of the list, and the code below reads warehouse n as
    // element n - 1. A further warehouse must therefore go at the end with the next id.
    m_warehouses = Json::array({
        Json{{"id", 1},
             {"code", "MAIN"},
             {"name", "中心仓库"},
             {"siteId", concentratorSiteId},
             {"siteName", s(siteName(1))}},
        Json{{"id", 2},
             {"code", "SPARE-1"},
             {"name", "选厂备件库"},
             {"siteId", concentratorSiteId},
             {"siteName", s(siteName(1))}},
        Json{{"id", 3},
             {"code", "MINE-OIL"},
             {"name", "矿山油料库"},
             {"siteId", mineSiteId},
             {"siteName", s(siteName(mineSiteId))}},
    });
    // Stock: every material in the main warehouse, spares also in the spare store, oils and
    // diesel at the mine. Every seventh row is below its minimum.
    int row = 0;
    for (const Json &m : m_materials) {
        // Catalogue entries describe machines and get no stock rows, which is also why
        // archiveOverviewsPackage() passes them over.
        if (m["archiveType"] == "EQUIPMENT") continue;
        const QString code = toQString(m["code"].get<std::string>());
        const double minimum = m["minimumStock"].get<double>();
        // The warehouses that hold this material. Most spares go to 1 and 2, but SP-0015 and
        // SP-0017 to all three; consumables and reagents go to 1 only, oils to 1 and 3, and diesel
        // to 3 only.
        QList<qint64> stores;
        if (!code.startsWith(QLatin1String("DSL-"))) stores.append(1);
        if (code.startsWith(QLatin1String("SP-"))) stores.append(2);
        if (code.startsWith(QLatin1String("OIL-")) || code.startsWith(QLatin1String("DSL-")) ||
            code == QLatin1String("SP-0015") || code == QLatin1String("SP-0017"))
            stores.append(3);
        for (qint64 warehouseId : stores) {
            // row counts stock rows, not materials. This test uses the value before the increment,
            // so rows 3, 10, 17 and so on are low; the two lines below already see the value after
            // it.
            const bool low = (row++ % 7) == 3;
            // A low row holds half its minimum, rounded down. The others hold twice the minimum
            // plus 0 to 4, which keeps them above it. Material 501 has a minimum of 2: its row in
            // warehouse 1 is number 2 and gets 4 + 3 = 7, its row in warehouse 2 is number 3 and
            // gets floor(2 / 2) = 1.
            const double quantity = low ? std::floor(minimum / 2) : minimum * 2 + double(row % 5);
            // Every fourth row has up to 2 reserved, capped by the quantity so that the available
            // part cannot fall below zero. For 501 in warehouse 2 the counter now stands at 4:
            // min(1, 2) = 1 is reserved and 0 remains available.
            const double reserved = row % 4 == 0 ? std::min(quantity, 2.0) : 0.0;
            const Json &warehouse = m_warehouses[size_t(warehouseId - 1)];
            // Site and warehouse name come from the warehouse and not from the material, so a site
            // filter picks stock by where it lies, even for a shared material. Quantity equals
            // available plus reserved; coverOpenOrders() keeps that sum when it raises a row.
            m_stock.push_back(Json{{"warehouseId", warehouseId},
                                   {"warehouseName", warehouse["name"]},
                                   {"siteId", warehouse["siteId"]},
                                   {"siteName", warehouse["siteName"]},
                                   {"materialId", m["id"]},
                                   {"materialCode", m["code"]},
                                   {"materialName", m["name"]},
                                   {"specification", m["specification"]},
                                   {"category", m["category"]},
                                   {"unit", m["unit"]},
                                   {"quantity", quantity},
                                   {"availableQuantity", quantity - reserved},
                                   {"reservedQuantity", reserved},
                                   {"minimumStock", minimum},
                                   {"lowStock", quantity < minimum}});
        }
    }
    // buildMaintenance() assigns its orders to ids from this list and takes the display names from
    // here. An assignee missing from the list would leave the order with an id but an empty name.
    m_workers = Json::array({
        Json{{"id", 2},
             {"displayName", "维修工 张伟"},
             {"siteId", concentratorSiteId},
             {"role", "MAINTENANCE_WORKER"}},
        Json{{"id", 201},
             {"displayName", "维修工 刘洋"},
             {"siteId", concentratorSiteId},
             {"role", "MAINTENANCE_WORKER"}},
        Json{{"id", 202},
             {"displayName", "电工 陈静"},
             {"siteId", concentratorSiteId},
             {"role", "MAINTENANCE_WORKER"}},
        Json{{"id", 203},
             {"displayName", "钳工 王磊"},
             {"siteId", mineSiteId},
             {"role", "MAINTENANCE_WORKER"}},
        Json{{"id", 204},
             {"displayName", "机修 赵强"},
             {"siteId", mineSiteId},
             {"role", "MAINTENANCE_WORKER"}},
        Json{{"id", 205},
             {"displayName", "焊工 孙涛"},
             {"siteId", mineSiteId},
             {"role", "MAINTENANCE_WORKER"}},
    });
}

// Null for an unknown id. The build steps use this lookup as well as the reads, so
// buildMaterials() must run before the steps that call it.
const Json *SampleAssets::material(qint64 id) const
{
    for (const Json &m : m_materials)
        if (m["id"].get<qint64>() == id) return &m;
    return nullptr;
}

Json SampleAssets::materialSummary(const Json &m) const
{
    // Works on a copy, so the stored record keeps the price and supplier that materialPrices() and
    // draftItem() read.
    Json out = m;
    out.erase("_price");
    out.erase("_supplier");
    return out;
}

// Builds the short form in which one archive refers to another; an unknown material gives JSON
// null, which callers that build lists test for. equipmentId is the first machine in list order
// whose catalogue entry is this material, else null: 557 gives 1009, although 1010 and 1011 share
// that entry. The answer depends on m_equipment being complete, so buildEquipment() calls it only
// after all machines are stored.
Json SampleAssets::archiveRecordOf(qint64 materialId) const
{
    const Json *m = material(materialId);
    if (!m) return nullptr;
    Json equipmentId = nullptr;
    for (const Json &e : m_equipment)
        if (e["catalogMaterialId"] == materialId) {
            equipmentId = e["id"];
            break;
        }
    return Json{{"materialId", materialId},
                {"equipmentId", equipmentId},
                {"code", (*m)["code"]},
                {"name", (*m)["name"]},
                {"specification", (*m)["specification"]},
                {"unit", (*m)["unit"]},
                {"archiveType", (*m)["archiveType"]},
                {"archiveApprovalStatus", (*m)["archiveApprovalStatus"]}};
}

void SampleAssets::buildEquipment()
{
    qint64 id = 1000;
    // The alias and image counters run on across the machines, so their ids are unique over the
    // whole list and not just within one record.
    qint64 aliasId = 1;
    qint64 imageId = 1;
    for (const EquipmentRow &row : equipmentRows()) {
        // The site follows from the location through its workshop, while the workshop's name is
        // taken from row.workshopId. Both ids of a row must agree, or the workshop field would
        // differ from the path in currentLocation.
        const qint64 siteId = siteOfLocation(row.locationId);
        const Place *ws = workshop(row.workshopId);
        const Place *loc = location(row.locationId);
        Json aliases = Json::array();
        for (const QString &alias : row.aliases)
            aliases.push_back(Json{{"id", aliasId++}, {"name", s(alias)}});
        Json catalogId = nullptr;
        // Turns the catalogue code into a material id; a machine without a code keeps null.
        // ZXB-010 names EQ-CAT-02 and so gets 557.
        for (const Json &m : m_materials)
            if (*row.catalogCode && m["code"] == row.catalogCode) catalogId = m["id"];
        qint64 categoryId = 0;
        // 0 marks a name that buildSites() did not list and becomes null in the record. The pumps'
        // category is the sixth name in that list, so its id is 31 + 5 = 36.
        for (const Json &c : m_categories)
            if (c["name"] == row.category) categoryId = c["id"].get<qint64>();

        // A key that summaryOf(), withHistory() or the loops below look up must be set here, if
        // only to null or an empty array, because a const lookup requires the key to exist. The
        // hours vary with the id: for 1000, 1000 % 17 = 14 gives 8000 + 14 * 310.5 = 12347 in
        // total, and 1000 % 5 = 0 gives 420 for the month.
        Json e{{"id", id},
               {"code", row.code},
               {"name", row.name},
               {"equipmentType", row.category},
               {"workshop", ws ? ws->name : ""},
               {"usageLocation", loc ? Json(loc->name) : Json(nullptr)},
               {"status", row.status},
               {"siteId", siteId},
               {"siteName", s(siteName(siteId))},
               {"model", row.model},
               {"manufacturer", row.manufacturer},
               {"catalogMaterialId", catalogId},
               {"archiveType", "EQUIPMENT"},
               {"archiveApprovalStatus", "APPROVED"},
               {"mobilityType", row.mobile ? "MOBILE" : "FIXED"},
               {"currentLocation", locationSummary(row.locationId)},
               {"homeLocation", locationSummary(row.locationId)},
               {"installationLocation", row.mobile ? Json(nullptr) : locationSummary(row.locationId)},
               {"equipmentCategoryId", categoryId ? Json(categoryId) : Json(nullptr)},
               {"workshopId", row.workshopId},
               {"usageLocationId", row.locationId},
               {"technicalParameters",
                s(QStringLiteral("型号 %1，额定功率见铭牌").arg(QString::fromUtf8(row.model)))},
               {"lubricantRequirements",
                row.mobile ? "柴油机油 CI-4 15W-40；液压油 L-HM 46" : "锂基润滑脂 3#，每班加注"},
               {"maintenanceCycle", row.mobile ? "每 250 工时保养" : "每月点检，每季度保养"},
               {"installationPosition", loc ? Json(loc->name) : Json(nullptr)},
               {"manualUrl", nullptr},
               {"operationVideoUrl", nullptr},
               {"archiveRemark", nullptr},
               {"aliases", aliases},
               {"images", Json::array()},
               {"manuals", Json::array()},
               {"maintenanceHistory", Json::array()},
               {"relatedArchives", Json::array()},
               {"sameModelUnits", Json::array()},
               {"locationHistory", Json::array()},
               {"operatingMetrics", Json{{"metricType", "WORKSHOP_RUNTIME"},
                                         {"totalHours", 8000 + (id % 17) * 310.5},
                                         {"monthHours", 420 + (id % 5) * 12},
                                         {"todayHours", row.status == QLatin1String("RUNNING") ? 14.5 : 0.0},
                                         {"lastRecordedAt", daysAgo(0, -2)}}}};
        // The remainder of the id decides which machines have pictures, so the data holds some
        // with none, some with one and some with two. 1005 gets only this general picture; 1002
        // gets the storage picture below as well.
        if (id % 3 == 0)
            e["images"].push_back(Json{{"id", imageId++},
                                       {"imageUrl", "/files/equipment/" + std::to_string(id) + "-1.jpg"},
                                       {"imageKind", "GENERAL"},
                                       {"addedByName", "仓库管理员 李娜"},
                                       {"addedById", 3},
                                       {"addedAt", daysAgo(40)}});
        // A multiple of 6 is also one of 3, so the storage picture is the second entry of its
        // machine and not the only one.
        if (id % 6 == 0)
            e["images"].push_back(
                Json{{"id", imageId++},
                     {"imageUrl", "/files/equipment/" + std::to_string(id) + "-storage.jpg"},
                     {"imageKind", "STORAGE_LOCATION"},
                     {"addedByName", "维修工 张伟"},
                     {"addedById", 2},
                     {"addedAt", daysAgo(12)}});
        // With one manual per machine at most, id * 10 is unique: 1000 gets manual 10000, while
        // 1001 has an empty list.
        if (id % 4 == 0)
            e["manuals"].push_back(
                Json{{"id", id * 10},
                     {"fileUrl", "/files/manuals/" + std::to_string(id) + ".pdf"},
                     {"fileName", s(QStringLiteral("%1 维修手册.pdf").arg(QString::fromUtf8(row.name)))},
                     {"fileSizeBytes", 2'457'600},
                     {"contentType", "application/pdf"},
                     {"description", "厂家随机资料"},
                     {"uploadedByName", "系统管理员"},
                     {"uploadedById", 1},
                     {"uploadedAt", daysAgo(200)}});
        m_equipment.push_back(e);
        ++id;
    }

    // The mobile excavator: engineering hours and twelve movements between the pits and the workshop.
    Json &excavator = m_equipment[24];
    // Element 24 is KS-001, id 1024. The whole object is replaced, metric type included, so none
    // of the figures from the loop remain.
    excavator["operatingMetrics"] = Json{{"metricType", "ENGINEERING_HOURS"},
                                         {"totalHours", 18652.5},
                                         {"monthHours", 386},
                                         {"todayHours", 9.5},
                                         {"lastRecordedAt", daysAgo(0, -3)}};
    // The last stop is 211, the location given in the row of KS-001, so the history ends where
    // currentLocation says the machine is. 231 lies in the repair workshop, and arrivals there are
    // marked as REPAIR.
    const qint64 stops[] = {211, 212, 231, 211, 212, 211, 231, 212, 211, 212, 231, 211};
    // Empty before the first stop, so that the first entry has a null origin; afterwards it holds
    // the stop before.
    std::optional<qint64> from;
    for (int i = 0; i < 12; ++i) {
        const qint64 to = stops[i];
        const Place *fromPlace = from ? location(*from) : nullptr;
        // Each stay lasts 30 days and ends at the moment the next begins. Entry 0 runs from 360 to
        // 330 days ago; entry 2 goes from 212 to 231 as a REPAIR with a remark; entry 11 begins
        // 360 - 330 = 30 days ago and has no end, as the machine is still there.
        excavator["locationHistory"].push_back(
            Json{{"id", 7000 + i},
                 {"fromLocationId", from ? Json(*from) : Json(nullptr)},
                 {"fromLocationName", fromPlace ? Json(fromPlace->name) : Json(nullptr)},
                 {"toLocationId", to},
                 {"toLocationName", location(to)->name},
                 {"movementType", i == 0 ? "INITIAL" : (to == 231 ? "REPAIR" : "MOVE")},
                 {"effectiveAt", daysAgo(360 - i * 30)},
                 {"endedAt", i == 11 ? Json(nullptr) : Json(daysAgo(360 - (i + 1) * 30))},
                 {"remark", to == 231 ? Json("进厂保养") : Json(nullptr)}});
        from = to;
    }
    // Every other mobile machine has its initial placement.
    for (Json &e : m_equipment) {
        // The excavator already has entries and is passed over. Each of the others gets one, with
        // the id 7100 plus its own: 8125 for 1025, clear of 7000 to 7011. These entries have no
        // fromLocationId or endedAt key, unlike the excavator's, so a reader must allow for both
        // being absent.
        if (e["mobilityType"] != "MOBILE" || !e["locationHistory"].empty()) continue;
        e["locationHistory"].push_back(Json{{"id", 7100 + e["id"].get<qint64>()},
                                            {"fromLocationName", nullptr},
                                            {"toLocationId", e["usageLocationId"]},
                                            {"toLocationName", e["usageLocation"]},
                                            {"movementType", "INITIAL"},
                                            {"effectiveAt", daysAgo(500)},
                                            {"remark", nullptr}});
    }
    // One record under archive review.
    m_equipment[23]["archiveApprovalStatus"] = "PENDING";

    // Same-model units (the three slurry pumps, the two excavators, the three trucks...).
    for (Json &e : m_equipment) {
        // Compares model and site, and the machine matches itself too, marked as current; hence a
        // list is stored only when it has more than one unit. The pumps 1009, 1010 and 1011 each
        // get all three. The values are copies, so a status changed later in one record does not
        // reach the lists of the others.
        Json units = Json::array();
        for (const Json &other : m_equipment)
            if (other["model"] == e["model"] && other["siteId"] == e["siteId"])
                units.push_back(Json{{"id", other["id"]},
                                     {"code", other["code"]},
                                     {"name", other["name"]},
                                     {"status", other["status"]},
                                     {"workshop", other["workshop"]},
                                     {"usageLocation", other["usageLocation"]},
                                     {"current", other["id"] == e["id"]}});
        if (units.size() > 1) e["sameModelUnits"] = units;
    }

    // Archives related to equipment: the catalogue entry and its spares.
    const auto link = [this](qint64 equipmentId, std::initializer_list<qint64> materialIds) {
        // Repeats are not filtered here, unlike in relate(), so an id should be given once per
        // machine.
        for (qint64 materialId : materialIds)
            m_equipmentLinks[equipmentId].append(materialId);
    };
    // The ids follow from the row tables: the first is the machine (1000 plus its position), the
    // rest are materials (500 plus theirs). They must be adjusted by hand when rows move.
    link(1000, {500, 517, 518}); // jaw crusher: jaw plate, V-belt, brushes
    link(1002, {522, 523});      // screen: mesh, springs
    link(1006, {507, 510, 511}); // ball mill
    link(1009, {502, 503, 527}); // slurry pumps
    link(1010, {502, 503});
    link(1011, {502, 503, 527});
    link(1016, {513});                               // filter press cloth
    link(1024, {514, 515, 504, 505, 506, 543, 525}); // excavator
    link(1025, {514, 515, 504});
    for (Json &e : m_equipment) {
        const qint64 equipmentId = e["id"].get<qint64>();
        // A copy: the catalogue entry is put in front of it for relatedArchives but does not enter
        // m_equipmentLinks, so equipmentMaterials() lists parts only. For 1000 the copy becomes
        // 556, 500, 517, 518.
        QList<qint64> ids = m_equipmentLinks.value(equipmentId);
        if (!e["catalogMaterialId"].is_null()) ids.prepend(e["catalogMaterialId"].get<qint64>());
        for (qint64 materialId : ids) {
            Json record = archiveRecordOf(materialId);
            // An id without a material is left out, so that the list holds no null entry.
            if (record.is_null()) continue;
            // archiveRecordOf() names the first machine that has this catalogue entry, but in a
            // machine's own list the entry must point at the machine itself: pump 1010 would
            // otherwise carry 1009. Parts get null.
            record["equipmentId"] = materialId == e["catalogMaterialId"] ? Json(equipmentId) : Json(nullptr);
            e["relatedArchives"].push_back(record);
        }
    }
}

void SampleAssets::buildMaintenance()
{
    // equipmentIndex is a position in m_equipment and not an id: 9 means machine 1009. posts is
    // the number of progress posts that the inner loop writes; its texts are made for up to three.
    struct OrderRow {
        qint64 equipmentIndex;
        const char *title;
        const char *description;
        const char *priority;
        const char *status;
        std::optional<qint64> assigneeId;
        int posts;
    };
    // The position gives the order id. The row for machine 9 is fourth and becomes 3003, which
    // buildWarehouseOrders() writes out together with the number MO-202605-103, so rows must not
    // be put before it.
    const QList<OrderRow> rows{
        {0, "颚破动颚板磨损", "动颚板下部磨损严重，出料粒度变粗", "HIGH", "OPEN", std::nullopt, 0},
        {2, "振动筛筛网破损", "二号筛第二层筛网破洞两处", "URGENT", "ASSIGNED", 2, 0},
        {7, "2#球磨机衬板更换", "计划检修，更换筒体衬板 24 块", "NORMAL", "ACCEPTED", 2, 1},
        {9, "1#渣浆泵异响", "泵体振动大，轴承温度 78℃", "URGENT", "IN_PROGRESS", 2, 3},
        {16, "压滤机滤布更换", "滤饼水分偏高，更换滤布", "NORMAL", "WAITING_CONFIRMATION", 201, 2},
        {3, "1#皮带跑偏", "尾部跑偏，调整托辊", "LOW", "COMPLETED", 2, 2},
        {14, "搅拌槽漏液", "槽体焊缝渗漏，设备已报废改为撤回", "NORMAL", "CANCELLED", std::nullopt, 0},
        {25, "2号挖机液压油温高", "连续作业 2 小时后油温报警", "HIGH", "IN_PROGRESS", 203, 1},
        {24, "1号挖机 250 小时保养", "更换机油、机滤、液压滤芯", "NORMAL", "COMPLETED", 204, 1},
        {34, "移动破碎站给料机卡料", "给料机链板断裂", "URGENT", "OPEN", std::nullopt, 0},
    };
    const QString workers[] = {QStringLiteral("维修工 张伟"), QStringLiteral("维修工 刘洋")};
    qint64 id = 3000;
    qint64 postId = 3500;
    for (const OrderRow &row : rows) {
        const Json &e = m_equipment[size_t(row.equipmentIndex)];
        QString assigneeName;
        // Finds the assignee's name in the list that buildWarehouses() made. The test of
        // assigneeId comes first, since an empty optional must not be dereferenced.
        for (const Json &w : m_workers)
            if (row.assigneeId && w["id"] == *row.assigneeId)
                assigneeName = toQString(w["displayName"].get<std::string>());
        const bool cancelled = QLatin1String(row.status) == QLatin1String("CANCELLED");
        // Order 3000 gets the number 100 and is 20 days old; each next one is 2 days younger.
        // Orders assigned to user 2 are published by 1 and the rest by 2. So nobody both publishes
        // and carries out an order, and user 2 has a part in each of them, which fills the mine
        // view of maintenanceOrders(). An order without an assignee goes to the task hall.
        Json order{{"id", id},
                   {"orderNo", "MO-202605-" + std::to_string(id - 2900)},
                   {"siteId", e["siteId"]},
                   {"siteName", e["siteName"]},
                   {"equipmentId", e["id"]},
                   {"equipmentName", e["name"]},
                   {"equipmentCode", e["code"]},
                   {"publisherId", row.assigneeId == 2 ? 1 : 2},
                   {"publisherName", row.assigneeId == 2 ? "系统管理员" : "维修工 张伟"},
                   {"title", row.title},
                   {"description", row.description},
                   {"issueImageUrls", row.posts > 1
                                          ? Json::array({"/files/orders/" + std::to_string(id) + "-1.jpg"})
                                          : Json::array()},
                   {"priority", row.priority},
                   {"assignmentMode", row.assigneeId ? "DIRECT" : "TASK_HALL"},
                   {"status", row.status},
                   {"assigneeId", row.assigneeId ? Json(*row.assigneeId) : Json(nullptr)},
                   {"assigneeName", row.assigneeId ? Json(s(assigneeName)) : Json(nullptr)},
                   {"occurrenceLocationId", e["usageLocationId"]},
                   {"occurrenceLocationPath", e["currentLocation"]["pathCode"]},
                   {"withdrawnByName", cancelled ? Json("系统管理员") : Json(nullptr)},
                   {"withdrawalReason", cancelled ? Json("设备已报废，不再维修") : Json(nullptr)},
                   {"createdAt", daysAgo(20 - double(id - 3000) * 2)},
                   {"updates", Json::array()}};
        // The posts tell one story: p picks the text, the picture and the time, the first half a
        // day after the order was made and each next one 2 hours later. Order 3003 is 14 days old,
        // so its posts lie 13.5 days back, then 2 and 4 hours after that.
        for (int p = 0; p < row.posts; ++p) {
            Json comments = Json::array();
            // Only the first post has a comment. Its id is taken before postId moves on below:
            // post 3500 gets comment 35000.
            if (p == 0)
                comments.push_back(Json{{"id", postId * 10},
                                        {"authorId", 1},
                                        {"authorName", "系统管理员"},
                                        {"content", "注意安全，挂牌上锁"},
                                        {"createdAt", daysAgo(19 - double(id - 3000) * 2)}});
            // The fallback author 2 belongs with workers[0], the name that buildWarehouses() gives
            // to id 2; the two must be changed together.
            order["updates"].push_back(Json{
                {"id", postId++},
                {"authorId", row.assigneeId.value_or(2)},
                {"authorName", row.assigneeId ? s(assigneeName) : s(workers[0])},
                {"content", p == 0 ? "已到现场，停机挂牌" : (p == 1 ? "拆检完成，更换磨损件" : "试车正常")},
                {"imageUrls",
                 p == 1 ? Json::array({"/files/posts/" + std::to_string(postId) + ".jpg"}) : Json::array()},
                {"likeCount", p},
                {"likedByCurrentUser", p == 1},
                {"comments", comments},
                {"createdAt", daysAgo(19.5 - double(id - 3000) * 2, p * 2)}});
        }
        m_maintenanceOrders.push_back(order);
        ++id;
    }
}

void SampleAssets::buildWarehouseOrders()
{
    // Every type at least once and every status at least once; issues point at maintenance orders.
    const QStringList types = kOrderTypes;
    qint64 id = 4000;
    // Line ids run on across the orders, so a line is found by its own id without the order's.
    qint64 lineId = 4500;
    for (int i = 0; i < 16; ++i) {
        // The ten types and six statuses turn at different rates, so a type that comes twice meets
        // another status the second time: MAINTENANCE_ISSUE is REJECTED at i = 3 and APPROVED at i
        // = 13.
        const QString type = types[i % types.size()];
        const QString status = kOrderStatuses[i % kOrderStatuses.size()];
        const bool diesel = type.startsWith(QLatin1String("DIESEL"));
        // Diesel is stocked only in the mine's warehouse, so diesel orders belong there. Of the
        // others, i = 4 and 14 are also the mine's, which gives it two supplier returns.
        const bool mine = diesel || i % 5 == 4;
        const qint64 siteId = mine ? mineSiteId : concentratorSiteId;
        // An order that takes goods out of a warehouse or counts them needs a source, one that
        // brings goods in needs a target, and a transfer needs both. The side that is not needed
        // becomes null in the order.
        const bool needsSource =
            type == QLatin1String("OUTBOUND") || type == QLatin1String("MAINTENANCE_ISSUE") ||
            type == QLatin1String("SUPPLIER_RETURN") || type == QLatin1String("DIESEL_ISSUE") ||
            type == QLatin1String("TRANSFER") || type == QLatin1String("STOCKTAKE");
        // The ending covers the manual, purchase, return and diesel inbound types in one test.
        const bool needsTarget = type.endsWith(QLatin1String("INBOUND")) || type == QLatin1String("TRANSFER");
        const qint64 source = mine ? 3 : 1;
        // A transfer goes from warehouse 1 to 2. It falls on i = 5 and 15, which are not mine
        // orders, so its source and target differ and lie at the same site.
        const qint64 target = type == QLatin1String("TRANSFER") ? 2 : (mine ? 3 : 1);
        // Both sides are looked up even when the order leaves one null, so source and target must
        // each be a valid warehouse id in any case.
        const Json &sourceWarehouse = m_warehouses[size_t(source - 1)];
        const Json &targetWarehouse = m_warehouses[size_t(target - 1)];

        Json items = Json::array();
        QList<qint64> materialIds;
        // Diesel is material 549, and a maintenance issue takes the pump impeller 502 and bearing
        // 510. The formulas for the rest stay within 500 to 539, and their inputs differ by 4i +
        // 3, which is odd and so no multiple of 40: an order does not name one material twice. For
        // i = 2 they give 514 and 525.
        if (diesel)
            materialIds = {549};
        else if (type == QLatin1String("MAINTENANCE_ISSUE"))
            materialIds = {502, 510};
        else
            materialIds = {qint64(500 + (i * 7) % 40), qint64(500 + (i * 11 + 3) % 40)};
        for (qint64 materialId : materialIds) {
            const Json *m = material(materialId);
            if (!m) continue;
            const double requested = diesel ? 4000.0 : double(2 + i % 4);
            // Stays null for pending, rejected and cancelled orders. A partial approval grants
            // half, rounded down: 2 of 4 pieces, or 2000 of 4000 litres of diesel.
            Json approved = nullptr;
            if (status == QLatin1String("APPROVED") || status == QLatin1String("COMPLETED"))
                approved = requested;
            if (status == QLatin1String("PARTIALLY_APPROVED")) approved = std::floor(requested / 2);
            items.push_back(
                Json{{"id", lineId++},
                     {"materialId", materialId},
                     {"materialCode", (*m)["code"]},
                     {"materialName", (*m)["name"]},
                     {"specification", (*m)["specification"]},
                     {"unit", (*m)["unit"]},
                     {"equipmentId", type == QLatin1String("MAINTENANCE_ISSUE") ? Json(1009) : Json(nullptr)},
                     {"equipmentName",
                      type == QLatin1String("MAINTENANCE_ISSUE") ? Json("1#渣浆泵") : Json(nullptr)},
                     {"requestedQuantity", requested},
                     {"approvedQuantity", approved},
                     {"remark", nullptr}});
        }
        // The issue refers to order 3003, which is about the same pump 1009 that its lines name.
        // These ids, the order number and the pump's name are written out, so a change in the
        // maintenance or equipment rows must be repeated here.
        const bool issue = type == QLatin1String("MAINTENANCE_ISSUE");
        const bool cancelled = status == QLatin1String("CANCELLED");
        const bool done = status == QLatin1String("COMPLETED");
        // Order i gets the id 4000 + i and the number 100 + i and is 16 - i days old, so the last
        // one is a day old. Completed orders alone name an executor, cancelled ones alone a
        // person, reason and time of withdrawal; in the others these keys are present but null.
        m_warehouseOrders.push_back(
            Json{{"id", id},
                 {"orderNo", "WH-202605-" + std::to_string(id - 3900)},
                 {"type", s(type)},
                 {"status", s(status)},
                 {"siteId", siteId},
                 {"siteName", s(siteName(siteId))},
                 {"maintenanceOrderId", issue ? Json(3003) : Json(nullptr)},
                 {"maintenanceOrderNo", issue ? Json("MO-202605-103") : Json(nullptr)},
                 {"sourceWarehouseId", needsSource ? sourceWarehouse["id"] : Json(nullptr)},
                 {"sourceWarehouseName", needsSource ? sourceWarehouse["name"] : Json(nullptr)},
                 {"targetWarehouseId", needsTarget ? targetWarehouse["id"] : Json(nullptr)},
                 {"targetWarehouseName", needsTarget ? targetWarehouse["name"] : Json(nullptr)},
                 {"requesterId", i % 2 ? 3 : 2},
                 {"requesterName", i % 2 ? "仓库管理员 李娜" : "维修工 张伟"},
                 {"executorId", done ? Json(3) : Json(nullptr)},
                 {"executorName", done ? Json("仓库管理员 李娜") : Json(nullptr)},
                 {"remark", i % 3 == 0 ? Json("按计划领用") : Json(nullptr)},
                 {"withdrawalReason", cancelled ? Json("数量填写错误，重新发布") : Json(nullptr)},
                 {"withdrawnByName", cancelled ? Json("维修工 张伟") : Json(nullptr)},
                 {"withdrawnAt", cancelled ? Json(daysAgo(3)) : Json(nullptr)},
                 {"createdAt", daysAgo(16 - i)},
                 {"items", items}});
        ++id;
    }
}

void SampleAssets::coverOpenOrders()
{
    // An order waiting for approval or execution can be executed once approved: its source
    // warehouse holds what all such orders ask of it. Rows are raised only as far as needed, so
    // most low rows stay low.
    QMap<QPair<qint64, qint64>, double> needed;
    for (const Json &o : m_warehouseOrders) {
        const std::string status = o["status"].get<std::string>();
        // Only orders that may still take goods count; completed, rejected and cancelled ones ask
        // nothing more of the stock.
        if (status != "PENDING_APPROVAL" && status != "APPROVED" && status != "PARTIALLY_APPROVED") continue;
        // A stocktake has a source but takes nothing out of it. Inbound orders have a null source
        // and fall out here too.
        if (o["type"] == "STOCKTAKE" || !o["sourceWarehouseId"].is_number_integer()) continue;
        const qint64 source = o["sourceWarehouseId"].get<qint64>();
        // Counts the requested quantity even where less was approved, and adds up orders that
        // share a warehouse and material. Order 4002 asks warehouse 1 for 4 of 514 and 4 of 525.
        for (const Json &line : o["items"])
            needed[{source, line["materialId"].get<qint64>()}] += line["requestedQuantity"].get<double>();
    }
    for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
        const auto [warehouseId, materialId] = it.key();
        Json *row = nullptr;
        for (Json &r : m_stock)
            if (r["warehouseId"] == warehouseId && r["materialId"] == materialId) row = &r;
        // The warehouse may not carry the material at all: order 4014 takes 518 and 537 from the
        // mine's warehouse 3, which stocks neither. An empty row is added and then filled to 4
        // below. Its minimum of 0 keeps it from counting as low.
        if (!row) {
            const Json *m = material(materialId);
            if (!m) continue;
            const Json &warehouse = m_warehouses[size_t(warehouseId - 1)];
            m_stock.push_back(Json{{"warehouseId", warehouseId},
                                   {"warehouseName", warehouse["name"]},
                                   {"siteId", warehouse["siteId"]},
                                   {"siteName", warehouse["siteName"]},
                                   {"materialId", materialId},
                                   {"materialCode", (*m)["code"]},
                                   {"materialName", (*m)["name"]},
                                   {"specification", (*m)["specification"]},
                                   {"category", (*m)["category"]},
                                   {"unit", (*m)["unit"]},
                                   {"quantity", 0.0},
                                   {"availableQuantity", 0.0},
                                   {"reservedQuantity", 0.0},
                                   {"minimumStock", 0.0},
                                   {"lowStock", false}});
            // Taken after push_back(), which may move the rows, and used only within this round of
            // the loop.
            row = &m_stock.back();
        }
        const double reserved = (*row)["reservedQuantity"].get<double>();
        // The reserved part is not free for these orders, so it is added to the need, and max()
        // leaves a larger stock as it is. Material 525 has a minimum of 1 and was a low row in
        // warehouse 1, with floor(1 / 2) = 0; it is raised to 4 and so is no longer low. The
        // available quantity and the low flag are worked out again to stay in step.
        const double quantity = std::max((*row)["quantity"].get<double>(), it.value() + reserved);
        (*row)["quantity"] = quantity;
        (*row)["availableQuantity"] = quantity - reserved;
        (*row)["lowStock"] = quantity < (*row)["minimumStock"].get<double>();
    }
}

// One line for a request or a draft, not yet approved. The expected price and the price history
// are fixed when the line is made. It reads _price, so m must be a stored material and not the
// result of materialSummary().
Json SampleAssets::draftItem(qint64 itemId, const Json &m, std::optional<qint64> equipmentId,
                             double quantity) const
{
    return Json{{"id", itemId},
                {"materialId", m["id"]},
                {"materialCode", m["code"]},
                {"materialName", m["name"]},
                {"specification", m["specification"]},
                {"unit", m["unit"]},
                {"equipmentId", equipmentId ? Json(*equipmentId) : Json(nullptr)},
                {"equipmentName", nullptr},
                {"requestedQuantity", quantity},
                {"approvedQuantity", nullptr},
                {"expectedUnitPrice", m["_price"]},
                {"archiveApprovalStatus", m["archiveApprovalStatus"]},
                {"archiveType", m["archiveType"]},
                {"priceHistory", materialPrices(m["id"].get<qint64>())}};
}

void SampleAssets::buildProcurement()
{
    // The code below compares positions in this list: 1 to 9 count as approved and 5 to 9 as
    // bought. REJECTED and CANCELLED therefore stay at the end, outside both ranges, and a status
    // added in the middle means that these limits must move.
    const QStringList statuses = {QStringLiteral("PENDING_APPROVAL"),
                                  QStringLiteral("APPROVED"),
                                  QStringLiteral("PARTIALLY_APPROVED"),
                                  QStringLiteral("ACCEPTED"),
                                  QStringLiteral("PURCHASE_INFO_FILLED"),
                                  QStringLiteral("PURCHASE_COMPLETED"),
                                  QStringLiteral("IN_TRANSIT"),
                                  QStringLiteral("ARRIVED"),
                                  QStringLiteral("INBOUND_PENDING"),
                                  QStringLiteral("COMPLETED"),
                                  QStringLiteral("REJECTED"),
                                  QStringLiteral("CANCELLED")};
    qint64 id = 6000;
    qint64 itemId = 6500;
    for (int i = 0; i < statuses.size(); ++i) {
        const QString &status = statuses[i];
        // Every third request is the mine's: i = 2, 5, 8 and 11.
        const qint64 siteId = i % 3 == 2 ? mineSiteId : concentratorSiteId;
        Json items = Json::array();
        // Both ids lie between 500 and 525, so the material exists and is used below without a
        // test. i = 2 gives 510 and 506. The two can also meet: i = 1 gives 505 twice, and
        // procurementOverview() then shows two lines for that request.
        for (qint64 materialId : {qint64(500 + (i * 5) % 30), qint64(504 + i % 3)}) {
            const Json *m = material(materialId);
            Json item = draftItem(itemId++, *m, std::nullopt, double(5 + i));
            // Each line asks for 5 + i pieces. An approval grants them all, except the partial one
            // at i = 2, which grants 3 of 7.
            const bool approvedStage = i >= 1 && i <= 9;
            if (approvedStage)
                item["approvedQuantity"] =
                    status == QLatin1String("PARTIALLY_APPROVED") ? 3.0 : double(5 + i);
            // These keys exist only on bought lines, and the price and supplier are those of the
            // material. A reader has to allow for their absence, as procurementOverview() does for
            // the quantity and supplier.
            if (i >= 5 && i <= 9) {
                item["actualQuantity"] = double(5 + i);
                item["actualUnitPrice"] = (*m)["_price"];
                item["supplierName"] = (*m)["_supplier"];
                item["currencyCode"] = "CNY";
                item["purchaseOrderNo"] = "PO-2026-" + std::to_string(id);
            }
            items.push_back(item);
        }
        // Covers i = 6 to 9, where the goods are on their way or beyond; these requests get a
        // carrier, a tracking number, an expected arrival and a second event.
        const bool shipping = status == QLatin1String("IN_TRANSIT") || status == QLatin1String("ARRIVED") ||
                              status == QLatin1String("INBOUND_PENDING") ||
                              status == QLatin1String("COMPLETED");
        const bool cancelled = status == QLatin1String("CANCELLED");
        // Each request has at least this event, and later ones go behind it, because
        // procurementOverview() takes the title of the last entry as the latest. Event ids are ten
        // times the request id, 60000 for 6000, which leaves room for nine more.
        Json events = Json::array({Json{{"id", id * 10},
                                        {"eventType", "SUBMITTED"},
                                        {"title", "提交申请"},
                                        {"actorName", "仓库管理员 李娜"},
                                        {"actorId", 3},
                                        {"occurredAt", daysAgo(40 - i)}}});
        // Sent ten days after the request was submitted, with the expected arrival five days
        // later, as the event's text says. For i = 6 the three times are 34, 24 and 19 days ago.
        if (shipping)
            events.push_back(Json{{"id", id * 10 + 1},
                                  {"eventType", "SHIPPED"},
                                  {"title", "已发运"},
                                  {"detail", "陆运，预计 5 天到货"},
                                  {"actorName", "采购员 周敏"},
                                  {"actorId", 6},
                                  {"occurredAt", daysAgo(30 - i)}});
        // Request 6000 gets the number 100. Shipping and inbound keys are null where they do not
        // apply but still present, because procurementOverview() reads them without a default.
        m_requests.push_back(Json{
            {"id", id},
            {"requestNo", "PR-202605-" + std::to_string(id - 5900)},
            {"status", s(status)},
            {"urgency", i % 4 == 0 ? "URGENT" : "NORMAL"},
            {"siteId", siteId},
            {"siteName", s(siteName(siteId))},
            {"requesterId", i % 2 ? 3 : 2},
            {"requesterName", i % 2 ? "仓库管理员 李娜" : "维修工 张伟"},
            {"purchaserId", i >= 3 ? Json(6) : Json(nullptr)},
            {"purchaserName", i >= 3 ? Json("采购员 周敏") : Json(nullptr)},
            {"procurementChannel", i >= 3 ? Json("DOMESTIC") : Json(nullptr)},
            {"reason", "生产检修备件补充"},
            {"shippingMode", shipping ? Json("LAND") : Json(nullptr)},
            {"carrierName", shipping ? Json("顺丰重货") : Json(nullptr)},
            {"trackingNo", shipping ? Json("SF" + std::to_string(id) + "88") : Json(nullptr)},
            {"estimatedArrivalDate", shipping ? Json(daysAgo(25 - i)) : Json(nullptr)},
            {"inboundOrderNo", status == QLatin1String("COMPLETED") ? Json("WH-202605-101") : Json(nullptr)},
            {"inboundOrderStatus", status == QLatin1String("COMPLETED") ? Json("COMPLETED") : Json(nullptr)},
            {"withdrawnByName", cancelled ? Json("仓库管理员 李娜") : Json(nullptr)},
            {"withdrawalReason", cancelled ? Json("重复申请") : Json(nullptr)},
            {"archiveApprovalBlocked", false},
            {"pendingArchiveNames", Json::array()},
            {"createdAt", daysAgo(40 - i)},
            {"items", items},
            {"events", events}});
        ++id;
    }
}

// ---- reads -----------------------------------------------------------------------------------

Json SampleAssets::summaryOf(const Json &detail) const
{
    // Copied unchanged from the full record. Each key must exist there, since detail is const and
    // a const lookup cannot add a missing one.
    static const char *keys[] = {"id",           "code",
                                 "name",         "equipmentType",
                                 "workshop",     "usageLocation",
                                 "status",       "siteId",
                                 "siteName",     "model",
                                 "manufacturer", "catalogMaterialId",
                                 "archiveType",  "archiveApprovalStatus",
                                 "mobilityType", "currentLocation"};
    Json out = Json::object();
    for (const char *key : keys)
        out[key] = detail[key];
    Json aliases = Json::array();
    // The full record holds aliases as objects with an id and a name; the list form gives the
    // names alone.
    for (const Json &alias : detail["aliases"])
        aliases.push_back(alias["name"]);
    out["aliases"] = aliases;
    return out;
}

Json SampleAssets::equipmentList(std::optional<qint64> siteId, const QString &keyword) const
{
    // Treated like the text that lowerJoined() builds, so letter case and outer blanks do not
    // matter, and a blank keyword finds everything. The match is a plain substring: ks-01 finds
    // KS-010 to KS-016 but not KS-001.
    const QString query = keyword.trimmed().toLower();
    Json out = Json::array();
    for (const Json &e : m_equipment) {
        // The site is tested before the search text is built, so a record of another site is
        // dropped whatever the keyword.
        if (!visible(e, siteId)) continue;
        if (!query.isEmpty() && !lowerJoined(e, {"code", "name", "model", "equipmentType", "workshop",
                                                 "usageLocation", "aliases"})
                                     .contains(query))
            continue;
        out.push_back(summaryOf(e));
    }
    return out;
}

std::optional<Json> SampleAssets::equipmentDetail(qint64 id, std::optional<qint64> siteId) const
{
    // A machine of another site gives the same empty result as an unknown id, so a caller cannot
    // tell the two apart.
    for (const Json &e : m_equipment)
        if (e["id"].get<qint64>() == id && visible(e, siteId)) return withHistory(e);
    return std::nullopt;
}

Json SampleAssets::equipmentOfflinePackage(std::optional<qint64> siteId) const
{
    Json out = Json::array();
    // Gives the same full records as equipmentDetail(), history included, so the package and the
    // single reads agree.
    for (const Json &e : m_equipment)
        if (visible(e, siteId)) out.push_back(withHistory(e));
    return out;
}

// Takes the record by value and fills in the copy. The stored record keeps its empty history, and
// each read shows the orders as they stand at that time.
Json SampleAssets::withHistory(Json equipment) const
{
    Json history = Json::array();
    // value() with a default lets an order without an equipmentId pass by without a match. Machine
    // 1009 gets one entry here, for order 3003.
    for (const Json &o : m_maintenanceOrders)
        if (o.value("equipmentId", Json()) == equipment["id"])
            history.push_back(Json{{"orderId", o["id"]},
                                   {"orderNo", o["orderNo"]},
                                   {"title", o["title"]},
                                   {"priority", o["priority"]},
                                   {"status", o["status"]},
                                   {"createdAt", o["createdAt"]}});
    equipment["maintenanceHistory"] = history;
    return equipment;
}

Json SampleAssets::archiveOptions(qint64 siteId) const
{
    Json workshops = Json::array();
    Json locations = Json::array();
    QList<qint64> workshopIds;
    // Locations carry no site of their own, so the workshops of the site are gathered first and
    // the locations are then picked by workshop id. Site 1 has the workshops 11 to 14 and through
    // them seven locations. An unknown site gives two empty lists, while the categories are the
    // same for each site.
    for (const Json &ws : m_workshops)
        if (ws["siteId"] == siteId) {
            workshops.push_back(
                Json{{"id", ws["id"]}, {"code", ws["code"]}, {"name", ws["name"]}, {"userDefined", false}});
            workshopIds.append(ws["id"].get<qint64>());
        }
    for (const Json &loc : m_locations)
        if (workshopIds.contains(loc["workshopId"].get<qint64>())) locations.push_back(loc);
    return Json{{"site", Json{{"id", siteId},
                              {"code", siteId == mineSiteId ? "MINE-BS" : "CONC-1"},
                              {"name", s(siteName(siteId))}}},
                {"numberingRule", siteId == mineSiteId ? "KS-{序号}" : "ZXB-{序号}"},
                {"categories", m_categories},
                {"workshops", workshops},
                {"locations", locations}};
}

Json SampleAssets::materials(std::optional<qint64> siteId, const QString &keyword) const
{
    // Searches as equipmentList() does, over material fields and with aliases as plain strings. 黄油
    // finds CN-0008 by its name and OIL-0004 by its alias, in that order, as results keep the
    // order of the rows.
    const QString query = keyword.trimmed().toLower();
    Json out = Json::array();
    for (const Json &m : m_materials) {
        if (!visible(m, siteId)) continue;
        if (!query.isEmpty() &&
            !lowerJoined(m, {"code", "name", "specification", "category", "aliases"}).contains(query))
            continue;
        // The search runs on the stored record, but the caller gets the copy without price and
        // supplier.
        out.push_back(materialSummary(m));
    }
    return out;
}

Json SampleAssets::warehouses(std::optional<qint64> siteId) const
{
    Json out = Json::array();
    for (const Json &w : m_warehouses)
        if (visible(w, siteId)) out.push_back(w);
    return out;
}

Json SampleAssets::stock(std::optional<qint64> siteId, std::optional<qint64> warehouseId) const
{
    Json out = Json::array();
    // Both filters must hold, so asking for a warehouse of another site gives an empty list and
    // not an error.
    for (const Json &row : m_stock)
        if (visible(row, siteId) && (!warehouseId || row["warehouseId"] == *warehouseId)) out.push_back(row);
    return out;
}

Json SampleAssets::maintenanceWorkers(std::optional<qint64> siteId) const
{
    Json out = Json::array();
    for (const Json &w : m_workers)
        if (visible(w, siteId)) out.push_back(w);
    return out;
}

std::optional<Json> SampleAssets::maintenanceOrder(qint64 id, std::optional<qint64> siteId) const
{
    // Returns a copy; as with equipmentDetail(), an order hidden by its site looks like an unknown
    // one.
    for (const Json &o : m_maintenanceOrders)
        if (o["id"].get<qint64>() == id && visible(o, siteId)) return o;
    return std::nullopt;
}

Json SampleAssets::maintenanceOrders(std::optional<qint64> siteId, const QString &view, qint64 userId) const
{
    Json out = Json::array();
    for (const Json &o : m_maintenanceOrders) {
        if (!visible(o, siteId)) continue;
        const QString status = toQString(o["status"].get<std::string>());
        // An order belongs to a user who carries it out or who published it. A null assignee
        // equals no user id.
        const bool mine = o["assigneeId"] == userId || o["publisherId"] == userId;
        // A view with none of the three names below keeps all orders of the site, finished ones
        // included. Of the ten orders built here, task-hall keeps 3000 and 3009, completed keeps
        // 3005 and 3008, and mine keeps for user 2 the seven that are neither completed nor
        // cancelled.
        bool keep = true;
        if (view == QLatin1String("task-hall"))
            keep = status == QLatin1String("OPEN");
        else if (view == QLatin1String("completed"))
            keep = status == QLatin1String("COMPLETED");
        else if (view == QLatin1String("mine"))
            keep = mine && status != QLatin1String("COMPLETED") && status != QLatin1String("CANCELLED");
        if (keep) out.push_back(o);
    }
    return out;
}

Json SampleAssets::warehouseOrders(std::optional<qint64> siteId, const QString &status,
                                   const QString &type) const
{
    Json out = Json::array();
    for (const Json &o : m_warehouseOrders) {
        if (!visible(o, siteId)) continue;
        // An empty filter is no filter, and two given ones must both match exactly. OUTBOUND with
        // PENDING_APPROVAL leaves only order 4012 of those built here.
        if (!status.isEmpty() && o["status"] != s(status)) continue;
        if (!type.isEmpty() && o["type"] != s(type)) continue;
        out.push_back(o);
    }
    return out;
}

Json SampleAssets::procurementRequests(std::optional<qint64> siteId) const
{
    Json out = Json::array();
    // Drafts live in m_drafts and do not appear here, nor in the lookup by id below.
    for (const Json &r : m_requests)
        if (visible(r, siteId)) out.push_back(r);
    return out;
}

std::optional<Json> SampleAssets::procurementRequest(qint64 id) const
{
    // The id alone decides; unlike maintenanceOrder(), this lookup takes no site.
    for (const Json &r : m_requests)
        if (r["id"].get<qint64>() == id) return r;
    return std::nullopt;
}

// Gives the user's draft and makes it on the first call, which is why the method is not const. The
// result is a copy, so changes have to go through addDraftItem(). User 2 gets the id 8002 and the
// number DRAFT-2.
Json SampleAssets::procurementDraft(qint64 userId)
{
    auto it = m_drafts.find(userId);
    // Only a user without a draft gets the starting lines; a later call keeps what was added
    // since. Materials 504 and 543 must exist, as they are dereferenced without a test.
    if (it == m_drafts.end()) {
        // Every user starts with two lines in the draft.
        Json items = Json::array({draftItem(m_nextDraftItemId++, *material(504), std::nullopt, 6),
                                  draftItem(m_nextDraftItemId++, *material(543), 1024, 200)});
        it = m_drafts.insert(userId, Json{{"id", 8000 + userId},
                                          {"requestNo", "DRAFT-" + std::to_string(userId)},
                                          {"status", "DRAFT"},
                                          {"urgency", "NORMAL"},
                                          {"requesterId", userId},
                                          {"requesterName", "当前用户"},
                                          {"archiveApprovalBlocked", false},
                                          {"pendingArchiveNames", Json::array()},
                                          {"createdAt", daysAgo(2)},
                                          {"items", items},
                                          {"events", Json::array()}});
    }
    return *it;
}

std::optional<Json> SampleAssets::addDraftItem(qint64 userId, qint64 materialId,
                                               std::optional<qint64> equipmentId, double quantity)
{
    const Json *m = material(materialId);
    // Tested before the draft is touched, so an unknown material does not create one.
    if (!m) return std::nullopt;
    // Called for its effect: it makes sure that the draft exists with its starting lines. Without
    // it, operator[] below would insert an empty value that has no items.
    procurementDraft(userId);
    Json &draft = m_drafts[userId];
    for (Json &item : draft["items"]) {
        // A line is the same when both the material and the machine agree, where no machine equals
        // no machine. Adding 4 of 504 without a machine to a fresh draft raises its line to 6 + 4
        // = 10. Adding 543 without a machine makes a new line, because the starting one is for
        // machine 1024.
        const bool sameEquipment =
            equipmentId ? item["equipmentId"] == *equipmentId : item["equipmentId"].is_null();
        if (item["materialId"] == materialId && sameEquipment) {
            item["requestedQuantity"] = item["requestedQuantity"].get<double>() + quantity;
            return draft;
        }
    }
    draft["items"].push_back(draftItem(m_nextDraftItemId++, *m, equipmentId, quantity));
    return draft;
}

std::optional<Json> SampleAssets::procurementOverview(qint64 materialId) const
{
    const Json *m = material(materialId);
    if (!m) return std::nullopt;
    // Adds up the stock of all warehouses, whichever site they belong to. Material 501 has 7 and 1
    // in its two rows, with 1 reserved: the total is 8, 7 are available, and the reserved stock
    // below comes out as 8 - 7 = 1.
    double total = 0;
    double available = 0;
    Json locations = Json::array();
    for (const Json &row : m_stock) {
        if (row["materialId"] != materialId) continue;
        total += row["quantity"].get<double>();
        available += row["availableQuantity"].get<double>();
        locations.push_back(Json{{"warehouseId", row["warehouseId"]},
                                 {"warehouseName", row["warehouseName"]},
                                 {"quantity", row["quantity"]},
                                 {"availableQuantity", row["availableQuantity"]},
                                 {"reservedQuantity", row["reservedQuantity"]}});
    }
    Json active = Json::array();
    Json history = Json::array();
    for (const Json &r : m_requests)
        for (const Json &item : r["items"]) {
            if (item["materialId"] != materialId) continue;
            const QString status = toQString(r["status"].get<std::string>());
            // Joins fields of the request with those of its line. The actual quantity and supplier
            // are missing before the purchase is completed, hence the null default.
            Json line{{"requestId", r["id"]},
                      {"itemId", item["id"]},
                      {"requestNo", r["requestNo"]},
                      {"status", r["status"]},
                      {"urgency", r["urgency"]},
                      {"procurementChannel", r["procurementChannel"]},
                      {"requestedQuantity", item["requestedQuantity"]},
                      {"approvedQuantity", item["approvedQuantity"]},
                      {"actualQuantity", item.value("actualQuantity", Json(nullptr))},
                      {"supplierName", item.value("supplierName", Json(nullptr))},
                      {"shippingMode", r["shippingMode"]},
                      {"carrierName", r["carrierName"]},
                      {"trackingNo", r["trackingNo"]},
                      {"estimatedArrivalDate", r["estimatedArrivalDate"]},
                      {"inboundOrderNo", r["inboundOrderNo"]},
                      {"latestEventTitle", r["events"].back()["title"]},
                      {"createdAt", r["createdAt"]}};
            // Completed, rejected and cancelled requests go to the history, and the rest count as
            // active.
            const bool closed = status == QLatin1String("COMPLETED") || status == QLatin1String("REJECTED") ||
                                status == QLatin1String("CANCELLED");
            (closed ? history : active).push_back(line);
        }
    // No stock movements are kept, so these totals are derived: 10 * (id % 4) pieces count as
    // issued, which keeps inbound minus issued equal to the stock. For 501 that is 10 issued, 18
    // inbound and 8 left.
    const double inbound = total + 10 * (materialId % 4);
    return Json{{"materialId", materialId},
                {"materialCode", (*m)["code"]},
                {"materialName", (*m)["name"]},
                {"specification", (*m)["specification"]},
                {"unit", (*m)["unit"]},
                {"totalStock", total},
                {"availableStock", available},
                {"totalInbound", inbound},
                {"totalIssued", inbound - total},
                {"minimumStock", (*m)["minimumStock"]},
                {"reservedStock", total - available},
                {"stockLocations", locations},
                {"recentPrices", materialPrices(materialId)},
                {"activeProcurements", active},
                {"procurementHistory", history}};
}

Json SampleAssets::archiveRelations(qint64 materialId) const
{
    Json out = Json::array();
    // value() gives an empty list for a material without relations and adds no entry to the map.
    for (qint64 related : m_relations.value(materialId)) {
        Json record = archiveRecordOf(related);
        if (!record.is_null()) out.push_back(record);
    }
    // Equipment that lists the archive.
    for (auto it = m_equipmentLinks.constBegin(); it != m_equipmentLinks.constEnd(); ++it) {
        // Walks the links backwards, from the material to its machines: 514 gives 1024 and 1025
        // besides the related 515. Catalogue entries are not in these links, so 556 does not lead
        // to its crusher here.
        if (!it.value().contains(materialId)) continue;
        for (const Json &e : m_equipment)
            if (e["id"] == it.key()) {
                // The machine is presented through its catalogue entry. One without an entry, such
                // as 1002, puts its own id into materialId so that the field is not null;
                // equipmentId names the machine in both cases.
                const Json catalog = e["catalogMaterialId"];
                out.push_back(Json{{"materialId", catalog.is_null() ? Json(it.key()) : catalog},
                                   {"equipmentId", e["id"]},
                                   {"code", e["code"]},
                                   {"name", e["name"]},
                                   {"specification", e["model"]},
                                   {"unit", "台"},
                                   {"archiveType", "EQUIPMENT"},
                                   {"archiveApprovalStatus", e["archiveApprovalStatus"]}});
            }
    }
    return out;
}

Json SampleAssets::materialPrices(qint64 materialId) const
{
    const Json *m = material(materialId);
    Json out = Json::array();
    // An unknown material gives an empty list and not an error.
    if (!m) return out;
    // Each earlier purchase is 4 percent of this price cheaper, rounded to cents: 186.5 gives
    // 186.5, 179.04 and 171.58, bought 30, 90 and 150 days ago. The order numbers are id * 10 + i,
    // at most 5592 for the materials here, which keeps them apart from those in
    // buildProcurement(), where they start at 6005.
    const double price = (*m)["_price"].get<double>();
    // Three purchases, the latest first, each a little dearer.
    for (int i = 0; i < 3; ++i)
        out.push_back(Json{{"unitPrice", std::round(price * (1.0 - 0.04 * i) * 100) / 100},
                           {"supplierName", (*m)["_supplier"]},
                           {"purchasedQuantity", double(10 * (i + 1))},
                           {"currencyCode", "CNY"},
                           {"purchaseOrderNo", "PO-2026-" + std::to_string(materialId * 10 + i)},
                           {"purchasedAt", daysAgo(30 + 60 * i)}});
    return out;
}

Json SampleAssets::equipmentMaterials(qint64 equipmentId) const
{
    Json out = Json::array();
    // An unknown machine and one without links both give an empty list.
    const QList<qint64> ids = m_equipmentLinks.value(equipmentId);
    for (qint64 materialId : ids) {
        const Json *m = material(materialId);
        if (!m) continue;
        // A count from 0 to 3 that is the same at each read. For 502 on machine 1009, 1511 % 4 =
        // 3, and the last replacement lies 20 * 3 = 60 days back; for 503 it is 0, and the date is
        // null.
        const int replaced = int((materialId + equipmentId) % 4);
        out.push_back(Json{{"materialId", materialId},
                           {"materialCode", (*m)["code"]},
                           {"materialName", (*m)["name"]},
                           {"specification", (*m)["specification"]},
                           {"unit", (*m)["unit"]},
                           {"latestPrice", (*m)["_price"]},
                           {"latestSupplier", (*m)["_supplier"]},
                           {"archiveType", (*m)["archiveType"]},
                           {"archiveApprovalStatus", (*m)["archiveApprovalStatus"]},
                           {"equipmentId", archiveRecordOf(materialId)["equipmentId"]},
                           {"relatedAt", daysAgo(300)},
                           {"replacementCount", replaced},
                           {"latestReplacedAt", replaced ? Json(daysAgo(20.0 * replaced)) : Json(nullptr)},
                           {"latestPurchasedAt", daysAgo(30)}});
    }
    return out;
}

Json SampleAssets::equipmentMaterialsPackage(std::optional<qint64> siteId) const
{
    Json out = Json::array();
    // Machines without links are left out instead of being listed with an empty array.
    for (const Json &e : m_equipment)
        if (visible(e, siteId) && m_equipmentLinks.contains(e["id"].get<qint64>()))
            out.push_back(
                Json{{"equipmentId", e["id"]}, {"materials", equipmentMaterials(e["id"].get<qint64>())}});
    return out;
}

Json SampleAssets::archiveRelationsPackage() const
{
    Json out = Json::array();
    for (const Json &m : m_materials) {
        const Json relations = archiveRelations(m["id"].get<qint64>());
        // Materials without relations are left out, so a reader must take a missing id as an empty
        // list.
        if (!relations.empty()) out.push_back(Json{{"materialId", m["id"]}, {"relations", relations}});
    }
    return out;
}

Json SampleAssets::archiveOverviewsPackage() const
{
    Json out = Json::array();
    // The overview is dereferenced without a test: each id comes from m_materials, the list in
    // which procurementOverview() looks it up.
    for (const Json &m : m_materials)
        if (m["archiveType"] != "EQUIPMENT") out.push_back(*procurementOverview(m["id"].get<qint64>()));
    return out;
}

} // namespace tavik::testing
